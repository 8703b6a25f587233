// The recipe grid: its field layout, the build from the shown recipe's rows, the row marker.
#include "capture/globals/FunctionTypes.h"
#include "capture/globals/basDeclares.h"
#include "capture/recipe/RecipeGridStyle.h"
#include "capture/recipe/RecipeText.h"
#include "capture/recipe/VezoScript.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/Rounding.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace capture::recipe {

using capture::schema::OpenQuery;
using capture::schema::ParameterField;

namespace {

constexpr int32_t columnCount = 25;

int16_t shortOf(const VARIANT& value) {
    return value.vt == VT_NULL || value.vt == VT_EMPTY ? int16_t(0) : vb::CInt(value);
}
int32_t longOf(const VARIANT& value) {
    return value.vt == VT_NULL || value.vt == VT_EMPTY ? 0 : vb::CLng(value);
}

grid::CellType cellTypeOf(int16_t kind) {
    switch (kind) {
    case 2:
        return grid::CellType::Number;
    case 3:
        return grid::CellType::CheckBox;
    case 4:
        return grid::CellType::Integer;
    case 7:
        return grid::CellType::Button;
    case 8:
        return grid::CellType::ComboBox;
    default:
        return grid::CellType::Edit;
    }
}

int16_t xfTypeOf(int16_t kind) {
    switch (kind) {
    case 2:
        return 2;
    case 3:
        return 10;
    case 4:
        return 3;
    default:
        return 1;
    }
}

} // namespace

int16_t VezoScript::LineStart(int32_t line) const {
    return line >= 0 && line < int32_t(m_lineStart.size()) ? m_lineStart[std::size_t(line)] : 0;
}

void VezoScript::LoadFieldLayout() {
    auto rows = OpenQuery(*m_programdb, "qryGetOrderInsert", {{"nparm", com::Variant(SHORT(1))}},
                          dao::dbOpenSnapshot);
    m_layout.clear();
    for (; !rows->Eof(); rows->MoveNext()) {
        if (m_layout.size() == 21)
            throw vb::Error(vb::errSubscriptOutOfRange);
        auto f = rows->Fields();
        FieldLayout l;
        l.ID = longOf(f("ID")->Value());
        l.fname = text::of(f("fname")->Value());
        l.Row = shortOf(f("Row")->Value());
        l.Col = shortOf(f("Col")->Value());
        l.BndField = text::of(f("BndField")->Value());
        l.Caption = text::of(f("Caption")->Value());
        l.CapRow = shortOf(f("CapRow")->Value());
        l.Capcol = shortOf(f("Capcol")->Value());
        l.CapBorder = shortOf(f("CapBorder")->Value());
        l.CapColor = longOf(f("CapColor")->Value());
        l.FieldColor = longOf(f("FieldColor")->Value());
        l.FieldBorder = shortOf(f("FieldBorder")->Value());
        l.FieldEnabled = shortOf(f("FieldEnabled")->Value());
        l.FieldType = shortOf(f("FieldType")->Value());
        l.WR = shortOf(f("WR")->Value());
        l.RowCnt = shortOf(f("RowCnt")->Value());
        l.DDList = text::of(f("DDList")->Value());
        m_layout.push_back(std::move(l));
    }
}

void VezoScript::ClearGrid() {
    grid::Spread& g = *m_c.Xscript;
    g.SetMaxRows(0);
    g.SetMaxCols(columnCount);
    g.SetCol(-1);
    g.SetRow(-1);
    g.SetCol2(g.MaxCols());
    g.SetRow2(g.MaxRows());
    g.SetBlockMode(true);
    g.ClearBlock();
    g.SetLock(true);
    g.SetBlockMode(false);
    for (int32_t c = 0; c <= g.MaxCols(); ++c)
        g.SetColWidth(c, c == 1 ? 12 : c >= 2 ? 7 : 6);
}

