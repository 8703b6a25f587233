// Saving and loading a raw document of 100 spectra of 1,000 channels through EDocSerializer2,
// against the same spectrum rows written by bare SQLite prepared inserts in one transaction and
// read back by a bare SQLite select. Reports the four times per round and the ratios
// save_ratio (serializer save / bare insert) and load_ratio (serializer load / bare read).
#include "serialize/serializer/EDocSerializer2.h"
// The serializer header first: it declares com::check, which Activation.h needs beforehand.
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/TemplateDatabase.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int spectrumCount = 100;
constexpr int channelCount = 1000;

using Serializer = com::ComObject<EDocSerializer2>;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<LONG> channels(int seed) {
    std::vector<LONG> values(channelCount);
    for (int i = 0; i < channelCount; ++i)
        values[std::size_t(i)] = LONG(1000 + (i * 7 + seed * 13) % 500);
    return values;
}

com::Variant counts(const std::vector<LONG>& values) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, ULONG(values.size()));
    for (LONG i = 0; i < LONG(values.size()); ++i)
        SafeArrayPutElement(array, &i, const_cast<LONG*>(&values[std::size_t(i)]));
    return com::Variant::fromArray(array);
}

std::string spectrumName(int i) {
    return "Region " + std::to_string(i);
}

com::ComPtr<IEDoc> rawDocument() {
    auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    for (int i = 0; i < spectrumCount; ++i) {
        auto s = com::createInstance<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_Name(com::Bstr(spectrumName(i)).get()));
        com::check(s->put_GroupID(203));
        com::check(s->put_Data(counts(channels(i))));
        com::check(datasets->Add(s.get()));
    }
    return doc;
}

// The columns of RawDataSets the raw save writes for a spectrum, in the order bound below.
const std::vector<std::string> textColumns = {
    "name", "Project Name", "Experiment Name", "Experiment Comment", "History", "comment",
    "user", "XRayType",     "Method",          "Template",           "Region",  "Recipe"};
const std::vector<std::string> numberColumns = {"DocDate",  "Lbe",          "cbe",      "XShift",
                                                "YOffset",  "YScale",       "WW",       "StartTime",
                                                "EndTime",  "EvStep/dbe",   "DetWidth", "FGeV",
                                                "EtchTime", "SenFactorExp", "BEShift"};
const std::vector<std::string> integerColumns = {
    "DocID",   "res",           "Xray",      "GroupID",   "SpotSize",
    "Sig",     "Dither",        "Hlin",      "NumScans",  "DataType",
    "Npts",    "scriptlinenum", "IsScanned", "DwellMs",   "Visible",
    "Color",   "LineStyle",     "Cycle",     "SrcEnergy", "SatelliteSubtracted",
    "SpotType"};

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

