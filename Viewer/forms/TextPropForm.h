// The "Change Annotation Properties" window (frmTextProp): the caption, alignment, colour, angle,
// font, point size and effect of an annotation text as texts of its boxes. It has no control box;
// "Delete" sets DeleteTrue and hides it, "&Done" hides it. Gtext.Properties reaches it through
// the text properties dialog (Viewer/graph/TextPropertiesDialog.h) that installTextPropertiesDialog
// sets: one window of the process, shown modeless and waited for until it is hidden, which keeps
// its texts from one run to the next.
#pragma once

#include "Viewer/graph/TextPropertiesDialog.h"
#include "platform/forms/Form.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace viewerforms {

class frmTextProp : public forms::Form<QDialog> {
public:
    explicit frmTextProp(QWidget* parent = nullptr);

    bool DeleteTrue = false;

    // The texts of the boxes, and the given ones put in (a box without a text keeps its own).
    viewer::TextPropertyBoxes boxes() const;
    void setBoxes(const viewer::TextPropertyBoxes& boxes);

    // The buttons.
    void Delete();
    void Done();

protected:
    // Without a control box, Escape does not close the window either.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();

    QLineEdit* m_caption = nullptr; // owned by the window
    QLineEdit* m_pitch = nullptr;
    QComboBox* m_alignment = nullptr;
    QComboBox* m_color = nullptr;
    QComboBox* m_angle = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_effects = nullptr;
};

// Installs the window behind the text properties dialog of the graph objects. The dialog runs on
// the application's user-interface thread only.
void installTextPropertiesDialog();

} // namespace viewerforms
