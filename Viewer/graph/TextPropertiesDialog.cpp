#include "Viewer/graph/TextPropertiesDialog.h"

#include <utility>

namespace viewer {

namespace {

TextPropertiesDialog& installedTextDialog() {
    static TextPropertiesDialog dialog;
    return dialog;
}

} // namespace

void setTextPropertiesDialog(TextPropertiesDialog dialog) {
    installedTextDialog() = std::move(dialog);
}

const TextPropertiesDialog& textPropertiesDialog() {
    return installedTextDialog();
}

} // namespace viewer
