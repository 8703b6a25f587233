// Saving and loading documents through EDocSerializer2 against the same rows written by bare
// SQLite prepared inserts in one transaction and read back by bare SQLite selects: a raw document
// of 100 spectra of 1,000 channels (SerializerVsSqlite), and a typical analysis of a raw document
// of 10 spectra, each with two fitted composition groups whose peaks carry constraints and
// annotations (AnalysisVsSqlite). The bare connections sync their commits as the database
// engine's connections do. As each analysis save adds a new analysis, the analysis case's bare
// inserts add the saved rows again under the keys the next save gives them (its file grows as the
// project's does) and its bare selects read those rows by their keys. Reports the four times per
// round and the ratios save_ratio (serializer save / bare insert) and load_ratio (serializer load /
// bare read). The bare peers prepare their statements every round; a second pair of peers keeps
// its statements prepared across rounds, as the serializer keeps its own across saves
// (insert_kept_ms, select_kept_ms and the ratios save_ratio_kept, load_ratio_kept).
#include "serialize/serializer/EDocSerializer2.h"
// The serializer header first: it declares com::check, which Activation.h needs beforehand.
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/index/tests/ScanWorkgroup.h"
#include "serialize/schema/TemplateDatabase.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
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

com::ComPtr<IEDoc> rawDocument(int spectra = spectrumCount) {
    auto doc = com::createInstance<IEDoc>("MirlReduce.EDoc");
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    for (int i = 0; i < spectra; ++i) {
        auto s = com::createInstance<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_Name(com::Bstr(spectrumName(i)).get()));
        com::check(s->put_GroupID(203));
        com::check(s->put_Data(counts(channels(i))));
        com::check(datasets->Add(s.get()));
    }
    return doc;
}

// Saves a raw document as project "P", experiment "E" with description "D"; its key.
LONG saveRaw(Serializer& serializer, IDaoDatabase* db, IEDoc* doc) {
    static const com::Bstr project("P");
    static const com::Bstr experiment("E");
    static const com::Bstr description("D");
    BSTR p = project.get();
    BSTR e = experiment.get();
    BSTR d = description.get();
    LONG key = 0;
    com::check(
        serializer.SaveRawDataUnit(db, doc, &p, &e, &d, VARIANT_FALSE, nullptr, nullptr, &key));
    return key;
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

class Sqlite {
public:
    explicit Sqlite(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
        // Commits sync as the database engine's connections sync them (the file is in WAL mode).
        exec("PRAGMA synchronous=NORMAL");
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

// The timed saves and loads, not inlined, so that callgrind can count them alone
// (--toggle-collect=*timedSave* and *timedLoad*), without the saves that set a case up.
template <typename F> [[gnu::noinline]] void timedSave(F&& save) {
    save();
}
template <typename F> [[gnu::noinline]] void timedLoad(F&& load) {
    load();
}

// The rows a save added to each table: every column of each row, as the file holds it.
struct Rows {
    std::string insert; // a prepared insert of every column
    std::vector<std::vector<sqlite3_value*>> values;
};

std::vector<std::string> tablesOf(const Sqlite& db) {
    std::vector<std::string> tables;
    const Statement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                             "LIKE 'sqlite%' ORDER BY name");
    while (sqlite3_step(list.get()) == SQLITE_ROW)
        tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
    return tables;
}

std::map<std::string, sqlite3_int64> lastRowids(const Sqlite& db) {
    std::map<std::string, sqlite3_int64> last;
    for (const auto& table : tablesOf(db)) {
        const Statement max(db, "SELECT coalesce(max(rowid), 0) FROM " + quoted(table));
        sqlite3_step(max.get());
        last[table] = sqlite3_column_int64(max.get(), 0);
    }
    return last;
}

std::map<std::string, Rows> rowsAfter(const Sqlite& db,
                                      const std::map<std::string, sqlite3_int64>& last) {
    std::map<std::string, Rows> out;
    for (const auto& [table, rowid] : last) {
        const Statement select(db, "SELECT * FROM " + quoted(table) + " WHERE rowid > " +
                                       std::to_string(rowid) + " ORDER BY rowid");
        Rows rows;
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            for (int c = 0; c < sqlite3_column_count(select.get()); ++c)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(select.get(), c)));
            rows.values.push_back(std::move(row));
        }
        if (rows.values.empty())
            continue;
        std::string columns;
        std::string marks;
        for (int c = 0; c < sqlite3_column_count(select.get()); ++c) {
            columns += (c ? ", " : "") + quoted(sqlite3_column_name(select.get(), c));
            marks += c ? ", ?" : "?";
        }
        rows.insert = "INSERT INTO " + quoted(table) + " (" + columns + ") VALUES (" + marks + ")";
        out[table] = std::move(rows);
    }
    return out;
}

