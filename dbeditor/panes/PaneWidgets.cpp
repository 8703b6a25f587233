/*
 * Builds a pane's Qt widgets from a table of places and keeps them by name, so that the rules can
 * address them without knowing Qt. Calls from the rules look a widget up through control and do
 * nothing when it is missing or of another kind. In the other direction the when... methods attach
 * handlers, which run inside forms::runHandler. They look up existing widgets, so they can only
 * follow the constructor. Widgets belong to their Qt parents; the map merely watches them through
 * QPointer.
 */
#include "dbeditor/panes/PaneWidgets.h"

#include "platform/forms/ErrorReport.h"
#include "platform/forms/OleColor.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <exception>
#include <utility>

namespace panes {

namespace {

// Calls a handler for one kind of event of the watched widget.
class EventWatch : public QObject {
public:
    // The watch is a child of the widget it watches and is destroyed with it, which is why callers
    // create one with new and keep no pointer.
    EventWatch(QWidget& watched, std::function<void(QEvent&)> handler)
        : QObject(&watched), m_handler(std::move(handler)) {
        watched.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent())
            m_handler(*event);
        // False lets the event go on to the widget, so watching never swallows it.
        return false;
    }

private:
    std::function<void(QEvent&)> m_handler;
};

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The places were designed for a narrower font than most screens give: a text that would be cut
// gets a smaller font, down to a least size.
void fitFont(QWidget& widget, const QString& text) {
    // Steps are half a point, and the last size tried is 6: from 7 points it goes to 6.5 and 6,
    // then stops because 5.5 is below the limit. A text that is still too tall at 6 stays cut. A
    // font set in pixels reports a size of -1 and is left unchanged.
    constexpr double leastPointSize = 6.0;
    QFont font = widget.font();
    const QRect room(0, 0, widget.width(), widget.height());
    const auto needed = [&](const QFont& f) {
        // The width of the room makes the text wrap, while the returned height may exceed the
        // room; that excess is what the loop tests.
        return QFontMetrics(f).boundingRect(room, Qt::TextWordWrap, text).height();
    };
    while (needed(font) > room.height() && font.pointSizeF() - 0.5 >= leastPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    widget.setFont(font);
}

QWidget* makeNotice(QWidget& parent, std::string_view text) {
    auto* notice = new QPlainTextEdit(&parent);
    notice->setReadOnly(true);
    notice->setFrameShape(QFrame::NoFrame);
    notice->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without the margin the text has the full widget area, which is the area fitFont measures
    // against.
    notice->document()->setDocumentMargin(0);
    notice->setPlainText(qtext(text));
    QFont font(QStringLiteral("MS Sans Serif"));
    // A starting size only: the constructor passes notices to fitFont, which may reduce it.
    font.setPointSize(12);
    notice->setFont(font);
    QTextOption option = notice->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    notice->document()->setDefaultTextOption(option);
    QPalette palette = notice->palette();
    // A text edit paints its background with the Base colour, so this is the role to change for
    // the notice to blend into the pane.
    palette.setColor(QPalette::Base, forms::colorFromOle(forms::vbButtonFace));
    notice->setPalette(palette);
    return notice;
}

QWidget* makeLabel(QWidget& parent, std::string_view text, bool bordered) {
    auto* label = new QLabel(qtext(text), &parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (bordered)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    return label;
}

} // namespace

PaneWidgets::PaneWidgets(QWidget& pane, std::span<const ControlPlace> places) : m_pane(&pane) {
    for (const ControlPlace& place : places) {
        // The parent is looked up among the widgets made so far. A parent listed later, or not at
        // all, gives null, and the widget then lands directly on the pane.
        QWidget* parent = place.parent.empty() ? &pane : control(place.parent);
        QWidget* made = make(place, parent ? *parent : pane);
        made->setObjectName(qtext(place.name));
        // Must come before fitFont, which reads the widget's width and height. Bounds count from
        // the parent's corner, not the pane's.
        forms::setBoundsTwips(*made, place.bounds);
        // Measured once, with the text of the table; a later setText does not fit the font again.
        // Summary labels are left out and keep their font.
        if (place.kind == Widget::Label || place.kind == Widget::Notice)
            fitFont(*made, qtext(place.text).trimmed());
        // An explicit false also keeps the widget hidden when its parent is shown later.
        made->setVisible(place.visible);
        // For a repeated name emplace keeps the first entry, so the later widget would exist on
        // screen but be out of reach by name.
        m_controls.emplace(std::string(place.name), made);
    }
}

QWidget* PaneWidgets::make(const ControlPlace& place, QWidget& parent) const {
    switch (place.kind) {
    case Widget::Frame: {
        auto* frame = new QFrame(&parent);
        frame->setFrameShape(QFrame::NoFrame);
        return frame;
    }
    case Widget::CaptionedFrame:
        return new QGroupBox(qtext(place.text), &parent);
    case Widget::Label:
        return makeLabel(parent, place.text, false);
    case Widget::Summary:
        return makeLabel(parent, place.text, true);
    case Widget::Box:
        return new QLineEdit(qtext(place.text), &parent);
    case Widget::Button:
        return new QPushButton(qtext(place.text), &parent);
    case Widget::CheckBox:
        return new QCheckBox(qtext(place.text), &parent);
    case Widget::Notice:
        return makeNotice(parent, place.text);
    }
    return new QWidget(&parent);
}

void PaneWidgets::whenTyped(
    const std::function<void(std::string_view box, const std::string& text)>& typed) {
    for (const auto& [name, widget] : m_controls) {
        auto* box = qobject_cast<QLineEdit*>(widget.data());
        if (!box)
            continue;
        // textEdited fires for the user's edits only, not for setText. A box filled by the rules
        // therefore does not come back as typed and does not make the pane dirty.
        QObject::connect(box, &QLineEdit::textEdited, box,
                         [typed, boxName = name](const QString& text) {
                             forms::runHandler([&] { typed(boxName, text.toStdString()); });
                         });
    }
}

void PaneWidgets::whenClicked(std::string_view button, const std::function<void()>& clicked) {
    // A name that is missing or belongs to another kind of widget connects nothing and reports
    // nothing. The button as context object ends the connection when it is destroyed.
    if (auto* b = qobject_cast<QPushButton*>(control(button)))
        QObject::connect(b, &QPushButton::clicked, b,
                         [clicked] { forms::runHandler([&] { clicked(); }); });
}

void PaneWidgets::whenToggled(std::string_view checkBox, const std::function<void(bool)>& toggled) {
    if (auto* b = qobject_cast<QCheckBox*>(control(checkBox)))
        QObject::connect(b, &QCheckBox::toggled, b,
                         [toggled](bool on) { forms::runHandler([&] { toggled(on); }); });
}

void PaneWidgets::whenLeft(std::string_view box, const std::function<void()>& left) {
    QWidget* watched = control(box);
    if (!watched)
        return;
    new EventWatch(*watched, [watched, left](QEvent& event) {
        if (event.type() != QEvent::FocusOut)
            return;
        // Another window taking the focus (a message box among them) is no leaving.
        const auto reason = static_cast<QFocusEvent&>(event).reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return;
        // Queued, so the handler starts after Qt has finished moving the focus; a handler that
        // shows a message and calls setFocus would otherwise interfere with the move. If the box
        // is destroyed first, Qt drops the call.
        QMetaObject::invokeMethod(
            watched, [left] { forms::runHandler([&] { left(); }); }, Qt::QueuedConnection);
    });
}

void PaneWidgets::whenHidden(const std::function<void()>& hidden) {
    QWidget* pane = m_pane.data();
    if (!pane)
        return;
    new EventWatch(*pane, [pane, hidden](QEvent& event) {
        // HideToParent is sent when the pane itself is hidden, and isHidden stays false while only
        // a window around it is hidden. Unlike whenLeft, the handler runs at once, during the
        // hiding.
        if (event.type() == QEvent::HideToParent && pane->isHidden())
            forms::runHandler([&] { hidden(); });
    });
}

void PaneWidgets::fitFrame() {
    QWidget* frame = control("frame");
    if (!frame || !m_pane)
        return;
    try {
        forms::setBoundsTwips(
            *frame, {0, 0, forms::scaleWidthTwips(*m_pane), forms::scaleHeightTwips(*m_pane)});
    } catch (const std::exception&) {
        // a size the frame cannot take leaves it as it was
    }
}

QWidget* PaneWidgets::control(std::string_view name) const {
    const auto found = m_controls.find(name);
    // Null covers both an unknown name and a widget Qt has already deleted, since QPointer clears
    // itself.
    return found == m_controls.end() ? nullptr : found->second.data();
}

void PaneWidgets::setText(std::string_view name, const std::string& text) {
    QWidget* widget = control(name);
    // Boxes and labels only; a name of a button, check box, frame or notice is ignored.
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        box->setText(QString::fromStdString(text));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(QString::fromStdString(text));
}

void PaneWidgets::selectAll(std::string_view box) {
    if (auto* b = qobject_cast<QLineEdit*>(control(box)))
        b->selectAll();
}

void PaneWidgets::setEnabled(std::string_view name, bool enabled) {
    if (QWidget* widget = control(name))
        widget->setEnabled(enabled);
}

void PaneWidgets::setFocus(std::string_view box) {
    if (QWidget* widget = control(box))
        widget->setFocus(Qt::OtherFocusReason);
}

void PaneWidgets::showFrame(bool visible) {
    // Hides the frame inside the pane, not the pane, so it does not set off whenHidden.
    if (QWidget* frame = control("frame"))
        frame->setVisible(visible);
}

} // namespace panes
