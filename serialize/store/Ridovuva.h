// Ridovuva: the suite's workgroup workspace. Finds the workgroup file "Ridovuva.mdw" in the
// folder above the one that holds the registered viewer library ("VoviZadive.ViewCtl"), or asks
// the user for it when the viewer is not registered, and logs on to it with the administrative
// account of the settings. The project index, the editing class and the browsers take their
// workspace from it. No state: every call looks again and makes a new workspace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dao {
class Workspace;
}

class Ridovuva {
public:
    // The open-file dialog in which the user picks the workgroup file.
    struct WorkgroupFileDialog {
        std::string filter;        // "mdw file|*.mdw"
        std::string fileName;      // "Ridovuva.mdw"
        std::string initialFolder; // the folder of this library's own file
        int32_t flags = 0;         // 0x1000: the file must exist
    };
    // The full path of a registered in-process server's file, none when it is not registered.
    using ServerLookup = std::function<std::optional<std::string>(const std::string& server)>;
    // The chosen file's full path; the empty text when the user cancels or no dialog can be shown.
    using FileChooser = std::function<std::string(const WorkgroupFileDialog& dialog)>;

    // Looks the viewer up in the registry; offers no dialog.
    Ridovuva();
    Ridovuva(ServerLookup lookup, FileChooser chooser);

    // The workspace "Priv" logged on to the workgroup file, or none when no file is found. The
    // engine's errors for a missing workgroup file or a refused account reach the caller.
    std::shared_ptr<dao::Workspace> GetVozoruraWorkspace();

private:
    std::string FindWorkgroupFile();
    std::string ChooseWorkgroupFile();

    ServerLookup m_lookup;
    FileChooser m_chooser;
};
