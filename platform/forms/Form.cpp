#include "platform/forms/Form.h"

#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"
#include "platform/vb/Error.h"

#include <QEventLoop>
#include <QWindow>

namespace forms {

namespace {

constexpr int32_t errAlreadyDisplayed = 400; // "Form already displayed; can't show modally"

// Quits a loop when the watched widget is hidden (not when it is only minimized).
class HideWatcher final : public QObject {
public:
    HideWatcher(QWidget& widget, QEventLoop& loop) : m_widget(widget), m_loop(loop) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_widget && event->type() == QEvent::Hide && !m_widget.isVisible())
            m_loop.quit();
        return false;
    }

private:
    QWidget& m_widget;
    QEventLoop& m_loop;
};

void prepare(QWidget& form, QWidget* owner) {
    if (auto* core = dynamic_cast<FormCore*>(&form)) {
        core->ensureLoaded();
        core->setOwner(owner);
    }
    if (!owner || !form.isWindow())
        return;
    QWidget* ownerWindow = owner->window();
    if (ownerWindow == &form)
        return;
    form.winId();
    ownerWindow->winId();
    if (form.windowHandle() && ownerWindow->windowHandle())
        form.windowHandle()->setTransientParent(ownerWindow->windowHandle());
}

} // namespace

// ---- FormCore
// ------------------------------------------------------------------------------------

FormCore::FormCore(QWidget& window) : m_window(window) {
    Forms::add(window);
}

FormCore::~FormCore() {
    Forms::remove(m_window);
}

bool FormCore::unload(UnloadMode mode) {
    if (!m_loaded)
        return true;
    m_pending = mode;
    const bool closed = m_window.close(); // handleClose asks the form
    m_pending = UnloadMode::FormControlMenu;
    return closed;
}

void FormCore::ensureLoaded() {
    if (m_loaded)
        return;
    m_loaded = true;
    Forms::add(m_window);
}

void FormCore::handleClose(QCloseEvent& event) {
    const UnloadMode mode = m_pending;
    bool refused = true;
    runHandler([&] { refused = QueryUnload(mode) || Unload(); });
    if (refused) {
        event.ignore();
        return;
    }
    event.accept();
    m_loaded = false;
    Forms::remove(m_window);
}

// ---- Showing
// -------------------------------------------------------------------------------------

void showModeless(QWidget& form, QWidget* owner) {
    prepare(form, owner);
    form.show();
    form.raise();
    form.activateWindow();
}

void showModal(QWidget& form, QWidget* owner) {
    if (form.isVisible())
        throw vb::Error(errAlreadyDisplayed, "Form already displayed; can't show modally");
    QPointer<QWidget> alive(&form);
    const Qt::WindowModality previous = form.windowModality();
    form.setWindowModality(Qt::ApplicationModal);
    showModeless(form, owner);
    waitUntilHidden(form);
    if (alive && !form.isVisible())
        form.setWindowModality(previous);
}

void showAndWait(QWidget& form, QWidget* owner) {
    showModeless(form, owner);
    waitUntilHidden(form);
}

void waitUntilHidden(QWidget& widget) {
    if (!widget.isVisible())
        return;
    QEventLoop loop;
    const HideWatcher watcher(widget, loop);
    QObject::connect(&widget, &QObject::destroyed, &loop, [&loop] { loop.quit(); });
    loop.exec();
}

} // namespace forms
