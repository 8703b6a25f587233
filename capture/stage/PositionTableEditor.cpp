#include "capture/stage/PositionTableEditor.h"

#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/stage/MotionPanel.h"
#include "capture/stage/NotifyScope.h"
#include "capture/stage/StageState.h"
#include "capture/stage/StageUnits.h"
#include "capture/stage/StageWindows.h"
#include "capture/templates/TemplateEditor.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cstdio>

namespace capture::stage {

namespace {

using capture::schema::OpenQuery;
using capture::schema::TextOf;

PositionTableEditor*& loadedEditor() {
    static PositionTableEditor* editor = nullptr;
    return editor;
}

constexpr const char* LastRecordMessage = "You may not delete the last record.";
constexpr const char* DefaultDeleteMessage =
    "You can NOT use [Delete] with the 'Default' table.  Consider using [CLEAR].  \nThis will "
    "clear all rows from the position table.  The 'Default' table can\nbe cleared and reused "
    "when positions are not fixed.";
constexpr const char* MissingRecipesQuestion =
    " You must have a recipe assigned to each row in position table before collecting data with "
    "the table.\nYou have missing recipes.  Select [OK] if you want to close table to create or "
    "modify recipes.\nSelect [Cancel] if you want to cancel closing the table and then assign the "
    "missing recipes.";
constexpr const char* MissingRecipesTitle = "Plese be sure all positions have Resipes assigned.";
constexpr const char* EmptyNameMessage = "Please enter a name for the new table.";
constexpr const char* NotANumberMessage = "A coordinate must be a number.";

} // namespace

PositionTableEditor::PositionTableEditor(std::shared_ptr<dao::Database> project)
    : m_db(std::move(project)) {
    m_grid.SetMaxCols(ColSort);
    m_grid.SetMaxRows(0);
    m_grid.Change.add([this](int32_t col, int32_t row) { gridChanged(col, row); });
    m_grid.Click.add([this](int32_t col, int32_t row) {
        if (col == 0 && row >= 1)
            RowNumberClick(row);
    });
    loadedEditor() = this;
    m_mark.loaded();
}

PositionTableEditor::~PositionTableEditor() {
    if (loadedEditor() == this)
        loadedEditor() = nullptr;
}

PositionTableEditor* PositionTableEditor::loaded() {
    return loadedEditor();
}

template <typename F> void PositionTableEditor::guarded(F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        MsgBox(e.what());
    }
}

// --- opening and closing

void PositionTableEditor::Form_Load() {
    NotifyScope notify(m_notifyDepth, Changed);
    m_cancelled = false;
    guarded([&] {
        auto recipes = OpenQuery(*m_db, "qryRecipeList", {}, dao::dbOpenSnapshot);
        for (; !recipes->Eof(); recipes->MoveNext())
            m_recipes.push_back(TextOf(recipes->Fields()("project name")->Value()) + ":" +
                                TextOf(recipes->Fields()("experiment name")->Value()));
    });
    m_busy = true;
    m_headerSnapshot = PosTblUtilities::PositionHeaders(*m_db);
    m_rowSnapshot = PosTblUtilities::PositionRows(*m_db);
    m_headers = readHeaders();
    if (m_headers.empty()) {
        auto t = m_db->OpenRecordset(capture::schema::TemplateTable, dao::dbOpenTable);
        t->AddNew();
        t->Fields()("TemplateType")->SetValue(com::Variant(PositionTableType));
        t->Fields()("templateName")->SetValue(com::Variant(DefaultTableName));
        t->Fields()("o1")->SetValue(com::Variant("Recipe"));
        t->Fields()("o2")->SetValue(com::Variant("Positions"));
        t->Update();
        m_headers = readHeaders();
    }
    updateNextName();
    showTable(findHeader(DefaultTableName) ? DefaultTableName : m_headers.front().name);
    if (MotionPanel* panel = MotionPanel::loaded()) {
        const std::string& tag = panel->cmdJoystickFn().tag;
        if (tag == "True" || tag == "False")
            SetStepModeLabel(tag == "False");
        panel->SetAngleSetUpEnabled(true);
    }
    stageWindows().DoEvents();
    selectRow(1);
    m_busy = false;
}

