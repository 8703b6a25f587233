// The row commands of the recipe (add, delete, clear, select up and down, move up and down), the
// marker following the row list, and the parameter fields the change handling adds.
#include "capture/globals/basDeclares.h"
#include "capture/recipe/RecipeGridStyle.h"
#include "capture/recipe/RecipeText.h"
#include "capture/recipe/VezoScript.h"
#include "capture/schema/CaptureLayout.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

namespace capture::recipe {

using capture::schema::ParameterField;

namespace {

int32_t sortOf(dao::Recordset& rs) {
    const com::Variant sort = rs.Fields()("Sort")->Value();
    return sort.isNull() ? 0 : vb::CLng(sort);
}

} // namespace

void VezoScript::closingStep() {
    MarkDirty(tabKind(), true);
    // The grid takes the keyboard focus: its window follows the active cell.
}

void VezoScript::selectMarkedRow() {
    m_c.Xscript->SetActiveCell(1, 3 * m_curLine - 1);
}

// Moves the row list to the row of that position in the order (Sort); false when none has it.
bool VezoScript::findSort(dao::Recordset& rs, int32_t sort) {
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        if (sortOf(rs) == sort)
            return true;
    return false;
}

void VezoScript::ExpListAddnew() {
    m_inListEdit = true;
    DataControl* list = m_c.ExpListRS;
    if (!list || !list->Recordset()) {
        m_inListEdit = false;
        return;
    }
    try {
        const int32_t a = list->RecordCount();
        const com::Variant link = m_c.ExperimentRS->Recordset()->Fields()("ID")->Value();
        auto rs = list->Recordset();
        rs->AddNew();
        rs->Fields()("experimentlink")->SetValue(link);
        rs->Fields()("Sort")->SetValue(com::Variant(LONG(a + 1)));
        rs->Fields()("Rows")->SetValue(com::Variant(LONG(0)));
        rs->Fields()("Cols")->SetValue(com::Variant(LONG(0)));
        rs->Update();
        list->Refresh();
        m_lastExpLink.clear();
        BuildGrid();
        auto copy = list->Recordset()->Clone();
        const bool found = a > 0 && findSort(*copy, a);
        m_inListEdit = false;
        if (found) {
            list->SetAbsolutePosition(a - 1);
            selectMarkedRow();
        }
    } catch (const std::exception&) {
        MsgBox("Select a recipe in recipe mode.   Then edit to obtain desired MRS table.");
        m_inListEdit = false;
    }
}

void VezoScript::NewBtn_Click() {
    ExpListAddnew();
    closingStep();
}

void VezoScript::deleteCurrentRow() {
    DataControl* list = m_c.ExpListRS;
    m_inListEdit = true;
    const int32_t p = list->AbsolutePosition();
    auto rs = list->Recordset();
    const int32_t id = rs->Fields()("ID")->Value().toLong();
    dao::inTransaction(*m_programdb, [&] {
        auto rows = list->Recordset()->Clone();
        int32_t position = 0;
        for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext(), ++position) {
            if (position <= p)
                continue;
            rows->Edit();
            rows->Fields()("Sort")->SetValue(com::Variant(LONG(position)));
            rows->Update();
        }
        for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext())
            if (rows->Fields()("ID")->Value().toLong() == id) {
                rows->Delete();
                break;
            }
    });
    list->Refresh();
    BuildGrid();
    auto rows = list->Recordset()->Clone();
    const bool found = findSort(*rows, p + 1);
    m_inListEdit = false;
    if (!found) {
        m_c.Xscript->SetActiveCell(6, m_c.Xscript->MaxRows());
        list->MoveLast();
    } else {
        list->SetAbsolutePosition(p);
        selectMarkedRow();
    }
}

void VezoScript::delBtn_Click() {
    grid::Spread& g = *m_c.Xscript;
    if (g.ActiveRow() == g.MaxRows()) {
        MsgBox("You may not delete the end line.  Action aborted.");
        return;
    }
    DataControl* list = m_c.ExpListRS;
    if (!list || list->RecordCount() < 2 || !list->HasCurrent())
        return;
    deleteCurrentRow();
    closingStep();
}

void VezoScript::DupBtn_Click() {
    DataControl* list = m_c.ExpListRS;
    if (!list || list->RecordCount() < 2)
        return;
    while (m_c.Xscript->MaxRows() > 4 && list->HasCurrent())
        deleteCurrentRow();
    closingStep();
}

void VezoScript::UpBtn_Click() {
    DataControl* list = m_c.ExpListRS;
    if (list && list->Recordset()) {
        if (!list->HasCurrent())
            list->MoveFirst();
        if (!list->IsFirst()) {
            m_c.Xscript->SetEditMode(false);
            list->MovePrevious();
            selectMarkedRow();
        }
    }
    closingStep();
}

