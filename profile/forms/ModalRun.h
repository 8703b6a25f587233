// How the viewer's own dialogs are shown modally: exec() of the dialog, unless a driver is
// installed (tests install one that acts as the user and ends the dialog). The dialog's modal
// result (mrOk 1, mrCancel 2) comes back.
#pragma once

#include <functional>

class QDialog;

namespace profile {

inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

using ModalDriver = std::function<int(QDialog& dialog)>;

// Shows the dialog modally: the driver's answer when one is installed, else the modal result the
// dialog set (ModalResult) when exec() returns.
int RunModal(QDialog& dialog);

// The modal result a dialog of the viewer ended with: its "modalResult" property, else 1 for an
// accepted and 2 for a rejected dialog.
int ModalResultOf(const QDialog& dialog);
void SetModalResult(QDialog& dialog, int result);

// Installs a driver for its lifetime (tests).
class ScopedModalDriver {
public:
    explicit ScopedModalDriver(ModalDriver driver);
    ScopedModalDriver(const ScopedModalDriver&) = delete;
    ScopedModalDriver& operator=(const ScopedModalDriver&) = delete;
    ~ScopedModalDriver();

private:
    ModalDriver m_previous;
};

} // namespace profile
