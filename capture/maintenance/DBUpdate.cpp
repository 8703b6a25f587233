/*
 * Brings a project database up to the layout the capture program works with, by adding and
 * widening fields and rewriting rows. UpgradeProjectDatabase opens the file in a private workspace
 * and runs the parts one after another, each inside step(), so that a part which raises does not
 * stop those after it. The parts look at what is already there before they add fields or default
 * rows, so a database that is loaded again does not gain them twice. Changes that belong together
 * are made in one transaction.
 */
#include "capture/maintenance/DBUpdate.h"

#include "capture/maintenance/PrivateWorkspace.h"
#include "capture/schema/CaptureLayout.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <functional>
#include <vector>

namespace DBUpdate {

namespace {

// A statement of the upgrade: its failure is skipped and the upgrade goes on.
void step(const std::function<void()>& statement) {
    // Only exceptions derived from std::exception are held back. What the statement should have
    // assigned keeps its earlier value, which is how the opening of the workspace and of the
    // database is tested below.
    try {
        statement();
    } catch (const std::exception&) { // the step ends here; the next one runs
    }
}

// The value is kept as text because it goes into the SQL statement as it stands; it is converted
// to a number only for the field's default.
struct GroupField {
    const char* name;
    const char* value; // the default and the value written into the rows
};

struct FieldGroup {
    // The field whose absence means that the whole group has to be added.
    const char* probe;
    std::vector<GroupField> fields;
    bool crossSection; // the paired peak table gains CrossSec
};

const std::vector<FieldGroup>& fieldGroups() {
    static const std::vector<FieldGroup> groups{
        {"YOffset", {{"YOffset", "0"}, {"YScale", "0"}}, false},
        {"SrcEnergy", {{"SrcEnergy", "1486.6"}, {"SenFactorExp", "0.7"}}, true}};
    return groups;
}

// Raw spectra keep their peaks in a table of their own; any name other than "rawdatasets" leads to
// "peaklist".
std::string peakTableOf(const std::string& spectra) {
    return com::equalsNoCase(spectra, "rawdatasets") ? "rawpeaklist" : "peaklist";
}

bool hasField(dao::TableDef& table, const std::string& name) {
    return table.Fields().Contains(name);
}

// A Double field with its default for rows added from now on; the stored rows stay Null.
void addDouble(dao::TableDef& table, const char* name, double defaultValue) {
    // The field is appended first and then fetched again by name, so the default is set on the
    // table's own field.
    table.Fields().Append(table.CreateField(name, dao::dbDouble));
    table.Fields()(name)->SetDefaultValue(com::Variant(defaultValue));
}

// The region layouts of the eight-column form.
struct Layout {
    const char* o2;
    const char* o4;
    const char* o6;
};
constexpr Layout scannedLayout{"Wnd Width", "Scans", "Ev/Step"};
constexpr Layout unscannedLayout{"Det Width", "Time", "Ev/Chnl"};

// Writes the captions into every row of the recordset, which must be open for editing. The prefix
// forms the names of the lock flags, "s" giving s2 and s6; with null the flags are left as they
// are.
void writeLayout(dao::Recordset& rs, const Layout& layout, const char* lockPrefix) {
    // Both ends at once mean an empty recordset, on which MoveFirst would raise.
    if (rs.Eof() && rs.Bof())
        return;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        rs.Edit();
        auto f = rs.Fields();
        f("Cols")->SetValue(com::Variant(LONG(8)));
        f("o2")->SetValue(com::Variant(layout.o2));
        f("o4")->SetValue(com::Variant(layout.o4));
        f("o6")->SetValue(com::Variant(layout.o6));
        f("o7")->SetValue(com::Variant("Tm/Step"));
        // The captions are overwritten each time, but a value already in OV7 is the user's setting
        // and stays; only Null or empty text becomes "100".
        const com::Variant ov7 = f("OV7")->Value();
        if (ov7.isNull() || vb::CStr(ov7).empty())
            f("OV7")->SetValue(com::Variant("100"));
        f("o8")->SetValue(com::Variant("Scan Time"));
        if (lockPrefix) {
            f(std::string(lockPrefix) + "2")->SetValue(com::Variant(true));
            f(std::string(lockPrefix) + "6")->SetValue(com::Variant(true));
        }
        rs.Update();
    }
}

} // namespace

