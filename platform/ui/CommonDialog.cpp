#include "platform/ui/CommonDialog.h"

#include "platform/vb/Error.h"

#include <filesystem>

namespace ui {

bool CommonDialog::ShowOpen() {
    return show(FileDialogKind::Open);
}

bool CommonDialog::ShowSave() {
    return show(FileDialogKind::Save);
}

bool CommonDialog::show(FileDialogKind kind) {
    const FileQuestion question{kind,     DialogTitle, Filter,     FilterIndex,
                                FileName, InitDir,     DefaultExt, Flags};
    auto choice = service()->chooseFile(question);
    if (!choice) {
        if (CancelError)
            throw vb::Error(cdlCancel, "Cancel was selected.", "CommonDialog");
        return false;
    }
    FileName = std::move(choice->path);
    FileTitle = std::filesystem::path(FileName).filename().string();
    FilterIndex = choice->filterIndex;
    return true;
}

} // namespace ui