void PositionTableEditor::SetCcontrol(grid::Spread* grid) {
    NotifyScope notify(m_notifyDepth, Changed);
    m_opener = grid;
    if (!grid)
        return;
    const std::string name = grid->Text();
    if (!name.empty() && findHeader(name))
        guarded([&] { ChooseTable(findHeader(name)->name); });
}

bool PositionTableEditor::Close() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (m_unloaded)
        return true;
    m_grid.SetEditMode(false);
    if (!m_cancelled) {
        CheckRecipes();
        if (m_recipesOption.tag == "Empty" &&
            MessageBox(MissingRecipesQuestion, MissingRecipesTitle, MB_OKCANCEL) != IDOK)
            return false;
        m_grid.SetActiveCell(ColX, 1);
        if (m_opener && !m_tableName.empty()) {
            std::string list;
            for (const Header& h : m_headers)
                list += h.name + "\t";
            m_opener->SetRow(m_cRow);
            m_opener->SetCol(m_cCol);
            m_opener->SetTypeComboBoxList(list);
            m_opener->SetText(m_tableName);
        }
    }
    unload();
    return true;
}

void PositionTableEditor::cmdCancel_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    try {
        PosTblUtilities::RestoreAll(*m_db, m_headerSnapshot, m_rowSnapshot);
    } catch (const std::exception& e) {
        // Nothing was restored and nothing was lost: the tables stay as edited.
        MsgBox("The position tables could not be restored: " + std::string(e.what()));
        return;
    }
    m_cancelled = true;
    Close();
}

void PositionTableEditor::unload() {
    if (MotionPanel* panel = MotionPanel::loaded())
        panel->SetAngleSetUpEnabled(false);
    m_unloaded = true;
    if (loadedEditor() == this)
        loadedEditor() = nullptr;
    m_mark.unloaded();
    Unloaded.fire();
}

// --- tables

std::vector<PositionTableEditor::Header> PositionTableEditor::readHeaders() const {
    std::vector<Header> headers;
    auto rs = OpenQuery(*m_db, "qryPositionHeaders", {}, dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        auto f = rs->Fields();
        headers.push_back({vb::CLng(f("ID")->Value()), TextOf(f("templateName")->Value()),
                           TextOf(f("Xms")->Value()), TextOf(f("Rms")->Value())});
    }
    return headers;
}

const PositionTableEditor::Header* PositionTableEditor::findHeader(const std::string& name) const {
    for (const Header& h : m_headers)
        if (com::equalsNoCase(h.name, name))
            return &h;
    return nullptr;
}

void PositionTableEditor::rereadHeaders() {
    m_headers = readHeaders();
    updateNextName();
}

std::vector<std::string> PositionTableEditor::TableNames() const {
    std::vector<std::string> names;
    for (const Header& h : m_headers)
        names.push_back(h.name);
    return names;
}

void PositionTableEditor::updateNextName() {
    m_nextName = "Table " + std::to_string(m_headers.size() + 1);
}

void PositionTableEditor::ChooseTable(const std::string& name) {
    NotifyScope notify(m_notifyDepth, Changed);
    guarded([&] { showTable(name); });
}

void PositionTableEditor::showTable(const std::string& name) {
    m_tableName = name;
    readRows();
    FormatPosGrid();
    selectRow(1); // a table is shown from its first row
    const Header* header = findHeader(name);
    m_headerKey = header ? header->key : 0;
    m_headerXms = header ? header->xms : "MM";
    m_headerRms = header ? header->rms : "DEG";
    SetXYZDecimals(m_headerXms);
    SetRDecimals(m_headerRms);
    ApplyTableUnits();
}

