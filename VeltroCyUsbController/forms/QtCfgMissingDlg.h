// The Qt window of the dialog "Missing Configuration Parameters": the explanation, the list box,
// OK and "Save List to File" forwarding to the dialog's rules (TCfgMissingDlg), and the host that
// shows it modally. The server installs the host when it loads.
#pragma once

#include "VeltroCyUsbController/CfgMissingDlg.h"

#include <QDialog>

namespace veltro {

class QtCfgMissingDlg : public QDialog {
public:
    explicit QtCfgMissingDlg(TCfgMissingDlg& dialog, QWidget* parent = nullptr);
};

// Installs the Qt window as the dialog's host. Without a QApplication, or off its thread, the
// lines go to a message box instead.
void installQtCfgMissingDlg();

} // namespace veltro
