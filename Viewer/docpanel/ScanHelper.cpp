#include "Viewer/docpanel/ScanHelper.h"

#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <utility>

namespace viewer {

int16_t CScanHelper::Compare(const ScanItem& a, const ScanItem& b) {
    return a.STime.value > b.STime.value ? 1 : -1;
}

void CScanHelper::Swap(ScanItem& a, ScanItem& b) {
    ScanItem kept = a;
    a = b;
    b = std::move(kept);
}

// Keeps i, puts j after i and removes i; then puts the kept member after j and removes j.
void CScanHelper::CollectionSwap(IVBCollection& collection, int32_t i, int32_t j) {
    const com::Variant none = com::Variant::error(DISP_E_PARAMNOTFOUND);
    com::Variant kept;
    com::check(collection.Item(com::Variant(LONG(i)), kept.out()));
    com::Variant moved;
    com::check(collection.Item(com::Variant(LONG(j)), moved.out()));
    com::check(collection.Add(moved, none, none, com::Variant(LONG(i))));
    com::check(collection.Remove(com::Variant(LONG(i))));
    com::check(collection.Add(kept, none, none, com::Variant(LONG(j))));
    com::check(collection.Remove(com::Variant(LONG(j))));
}

} // namespace viewer
