#include "Viewer/forms/TextPropForm.h"

#include "platform/forms/ErrorReport.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

namespace viewerforms {

namespace {

const char* const noTextDialog =
    "The annotation properties dialog needs the application's user-interface thread";

std::string textOf(const QLineEdit& box) {
    return box.text().toStdString();
}

std::string textOf(const QComboBox& box) {
    return box.currentText().toStdString();
}

void put(QLineEdit& box, const std::optional<std::string>& text) {
    if (text)
        box.setText(QString::fromStdString(*text));
}

void put(QComboBox& box, const std::optional<std::string>& text) {
    if (text)
        box.setEditText(QString::fromStdString(*text));
}

// The window of the process, made on first use; it stays loaded while it is only hidden.
frmTextProp& theTextForm() {
    static QPointer<frmTextProp> form;
    if (!form)
        form = &forms::load<frmTextProp>();
    return *form;
}

viewer::TextPropertyChoice runTextForm(const viewer::TextPropertyBoxes& shown) {
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        throw std::runtime_error(noTextDialog);
    QPointer<frmTextProp> form = &theTextForm();
    forms::showModeless(*form);
    form->setBoxes(shown);
    form->DeleteTrue = false;
    forms::waitUntilHidden(*form);
    viewer::TextPropertyChoice choice;
    if (form) { // not unloaded meanwhile
        choice.boxes = form->boxes();
        choice.DeleteTrue = form->DeleteTrue;
    }
    return choice;
}

} // namespace

frmTextProp::frmTextProp(QWidget* parent) : Form("frmTextProp", parent) {
    setWindowTitle(QStringLiteral("Change Annotation Properties"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    buildLayout();
}

viewer::TextPropertyBoxes frmTextProp::boxes() const {
    viewer::TextPropertyBoxes texts;
    texts.Captiontxt = textOf(*m_caption);
    texts.AlignmentTxt = textOf(*m_alignment);
    texts.colortxt = textOf(*m_color);
    texts.Angletxt = textOf(*m_angle);
    texts.Fonttxt = textOf(*m_font);
    texts.Pitchtxt = textOf(*m_pitch);
    texts.Effectstxt = textOf(*m_effects);
    return texts;
}

void frmTextProp::setBoxes(const viewer::TextPropertyBoxes& texts) {
    put(*m_caption, texts.Captiontxt);
    put(*m_alignment, texts.AlignmentTxt);
    put(*m_color, texts.colortxt);
    put(*m_angle, texts.Angletxt);
    put(*m_font, texts.Fonttxt);
    put(*m_pitch, texts.Pitchtxt);
    put(*m_effects, texts.Effectstxt);
}

void frmTextProp::Delete() {
    DeleteTrue = true;
    hide();
}

void frmTextProp::Done() {
    hide();
}

void frmTextProp::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    Form::keyPressEvent(event);
}

void frmTextProp::buildLayout() {
    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const char* label, QWidget* box) {
        auto* caption = new QLabel(QString::fromUtf8(label), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, row, 0);
        grid->addWidget(box, row++, 1);
    };
    auto lineEdit = [this](const char* name, const char* text) {
        auto* box = new QLineEdit(QString::fromUtf8(text), this);
        box->setObjectName(QString::fromUtf8(name));
        return box;
    };
    auto comboBox = [this](const char* name, std::initializer_list<const char*> items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromUtf8(name));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const char* item : items)
            box->addItem(QString::fromUtf8(item));
        box->setCurrentIndex(-1);
        return box;
    };
    m_caption = lineEdit("Captiontxt", "");
    m_alignment = comboBox("AlignmentTxt", {"Left", "Right", "Center"});
    m_color = comboBox("colortxt", {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown",
                                    "Gray", "Light Blue", "Light Green", "Light Cyan", "Light Red",
                                    "Light Magenta", "Yellow", "White"});
    m_angle = comboBox("Angletxt", {"Normal", "Up"});
    m_font = comboBox("Fonttxt", {"Times New Roman", "Arial", "Verdana", "Script", "Tahoma",
                                  "OCR-A", "Marlett", "Impact"});
    m_pitch = lineEdit("Pitchtxt", "8");
    m_effects = comboBox("Effectstxt", {"Normal", "Bold", "Under Line", "Italic", "StrikeThrough"});
    addRow("Caption:", m_caption);
    addRow("Text Alignment:", m_alignment);
    addRow("Color:", m_color);
    addRow("Angle:", m_angle);
    addRow("Font:", m_font);
    addRow("Pitch:", m_pitch);
    addRow("Effects:", m_effects);

    auto addButton = [this](const char* name, const char* text, void (frmTextProp::*action)()) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromUtf8(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, action] { forms::runHandler([&] { (this->*action)(); }); });
        return button;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton("cmdDelete", "Delete", &frmTextProp::Delete));
    buttons->addWidget(addButton("cmdDone", "&Done", &frmTextProp::Done));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void installTextPropertiesDialog() {
    viewer::setTextPropertiesDialog(runTextForm);
}

} // namespace viewerforms