// The spectrum rows of one document written by a prepared insert in one transaction, replacing
// the rows of the previous round as the whole save does: the rows the serializer's save stored,
// value for value (texts, dates as the engine stores them, packed counts). Not inlined, as the
// bare reads.
void insertSpectra(Sqlite& db, const Statement& remove, const Statement& insert,
                   const Rows& spectra) {
    db.exec("BEGIN");
    if (sqlite3_step(remove.get()) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    sqlite3_reset(remove.get());
    for (const auto& row : spectra.values) {
        for (std::size_t c = 0; c < row.size(); ++c)
            sqlite3_bind_value(insert.get(), int(c + 1), row[c]);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.get()));
        sqlite3_reset(insert.get());
    }
    db.exec("COMMIT");
}

const char* const removeSpectra = "DELETE FROM RawDataSets WHERE DocID = 1";

[[gnu::noinline]] void bareInsert(Sqlite& db, const Rows& spectra) {
    const Statement remove(db, removeSpectra);
    const Statement insert(db, spectra.insert);
    insertSpectra(db, remove, insert, spectra);
}

// The same with the statements prepared once, before the first round.
struct KeptSpectra {
    KeptSpectra(const Sqlite& db, const Rows& spectra)
        : remove(db, removeSpectra), insert(db, spectra.insert), select(db, selectSpectra) {}
    static constexpr const char* selectSpectra =
        "SELECT * FROM RawDataSets WHERE DocID = 1 ORDER BY ID";
    Statement remove;
    Statement insert;
    Statement select;
};

[[gnu::noinline]] void keptInsert(Sqlite& db, const KeptSpectra& kept, const Rows& spectra) {
    insertSpectra(db, kept.remove, kept.insert, spectra);
}

void freeRows(std::map<std::string, Rows>& rows) {
    for (auto& [table, r] : rows)
        for (auto& row : r.values)
            for (auto* value : row)
                sqlite3_value_free(value);
}

// The rows read back, every column taken from the row; the number of bytes read. The bare reads
// are not inlined, so that callgrind can count them alone (--toggle-collect=*bareSelect*).
std::int64_t selectSpectra(const Statement& select) {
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
    sqlite3_reset(select.get());
    if (rows != spectrumCount)
        throw std::runtime_error("bare select read " + std::to_string(rows) + " rows");
    return bytes;
}

[[gnu::noinline]] std::int64_t bareSelect(const Sqlite& db) {
    const Statement select(db, KeptSpectra::selectSpectra);
    return selectSpectra(select);
}

