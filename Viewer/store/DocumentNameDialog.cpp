#include "Viewer/store/DocumentNameDialog.h"

#include <utility>

namespace viewer {

namespace {

DocumentNameDialog& installedDialog() {
    static DocumentNameDialog dialog;
    return dialog;
}

} // namespace

void setDocumentNameDialog(DocumentNameDialog dialog) {
    installedDialog() = std::move(dialog);
}

const DocumentNameDialog& documentNameDialog() {
    return installedDialog();
}

} // namespace viewer
