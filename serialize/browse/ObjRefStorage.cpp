/*
 * Stores objects in a vector and names them by position plus one, leaving 0 free to mean not
 * found.
 */
#include "serialize/browse/ObjRefStorage.h"

#include "platform/vb/Error.h"
#include "serialize/schema/FieldHelpers.h"

int32_t TObjRefStorage::Add(IDispatch* obj) {
    m_entries.emplace_back(obj);
    return Count();
}

com::ComPtr<IDispatch> TObjRefStorage::Fetch(int32_t id) const {
    // In an empty store, 1 fails here as an invalid index, while 0 passes on to the subscript
    // error below.
    if (id > Count())
        throw vb::Error(MdbUtils::errSerialize, invalidIndexText, errorSource);
    if (id < 1)
        throw vb::Error(vb::errSubscriptOutOfRange);
    return m_entries[std::size_t(id - 1)];
}

int32_t TObjRefStorage::FetchId(IUnknown* obj) const {
    const auto wanted = com::identity(obj);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (com::identity(m_entries[i].get()) == wanted)
            return int32_t(i + 1);
    return 0;
}