void PositionTableEditor::readRows() {
    m_rowKeys.clear();
    auto rs = OpenQuery(*m_db, "qryPositionTable", {{"tname", com::Variant(m_tableName)}},
                        dao::dbOpenSnapshot);
    struct Row {
        std::string position, recipe, table, sort;
        double x, y, z, r;
    };
    std::vector<Row> rows;
    const auto number = [](const com::Variant& v) {
        return v.isNull() || v.isEmpty() ? 0.0 : vb::CDbl(v);
    };
    for (; !rs->Eof(); rs->MoveNext()) {
        auto f = rs->Fields();
        m_rowKeys.push_back(vb::CLng(f("ID")->Value()));
        rows.push_back({TextOf(f("position")->Value()), TextOf(f("Recipe")->Value()),
                        TextOf(f("tableName")->Value()), TextOf(f("Sort")->Value()),
                        number(f("X")->Value()), number(f("Y")->Value()), number(f("Z")->Value()),
                        number(f("R")->Value())});
    }
    m_grid.SetReDraw(false);
    m_grid.SetMaxRows(int32_t(rows.size()));
    static constexpr const char* captions[] = {"",  "Position", "Recipe",    "X",   "Y",
                                               "Z", "R",        "TableName", "Sort"};
    for (int32_t col = 0; col <= ColSort; ++col) {
        m_grid.SetCol(col);
        m_grid.SetRow(0);
        m_grid.SetText(captions[col]);
    }
    for (int32_t i = 0; i < int32_t(rows.size()); ++i) {
        const Row& row = rows[std::size_t(i)];
        const int32_t r = i + 1;
        const auto put = [&](int32_t col, const std::string& text) {
            m_grid.SetCol(col);
            m_grid.SetRow(r);
            m_grid.SetText(text);
        };
        put(0, std::to_string(r));
        put(ColPosition, row.position);
        put(ColRecipe, row.recipe);
        writeCell(ColX, r, row.x, m_xyzDecimals);
        writeCell(ColY, r, row.y, m_xyzDecimals);
        writeCell(ColZ, r, row.z, m_xyzDecimals);
        writeCell(ColR, r, row.r, m_rDecimals);
        put(ColTableName, row.table);
        put(ColSort, row.sort);
    }
    m_grid.SetReDraw(true);
}

void PositionTableEditor::writeCell(int32_t col, int32_t row, double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value == 0 ? 0.0 : value);
    m_grid.SetCol(col);
    m_grid.SetRow(row);
    m_grid.SetText(text);
}

std::string PositionTableEditor::cellText(int32_t col, int32_t row) const {
    return m_grid.CellAt(col, row).text;
}

void PositionTableEditor::FormatPosGrid() {
    m_grid.SetMaxCols(ColSort);
    std::string list;
    for (const std::string& recipe : m_recipes)
        list += recipe + "\t";
    for (int32_t row = 1; row <= m_grid.MaxRows(); ++row) {
        m_grid.SetCol(ColRecipe);
        m_grid.SetRow(row);
        m_grid.SetCellType(grid::CellType::ComboBox);
        m_grid.SetTypeComboBoxList(list);
        for (const int32_t col : {int32_t(0), int32_t(ColTableName), int32_t(ColSort)}) {
            m_grid.SetCol(col);
            m_grid.SetLock(true);
        }
    }
    const bool recipes = m_recipesMode;
    m_grid.SetColWidth(0, 4); // the row numbers
    m_grid.SetColWidth(ColPosition, recipes ? 18 : 0);
    m_grid.SetColWidth(ColRecipe, recipes ? 18 : 0);
    for (int32_t col = ColX; col <= ColR; ++col)
        m_grid.SetColWidth(col, recipes ? 5 : 8);
    m_grid.SetColWidth(ColTableName, 0);
    m_grid.SetColWidth(ColSort, 0);
}

