// The plain controls of the set-up form that are not workbooks or charts: buttons, memos, labels,
// a progress bar and a timer, each a small model that the form's rules drive and its Qt face
// shows; and the layout of a tab's page built from them. Nothing here knows a toolkit: tests press
// a button with click() and read a memo's lines, the window binds widgets to the same objects.
#pragma once

#include "platform/chart/Chart.h"
#include "platform/sheet/F1Book.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vtsetup {

// What a control tells the one view that shows it after it changed.
class ViewedControl {
public:
    void setChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }

protected:
    void changed() const {
        if (m_listener)
            m_listener();
    }

private:
    std::function<void()> m_listener;
};

// A push button: its caption, enabled and visible states and a click handler that may be
// re-bound at any time (the calibrations swap "Start" for "Abort").
class Button : public ViewedControl {
public:
    Button(std::string name, std::string caption, std::string hint = {})
        : m_name(std::move(name)), m_caption(std::move(caption)), m_hint(std::move(hint)) {}

    const std::string& name() const { return m_name; }
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption) {
        m_caption = std::move(caption);
        changed();
    }
    const std::string& hint() const { return m_hint; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) {
        m_enabled = enabled;
        changed();
    }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) {
        m_visible = visible;
        changed();
    }
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    // Runs the click handler of an enabled button; exceptions go to the caller (the form's
    // exception handling).
    void click() {
        if (m_enabled && m_onClick)
            m_onClick();
    }

private:
    std::string m_name;
    std::string m_caption;
    std::string m_hint;
    bool m_enabled = true;
    bool m_visible = true;
    std::function<void()> m_onClick;
};

// A memo: lines of text. Instruction memos are set once; log memos only have lines added.
class Memo : public ViewedControl {
public:
    explicit Memo(std::string name, std::vector<std::string> lines = {}, bool readOnly = true)
        : m_name(std::move(name)), m_lines(std::move(lines)), m_readOnly(readOnly) {}

    const std::string& name() const { return m_name; }
    const std::vector<std::string>& lines() const { return m_lines; }
    bool readOnly() const { return m_readOnly; }
    void add(std::string line) {
        m_lines.push_back(std::move(line));
        changed();
    }
    void clear() {
        m_lines.clear();
        changed();
    }
    // Whether some line holds the text.
    bool contains(const std::string& text) const {
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    std::string m_name;
    std::vector<std::string> m_lines;
    bool m_readOnly;
};

class Label : public ViewedControl {
public:
    explicit Label(std::string caption) : m_caption(std::move(caption)) {}
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption) {
        m_caption = std::move(caption);
        changed();
    }

private:
    std::string m_caption;
};

// A vertical or horizontal bar between a minimum and a maximum (the V1 tab's count rate).
class ProgressBar : public ViewedControl {
public:
    ProgressBar(int minimum, int maximum) : m_min(minimum), m_max(maximum) {}
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int position() const { return m_position; }
    void setPosition(int position) {
        m_position = position;
        changed();
    }

private:
    int m_min;
    int m_max;
    int m_position = 0;
};

// A timer of the form: the window runs it while it is enabled; tests call fire() in its place.
class FormTimer : public ViewedControl {
public:
    explicit FormTimer(int intervalMs) : m_interval(intervalMs) {}
    int interval() const { return m_interval; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) {
        m_enabled = enabled;
        changed();
    }
    void setOnTimer(std::function<void()> handler) { m_onTimer = std::move(handler); }
    // One tick of an enabled timer.
    void fire() {
        if (m_enabled && m_onTimer)
            m_onTimer();
    }

private:
    int m_interval;
    bool m_enabled = false;
    std::function<void()> m_onTimer;
};

// A tab page (or part of one) as the window lays it out: items in a row or a column, each with a
// size along the layout's direction in pixels (0: its natural size, Stretch: the space left,
// shared among the stretching items).
struct PageLayout;

// The place where the form's acquisition chart Chart1 is shown while this page is current.
struct AcquisitionChartSlot {};

struct PageItem {
    static constexpr int Stretch = -1;
    using Content = std::variant<Button*, Memo*, Label*, ProgressBar*, sheet::F1Book*,
                                 chart::Chart*, AcquisitionChartSlot, std::shared_ptr<PageLayout>>;
    Content content;
    int size = 0;
    // A splitter before this item lets the user move the boundary (Splitter1, V1Splitter).
    bool splitterBefore = false;
    // A workbook shown exactly as large as its first rows and columns (FormActivate's fit of
    // SheetAcqTime to R1C1:R3C3): both above 0 to fit.
    int fitRows = 0;
    int fitCols = 0;
};

struct PageLayout {
    enum class Direction { Column, Row };
    Direction direction = Direction::Column;
    std::vector<PageItem> items;

    PageLayout& add(PageItem::Content content, int size = 0, bool splitterBefore = false) {
        items.push_back({std::move(content), size, splitterBefore});
        return *this;
    }
    // A workbook fitted to its first rows and columns.
    PageLayout& addFitted(sheet::F1Book* book, int rows, int cols) {
        items.push_back({book, 0, false, rows, cols});
        return *this;
    }
};

inline std::shared_ptr<PageLayout> row() {
    auto layout = std::make_shared<PageLayout>();
    layout->direction = PageLayout::Direction::Row;
    return layout;
}
inline std::shared_ptr<PageLayout> column() {
    return std::make_shared<PageLayout>();
}

} // namespace vtsetup
