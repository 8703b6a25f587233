#include "platform/ui/FakeToolBar.h"

#include <utility>

namespace ui {

namespace {

std::string boolText(bool value) {
    return value ? "True" : "False";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string describe(const Tool& tool, ToolProperty property) {
    switch (property) {
    case ToolProperty::Checked:
        return "Checked = " + boolText(tool.Checked());
    case ToolProperty::Enabled:
        return "Enabled = " + boolText(tool.Enabled());
    case ToolProperty::Visible:
        return "Visible = " + boolText(tool.Visible());
    case ToolProperty::Caption:
        return "Caption = " + quoted(tool.Caption());
    case ToolProperty::Hint:
        return "Hint = " + quoted(tool.Hint());
    case ToolProperty::Text:
        return "Text = " + quoted(tool.Text());
    }
    return {};
}

} // namespace

FakeToolBar::FakeToolBar(const ToolBarLayout& layout, int32_t firstBandHeight)
    : ToolBar(layout), firstBandHeight_(firstBandHeight) {}

void FakeToolBar::RecalcLayout() {
    changes_.emplace_back("RecalcLayout");
    ToolBar::RecalcLayout();
}

int32_t FakeToolBar::FirstBandHeight() const {
    return BandCount() > 0 && BandAt(0).Visible() ? firstBandHeight_ : 0;
}

bool FakeToolBar::PreviewKeyDown(int16_t keyCode, int16_t shift) {
    keys_.push_back({true, keyCode, shift});
    return ToolBar::PreviewKeyDown(keyCode, shift);
}

void FakeToolBar::PreviewKeyUp(int16_t keyCode, int16_t shift) {
    keys_.push_back({false, keyCode, shift});
    ToolBar::PreviewKeyUp(keyCode, shift);
}

void FakeToolBar::click(std::string_view tool) {
    press(Tools(tool));
}

void FakeToolBar::commit(std::string_view tool, std::string text) {
    commitText(Tools(tool), std::move(text));
}

void FakeToolBar::open(std::string_view dropDown) {
    ToolBar::open(Tools(dropDown));
}

void FakeToolBar::toolChanged(Tool& tool, ToolProperty property) {
    changes_.push_back(tool.Name() + "." + describe(tool, property));
}

void FakeToolBar::bandChanged(Band& band) {
    changes_.push_back(band.Name() + ".Visible = " + boolText(band.Visible()));
}

} // namespace ui
