/*
 * Builds the tree of bands and tools once from the layout, then searches it and changes its state.
 * Lookups walk the tree depth first, and the throwing ones wrap those that return null. Changes
 * made by code run through the setters to toolChanged or bandChanged, which do nothing here and
 * leave the display to a view's override. What the user does comes in through press, open and
 * commitText, which test it and then fire an event.
 */
#include "platform/ui/ToolBar.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/vb/Error.h"

#include <utility>

namespace ui {

namespace {

template <typename T> T& itemAt(const std::vector<std::unique_ptr<T>>& items, std::size_t index) {
    if (index >= items.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return *items[index];
}

// Buttons and check tools take clicks; a drop-down opens, boxes and labels take none.
bool clickable(const Tool& tool) {
    const bool button = tool.Kind() == ToolKind::Button || tool.Kind() == ToolKind::Check;
    return button && tool.available();
}

template <typename T> T& named(T* found) {
    if (!found)
        throw vb::Error(vb::errInvalidProcedureCall);
    return *found;
}

// Each tool searches its own subtree before the next one is tried, so a name deep in the first
// drop-down wins over the same name on a later tool.
Tool* findIn(const std::vector<std::unique_ptr<Tool>>& tools, std::string_view name) {
    for (const auto& tool : tools) {
        if (Tool* found = tool->find(name))
            return found;
    }
    return nullptr;
}

} // namespace

// --- Tool

Tool::Tool(ToolBar& bar, Band& band, Tool* dropDown, const ToolLayout& layout)
    : bar_(bar), band_(band), dropDown_(dropDown), name_(layout.name), kind_(layout.kind),
      accelerator_(layout.accelerator), tag_(layout.tag), items_(layout.items),
      checked_(layout.checked), enabled_(layout.enabled), visible_(layout.visible),
      caption_(layout.caption), hint_(layout.hint) {
    // The sub-tools keep a pointer to this tool, which holds because a Tool can't be copied and
    // stays where its unique_ptr put it.
    for (const ToolLayout& sub : layout.tools)
        tools_.push_back(std::make_unique<Tool>(bar, band, this, sub));
}

// Setting the value a member already has notifies nobody. The member is assigned before the call,
// so an override of toolChanged reads the new value from the tool.
template <typename T> void Tool::change(T& member, T value, ToolProperty property) {
    if (member == value)
        return;
    member = std::move(value);
    bar_.toolChanged(*this, property);
}

void Tool::SetChecked(bool checked) {
    change(checked_, checked, ToolProperty::Checked);
}

void Tool::SetEnabled(bool enabled) {
    change(enabled_, enabled, ToolProperty::Enabled);
}

void Tool::SetVisible(bool visible) {
    change(visible_, visible, ToolProperty::Visible);
}

void Tool::SetCaption(std::string caption) {
    change(caption_, std::move(caption), ToolProperty::Caption);
}

void Tool::SetHint(std::string hint) {
    change(hint_, std::move(hint), ToolProperty::Hint);
}

void Tool::SetText(std::string text) {
    change(text_, std::move(text), ToolProperty::Text);
}

Tool& Tool::Item(std::size_t index) const {
    return itemAt(tools_, index);
}

Tool* Tool::find(std::string_view name) {
    if (com::equalsNoCase(name_, name))
        return this;
    return findIn(tools_, name);
}

bool Tool::available() const {
    if (!enabled_ || !visible_)
        return false;
    // A tool two drop-downs deep asks the inner one, which asks the outer one, which asks the
    // band.
    return dropDown_ ? dropDown_->available() : band_.Visible();
}

// --- Band

Band::Band(ToolBar& bar, const BandLayout& layout)
    : bar_(bar), name_(layout.name), caption_(layout.caption), kind_(layout.kind),
      visible_(layout.visible) {
    for (const ToolLayout& tool : layout.tools)
        tools_.push_back(std::make_unique<Tool>(bar, *this, nullptr, tool));
}

void Band::SetVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    bar_.bandChanged(*this);
}

Tool& Band::Item(std::size_t index) const {
    return itemAt(tools_, index);
}

Tool& Band::Tools(std::string_view name) const {
    return named(find(name));
}

Tool* Band::find(std::string_view name) const {
    return findIn(tools_, name);
}

// --- ToolBar

ToolBar::ToolBar(const ToolBarLayout& layout) {
    for (const BandLayout& band : layout.bands)
        bands_.push_back(std::make_unique<Band>(*this, band));
}

ToolBar::~ToolBar() {
    // The lifetime expires first, so whatever runs while the automation object is released already
    // finds the bar gone. Member destruction alone would release automation_ first, as it is
    // declared last.
    lifetime_.reset();
    automation_.reset();
}

Band& ToolBar::BandAt(std::size_t index) const {
    return itemAt(bands_, index);
}

Band& ToolBar::Bands(std::string_view name) const {
    return named(findBand(name));
}

Band* ToolBar::findBand(std::string_view name) const {
    for (const auto& band : bands_) {
        if (com::equalsNoCase(band->Name(), name))
            return band.get();
    }
    return nullptr;
}

Tool& ToolBar::Tools(std::string_view name) const {
    return named(findTool(name));
}

Tool* ToolBar::findTool(std::string_view name) const {
    for (const auto& band : bands_) {
        if (Tool* found = band->find(name))
            return found;
    }
    return nullptr;
}

void ToolBar::RecalcLayout() {
    if (std::exchange(layingOut_, true))
        return;
    // Clears the flag even when a handler throws; left set, it would turn every later RecalcLayout
    // into a no-op.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{layingOut_};
    OnLayoutChange.fire();
}

bool ToolBar::PreviewKeyDown(int16_t keyCode, int16_t shift) {
    // A tool without a key has the accelerator {0, 0}, which key code 0 with no shift would match.
    if (keyCode == 0)
        return false;
    const Accelerator key{keyCode, shift};
    Tool* hit = nullptr;
    // A disabled tool does not block a later one with the same key. The click waits until the walk
    // is over, so handlers do not run inside it.
    forEachTool([&](Tool& tool) {
        if (!hit && tool.accelerator() == key && clickable(tool))
            hit = &tool;
    });
    if (!hit)
        return false;
    press(*hit);
    return true;
}

void ToolBar::PreviewKeyUp(int16_t /*keyCode*/, int16_t /*shift*/) {}

void ToolBar::toolChanged(Tool& /*tool*/, ToolProperty /*property*/) {}

void ToolBar::bandChanged(Band& /*band*/) {}

void ToolBar::press(Tool& tool) {
    if (clickable(tool))
        OnClick.fire(tool);
}

void ToolBar::open(Tool& dropDown) {
    if (dropDown.Kind() == ToolKind::DropDown && dropDown.available())
        OnDropDownOpen.fire(dropDown);
}

void ToolBar::commitText(Tool& tool, std::string text) {
    if (tool.text_ == text)
        return;
    // Written directly and not by SetText, so toolChanged is not called for a text the view itself
    // reported. It is stored before the event, so handlers read the new text.
    tool.text_ = std::move(text);
    OnTextChange.fire(tool);
}

} // namespace ui
