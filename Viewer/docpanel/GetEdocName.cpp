/*
 * Asks the user for the name of an analysis and reports whether one was given. The free
 * GetEdocName hands the call to an installed dialog or else to a single reused window. The window
 * lends its text box to the model: begin loads the proposal, ok judges the entry, and finish
 * decides after exec whether the caller's name changes.
 */
#include "Viewer/docpanel/GetEdocName.h"

#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace docpanel {

namespace {

constexpr const char* edocNameCaption = "Save As";

// A function-local static is built on first use, so a dialog can be installed at any time, even
// during static initialisation.
EdocNameDialog& installedDialog() {
    static EdocNameDialog dialog;
    return dialog;
}

// GetEdocName makes the window a child of its owner, so Qt deletes it along with that owner. The
// QPointer then turns null and the next call builds a new window instead of using a dangling one.
frmGetEdocName& theForm() {
    static QPointer<frmGetEdocName> form;
    if (!form)
        form = new frmGetEdocName;
    return *form;
}

} // namespace

void EdocNameModel::begin(const std::string& name) {
    text = name;
    m_cancelled = true;
}

bool EdocNameModel::ok() {
    if (text.empty()) {
        MessageBox("Please enter a name, or cancel", edocNameCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_cancelled = false;
    return true;
}

// On cancel the caller's name is left untouched.
bool EdocNameModel::finish(std::string& name) const {
    if (m_cancelled)
        return false;
    name = text;
    return true;
}

frmGetEdocName::frmGetEdocName(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGetEdocName"));
    setWindowTitle(QString::fromUtf8(edocNameCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* label = new QLabel(QStringLiteral("Data Reduction (Analysis) Name:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_EdtName = new QLineEdit(this);
    m_EdtName->setObjectName(QStringLiteral("EdtName"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok, &QPushButton::clicked, this, [this] { BtnOk_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { BtnCancel_Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_EdtName);
    layout->addLayout(buttons);
}

bool frmGetEdocName::GetEdocName(std::string& name, QWidget* owner) {
    m_model.begin(name);
    m_EdtName->setText(QString::fromStdString(name));
    m_EdtName->setSelection(0, int(m_EdtName->text().size()));
    // The flags are passed again because the one-argument setParent would clear the window type
    // and embed the dialog in its owner.
    setParent(owner, windowFlags());
    if (owner) {
        // The size must be settled first, or the centring would work with an outdated frame.
        adjustSize();
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
    exec(); // Esc and the close box reject: the mark stays set
    return m_model.finish(name);
}

void frmGetEdocName::BtnOk_Click() {
    // A refused entry skips accept, so exec keeps running and the user can correct the text.
    m_model.text = m_EdtName->text().toStdString();
    if (m_model.ok())
        accept();
}

void frmGetEdocName::BtnCancel_Click() {
    m_model.cancel();
    reject();
}

void setEdocNameDialog(EdocNameDialog dialog) {
    installedDialog() = std::move(dialog);
}

bool GetEdocName(std::string& name, QWidget* owner) {
    // An installed dialog is not told the owner.
    if (const EdocNameDialog& dialog = installedDialog())
        return dialog(name);
    return theForm().GetEdocName(name, owner);
}

} // namespace docpanel
