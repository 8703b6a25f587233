// The main window's backup and compaction commands (mnuBak, Compact) and the rules of the backup
// form frmBackup, free of any window: the questions go through the process's message service, the
// requests into the registry (BackupRequest.h). A command answers whether the main window is to be
// unloaded, which ends the program and lets the launcher carry the request out.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace analysis {

// Compact: with a project open and the user's Yes, records the compaction request; true then.
bool CompactCommand(const std::string& currentProject);

// mnuBak: after the warnings and the user's two confirmations, runs showBackupForm (frmBackup,
// modal) and answers true, whichever button closed the form.
bool BackupCommand(const std::string& currentProject, const std::function<void()>& showBackupForm);

// What frmBackup does on its events, for the current project path it was opened with.
class TBackupFormRules {
public:
    explicit TBackupFormRules(std::string currentProject);

    // Load: the text of Backuptxt; none when no project is open (the form then unloads).
    std::optional<std::string> Load() const;
    // DbBrowse: the file chosen in the open dialog; none when it was cancelled.
    std::optional<std::string> Browse() const;
    // UpdateBtn with the text of Backuptxt: true when the form is to unload (the request was
    // recorded); false when the user stopped or the name was refused, the form staying open.
    bool BackupNow(const std::string& destination) const;

private:
    // The existing destination may go: asks, and on Yes deletes it at once.
    bool mayReplace(const std::string& destination) const;

    std::string m_project;
};

} // namespace analysis