// The table is fetched outside the try block, so a missing table raises to the caller and is not
// taken for a missing field.
bool CheckFieldGroup(dao::Database& db, const std::string& spectra, const std::string& probe) {
    auto table = db.TableDefs()(spectra);
    try {
        // Looking up a field that is not there raises, and that is the test; a field that is found
        // ends the call with nothing changed.
        table->Fields()(probe);
        return false;
    } catch (const std::exception&) { // the group is missing
    }
    for (const FieldGroup& group : fieldGroups()) {
        if (!com::equalsNoCase(group.probe, probe))
            continue;
        // For "datasets" and "Srcenergy" this adds SrcEnergy and SenFactorExp, adds CrossSec to
        // peaklist, and then sets SrcEnergy = 1486.6, SenFactorExp = 0.7 in all rows.
        dao::inTransaction(db, [&] {
            std::string assignments;
            for (const GroupField& field : group.fields) {
                // A field of the group may exist without the probe field; adding it again would
                // raise and end the whole group.
                if (!hasField(*table, field.name))
                    addDouble(*table, field.name, vb::CDbl(com::Variant(field.value)));
                assignments +=
                    std::string(assignments.empty() ? "" : ", ") + field.name + " = " + field.value;
            }
            if (group.crossSection) {
                auto peaks = db.TableDefs()(peakTableOf(spectra));
                if (!hasField(*peaks, "CrossSec"))
                    addDouble(*peaks, "CrossSec", 0);
            }
            // A default applies only to rows added later, so the stored rows get their values
            // here, after the fields exist.
            db.Execute("UPDATE " + table->Name() + " SET " + assignments + ";");
        });
        return true;
    }
    // A probe that names no known group changes nothing.
    return false;
}

// DAO does not let the size of a field already in a table be changed, so a wider field takes over
// the name and the values. For Xms of size 2 and a wanted size of 4: Xms becomes Xms_tmp, a new
// Xms of 4 is appended, the values are copied and Xms_tmp is deleted. A field that is wide enough
// only gets the default.
void WidenTextField(dao::Database& db, dao::TableDef& table, const std::string& field, int32_t size,
                    const std::string& defaultText) {
    auto current = table.Fields()(field); // raises for a missing field
    dao::inTransaction(db, [&] {
        if (current->Size() < size) {
            const std::string name = current->Name();
            // Carried over before the values are copied, since the new field would otherwise
            // refuse stored empty texts.
            const bool allowZeroLength = current->AllowZeroLength();
            current->SetName(name + "_tmp");
            auto wider = table.CreateField(name, dao::dbText, size);
            wider->SetAllowZeroLength(allowZeroLength);
            table.Fields().Append(wider);
            const std::string t = table.Name();
            db.Execute("UPDATE " + t + " SET " + t + "." + name + " = " + t + "." + name + "_tmp;");
            table.Fields().Delete(name + "_tmp");
        }
        // Fetched anew by name, because after widening the earlier object stands for the deleted
        // field.
        table.Fields()(field)->SetDefaultValue(com::Variant(defaultText));
    });
}

void UpgradePositionTables(dao::Database& db) {
    auto templates = db.TableDefs()("tblTemplate");
    WidenTextField(db, *templates, "Xms", 4, "MM");
    WidenTextField(db, *templates, "Yms", 4, "MM");
    WidenTextField(db, *templates, "Zms", 4, "MM");
    WidenTextField(db, *templates, "Rms", 4, "DEG");
    templates->Fields()("TemplateType")->SetAllowZeroLength(true);
    db.TableDefs()("tblExpList")->Fields()("FuncType")->SetAllowZeroLength(true);
    auto positions = db.TableDefs()("tblPositionTabls");
    positions->Fields()("position")->SetDefaultValue(com::Variant("1"));
    positions->Fields()("position")->SetAllowZeroLength(true);
    positions->Fields()("Recipe")->SetAllowZeroLength(true);
    positions->Fields()("tableName")->SetAllowZeroLength(true);
    positions->Fields()("Sort")->SetDefaultValue(com::Variant(LONG(1)));
    // The old type name is replaced before the default templates are counted, so that rows renamed
    // here are counted too.
    db.CreateQueryDef({}, std::string("UPDATE tblTemplate SET tblTemplate.TemplateType = 'PT M' ") +
                              "WHERE (((tblTemplate.TemplateType)='PT Single')); ")
        ->Execute();
    db.CreateQueryDef({}, std::string("UPDATE tblExpList SET tblExpList.funcType = 'PT M' ") +
                              "WHERE (((tblExpList.funcType)='PT Single')); ")
        ->Execute();

    // A dynaset, because the same recordset is used below to add, delete and edit rows.
    auto defaults = db.OpenRecordset(std::string("SELECT tblTemplate.* ") + "From tblTemplate " +
                                         "WHERE (((tblTemplate.TemplateType)='PT M') AND "
                                         "((tblTemplate.TemplateName)='Default'));",
                                     dao::dbOpenDynaset);
    int32_t count = 0;
    for (; !defaults->Eof(); defaults->MoveNext())
        ++count;
    if (count == 1)
        return; // the one default position table stays as it is
    if (count > 1)
        MessageBox("The Database contains more than one position table named [Default].  One "
                   "Default table is being established.",
                   "", MB_OK);
    // Leaves one default table: with no row one is added, with three the first is kept and the
    // other two are deleted. The values below are then written into the new or the kept row alike.
    dao::inTransaction(db, [&] {
        if (count == 0) {
            defaults->AddNew();
        } else {
            defaults->MoveFirst();
            // The loop starts with MoveNext, which steps over the first row, the one to keep.
            for (defaults->MoveNext(); !defaults->Eof(); defaults->MoveNext())
                defaults->Delete();
            // The deleting loop ran past the end, so the kept row is made current again before it
            // is edited.
            defaults->MoveFirst();
            defaults->Edit();
        }
        auto f = defaults->Fields();
        f("TemplateType")->SetValue(com::Variant("PT M"));
        f("templateName")->SetValue(com::Variant("Default"));
        f("default")->SetValue(com::Variant(true));
        f("Xms")->SetValue(com::Variant("MM"));
        f("Yms")->SetValue(com::Variant("MM"));
        f("Zms")->SetValue(com::Variant("MM"));
        f("RMS")->SetValue(com::Variant("DEG"));
        f("o1")->SetValue(com::Variant("Recipe"));
        f("o2")->SetValue(com::Variant("Positions"));
        defaults->Update();
    });
}

