#include "VtSetup/forms/QtHwErrorForm.h"

#include "VtSetup/ErrorReporting.h"

#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtsetup {

THwErrorForm::THwErrorForm(QWidget* parent) : Form("HwErrorForm", parent) {
    setWindowTitle("XPS Hardware Error Warning Form");
    setFixedSize(604, 332);
    QFont face = font();
    face.setPixelSize(13);
    setFont(face);

    auto* title = new QLabel(HwErrorTitle, this);
    title->setObjectName("Label1");
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont("Arial");
    titleFont.setPixelSize(27);
    title->setFont(titleFont);
    title->setGeometry(0, 0, 604, 41);

    auto* subtitle = new QLabel(HwErrorSubtitle, this);
    subtitle->setObjectName("Label2");
    QFont subtitleFont = face;
    subtitleFont.setPixelSize(17);
    subtitle->setFont(subtitleFont);
    subtitle->setGeometry(8, 41, 596, 40);

    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);
    QStringList lines;
    for (const char* line : HwErrorLines)
        lines << QString::fromUtf8(line);
    memo->setPlainText(lines.join('\n'));
    QPalette tip = memo->palette();
    tip.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1)); // the information-tip background
    memo->setPalette(tip);
    memo->setGeometry(0, 81, 604, 152);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("Button1");
    ok->setGeometry(234, 248, 129, 41);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace vtsetup
