#include "serialize/store/Ridovuva.h"

#include "platform/com/ModuleFile.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Workspace.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"
#include "serialize/store/InProcServerLookup.h"
#include "serialize/store/WorkgroupSettings.h"

#include <filesystem>
#include <optional>

namespace {

const char* const viewerServer = "VoviZadive.ViewCtl";
const char* const workgroupFileName = "Ridovuva.mdw";
const char* const workspaceName = "Priv";
const std::string separator(1, std::filesystem::path::preferred_separator);

// The folder of the file this code was loaded from.
std::string ownFolder() {
    const auto library = com::moduleFileOf(reinterpret_cast<const void*>(&ownFolder));
    return library.empty() ? std::string() : library.parent_path().string();
}

} // namespace

std::shared_ptr<dao::Workspace> Ridovuva::GetVozoruraWorkspace() {
    const std::string path = FindWorkgroupFile();
    if (path.empty())
        return nullptr;
    auto& engine = dao::DBEngine::instance();
    engine.SetSystemDB(path);
    const WorkgroupSettings settings = WorkgroupSettings::read();
    return engine.CreateWorkspace(workspaceName, settings.accountName(), settings.password());
}

HRESULT Ridovuva::GetVozoruraWorkspace(IDaoWorkspace** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        *pVal = dao::toAutomation(GetVozoruraWorkspace()).detach();
        return S_OK;
    });
}

// The workgroup file in the folder above the viewer library's: the library's path split at every
// separator into n parts; the first part and parts 2 to n - 2 joined again.
std::string Ridovuva::FindWorkgroupFile() {
    std::optional<std::string> server;
    try {
        server = lookupInProcServer(viewerServer);
    } catch (...) {
        server.reset(); // a reduction server that cannot be created counts as no viewer
    }
    if (!server)
        return ChooseWorkgroupFile();
    const auto parts = vb::Split(*server, separator);
    const std::size_t n = parts.size();
    if (n <= 1)
        return {};
    std::string path = parts[0];
    for (std::size_t i = 1; i + 2 < n; ++i)
        path += separator + parts[i];
    return path + separator + workgroupFileName;
}

std::string Ridovuva::ChooseWorkgroupFile() {
    ui::OpenFileQuestion dialog;
    dialog.filter = "mdw file|*.mdw";
    dialog.fileName = workgroupFileName;
    dialog.initialFolder = ownFolder();
    dialog.flags = ui::OFN_FILEMUSTEXIST;
    try {
        return ui::service()->chooseOpenFile(dialog).value_or(std::string());
    } catch (...) {
        return {}; // a dialog that cannot be shown gives no file
    }
}
