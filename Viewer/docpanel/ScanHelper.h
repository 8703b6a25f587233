// The scan item sorting callbacks of an outside sorting component (ISortHelper): items ordered
// by time, two items' fields exchanged, two members of a collection exchanged. The viewer's own
// code never hands them to the component; the scan list is ordered by the dataset collection.
// The automation object CScanHelper (in the library's class table, not creatable by other
// programs) answers the callbacks through ISortHelper, its scan items being objects that answer
// STime, name, Seq and LType by name.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Types.h"
#include "platform/vb/Collection.h"

#include <cstdint>
#include <string>

namespace viewer {

struct ScanItem {
    DATE STime{};
    std::string name;
    int32_t Seq = 0;
    std::string LType;
};

class CScanHelper {
public:
    // 1 when a's STime is later than b's, otherwise -1 (equal times too); never 0.
    static int16_t Compare(const ScanItem& a, const ScanItem& b);
    // Exchanges the four fields of the items.
    static void Swap(ScanItem& a, ScanItem& b);
    // Exchanges the members at positions i and j (from 1); the members lose their keys.
    static void CollectionSwap(IVBCollection& collection, int32_t i, int32_t j);
};

// The automation object: _CScanHelper (no members of its own) and ISortHelper.
class CScanHelperObject : public TServerObject<_CScanHelper, COCLASS_CScanHelper>,
                          public com::DispatchImpl<ISortHelper> {
public:
    using Interfaces = com::InterfaceList<_CScanHelper, ISortHelper, ISupportErrorInfo>;

    // ISortHelper
    HRESULT Compare(VARIANT* a, VARIANT* b, SHORT* pVal) override;
    HRESULT Swap(VARIANT* a, VARIANT* b) override;
    HRESULT CollectionSwap(IDispatch** col, LONG* i, LONG* j) override;
};

} // namespace viewer
