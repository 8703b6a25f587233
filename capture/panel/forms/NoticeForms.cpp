/*
 * Puts three notice windows on screen, each a view of a model that holds the state. A window
 * subscribes to its model's Changed signal and then refreshes, hides or closes itself from what
 * the model reports, while button clicks and the handled keys go to the model through runHandler.
 * QtPanelWindows works the other way round: a model asks it for a window, and it picks the owner
 * and shows the form. The readout's model has to be loaded before its window is visible, because a
 * visible readout with an unloaded model closes at the next change.
 */
#include "capture/panel/forms/NoticeForms.h"

#include "capture/panel/forms/SignatureForms.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace capture::panelforms {

namespace {

// The label is made without a parent; the layout it is added to gives it one.
QLabel* noticeLine(const std::string& text, double points, bool title = false) {
    auto* line = new QLabel(QString::fromStdString(text));
    QFont font = line->font();
    font.setPointSizeF(points);
    font.setBold(title);
    line->setFont(font);
    line->setWordWrap(true);
    if (title) {
        // A QLabel does not paint its Window colour by itself, so without this the title's yellow
        // background would not show.
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, QColor(255, 255, 128));
        line->setPalette(palette);
        line->setAlignment(Qt::AlignCenter);
    }
    return line;
}

} // namespace

// --- BigDisplay --------------------------------------------------------------------------

BigDisplayForm::BigDisplayForm(capture::panel::BigDisplay& model, QWidget* parent)
    : Form(capture::panel::BigDisplay::Name, parent), m_model(model),
      m_changed(model.Changed.subscribe([this] { follow(); })) {
    setWindowTitle(capture::panel::BigDisplay::Caption);
    m_stat1 = new QPlainTextEdit(this);
    m_stat1->setObjectName("stat1");
    QFont font("Arial");
    font.setPointSize(48);
    m_stat1->setFont(font);
    m_stat1->installEventFilter(this); // the window sees the keys before its text box
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stat1);
    resize(900, 220);
    follow();
}

// Also called from the constructor, when the model may not be loaded yet; the isVisible() test
// keeps that call from closing a window that has not been shown.
void BigDisplayForm::follow() {
    // Setting the text resets the cursor and the undo history, so an unchanged text is left alone.
    if (m_stat1->toPlainText().toStdString() != m_model.stat1())
        m_stat1->setPlainText(QString::fromStdString(m_model.stat1()));
    // When the model unloads by itself the window follows it. While Unload() is running the flag
    // is set, so a change raised by the model's own unloading does not ask for a second close.
    if (!m_model.Loaded() && isVisible() && !m_unloading)
        close();
}

bool BigDisplayForm::Unload() {
    m_unloading = true;
    forms::runHandler([&] { m_model.Unload(); });
    m_unloading = false;
    return false;
}

// Only the bare keys are taken: Shift+F2, for instance, goes on to the base class. Returning early
// on Escape also keeps QDialog from rejecting the dialog itself, so the model decides what the key
// does.
void BigDisplayForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        forms::runHandler([&] { m_model.KeyPress(capture::panel::BigDisplay::KeyF2); });
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        forms::runHandler([&] { m_model.KeyPress(capture::panel::BigDisplay::KeyEscape); });
        return;
    }
    Form::keyPressEvent(event);
}