[[gnu::noinline]] std::int64_t keptSelect(const KeptSpectra& kept) {
    return selectSpectra(kept.select);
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

    // The spectrum rows of one save, for the bare inserts; each timed save replaces them.
    Sqlite bare(dir.path() / "Bare.mdb");
    std::map<std::string, Rows> stored;
    {
        const Sqlite reader(dir.path() / "Project.mdb");
        const auto last = lastRowids(reader);
        const LONG key = saveRaw(*serializer, dbItf.get(), doc.get());
        stored = rowsAfter(reader, last);
        if (key != 1 || stored["RawDataSets"].values.size() != std::size_t(spectrumCount)) {
            freeRows(stored);
            state.SkipWithError("the first raw save did not store the spectra under key 1");
            return;
        }
    }
    const Rows& spectra = stored.at("RawDataSets");
    const KeptSpectra kept(bare, spectra);

    double save = 0;
    double load = 0;
    double insert = 0;
    double select = 0;
    double insertKept = 0;
    double selectKept = 0;
    for (auto _ : state) {
        LONG key = 0;
        auto start = Clock::now();
        timedSave([&] { key = saveRaw(*serializer, dbItf.get(), doc.get()); });
        save += secondsSince(start);

        com::ComPtr<IEDoc> loaded;
        start = Clock::now();
        timedLoad([&] {
            com::check(serializer->LoadRawUnit(dbItf.get(), key, com::Variant(), loaded.put()));
        });
        load += secondsSince(start);
        benchmark::DoNotOptimize(loaded.get());

        start = Clock::now();
        bareInsert(bare, spectra);
        insert += secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(bareSelect(bare));
        select += secondsSince(start);

        start = Clock::now();
        keptInsert(bare, kept, spectra);
        insertKept += secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(keptSelect(kept));
        selectKept += secondsSince(start);
    }
    freeRows(stored);
    const auto rounds = double(state.iterations());
    state.counters["save_ms"] = 1e3 * save / rounds;
    state.counters["load_ms"] = 1e3 * load / rounds;
    state.counters["insert_ms"] = 1e3 * insert / rounds;
    state.counters["select_ms"] = 1e3 * select / rounds;
    state.counters["save_ratio"] = save / insert;
    state.counters["load_ratio"] = load / select;
    state.counters["insert_kept_ms"] = 1e3 * insertKept / rounds;
    state.counters["select_kept_ms"] = 1e3 * selectKept / rounds;
    state.counters["save_ratio_kept"] = save / insertKept;
    state.counters["load_ratio_kept"] = load / selectKept;
}
BENCHMARK(SerializerVsSqlite)->Unit(benchmark::kMillisecond);

// The analysis case.

com::Variant member(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}
com::Variant item(IDispatch* object, const char* collection, LONG index) {
    const std::array<com::Variant, 1> args{com::Variant(index)};
    return com::getProperty(member(object, collection).pdispVal, "Item", args);
}
void add(IDispatch* owner, const char* collection, IDispatch* value) {
    const std::array<com::Variant, 1> args{com::Variant(value)};
    com::callMethod(member(owner, collection).pdispVal, "Add", args);
}
void addProperty(IDispatch* owner, const char* key, const com::Variant& value) {
    const std::array<com::Variant, 2> args{com::Variant(key), value};
    com::callMethod(member(owner, "Properties").pdispVal, "Add", args);
}

com::ComPtr<IDispatch> annotation(const std::string& caption) {
    auto a = com::createInstance<IDispatch>("MirlReduce.Annotation");
    com::putProperty(a.get(), "Caption", com::Variant(caption));
    com::putProperty(a.get(), "FontSize", com::Variant(LONG{10}));
    com::putProperty(a.get(), "BeCoord", com::Variant(284.5));
    com::putProperty(a.get(), "YCoord", com::Variant(LONG{40}));
    return a;
}