dao::Database& VezoScript::projectDatabase() const {
    if (!m_remoteDB)
        throw vb::Error(vb::errObjectNotSet, "No project database is open for the templates");
    return *m_remoteDB;
}

std::string VezoScript::templateList(const std::string& functionType) {
    std::string list;
    auto set = OpenQuery(projectDatabase(), "qrytemplateSet",
                         {{"tparm", com::Variant(capture::TemplateTypeOf(functionType))}},
                         dao::dbOpenSnapshot);
    for (; !set->Eof(); set->MoveNext())
        list += text::field(*set, "templateName") + "\t";
    return list;
}

void VezoScript::setUpLayoutCell(const FieldLayout& l, int32_t r, Fprop& prop, dao::Recordset& row,
                                 bool& templateLess) {
    grid::Spread& g = *m_c.Xscript;
    const int16_t kind = l.FieldType;
    const bool bound = !l.BndField.empty();
    if (kind == 7 ||
        ((kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 8) && (l.WR & 2)))
        g.SetLock(false);
    g.SetCellType(cellTypeOf(kind));
    prop.Locked = g.Lock() ? vb::True : vb::False;
    if (kind == 2 || kind == 3 || bound)
        prop.RSFtype = row.Fields()(l.BndField)->Type();
    prop.XFtype = xfTypeOf(kind);
    const auto boundValue = [&](const char* whenNull) {
        return bound ? text::of(basDeclares::Nz(row.Fields()(l.BndField)->Value(),
                                                com::Variant(whenNull)))
                     : std::string();
    };
    switch (kind) {
    case 1:
        g.SetTypeMaxEditLen(50);
        if (bound)
            g.SetText(boundValue(""));
        break;
    case 2:
    case 3:
        g.SetText(
            text::of(basDeclares::Nz(row.Fields()(l.BndField)->Value(), com::Variant(LONG(0)))));
        break;
    case 4:
        if (bound)
            g.SetText(text::of(
                basDeclares::Nz(row.Fields()(l.BndField)->Value(), com::Variant(LONG(0)))));
        break;
    case 7: {
        const std::filesystem::path picture = std::filesystem::path(m_programFolder) / "pencil.BMP";
        if (!std::filesystem::exists(picture))
            throw vb::Error(53, "File not found: " + picture.string());
        g.SetTypeButtonPicture(picture.string());
        g.SetTypeMaxEditLen(4);
        g.SetTypeButtonColor(style::LightGrey);
        break;
    }
    case 8:
        if (text::same(l.BndField, "functype")) {
            g.SetTypeComboBoxList(l.DDList);
            templateLess = capture::IsTemplateLess(text::field(row, "FuncType"));
        } else {
            const int32_t col = g.Col(), at = g.Row();
            const std::string list = templateList(g.CellAt(1, r + 1).text);
            g.SetRow(r + 2);
            g.SetCol(1);
            g.SetTypeComboBoxList(list);
            g.SetRow(at);
            g.SetCol(col);
        }
        g.SetTypeMaxEditLen(22);
        if (bound)
            g.SetText(boundValue(""));
        break;
    default:
        break;
    }
    if (kind != 7)
        g.SetBackColor(uint32_t(l.FieldColor));
    g.SetCellBorderColor(style::Black);
    g.SetCellBorderStyle(grid::BorderSolid);
    g.SetCellBorderType(l.FieldBorder);
    g.DrawBorder();
}

void VezoScript::BuildGrid() {
    if (!m_c.Xscript || !m_c.ExpListRS)
        return;
    grid::Spread& g = *m_c.Xscript;
    const bool wasBuilding = std::exchange(m_building, true);
    try {
        buildGrid();
    } catch (const std::exception& e) {
        g.SetReDraw(true);
        MsgBox("The recipe could not be shown completely.  The error was '" +
               std::string(e.what()) + "'.");
    }
    m_building = wasBuilding;
}