void PositionTableEditor::SetCellSize() {
    try {
        const bool recipes = m_recipesMode;
        const double widths[] = {recipes ? 18.0 : 0.0, recipes ? 18.0 : 0.0};
        m_grid.SetColWidth(ColPosition, widths[0]);
        m_grid.SetColWidth(ColRecipe, widths[1]);
        for (int32_t col = ColX; col <= ColR; ++col)
            m_grid.SetColWidth(col, recipes ? 7 : 8);
        m_place = recipes ? Place{6250, 5025, 9000, 6090} : Place{9975, 5025, 5310, 6090};
        m_grid.SetMaxCols(ColSort);
    } catch (const std::exception& e) {
        const std::string text = std::string("VEZO: SetCellSize: ") + e.what();
        stageWindows().LogEvent(text);
        MsgBox(text);
    }
}

void PositionTableEditor::optEntTbl_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    m_recipesMode = false;
    m_grid.SetActiveCell(ColX, m_grid.ActiveRow());
    SetCellSize();
}

void PositionTableEditor::optEntResipe_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    m_recipesMode = true;
    m_grid.SetActiveCell(ColPosition, m_grid.ActiveRow());
    SetCellSize();
}

void PositionTableEditor::selectRow(int32_t row) {
    m_grid.SetActiveCell(m_recipesMode ? ColPosition : ColX, row);
}

std::string PositionTableEditor::proposeName() const {
    int n = int(m_headers.size()) + 1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string digits = std::to_string(n);
        const bool used = std::any_of(m_headers.begin(), m_headers.end(), [&](const Header& h) {
            return h.name.find(digits) != std::string::npos;
        });
        if (!used)
            break;
        ++n;
    }
    return "Table " + std::to_string(n);
}

void PositionTableEditor::cmdNewTbl_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    guarded([&] {
        m_nextName = proposeName();
        TableNameForm form;
        form.text = m_nextName;
        for (;;) {
            form.answer = form.text;
            form.shown();
            stageWindows().ShowModal(form);
            m_nextName = form.answer;
            if (com::equalsNoCase(m_nextName, "Abort"))
                return;
            if (m_nextName.find_first_not_of(' ') == std::string::npos) {
                MsgBox(EmptyNameMessage);
                continue;
            }
            if (!findHeader(m_nextName))
                break;
            MsgBox("The name " + m_nextName +
                   " already exist.  The Name is not case sensitive. Please choose a new name.");
            form.text = m_nextName;
        }
        const std::string name = m_nextName;
        dao::inTransaction(*m_db, [&] {
            auto rows = m_db->OpenRecordset(capture::schema::PositionTable, dao::dbOpenTable);
            rows->AddNew();
            rows->Fields()("tableName")->SetValue(com::Variant(name));
            for (const char* axis : {"X", "Y", "Z", "R"})
                rows->Fields()(axis)->SetValue(com::Variant(0.0));
            rows->Update();
            auto t = m_db->OpenRecordset(capture::schema::TemplateTable, dao::dbOpenTable);
            t->AddNew();
            t->Fields()("TemplateType")->SetValue(com::Variant(PositionTableType));
            t->Fields()("templateName")->SetValue(com::Variant(name));
            t->Fields()("CreateDate")->SetValue(com::Variant(capture::templates::Today()));
            t->Fields()("o1")->SetValue(com::Variant("Recipe"));
            t->Fields()("o2")->SetValue(com::Variant("Positions"));
            for (const char* empty : {"o3", "ov1", "ov2", "ov3"})
                t->Fields()(empty)->SetValue(com::Variant(""));
            t->Update();
        });
        m_tableName = name;
        rereadHeaders();
        showTable(name);
        if (RowCount() >= 1)
            storeRow(1, {{"position", com::Variant("1")}});
        readRows();
        FormatPosGrid();
        selectRow(1);
        CheckRecipes();
    });
}

