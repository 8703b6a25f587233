// The document name dialog (frmDocName, "Enter Document Name") as the view's NewDoc meets it: a
// proposed name and description handed in, the form shown modeless and waited for until OK or
// Cancel, then the texts of its boxes handed back (on Cancel too). The view links no GUI toolkit;
// the forms library installs the dialog.
#pragma once

#include <functional>
#include <string>

namespace viewer {

// Shows the form with the proposals (an empty one leaves its box as it is) and waits; true unless
// the user pressed Cancel. name and description receive the texts of the boxes.
using DocumentNameDialog = std::function<bool(std::string& name, std::string& description)>;

// Replaces the dialog; an empty one leaves NewDoc without it.
void setDocumentNameDialog(DocumentNameDialog dialog);
const DocumentNameDialog& documentNameDialog();

} // namespace viewer
