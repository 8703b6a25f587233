// The "Save As" name dialog of the panel (frmGetEdocName): the name of the analysis to write. Its
// rules live in EdocNameModel, free of Qt; the window frmGetEdocName shows them. The panel calls
// GetEdocName, which runs the installed dialog (tests answer through setEdocNameDialog) or, when
// none is installed, the window.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace docpanel {

// The box's text and the cancel mark.
class EdocNameModel {
public:
    // A fresh call: the box holds the proposal, the cancel mark is set.
    void begin(const std::string& name);
    // OK: an empty text (blanks count as text) is refused with a warning and the dialog stays;
    // otherwise the mark is cleared. True when the dialog may close.
    bool ok();
    void cancel() { m_cancelled = true; }
    // When the dialog has closed: true, with the text in name, unless the mark is set.
    bool finish(std::string& name) const;

    std::string text;
    bool cancelled() const { return m_cancelled; }

private:
    bool m_cancelled = true;
};

class frmGetEdocName : public QDialog {
public:
    explicit frmGetEdocName(QWidget* parent = nullptr);

    // Proposes name, shows the window modally over owner (none: over no window); on OK name gets
    // the text entered. True for OK.
    bool GetEdocName(std::string& name, QWidget* owner);

    QLineEdit& EdtName() const { return *m_EdtName; }
    void BtnOk_Click();
    void BtnCancel_Click();

private:
    EdocNameModel m_model;
    QLineEdit* m_EdtName = nullptr;
};

// The dialog as the panel meets it: the proposal in, the name entered out, true for OK.
using EdocNameDialog = std::function<bool(std::string& name)>;

// Replaces the dialog; an empty one restores the window.
void setEdocNameDialog(EdocNameDialog dialog);

// The installed dialog, else the process's window (kept, hidden, between calls).
bool GetEdocName(std::string& name, QWidget* owner = nullptr);

} // namespace docpanel