// A fitted composition group over the channels high..low (low binding energy at the higher
// channel) with one peak, a fixed width and a height tied to the first peak of the spectrum
// (itself for the first), and an annotation.
void addFittedGroup(IDispatch* s, LONG low, LONG high, IDispatch* master, int n) {
    const std::array<com::Variant, 6> region{
        com::Variant(high),    com::Variant((low + high) / 2), com::Variant(low),
        com::Variant(LONG{3}), com::Variant(LONG{BckLinear}),  com::Variant(false)};
    const auto peak = com::callMethod(s, "AddAreaPeak", region);
    IDispatch* p = peak.pdispVal;
    com::putProperty(p, "DisplayName", com::Variant("Peak " + std::to_string(n)));
    com::putProperty(p, "Fwhm", com::Variant(1.25));
    com::putProperty(p, "GaussPct", com::Variant(80.0));
    com::putProperty(p, "SensitivityFactor", com::Variant(1.75));
    const LONG groups = member(member(s, "CompositionGroups").pdispVal, "Count").toLong();
    const auto group = item(s, "CompositionGroups", groups);
    const LONG npts = member(group.pdispVal, "Npts").toLong();
    com::putProperty(group.pdispVal, "CompositeArray",
                     counts(std::vector<LONG>(std::size_t(npts), 7)));
    com::putProperty(group.pdispVal, "WasFitted", com::Variant(true));
    com::putProperty(group.pdispVal, "NumIterations", com::Variant(LONG{12}));
    auto fixed = com::createInstance<IDispatch>("MirlReduce.PeakFitConstraint");
    com::putProperty(fixed.get(), "PkParam", com::Variant(LONG{PkFwhm}));
    com::putProperty(fixed.get(), "IsFixed", com::Variant(true));
    com::putProperty(fixed.get(), "ConstValue", com::Variant(1.25));
    add(p, "Constraints", fixed.get());
    auto tied = com::createInstance<IDispatch>("MirlReduce.PeakFitConstraint");
    com::putProperty(tied.get(), "PkParam", com::Variant(LONG{PkHt}));
    com::putProperty(tied.get(), "MasterPeak", com::Variant(master ? master : p));
    com::putProperty(tied.get(), "MasterPeakParam", com::Variant(LONG{PkHt}));
    com::putProperty(tied.get(), "RelationType", com::Variant(LONG{PkPrmFraction}));
    com::putProperty(tied.get(), "ConstValue", com::Variant(0.5));
    add(p, "Constraints", tied.get());
    add(p, "Annotations", annotation("peak " + std::to_string(n)).get());
}

constexpr int analysisSpectra = 10;

// The tables of the rows, those another's rows refer to first (the file's relation triggers name
// them).
std::vector<std::string> parentsFirst(const Sqlite& db, const std::map<std::string, Rows>& tables) {
    std::vector<std::string> parents;
    const Statement relations(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name "
                                  "LIKE 'dao_rel_%_insert'");
    while (sqlite3_step(relations.get()) == SQLITE_ROW) {
        const std::string sql =
            reinterpret_cast<const char*>(sqlite3_column_text(relations.get(), 0));
        for (const auto& [table, rows] : tables)
            if (sql.find("FROM " + quoted(table)) != std::string::npos)
                parents.push_back(table);
    }
    std::vector<std::string> order = parents;
    for (const auto& [table, rows] : tables)
        if (std::find(parents.begin(), parents.end(), table) == parents.end())
            order.push_back(table);
    return order;
}

// The keys of an analysis's rows: each table's AutoNumber column, and the columns that hold
// another table's key (an annotation's parent is a spectrum, a peak or the document, by its
// type). A constraint's MasterPeakID of 0 (fixed) or -1 (none) is no key.
struct KeyColumn {
    const char* table;
    const char* column;
    const char* keyOf; // the table whose key the column holds; none: by the annotation's type
};
constexpr KeyColumn keyColumns[] = {
    {"tblDoc", "DocID", "tblDoc"},
    {"DataSets", "ID", "DataSets"},
    {"DataSets", "DocID", "tblDoc"},
    {"CompositionGroups", "CompositionGroupID", "CompositionGroups"},
    {"CompositionGroups", "DatasetID", "DataSets"},
    {"PeakList", "PeakID", "PeakList"},
    {"PeakList", "PeakGroupID", "CompositionGroups"},
    {"PeakFitConstraints", "constraintid", "PeakFitConstraints"},
    {"PeakFitConstraints", "PeakID", "PeakList"},
    {"PeakFitConstraints", "MasterPeakID", "PeakList"},
    {"Annotations", "annotationid", "Annotations"},
    {"Annotations", "Parent", nullptr},
};
constexpr const char* annotationParents[] = {"DataSets", "PeakList", "tblDoc"};

