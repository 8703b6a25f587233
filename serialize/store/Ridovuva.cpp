#include "serialize/store/Ridovuva.h"

#include "platform/dao/DBEngine.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Conversions.h"
#include "serialize/store/InProcServerLookup.h"
#include "serialize/store/WorkgroupSettings.h"

#include <dlfcn.h>
#include <filesystem>
#include <utility>

namespace {

const char* const viewerServer = "VoviZadive.ViewCtl";
const char* const workgroupFileName = "Ridovuva.mdw";
const char* const workspaceName = "Priv";
constexpr int32_t fileMustExist = 0x1000;
const std::string separator(1, std::filesystem::path::preferred_separator);

// The folder of the file this code was loaded from.
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

} // namespace

Ridovuva::Ridovuva()
    : Ridovuva(lookupInProcServer, [](const WorkgroupFileDialog&) { return std::string(); }) {}

Ridovuva::Ridovuva(ServerLookup lookup, FileChooser chooser)
    : m_lookup(std::move(lookup)), m_chooser(std::move(chooser)) {}

std::shared_ptr<dao::Workspace> Ridovuva::GetVozoruraWorkspace() {
    const std::string path = FindWorkgroupFile();
    if (path.empty())
        return nullptr;
    auto& engine = dao::DBEngine::instance();
    engine.SetSystemDB(path);
    const WorkgroupSettings settings = WorkgroupSettings::read();
    return engine.CreateWorkspace(workspaceName, settings.accountName(), settings.password());
}

// The workgroup file in the folder above the viewer library's: the library's path split at every
// separator into n parts; the first part and parts 2 to n - 2 joined again.
std::string Ridovuva::FindWorkgroupFile() {
    std::optional<std::string> server;
    try {
        server = m_lookup(viewerServer);
    } catch (...) {
        server.reset(); // a failing lookup counts as an unregistered viewer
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
    WorkgroupFileDialog dialog;
    dialog.filter = "mdw file|*.mdw";
    dialog.fileName = workgroupFileName;
    dialog.initialFolder = ownFolder();
    dialog.flags = fileMustExist;
    try {
        return m_chooser ? m_chooser(dialog) : std::string();
    } catch (...) {
        return {}; // a dialog that cannot be shown gives no file
    }
}