class Sqlite {
public:
    explicit Sqlite(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    ~Sqlite() { sqlite3_close(m_db); }
    void exec(const std::string& sql) {
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class Statement {
public:
    Statement(const Sqlite& db, const std::string& sql) {
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), int(sql.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.get()));
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The spectrum rows of one document written by prepared inserts in one transaction, replacing
// the rows of the previous round as the whole save does.
void bareInsert(Sqlite& db, const std::vector<std::vector<LONG>>& data) {
    std::string columns;
    std::string marks;
    for (const auto* list : {&textColumns, &numberColumns, &integerColumns})
        for (const auto& c : *list) {
            columns += quoted(c) + ", ";
            marks += "?, ";
        }
    columns += quoted("Data");
    marks += "?";
    db.exec("BEGIN");
    db.exec("DELETE FROM RawDataSets WHERE DocID = 1");
    const Statement insert(db, "INSERT INTO RawDataSets (" + columns + ") VALUES (" + marks + ")");
    for (int s = 0; s < spectrumCount; ++s) {
        sqlite3_stmt* const stmt = insert.get();
        int index = 1;
        const std::string name = spectrumName(s);
        for (std::size_t i = 0; i < textColumns.size(); ++i, ++index)
            sqlite3_bind_text(stmt, index, i == 0 ? name.c_str() : "P", -1, SQLITE_TRANSIENT);
        for (std::size_t i = 0; i < numberColumns.size(); ++i, ++index)
            sqlite3_bind_double(stmt, index, 0.0);
        for (std::size_t i = 0; i < integerColumns.size(); ++i, ++index)
            sqlite3_bind_int(stmt, index, i == 0 ? 1 : 0);
        sqlite3_bind_blob(stmt, index, data[std::size_t(s)].data(),
                          int(data[std::size_t(s)].size() * sizeof(LONG)), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.get()));
        sqlite3_reset(stmt);
    }
    db.exec("COMMIT");
}

// The rows read back, every column taken from the row; the number of bytes read.
std::int64_t bareSelect(const Sqlite& db) {
    const Statement select(db, "SELECT * FROM RawDataSets WHERE DocID = 1 ORDER BY ID");
    std::int64_t bytes = 0;
    int rows = 0;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(select.get()); ++c) {
            if (sqlite3_column_type(select.get(), c) == SQLITE_BLOB) {
                benchmark::DoNotOptimize(sqlite3_column_blob(select.get(), c));
                bytes += sqlite3_column_bytes(select.get(), c);
            } else {
                benchmark::DoNotOptimize(sqlite3_column_text(select.get(), c));
            }
        }
    }
    if (rows != spectrumCount)
        throw std::runtime_error("bare select read " + std::to_string(rows) + " rows");
    return bytes;
}

void SerializerVsSqlite(benchmark::State& state) {
    const testsupport::ScopedRegistry registry;
    const testsupport::TempDir dir;
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("cannot register libMirlReduce.so");
        return;
    }
    const auto templateFile = bin / serialize::schema::TemplateDatabase::fileName;
    std::filesystem::copy_file(templateFile, dir.path() / "Project.mdb");
    std::filesystem::copy_file(templateFile, dir.path() / "Bare.mdb");

    const auto db = dao::DBEngine::instance().OpenDatabase((dir.path() / "Project.mdb").string());
    const auto dbItf = dao::toAutomation(db);
    const auto serializer = Serializer::create();
    const auto doc = rawDocument();
    com::Bstr project("P");
    com::Bstr experiment("E");
    com::Bstr description("D");

    Sqlite bare(dir.path() / "Bare.mdb");
    std::vector<std::vector<LONG>> data;
    for (int i = 0; i < spectrumCount; ++i)
        data.push_back(channels(i));

    double save = 0;
    double load = 0;
    double insert = 0;
    double select = 0;
    for (auto _ : state) {
        BSTR p = project.get();
        BSTR e = experiment.get();
        BSTR d = description.get();
        LONG key = 0;
        auto start = Clock::now();
        com::check(serializer->SaveRawDataUnit(dbItf.get(), doc.get(), &p, &e, &d, VARIANT_FALSE,
                                               nullptr, nullptr, &key));
        save += secondsSince(start);

        com::ComPtr<IEDoc> loaded;
        start = Clock::now();
        com::check(serializer->LoadRawUnit(dbItf.get(), key, com::Variant(), loaded.put()));
        load += secondsSince(start);
        benchmark::DoNotOptimize(loaded.get());

        start = Clock::now();
        bareInsert(bare, data);
        insert += secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(bareSelect(bare));
        select += secondsSince(start);
    }
    const auto rounds = double(state.iterations());
    state.counters["save_ms"] = 1e3 * save / rounds;
    state.counters["load_ms"] = 1e3 * load / rounds;
    state.counters["insert_ms"] = 1e3 * insert / rounds;
    state.counters["select_ms"] = 1e3 * select / rounds;
    state.counters["save_ratio"] = save / insert;
    state.counters["load_ratio"] = load / select;
}
BENCHMARK(SerializerVsSqlite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
