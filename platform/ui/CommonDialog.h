// The common dialog control's file dialogs, shaped as the programs drive them: set the
// properties, call ShowOpen or ShowSave, read FileName (and FileTitle, FilterIndex) back. The
// dialog is shown through the process's message service (MessageService::chooseFile), so tests
// answer it from a ScriptedMessageService.
//
//   ui::CommonDialog dialog;
//   dialog.DialogTitle = "Open XPS Database";
//   dialog.Filter = "mdb files|*.mdb";
//   dialog.DefaultExt = ".mdb";
//   dialog.FileName = "*.mdb";
//   dialog.Flags = ui::cdlOFNPathMustExist | ui::cdlOFNShareAware;
//   dialog.ShowOpen();            // a cancel leaves FileName as it was
//   open(dialog.FileName);
#pragma once

#include "platform/ui/MessageService.h"

#include <cstdint>
#include <string>

namespace ui {

// The control's names of the dialog flags (the OFN_ values of MessageService.h).
inline constexpr unsigned cdlOFNReadOnly = OFN_READONLY;
inline constexpr unsigned cdlOFNOverwritePrompt = OFN_OVERWRITEPROMPT;
inline constexpr unsigned cdlOFNHideReadOnly = OFN_HIDEREADONLY;
inline constexpr unsigned cdlOFNNoChangeDir = OFN_NOCHANGEDIR;
inline constexpr unsigned cdlOFNNoValidate = OFN_NOVALIDATE;
inline constexpr unsigned cdlOFNPathMustExist = OFN_PATHMUSTEXIST;
inline constexpr unsigned cdlOFNFileMustExist = OFN_FILEMUSTEXIST;
inline constexpr unsigned cdlOFNCreatePrompt = OFN_CREATEPROMPT;
inline constexpr unsigned cdlOFNShareAware = OFN_SHAREAWARE;
inline constexpr unsigned cdlOFNNoReadOnlyReturn = OFN_NOREADONLYRETURN;
inline constexpr unsigned cdlOFNExplorer = OFN_EXPLORER;

// The error a cancelled dialog raises when CancelError is set ("Cancel was selected.").
inline constexpr int32_t cdlCancel = 32755;

class CommonDialog {
public:
    std::string DialogTitle;  // empty: the dialog's own caption ("Open", "Save As")
    std::string Filter;       // "description|pattern|..." (MessageService.h)
    int FilterIndex = 1;      // the entry shown first; after a choice, the one shown last
    std::string FileName;     // the name proposed; after a choice, the full path chosen
    std::string FileTitle;    // after a choice, the file name of FileName without its folder
    std::string InitDir;      // the folder shown first; empty: the dialog's own choice
    std::string DefaultExt;   // added to a typed name without extension
    unsigned Flags = 0;       // cdlOFN...
    bool CancelError = false; // a cancel raises cdlCancel instead of returning

    // Show the dialog and wait. On a choice, FileName, FileTitle and FilterIndex are set and the
    // result is true; on a cancel nothing changes and the result is false, or, when CancelError
    // is set, vb::Error cdlCancel ("Cancel was selected.") is thrown.
    bool ShowOpen();
    bool ShowSave();

private:
    bool show(FileDialogKind kind);
};

} // namespace ui
