// Raw parents as the viewer finds them: raw units from a scan of a project database, with the
// workgroup the scan needs (set the test's registry up first).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/index/tests/ScanWorkgroup.h"

#include <filesystem>
#include <string>

namespace serializertest {

class ScannedRawUnits {
public:
    explicit ScannedRawUnits(const std::filesystem::path& folder) : m_workgroup(folder) {}

    // The raw unit of a raw document, from a new scan of its database.
    static com::ComPtr<IDispatch> rawUnit(const std::string& database, LONG rawDocId) {
        const auto index = serialize::index::newMdbIndex();
        com::check(index->ScanFile(com::Bstr(database).get()));
        com::ComPtr<_MdbRawDataUnit> unit;
        com::check(index->LookupRawDatasetUnitById(rawDocId, unit.put()));
        com::ComPtr<IDispatch> dispatch;
        com::check(unit->QueryInterface(IDispatch::uuid, dispatch.putVoid()));
        return dispatch;
    }

private:
    indextest::ScanWorkgroup m_workgroup;
};

} // namespace serializertest
