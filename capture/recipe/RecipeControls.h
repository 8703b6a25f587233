// The main window's controls that the recipe object is bound to, as the recipe object sees them:
// buttons and option buttons with their visible, enabled and left-edge state and their clicks,
// the recipe tab strip, the two time boxes, the hint menu and the two data controls that hold
// the shown recipe's header and rows. The main window's widgets follow these models (Changed)
// and forward the user's acts to them; tests drive them directly. No GUI toolkit.
#pragma once

#include "platform/ui/Event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {
class Database;
class Recordset;
} // namespace dao

namespace capture::recipe {

// A push button, command button, option button or text box of the main window.
class BoundControl {
public:
    explicit BoundControl(std::string name, std::string caption = {})
        : m_name(std::move(name)), m_caption(std::move(caption)) {}

    const std::string& Name() const { return m_name; }
    const std::string& Caption() const { return m_caption; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { set(m_visible, visible); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { set(m_enabled, enabled); }
    int32_t Left() const { return m_left; }
    void SetLeft(int32_t twips) { set(m_left, twips); }
    // The text of a text box; an option button's value as "True" or "False".
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text) { set(m_text, text); }
    // The marker a program keeps on the control (its Tag).
    const std::string& Tag() const { return m_tag; }
    void SetTag(const std::string& tag) { m_tag = tag; }

    // The user's click.
    void click() { Click.fire(); }

    ui::Event<> Click;
    ui::Event<> Changed;

private:
    template <typename T> void set(T& member, const T& value) {
        if (member == value)
            return;
        member = value;
        Changed.fire();
    }

    std::string m_name;
    std::string m_caption;
    bool m_visible = true;
    bool m_enabled = true;
    int32_t m_left = 0;
    std::string m_text;
    std::string m_tag;
};

// The recipe tab strip: the selected tab's position from 1 (1 Normal, 2 Last Run, 3 Quick).
class TabStrip {
public:
    int32_t SelectedTab() const { return m_selected; }
    void SelectTab(int32_t position) { m_selected = position; }

private:
    int32_t m_selected = 1;
};

// The main window's pop-up menu of value hints: items from 0, shown at a place in twips; a
// choice reaches OnSelect with the item's number.
class HintMenu {
public:
    virtual ~HintMenu() = default;
    int16_t ItemCount() const { return int16_t(m_items.size()); }
    void SetItemCount(int16_t count) { m_items.resize(std::size_t(count < 0 ? 0 : count)); }
    std::string ItemText(int16_t index) const;
    void SetItemText(int16_t index, const std::string& text);
    // Opens the menu; a view shows it and reports the choice through choose.
    virtual void Show(int32_t x, int32_t y) {
        m_shownAt = {x, y};
        ++m_shows;
    }
    void choose(int16_t item) { OnSelect.fire(item); }

    int32_t shows() const { return m_shows; }
    std::pair<int32_t, int32_t> shownAt() const { return m_shownAt; }

    ui::Event<int16_t> OnSelect;

private:
    std::vector<std::string> m_items;
    std::pair<int32_t, int32_t> m_shownAt{0, 0};
    int32_t m_shows = 0;
};

// A data control: a recordset handed to it and the position of its current record, from 0 in the
// recordset's order; every move raises Reposition (which the recipe object handles for the rows).
class DataControl {
public:
    std::shared_ptr<dao::Recordset> Recordset() const { return m_recordset; }
    // A recordset opened on the database with the text (a dynaset), or none.
    void SetRecordSource(dao::Database& db, const std::string& sql);
    void SetRecordset(std::shared_ptr<dao::Recordset> recordset);
    // Reads the rows again (membership follows the table), the position kept where it can be.
    void Refresh();

    int32_t RecordCount() const;
    // -1 when there is no current record.
    int32_t AbsolutePosition() const;
    bool HasCurrent() const { return AbsolutePosition() >= 0; }
    void SetAbsolutePosition(int32_t position);
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool IsFirst() const { return AbsolutePosition() == 0; }
    bool IsLast() const { return AbsolutePosition() == RecordCount() - 1; }

    ui::Event<> Reposition;

private:
    void moved();

    dao::Database* m_db = nullptr;
    std::string m_sql;
    std::shared_ptr<dao::Recordset> m_recordset;
};

} // namespace capture::recipe
