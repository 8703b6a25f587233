// What a scan needs besides its database: the workgroup file that the scan's workspace logs on
// to, found in the folder above a registered viewer's file, in the registry the test has set up.
// The engine's workgroup file is set back when it ends.
#pragma once

#include "platform/dao/Dao.h"
#include "platform/registry/Registry.h"
#include "serialize/store/WorkgroupSettings.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace indextest {

class ScanWorkgroup {
public:
    // The workgroup file goes into folder/A, the viewer's file name into folder/A/B.
    explicit ScanWorkgroup(const std::filesystem::path& folder)
        : m_previousSystemDb(dao::DBEngine::instance().SystemDB()) {
        std::filesystem::create_directories(folder / "A" / "B");
        const std::string clsid = "{8E6C3F1A-0000-4000-8000-000000000001}";
        setDefault("VoviZadive.ViewCtl\\Clsid", clsid);
        setDefault("CLSID\\" + clsid + "\\InprocServer32",
                   (folder / "A" / "B" / "libMirlViewer.so").string());
        const auto defaults = WorkgroupSettings::defaults();
        dao::Workgroup::Create((folder / "A" / "Ridovuva.mdw").string(), defaults.accountName(),
                               defaults.password());
    }
    ~ScanWorkgroup() { dao::DBEngine::instance().SetSystemDB(m_previousSystemDb); }
    ScanWorkgroup(const ScanWorkgroup&) = delete;
    ScanWorkgroup& operator=(const ScanWorkgroup&) = delete;

private:
    static void setDefault(const std::string& key, const std::string& value) {
        reg::Key k;
        if (k.create(HKEY_CLASSES_ROOT, key) != ERROR_SUCCESS ||
            reg::setString(k.get(), "", value) != ERROR_SUCCESS)
            throw std::runtime_error("cannot write the registry");
    }

    std::string m_previousSystemDb;
};

} // namespace indextest
