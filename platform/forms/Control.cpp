#include "platform/forms/Control.h"

#include "platform/forms/ErrorReport.h"

#include <QApplication>
#include <QEvent>

namespace forms {

namespace detail {

// The first child of a control's widget: holds the widget's reference on the control, passes the
// widget's resizes on, and tells the control when the widget goes.
class ControlAnchor final : public QObject {
public:
    ControlAnchor(QWidget& widget, ControlBase& control) : QObject(&widget), m_control(&control) {
        widget.installEventFilter(this);
    }
    ControlAnchor(const ControlAnchor&) = delete;
    ControlAnchor& operator=(const ControlAnchor&) = delete;
    ~ControlAnchor() override {
        if (m_control)
            m_control->widgetGone();
    }

    // The control lets its widget go without being told (its own destruction).
    void release() { m_control = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_control && event->type() == QEvent::Resize && watched == parent())
            m_control->notifyResize();
        return false;
    }

private:
    ControlBase* m_control;
};

} // namespace detail

void requireQApplication() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw com::Error(E_UNEXPECTED, "A control needs the application's windows (QApplication)");
}

ControlBase::~ControlBase() {
    if (!m_widget)
        return;
    // Only a control that never held its widget (its making failed) still has one here.
    m_anchor->release();
    delete m_widget;
}

QWidget* ControlBase::Widget() {
    return m_widget;
}

HRESULT ControlBase::SetAmbient(const Ambient& ambient) {
    return guardedBase([&] {
        m_ambient = ambient;
        return S_OK;
    });
}

HRESULT ControlBase::InitNew() {
    return guardedBase([&] {
        InitProperties();
        return S_OK;
    });
}

HRESULT ControlBase::Load(const ui::PropertyBag& bag) {
    return guardedBase([&] {
        ReadProperties(bag);
        return S_OK;
    });
}

HRESULT ControlBase::Save(ui::PropertyBag& bag) {
    return guardedBase([&] {
        WriteProperties(bag);
        return S_OK;
    });
}

HRESULT ControlBase::Close() {
    if (!m_widget)
        return S_OK;
    terminateOnce();
    delete m_widget; // the anchor's destruction drops the widget's reference
    return S_OK;
}

QWidget& ControlBase::widget() const {
    requireWidget();
    return *m_widget;
}

QWidget* ControlBase::parentForm() const {
    return m_widget ? m_widget->window() : nullptr;
}

void ControlBase::requireWidget() const {
    if (!m_widget)
        throw com::Error(RPC_E_DISCONNECTED,
                         "The object invoked has disconnected from its clients.");
}

void ControlBase::attach(std::unique_ptr<QWidget> widget) {
    m_widget = widget.release(); // owned by Qt from here on (see Control.h)
    m_anchor = new detail::ControlAnchor(*m_widget, *this); // a child of the widget
}

void ControlBase::hold() {
    AddRef();
    m_held = true;
}

void ControlBase::runInitialize() {
    Initialize();
}

bool ControlBase::onlyWidgetHolds(LONG count) const {
    return count == 1 && m_held && m_widget && !m_widget->parent() && !m_dying;
}

void ControlBase::deleteOrphanWidget() {
    m_dying = true;
    terminateOnce();
    delete m_widget; // the anchor's destruction drops the last reference: the object goes too
}

void ControlBase::widgetGone() {
    // Deleted by its parent, the widget is half gone already: Terminate runs without it.
    m_widget = nullptr;
    m_anchor = nullptr;
    terminateOnce();
    if (std::exchange(m_held, false))
        Release(); // may destroy this object
}

void ControlBase::terminateOnce() {
    if (std::exchange(m_terminated, true))
        return;
    runHandler([&] { Terminate(); });
}

void ControlBase::notifyResize() {
    runHandler([&] { Resize(); });
}

} // namespace forms