void PositionTableEditor::cmdDelTbl_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (com::equalsNoCase(m_tableName, DefaultTableName)) {
        MsgBox(DefaultDeleteMessage);
        return;
    }
    guarded([&] {
        const Header* header = findHeader(m_tableName);
        if (!header)
            return;
        const auto at = std::size_t(header - m_headers.data());
        const std::string shown =
            at > 0 ? m_headers[at - 1].name
                   : (m_headers.size() > 1 ? m_headers[at + 1].name : std::string());
        const int32_t key = header->key;
        const std::string deleted = m_tableName;
        dao::inTransaction(*m_db, [&] {
            auto rows = OpenQuery(*m_db, "qryPositionTable", {{"tname", com::Variant(deleted)}});
            for (; !rows->Eof(); rows->MoveNext())
                rows->Delete();
            auto t = OpenQuery(*m_db, "qryTemplateById", {{"tid", com::Variant(LONG(key))}});
            if (!t->Eof())
                t->Delete();
        });
        rereadHeaders();
        if (!shown.empty())
            showTable(shown);
    });
}

void PositionTableEditor::cmdClearTbl_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (RowCount() == 1) {
        MsgBox(LastRecordMessage);
        return;
    }
    if (RowCount() == 0)
        return; // nothing to clear
    guarded([&] {
        dao::inTransaction(*m_db, [&] {
            storeRow(1, {{"position", com::Variant("1")},
                         {"Sort", com::Variant(LONG(1))},
                         {"Recipe", com::Variant(" ")},
                         {"X", com::Variant(0.0)},
                         {"Y", com::Variant(0.0)},
                         {"Z", com::Variant(0.0)},
                         {"R", com::Variant(0.0)}});
            for (std::size_t i = 1; i < m_rowKeys.size(); ++i) {
                auto row = OpenQuery(*m_db, "qryPositionRowById",
                                     {{"pid", com::Variant(LONG(m_rowKeys[i]))}});
                if (!row->Eof())
                    row->Delete();
            }
        });
        readRows();
        FormatPosGrid();
        selectRow(1);
    });
}

// --- rows

void PositionTableEditor::storeRow(
    int32_t row, const std::vector<std::pair<const char*, com::Variant>>& values) {
    if (row < 1 || row > RowCount())
        return;
    auto rs = OpenQuery(*m_db, "qryPositionRowById",
                        {{"pid", com::Variant(LONG(m_rowKeys[std::size_t(row - 1)]))}});
    if (rs->Eof())
        return;
    rs->Edit();
    for (const auto& [field, value] : values)
        rs->Fields()(field)->SetValue(value);
    rs->Update();
}

void PositionTableEditor::gridChanged(int32_t col, int32_t row) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (row < 1 || row > RowCount())
        return;
    guarded([&] {
        const std::string text = cellText(col, row);
        if (col == ColPosition) {
            storeRow(row, {{"position", com::Variant(text)}});
        } else if (col == ColRecipe) {
            // Only an entry of the recipe list is taken; the single blank of a cleared row too.
            const bool listed =
                text.empty() || text == " " ||
                std::find(m_recipes.begin(), m_recipes.end(), text) != m_recipes.end();
            if (listed) {
                storeRow(row, {{"Recipe", com::Variant(text)}});
            } else {
                readRows();
                FormatPosGrid();
            }
            CheckRecipes();
        } else if (col >= ColX && col <= ColR) {
            static constexpr const char* fields[] = {"X", "Y", "Z", "R"};
            double value = 0;
            try {
                value = vb::CDbl(com::Variant(text));
            } catch (const std::exception&) {
                MsgBox(NotANumberMessage);
                readRows();
                FormatPosGrid();
                return;
            }
            storeRow(row, {{fields[col - ColX], com::Variant(value)}});
        }
    });
}

