// ScanFile of the project index on a database of 50 projects, 500 experiments and 20,000 spectra
// (36 raw spectra in four groups and 4 analysis spectra per experiment, each with a packed array
// of 1,000 doubles), written by bare SQLite in one transaction at the current layout version with
// every charge shift set, so the scan asks nothing and has nothing to complete. Reports the time
// per scan and, as counters, the heap the finished index holds (heap_MB) and the growth of the peak
// resident size over the first scan (peak_rss_MB), against the size of the packed data (data_MB).
// BM_BareSelects reads the same lists from the same file with bare SQLite, the floor of the scan;
// BM_BareSelectsNoMutex does so on a connection opened without its mutex, as the engine opens its
// own, which spares each column read a lock.
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/index/tests/ScanWorkgroup.h"
#include "serialize/schema/TemplateDatabase.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int projectCount = 50;
constexpr int experimentsPerProject = 10;
constexpr int groupsPerExperiment = 4;
constexpr int cyclesPerGroup = 9;
constexpr int analysisSpectraPerExperiment = 4;
constexpr int pointCount = 1000;

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void exec(sqlite3* db, const std::string& sql) {
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, int64_t value) {
        check(sqlite3_bind_int64(m_statement, i, value), m_db);
        return *this;
    }
    Statement& bind(int i, double value) {
        check(sqlite3_bind_double(m_statement, i, value), m_db);
        return *this;
    }
    Statement& bind(int i, const std::string& value) {
        check(sqlite3_bind_text(m_statement, i, value.c_str(), int(value.size()), SQLITE_TRANSIENT),
              m_db);
        return *this;
    }
    Statement& bind(int i, const std::vector<double>& values) {
        check(sqlite3_bind_blob(m_statement, i, values.data(), int(values.size() * sizeof(double)),
                                SQLITE_STATIC),
              m_db);
        return *this;
    }
    int64_t run() {
        check(sqlite3_step(m_statement), m_db);
        sqlite3_reset(m_statement);
        return sqlite3_last_insert_rowid(m_db);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// The rows of the database: documents, spectra with their packed arrays, analyses.
void fill(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    exec(db, "BEGIN");
    Statement document(db, "INSERT INTO RawtblDoc (Project, Experiment, DocDesc, DocType, DocDate, "
                           "DocPath) VALUES (?1, ?2, ?3, 0, '2024-03-01 10:00:00', ?4)");
    Statement analysis(db, "INSERT INTO tblDoc (ParentID, Project, Experiment, DocName, DocType, "
                           "DocDate) VALUES (?1, ?2, ?3, ?4, 0, '2024-03-02 10:00:00')");
    const char* const spectrumColumns =
        " (DocID, name, Region, Lbe, WW, NumScans, Npts, Cycle, GroupID, obsolete, Data, "
        "\"Project Name\", \"Experiment Name\", BEShift) VALUES (?1, ?2, ?3, ?4, 20.0, 3, ?5, "
        "?6, ?7, 0, ?8, ?9, ?10, 0.0)";
    Statement raw(db, ("INSERT INTO RawDataSets" + std::string(spectrumColumns)).c_str());
    Statement reduced(db, ("INSERT INTO DataSets" + std::string(spectrumColumns)).c_str());
    std::vector<double> data(pointCount);
    for (int i = 0; i < pointCount; ++i)
        data[std::size_t(i)] = 1000.0 + (i * 7) % 500;
    for (int p = 0; p < projectCount; ++p) {
        const std::string project = "Project " + std::to_string(p);
        for (int e = 0; e < experimentsPerProject; ++e) {
            const std::string experiment = "Experiment " + std::to_string(e);
            const int64_t docId =
                document.bind(1, project).bind(2, experiment).bind(3, "run").bind(4, path).run();
            const auto spectrum = [&](Statement& s, int64_t owner, int n, int group, int cycle) {
                const std::string region = "Region " + std::to_string(n % 6);
                s.bind(1, owner).bind(2, "C 1s " + std::to_string(n)).bind(3, region);
                s.bind(4, 280.0 + n).bind(5, int64_t(pointCount)).bind(6, int64_t(cycle));
                s.bind(7, int64_t(group)).bind(8, data).bind(9, project).bind(10, experiment);
                s.run();
            };
            for (int g = 0; g < groupsPerExperiment; ++g)
                for (int c = 0; c < cyclesPerGroup; ++c)
                    spectrum(raw, docId, g * cyclesPerGroup + c, (g / 2) * 100 + g % 2, c);
            const int64_t analysisId =
                analysis.bind(1, docId).bind(2, project).bind(3, experiment).bind(4, "Fit").run();
            for (int s = 0; s < analysisSpectraPerExperiment; ++s)
                spectrum(reduced, analysisId, s, 0, 0);
        }
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// A private registry in which the workspace finds a workgroup file, and the database.
class ScanSetup {
public:
    ScanSetup() {
        const auto bin = testsupport::binDir();
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot register the reduction server");
        std::filesystem::copy_file(bin / serialize::schema::TemplateDatabase::fileName, path());
        fill(path().string());
    }
    std::filesystem::path path() const { return m_dir / "Project.mdb"; }

private:
    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    indextest::ScanWorkgroup m_workgroup{m_dir / "workgroup"};
};

double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One database for both benchmarks, written once.
const ScanSetup& setup() {
    static const ScanSetup database;
    return database;
}

// The four lists that the scan reads, as bare SQLite reads them: every column value of every row
// taken. ScanFile's time against this one is what the engine, the upgrade and the tree add.
const char* const bareSelects[] = {
    "SELECT DocID, Project, Experiment, DocDesc, DocType, DocDate FROM RawtblDoc ORDER BY "
    "Project, Experiment, DocID",
    "SELECT ID, DocID, GroupID, name, Region, Lbe, WW, NumScans, Npts, Cycle FROM RawDataSets "
    "WHERE DocID IS NOT NULL ORDER BY ID",
    "SELECT DocID, ParentID, Project, Experiment, DocName FROM tblDoc WHERE ParentID IS NOT NULL "
    "ORDER BY DocID",
    "SELECT ID, DocID, GroupID, name, Region, Lbe, WW, NumScans, Npts, Cycle FROM DataSets WHERE "
    "DocID IS NOT NULL ORDER BY ID"};

// One pass of the bare reads; the number of rows read. Not inlined, so that callgrind can count
// it alone (--toggle-collect=*bareSelectsOnce*).
[[gnu::noinline]] int64_t bareSelectsOnce(const std::string& path, int flags = 0) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | flags, nullptr), db);
    int64_t rows = 0;
    for (const char* sql : bareSelects) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (sqlite3_column_type(statement, i) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(statement, i));
            }
            ++rows;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

