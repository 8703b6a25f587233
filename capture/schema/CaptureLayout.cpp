/*
 * Describes the capture tables as data and brings a project database up to that description. Small
 * makers produce single fields, which are put together into field lists and then tables; the
 * public accessors build each set once and hand out the same object afterwards. Headers and lines
 * of recipes come from one pair of functions, so the working and saved tables agree field by
 * field. AddCaptureTables compares the project set with what a database holds, then creates,
 * rebuilds or extends tables in one transaction.
 */
#include "capture/schema/CaptureLayout.h"

#include "platform/dao/Dao.h"
#include "serialize/schema/TemplateDatabase.h"

#include <algorithm>

namespace capture::schema {

namespace {

constexpr int32_t textSize = 255;

// The autoNumber mark does double duty: AddCaptureTables also uses it to leave the key out when it
// extends a table that has rows.
FieldDefinition key(const char* name) {
    FieldDefinition f{name, dao::dbLong};
    f.autoNumber = true;
    return f;
}
// Empty text must be allowed, because recipes are stored with it: a quick recipe writes "" to
// FuncName and ov8.
FieldDefinition text(const std::string& name, int32_t size = textSize) {
    FieldDefinition f{name, dao::dbText, size};
    f.allowZeroLength = true;
    return f;
}
FieldDefinition memo(const char* name) {
    FieldDefinition f{name, dao::dbMemo};
    f.allowZeroLength = true;
    return f;
}
FieldDefinition number(const char* name) {
    return FieldDefinition{name, dao::dbLong};
}
FieldDefinition real(const char* name) {
    return FieldDefinition{name, dao::dbDouble};
}
FieldDefinition yesNo(const std::string& name) {
    return FieldDefinition{name, dao::dbBoolean};
}
FieldDefinition date(const char* name) {
    return FieldDefinition{name, dao::dbDate};
}
// Takes the field by value and returns it, so a default can be added in the middle of a braced
// field list.
FieldDefinition withDefault(FieldDefinition f, serialize::schema::DefaultValue value) {
    f.defaultValue = std::move(value);
    return f;
}

// Parameter fields of a prefix: twenty texts or Yes/No flags.
void addParameters(std::vector<FieldDefinition>& fields, const char* prefix, bool flags) {
    // Numbering starts at 1, so prefix "o" gives o1, o2 and so on up to ParameterCount. Code that
    // fills the fields builds the names with the same ParameterField.
    for (int n = 1; n <= ParameterCount; ++n)
        fields.push_back(flags ? yesNo(ParameterField(prefix, n))
                               : text(ParameterField(prefix, n)));
}

// A recipe header: its names, the kind flags of a working copy and the recorded run.
std::vector<FieldDefinition> headerFields() {
    // Shared by the working and the saved header tables, in project and program databases alike; a
    // field added here appears in all of them when they are created.
    return {key("ID"),
            text("project name"),
            text("experiment name"),
            memo("experiment desc"),
            yesNo("IsRunning"),
            yesNo("isquick"),
            yesNo("islast"),
            yesNo("IsDirty"),
            yesNo("allowtosave"),
            yesNo("savedscannedscript"),
            memo("experimentloc"),
            number("explink"),
            date("LastRunDate"),
            text("cproject name"),
            text("cexperiment name"),
            memo("ccomment"),
            text("Experiment Style")};
}

std::vector<FieldDefinition> listFields() {
    // experimentlink holds the ID of the header the line belongs to. With twenty parameters per
    // prefix a line has 7 + 3 * 20 = 67 fields.
    std::vector<FieldDefinition> fields{key("ID"),        number("experimentlink"), number("Sort"),
                                        text("FuncType"), text("FuncName"),         number("Rows"),
                                        number("Cols")};
    addParameters(fields, "o", false);
    addParameters(fields, "ov", false);
    addParameters(fields, "P", true);
    return fields;
}

TableDefinition templates() {
    TableDefinition t{TemplateTable,
                      {key("ID"), text("TemplateType"), text("templateName"), number("Cols")}};
    addParameters(t.fields, "o", false);
    addParameters(t.fields, "ov", false);
    addParameters(t.fields, "s", true);
    // The elements of a braced list are const, so f is a copy, and that copy can be moved into the
    // table.
    for (FieldDefinition f :
         {yesNo("Locked"), yesNo("default"), date("CreateDate"), date("LastModified"),
          memo("comment"), withDefault(text("Xms", 4), std::string("MM")),
          withDefault(text("Yms", 4), std::string("MM")),
          withDefault(text("Zms", 4), std::string("MM")),
          withDefault(text("Rms", 4), std::string("DEG"))})
        t.fields.push_back(std::move(f));
    // A template is named by its name alone; templates not named yet may be several.
    t.indexes.push_back({"templateName", {"templateName"}, false, true});
    return t;
}

// The regions of depth-profile templates, linked by the template's name; kept as typed, so
// that the editor's checks see what the operator entered. A run of the profile keeps its state
// in the last four: the group of its spectra, the cycles acquired, the cumulative etch time and
// the colour of each region.
TableDefinition depthProfileRegions() {
    // A database made before the last four fields existed gets them from AddCaptureTables, which
    // keeps the regions already entered.
    return {DepthProfileTable,
            {key("ID"), text("tableName"), text("RegionName"), text("CBE", 50), yesNo("ScanType"),
             text("WW", 50), text("Scans/Time", 50), text("RES", 50), text("EV/Step", 50),
             number("GrpID"), number("Cycle"), date("etchtime"), number("Color")}};
}

// The scans of a project database, which the scanned region runners open (their rows unused).
TableDefinition scanTable() {
    return {ScanTable, {key("ID")}};
}

TableDefinition positionTables() {
    // Each default has the type of its column: a string for the text field position, a number for
    // Sort.
    return {PositionTable,
            {key("ID"), withDefault(text("position"), std::string("1")), text("Recipe"),
             text("tableName"), withDefault(number("Sort"), 1), real("X"), real("Y"), real("Z"),
             real("R")}};
}

TableDefinition databaseMark() {
    return {DbDescTable, {key("ID"), text("Description"), date("CreateDate")}};
}

std::vector<TableDefinition> makeProjectTables() {
    // The saved tables differ from the working ones in name only, so a recipe can go from one to
    // the other field by field.
    TableDefinition savedHeaders{SavedExperimentTable, headerFields()};
    TableDefinition savedLines{SavedExpListTable, listFields()};
    return {templates(),
            depthProfileRegions(),
            {ExperimentTable, headerFields()},
            {ExpListTable, listFields()},
            savedHeaders,
            savedLines,
            positionTables(),
            databaseMark(),
            scanTable()};
}

TableDefinition makeGridLayout() {
    // writeLayout looks these fields up by name, so a renamed field must change there too. DDList
    // is a memo because the joined function types may outgrow the 255 characters of a text field.
    return {GridLayoutTable,
            {key("ID"), text("fname"), number("Row"), number("Col"), text("BndField"),
             text("Caption"), number("CapRow"), number("Capcol"), number("CapBorder"),
             number("CapColor"), number("FieldColor"), number("FieldBorder"),
             number("FieldEnabled"), number("FieldType"), number("WR"), number("RowCnt"),
             memo("DDList"), number("LayoutSet"), number("LayoutOrder")}};
}

} // namespace

// The number is added without padding: "ov" and 3 give "ov3". Stored tables carry these names, so
// another scheme would no longer find their fields.
std::string ParameterField(const char* prefix, int n) {
    return prefix + std::to_string(n);
}

const std::vector<TableDefinition>& ProjectTables() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The other two accessors work the same way.
    static const std::vector<TableDefinition> tables = makeProjectTables();
    return tables;
}

