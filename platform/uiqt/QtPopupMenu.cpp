/*
 * Mirrors the items of a pop-up menu as Qt actions and passes the user's choice back by item
 * index. The constructor makes one action per item, in item order, and itemChanged copies an
 * item's state to the action at the same index.
 */
#include "platform/uiqt/QtPopupMenu.h"

#include "platform/forms/Geometry.h"
#include "platform/ui/Twips.h"

#include <QAction>

namespace ui {

QtPopupMenu::QtPopupMenu(const std::vector<MenuItemLayout>& items, QWidget* parent)
    : QMenu(parent), PopupMenu(items) {
    for (int16_t i = 0; i < Count(); ++i) {
        auto* made = addAction(QString());
        actions_.push_back(made);
        made->setObjectName(QString::fromStdString(Item(i).Name()));
        // This has to come after the push_back, because itemChanged finds the action in actions_.
        itemChanged(Item(i));
        connect(made, &QAction::triggered, this, [this, i] { choose(i); });
    }
}

void QtPopupMenu::Show(int32_t x, int32_t y) {
    popup(pixelsOf(x, y));
}

QPoint QtPopupMenu::pixelsOf(int32_t x, int32_t y) const {
    const forms::Dpi dpi = forms::screenDpi(this);
    return {pixelsFromTwips(x, dpi.x), pixelsFromTwips(y, dpi.y)};
}

QAction& QtPopupMenu::action(int16_t index) const {
    Item(index); // raises for an index outside the menu
    return *actions_[static_cast<std::size_t>(index)];
}

void QtPopupMenu::itemChanged(MenuItem& item) {
    QAction& shown = *actions_[static_cast<std::size_t>(item.Index())];
    shown.setText(QString::fromStdString(item.Caption()));
    shown.setEnabled(item.Enabled());
    // An action becomes checkable when its item is first checked and stays so after it is
    // unchecked. This precedes setChecked, which has no effect on an action that is not checkable.
    shown.setCheckable(shown.isCheckable() || item.Checked());
    shown.setChecked(item.Checked());
}

} // namespace ui