// The rows of one analysis save, written again under new keys at each round as a save of a new
// analysis writes them: every key of round r is the saved key plus r times the number of rows
// its table takes in one save, as the AutoNumbers of r further saves give them. The file grows
// by one analysis a round, as the serializer's does.
class AnalysisRows {
public:
    AnalysisRows(const Sqlite& db, const std::map<std::string, Rows>& tables)
        : m_tables(tables), m_order(parentsFirst(db, tables)) {
        for (const auto& [table, rows] : tables) {
            Table& t = m_layout[table];
            t.count = sqlite3_int64(rows.values.size());
            const Statement columns(db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
            sqlite3_bind_text(columns.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(columns.get()) == SQLITE_ROW) {
                const std::string name =
                    reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0));
                if (name == "annotationtype")
                    t.typeColumn = t.keys.size();
                t.keys.push_back(keyColumnOf(table, name));
            }
            if (t.keys.size() != rows.values.front().size())
                throw std::runtime_error("the rows of " + table + " do not match its columns");
            // Every table's AutoNumber is its first column.
            t.first = sqlite3_value_int64(rows.values.front().front());
        }
    }

    // The statements of every table prepared once, for the peer that keeps them across rounds.
    class Kept {
    public:
        Kept(const Sqlite& db, const AnalysisRows& rows) {
            for (const auto& table : rows.m_order)
                m_inserts.push_back(
                    std::make_unique<Statement>(db, rows.m_tables.at(table).insert));
            for (const auto& entry : rows.m_layout)
                m_selects.push_back(std::make_unique<Statement>(db, selectOf(entry.first)));
        }

    private:
        friend class AnalysisRows;
        std::vector<std::unique_ptr<Statement>> m_inserts; // in the order of the inserts
        std::vector<std::unique_ptr<Statement>> m_selects; // in the order of the layout
    };

    // The tables and their rows of the round (the first is 0) written by prepared inserts in
    // one transaction. Not inlined, as the bare reads.
    [[gnu::noinline]] void insert(Sqlite& db, sqlite3_int64 round) const {
        db.exec("BEGIN");
        for (const auto& table : m_order)
            insertTable(db, table, Statement(db, m_tables.at(table).insert), round);
        db.exec("COMMIT");
    }
    [[gnu::noinline]] void insert(Sqlite& db, const Kept& kept, sqlite3_int64 round) const {
        db.exec("BEGIN");
        for (std::size_t i = 0; i < m_order.size(); ++i)
            insertTable(db, m_order[i], *kept.m_inserts[i], round);
        db.exec("COMMIT");
    }

    // The rows the round wrote, every column taken from the row; the number of bytes read.
    [[gnu::noinline]] std::int64_t select(const Sqlite& db, sqlite3_int64 round) const {
        std::int64_t bytes = 0;
        for (const auto& [table, t] : m_layout)
            bytes += selectTable(table, t, Statement(db, selectOf(table)), round);
        return bytes;
    }
    [[gnu::noinline]] std::int64_t select(const Kept& kept, sqlite3_int64 round) const {
        std::int64_t bytes = 0;
        std::size_t i = 0;
        for (const auto& [table, t] : m_layout)
            bytes += selectTable(table, t, *kept.m_selects[i++], round);
        return bytes;
    }

