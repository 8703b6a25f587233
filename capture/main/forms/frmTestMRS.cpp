#include "capture/main/forms/frmTestMRS.h"

#include "platform/forms/Forms.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace capture::mainforms {

frmTestMRS::frmTestMRS(QWidget* parent) : Form(Name, parent) {
    setWindowTitle(QString::fromUtf8(Caption));
    auto* frame = new QGroupBox(QString::fromUtf8(Frame), this);
    frame->setObjectName("Frame1");
    auto* text = new QLabel(QString::fromUtf8(Text), frame);
    text->setObjectName("Label1");
    text->setWordWrap(true);
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 48);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(text);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { unload(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

frmTestMRS& ShowTestInformation(QWidget* owner) {
    auto* form = dynamic_cast<frmTestMRS*>(forms::Forms::find(frmTestMRS::Name));
    if (!form)
        form = &forms::load<frmTestMRS>(owner);
    forms::showModeless(*form, owner);
    form->raise();
    return *form;
}

} // namespace capture::mainforms
