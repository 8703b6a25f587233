// Cell entry, the value hints and the editor launch of the recipe grid.
#include "capture/globals/FunctionTypes.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/recipe/RecipeText.h"
#include "capture/recipe/RecipeWindows.h"
#include "capture/recipe/VezoScript.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <climits>

namespace capture::recipe {

namespace {

struct Hint {
    std::vector<const char*> captions;
    std::vector<const char*> items;
    std::vector<const char*> values; // empty: each item stands for its own text
};

const std::vector<Hint>& hints() {
    static const std::vector<Hint> table{
        {{"lbe", "CBE"}, {"A number between 1 and 1400"}, {"1"}},
        {{"Window Width"}, {"A number between 1 and 1400"}, {"20"}},
        {{"Scans/Time"}, {"A time Value"}, {"00:00:15"}},
        {{"Res#"}, {"1", "2", "3", "4"}, {}},
        {{"Ev/Step"}, {"A number between .001 and 100 ev"}, {".1"}},
        {{"Aperture"}, {"None", "Off", "One", "Both", "Fixed"}, {}},
        {{"Rotation"}, {"Off", "On", "Continous"}, {}},
        {{"Spot Size"},
         {"XRayOff", "off", "XRay100", "100",     "150", "XRay200", "200", "300",
          "XRay400", "400", "600",     "XRay800", "800", "XRay50",  "50",  "XRayL1",
          "1",       "L1",  "XRayL2",  "2",       "L2",  "XRayL3",  "3",   "L3"},
         {}},
    };
    return table;
}

int32_t toShort(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, SHRT_MIN, SHRT_MAX));
}

} // namespace

void VezoScript::waitFor(const std::string& form) {
    RecipeWindows& windows = recipeWindows();
    while (windows.IsFormLoaded(form))
        windows.DoEvents();
}

void VezoScript::launchEditor(const std::string& form, int32_t r, bool showFirst) {
    grid::Spread& g = *m_c.Xscript;
    capture::MainWindowHost& main = capture::mainWindow();
    RecipeWindows& windows = recipeWindows();
    const auto place = [&] {
        const grid::Spread::CellPlace at = g.GetCellPos(1, r);
        windows.Move(form, main.Left() + main.GridLeft() + at.x,
                     main.Top() + main.GridTop() + at.y);
        g.SetRow(r);
        g.SetCol(1);
        windows.Bind(form, g, r, 1);
    };
    if (showFirst) {
        main.SetTreeEnabled(false);
        windows.Show(form);
        place();
    } else {
        place();
        main.SetTreeEnabled(false);
        windows.Show(form);
    }
    waitFor(form);
    main.SetTreeEnabled(true);
    OXscript_CellChanged(g.Col(), g.Row());
    main.SetAvoidSetFocus(false);
}

void VezoScript::OXscript_ButtonPressed(int32_t col, int32_t r, int32_t state) {
    grid::Spread& g = *m_c.Xscript;
    capture::MainWindowHost& main = capture::mainWindow();
    g.SetCol(1);
    g.SetRow(r - 1);
    const std::string t = g.Text();
    g.SetRow(r);
    if (t.empty())
        return;
    g.SetCol(1);
    main.SetAvoidSetFocus(true);
    const capture::FunctionType* type = capture::FindFunctionType(t);
    if (!type || type->launch == capture::EditorLaunch::None) {
        main.SetAvoidSetFocus(false);
        return;
    }
    if (type->launch != capture::EditorLaunch::PositionTable) {
        launchEditor(type->editor, r, type->launch == capture::EditorLaunch::ShownFirst);
        return;
    }
    RecipeWindows& windows = recipeWindows();
    if (inscan &&
        !text::ask("You have requested to enter the position table dialog while a scan is "
                   "running.  If you continue you may disrupt the current scan.  Do you want to "
                   "proceed?")) {
        main.SetAvoidSetFocus(false);
        return;
    }
    if (!windows.IsFormLoaded("frmMotion"))
        main.ShowMotionControlPnl(true);
    if (text::same(windows.MotorButtonTag(), "Off")) {
        MsgBox("The Motor Enable button MUST be green before this table can be opened.");
        main.SetAvoidSetFocus(false);
        return;
    }
    main.SetTreeEnabled(false);
    windows.Show(type->editor);
    g.SetRow(r);
    g.SetCol(1);
    windows.Bind(type->editor, g, r, 1);
    waitFor(type->editor);
    main.SetTreeEnabled(true);
    OXscript_CellChanged(g.Col(), g.Row());
    main.SetAvoidSetFocus(false);
    (void)col;
    (void)state;
}

