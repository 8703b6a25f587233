// A tool bar for tests of windows: it records what the window's code set, in order, and lets the
// test click tools, commit texts and press keys as a user would. The rules are ToolBar's.
//
//   ui::FakeToolBar bar(layout);
//   window.bind(bar);
//   bar.click("mnuArea");
//   EXPECT_EQ(bar.changes(), (std::vector<std::string>{"mnuArea.Checked = True"}));
#pragma once

#include "platform/ui/ToolBar.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

class FakeToolBar : public ToolBar {
public:
    explicit FakeToolBar(const ToolBarLayout& layout, int32_t firstBandHeight = 26);

    void RecalcLayout() override;
    int32_t FirstBandHeight() const override;
    bool PreviewKeyDown(int16_t keyCode, int16_t shift) override;
    void PreviewKeyUp(int16_t keyCode, int16_t shift) override;

    // What the user does. Each raises vb::Error 5 for a tool the bar does not have.
    void click(std::string_view tool);
    void commit(std::string_view tool, std::string text);
    void open(std::string_view dropDown);

    // What the code did, in order: "mnuZoom.Checked = True", "mnuDocName.Text = \"a\"",
    // "mnuTools.Visible = False" (a band), "RecalcLayout".
    const std::vector<std::string>& changes() const { return changes_; }
    void clearChanges() { changes_.clear(); }

    struct Key {
        bool down;
        int16_t keyCode;
        int16_t shift;
        bool operator==(const Key&) const = default;
    };
    const std::vector<Key>& keys() const { return keys_; } // every key offered

    void setFirstBandHeight(int32_t pixels) { firstBandHeight_ = pixels; }

protected:
    void toolChanged(Tool& tool, ToolProperty property) override;
    void bandChanged(Band& band) override;

private:
    int32_t firstBandHeight_;
    std::vector<std::string> changes_;
    std::vector<Key> keys_;
};

} // namespace ui
