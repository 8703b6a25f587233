#include "Scofield/ScofieldTable.h"

#include "common/CaseInsensitivePath.h"
#include "common/Exception.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"

#include <optional>

namespace scofield {

namespace {

// Column positions of the table.
enum Column : int32_t {
    ColElement,
    ColAtomic,
    ColTipicalEv,
    ColCrossSec,
    ColLbe,
    ColUbe,
    ColSymol,
    ColName,
    ColPrinciple
};

constexpr int32_t TextSize = 50;

// The cell converted to the type; none for a Null or a value that does not convert (the engine
// may refuse to read a stored value that does not fit its field).
std::optional<com::Variant> cell(dao::Fields& fields, int32_t column, VARTYPE type) {
    try {
        const com::Variant value = fields(column)->Value();
        if (value.isNull() || value.isEmpty())
            return std::nullopt;
        com::Variant converted;
        if (FAILED(VariantChangeType(converted.out(), &value, 0, type)))
            return std::nullopt;
        return converted;
    } catch (const com::Error&) {
        return std::nullopt;
    }
}

void read(dao::Fields& fields, int32_t column, std::string& text) {
    if (const auto value = cell(fields, column, VT_BSTR))
        text = value->toString();
}
void read(dao::Fields& fields, int32_t column, double& number) {
    const auto value = cell(fields, column, VT_R8);
    number = value ? value->dblVal : kBlank;
}
void read(dao::Fields& fields, int32_t column, int32_t& number) {
    if (const auto value = cell(fields, column, VT_I4)) // halves go to the even integer
        number = value->lVal;
}
void read(dao::Fields& fields, int32_t column, bool& flag) {
    if (const auto value = cell(fields, column, VT_BOOL))
        flag = value->boolVal != VARIANT_FALSE;
}

ScEntry readRow(dao::Fields& fields) {
    ScEntry entry;
    read(fields, ColElement, entry.Line);
    entry.Line = NormaliseLineName(entry.Line);
    read(fields, ColAtomic, entry.AtomicNo);
    read(fields, ColTipicalEv, entry.Energy);
    read(fields, ColCrossSec, entry.Sigma);
    read(fields, ColLbe, entry.Lbe);
    read(fields, ColUbe, entry.Ube);
    read(fields, ColSymol, entry.Symbol);
    read(fields, ColName, entry.Element);
    read(fields, ColPrinciple, entry.IsPrincipal);
    return entry;
}

void requireShape(dao::Fields& fields) {
    const int32_t count = fields.Count();
    if (count != int32_t(ScofieldColumns().size()))
        throw Exception("Scofield Lookup: the table Scofield has " + std::to_string(count) +
                        " columns, " + std::to_string(ScofieldColumns().size()) + " expected");
}

com::Variant numberOrNull(double value) {
    return IsBlank(value) ? com::Variant::null() : com::Variant(value);
}

void writeRow(dao::Fields fields, const ScEntry& entry) {
    fields(ColElement)->SetValue(com::Variant(entry.Line));
    fields(ColAtomic)->SetValue(com::Variant(double(entry.AtomicNo)));
    fields(ColTipicalEv)->SetValue(numberOrNull(entry.Energy));
    fields(ColCrossSec)->SetValue(numberOrNull(entry.Sigma));
    fields(ColLbe)->SetValue(numberOrNull(entry.Lbe));
    fields(ColUbe)->SetValue(numberOrNull(entry.Ube));
    fields(ColSymol)->SetValue(com::Variant(entry.Symbol));
    fields(ColName)->SetValue(com::Variant(entry.Element));
    fields(ColPrinciple)->SetValue(com::Variant(entry.IsPrincipal));
}

void createTable(dao::Database& db) {
    if (db.TableDefs().Contains(ScofieldTableName))
        db.TableDefs().Delete(ScofieldTableName);
    auto table = db.CreateTableDef(ScofieldTableName);
    for (const ScofieldColumn& column : ScofieldColumns()) {
        const bool text = column.daoType == dao::dbText;
        auto field = table->CreateField(column.name, column.daoType, text ? TextSize : 0);
        if (text)
            field->SetAllowZeroLength(true);
        table->Fields().Append(field);
    }
    db.TableDefs().Append(table);
}

} // namespace

const std::array<ScofieldColumn, 9>& ScofieldColumns() {
    static const std::array<ScofieldColumn, 9> columns{{
        {"Element", dao::dbText, "String", "Au 4f7"},
        {"Atomic", dao::dbDouble, "floating point", "atomic number,  e.g. 79"},
        {"TipicalEv", dao::dbDouble, "floating point", "binding energy, e.g. 83.98"},
        {"CrossSec", dao::dbDouble, "floating point", "9.58"},
        {"Lbe", dao::dbDouble, "floating point", "low end of range, e.g. 82"},
        {"Ube", dao::dbDouble, "floating point", "high end of range, e.g. 88"},
        {"Symol", dao::dbText, "String", "atomic symbol, e.g. Au"},
        {"Name", dao::dbText, "String", "element name, e.g. gold"},
        {"Principle", dao::dbBoolean, "boolean", "true if this is strong line"},
    }};
    return columns;
}

void ReadScofieldTable(const std::string& path, const std::function<void(ScEntry)>& append) {
    const auto file = path.empty() ? std::nullopt : common::FindFileNoCase(path);
    if (!file)
        throw Exception("Scofield lookup: invalid path to scofield table: " + path);
    // Only read: the program folder's database of an installation is never written. Released in
    // reverse order: the record set first, then the database.
    const std::shared_ptr<dao::Database> db =
        dao::DBEngine::instance().OpenDatabase(file->string(), false, true);
    const std::shared_ptr<dao::Recordset> rs =
        db->OpenRecordset(std::string("Select * from ") + ScofieldTableName);
    dao::Fields fields = rs->Fields();
    if (!rs->Eof())
        requireShape(fields);
    for (; !rs->Eof(); rs->MoveNext())
        append(readRow(fields));
}

void WriteScofieldTable(dao::Database& db, const TScEntries& rows) {
    db.BeginTrans();
    try {
        createTable(db);
        const auto rs = db.OpenRecordset(ScofieldTableName, dao::dbOpenTable, dao::dbAppendOnly);
        for (const ScEntry& entry : rows) {
            rs->AddNew();
            writeRow(rs->Fields(), entry);
            rs->Update();
        }
        rs->Close();
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

} // namespace scofield
