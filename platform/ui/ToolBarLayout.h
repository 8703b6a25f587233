// A tool bar as data: its bands in order, each with its tools (kind, name, caption, hint, key) and
// the tools a drop-down holds, so that a window's whole bar is one table. ui::ToolBar is built
// from it.
//
//   const ui::ToolBarLayout layout{{
//       ui::band("mnuGBand", "Graphic Band",
//                {ui::check("mnuZoom", "Normal", "Normal View, zoom and pan mode."),
//                 ui::withKey(ui::button("mnuCopy", "C&opy"), 'C', ui::CtrlMask)}),
//   }};
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ui {

enum class ToolKind {
    Button,   // runs a command when clicked
    Check,    // a button that shows a checked state
    DropDown, // opens a menu of its own tools
    TextBox,  // a text the user types; its caption is the box's cue
    ComboBox, // a text chosen from a list
    Label,    // a caption only
};

// How a band shows: a row of tools, or a menu bar (buttons and drop-downs as its entries).
enum class BandKind { ToolBar, MenuBar };

// A key that clicks a tool: a key code and a shift state as ui/KeyCodes.h gives them; code 0 is
// no key.
struct Accelerator {
    int16_t keyCode = 0;
    int16_t shift = 0;
    bool operator==(const Accelerator&) const = default;
};

struct ToolLayout {
    ToolKind kind = ToolKind::Button;
    std::string name; // the tool's identity, compared without regard to case
    std::string caption;
    std::string hint; // the description shown as the tool tip
    Accelerator accelerator;
    int32_t tag = 0;                // a marker the window's code gives a group of tools
    std::vector<ToolLayout> tools;  // a drop-down's tools
    std::vector<std::string> items; // a combo box's list
    bool checked = false;
    bool enabled = true;
    bool visible = true;
};

struct BandLayout {
    std::string name;
    std::string caption;
    std::vector<ToolLayout> tools;
    bool visible = true;
    BandKind kind = BandKind::ToolBar;
};

struct ToolBarLayout {
    std::vector<BandLayout> bands;
};

// The rows of a layout table.
inline ToolLayout tool(ToolKind kind, std::string name, std::string caption, std::string hint) {
    ToolLayout made;
    made.kind = kind;
    made.name = std::move(name);
    made.caption = std::move(caption);
    made.hint = std::move(hint);
    return made;
}
inline ToolLayout button(std::string name, std::string caption, std::string hint = {}) {
    return tool(ToolKind::Button, std::move(name), std::move(caption), std::move(hint));
}
inline ToolLayout check(std::string name, std::string caption, std::string hint = {}) {
    return tool(ToolKind::Check, std::move(name), std::move(caption), std::move(hint));
}
inline ToolLayout dropDown(std::string name, std::string caption, std::string hint,
                           std::vector<ToolLayout> tools) {
    ToolLayout made =
        tool(ToolKind::DropDown, std::move(name), std::move(caption), std::move(hint));
    made.tools = std::move(tools);
    return made;
}
inline ToolLayout textBox(std::string name, std::string caption, std::string hint = {}) {
    return tool(ToolKind::TextBox, std::move(name), std::move(caption), std::move(hint));
}
inline ToolLayout comboBox(std::string name, std::string caption, std::string hint,
                           std::vector<std::string> items) {
    ToolLayout made =
        tool(ToolKind::ComboBox, std::move(name), std::move(caption), std::move(hint));
    made.items = std::move(items);
    return made;
}
inline ToolLayout label(std::string name, std::string caption) {
    return tool(ToolKind::Label, std::move(name), std::move(caption), {});
}
inline ToolLayout withKey(ToolLayout keyed, int16_t keyCode, int16_t shift = 0) {
    keyed.accelerator = {keyCode, shift};
    return keyed;
}
inline ToolLayout withTag(ToolLayout tagged, int32_t tag) {
    tagged.tag = tag;
    return tagged;
}
inline BandLayout band(std::string name, std::string caption, std::vector<ToolLayout> tools,
                       bool visible = true) {
    return {std::move(name), std::move(caption), std::move(tools), visible, BandKind::ToolBar};
}
inline BandLayout menuBand(std::string name, std::string caption, std::vector<ToolLayout> tools) {
    return {std::move(name), std::move(caption), std::move(tools), true, BandKind::MenuBar};
}

} // namespace ui