private:
    struct Table {
        sqlite3_int64 count = 0;
        sqlite3_int64 first = 0;    // the first saved key
        std::vector<int> keys;      // per column: its index in keyColumns, or -1
        std::size_t typeColumn = 0; // an annotation's type
    };

    static std::string selectOf(const std::string& table) {
        return "SELECT * FROM " + quoted(table) + " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid";
    }

    void insertTable(Sqlite& db, const std::string& table, const Statement& insert,
                     sqlite3_int64 round) const {
        const Table& t = m_layout.at(table);
        for (const auto& row : m_tables.at(table).values) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const int index = int(c + 1);
                if (const sqlite3_int64 shift = shiftOf(t, c, row, round))
                    sqlite3_bind_int64(insert.get(), index, sqlite3_value_int64(row[c]) + shift);
                else
                    sqlite3_bind_value(insert.get(), index, row[c]);
            }
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db.get()));
            sqlite3_reset(insert.get());
        }
    }

    static std::int64_t selectTable(const std::string& table, const Table& t,
                                    const Statement& select, sqlite3_int64 round) {
        std::int64_t bytes = 0;
        const sqlite3_int64 first = t.first + round * t.count;
        sqlite3_bind_int64(select.get(), 1, first);
        sqlite3_bind_int64(select.get(), 2, first + t.count - 1);
        sqlite3_int64 read = 0;
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            ++read;
            for (int c = 0; c < sqlite3_column_count(select.get()); ++c) {
                if (sqlite3_column_type(select.get(), c) == SQLITE_BLOB)
                    benchmark::DoNotOptimize(sqlite3_column_blob(select.get(), c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_text(select.get(), c));
                bytes += sqlite3_column_bytes(select.get(), c);
            }
        }
        sqlite3_reset(select.get());
        if (read != t.count)
            throw std::runtime_error("bare select read " + std::to_string(read) + " rows of " +
                                     table);
        return bytes;
    }

    static int keyColumnOf(const std::string& table, const std::string& column) {
        for (std::size_t k = 0; k < std::size(keyColumns); ++k)
            if (table == keyColumns[k].table && column == keyColumns[k].column)
                return int(k);
        return -1;
    }

    // What the round adds to column c of the row: a key of the saved rows of its table moves on
    // by that table's rows a round; any other value stays.
    sqlite3_int64 shiftOf(const Table& t, std::size_t c, const std::vector<sqlite3_value*>& row,
                          sqlite3_int64 round) const {
        if (round == 0 || t.keys[c] < 0 || sqlite3_value_type(row[c]) != SQLITE_INTEGER)
            return 0;
        const char* keyOf = keyColumns[t.keys[c]].keyOf;
        if (!keyOf) {
            const auto type = sqlite3_value_int64(row[t.typeColumn]);
            if (type < 0 || type >= sqlite3_int64(std::size(annotationParents)))
                return 0;
            keyOf = annotationParents[type];
        }
        const auto found = m_layout.find(keyOf);
        if (found == m_layout.end())
            return 0;
        const Table& referenced = found->second;
        const sqlite3_int64 value = sqlite3_value_int64(row[c]);
        if (value < referenced.first || value >= referenced.first + referenced.count)
            return 0;
        return round * referenced.count;
    }

    const std::map<std::string, Rows>& m_tables;
    std::vector<std::string> m_order;
    std::map<std::string, Table> m_layout;
};