// The text box has the keyboard focus and would get the keys first. The two handled keys are
// passed to keyPressEvent and stopped with true; other keys still reach the text box for editing.
bool BigDisplayForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_stat1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_F2 || key->key() == Qt::Key_Escape) &&
            key->modifiers() == Qt::NoModifier) {
            keyPressEvent(key);
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

BigDisplayForm& ShowBigDisplay(QWidget* owner) {
    // QPointer turns null when the window is destroyed, for example together with its owner, and
    // the next call then builds a new one.
    static QPointer<BigDisplayForm> form;
    if (!form)
        form = new BigDisplayForm(capture::panel::bigDisplay(), owner);
    capture::panel::bigDisplay().Show();
    forms::showModeless(*form, owner);
    return *form;
}

// --- frmConfSpot -------------------------------------------------------------------------

ConfSpotForm::ConfSpotForm(capture::panel::frmConfSpot& model, QWidget* parent)
    : Form(capture::panel::frmConfSpot::Name, parent), m_model(model),
      m_changed(model.Changed.subscribe([this] {
          // Hiding a QDialog also ends its exec() loop, so a modal run finishes once the model is
          // no longer visible.
          if (!m_model.Visible())
              hide();
      })) {
    setWindowTitle(capture::panel::frmConfSpot::Caption);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(capture::panel::frmConfSpot::Label);
    text->setWordWrap(true);
    layout->addWidget(text);
    for (int16_t i = 0; i < int16_t(capture::panel::SpotControllerCaptions.size()); ++i) {
        auto* option = new QRadioButton(capture::panel::SpotControllerCaptions[std::size_t(i)]);
        option->setObjectName(QString("Option1_%1").arg(i));
        // The index is captured by value, so the option at i = 1 is named Option1_1 and calls
        // Option1_Click(1) long after the loop has ended. The clicked signal is used because
        // toggled would also fire for the option being cleared.
        connect(option, &QRadioButton::clicked, this,
                [this, i] { forms::runHandler([&] { m_model.Option1_Click(i); }); });
        layout->addWidget(option);
    }
    auto* close = new QPushButton("Close");
    close->setObjectName("cmbClose");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { m_model.cmbClose_Click(); }); });
    layout->addWidget(close, 0, Qt::AlignRight);
}

// --- frmUSBFailure -----------------------------------------------------------------------

UsbFailureForm::UsbFailureForm(capture::panel::frmUSBFailure& model, QWidget* parent)
    : Form(capture::panel::frmUSBFailure::Name, parent), m_model(model),
      m_changed(model.Changed.subscribe([this] {
          if (!m_model.Loaded())
              hide();
      })) {
    setWindowTitle(capture::panel::frmUSBFailure::Caption);
    // The first four texts have fixed sizes by position, so the list must hold at least four.
    // Entries from index 4 on take the window's own font size.
    const auto& texts = capture::panel::frmUSBFailure::Texts();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(noticeLine(texts[0], 18, true));
    layout->addWidget(noticeLine(texts[1], 12));
    layout->addWidget(noticeLine(texts[2], 9.75));
    layout->addWidget(noticeLine(texts[3], 12));
    for (std::size_t i = 4; i < texts.size(); ++i)
        layout->addWidget(noticeLine(texts[i], font().pointSizeF()));
    auto* ok = new QPushButton("OK");
    ok->setObjectName("Command1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this,
            [this] { forms::runHandler([&] { m_model.Command1_Click(); }); });
    layout->addWidget(ok, 0, Qt::AlignCenter);
    setMinimumWidth(640);
}

// No m_unloading flag is needed here: the change handler only hides the window and never calls
// close().
bool UsbFailureForm::Unload() {
    forms::runHandler([&] { m_model.Unload(); });
    return false;
}

// --- the windows of the models -----------------------------------------------------------

QtPanelWindows::QtPanelWindows(QWidget* mainWindow)
    : m_main(mainWindow), m_previous(capture::panel::SetPanelWindows(this)) {}

// Puts back whatever was installed before this object, so nested instances must be destroyed in
// reverse order of construction; otherwise a pointer to a destroyed one would be installed again.
QtPanelWindows::~QtPanelWindows() {
    capture::panel::SetPanelWindows(m_previous);
}

// A form found under that name wins; otherwise the main window is used, which is null if none was
// given or it has since been destroyed.
QWidget* QtPanelWindows::ownerNamed(const char* name) const {
    if (QWidget* found = forms::Forms::find(name))
        return found;
    return m_main;
}

void QtPanelWindows::ShowModal(capture::panel::frmConfSpot& form) {
    // The window lives on the stack for this one call, while the model belongs to the caller and
    // outlasts it.
    ConfSpotForm window(form, m_main);
    forms::showModal(window, m_main);
}

void QtPanelWindows::ShowModal(capture::panel::frmUSBFailure& form, const char* owner) {
    UsbFailureForm window(form, ownerNamed(owner));
    forms::showModal(window, ownerNamed(owner));
}

void QtPanelWindows::ShowModeless(capture::panel::frmShowAllSig& form) {
    ShowSignatureHistory(form, ownerNamed("frmSignature"));
}

void QtPanelWindows::DoEvents() {
    // Handles the events now pending, so clicks and closes can run inside this call; a model has
    // to recheck its state afterwards.
    QApplication::processEvents();
}

} // namespace capture::panelforms
