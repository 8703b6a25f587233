// A pop-up menu of a window on Qt: a QMenu whose actions are the items in order, named as the
// items (object names). Show opens it at the screen position in twips without waiting (the
// choice arrives through OnClick), so that code and tests go on while it is open. The state and
// its rules are ui::PopupMenu's.
#pragma once

#include "platform/ui/PopupMenu.h"

#include <QMenu>
#include <QPoint>
#include <vector>

namespace ui {

class QtPopupMenu : public QMenu, public PopupMenu {
public:
    explicit QtPopupMenu(const std::vector<MenuItemLayout>& items, QWidget* parent = nullptr);

    void Show(int32_t x, int32_t y) override;
    // The screen position in pixels of a position in twips, at the screen's resolution.
    QPoint pixelsOf(int32_t x, int32_t y) const;

    QAction& action(int16_t index) const;

protected:
    void itemChanged(MenuItem& item) override;

private:
    std::vector<QAction*> actions_; // children of this menu, in item order
};

} // namespace ui
