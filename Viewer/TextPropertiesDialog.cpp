#include "Viewer/TextPropertiesDialog.h"

#include <utility>

namespace viewer {

namespace {

TextPropertiesDialog& installedDialog() {
    static TextPropertiesDialog dialog;
    return dialog;
}

} // namespace

void setTextPropertiesDialog(TextPropertiesDialog dialog) {
    installedDialog() = std::move(dialog);
}

const TextPropertiesDialog& textPropertiesDialog() {
    return installedDialog();
}

} // namespace viewer
