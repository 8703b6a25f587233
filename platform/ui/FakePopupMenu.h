// A pop-up menu for tests of windows: it records every Show with its position in twips and lets
// the test choose an item as a user would (a disabled item gives no click, as on the screen).
#pragma once

#include "platform/ui/PopupMenu.h"

#include <vector>

namespace ui {

class FakePopupMenu : public PopupMenu {
public:
    using PopupMenu::PopupMenu;

    struct Position {
        int32_t x;
        int32_t y;
        bool operator==(const Position&) const = default;
    };

    void Show(int32_t x, int32_t y) override { shows_.push_back({x, y}); }
    const std::vector<Position>& shows() const { return shows_; }

    void click(int16_t index) { choose(index); }
    void click(std::string_view name) { choose(Item(name).Index()); }

private:
    std::vector<Position> shows_;
};

} // namespace ui
