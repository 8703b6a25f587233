// What the rules of an edit pane ask of its widgets, each addressed by its name as designed
// ("edtProjectName", "cmdChange"): the controls of a window, or a recorder in the tests.
#pragma once

#include <string>
#include <string_view>

namespace panes {

class PaneView {
public:
    // The text of a box or the caption of a label, set from code.
    virtual void setText(std::string_view control, const std::string& text) = 0;
    virtual void selectAll(std::string_view box) = 0;
    virtual void setEnabled(std::string_view control, bool enabled) = 0;
    virtual void setFocus(std::string_view box) = 0;
    // Shows or hides the pane's control named "frame".
    virtual void showFrame(bool visible) = 0;

protected:
    ~PaneView() = default;
};

} // namespace panes
