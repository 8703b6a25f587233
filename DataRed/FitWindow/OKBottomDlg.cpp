/*
 * Builds a modal question around a read-only list of messages, with the answer given by the
 * dialog's result: accepted to continue, rejected to abort. The constructor creates the controls
 * as children of the dialog, which deletes them with itself. SetLines fills the list and is meant
 * to be called before the dialog is shown.
 */
#include "DataRed/FitWindow/OKBottomDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TOKBottomDlg::TOKBottomDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("OKBottomDlg");
    setWindowTitle("Edit Peak Fit");
    resize(452, 246);
    Label1 = new QLabel(
        "The errors listed below were encountered while adding peaks to the fit region:", this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // Without wrapping, each message keeps to one line and long ones are reached by scrolling.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    OKBtn = new QPushButton("Continue...", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Abort", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(Label1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
    // Escape and the window's close button also end in reject, so they count as "Abort".
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TOKBottomDlg::SetLines(const std::vector<std::string>& lines) {
    // Clearing first makes a repeated call replace the earlier messages.
    Memo1->clear();
    for (const auto& line : lines)
        Memo1->appendPlainText(QString::fromStdString(line));
}
