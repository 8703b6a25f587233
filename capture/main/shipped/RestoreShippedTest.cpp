// The capture program killed in the middle of a run: a child process runs the main window with
// the recipe from its Run button against the simulators and is killed with SIGKILL at a chosen
// moment (the first region during its first sweep, before its first half-scan save; Au 4f during
// its first sweep; Au 4f during its second half scan) or, with MIRLCAPTURE_RESTORE_KILLS set (the
// restore-kills script under tools/), at that many random moments. Each next start offers the
// restore of the recovery file the kill left, and the project database, read back, holds every
// count of that file in the interrupted region's row with the scan count its counts hold, and
// every other region as the kill left it.
#include "Viewer/store/RecoveryFile.h"
#include "capture/main/shipped/ShippedCapture.h"
#include "capture/project/RecoveryRestore.h"
#include "platform/testsupport/ChildProcess.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>

namespace shippedcapture {
namespace {

constexpr const char* ChildProgramVariable = "MIRLCAPTURE_CHILD_PROGRAM";
constexpr const char* ChildProjectVariable = "MIRLCAPTURE_CHILD_PROJECT";
constexpr const char* ChildRestoreVariable = "MIRLCAPTURE_CHILD_RESTORE";
constexpr const char* ChildRecipeVariable = "MIRLCAPTURE_CHILD_RECIPE";
// The recipe the kills interrupt: the survey, Au 4f and C 1s at dwell times that give each sweep
// several polls at the simulators' pace.
constexpr const char* KilledRecipe = "Slow tour";
constexpr const char* KillsVariable = "MIRLCAPTURE_RESTORE_KILLS";
constexpr const char* SeedVariable = "MIRLCAPTURE_RESTORE_SEED";
constexpr double Au4f52 = 87.7; // the doublet's second line on the simulated foil

// The child: the window on the parent's program folder and project, the recipe run from the Run
// button. It is killed before the run ends.
TEST(RestoreChild, RunsTheRecipeUntilItIsKilled) {
    const char* folder = std::getenv(ChildProgramVariable);
    const char* project = std::getenv(ChildProjectVariable);
    if (!folder || !project)
        GTEST_SKIP() << "the restore test's child process";
    const char* recipe = std::getenv(ChildRecipeVariable);
    inChildWindow(folder, project, [project, recipe](TestWindow& window) {
        window.model().StateEng("LoadNewScript", com::Variant(project), com::Variant(Category),
                                com::Variant(recipe ? recipe : RecipeName), com::Variant(false));
        com::callMethod(window.model().DocumentControl().get(), "NewDoc",
                        std::vector<com::Variant>{com::Variant(project), com::Variant(Project),
                                                  com::Variant(Experiment),
                                                  com::Variant("a comment")});
        window.recipePanel().control("RunBtn").click();
    });
}

// The next start in a child of its own, as the operator starts the program again: Yes to the
// restore, OK to its outcome; the window shown, then closed.
TEST(RestoreChild, RestoresAtTheNextStart) {
    const char* folder = std::getenv(ChildProgramVariable);
    const char* project = std::getenv(ChildProjectVariable);
    if (!folder || !project || !std::getenv(ChildRestoreVariable))
        GTEST_SKIP() << "the restore test's child process";
    inChildWindow(folder, project,
                  [](TestWindow& window) {
                      if (const char* pictures = std::getenv("VELTRO_GRAB_DIR"))
                          window.grab().save(QString::fromUtf8(pictures) + "/RestoreAfterKill.png");
                  },
                  {ui::Answer::Yes, ui::Answer::Ok});
}

// A spectrum's row as the project database holds it.
struct Row {
    LONG id = 0;
    LONG scans = 0;
    double lbe = 0;
    double step = 0;
    std::vector<int32_t> counts; // Npts of them, or none when Data is empty
    LONG points = 0;
    bool operator==(const Row&) const = default;
};

// Every spectrum row of the project, in the order of their keys; none while the child writes.
std::optional<std::vector<Row>> rowsOf(const fs::path& project) {
    try {
        auto db = dao::DBEngine::instance().OpenDatabase(project.string());
        auto rs = db->OpenRecordset(
            "SELECT ID, NumScans, Lbe, [EvStep/dbe], Npts, Data FROM RawDataSets ORDER BY ID",
            dao::dbOpenSnapshot);
        std::vector<Row> rows;
        for (; !rs->Eof(); rs->MoveNext()) {
            auto f = rs->Fields();
            Row row;
            const auto number = [&](const char* name) {
                const com::Variant v = f(name)->Value();
                return v.isNull() ? 0.0 : v.toDouble();
            };
            row.id = LONG(number("ID"));
            row.scans = LONG(number("NumScans"));
            row.lbe = number("Lbe");
            row.step = number("EvStep/dbe");
            row.points = LONG(number("Npts"));
            // The counts as the engine hands a packed array over: the bytes of 32-bit numbers.
            const com::Variant data = f("Data")->Value();
            if (data.vt == VT_BSTR && data.bstrVal) {
                row.counts.resize(SysStringByteLen(data.bstrVal) / 4);
                std::memcpy(row.counts.data(), data.bstrVal, row.counts.size() * 4);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const std::exception&) {
        return std::nullopt; // being written by the child: the next look
    }
}

const Row* rowOf(const std::vector<Row>& rows, LONG id) {
    const auto found = std::ranges::find(rows, id, &Row::id);
    return found == rows.end() ? nullptr : &*found;
}

int64_t total(const std::vector<int32_t>& counts) {
    return std::accumulate(counts.begin(), counts.end(), int64_t(0));
}

// What the child had done at one look: the rows and the recovery file.
struct Look {
    std::vector<Row> rows;
    std::optional<viewer::RecoveryContent> file;
    // The region the file streams, as its row stands.
    const Row* region() const { return file ? rowOf(rows, file->id) : nullptr; }
};

std::optional<Look> look(const fs::path& project, const fs::path& programFolder) {
    Look seen;
    try {
        if (const auto file = capture::project::FindInterruptedAcquisition(programFolder))
            seen.file = viewer::ReadRecoveryFile(*file);
    } catch (const std::exception&) {
        return std::nullopt; // replaced meanwhile
    }
    auto rows = rowsOf(project);
    if (!rows)
        return std::nullopt;
    seen.rows = std::move(*rows);
    return seen;
}

// What the restores brought back, over all kills.
struct Tally {
    int kills = 0;
    int offered = 0;
    int restored = 0;
    int64_t counts = 0;      // counts of the recovery files written back
    int64_t beyondSaved = 0; // of them, counts the project did not hold before the restore
    int replaced = 0;        // files naming a row a save had just replaced
};

class RestoreAfterKill : public ShippedCapture {
protected:
    RestoreAfterKill() {
        ::setenv(ChildProgramVariable, m_shipped.programFolder().c_str(), 1);
        ::setenv(ChildProjectVariable, m_projectPath.c_str(), 1);
        ::setenv(ChildRecipeVariable, KilledRecipe, 1);
        {
            auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
            const auto region = [](const std::string& name, const std::string& dwell,
                                   const std::string& scans, const std::string& cbe,
                                   const std::string& ww) {
                Line line = resHi(name, scans, cbe, ww);
                for (auto& [parameter, value] : line.parameters)
                    if (parameter == "Tm/Step")
                        value = dwell;
                return line;
            };
            Line wide = survey("1");
            for (auto& [parameter, value] : wide.parameters)
                if (parameter == "Tm/Step")
                    value = "100";
            addRecipe(
                *db, Category, KilledRecipe,
                {{"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", ""}}},
                 wide,
                 region("Au 4f", "250", "4", "86", "12"),
                 region("C 1s", "100", "2", "285", "8")});
            db->Close();
        }
        fs::copy_file(m_projectPath, m_pristine);
    }
    ~RestoreAfterKill() override {
        ::unsetenv(ChildProgramVariable);
        ::unsetenv(ChildProjectVariable);
        ::unsetenv(ChildRecipeVariable);
    }

    // A run in a child process killed at a moment: once the recovery file says so (a cheap look,
    // the child is stopped at once) and the whole look agrees (while it is stopped), or, without
    // a moment, after the delay. Then the state the kill left: the rows and the recovery file.
    Look killWhen(const std::function<bool(const viewer::RecoveryContent&)>& fileSays,
                  const std::function<bool(const Look&)>& reached,
                  std::chrono::milliseconds delay = {}) {
        fs::copy_file(m_pristine, m_projectPath, fs::copy_options::overwrite_existing);
        testsupport::ChildProcess child(
            testsupport::testExecutable().string(),
            {"--gtest_filter=RestoreChild.RunsTheRecipeUntilItIsKilled"});
        const auto started = std::chrono::steady_clock::now();
        // A loaded two-core machine runs the sanitized child slowly: the moment may take minutes.
        const auto deadline = started + (reached ? std::chrono::seconds(150) : delay);
        bool ready = false;
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            if (!reached) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::optional<viewer::RecoveryContent> file;
            try {
                if (const auto path =
                        capture::project::FindInterruptedAcquisition(m_shipped.programFolder()))
                    file = viewer::ReadRecoveryFile(*path);
            } catch (const std::exception&) {
                // replaced meanwhile
            }
            if (!file || !fileSays(*file))
                continue;
            ::kill(child.pid(), SIGSTOP);
            const auto seen = look(m_projectPath, m_shipped.programFolder());
            ready = seen && reached(*seen);
            if (!ready)
                ::kill(child.pid(), SIGCONT);
        }
        EXPECT_TRUE(ready || !reached) << "the child never reached the moment";
        child.kill();
        m_runTime = std::chrono::steady_clock::now() - started;
        ++m_tally.kills;
        std::optional<Look> left;
        for (int attempt = 0; attempt < 20 && !left; ++attempt)
            left = look(m_projectPath, m_shipped.programFolder());
        EXPECT_TRUE(left) << "the project or the recovery file cannot be read after the kill";
        return left.value_or(Look{});
    }

