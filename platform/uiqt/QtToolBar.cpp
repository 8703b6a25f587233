/*
 * Builds the Qt widgets of a tool bar from its layout and keeps them in step with the bar's state.
 * The constructor makes one widget per band and fills it through addTool, which calls itself
 * through makeDropDown for the tools of a drop-down. State flows outwards through toolChanged and
 * bandChanged, which find the widgets through actions_ and bandWidgets_. The user's actions flow
 * back through the connections in reports_, which call press, open or commitText.
 */
#include "platform/uiqt/QtToolBar.h"

#include "platform/com/CaseInsensitive.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <stdexcept>

namespace ui {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Gives the first item that matches without regard to case, or -1, which as a current index leaves
// the combo box without a selection.
int comboIndex(const QComboBox& box, const std::string& text) {
    for (int i = 0; i < box.count(); ++i) {
        if (com::equalsNoCase(box.itemText(i).toStdString(), text))
            return i;
    }
    return -1;
}

} // namespace

QtToolBar::QtToolBar(const ToolBarLayout& layout, QWidget* parent)
    : QWidget(parent), ToolBar(layout), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (std::size_t b = 0; b < BandCount(); ++b) {
        Band& band = BandAt(b);
        QWidget* widget = makeBandWidget(band);
        widget->setObjectName(qt(band.Name()));
        widget->setWindowTitle(qt(band.Caption()));
        widget->setVisible(band.Visible());
        layout_->addWidget(widget);
        // The widgets are stored in band order, since bandWidget uses a band's index to find its
        // widget.
        bandWidgets_.push_back(widget);
        for (std::size_t t = 0; t < band.Count(); ++t)
            addTool(*widget, band.Item(t));
    }
}

QtToolBar::~QtToolBar() {
    // The tools go first (~ToolBar) and the widgets after them; a text box that loses the focus
    // as it goes would commit its text to a tool that is gone.
    for (const QMetaObject::Connection& report : reports_)
        disconnect(report);
}

void QtToolBar::RecalcLayout() {
    // The pending layout is applied first so that the size hint counts just the visible bands. The
    // width stays as it is, and the base class runs once the new height is set.
    layout_->activate();
    updateGeometry();
    resize(width(), sizeHint().height());
    ToolBar::RecalcLayout();
}

int32_t QtToolBar::FirstBandHeight() const {
    // isHidden tells whether the band itself was hidden, not whether it is on the screen, so the
    // height is also right before the window is first shown.
    if (bandWidgets_.empty() || bandWidgets_.front()->isHidden())
        return 0;
    return bandWidgets_.front()->sizeHint().height();
}

QWidget* QtToolBar::makeBandWidget(const Band& band) {
    if (band.Kind() == BandKind::MenuBar)
        return new QMenuBar(this);
    auto* made = new QToolBar(this);
    made->setMovable(false);
    return made;
}

QWidget& QtToolBar::bandWidget(const Band& band) const {
    for (std::size_t b = 0; b < BandCount(); ++b) {
        // Bands are compared by address, so an equal band of another bar is refused with an
        // exception.
        if (&BandAt(b) == &band)
            return *bandWidgets_[b];
    }
    throw std::invalid_argument("not a band of this bar");
}

QAction& QtToolBar::action(const Tool& tool) const {
    // Raises std::out_of_range for a tool that has no action in this bar.
    return *actions_.at(&tool);
}

void QtToolBar::toolChanged(Tool& tool, ToolProperty property) {
    QAction& shown = action(tool);
    switch (property) {
    case ToolProperty::Checked:
        // setChecked does not emit triggered, so a change made by code is not reported back as a
        // press.
        shown.setChecked(tool.Checked());
        break;
    case ToolProperty::Enabled:
        shown.setEnabled(tool.Enabled());
        break;
    case ToolProperty::Visible:
        shown.setVisible(tool.Visible());
        break;
    case ToolProperty::Caption:
        showCaption(tool);
        break;
    case ToolProperty::Hint:
        shown.setToolTip(qt(tool.Hint()));
        // A text box, combo box or label shows its own tool tip, so the hint goes to the widget as
        // well as to its action.
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(&shown))
            widgetAction->defaultWidget()->setToolTip(qt(tool.Hint()));
        break;
    case ToolProperty::Text:
        showText(tool);
        break;
    }
}

void QtToolBar::bandChanged(Band& band) {
    bandWidget(band).setVisible(band.Visible());
}

