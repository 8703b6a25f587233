// The tool bar of a window: bands of tools built from a ToolBarLayout, found by name without
// regard to case, with the state the window's code reads and sets (checked, enabled, visible,
// caption, hint, text). A click on a tool, a committed text and a new layout reach the
// subscribers of OnClick, OnTextChange and OnLayoutChange; the window offers every key to
// PreviewKeyDown first, which clicks the tool whose accelerator it is. The state lives here; a
// view (platform/uiqt/QtToolBar, ui::FakeToolBar) shows it and reports what the user does.
//
// Rules every view shares:
// - Names are found in band order, a drop-down's tools after the drop-down; the first match
//   wins. Bands(name) and Tools(name) raise vb::Error 5 for a name that is not there, BandAt and
//   Item vb::Error 9 for a position past the end.
// - A click reaches the subscribers only for a button or check tool that is available: enabled
//   and visible, in a visible band, and inside enabled, visible drop-downs. A click never changes
//   the checked state: the window's handler checks and unchecks its tools.
// - OnDropDownOpen is raised for an available drop-down only.
// - A text set by code raises no OnTextChange; a text the user commits raises it once, when it
//   differs from the tool's text.
// - OnLayoutChange follows RecalcLayout; it is not raised again from inside its own handlers.
// - lifetime() expires when ToolBar's destructor starts (after a view's own destructor), so a
//   holder that may outlive the bar, as its automation object (ToolBarObject.h), asks it first.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/ui/Event.h"
#include "platform/ui/ToolBarLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IToolBarObject;

namespace ui {

class Band;
class ToolBar;

// What changed on a tool or band, for the view that shows it.
enum class ToolProperty { Checked, Enabled, Visible, Caption, Hint, Text };

class Tool {
public:
    Tool(ToolBar& bar, Band& band, Tool* dropDown, const ToolLayout& layout);
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    const std::string& Name() const { return name_; }
    ToolKind Kind() const { return kind_; }
    Band& band() const { return band_; }
    Tool* dropDown() const { return dropDown_; } // the drop-down holding this tool, if any
    const Accelerator& accelerator() const { return accelerator_; }
    const std::vector<std::string>& Items() const { return items_; } // a combo box's list
    int32_t Tag() const { return tag_; } // kept for the code, never shown
    void SetTag(int32_t tag) { tag_ = tag; }

    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);

    // A drop-down's own tools.
    std::size_t Count() const { return tools_.size(); }
    Tool& Item(std::size_t index) const;
    // This tool when it has the name, else the first of its tools (at any depth) that has it.
    Tool* find(std::string_view name);
    // Enabled and visible, in a visible band and inside available drop-downs.
    bool available() const;

private:
    friend class ToolBar;
    template <typename T> void change(T& member, T value, ToolProperty property);

    ToolBar& bar_;
    Band& band_;
    Tool* dropDown_;
    std::string name_;
    ToolKind kind_;
    Accelerator accelerator_;
    int32_t tag_;
    std::vector<std::string> items_;
    bool checked_;
    bool enabled_;
    bool visible_;
    std::string caption_;
    std::string hint_;
    std::string text_;
    std::vector<std::unique_ptr<Tool>> tools_;
};

class Band {
public:
    Band(ToolBar& bar, const BandLayout& layout);
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    BandKind Kind() const { return kind_; }
    // A band shown or hidden takes or gives up its room at the next RecalcLayout.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    std::size_t Count() const { return tools_.size(); }
    Tool& Item(std::size_t index) const;
    Tool& Tools(std::string_view name) const;
    Tool* find(std::string_view name) const; // also the tools of its drop-downs

private:
    ToolBar& bar_;
    std::string name_;
    std::string caption_;
    BandKind kind_;
    bool visible_;
    std::vector<std::unique_ptr<Tool>> tools_;
};

class ToolBar {
public:
    explicit ToolBar(const ToolBarLayout& layout);
    ToolBar(const ToolBar&) = delete;
    ToolBar& operator=(const ToolBar&) = delete;
    virtual ~ToolBar();

    std::size_t BandCount() const { return bands_.size(); }
    Band& BandAt(std::size_t index) const;
    Band& Bands(std::string_view name) const;
    Band* findBand(std::string_view name) const;
    // A tool of any band.
    Tool& Tools(std::string_view name) const;
    Tool* findTool(std::string_view name) const;

    // Lays the bands out again after a band was shown or hidden, then raises OnLayoutChange.
    virtual void RecalcLayout();
    // The height of the first band in pixels (0 while it is hidden).
    virtual int32_t FirstBandHeight() const = 0;

    // A key press offered before the window handles it: true when it was the accelerator of an
    // available tool, which is then clicked. Key releases are offered too and never consumed.
    virtual bool PreviewKeyDown(int16_t keyCode, int16_t shift);
    virtual void PreviewKeyUp(int16_t keyCode, int16_t shift);

    Event<Tool&> OnClick;
    Event<Tool&> OnTextChange;
    Event<> OnLayoutChange;
    // A drop-down about to show its tools (its handler may change them first).
    Event<Tool&> OnDropDownOpen;

    // A handle that expires when the bar goes, for holders that may outlive it.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

protected:
    friend class Tool;
    friend class Band;

    // Shows a change made by code.
    virtual void toolChanged(Tool& tool, ToolProperty property);
    virtual void bandChanged(Band& band);

    // What the user did, reported by the view: a click on a tool, a text committed in a tool, a
    // drop-down opened.
    void press(Tool& tool);
    void commitText(Tool& tool, std::string text);
    void open(Tool& dropDown);

    template <typename F> void forEachTool(F&& visit) const {
        for (const auto& band : bands_)
            for (std::size_t i = 0; i < band->Count(); ++i)
                visitTree(band->Item(i), visit);
    }

private:
    template <typename F> static void visitTree(Tool& tool, F& visit) {
        visit(tool);
        for (std::size_t i = 0; i < tool.Count(); ++i)
            visitTree(tool.Item(i), visit);
    }

    friend com::ComPtr<IToolBarObject> toAutomation(ToolBar& bar);

    std::vector<std::unique_ptr<Band>> bands_;
    bool layingOut_ = false;
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
    // Its automation object, made by toAutomation on first use and kept while the bar lives.
    com::ComPtr<IUnknown> automation_;
};

} // namespace ui