    // When a run streams counts: the stretches of time, from its start, while its recovery file
    // is there (until it has been gone for some seconds: the run has ended).
    std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> streaming() {
        fs::copy_file(m_pristine, m_projectPath, fs::copy_options::overwrite_existing);
        testsupport::ChildProcess child(
            testsupport::testExecutable().string(),
            {"--gtest_filter=RestoreChild.RunsTheRecipeUntilItIsKilled"});
        using std::chrono::milliseconds;
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::pair<milliseconds, milliseconds>> stretches;
        bool there = false;
        auto last = started;
        for (auto now = started; now - started < std::chrono::seconds(180);
             now = std::chrono::steady_clock::now()) {
            const auto at = std::chrono::duration_cast<milliseconds>(now - started);
            const bool found =
                bool(capture::project::FindInterruptedAcquisition(m_shipped.programFolder()));
            if (found && !there)
                stretches.push_back({at, at});
            if (found) {
                stretches.back().second = at;
                last = now;
            }
            there = found;
            if (!found && !stretches.empty() && now - last > std::chrono::seconds(5))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        child.kill();
        fs::remove(viewer::RecoveryFilePath(viewer::RecoveryFolder().string()));
        return stretches;
    }

    // The next start, in a child process, with Yes to the restore; the rows read back.
    std::vector<Row> restart(const Look& left, const std::string& what) {
        ::setenv(ChildRestoreVariable, "1", 1);
        const testsupport::ChildEnd end =
            testsupport::runToEnd(testsupport::testExecutable().string(),
                                  {"--gtest_filter=RestoreChild.RestoresAtTheNextStart"},
                                  m_shipped.scratch() / "restart.log");
        ::unsetenv(ChildRestoreVariable);
        EXPECT_EQ(end.code, 0) << what << ":\n" << end.output;
        // The boxes the child was shown, in order.
        std::vector<std::string> boxes;
        std::istringstream lines(end.output);
        for (std::string line; std::getline(lines, line);)
            if (const auto at = line.find(": ");
                line.rfind("child's box ", 0) == 0 && at != std::string::npos)
                boxes.push_back(line.substr(at + 2));
        if (left.file) {
            ++m_tally.offered;
            EXPECT_EQ(boxes.size(), 2u) << what << ":\n" << end.output;
            if (boxes.size() >= 2) {
                EXPECT_EQ(boxes[0].rfind("An Vezo save file has been detected", 0), 0u) << what;
                EXPECT_EQ(boxes[1], "The save file was restored successfully!") << what;
                if (boxes[1] == "The save file was restored successfully!")
                    ++m_tally.restored;
            }
        } else {
            EXPECT_TRUE(boxes.empty()) << what << ":\n" << end.output;
        }
        EXPECT_FALSE(capture::project::FindInterruptedAcquisition(m_shipped.programFolder()))
            << what;
        return rowsOf(m_projectPath).value_or(std::vector<Row>{});
    }

    // Every count of the file in its row with the scans the counts hold; a row the run saved
    // after the file keeps its own; every other row as the kill left it; and in each row the
    // counts and the scan count agree.
    void expectRestored(const Look& left, const std::vector<Row>& after, const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(after.size(), left.rows.size());
        if (left.file && !rowOf(left.rows, left.file->id)) {
            // Killed between a save's commit and the removal of the file: the row the file names
            // was replaced by the next, which holds the file's counts and more.
            const auto later = std::ranges::find_if(after, [&](const Row& row) {
                return row.id > left.file->id && row.counts.size() == left.file->counts.size();
            });
            ASSERT_NE(later, after.end()) << "the file names a row that is gone";
            EXPECT_GE(later->scans, left.file->scans.value_or(0));
            EXPECT_TRUE(
                std::ranges::equal(later->counts, left.file->counts, std::greater_equal<>()));
            ++m_tally.replaced;
        }
        for (const Row& before : left.rows) {
            const Row* row = rowOf(after, before.id);
            ASSERT_TRUE(row) << before.id;
            if (!left.file || before.id != left.file->id) {
                EXPECT_EQ(*row, before) << "row " << before.id << " as the kill left it";
                continue;
            }
            const viewer::RecoveryContent& file = *left.file;
            ASSERT_TRUE(file.scans) << "the file says what its counts hold";
            if (before.scans > *file.scans) {
                EXPECT_EQ(*row, before) << "saved after the file was written";
            } else {
                EXPECT_EQ(row->counts, file.counts);
                EXPECT_EQ(row->points, LONG(file.counts.size()));
                EXPECT_EQ(row->scans, *file.scans);
                m_tally.counts += total(file.counts);
                m_tally.beyondSaved += total(file.counts) - total(before.counts);
            }
            expectCountsAgreeWithScans(*row, before);
        }
    }

    // A spectrum's counts and its scan count agree: none without a scan; the completed scans as
    // the run saved them; more scans than saved only with the counts of as many; and the Au 4f
    // doublet upright where both its lines were swept whole.
    static void expectCountsAgreeWithScans(const Row& row, const Row& saved) {
        if (row.scans == 0) {
            EXPECT_EQ(total(row.counts), 0) << "counts without a scan";
        }
        if (saved.scans > 0 && row.scans == saved.scans) {
            EXPECT_EQ(row.counts, saved.counts) << "the completed scans as saved";
        }
        if (saved.scans > 0 && row.scans > saved.scans) {
            const double perScan = double(total(row.counts)) / row.scans;
            const double savedPerScan = double(total(saved.counts)) / saved.scans;
            EXPECT_NEAR(perScan, savedPerScan, 0.25 * savedPerScan) << "counts of as many scans";
        }
        const auto at = [&](double energy) -> std::optional<int32_t> {
            if (row.step <= 0 || row.step > 0.2)
                return std::nullopt;
            // Index 0 holds the highest binding energy.
            const auto i = LONG(row.counts.size()) - 1 - std::lround((energy - row.lbe) / row.step);
            if (i < 0 || i >= LONG(row.counts.size()))
                return std::nullopt;
            return row.counts[std::size_t(i)];
        };
        // A first sweep under way has reached one line with the whole detector and the other with
        // its leading edge only: the doublet is upright from the first completed sweep on.
        const auto first = at(GoldPeak), second = at(Au4f52);
        if (row.scans >= 2 && first && second && *first > 0 && *second > 0) {
            EXPECT_GT(*first, *second) << "4f7/2 above 4f5/2";
        }
    }

    fs::path m_pristine = m_shipped.scratch() / "Pristine.mdb";
    Tally m_tally;
    std::chrono::steady_clock::duration m_runTime{};
};

// The region of the file (by its points) in its first sweep: counts of one scan under way.
bool firstSweepIn(const viewer::RecoveryContent& file, std::size_t points) {
    return file.counts.size() == points && file.scans == 1 && total(file.counts) > 0;
}

// The region the file streams is the last row, saved at the first data, before any half scan.
bool beforeFirstHalfScanSave(const Look& seen, std::size_t region) {
    const Row* row = seen.region();
    return row && seen.rows.size() == region + 1 && seen.rows.back().id == row->id &&
           row->scans == 0;
}

constexpr std::size_t SurveyPoints = 601; // 0 to 600 eV by 1 eV
constexpr std::size_t Au4fPoints = 121;   // 80 to 92 eV by 0.1 eV

TEST_F(RestoreAfterKill, EachKillIsRestoredWithTheCountsOfItsFileAndTheirScans) {
    struct Moment {
        const char* what;
        std::function<bool(const viewer::RecoveryContent&)> fileSays;
        std::function<bool(const Look&)> reached;
        bool counts = true; // the file holds counts
    };
    const Moment moments[] = {
        {"the survey's first sweep, before its first half-scan save",
         [](const viewer::RecoveryContent& file) { return firstSweepIn(file, SurveyPoints); },
         [](const Look& seen) { return beforeFirstHalfScanSave(seen, 0); }},
        {"Au 4f at its first data, its row saved with its size before any count",
         [](const viewer::RecoveryContent& file) {
             return file.counts.size() == Au4fPoints && file.scans == 0;
         },
         [](const Look& seen) { return beforeFirstHalfScanSave(seen, 1); }, false},
        {"Au 4f in a half scan after its first",
         [](const viewer::RecoveryContent& file) {
             return file.counts.size() == Au4fPoints && file.scans >= 1;
         },
         [](const Look& seen) {
             const Row* row = seen.region();
             return row && seen.rows.size() == 2 && row->scans >= 1;
         }},
    };
    for (const Moment& moment : moments) {
        const Look left = killWhen(moment.fileSays, moment.reached);
        ASSERT_TRUE(left.file) << moment.what;
        const Row* before = left.region();
        ASSERT_TRUE(before) << moment.what;
        const std::vector<Row> after = restart(left, moment.what);
        expectRestored(left, after, moment.what);
        const Row* row = rowOf(after, left.file->id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->points, LONG(left.file->counts.size())) << moment.what;
        if (!moment.counts)
            continue;
        EXPECT_GT(total(row->counts), 0) << moment.what << ": the region's counts are back";
        EXPECT_GE(row->scans, 1) << moment.what;
        if (before->scans == 0) {
            EXPECT_GT(total(row->counts), total(before->counts))
                << moment.what << ": more than was saved";
        }
    }
    std::printf("kills %d, offered %d, restored %d (%d held by the row a save had just written), "
                "counts restored %lld (%lld not saved before)\n",
                m_tally.kills, m_tally.offered, m_tally.restored, m_tally.replaced,
                static_cast<long long>(m_tally.counts),
                static_cast<long long>(m_tally.beyondSaved));
}

// MIRLCAPTURE_RESTORE_KILLS kills at random moments of the run (the seed in
// MIRLCAPTURE_RESTORE_SEED, else one of its own, printed), each followed by the restore.
TEST_F(RestoreAfterKill, KillsAtRandomMomentsAreEachRestored) {
    const char* kills = std::getenv(KillsVariable);
    if (!kills)
        GTEST_SKIP() << "set " << KillsVariable << " (tools/restore-kills.sh)";
    const char* seedText = std::getenv(SeedVariable);
    const auto seed = seedText ? std::stoul(seedText) : std::random_device{}();
    std::printf("seed %lu\n", static_cast<unsigned long>(seed));
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    // Any moment of the run while it streams counts, at the simulators' pace: the stretches of
    // a first run, each as likely as its length.
    const auto stretches = streaming();
    std::vector<int> lengths;
    for (const auto& [from, to] : stretches) {
        std::printf("the recovery file is there from %lld to %lld ms\n",
                    static_cast<long long>(from.count()), static_cast<long long>(to.count()));
        lengths.push_back(int(to.count() - from.count()) + 1);
    }
    ASSERT_FALSE(stretches.empty()) << "the run never wrote its recovery file";
    std::discrete_distribution<std::size_t> stretch(lengths.begin(), lengths.end());
    const auto moment = [&] {
        const auto& [from, to] = stretches[stretch(random)];
        return std::chrono::milliseconds(
            std::uniform_int_distribution<long long>(from.count(), to.count())(random));
    };
    for (int kill = 0; kill < std::stoi(kills); ++kill) {
        const auto after = moment();
        const std::string what =
            "kill " + std::to_string(kill + 1) + " after " + std::to_string(after.count()) + " ms";
        const Look left = killWhen({}, {}, after);
        std::printf("%s: %zu rows, %s\n", what.c_str(), left.rows.size(),
                    left.file ? ("file of row " + std::to_string(left.file->id) + ", " +
                                 std::to_string(left.file->counts.size()) + " points, " +
                                 std::to_string(left.file->scans.value_or(-1)) + " scans")
                                    .c_str()
                              : "no file");
        expectRestored(left, restart(left, what), what);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    std::printf("kills %d, offered %d, restored %d (%d held by the row a save had just written), "
                "counts restored %lld (%lld not saved before)\n",
                m_tally.kills, m_tally.offered, m_tally.restored, m_tally.replaced,
                static_cast<long long>(m_tally.counts),
                static_cast<long long>(m_tally.beyondSaved));
    EXPECT_EQ(m_tally.restored, m_tally.offered);
}

} // namespace
} // namespace shippedcapture
