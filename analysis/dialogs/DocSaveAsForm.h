// The "Save As" window (frmDocSaveAs) of the saveas command: the document file, name and
// description under which the view's document is saved again. The caller owns the window.
#pragma once

#include "analysis/dialogs/SaveCommands.h"
#include "platform/forms/Form.h"

#include <QDialog>
#include <string>

class QLineEdit;

namespace analysisforms {

// The texts of the list GetSaveAs takes and hands back, in this order.
enum SaveAsText { DocumentFile = 0, DocumentName = 1, DocumentDesc = 2 };
using SaveAsTexts = analysis::DocumentTexts;

class frmDocSaveAs : public forms::Form<QDialog> {
public:
    explicit frmDocSaveAs(QWidget* parent = nullptr);

    // Puts the texts into the boxes, shows the window and waits, the program's other windows
    // working meanwhile, while it is visible; then writes the boxes' texts back. True.
    bool GetSaveAs(SaveAsTexts& texts);

    // "&Continue": closes the window, which ends the wait.
    void Continue();

private:
    void buildLayout();

    QLineEdit* m_file = nullptr; // owned by the window
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
};

} // namespace analysisforms
