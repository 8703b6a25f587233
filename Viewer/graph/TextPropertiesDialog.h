// The annotation property dialog (frmTextProp, "Change Annotation Properties") as Gtext.Properties
// meets it: the texts of its boxes handed in, the form shown modeless and waited for until it is
// hidden, then the texts of its boxes and its DeleteTrue flag handed back. The graph objects link
// no GUI toolkit; the forms library installs the dialog. Without one, Properties fails.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace viewer {

// The texts of the form's boxes. Given to the dialog, a box without a text keeps the one the form
// has; handed back, a box without a text is one the form no longer has (nothing is stored).
struct TextPropertyBoxes {
    std::optional<std::string> Captiontxt;
    std::optional<std::string> AlignmentTxt;
    std::optional<std::string> colortxt;
    std::optional<std::string> Angletxt;
    std::optional<std::string> Fonttxt;
    std::optional<std::string> Pitchtxt;
    std::optional<std::string> Effectstxt;
};

struct TextPropertyChoice {
    TextPropertyBoxes boxes;
    bool DeleteTrue = false; // "Delete" was chosen
};

// Shows the form, fills the given boxes, clears DeleteTrue and returns once the form is hidden.
using TextPropertiesDialog = std::function<TextPropertyChoice(const TextPropertyBoxes& shown)>;

// Replaces the dialog; an empty one leaves Properties without it.
void setTextPropertiesDialog(TextPropertiesDialog dialog);
const TextPropertiesDialog& textPropertiesDialog();

} // namespace viewer