// The condition limits the update to rows that change: " A " has length 3 against 1 and is
// rewritten, "A" is not touched. A Null name has no length to compare and is passed over. The
// brackets allow for blanks in the column names.
std::string TrimColumnSql(const std::string& table, const std::string& column) {
    return "UPDATE " + table + " SET " + table + ".[" + column + "] = (Trim([" + column + "])) " +
           "WHERE(Len([" + column + "])<>Len(Trim([" + column + "])));";
}

void TrimNameColumns(dao::Database& db) {
    for (const char* table : {"tblSavedExperiment", "tblExperiment"})
        for (const char* column :
             {"CProject Name", "CExperiment Name", "Project Name", "Experiment Name"})
            db.Execute(TrimColumnSql(table, column));
}

// The type is a declared parameter, so one query serves several types in turn and no value has to
// be quoted in the text.
std::string MakeTypeQuery(const std::string& table, const std::string& typeColumn) {
    return std::string("PARAMETERS ttype Text( 255 ); ") + "SELECT " + table + ".* " + "FROM " +
           table + " " + "WHERE (((" + table + "." + typeColumn + ")=(ttype)));";
}

void SetScannedLayout(dao::Recordset& rs) {
    writeLayout(rs, scannedLayout, nullptr);
}

void SetUnscannedLayout(dao::Recordset& rs, const char* lockPrefix) {
    writeLayout(rs, unscannedLayout, lockPrefix);
}

void RepairLayoutsOfTable(const std::string& table, const std::string& typeColumn,
                          dao::Database& db) {
    auto query = db.CreateQueryDef({}, MakeTypeQuery(table, typeColumn));
    // A template's lock flags are s<n>, a recipe row's P<n>.
    const char* lockPrefix = com::equalsNoCase(table, "tblTemplate") ? "s" : "P";
    // The four types of a table share one transaction, so its layouts are not left half rewritten.
    dao::inTransaction(db, [&] {
        for (const char* type : {"Survey", "ResHi", "HiSen", "UnScanned"}) {
            query->Parameters()("ttype")->SetValue(com::Variant(type));
            auto rows = query->OpenRecordset(dao::dbOpenDynaset);
            if (com::equalsNoCase(type, "UnScanned"))
                SetUnscannedLayout(*rows, lockPrefix);
            else
                SetScannedLayout(*rows);
        }
    });
}

// Each table has its own step, so one that is missing or cannot be written does not keep the
// others from being repaired.
void RepairTemplateLayouts(dao::Database& db) {
    step([&] { RepairLayoutsOfTable("tblTemplate", "TemplateType", db); });
    step([&] { RepairLayoutsOfTable("tblSavedExpList", "funcType", db); });
    step([&] { RepairLayoutsOfTable("tblExpList", "funcType", db); });
}

bool UpgradeProjectDatabase(const std::string& path, const std::filesystem::path& programFolder) {
    std::shared_ptr<dao::Workspace> workspace;
    step([&] { workspace = capture::PrivateWorkspace(programFolder); });
    if (!workspace)
        return false;

    // The program folder's template is left as installed: a database made from it gains the
    // same tables and fields here when it is first loaded.
    std::shared_ptr<dao::Database> db;
    step([&] { db = workspace->OpenDatabase(path); });
    if (!db)
        return false;
    // Missing tables are added first, ahead of the steps that change fields and rows.
    step([&] { capture::schema::AddCaptureTables(*db); });
    step([&] { UpgradePositionTables(*db); });
    step([&] { CheckFieldGroup(*db, "datasets", "YOffset"); });
    step([&] { CheckFieldGroup(*db, "rawdatasets", "YOffset"); });
    step([&] { CheckFieldGroup(*db, "rawdatasets", "srcenergy"); });
    step([&] { CheckFieldGroup(*db, "datasets", "Srcenergy"); });
    step([&] { TrimNameColumns(*db); });
    // The layouts are rewritten only when the database holds at least one template of type
    // UnScanned. The recordset is local to this step and so is released before the database is
    // closed.
    step([&] {
        auto unscanned =
            db->OpenRecordset(std::string("SELECT tblTemplate.* ") + "From tblTemplate " +
                                  "WHERE (tblTemplate.TemplateType)='UnScanned'  ;",
                              dao::dbOpenSnapshot);
        if (!unscanned->Eof())
            RepairTemplateLayouts(*db);
    });
    step([&] { db->Close(); });
    return true;
}

} // namespace DBUpdate
