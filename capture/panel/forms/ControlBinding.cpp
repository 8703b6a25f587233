#include "capture/panel/forms/ControlBinding.h"

#include "platform/forms/ErrorReport.h"
#include "platform/forms/OleColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace capture::panelforms {

using capture::panel::Control;
using capture::panel::ControlKind;

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The caption of a button or label: "&" marks the access key as it does in the widgets.
void setColours(QWidget& widget, const Control& control, bool input) {
    QPalette palette = widget.palette();
    const QColor back = forms::colorFromOle(control.BackColor());
    const QColor fore = forms::colorFromOle(control.ForeColor());
    if (input) {
        palette.setColor(QPalette::Base, back);
        palette.setColor(QPalette::Text, fore);
    } else {
        palette.setColor(QPalette::Window, back);
        palette.setColor(QPalette::WindowText, fore);
        palette.setColor(QPalette::Button, back);
    }
    widget.setPalette(palette);
}

} // namespace

ControlBinding::ControlBinding(Control& control, QWidget& widget)
    : QObject(&widget), m_control(control), m_widget(widget) {
    widget.setObjectName(qtext(control.Name()));
    m_subscriptions.push_back(control.Changed.subscribe([this] { follow(); }));
    m_subscriptions.push_back(control.FocusRequested.subscribe([this] {
        if (m_widget.isEnabled() && m_widget.isVisibleTo(m_widget.window()))
            m_widget.setFocus(Qt::OtherFocusReason);
    }));
    widget.installEventFilter(this);
    forwardUserActs();
    follow();
}

void ControlBinding::follow() {
    m_following = true;
    const Control& c = m_control;
    m_widget.setVisible(c.Visible());
    m_widget.setEnabled(c.Enabled());
    m_widget.setToolTip(qtext(c.ToolTipText()));
    m_widget.setFocusPolicy(c.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    if (auto* label = qobject_cast<QLabel*>(&m_widget)) {
        label->setText(qtext(c.Caption()));
        label->setAutoFillBackground(c.BackColor() != capture::panel::vbButtonFace);
        setColours(*label, c, false);
    } else if (auto* box = qobject_cast<QLineEdit*>(&m_widget)) {
        if (box->text() != qtext(c.Text()))
            box->setText(qtext(c.Text()));
        box->setReadOnly(c.Locked());
        if (c.SelLength() > 0)
            box->setSelection(c.SelStart(), c.SelLength());
        setColours(*box, c, true);
    } else if (auto* check = qobject_cast<QCheckBox*>(&m_widget)) {
        check->setText(qtext(c.Caption()));
        check->setCheckState(c.Value() == 1   ? Qt::Checked
                             : c.Value() == 2 ? Qt::PartiallyChecked
                                              : Qt::Unchecked);
    } else if (auto* option = qobject_cast<QRadioButton*>(&m_widget)) {
        option->setText(qtext(c.Caption()));
        option->setAutoExclusive(false);
        option->setChecked(c.Value() == 1);
    } else if (auto* button = qobject_cast<QPushButton*>(&m_widget)) {
        button->setText(qtext(c.Caption()));
    } else if (auto* list = qobject_cast<QComboBox*>(&m_widget)) {
        QStringList items;
        for (const std::string& item : c.List())
            items << qtext(item);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        if (shown != items) {
            list->clear();
            list->addItems(items);
        }
        list->setCurrentIndex(c.ListIndex());
    } else if (auto* slider = qobject_cast<QSlider*>(&m_widget)) {
        slider->setRange(c.Min(), c.Max());
        slider->setValue(c.Position());
    }
    m_following = false;
}

void ControlBinding::forwardUserActs() {
    Control* c = &m_control;
    if (auto* check = qobject_cast<QCheckBox*>(&m_widget)) {
        connect(check, &QCheckBox::clicked, this, [this, c](bool checked) {
            if (!m_following)
                forms::runHandler([&] { c->SetValue(checked ? 1 : 0); });
            follow();
        });
    } else if (auto* option = qobject_cast<QRadioButton*>(&m_widget)) {
        connect(option, &QRadioButton::clicked, this, [this, c] {
            if (!m_following)
                forms::runHandler([&] { c->SetValue(1); });
            follow();
        });
    } else if (auto* button = qobject_cast<QPushButton*>(&m_widget)) {
        connect(button, &QPushButton::clicked, this, [this, c] {
            if (!m_following)
                forms::runHandler([&] { c->click(); });
        });
    } else if (auto* list = qobject_cast<QComboBox*>(&m_widget)) {
        connect(list, &QComboBox::activated, this, [this, c](int index) {
            if (!m_following)
                forms::runHandler([&] { c->SetListIndex(index); });
        });
    } else if (auto* box = qobject_cast<QLineEdit*>(&m_widget)) {
        // MaxLength limits the user's typing only: what code writes is shown whole.
        connect(box, &QLineEdit::textEdited, this, [this, c, box](const QString& typed) {
            if (m_following)
                return;
            QString text = typed;
            if (c->MaxLength() > 0 && text.size() > c->MaxLength()) {
                text.truncate(c->MaxLength());
                box->setText(text);
            }
            forms::runHandler([&] { c->SetText(text.toStdString()); });
        });
    } else if (auto* slider = qobject_cast<QSlider*>(&m_widget)) {
        connect(slider, &QSlider::sliderPressed, this,
                [c] { forms::runHandler([&] { c->mouseDown(); }); });
        connect(slider, &QSlider::sliderReleased, this,
                [c] { forms::runHandler([&] { c->mouseUp(); }); });
        connect(slider, &QSlider::valueChanged, this, [this, c](int value) {
            if (!m_following)
                forms::runHandler([&] { c->operatorMoved(value); });
        });
    }
}

bool ControlBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_widget && event->type() == QEvent::FocusOut)
        forms::runHandler([&] { m_control.lostFocus(); });
    return QObject::eventFilter(watched, event);
}

} // namespace capture::panelforms
