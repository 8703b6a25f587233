// The Qt window of the dialog "Locate Scofield Table": the controls of the form at their places,
// each forwarding to the dialog's rules (TScofileSearchForm), and the host that shows it modally.
// The server installs the host when it loads.
#pragma once

#include "Scofield/ScofileSearchForm.h"

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QTableWidget;

namespace scofield {

class QtScofileSearchDialog : public QDialog {
public:
    // A window over the form: the edit box and the check box start as the form holds them.
    explicit QtScofileSearchDialog(TScofileSearchForm& form, QWidget* parent = nullptr);

private:
    QTableWidget* addGrid();
    QGridLayout* addControls();

    TScofileSearchForm& m_form;
    QLineEdit* m_fileName = nullptr;
    QCheckBox* m_hide = nullptr;
};

// Installs the Qt window as the dialog's host. A run without a QApplication, or off its thread,
// shows nothing and ends as cancelled.
void installQtScofileSearchForm();

} // namespace scofield
