// Feeds arbitrary recipe and template values to the executor as it reads them from the program
// database. The fuzzer's own database holds the program's recipe tables and the template tables
// (tblTemplate and the depth-profile regions of tblDepthProfile); each input fills them anew,
// every column of a row with a value of any of SQLite's kinds (nothing, a whole number, a real,
// a text, bytes), whatever the column's type. The executor's reading then runs as a run does:
// the recipe's header by project and name (the Last Run copy first) and its rows in order, each
// row's parameters (o1-o20, ov1-ov20), its line, function type and template name, every
// parameter looked up and read as a number the region runners' way, and the template's regions
// and positions with their numbers. A refused value (an automation error: a conversion, a missing
// parameter, a value that is no number) is no finding; a crash, a sanitizer report or a hang is.
#include "capture/run/ExecutorRegion.h"
#include "capture/run/ExecutorRows.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "fuzz/FuzzFolder.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "serialize/schema/TemplateDatabase.h"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

namespace schema = capture::schema;
namespace support = capture::run::support;

constexpr int MaxRows = 6;
constexpr const char* Project = "P";
constexpr const char* Recipe = "R";

// The names the region runners look up, beside the row's own.
const char* const KnownParameters[] = {"cbe",   "lbe",    "Window Width", "Wnd Width", "Cycles",
                                       "Etch",  "Rotate", "Rotation",     "Step",      "Resolution",
                                       "Scans", "Time",   "Dwell",        "Position"};
// Template names the rows and the template tables share, so that lookups find something.
const char* const Names[] = {"T1", "t1", "Depth", ""};

struct Store {
    std::shared_ptr<dao::Database> db; // the executor's reading side
    sqlite3* writer = nullptr;         // the input's side: values of any kind in any column
    std::vector<std::pair<std::string, std::vector<std::string>>> tables; // columns but ID
};

Store* store = nullptr;

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<std::string> columns;
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &info,
                           nullptr) != SQLITE_OK)
        std::abort();
    while (sqlite3_step(info) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
        if (name != "ID")
            columns.push_back(name);
    }
    sqlite3_finalize(info);
    return columns;
}