void PositionTableEditor::AddPosition(double x, double y, double z, double r) {
    NotifyScope notify(m_notifyDepth, Changed);
    guarded([&] {
        const int32_t n = RowCount();
        const int32_t active = m_grid.ActiveRow();
        if (active >= 1 && active <= n)
            storeRow(active, {{"position", com::Variant(cellText(ColPosition, active))},
                              {"Recipe", com::Variant(cellText(ColRecipe, active))}});
        stageWindows().DoEvents();
        auto rows = m_db->OpenRecordset(capture::schema::PositionTable, dao::dbOpenTable);
        rows->AddNew();
        auto f = rows->Fields();
        f("tableName")->SetValue(com::Variant(m_tableName));
        f("position")->SetValue(com::Variant(std::to_string(n + 1)));
        f("Sort")->SetValue(com::Variant(LONG(n + 1)));
        f("X")->SetValue(com::Variant(x));
        f("Y")->SetValue(com::Variant(y));
        f("Z")->SetValue(com::Variant(z));
        f("R")->SetValue(com::Variant(r));
        rows->Update();
        readRows();
        FormatPosGrid();
        selectRow(RowCount());
        CheckRecipes();
    });
}

void PositionTableEditor::cmdDelPos_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (RowCount() == 1) {
        MsgBox(LastRecordMessage);
        return;
    }
    const int32_t m = RowCount();
    int32_t a = m_grid.ActiveRow();
    if (m == 0 || a < 1 || a > m)
        return;
    guarded([&] {
        dao::inTransaction(*m_db, [&] {
            for (int32_t row = a + 1; row <= m; ++row)
                storeRow(row, {{"Sort", com::Variant(LONG(row - 1))}});
            auto rs = OpenQuery(*m_db, "qryPositionRowById",
                                {{"pid", com::Variant(LONG(m_rowKeys[std::size_t(a - 1)]))}});
            if (!rs->Eof())
                rs->Delete();
        });
        if (a == m)
            a = a - 1;
        readRows();
        FormatPosGrid();
        selectRow(a);
        CheckRecipes();
    });
}

void PositionTableEditor::moveRow(int step) {
    NotifyScope notify(m_notifyDepth, Changed);
    const int32_t n = RowCount();
    if (n < 2) {
        FormatPosGrid();
        return;
    }
    const int32_t active = std::clamp(m_grid.ActiveRow(), 1, n);
    const int32_t other = active + step;
    if (other < 1 || other > n) {
        selectRow(active);
        return;
    }
    guarded([&] {
        dao::inTransaction(*m_db, [&] {
            storeRow(active, {{"Sort", com::Variant(LONG(other))}});
            storeRow(other, {{"Sort", com::Variant(LONG(active))}});
        });
        readRows();
        FormatPosGrid();
        selectRow(other);
    });
}

void PositionTableEditor::CheckRecipes() {
    NotifyScope notify(m_notifyDepth, Changed);
    for (int32_t row = 1; row <= m_grid.MaxRows(); ++row) {
        if (cellText(ColRecipe, row).empty()) {
            m_recipesOption.backColor = ColorYellow;
            m_recipesOption.tag = "Empty";
            return;
        }
    }
    m_recipesOption.backColor = ColorButtonFace;
    m_recipesOption.tag = "OK";
}

// --- measurement systems of the shown table

void PositionTableEditor::SetXYZDecimals(const std::string& system) {
    if (const auto decimals = XyzDecimals(system))
        m_xyzDecimals = *decimals;
}

void PositionTableEditor::SetRDecimals(const std::string& system) {
    if (IsTiltMode(system)) {
        stage().strTiltMode = system;
        m_tableRSystem = "TILT";
        m_rDecimals = 0;
        return;
    }
    if (const auto decimals = RDecimals(system)) {
        m_tableRSystem = system;
        m_rDecimals = *decimals;
    }
}

void PositionTableEditor::ApplyTableUnits() {
    StageState& s = stage();
    if (!s.flgMotorsOn) {
        MsgBox(MotorsOffNotice);
        return;
    }
    MotionPanel* panel = MotionPanel::loaded();
    if (!panel)
        return;
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    if (s.flgRInstalled)
        panel->InputMsr(upper(m_tableRSystem));
    if (s.flgXInstalled || (!s.flgYInstalled && s.flgZInstalled))
        panel->InputMsxyz(upper(m_headerXms));
}

} // namespace capture::stage
