/*
 * Browses and edits the stored templates of one type. Open loads their IDs, and show reads the row
 * at a position into two maps, one as stored and one as displayed. SetField alters the displayed
 * map and notes the field as edited; saveChanges writes the noted fields and reads the row again.
 * Navigation, New, Paste and Close first call storeRelated and then saveChanges, and stop if
 * either fails. Derived editors join in through virtual hooks, some of them called inside the save
 * and delete transactions.
 */
#include "capture/templates/TemplateEditor.h"

#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/OleDate.h"
#include "platform/dao/Dao.h"
#include "platform/grid/Spread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cmath>

namespace capture::templates {

namespace {

using capture::schema::OpenQuery;
using capture::schema::ParameterField;
using capture::schema::TextOf;

bool isTrue(const VARIANT& value) {
    return value.vt != VT_NULL && value.vt != VT_EMPTY && vb::CBool(value);
}

// The value of a field of a row read into a map, names compared without regard to case.
com::Variant valueIn(const std::map<std::string, com::Variant>& row, const std::string& name) {
    // The map's own lookup respects case, so entries are compared one by one. An absent field
    // reads as Null.
    for (const auto& [field, value] : row)
        if (com::equalsNoCase(field, name))
            return value;
    return com::Variant::null();
}

bool sameName(const VARIANT& a, const std::string& b) {
    return a.vt != VT_NULL && com::equalsNoCase(TextOf(a), b);
}

// The names of the bound fields an editor shows.
std::vector<std::string> boundFields(const EditorDefinition& definition) {
    // Locked and default are left out, so SetField cannot reach them. captions is a count, while
    // values and flags list the field numbers themselves.
    std::vector<std::string> names{"templateName", "CreateDate", "LastModified", "comment"};
    for (int n = 1; n <= definition.captions; ++n)
        names.push_back(ParameterField("o", n));
    for (const int n : definition.values)
        names.push_back(ParameterField("ov", n));
    for (const int n : definition.flags)
        names.push_back(ParameterField("s", n));
    return names;
}

} // namespace

DATE Today() {
    return std::floor(com::now());
}

// The definition is held by reference and must outlive the editor. No template is read until Open.
TemplateEditor::TemplateEditor(const EditorDefinition& definition,
                               std::shared_ptr<dao::Database> project)
    : m_definition(definition), m_db(std::move(project)) {}

TemplateEditor::~TemplateEditor() = default;

void TemplateEditor::Open() {
    reloadSet();
    if (m_ids.empty()) {
        addrec();
        m_caption = "New Record";
        changed();
        return;
    }
    show(0);
}

// m_position is left as it was and may no longer fit the new set, so show must follow.
void TemplateEditor::reloadSet() {
    m_ids.clear();
    auto set = OpenQuery(*m_db, "qrytemplateSet",
                         {{"tparm", com::Variant(m_definition.templateType)}}, dao::dbOpenSnapshot);
    for (; !set->Eof(); set->MoveNext())
        m_ids.push_back(set->Fields()("ID")->Value().toLong());
}

std::optional<int32_t> TemplateEditor::currentId() const {
    if (m_position < 0 || m_position >= Count())
        return std::nullopt;
    return m_ids[std::size_t(m_position)];
}

// Does not save, so callers settle pending edits first. The order matters: lock and default state
// come from the fields just read, templateShown may need the template's name, and Changed fires
// once all is in place.
void TemplateEditor::show(int32_t position) {
    // The empty set is handled apart because clamp needs a lower limit no greater than the upper,
    // which would be -1.
    m_position = m_ids.empty() ? -1 : std::clamp(position, 0, Count() - 1);
    readCurrent();
    applyLockState();
    m_caption = m_position < 0 ? "0 of 0"
                               : std::to_string(m_position + 1) + " of " + std::to_string(Count());
    templateShown();
    changed();
}

// Unsaved field edits are lost here. With no current template, or when its row is gone, every
// field reads as Null.
void TemplateEditor::readCurrent() {
    m_stored.clear();
    m_edited.clear();
    if (const auto id = currentId()) {
        auto row = OpenQuery(*m_db, "qryTemplateById", {{"tid", com::Variant(LONG(*id))}});
        if (!row->Eof()) {
            auto fields = row->Fields();
            for (int32_t i = 0; i < fields.Count(); ++i)
                m_stored[fields(i)->Name()] = fields(i)->Value();
        }
    }
    m_shown = m_stored;
}

void TemplateEditor::applyLockState() {
    const bool locked = isTrue(Field("Locked"));
    // An editor without a lock button ignores a stored Locked value and stays editable.
    if (m_definition.lock != LockButton::None) {
        m_lockPressed = m_position >= 0 && locked;
        m_fieldsLocked = m_lockPressed;
    }
    if (m_definition.defaultButton)
        m_defaultText = isTrue(Field("default")) ? "Yes" : "No";
}

com::Variant TemplateEditor::Field(const std::string& name) const {
    return valueIn(m_shown, name);
}

void TemplateEditor::SetField(const std::string& name, const VARIANT& value) {
    if (m_fieldsLocked || m_position < 0)
        return;
    const auto names = boundFields(m_definition);
    const auto bound = std::find_if(names.begin(), names.end(), [&](const std::string& field) {
        return com::equalsNoCase(field, name);
    });
    if (bound == names.end())
        return; // not a field this editor binds
    for (const int n : m_definition.fixedFlags)
        if (com::equalsNoCase(*bound, ParameterField("s", n)))
            return;
    // Reuses the spelling already in the map. If the row has Comment and the bound name is
    // comment, adding a second entry would leave both, and valueIn would find the old value first,
    // as capitals sort before small letters.
    const std::string key = [&] {
        for (const auto& [field, unused] : m_shown)
            if (com::equalsNoCase(field, *bound))
                return field;
        return *bound;
    }();
    m_shown[key] = com::Variant(value);
    m_edited.insert(key);
}

// Having nothing to save counts as success. On failure the edits stay in the displayed map, so the
// user can correct the name and try again.
bool TemplateEditor::saveChanges(bool stamp) {
    const auto id = currentId();
    if (!id || m_edited.empty())
        return true;
    const com::Variant oldName = valueIn(m_stored, "templateName");
    com::Variant newName = Field("templateName");
    if (newName.vt != VT_NULL && TextOf(newName).empty())
        newName = com::Variant::null(); // a name cleared is no name, never a second empty one
    try {
        dao::inTransaction(*m_db, [&] {
            auto row = OpenQuery(*m_db, "qryTemplateById", {{"tid", com::Variant(LONG(*id))}});
            row->Edit();
            for (const std::string& field : m_edited)
                row->Fields()(field)->SetValue(
                    com::equalsNoCase(field, "templateName") ? newName : m_shown[field]);
            // Set after the edited fields, so it wins over an edited LastModified.
            if (stamp && m_definition.stamps)
                row->Fields()("LastModified")->SetValue(com::Variant(Today()));
            row->Update();
            // Part of the same transaction, so linked rows and the template change together.
            saveRelated(oldName, newName);
        });
    } catch (const std::exception&) {
        MsgBox(DuplicateNameMessage);
        return false;
    }
    readCurrent();
    return true;
}

void TemplateEditor::move(int32_t position) {
    if (!storeRelated() || !saveChanges())
        return;
    show(position);
}

void TemplateEditor::MoveFirst() {
    move(0);
}
void TemplateEditor::MovePrevious() {
    move(std::max(m_position - 1, 0));
}
void TemplateEditor::MoveNext() {
    move(std::min(m_position + 1, Count() - 1));
}
void TemplateEditor::MoveLast() {
    move(Count() - 1);
}

// The grid is not owned and must stay valid while the editor can paste. Call this after Open,
// since the search runs over the loaded IDs. With a null grid, Paste only saves and closes.
void TemplateEditor::SetCcontrol(grid::Spread* grid) {
    m_grid = grid;
    if (!grid)
        return;
    const std::string text = grid->Text();
    if (text.empty())
        return;
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        auto row = OpenQuery(*m_db, "qryTemplateById", {{"tid", com::Variant(LONG(m_ids[i]))}},
                             dao::dbOpenSnapshot);
        if (!row->Eof() && sameName(row->Fields()("templateName")->Value(), text)) {
            move(int32_t(i));
            return;
        }
    }
}