void BM_BareSelects(benchmark::State& state) {
    const std::string path = setup().path().string();
    int64_t rows = 0;
    for (auto _ : state)
        rows = bareSelectsOnce(path);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareSelectsNoMutex(benchmark::State& state) {
    const std::string path = setup().path().string();
    int64_t rows = 0;
    for (auto _ : state)
        rows = bareSelectsOnce(path, SQLITE_OPEN_NOMUTEX);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareSelectsNoMutex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScanFile(benchmark::State& state) {
    const com::Bstr path(setup().path().string());
    double heapBytes = 0.0;
    const long rssBefore = peakResidentKb();
    for (auto _ : state) {
        const std::size_t heapBefore = mallinfo2().uordblks;
        auto index = serialize::index::newMdbIndex();
        com::check(index->ScanFile(path.get()));
        heapBytes = double(mallinfo2().uordblks) - double(heapBefore);
        state.PauseTiming();
        index = nullptr; // the tree's release is not the scan's time
        state.ResumeTiming();
    }
    const int spectra = projectCount * experimentsPerProject *
                        (groupsPerExperiment * cyclesPerGroup + analysisSpectraPerExperiment);
    state.counters["spectra"] = spectra;
    state.counters["heap_MB"] = megabytes(heapBytes);
    state.counters["peak_rss_MB"] = double(peakResidentKb() - rssBefore) / 1024.0;
    state.counters["data_MB"] = megabytes(double(spectra) * pointCount * sizeof(double));
}
BENCHMARK(BM_ScanFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
