// TObjRefStorage: the numbered store of the index objects that the browser's tree nodes stand
// for. A node's tag holds the number under which its object is stored; numbers start at 1 in the
// order of adding and start again after Clear. Private to the browsers.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <vector>

class TObjRefStorage {
public:
    static constexpr const char* errorSource = "ObjRefStorage";
    static constexpr const char* invalidIndexText = "Invalid index";

    // The new entry's number.
    int32_t Add(IDispatch* obj);
    // Entry id; error 6666 "Invalid index" above the count, 9 below 1.
    com::ComPtr<IDispatch> Fetch(int32_t id) const;
    // The number of the first entry that is the same object as obj; 0 when none is.
    int32_t FetchId(IUnknown* obj) const;
    void Clear() { m_entries.clear(); }
    int32_t Count() const { return int32_t(m_entries.size()); }

private:
    std::vector<com::ComPtr<IDispatch>> m_entries;
};
