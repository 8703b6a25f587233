#include "Viewer/store/ProgramDatabase.h"

#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Constants.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include <string>
#include <vector>

namespace viewer {

namespace {

std::string colorName(std::size_t i) {
    return "C" + std::to_string(i);
}

void replaceTable(dao::Database& db, const std::string& name,
                  const std::vector<std::string>& longFields) {
    if (db.TableDefs().Contains(name))
        db.TableDefs().Delete(name);
    auto table = db.CreateTableDef(name);
    for (const std::string& field : longFields)
        table->Fields().Append(table->CreateField(field, dao::dbLong));
    db.TableDefs().Append(table);
}

void appendRow(dao::Database& db, const std::string& table,
               const std::vector<std::pair<std::string, int32_t>>& values) {
    const auto rs = db.OpenRecordset(table, dao::dbOpenTable, dao::dbAppendOnly);
    rs->AddNew();
    for (const auto& [field, value] : values)
        rs->Fields()(field)->SetValue(com::Variant(value));
    rs->Update();
    rs->Close();
}

void writeSystemOptions(dao::Database& db) {
    replaceTable(db, SystemOptionsTable, {BackGroundColorField, PeakColorField});
    appendRow(db, SystemOptionsTable,
              {{BackGroundColorField, DefaultBackGroundColor}, {PeakColorField, DefaultPeakColor}});
}

void writeColorTable(dao::Database& db) {
    std::vector<std::string> fields;
    std::vector<std::pair<std::string, int32_t>> row;
    for (std::size_t i = 0; i < ColorCount; ++i) {
        fields.push_back(colorName(i));
        row.emplace_back(colorName(i), DefaultChartColors()[i]);
    }
    replaceTable(db, ColorTable, fields);
    appendRow(db, ColorTable, row);

    std::string sql = "SELECT TOP 1 ";
    for (std::size_t i = 0; i < ColorCount; ++i)
        sql += (i ? ", " : "") + colorName(i);
    sql += std::string(" FROM ") + ColorTable + ";";
    if (db.QueryDefs().Contains(ColorQuery))
        db.QueryDefs().Delete(ColorQuery);
    db.CreateQueryDef(ColorQuery, sql);
}

// The column layout of the composition table: one row per column of each of its three sheets.
void writeCompTblNames(dao::Database& db) {
    static const std::array<const char*, 26> captions{
        "Index",    "Inc",        "XPS Line",   "Peak ID",   "BE Shift",  "Chem Shift",  "Adj BE",
        "Area",     "Norm Area",  "FWHM",       "Asym %",    "Gauss %",   "Sens Factor", "Grp %",
        "Atom %",   "Src Energy", "eV Step",    "Dwell",     "Det Width", "Scans",       "Exp",
        "Acc Time", "Chem ID",    "Peak Group", "Group Cnt", "Cross Sec"};
    if (db.TableDefs().Contains(CompTblNamesTable))
        db.TableDefs().Delete(CompTblNamesTable);
    auto table = db.CreateTableDef(CompTblNamesTable);
    table->Fields().Append(table->CreateField("ID", dao::dbLong));
    table->Fields().Append(table->CreateField("colnumber", dao::dbLong));
    table->Fields().Append(table->CreateField("colname", dao::dbText));
    table->Fields().Append(table->CreateField("visible", dao::dbBoolean));
    table->Fields().Append(table->CreateField("width", dao::dbLong));
    table->Fields().Append(table->CreateField("sheet", dao::dbLong));
    db.TableDefs().Append(table);

    const auto rs = db.OpenRecordset(CompTblNamesTable, dao::dbOpenTable, dao::dbAppendOnly);
    int32_t id = 0;
    for (int32_t sheet = 1; sheet <= 3; ++sheet)
        for (int32_t col = 1; col <= static_cast<int32_t>(captions.size()); ++col) {
            rs->AddNew();
            rs->Fields()("ID")->SetValue(com::Variant(++id));
            rs->Fields()("colnumber")->SetValue(com::Variant(col));
            rs->Fields()("colname")->SetValue(com::Variant(captions[col - 1]));
            rs->Fields()("visible")->SetValue(com::Variant(col != 1 && col != 25));
            rs->Fields()("width")->SetValue(com::Variant(int32_t{2560}));
            rs->Fields()("sheet")->SetValue(com::Variant(sheet));
            rs->Update();
        }
    rs->Close();

    if (db.QueryDefs().Contains(CompTblNamesQuery))
        db.QueryDefs().Delete(CompTblNamesQuery);
    db.CreateQueryDef(CompTblNamesQuery,
                      std::string("SELECT * FROM ") + CompTblNamesTable + " ORDER BY ID;");
}

void replaceQuery(dao::Database& db, const std::string& name, const std::string& sql) {
    if (db.QueryDefs().Contains(name))
        db.QueryDefs().Delete(name);
    db.CreateQueryDef(name, sql);
}

void writeMostRecent(dao::Database& db) {
    if (db.TableDefs().Contains(MostRecentTable))
        db.TableDefs().Delete(MostRecentTable);
    auto table = db.CreateTableDef(MostRecentTable);
    auto number = table->CreateField("nbrsort", dao::dbLong);
    number->SetAttributes(dao::dbAutoIncrField);
    table->Fields().Append(number);
    table->Fields().Append(table->CreateField("ProjectName", dao::dbText, 255));
    db.TableDefs().Append(table);
    replaceQuery(db, MostRecentQuery,
                 std::string("SELECT ProjectName, nbrsort FROM ") + MostRecentTable +
                     " ORDER BY nbrsort DESC;");
    replaceQuery(db, MostRecentCleanQuery,
                 std::string("PARAMETERS oparm Long; DELETE FROM ") + MostRecentTable +
                     " WHERE nbrsort < [oparm];");
}

void writePrinterSettings(dao::Database& db) {
    if (db.TableDefs().Contains(PrinterTable))
        db.TableDefs().Delete(PrinterTable);
    auto table = db.CreateTableDef(PrinterTable);
    table->Fields().Append(table->CreateField("portrait", dao::dbBoolean));
    table->Fields().Append(table->CreateField("Scale", dao::dbDouble));
    table->Fields().Append(table->CreateField("LeftMargin", dao::dbDouble));
    table->Fields().Append(table->CreateField("RightMargin", dao::dbDouble));
    table->Fields().Append(table->CreateField("fittopage", dao::dbBoolean));
    db.TableDefs().Append(table);
    const auto rs = db.OpenRecordset(PrinterTable, dao::dbOpenTable, dao::dbAppendOnly);
    rs->AddNew();
    rs->Fields()("portrait")->SetValue(com::Variant(false));
    rs->Fields()("Scale")->SetValue(com::Variant(100.0));
    rs->Fields()("LeftMargin")->SetValue(com::Variant(0.5));
    rs->Fields()("RightMargin")->SetValue(com::Variant(0.5));
    rs->Fields()("fittopage")->SetValue(com::Variant(true));
    rs->Update();
    rs->Close();
    replaceQuery(db, PrinterQuery, std::string("SELECT * FROM ") + PrinterTable + ";");
}

} // namespace

const std::array<int32_t, ColorCount>& DefaultChartColors() {
    static const std::array<int32_t, ColorCount> colors{
        0x0000FF, 0x008000, 0xFF0000, 0x00C0C0, 0xFF00FF, 0xC0C000, 0x000080, 0x004000, 0x800000,
        0x008080, 0x800080, 0x808000, 0x0080FF, 0xFF8000, 0x80FF00, 0x8000FF, 0xFF0080, 0x00FF80,
        0x404080, 0x408040, 0x804040, 0x808080, 0x4080C0, 0xC08040, 0x000000,
    };
    return colors;
}

SystemColors ReadSystemColors(dao::Database& db) {
    SystemColors colors;
    const auto rs = db.OpenRecordset(SystemOptionsTable);
    if (!rs->Eof()) {
        colors.backGround = rs->Fields()(BackGroundColorField)->Value().toLong();
        colors.peak = rs->Fields()(PeakColorField)->Value().toLong();
    }
    rs->Close();
    return colors;
}

void WriteProgramTables(dao::Database& db) {
    db.BeginTrans();
    try {
        writeSystemOptions(db);
        writeColorTable(db);
        writeCompTblNames(db);
        writeMostRecent(db);
        writePrinterSettings(db);
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

} // namespace viewer