com::Variant TemplateEditor::newTemplateName() {
    return *m_definition.defaults.name ? com::Variant(m_definition.defaults.name)
                                       : com::Variant::null();
}

void TemplateEditor::addrec() {
    const DefaultTemplate& d = m_definition.defaults;
    int32_t id = 0;
    dao::inTransaction(*m_db, [&] {
        auto table = m_db->OpenRecordset(capture::schema::TemplateTable, dao::dbOpenTable);
        table->AddNew();
        auto f = table->Fields();
        f("TemplateType")->SetValue(com::Variant(m_definition.templateType));
        f("templateName")->SetValue(newTemplateName());
        f("CreateDate")->SetValue(com::Variant(Today()));
        for (std::size_t i = 0; i < d.captions.size(); ++i)
            f(ParameterField("o", int(i) + 1))->SetValue(com::Variant(d.captions[i]));
        for (std::size_t i = 0; i < d.values.size(); ++i)
            f(ParameterField("ov", int(i) + 1))->SetValue(com::Variant(d.values[i]));
        for (int n = 1; n <= d.flagsWritten; ++n)
            f(ParameterField("s", n))->SetValue(com::Variant(false));
        // Written after the false values so that these win: with flagsWritten 3 and flagsTrue
        // holding 2, flags 1 and 3 end false and 2 true.
        for (const int n : d.flagsTrue)
            f(ParameterField("s", n))->SetValue(com::Variant(true));
        // Read before Update, because in DAO the added row is not the current record afterwards.
        id = f("ID")->Value().toLong();
        table->Update();
    });
    reloadSet();
    // The query decides the order of the set, so the new row is found by its ID.
    const auto at = std::find(m_ids.begin(), m_ids.end(), id);
    show(at == m_ids.end() ? Count() - 1 : int32_t(at - m_ids.begin()));
}