void VezoScript::entercell(int32_t NewRow, int32_t NewCol) {
    grid::Spread& g = *m_c.Xscript;
    const int32_t n = m_curLine;
    if (NewRow == 3 * n - 1 && NewCol == 1) {
        g.SetCol(1);
        g.SetRow(3 * n - 1);
        const std::string list = templateList(g.Text());
        g.SetRow(3 * n);
        g.SetTypeComboBoxList(list);
    }
    const int32_t m = (NewRow - 1) / 3 + 1;
    if (m_c.ExpListRS && m_c.ExpListRS->Recordset())
        moverecord(m);
}

void VezoScript::OXscript_CellLeaving(int32_t, int32_t, int32_t newCol, int32_t newRow, bool&) {
    if (newCol == -1 || newRow == -1) {
        m_c.Xscript->SetEditMode(false);
        return;
    }
    entercell(newRow, newCol);
}

void VezoScript::OXscript_ListClosed(int32_t col, int32_t row, bool) {
    grid::Spread& g = *m_c.Xscript;
    g.SetRow(row);
    g.SetCol(col + 1);
    g.SetEditMode(false);
    entercell(g.Row(), g.Col());
}

void VezoScript::OXscript_KeyDown(int16_t& keyCode, int16_t& shift) {
    grid::Spread& g = *m_c.Xscript;
    if (shift == 2 && keyCode == 38) {
        g.SetCol(1);
        g.SetRow(2);
        g.SetActiveCell(1, 2);
        g.SetEditMode(true);
    } else if (shift == 2 && keyCode == 40) {
        g.SetCol(1);
        g.SetRow(g.MaxRows() - 2);
        g.SetActiveCell(1, g.MaxRows() - 2);
        g.SetEditMode(true);
    } else if (shift == 0 && keyCode == 112) {
        showHintMenu();
    }
}

void VezoScript::OXscript_RightClick(int32_t kind, int32_t, int32_t, int32_t, int32_t) {
    if (kind == 0)
        showHintMenu();
}

void VezoScript::showHintMenu() {
    if (!m_c.OPop2)
        return;
    grid::Spread& g = *m_c.Xscript;
    const int32_t c = g.ActiveCol(), r = g.ActiveRow();
    const grid::Spread::CellPlace at = g.GetCellPos(c, r);
    BuildHintMenu(int16_t(r), int16_t(c));
    if (std::all_of(m_hintValues.begin(), m_hintValues.end(),
                    [](const std::string& value) { return value.empty(); }))
        return; // nothing was built: no menu
    capture::MainWindowHost& main = capture::mainWindow();
    m_c.OPop2->Show(toShort(int64_t(main.GridLeft()) + at.x + at.width),
                    toShort(int64_t(main.GridTop()) + 1100 + at.y));
}

void VezoScript::BuildHintMenu(int16_t row, int16_t col) {
    HintMenu& menu = *m_c.OPop2;
    menu.SetItemCount(1);
    m_hintValues.fill({});
    if (row % 3 != 2 || col <= 1)
        return;
    const std::string caption = vb::Trim(m_c.Xscript->CellAt(col, row - 1).text);
    if (caption.empty())
        return;
    for (const Hint& hint : hints()) {
        const bool match = std::any_of(hint.captions.begin(), hint.captions.end(),
                                       [&](const char* c) { return text::same(c, caption); });
        if (!match)
            continue;
        menu.SetItemCount(int16_t(hint.items.size()));
        for (std::size_t i = 0; i < hint.items.size(); ++i) {
            menu.SetItemText(int16_t(i), hint.items[i]);
            m_hintValues[i] = hint.values.empty() ? hint.items[i] : hint.values[i];
        }
        return;
    }
}

void VezoScript::OPop2_OnSelect(int16_t item) {
    grid::Spread& g = *m_c.Xscript;
    if (item < 0 || item >= int16_t(m_hintValues.size()))
        return;
    g.SetCol(g.ActiveCol());
    g.SetRow(g.ActiveRow());
    g.SetText(m_hintValues[std::size_t(item)]);
}

} // namespace capture::recipe