const std::vector<TableDefinition>& RecipeTables() {
    static const std::vector<TableDefinition> tables{{ExperimentTable, headerFields()},
                                                     {ExpListTable, listFields()}};
    return tables;
}

const TableDefinition& GridLayoutTableDefinition() {
    static const TableDefinition table = makeGridLayout();
    return table;
}

// Returns true when a table was missing or one of the extendable tables lacked a field, and false
// when the database already matched.
bool AddCaptureTables(dao::Database& db) {
    bool added = false;
    dao::inTransaction(db, [&] {
        for (const TableDefinition& table : ProjectTables()) {
            if (!db.TableDefs().Contains(table.name)) {
                serialize::schema::CreateTable(db, table);
                added = true;
                continue;
            }
            // For the other tables it is enough that they exist; only the saved recipes and the
            // depth-profile regions are compared field by field.
            if (table.name != SavedExperimentTable && table.name != SavedExpListTable &&
                table.name != DepthProfileTable)
                continue;
            auto stored = db.TableDefs()(table.name);
            // Only names are compared, so a stored field with another type or size counts as
            // present.
            const bool lacking = std::any_of(table.fields.begin(), table.fields.end(),
                                             [&](const FieldDefinition& field) {
                                                 return !stored->Fields().Contains(field.name);
                                             });
            if (!lacking)
                continue;
            added = true;
            // With no rows to lose, the table can be dropped and made from the full definition,
            // which also gives it the defined field order and drops fields no longer in it.
            if (stored->RecordCount() == 0) {
                // An empty table of an older layout is made anew, in one step.
                db.TableDefs().Delete(table.name);
                serialize::schema::CreateTable(db, table);
                continue;
            }
            // A table with rows is extended in place instead. If stored regions lack only Cycle
            // and Color, those two are appended and the rows keep their other values.
            for (const FieldDefinition& field : table.fields) {
                // The autonumber key is left out here, so this path adds plain fields only.
                if (field.autoNumber || stored->Fields().Contains(field.name))
                    continue;
                serialize::schema::AppendField(*stored, field);
                added = true;
            }
        }
    });
    return added;
}

} // namespace capture::schema