void TemplateEditor::New() {
    if (!storeRelated() || !saveChanges())
        return;
    addrec();
}

bool TemplateEditor::inUse(const std::string& name) {
    auto count =
        OpenQuery(*m_db, "qryTemplateInUse", {{"fparm", com::Variant(name)}}, dao::dbOpenSnapshot);
    return !count->Eof() && count->Fields()("CountOfFuncName")->Value().toLong() > 0;
}

// Pending field edits are not saved. The stored name is used throughout, since linked rows know
// the template by it and not by an unsaved edit. An unnamed template skips the in-use test.
void TemplateEditor::Delete() {
    const auto id = currentId();
    if (!id)
        return;
    const com::Variant name = valueIn(m_stored, "templateName");
    if (!TextOf(name).empty() && inUse(TextOf(name))) {
        if (m_definition.refuseDeleteInUse) {
            MsgBox(InUseMessage);
            return;
        }
        if (MessageBox(InUseQuestion, "", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    // One transaction covers the row and what is linked to it, so neither is deleted alone.
    dao::inTransaction(*m_db, [&] {
        auto row = OpenQuery(*m_db, "qryTemplateById", {{"tid", com::Variant(LONG(*id))}});
        if (!row->Eof())
            row->Delete();
        deleteRelated(name);
    });
    reloadSet();
    if (m_ids.empty())
        addrec();
    else
        show(0);
}

// Each refusal fires Changed so that the window can set its button back to the state held here. A
// one-way lock asks first and then locks, whatever pressed says.
void TemplateEditor::Lock(bool pressed) {
    if (m_position < 0) {
        MsgBox(NoRecordMessage);
        changed();
        return;
    }
    if (m_definition.lock == LockButton::OneWay) {
        if (isTrue(valueIn(m_stored, "Locked"))) {
            MsgBox("This record is locked.  You may not unlock it.");
            changed();
            return;
        }
        if (MessageBox("You are about to lock this record for all time.  Is this really what you "
                       "want?",
                       "", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            changed();
            return;
        }
        pressed = true;
    }
    m_edited.clear();
    m_shown = m_stored; // unsaved edits in the fields are dropped
    // Written straight into the map, because SetField takes bound fields only and refuses while
    // they are locked.
    m_shown["Locked"] = com::Variant(pressed);
    m_edited.insert("Locked");
    saveChanges(false); // the lock is no edit of the fields: no stamp
    m_lockPressed = pressed;
    changed();
}

void TemplateEditor::SetAsDefault() {
    const auto current = currentId();
    if (!current)
        return;
    // Needed first, as readCurrent below would drop the edits.
    if (!saveChanges())
        return;
    dao::inTransaction(*m_db, [&] {
        // Every template of the type is written, so one alone holds the flag: with IDs 3, 5 and 8
        // and 5 current, 3 and 8 get false. The transaction keeps a failure from leaving a
        // mixture.
        for (const int32_t id : m_ids) {
            auto row = OpenQuery(*m_db, "qryTemplateById", {{"tid", com::Variant(LONG(id))}});
            row->Edit();
            row->Fields()("default")->SetValue(com::Variant(id == *current));
            row->Update();
        }
    });
    readCurrent();
    m_defaultText = "Yes";
    changed();
}

bool TemplateEditor::namedByOtherType(const std::string& name) {
    auto all = OpenQuery(*m_db, "qrytemplatesetAll", {}, dao::dbOpenSnapshot);
    for (; !all->Eof(); all->MoveNext()) {
        if (!sameName(all->Fields()("templateName")->Value(), name))
            continue;
        const std::string type = TextOf(all->Fields()("TemplateType")->Value());
        if (!com::equalsNoCase(type, m_definition.templateType)) {
            MsgBox("Function " + type + " already uses " + name +
                   ".  Please select another Template Name.");
            return true;
        }
    }
    return false;
}

// Looks beyond the editor's own type and compares IDs, so the current template does not clash with
// itself.
bool TemplateEditor::namedByAnother(const std::string& name) {
    auto all = OpenQuery(*m_db, "qrytemplatesetAll", {}, dao::dbOpenSnapshot);
    for (; !all->Eof(); all->MoveNext()) {
        if (sameName(all->Fields()("templateName")->Value(), name) &&
            all->Fields()("ID")->Value().toLong() != currentId().value_or(-1)) {
            MsgBox(NameUsedMessage);
            return true;
        }
    }
    return false;
}

// Each name is followed by a tab, the last one too: A and B give A, tab, B, tab.
std::string TemplateEditor::templateList() {
    std::string list;
    auto set = OpenQuery(*m_db, "qrytemplateSet",
                         {{"tparm", com::Variant(m_definition.templateType)}}, dao::dbOpenSnapshot);
    for (; !set->Eof(); set->MoveNext())
        list += TextOf(set->Fields()("templateName")->Value()) + "\t";
    return list;
}

// Paste calls this after saving, so the stored name is the final one. Row and column are set first
// because the later calls act on the active cell. Without a name the cell is left alone.
void TemplateEditor::writeGrid() {
    const std::string name = TextOf(valueIn(m_stored, "templateName"));
    const std::string list = templateList();
    if (name.empty())
        return;
    m_grid->SetRow(m_cRow);
    m_grid->SetCol(m_cCol);
    m_grid->SetTypeComboBoxList(list);
    m_grid->SetText(name);
}

// The checks run on the displayed name before anything is saved, and a refusal leaves the editor
// open with its edits intact.
void TemplateEditor::Paste() {
    const std::string name = TextOf(Field("templateName"));
    if (!name.empty()) {
        if (m_definition.paste == PasteCheck::OtherType && namedByOtherType(name))
            return;
        if (m_definition.paste == PasteCheck::Own && namedByAnother(name))
            return;
    }
    if (m_definition.paste == PasteCheck::Regions && !checkBeforePaste())
        return;
    if (!m_grid) {
        Close();
        return;
    }
    if (!storeRelated() || !saveChanges())
        return;
    writeGrid();
    unload();
}

// Emptying the edited set leaves nothing to save. Changes already saved by a move are not undone.
void TemplateEditor::Cancel() {
    m_edited.clear();
    m_shown = m_stored;
    discardRelated();
    unload();
}

// Once unloaded it returns true at once, so a repeated call saves nothing and fires no second
// event.
bool TemplateEditor::Close() {
    if (m_unloaded)
        return true;
    if (!storeRelated() || !saveChanges())
        return false;
    unload();
    return true;
}

void TemplateEditor::unload() {
    // Set before the event, so its handlers already see the editor as unloaded.
    m_unloaded = true;
    Unloaded.fire();
}

} // namespace capture::templates