void bindAny(FuzzedDataProvider& in, sqlite3_stmt* insert, int index, const std::string& column) {
    if (column == "experimentlink") {
        sqlite3_bind_int64(insert, index, in.ConsumeIntegralInRange<int>(0, 3));
        return;
    }
    if (column == "tableName" || column == "FuncName" || column == "templateName" ||
        column == "TemplateType") {
        if (in.ConsumeBool()) {
            sqlite3_bind_text(insert, index, in.PickValueInArray(Names), -1, SQLITE_STATIC);
            return;
        }
    }
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        sqlite3_bind_null(insert, index);
        break;
    case 1:
        sqlite3_bind_int64(insert, index, in.ConsumeIntegral<int64_t>());
        break;
    case 2:
        sqlite3_bind_double(insert, index, in.ConsumeFloatingPoint<double>());
        break;
    case 3: {
        const std::string text = in.ConsumeRandomLengthString(24);
        sqlite3_bind_text(insert, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const std::vector<uint8_t> bytes =
            in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 12));
        sqlite3_bind_blob(insert, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The recipe headers: up to three of that project and name (or near it), one perhaps Last Run.
void insertHeaders(FuzzedDataProvider& in) {
    const int headers = in.ConsumeIntegralInRange<int>(0, 3);
    for (int id = 1; id <= headers; ++id) {
        sqlite3_stmt* insert = nullptr;
        const std::string sql = std::string("INSERT INTO ") + schema::ExperimentTable +
                                " (ID, \"project name\", \"experiment name\", islast) VALUES "
                                "(?1, ?2, ?3, ?4)";
        if (sqlite3_prepare_v2(store->writer, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_text(insert, 2, in.ConsumeIntegralInRange<int>(0, 7) ? Project : "Q", -1,
                          SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, in.ConsumeIntegralInRange<int>(0, 7) ? Recipe : "r", -1,
                          SQLITE_STATIC);
        sqlite3_bind_int(insert, 4, in.ConsumeBool() ? -1 : 0);
        sqlite3_step(insert); // a refused row is no row
        sqlite3_finalize(insert);
    }
}

void fill(FuzzedDataProvider& in) {
    sqlite3_exec(store->writer, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& [table, columns] : store->tables)
        sqlite3_exec(store->writer, ("DELETE FROM \"" + table + "\"").c_str(), nullptr, nullptr,
                     nullptr);
    insertHeaders(in);
    for (const auto& [table, columns] : store->tables) {
        if (table == schema::ExperimentTable)
            continue;
        std::string sql = "INSERT INTO \"" + table + "\" (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", \"" : "\"") + columns[i] + "\"";
            marks += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(store->writer, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
            std::abort();
        const int rows = in.ConsumeIntegralInRange<int>(0, MaxRows);
        for (int r = 0; r < rows; ++r) {
            for (std::size_t i = 0; i < columns.size(); ++i)
                bindAny(in, insert, int(i) + 1, columns[i]);
            sqlite3_step(insert); // a refused row is no row
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    sqlite3_exec(store->writer, "COMMIT", nullptr, nullptr, nullptr);
}

// Runs one reading step; an automation error is the executor's refusal.
template <typename Step> void refusable(Step step) {
    try {
        step();
    } catch (const com::Error&) {
    }
}

void readNumber(const std::string& text) {
    static_cast<void>(capture::run::LeadingNumber(text));
    if (!support::isNumber(text))
        return;
    const double number = support::numberOf(text);
    refusable([&] { static_cast<void>(vb::CInt(com::Variant(number))); });
    refusable([&] { static_cast<void>(vb::CLng(com::Variant(number))); });
}

void readRow(dao::Recordset& rs) {
    capture::run::RowParameters names{}, values{};
    capture::run::ReadRowParameters(rs, names, values);
    const std::string line = rs.Fields().Contains("Sort") ? support::lineOf(rs) : std::string();
    refusable([&] { static_cast<void>(support::fieldText(rs, "FuncType")); });
    refusable([&] { static_cast<void>(support::optionalFieldText(rs, "FuncName")); });
    const capture::run::Refusal missing{capture::run::errMissingParameter, "fuzz", "missing"};
    std::vector<std::string> lookups(std::begin(KnownParameters), std::end(KnownParameters));
    lookups.insert(lookups.end(), names.begin() + 1, names.end());
    for (const std::string& name : lookups) {
        refusable([&] {
            static_cast<void>(capture::run::NumberParameter(names, values, name, missing, line));
        });
        static_cast<void>(capture::run::Executor::GetParmIndex(names, name));
    }
    for (std::size_t j = 1; j < values.size(); ++j) {
        readNumber(values[j]);
        static_cast<void>(capture::run::Executor::SpotListIndex(values[j]));
        static_cast<void>(support::containsNoCase(values[j], names[j]));
    }
}

// The template's regions as a depth-profile run reads them, and its position header.
void readTemplate(const std::string& name) {
    auto regions =
        schema::OpenQuery(*store->db, "qryGetDepthPFList", {{"pparm", com::Variant(name)}});
    for (; !regions->Eof(); regions->MoveNext()) {
        for (const char* field : {"RES", "Cycle", "GrpID", "Color"})
            refusable([&] { static_cast<void>(vb::CLng(support::fieldValue(*regions, field))); });
        for (const char* field : {"CBE", "etchtime"})
            refusable([&] { static_cast<void>(vb::CDbl(support::fieldValue(*regions, field))); });
        for (const char* field : {"WW", "Scans/Time", "EV/Step", "RES", "CBE"})
            refusable([&] { readNumber(support::fieldText(*regions, field)); });
    }
    for (const char* type : Names) {
        auto templates = schema::OpenQuery(
            *store->db, "qrytbltemplate",
            {{"tparm", com::Variant(std::string(type))}, {"nparm", com::Variant(name)}});
        for (; !templates->Eof(); templates->MoveNext()) {
            for (const char* field : {"Rms", "Xms", "Yms", "Zms"})
                refusable([&] { readNumber(support::fieldText(*templates, field)); });
            refusable([&] { readRow(*templates); });
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto& folder = fuzz::makeFolder();
    setenv("VELTRO_REGISTRY", (folder / "registry.db").c_str(), 1);
    const std::string path = (folder / "program.mdb").string();
    store = new Store; // lives as long as the process
    store->db = dao::DBEngine::instance().CreateDatabase(path);
    // The recipe tables as the program database has them (its queries are the executor's own
    // texts, not stored ones), and the template tables as a project database has them.
    for (const serialize::schema::TableDefinition& table : schema::RecipeTables())
        serialize::schema::CreateTable(*store->db, table);
    for (const serialize::schema::TableDefinition& table : schema::ProjectTables())
        if (table.name == schema::TemplateTable || table.name == schema::DepthProfileTable)
            serialize::schema::CreateTable(*store->db, table);
    if (sqlite3_open_v2(path.c_str(), &store->writer, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_busy_timeout(store->writer, 5000);
    for (const char* table : {schema::ExperimentTable, schema::ExpListTable, schema::TemplateTable,
                              schema::DepthProfileTable})
        store->tables.emplace_back(table, columnsOf(store->writer, table));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fill(in);
    refusable([&] {
        int32_t header = 0;
        auto rows = capture::run::OpenRecipeRows(*store->db, Project, Recipe, header);
        if (!rows)
            return;
        std::vector<std::string> templates;
        for (; !rows->Eof(); rows->MoveNext()) {
            refusable([&] { readRow(*rows); });
            refusable([&] { templates.push_back(support::fieldText(*rows, "FuncName")); });
        }
        for (const std::string& name : templates)
            refusable([&] { readTemplate(name); });
        refusable([&] {
            auto again = capture::run::RecipeRowsAt(*store->db, header, 2);
            if (!again->Eof())
                readRow(*again);
        });
    });
    return 0;
}