void VezoScript::buildGrid() {
    grid::Spread& g = *m_c.Xscript;
    if (m_layout.empty())
        LoadFieldLayout();
    g.SetReDraw(false);
    const int32_t active = g.ActiveRow();
    ClearGrid();
    const auto list = m_c.ExpListRS->Recordset();
    std::shared_ptr<dao::Recordset> clone = list ? list->Clone() : nullptr;
    if (!clone || (clone->Eof() && clone->Bof())) {
        g.SetReDraw(true);
        return;
    }
    g.SetMaxCols(columnCount);
    m_lineStart.fill(0);
    m_cellFields.Clear();
    clone->MoveFirst();
    m_lineCount = 0;
    int32_t r = 0;
    g.SetEditMode(false);
    const int16_t rowCnt = m_layout.size() > 1 ? m_layout[1].RowCnt : 2;
    bool templateLess = false;
    for (; !clone->Eof(); clone->MoveNext()) {
        ++m_lineCount;
        ++r;
        if (m_lineCount > 256)
            throw vb::Error(vb::errSubscriptOutOfRange, "A recipe shows at most 256 rows");
        m_lineStart[std::size_t(m_lineCount)] = int16_t(r);
        if (g.MaxRows() < r + rowCnt)
            g.SetMaxRows(r + rowCnt);
        g.SetCol(1);
        g.SetRow(r);
        g.SetCol2(columnCount - 1);
        g.SetRow2(g.MaxRows());
        g.SetBlockMode(true);
        g.SetLock(true);
        g.SetBlockMode(false);

        for (const FieldLayout& l : m_layout) {
            if (templateLess && l.Row == 3)
                continue;
            Fprop prop;
            prop.LineNum = m_lineCount;
            prop.Row = int16_t(r + l.Row - 1);
            prop.Col = l.Col;
            prop.BndFieldName = l.BndField;
            g.SetRow(prop.Row);
            g.SetCol(prop.Col);
            setUpLayoutCell(l, r, prop, *clone, templateLess);
            m_cellFields.Add(prop);
            g.SetRow(r + l.CapRow - 1);
            g.SetCol(l.Capcol);
            g.SetText(l.Caption);
            g.SetBackColor(uint32_t(l.CapColor));
            g.SetCellBorderColor(style::Black);
            g.SetCellBorderStyle(grid::BorderSolid);
            g.SetCellBorderType(l.CapBorder);
            g.DrawBorder();
        }

        const std::string funcType = text::field(*clone, "FuncType");
        std::string widthText, evChnlText;
        if (text::same(funcType, "UnScanned")) {
            for (int k = 1; k <= capture::schema::ParameterCount; ++k) {
                if (!text::same(text::field(*clone, ParameterField("O", k)), "Res#"))
                    continue;
                widthText =
                    DetWidthText(vb::CInt(clone->Fields()(ParameterField("OV", k))->Value()));
                evChnlText = style::EvPerChannel(widthText);
            }
        }
        const int32_t cols = longOf(clone->Fields()("Cols")->Value());
        if (clone->Fields()("Cols")->Value().isNull() || cols > capture::schema::ParameterCount)
            throw vb::Error(vb::errSubscriptOutOfRange, "A recipe row has at most 20 parameters");
        for (int k = 1; k <= cols; ++k) {
            const com::Variant caption = clone->Fields()(ParameterField("O", k))->Value();
            if (caption.isNull())
                continue;
            const std::string captionText = text::of(caption);
            g.SetRow(r + 1);
            g.SetCol(k + 1);
            if (text::same(captionText, "Det Width")) {
                g.SetText(widthText);
            } else if (text::same(captionText, "Ev/Chnl")) {
                g.SetText(evChnlText);
            } else if (text::same(captionText, "Scan Time")) {
                if (text::same(funcType, "UnScanned"))
                    CalcUnscannedTm(r + 1);
                else
                    CalcScannedTm(r + 1);
            } else {
                g.SetText(text::field(*clone, ParameterField("OV", k)));
            }
            g.SetRow(r + 1);
            g.SetCol(k + 1);
            g.SetCellBorderStyle(grid::BorderSolid);
            g.SetCellBorderType(grid::BorderOutline);
            g.DrawBorder();
            g.SetBackColor(style::White);
            Fprop prop;
            prop.Row = int16_t(r + 1);
            prop.Col = int16_t(k + 1);
            prop.Enabled = vb::True;
            prop.LineNum = m_lineCount;
            prop.BndFieldName = "OV" + std::to_string(k);
            prop.RSCntID = longOf(clone->Fields()("ID")->Value());
            prop.Locked = vb::False;
            m_cellFields.Add(prop);
            const bool locked = text::flag(*clone, ParameterField("P", k));
            g.SetLock(locked);
            g.SetForeColor(locked ? style::WorkspaceColor : style::Black);
            g.SetRow(r);
            g.SetText(captionText);
            g.SetBackColor(style::White);
            g.SetCellBorderStyle(grid::BorderSolid);
            g.SetCellBorderType(grid::BorderOutline);
            g.DrawBorder();
            g.SetLock(true);
        }
        r += 2;
        templateLess = false;
    }

    g.SetMaxRows(g.MaxRows() + 1);
    g.SetCol(1);
    g.SetRow(g.MaxRows());
    g.SetCol2(g.MaxCols());
    g.SetRow2(g.MaxRows());
    g.SetBlockMode(true);
    g.ClearBlock();
    g.SetLock(false);
    g.SetBlockMode(false);
    g.SetCol(6);
    g.SetText("END");
    g.SetCol(0);
    for (int32_t row = 1; row <= g.MaxRows(); ++row) {
        g.SetRow(row);
        g.SetText(" ");
    }
    for (int32_t n = 1; n <= m_lineCount; ++n) {
        g.SetRow(m_lineStart[std::size_t(n)]);
        g.SetText(std::to_string(n));
    }
    g.SetRow(2);
    g.SetCellType(grid::CellType::Button);
    g.SetTypeButtonColor(style::Yellow);
    m_curLine = 1;
    clone->MoveFirst();
    g.SetTopRow(1);
    for (int32_t c = 2; c <= columnCount; ++c)
        g.SetColWidth(c, g.MaxTextColWidth(c));
    g.SetActiveCell(1, active);
    entercell(active, 1);
    g.SetReDraw(true);
    m_lastExpLink = text::field(*clone, "experimentlink");
    const int32_t block = int32_t(com::roundHalfEven((active + 1) / 3.0));
    FillScnTmAry(3 * block - 1);
    repaintTimes();
}

void VezoScript::moverecord(int32_t line) {
    try {
        if (line > 500 || m_lineCount <= 0 || line == m_curLine)
            return;
        grid::Spread& g = *m_c.Xscript;
        const int32_t previous = m_curLine;
        g.SetRow(LineStart(m_curLine) + 1);
        g.SetCol(0);
        g.SetTypeButtonColor(style::LightGrey);
        g.SetRow(LineStart(line) + 1);
        g.SetCellType(grid::CellType::Button);
        g.SetTypeButtonColor(style::Yellow);
        m_curLine = int16_t(line);
        if (line > 256 || line < 0)
            throw vb::Error(vb::errSubscriptOutOfRange);
        const int32_t first = LineStart(line);
        if (!g.IsCellVisible(1, first) && !g.IsCellVisible(1, first + 1)) {
            if (line > previous)
                g.SetTopRow(std::max(first + 1 - g.VisibleRows() + 1, 1));
            else
                g.SetTopRow(std::max(first, 1));
        }
        g.SetRow(first + 1);
        g.SetCol(1);
    } catch (const std::exception&) { // the marker's move fails silently
    }
}

void VezoScript::RefreshList() {
    BuildGrid();
}

} // namespace capture::recipe
