// The address prompt of the set-up wizard: a framed text, an edit field with the address, OK and
// Cancel.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

namespace motorsetup {

class TIPAddrPromptDlg : public QDialog {
public:
    explicit TIPAddrPromptDlg(QWidget* parent = nullptr);
    // A non-empty caption or prompt replaces the dialog's own; true on OK, with the text entered.
    static bool promptIpAddress(QWidget* parent, const std::string& caption,
                                const std::string& prompt, std::string& address);

    QLineEdit* edit() const { return m_edit; }

private:
    QLabel* m_text;
    QLineEdit* m_edit;
};

} // namespace motorsetup
