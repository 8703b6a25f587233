// A pop-up menu of a window: items by position (from 0) and by name, with caption, enabled and
// checked state, opened by Show at a screen position in twips. The index of a chosen item reaches
// the subscribers of OnClick; a disabled item cannot be chosen. The state lives here; a view
// (platform/uiqt/QtPopupMenu, ui::FakePopupMenu) shows it and reports the choice. lifetime()
// expires when PopupMenu's destructor starts (after a view's own destructor), so a holder that may
// outlive the menu, as its automation object (PopupMenuObject.h), asks it first.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/ui/Event.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IPopupMenuObject;

namespace ui {

struct MenuItemLayout {
    std::string name;
    std::string caption;
    bool enabled = true;
    bool checked = false;
};

class PopupMenu;

class MenuItem {
public:
    MenuItem(PopupMenu& menu, int16_t index, const MenuItemLayout& layout);
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    int16_t Index() const { return index_; }
    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

private:
    template <typename T> void change(T& member, T value);

    PopupMenu& menu_;
    int16_t index_;
    std::string name_;
    std::string caption_;
    bool enabled_;
    bool checked_;
};

class PopupMenu {
public:
    explicit PopupMenu(const std::vector<MenuItemLayout>& items);
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    virtual ~PopupMenu();

    int16_t Count() const { return static_cast<int16_t>(items_.size()); }
    // vb::Error 9 for a position outside the menu, vb::Error 5 for a name it does not have (names
    // compared without regard to case).
    MenuItem& Item(int16_t index) const;
    MenuItem& Item(std::string_view name) const;
    MenuItem* findItem(std::string_view name) const;

    // Opens the menu at a screen position in twips (pixels times the screen's twips per pixel).
    // It returns at once; a choice arrives later through OnClick.
    virtual void Show(int32_t x, int32_t y) = 0;

    Event<int16_t> OnClick;

    // A handle that expires when the menu goes, for holders that may outlive it.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

protected:
    friend class MenuItem;
    // Shows a change made by code.
    virtual void itemChanged(MenuItem& item);
    // The user chose an item: raises OnClick when it is there and enabled.
    void choose(int16_t index);

private:
    friend com::ComPtr<IPopupMenuObject> toAutomation(PopupMenu& menu);

    std::vector<std::unique_ptr<MenuItem>> items_;
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
    // Its automation object, made by toAutomation on first use and kept while the menu lives.
    com::ComPtr<IUnknown> automation_;
};

} // namespace ui