void AnalysisVsSqlite(benchmark::State& state) {
    const testsupport::ScopedRegistry registry;
    const testsupport::TempDir dir;
    const indextest::ScanWorkgroup workgroup(dir.path() / "workgroup");
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("cannot register libMirlReduce.so");
        return;
    }
    const auto templateFile = bin / serialize::schema::TemplateDatabase::fileName;
    const auto projectFile = dir.path() / "Project.mdb";
    std::filesystem::copy_file(templateFile, projectFile);
    std::filesystem::copy_file(templateFile, dir.path() / "Bare.mdb");

    const auto db = dao::DBEngine::instance().OpenDatabase(projectFile.string());
    const auto dbItf = dao::toAutomation(db);
    const auto serializer = Serializer::create();

    // The raw document, saved and loaded again, fitted and annotated as an analysis of its raw
    // unit.
    const auto raw = rawDocument(analysisSpectra);
    const LONG rawKey = saveRaw(*serializer, dbItf.get(), raw.get());
    com::ComPtr<IEDoc> analysis;
    com::check(serializer->LoadRawUnit(dbItf.get(), rawKey, com::Variant(), analysis.put()));
    com::ComPtr<IDispatch> doc;
    com::check(analysis->QueryInterface(IDispatch::uuid, doc.putVoid()));
    com::putProperty(doc.get(), "DocName", com::Variant("Fit 1"));
    {
        const auto index = serialize::index::newMdbIndex();
        com::check(index->ScanFile(com::Bstr(projectFile.string()).get()));
        com::ComPtr<_MdbRawDataUnit> unit;
        com::check(index->LookupRawDatasetUnitById(rawKey, unit.put()));
        com::ComPtr<IDispatch> unitDispatch;
        com::check(unit->QueryInterface(IDispatch::uuid, unitDispatch.putVoid()));
        addProperty(doc.get(), "RawDataUnit", com::Variant(unitDispatch.get()));
    }
    add(doc.get(), "Annotations", annotation("doc").get());
    for (LONG i = 1; i <= analysisSpectra; ++i) {
        const auto s = item(doc.get(), "Datasets", i);
        add(s.pdispVal, "Annotations", annotation("spectrum " + std::to_string(i)).get());
        addFittedGroup(s.pdispVal, 100, 300, nullptr, 1);
        const auto first = item(item(s.pdispVal, "CompositionGroups", 1).pdispVal, "Peaks", 1);
        addFittedGroup(s.pdispVal, 500, 700, first.pdispVal, 2);
    }

    // The rows of one analysis save, for the bare inserts and selects.
    Sqlite bare(dir.path() / "Bare.mdb");
    std::map<std::string, Rows> rows;
    {
        const Sqlite reader(projectFile);
        const auto last = lastRowids(reader);
        LONG key = 0;
        com::check(serializer->SaveEdoc(dbItf.get(), analysis.get(), &key));
        rows = rowsAfter(reader, last);
        // Loaded once, as it is saved once, before the timed rounds.
        com::ComPtr<IEDoc> loaded;
        com::check(serializer->LoadDataUnit(dbItf.get(), key, com::Variant(), loaded.put()));
    }
    const AnalysisRows bareRows(bare, rows);
    // The peer that keeps its statements writes its own file, grown as the other two are.
    std::filesystem::copy_file(templateFile, dir.path() / "Kept.mdb");
    Sqlite keptFile(dir.path() / "Kept.mdb");
    const AnalysisRows::Kept kept(keptFile, bareRows);
    std::size_t rowCount = 0;
    for (const auto& [table, r] : rows)
        rowCount += r.values.size();

    double save = 0;
    double load = 0;
    double insert = 0;
    double select = 0;
    double insertKept = 0;
    double selectKept = 0;
    int round = 1;
    sqlite3_int64 bareRound = 0;
    for (auto _ : state) {
        // Each round saves a new analysis of the raw unit (the same name would ask to overwrite).
        com::putProperty(doc.get(), "DocName", com::Variant("Fit " + std::to_string(++round)));
        LONG key = 0;
        auto start = Clock::now();
        timedSave([&] { com::check(serializer->SaveEdoc(dbItf.get(), analysis.get(), &key)); });
        save += secondsSince(start);

        com::ComPtr<IEDoc> loaded;
        start = Clock::now();
        timedLoad([&] {
            com::check(serializer->LoadDataUnit(dbItf.get(), key, com::Variant(), loaded.put()));
        });
        load += secondsSince(start);
        benchmark::DoNotOptimize(loaded.get());

        start = Clock::now();
        bareRows.insert(bare, bareRound);
        insert += secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(bareRows.select(bare, bareRound));
        select += secondsSince(start);

        start = Clock::now();
        bareRows.insert(keptFile, kept, bareRound);
        insertKept += secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(bareRows.select(kept, bareRound++));
        selectKept += secondsSince(start);
    }
    freeRows(rows);
    const auto rounds = double(state.iterations());
    state.counters["tables"] = double(rows.size());
    state.counters["rows"] = double(rowCount);
    state.counters["save_ms"] = 1e3 * save / rounds;
    state.counters["load_ms"] = 1e3 * load / rounds;
    state.counters["insert_ms"] = 1e3 * insert / rounds;
    state.counters["select_ms"] = 1e3 * select / rounds;
    state.counters["save_ratio"] = save / insert;
    state.counters["load_ratio"] = load / select;
    state.counters["insert_kept_ms"] = 1e3 * insertKept / rounds;
    state.counters["select_kept_ms"] = 1e3 * selectKept / rounds;
    state.counters["save_ratio_kept"] = save / insertKept;
    state.counters["load_ratio_kept"] = load / selectKept;
}
BENCHMARK(AnalysisVsSqlite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
