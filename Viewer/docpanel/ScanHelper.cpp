/*
 * Compares and exchanges scan items, and exchanges members of a collection, at two levels.
 * CScanHelper works on plain ScanItem values and on the collection interface. CScanHelperObject
 * unpacks the automation arguments, copies the named properties into ScanItem values, calls
 * CScanHelper and, for Swap, writes the results back.
 */
#include "Viewer/docpanel/ScanHelper.h"

#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <utility>

namespace viewer {

namespace {

// The scan item an argument holds: an object answering the four fields by name.
IDispatch* itemObject(const VARIANT* item) {
    if (!item)
        throw vb::Error(vb::errTypeMismatch);
    const VARIANT& value = com::disp::deref(*item);
    if (value.vt != VT_DISPATCH || !value.pdispVal)
        throw vb::Error(vb::errTypeMismatch);
    // No reference is added here: the pointer is good only while the caller's variant holds the
    // object.
    return value.pdispVal;
}

// Compare comes through here too, so all four properties are read although STime alone decides.
ScanItem readScanItem(IDispatch* item) {
    return {com::getProperty(item, "STime").toDate(), vb::CStr(com::getProperty(item, "name")),
            vb::CLng(com::getProperty(item, "Seq")), vb::CStr(com::getProperty(item, "LType"))};
}

void write(IDispatch* item, const ScanItem& fields) {
    com::putProperty(item, "STime", com::Variant(fields.STime));
    com::putProperty(item, "name", com::Variant(fields.name));
    com::putProperty(item, "Seq", com::Variant(LONG(fields.Seq)));
    com::putProperty(item, "LType", com::Variant(fields.LType));
}

} // namespace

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
    // This is COM's mark for an omitted optional argument; with no key given, the members lose
    // theirs.
    const com::Variant none = com::Variant::error(DISP_E_PARAMNOTFOUND);
    com::Variant kept;
    com::check(collection.Item(com::Variant(LONG(i)), kept.out()));
    com::Variant moved;
    com::check(collection.Item(com::Variant(LONG(j)), moved.out()));
    // Each Add is followed by its Remove, so position j still means the same member in the second
    // half. With A B C D, i = 2 and j = 4, the steps give A B D C D, A D C D, A D C D B and A D C
    // B.
    com::check(collection.Add(moved, none, none, com::Variant(LONG(i))));
    com::check(collection.Remove(com::Variant(LONG(i))));
    com::check(collection.Add(kept, none, none, com::Variant(LONG(j))));
    com::check(collection.Remove(com::Variant(LONG(j))));
}

HRESULT CScanHelperObject::Compare(VARIANT* a, VARIANT* b, SHORT* pVal) {
    return guarded([&] {
        *pVal = CScanHelper::Compare(readScanItem(itemObject(a)), readScanItem(itemObject(b)));
        return S_OK;
    });
}

HRESULT CScanHelperObject::Swap(VARIANT* a, VARIANT* b) {
    return guarded([&] {
        IDispatch* first = itemObject(a);
        IDispatch* second = itemObject(b);
        // Both items are read before either is written, otherwise the first write would destroy
        // values the second needs. The objects stay where they are; only their fields move.
        ScanItem x = readScanItem(first);
        ScanItem y = readScanItem(second);
        CScanHelper::Swap(x, y);
        write(first, x);
        write(second, y);
        return S_OK;
    });
}

HRESULT CScanHelperObject::CollectionSwap(IDispatch** col, LONG* i, LONG* j) {
    return guarded([&] {
        com::ComPtr<IVBCollection> collection;
        if (!col || !*col ||
            FAILED((*col)->QueryInterface(IVBCollection::uuid, collection.putVoid())))
            throw vb::Error(vb::errTypeMismatch);
        // A missing index becomes 0, which is no position, as members count from 1.
        CScanHelper::CollectionSwap(*collection, i ? *i : 0, j ? *j : 0);
        return S_OK;
    });
}

} // namespace viewer
