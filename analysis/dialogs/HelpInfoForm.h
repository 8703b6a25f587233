// The about box frmHelpInfo ("Help Information About Mirl Analysis") of the mnuRevNbr command: the
// program's title and version and the hardware configuration decoded from its product name
// (VersionDetails.h). One form of the process, shown modeless; "Close" unloads it.
#pragma once

#include "analysis/dialogs/VersionDetails.h"
#include "platform/forms/Form.h"

#include <QDialog>

class QLabel;

namespace analysisforms {

class frmHelpInfo : public forms::Form<QDialog> {
public:
    explicit frmHelpInfo(QWidget* parent = nullptr);

    // Sets the six value labels, in the order title, version, operating system, system
    // interface, motor interface, joystick.
    void Fill(const analysis::VersionInfo& version);

    // "Close".
    void Close();

private:
    void buildLayout();

    QLabel* m_title = nullptr; // owned by the window
    QLabel* m_version = nullptr;
    QLabel* m_operatingSystem = nullptr;
    QLabel* m_systemBus = nullptr;
    QLabel* m_motion = nullptr;
    QLabel* m_joystick = nullptr;
};

// The mnuRevNbr command: loads the form (or takes the one loaded), fills it with the program's
// version information and shows it modeless, owned by owner.
frmHelpInfo& ShowAboutBox(QWidget* owner);

} // namespace analysisforms
