#include "motorsetup/forms/TIPAddrPromptDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace motorsetup {

TIPAddrPromptDlg::TIPAddrPromptDlg(QWidget* parent)
    : QDialog(parent), m_text(new QLabel(this)), m_edit(new QLineEdit(this)) {
    setObjectName("TIPAddrPromptDlg");
    setWindowTitle("Setting IP Address for 6K Controller");
    m_text->setText("A conflict exists between registry and 6K controller IP values. Please give "
                    "the desired IP address for the controller.");
    m_text->setWordWrap(true);
    m_text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_text->setMargin(8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    resize(380, 160);
}

bool TIPAddrPromptDlg::promptIpAddress(QWidget* parent, const std::string& caption,
                                       const std::string& prompt, std::string& address) {
    TIPAddrPromptDlg dialog(parent);
    if (!caption.empty())
        dialog.setWindowTitle(QString::fromStdString(caption));
    if (!prompt.empty())
        dialog.m_text->setText(QString::fromStdString(prompt));
    dialog.m_edit->setText(QString::fromStdString(address));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    address = dialog.m_edit->text().toStdString();
    return true;
}

} // namespace motorsetup