void VezoScript::DownBtn_Click() {
    DataControl* list = m_c.ExpListRS;
    m_c.Xscript->SetEditMode(false);
    if (list && list->HasCurrent() && !list->IsLast()) {
        list->MoveNext();
        selectMarkedRow();
    }
    closingStep();
}

void VezoScript::swapRows(bool up) {
    DataControl* list = m_c.ExpListRS;
    if (!list || !list->HasCurrent() || (up ? list->IsFirst() : list->IsLast()))
        return;
    const int32_t p = list->AbsolutePosition();
    const int32_t q = up ? p - 1 : p + 1;
    int32_t moved = 0;
    dao::inTransaction(*m_programdb, [&] {
        auto rows = list->Recordset()->Clone();
        rows->MoveFirst();
        for (int32_t i = 0; i < std::min(p, q); ++i)
            rows->MoveNext();
        const int32_t first = sortOf(*rows);
        const dao::Bookmark firstRow = rows->Bookmark();
        rows->MoveNext();
        const int32_t second = sortOf(*rows);
        rows->Edit();
        rows->Fields()("Sort")->SetValue(com::Variant(LONG(first)));
        rows->Update();
        rows->SetBookmark(firstRow);
        rows->Edit();
        rows->Fields()("Sort")->SetValue(com::Variant(LONG(second)));
        rows->Update();
        moved = up ? first : second;
    });
    list->Refresh();
    BuildGrid();
    auto rows = list->Recordset()->Clone();
    if (findSort(*rows, moved))
        list->SetAbsolutePosition(q);
    // Moving rows changes the recipe.
    MarkDirty(tabKind(), true);
}

void VezoScript::MUP_Click() {
    swapRows(true);
}

void VezoScript::MDN_Click() {
    swapRows(false);
}

void VezoScript::ExpListRS_Reposition() {
    try {
        if (m_inListEdit)
            return;
        DataControl* list = m_c.ExpListRS;
        if (!list || !list->HasCurrent())
            return;
        auto rs = list->Recordset();
        const com::Variant link = rs->Fields()("experimentlink")->Value();
        if (link.isNull())
            return;
        const std::string text = text::of(basDeclares::Nz(link, com::Variant("")));
        if (text != m_lastExpLink) {
            m_lastExpLink = text;
            return;
        }
        const int32_t position = list->AbsolutePosition();
        if (m_curLine != position + 1)
            moverecord(position + 1);
    } catch (const std::exception&) { // the reaction ignores its failures
    }
}

void VezoScript::OXscript_Click(int32_t col, int32_t row) {
    if (col != 0 || row < 1 || row > 3 * m_lineCount)
        return;
    const int32_t k = (row - 1) / 3;
    if (m_c.ExpListRS)
        m_c.ExpListRS->SetAbsolutePosition(k);
    m_c.Xscript->SetActiveCell(1, 3 * k + 2);
    FillScnTmAry(3 * k + 2);
}

void VezoScript::AddParamField(int32_t valueRow, int32_t col, const std::string& caption,
                               const std::string& value, int n) {
    grid::Spread& g = *m_c.Xscript;
    auto rs = m_c.ExpListRS->Recordset();
    rs->Edit();
    g.SetCol(col);
    g.SetRow(valueRow - 1);
    g.SetText(caption);
    rs->Fields()(ParameterField("o", n))->SetValue(com::Variant(caption));
    g.SetBackColor(style::White);
    g.SetColWidth(col, g.MaxTextColWidth(col));
    g.SetCellBorderStyle(grid::BorderSolid);
    g.SetCellBorderType(15);
    g.DrawBorder();
    g.SetLock(true);
    g.SetRow(valueRow);
    g.DrawBorder();
    g.SetBackColor(style::White);
    Fprop prop;
    prop.Row = int16_t(valueRow);
    prop.Col = int16_t(col);
    prop.Enabled = vb::True;
    prop.BndFieldName = "OV" + std::to_string(n);
    prop.Locked = vb::False;
    prop.LineNum = m_curLine;
    m_cellFields.Add(prop);
    g.SetCellType(grid::CellType::Edit);
    g.SetTypeMaxEditLen(60);
    g.SetText(value);
    rs->Fields()(ParameterField("ov", n))->SetValue(com::Variant(value));
    const com::Variant cols = rs->Fields()("Cols")->Value();
    if (cols.isNull() || vb::CLng(cols) < n)
        rs->Fields()("Cols")->SetValue(com::Variant(LONG(n)));
    g.SetLock(false);
    rs->Update();
}

} // namespace capture::recipe
