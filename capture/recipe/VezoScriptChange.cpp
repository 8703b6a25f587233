// The recipe grid's change handling: a changed cell's field written into the recipe row, a
// template or a function type copied into the row, changes of the running row handed to the run,
// the derived cells and the totals recomputed.
#include "capture/globals/FunctionTypes.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/globals/basDeclares.h"
#include "capture/recipe/RecipeGridStyle.h"
#include "capture/recipe/RecipeText.h"
#include "capture/recipe/VezoScript.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "common/TextConversions.h"
#include "platform/com/CallFault.h"
#include "platform/com/Rounding.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Compare.h"
#include "platform/vb/Conversions.h"

#include <filesystem>

namespace capture::recipe {

using capture::schema::OpenQuery;
using capture::schema::ParameterField;

namespace {} // namespace

bool VezoScript::positionRowList() {
    DataControl* list = m_c.ExpListRS;
    if (!list || !list->Recordset())
        return false;
    if (list->AbsolutePosition() != m_curLine - 1)
        list->SetAbsolutePosition(m_curLine - 1);
    return true;
}

void VezoScript::OXscript_CellChanged(int32_t col, int32_t row) {
    com::passOverFailure([&] { markShownDirty(); });
    com::passOverFailure([&] { positionRowList(); });
    const std::optional<Fprop> entry = m_cellFields.Find(row, col);
    if (!entry)
        return;
    if (col == 1)
        m_changedCol1 = true;
    if (col == 9)
        m_changedCol9 = true;
    if (col == 6)
        m_changedCol6 = true;
    const std::string F = entry->BndFieldName;
    if (!F.empty()) {
        grid::Spread& g = *m_c.Xscript;
        g.SetCol(col);
        g.SetRow(row);
        const std::string S = g.Text();
        bool passed = false; // past the point from which failures are skipped
        if (text::same(F, "funcname") && !S.empty()) {
            templateChosen(col, row, S, F);
            passed = true;
        } else if (text::same(F, "functype")) {
            passed = functionTypeChosen(col, row, S, F);
        } else if (F.size() >= 2 && text::same(F.substr(0, 2), "OV")) {
            valueChanged(col, row, F);
        }
        if (m_refused) {
            m_refused = false;
            return;
        }
        if (passed)
            com::passOverFailure([&] { writeBack(col, row, F); });
        else
            writeBack(col, row, F);
        m_skipTail = passed;
    }
    changeTail(col, row);
}

void VezoScript::writeBack(int32_t col, int32_t row, const std::string& F) {
    grid::Spread& g = *m_c.Xscript;
    for (int32_t c = 2; c <= g.MaxCols(); ++c)
        g.SetColWidth(c, g.MaxTextColWidth(c));
    auto rs = m_c.ExpListRS->Recordset();
    g.SetCol(col);
    g.SetRow(row);
    rs->Edit();
    rs->Fields()(F)->SetValue(com::Variant(g.Text()));
    rs->Update();
}

void VezoScript::changeTail(int32_t col, int32_t row) {
    const bool skip = std::exchange(m_skipTail, false);
    const auto step = [&](const std::function<void()>& body) {
        if (skip)
            com::passOverFailure(body);
        else
            body();
    };
    grid::Spread& g = *m_c.Xscript;
    step([&] { FillScnTmAry(row); });
    step([&] {
        if (m_changedCol9)
            return;
        const std::string here = g.CellAt(1, row).text;
        if (capture::IsScannedRegion(here))
            CalcScannedTm(row);
        else if (capture::IsUnscannedRegion(here))
            CalcUnscannedTm(row);
        const std::string above = g.CellAt(1, row - 1).text;
        if (capture::IsUnscannedRegion(above))
            CalcUnscannedTm(row - 1);
        else if (capture::IsScannedRegion(above))
            CalcScannedTm(row - 1);
    });
    step([&] {
        if (!m_changedCol6)
            return;
        m_changedCol6 = false;
        if (capture::IsUnscannedRegion(g.CellAt(1, row).text))
            FillDetWidth(row);
        else
            CalcScannedTm(row);
    });
    step([&] {
        if (!m_changedCol1)
            return;
        m_changedCol1 = false;
        if (capture::IsUnscannedRegion(g.CellAt(1, row - 1).text))
            FillDetWidth(row - 1);
    });
    step([&] { TableValue(row, col); });
    g.SetEditMode(true);
    m_changedCol1 = m_changedCol9 = m_changedCol6 = false;
}

void VezoScript::templateChosen(int32_t col, int32_t row, const std::string& name,
                                const std::string& F) {
    grid::Spread& g = *m_c.Xscript;
    auto rs = m_c.ExpListRS->Recordset();
    auto tmpl = OpenQuery(projectDatabase(), "qrytemplate", {{"tparm", com::Variant(name)}},
                          dao::dbOpenSnapshot);
    if (tmpl->Eof()) {
        // A position-table row names its position table there: the name is written, the cells
        // stay.
        const capture::FunctionType* type = capture::FindFunctionType(g.CellAt(1, row - 1).text);
        if (type && type->launch == capture::EditorLaunch::PositionTable)
            return;
        // A name no template has is refused: the row and its cells stay as they were.
        MsgBox("There is no template named " + name +
               " in the project database.  Please choose a template of the list.");
        g.SetCol(col);
        g.SetRow(row);
        g.SetText(text::field(*rs, "FuncName"));
        m_refused = true;
        return;
    }
    for (int32_t c = 2; c <= 25; ++c) {
        for (const int32_t r : {row - 1, row - 2}) {
            g.SetCol(c);
            g.SetRow(r);
            g.SetText("");
            g.SetCellBorderStyle(style::BlankBorder);
            g.DrawBorder();
            g.SetLock(true);
        }
    }
    rs->Edit();
    m_cellFields.RemoveIf(
        [&](const Fprop& p) { return (p.Row == row - 1 || p.Row == row - 2) && p.Col > 1; });
    const auto t = [&](const std::string& field) { return tmpl->Fields()(field)->Value(); };
    std::string width, evch;
    for (int n = 1; n <= capture::schema::ParameterCount; ++n) {
        if (text::same(text::of(t(ParameterField("o", n))), "Res#")) {
            width = DetWidthText(vb::CInt(t(ParameterField("ov", n))));
            evch = style::EvPerChannel(width);
        }
    }
    int32_t count = 0;
    for (int n = 1; n <= capture::schema::ParameterCount; ++n) {
        const com::Variant caption = t(ParameterField("o", n));
        if (caption.isNull() || text::of(caption).empty()) {
            g.SetCol(n + 1);
            g.SetRow(row - 2);
            g.SetCellBorderType(grid::BorderLeft);
            g.DrawBorder();
            g.SetRow(row - 1);
            g.SetCellBorderType(grid::BorderLeft);
            g.DrawBorder();
            break;
        }
        ++count;
        const std::string value =
            text::of(basDeclares::Nz(t(ParameterField("ov", n)), com::Variant("")));
        const std::string captionText = text::of(caption);
        rs->Fields()(ParameterField("ov", n))->SetValue(com::Variant(value));
        rs->Fields()(ParameterField("o", n))->SetValue(com::Variant(captionText));
        g.SetCol(n + 1);
        g.SetRow(row - 1);
        g.SetText(text::same(captionText, "Det Width") ? width
                  : text::same(captionText, "Ev/Chnl") ? evch
                                                       : value);
        g.SetCellBorderStyle(grid::BorderSolid);
        g.SetCellBorderType(15);
        g.DrawBorder();
        const bool locked = text::isTrue(t(ParameterField("s", n)));
        Fprop prop;
        prop.Row = int16_t(row - 1);
        prop.Col = int16_t(n + 1);
        prop.Enabled = vb::True;
        prop.BndFieldName = "OV" + std::to_string(n);
        prop.RSCntID = t("ID").toLong();
        prop.Locked = locked ? vb::True : vb::False;
        prop.LineNum = m_curLine;
        m_cellFields.Add(prop);
        g.SetLock(locked);
        g.SetForeColor(locked ? style::WorkspaceColor : 0);
        rs->Fields()(ParameterField("P", n))->SetValue(com::Variant(locked));
        g.SetRow(row - 2);
        g.SetText(captionText);
        g.SetBackColor(style::White);
        g.SetCellBorderStyle(grid::BorderSolid);
        g.SetCellBorderType(15);
        g.DrawBorder();
        g.SetLock(true);
    }
    // From here every failing step is skipped.
    com::passOverFailure([&] {
        g.SetCol(col);
        g.SetRow(row);
        rs->Fields()("FuncName")->SetValue(com::Variant(g.Text()));
    });
    com::passOverFailure([&] { rs->Fields()("Rows")->SetValue(com::Variant(LONG(2))); });
    com::passOverFailure([&] { rs->Fields()("Cols")->SetValue(com::Variant(LONG(count))); });
    com::passOverFailure([&] { rs->Update(); });
    std::string list, chosen;
    com::passOverFailure([&] { templateDefault(g.CellAt(1, row - 1).text, name, list, chosen); });
    com::passOverFailure([&] {
        g.SetCol(1);
        g.SetRow(row);
        g.SetLock(false);
        g.SetCellType(grid::CellType::ComboBox);
        g.SetTypeComboBoxList(list);
        g.SetTypeMaxEditLen(22);
        g.SetText(
            text::of(basDeclares::Nz(rs->Fields()("FuncName")->Value(), com::Variant(chosen))));
        g.SetBackColor(style::White);
        g.SetCellBorderStyle(grid::BorderSolid);
        g.SetCellBorderColor(0);
        g.SetCellBorderType(15);
        g.DrawBorder();
    });
    com::passOverFailure([&] {
        g.SetCol(2);
        g.SetRow(row);
        g.SetLock(false);
        g.SetCellType(grid::CellType::Button);
        g.SetTypeButtonPicture((std::filesystem::path(m_programFolder) / "pencil.BMP").string());
        g.SetTypeMaxEditLen(4);
        g.SetTypeButtonColor(style::LightGrey);
        g.SetCellBorderStyle(grid::BorderSolid);
        g.SetCellBorderColor(0);
        g.SetCellBorderType(15);
        g.DrawBorder();
    });
    (void)F;
}

void VezoScript::templateDefault(const std::string& functionType, const std::string& whenNone,
                                 std::string& list, std::string& chosen) {
    list.clear();
    chosen.clear();
    auto set = OpenQuery(projectDatabase(), "qrytemplateSet",
                         {{"tparm", com::Variant(capture::TemplateTypeOf(functionType))}},
                         dao::dbOpenSnapshot);
    if (set->Eof()) {
        list = whenNone;
        return;
    }
    chosen = text::field(*set, "templateName");
    for (; !set->Eof(); set->MoveNext()) {
        const std::string name = text::field(*set, "templateName");
        list += name + "\t";
        if (text::flag(*set, "default"))
            chosen = name;
    }
}

bool VezoScript::functionTypeChosen(int32_t col, int32_t row, const std::string& S,
                                    const std::string& F) {
    grid::Spread& g = *m_c.Xscript;
    auto rs = m_c.ExpListRS->Recordset();
    const capture::FunctionType* type = capture::FindFunctionType(S);
    if (type && capture::IsTemplateLess(S)) {
        rs->Edit();
        g.SetCol(2);
        g.SetRow(row - 1);
        g.SetCol2(g.MaxCols());
        g.SetRow2(row);
        g.SetBlockMode(true);
        g.ClearBlock();
        g.SetLock(true);
        g.SetBlockMode(false);
        for (int n = 1; n <= capture::schema::ParameterCount; ++n) {
            rs->Fields()(ParameterField("o", n))->SetValue(com::Variant::null());
            rs->Fields()(ParameterField("ov", n))->SetValue(com::Variant::null());
        }
        for (const int32_t c : {1, 2}) {
            g.SetCol(c);
            g.SetRow(row + 1);
            g.SetText("");
            g.SetCellType(grid::CellType::Edit);
            g.SetCellBorderStyle(grid::BorderSolid);
            g.DrawBorder();
            g.SetLock(true);
        }
        g.SetCol(col);
        g.SetRow(row);
        rs->Fields()(F)->SetValue(com::Variant(g.Text()));
        rs->Fields()("FuncName")->SetValue(com::Variant(""));
        rs->Update();
        m_cellFields.RemoveIf([&](const Fprop& p) { return p.Row == row && p.Col > 1; });
        int n = 0;
        for (const capture::FixedParameter& parameter : type->fixed) {
            ++n;
            AddParamField(row, n + 1, parameter.caption, parameter.value, n);
        }
        return false;
    }
    g.SetCol(col);
    g.SetRow(row);
    positionRowList();
    rs = m_c.ExpListRS->Recordset();
    rs->Edit();
    rs->Fields()(F)->SetValue(com::Variant(g.Text()));
    rs->Update();
    if (S.empty())
        return false;
    std::string list, chosen;
    templateDefault(g.CellAt(1, row).text, "", list, chosen);
    com::passOverFailure([&] {
        if (!m_cellFields.Contains(row + 1, 1)) {
            Fprop prop;
            prop.Row = int16_t(row + 1);
            prop.Col = 1;
            prop.BndFieldName = "funcname";
            prop.RSFtype = rs->Fields()("funcname")->Type();
            prop.XFtype = 1;
            g.SetCol(1);
            g.SetRow(row + 1);
            prop.Locked = g.Lock() ? vb::True : vb::False;
            prop.LineNum = m_curLine;
            m_cellFields.Add(prop);
        }
    });
    com::passOverFailure([&] {
        g.SetCol(1);
        g.SetRow(row + 1);
        g.SetTypeComboBoxList(list);
    });
    com::passOverFailure([&] {
        g.SetCol(1);
        g.SetRow(row + 1);
        if (chosen == g.Text())
            return;
        g.SetTypeMaxEditLen(60);
        g.SetText(chosen);
        OXscript_CellChanged(1, row + 1);
    });
    return true;
}

void VezoScript::valueChanged(int32_t col, int32_t row, const std::string& F) {
    if (!inscan)
        return;
    grid::Spread& g = *m_c.Xscript;
    capture::MainWindowHost& main = capture::mainWindow();
    auto rs = m_c.ExpListRS->Recordset();
    const int k = std::stoi(F.substr(2));
    const std::string caption = text::field(*rs, ParameterField("o", k));
    const com::Variant sort = rs->Fields()("Sort")->Value();
    const com::Variant running = main.ScriptLineNumber();
    const bool runningLine = !sort.isNull() && !running.isNull() && !running.isEmpty() &&
                             vb::Compare(sort, running) == std::partial_ordering::equivalent;
    if (!runningLine)
        return;
    const std::string V = g.CellAt(col, row).text;
    const auto seconds = [&](std::string time) {
        bool error = false;
        std::string message;
        return vb::CLng(capture::Time_Sec_Convert(time, error, message));
    };
    const bool numeric = common::TryStrToFloat(V).has_value();
    if (text::same(caption, "Scans")) {
        if (V.find(':') != std::string::npos) {
            const int32_t s = seconds(V);
            main.SetTotalDwell(s);
            if (main.IsScanned()) {
                main.SetNscans(com::Variant(LONG(s)));
                main.SetNscansFncTis(true);
            }
        } else if (numeric) {
            main.SetNscans(com::Variant(SHORT(vb::CInt(com::Variant(V)))));
        }
    }
    if (text::same(caption, "Time")) {
        const float step = float(vb::CDbl(com::Variant(g.CellAt(8, row).text)));
        if (V.find(':') != std::string::npos) {
            const int32_t s = seconds(V);
            const int32_t milliseconds = vb::CLng(double(s) * 1000);
            main.SetNscans(com::Variant(LONG(vb::CLng(milliseconds / double(step)))));
            main.SetTotalDwell(s);
            if (main.IsScanned()) {
                main.SetNscans(com::Variant(LONG(s)));
                main.SetNscansFncTis(true);
            }
        } else if (numeric) {
            const double value = vb::CDbl(com::Variant(V));
            main.SetNscans(com::Variant(LONG(vb::CLng(value * 1000 / step))));
            main.SetTotalDwell(value);
        }
    }
    if (text::same(caption, "Etch"))
        main.SetAdjEtchSec(double(seconds(V)));
}

} // namespace capture::recipe
