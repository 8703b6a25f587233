/*
 * Builds a one-row dialog with a prompt, an edit holding the current name and an OK button; the
 * caller reads Edit1 once the dialog was accepted.
 */
#include "DataRed/FitWindow/DlgPeakName.h"

#include "DataRed/FitWindow/PeakTableLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TDlgPeakName::TDlgPeakName(QWidget* owner, const std::string& name, double centre)
    : QDialog(owner) {
    setObjectName("DlgPeakName");
    setWindowTitle("Name Peak");
    // setWindowFlags replaces the whole set, so Qt::Dialog has to be named again for this to stay
    // a dialog window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(230, 58);
    Label1 = new QLabel(
        QString::fromStdString("New name for peak at " + PeakTable::FloatToStrFFixed(centre, 6, 2)),
        this);
    Label1->setObjectName("Label1");
    Edit1 = new QLineEdit(QString::fromStdString(name), this);
    Edit1->setObjectName("Edit1");
    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}