void QtToolBar::addTool(QWidget& container, Tool& tool) {
    QAction* made = nullptr;
    switch (tool.Kind()) {
    case ToolKind::Button:
    case ToolKind::Check:
        made = makeAction(container, tool);
        break;
    case ToolKind::DropDown:
        made = makeDropDown(container, tool);
        break;
    case ToolKind::TextBox:
    case ToolKind::ComboBox:
    case ToolKind::Label:
        made = makeWidgetAction(container, tool);
        break;
    }
    made->setObjectName(qt(tool.Name()));
    made->setToolTip(qt(tool.Hint()));
    made->setEnabled(tool.Enabled());
    made->setVisible(tool.Visible());
    // The action must be registered before showCaption, which looks it up through action().
    actions_.emplace(&tool, made);
    // The other kinds received their caption when they were made; here it still has to reach the
    // widget inside the action.
    if (qobject_cast<QWidgetAction*>(made))
        showCaption(tool);
}

QAction* QtToolBar::makeAction(QWidget& container, Tool& tool) {
    auto* made = new QAction(qt(tool.Caption()), &container);
    made->setCheckable(tool.Kind() == ToolKind::Check);
    made->setChecked(tool.Checked());
    container.addAction(made);
    // Qt flips a checkable action before it emits triggered. Clicking an unchecked tool therefore
    // first puts the action back to unchecked, and it appears checked only if press leads to a
    // change that arrives through toolChanged.
    reports_.push_back(connect(made, &QAction::triggered, this, [this, made, &tool] {
        made->setChecked(tool.Checked()); // the handler decides the checked state
        press(tool);
    }));
    return made;
}

QAction* QtToolBar::makeDropDown(QWidget& container, Tool& tool) {
    auto* menu = new QMenu(qt(tool.Caption()), &container);
    for (std::size_t i = 0; i < tool.Count(); ++i)
        addTool(*menu, tool.Item(i));
    // aboutToShow comes before the menu appears, so changes that open makes to the tools are
    // visible in it at once.
    reports_.push_back(connect(menu, &QMenu::aboutToShow, this, [this, &tool] { open(tool); }));
    QAction* made = menu->menuAction();
    container.addAction(made);
    if (auto* bar = qobject_cast<QToolBar*>(&container)) {
        // The tool bar creates its button in addAction, so it can be looked up only afterwards.
        // InstantPopup opens the menu on a click anywhere on the button; in a menu bar or a menu
        // the submenu opens without such a setting.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(made)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    return made;
}

QAction* QtToolBar::makeWidgetAction(QWidget& container, Tool& tool) {
    auto* made = new QWidgetAction(&container);
    made->setText(qt(tool.Caption()));
    // The widget is made without a parent; the action takes ownership of it here.
    made->setDefaultWidget(makeToolWidget(tool));
    container.addAction(made);
    return made;
}

QWidget* QtToolBar::makeToolWidget(Tool& tool) {
    QWidget* made = nullptr;
    if (tool.Kind() == ToolKind::TextBox) {
        auto* edit = new QLineEdit;
        // editingFinished comes on Return or when the box loses the focus, so the tool receives a
        // finished text and not each keystroke.
        reports_.push_back(connect(edit, &QLineEdit::editingFinished, this, [this, edit, &tool] {
            commitText(tool, edit->text().toStdString());
        }));
        made = edit;
    } else if (tool.Kind() == ToolKind::ComboBox) {
        auto* box = new QComboBox;
        for (const std::string& item : tool.Items())
            box->addItem(qt(item));
        // Adding the first item makes Qt select it; this clears the selection so that the box
        // starts without a choice.
        box->setCurrentIndex(-1);
        // activated is emitted for a choice by the user and not for setCurrentIndex, so showText
        // does not set off a commit.
        reports_.push_back(connect(box, &QComboBox::activated, this, [this, box, &tool] {
            commitText(tool, box->currentText().toStdString());
        }));
        made = box;
    } else {
        made = new QLabel;
    }
    made->setObjectName(qt(tool.Name()));
    made->setToolTip(qt(tool.Hint()));
    return made;
}

void QtToolBar::showText(Tool& tool) {
    auto* widgetAction = qobject_cast<QWidgetAction*>(&action(tool));
    if (!widgetAction)
        return; // buttons keep their text without showing it
    QWidget* widget = widgetAction->defaultWidget();
    // Keeps the widget from signalling the text that comes from the tool as if it had changed by
    // itself.
    const QSignalBlocker quiet(widget);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(qt(tool.Text()));
    else if (auto* box = qobject_cast<QComboBox*>(widget))
        box->setCurrentIndex(comboIndex(*box, tool.Text()));
}

void QtToolBar::showCaption(Tool& tool) {
    QAction& shown = action(tool);
    shown.setText(qt(tool.Caption()));
    auto* widgetAction = qobject_cast<QWidgetAction*>(&shown);
    if (!widgetAction)
        return;
    QWidget* widget = widgetAction->defaultWidget();
    // A label shows the caption as its text, while the boxes show it as a placeholder because
    // their text belongs to the user.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(qt(tool.Caption()));
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setPlaceholderText(qt(tool.Caption()));
    else if (auto* box = qobject_cast<QComboBox*>(widget))
        box->setPlaceholderText(qt(tool.Caption()));
}

} // namespace ui
