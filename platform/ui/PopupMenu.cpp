/*
 * Holds a menu's items and carries changes one way and choices the other. An item's setters go
 * through change, which calls the menu's itemChanged so that a view can show the new state; a
 * choice goes through choose to the subscribers of OnClick. Items refer back to their menu, which
 * owns them.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/vb/Error.h"

#include <memory>
#include <utility>

namespace ui {

MenuItem::MenuItem(PopupMenu& menu, int16_t index, const MenuItemLayout& layout)
    : menu_(menu), index_(index), name_(layout.name), caption_(layout.caption),
      enabled_(layout.enabled), checked_(layout.checked) {}

template <typename T> void MenuItem::change(T& member, T value) {
    // Setting the value an item already has does not reach itemChanged.
    if (member == value)
        return;
    member = std::move(value);
    menu_.itemChanged(*this);
}

void MenuItem::SetCaption(std::string caption) {
    change(caption_, std::move(caption));
}

void MenuItem::SetEnabled(bool enabled) {
    change(enabled_, enabled);
}

void MenuItem::SetChecked(bool checked) {
    change(checked_, checked);
}

PopupMenu::PopupMenu(const std::vector<MenuItemLayout>& items) {
    for (const MenuItemLayout& item : items) {
        // The count before the item is added is its position, so the first gets 0.
        const auto index = static_cast<int16_t>(items_.size());
        items_.push_back(std::make_unique<MenuItem>(*this, index, item));
    }
}

PopupMenu::~PopupMenu() {
    // Expires the weak handles first, so a holder asking while the automation object is released
    // finds the menu gone.
    lifetime_.reset();
    automation_.reset();
}

MenuItem& PopupMenu::Item(int16_t index) const {
    if (index < 0 || index >= Count())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return *items_[static_cast<std::size_t>(index)];
}

MenuItem& PopupMenu::Item(std::string_view name) const {
    MenuItem* const found = findItem(name);
    if (!found)
        throw vb::Error(vb::errInvalidProcedureCall);
    return *found;
}

MenuItem* PopupMenu::findItem(std::string_view name) const {
    for (const auto& item : items_) {
        if (com::equalsNoCase(item->Name(), name))
            return item.get();
    }
    return nullptr;
}

void PopupMenu::itemChanged(MenuItem& /*item*/) {}

void PopupMenu::choose(int16_t index) {
    // A bad index is dropped here without the error that Item throws.
    if (index < 0 || index >= Count() || !items_[static_cast<std::size_t>(index)]->Enabled())
        return;
    OnClick.fire(index);
}

} // namespace ui
