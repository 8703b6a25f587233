#include "Viewer/forms/DocNameForm.h"

#include "Viewer/store/DocumentNameDialog.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <stdexcept>

namespace viewerforms {

namespace {

const char* const noNameDialog =
    "The document name dialog needs the application's user-interface thread";

// The window of the process, loaded for a call and unloaded by it.
frmDocName& theForm() {
    static QPointer<frmDocName> form;
    if (!form || !form->loaded())
        form = &forms::load<frmDocName>();
    return *form;
}

bool runForm(std::string& name, std::string& description) {
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        throw std::runtime_error(noNameDialog);
    return theForm().GetDocName(name, description, QApplication::activeWindow());
}

} // namespace

frmDocName::frmDocName(QWidget* parent) : Form("frmDocName", parent) {
    setWindowTitle(QStringLiteral("Enter Document Name"));
    buildLayout();
}

bool frmDocName::GetDocName(std::string& Dname, std::string& DDesc, QWidget* ownr) {
    m_finished = false;
    m_cancelled = false;
    if (!Dname.empty())
        m_name->setText(QString::fromStdString(Dname));
    if (!DDesc.empty())
        m_description->setPlainText(QString::fromStdString(DDesc));
    centreOn(ownr);
    forms::showModeless(*this, ownr);
    QPointer<frmDocName> alive(this);
    if (!m_finished) {
        QEventLoop wait;
        connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
        m_wait = &wait;
        wait.exec();
        if (alive)
            m_wait = nullptr;
    }
    if (!alive) // deleted while it waited: nothing to hand back
        return false;
    if (!m_finished) // the application is quitting: taken as Cancel
        finish(true);
    Dname = m_name->text().toStdString();
    DDesc = m_description->toPlainText().toStdString();
    const bool result = !m_cancelled;
    unload();
    return result;
}

void frmDocName::OK() {
    finish(false);
}

void frmDocName::Cancel() {
    finish(true);
}

void frmDocName::finish(bool cancelled) {
    if (cancelled)
        m_cancelled = true;
    m_finished = true;
    if (m_wait)
        m_wait->quit();
}

bool frmDocName::QueryUnload(forms::UnloadMode) {
    if (m_finished)
        return false;
    MessageBox("Please use the OK or Cancel buttons.", "", MB_OK);
    return true;
}

void frmDocName::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    Form::keyPressEvent(event);
}

void frmDocName::centreOn(const QWidget* ownr) {
    adjustSize();
    const QWidget* window = ownr ? ownr->window() : nullptr;
    if (!window || window == this)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(window->frameGeometry().center());
    move(frame.topLeft());
}

void frmDocName::buildLayout() {
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::fromUtf8(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        return l;
    };
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("DocNametxt"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("DocDescTxt"));
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(3 * m_name->sizeHint().height());
    auto* grid = new QGridLayout;
    grid->addWidget(label("Label1", "Document Name:"), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(label("Label2", "Document Description:"), 1, 0);
    grid->addWidget(m_description, 1, 1);

    auto button = [this](const char* name, const char* text, QStyle::StandardPixmap picture,
                         void (frmDocName::*action)()) {
        auto* b = new QPushButton(style()->standardIcon(picture), QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        b->setDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, action] { forms::runHandler([&] { (this->*action)(); }); });
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button("OKBtn", "&OK", QStyle::SP_DialogOkButton, &frmDocName::OK));
    buttons->addWidget(
        button("CancelBtn", "&Cancel", QStyle::SP_DialogCancelButton, &frmDocName::Cancel));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void installDocumentNameDialog() {
    viewer::setDocumentNameDialog(runForm);
}

} // namespace viewerforms
