// The demonstration database as the analysis program meets it: written into a private folder
// with the servers registered in a private registry, scanned by the project index and its
// analyses loaded back through the document serializer.
#include "analysis/demo/DemoDatabase.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "analysis/demo/InstallConfiguration.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/tests/TestRows.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using analysis::demo::Experiments;
using serializetest::rowsOf;

com::Variant get(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}

// The members of a collection object, counted from 1.
std::vector<com::Variant> items(IDispatch* collection) {
    std::vector<com::Variant> out;
    const LONG count = get(collection, "Count").toLong();
    for (LONG i = 1; i <= count; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        out.push_back(com::getProperty(collection, "Item", index));
    }
    return out;
}

class DemoDatabaseTest : public ::testing::Test {
protected:
    DemoDatabaseTest() {
        const auto bin = testsupport::binDir();
        for (const char* server : {"libMirlReduce.so", "libMirlSerialize.so", "libMirlViewer.so"}) {
            const std::string command =
                (bin / "regsvr").string() + " -s " + (bin / server).string();
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
    }

    fs::path write(const std::string& name, uint32_t seed = analysis::demo::DefaultSeed) {
        const fs::path path = m_dir / name;
        analysis::demo::WriteDemoDatabase(
            path, testsupport::binDir() / serialize::schema::TemplateDatabase::fileName, seed);
        return path;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
};

TEST_F(DemoDatabaseTest, HoldsTheProjectsRawSetsCyclesAndFittedAnalyses) {
    const fs::path path = write(analysis::demo::DatabaseName);
    auto db = dao::DBEngine::instance().OpenDatabase(path.string());

    std::vector<std::string> raw;
    for (const auto& e : Experiments())
        raw.push_back(e.project + "|" + e.experiment);
    EXPECT_EQ(rowsOf(*db, "SELECT Project, Experiment FROM RawtblDoc ORDER BY DocID"), raw);
    // Each raw set keeps its GroupID; the depth profile has a spectrum of every region in each
    // of its cycles.
    EXPECT_EQ(rowsOf(*db, "SELECT [Project Name], GroupID, Count(*), Min(Cycle), Max(Cycle) FROM "
                          "RawDataSets GROUP BY [Project Name], GroupID ORDER BY Min(ID)"),
              (std::vector<std::string>{"Polymer film|100|3|1|1", "Silicon wafer|100|3|1|1",
                                        "Oxide depth profile|101|15|1|5"}));
    EXPECT_EQ(rowsOf(*db, "SELECT DocName FROM tblDoc ORDER BY DocID"),
              (std::vector<std::string>{"Polyimide fit", "Native oxide fit"}));

    // The project index finds the raw sets and their analyses (it files them by project).
    const auto index = com::createInstance<_MdbIndex>("VDataSer.MdbIndex");
    com::check(index->ScanFile(com::Bstr(db->Name()).get()));
    com::ComPtr<_MdbRawDataUnitCollection> units;
    com::check(index->get_RawDocuments(units.put()));
    std::set<std::string> found;
    for (const auto& unit : items(units.query<IDispatch>().get()))
        found.insert(get(unit.pdispVal, "Project").toString() + "|" +
                     std::to_string(items(get(unit.pdispVal, "Children").pdispVal).size()));
    std::set<std::string> expected;
    for (const auto& e : Experiments())
        expected.insert(e.project + "|" + (e.analysis.empty() ? "0" : "1"));
    EXPECT_EQ(found, expected);

    // The depth profile's raw set loads as the tree's "Raw DP" node loads it: filtered by its
    // GroupID, every region of every cycle.
    const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
    {
        com::check(serializer->put_UseFilter(VARIANT_TRUE));
        com::check(serializer->put_FilterGroupID(analysis::demo::DepthProfileSet));
        const std::string rawId = rowsOf(*db, "SELECT DocID FROM RawtblDoc WHERE DocType=1")[0];
        com::ComPtr<IEDoc> doc;
        com::check(serializer->LoadRawUnit(dao::toAutomation(db).get(), std::stoi(rawId),
                                           com::Variant(), doc.put()));
        std::set<std::string> cycles;
        for (const auto& spectrum : items(get(doc.get(), "Datasets").pdispVal))
            cycles.insert(get(spectrum.pdispVal, "Name").toString() + " " +
                          get(spectrum.pdispVal, "Cycle").toString());
        EXPECT_EQ(cycles.size(), 15u);
        EXPECT_TRUE(cycles.contains("Si 2p 5"));
        com::check(serializer->put_UseFilter(VARIANT_FALSE));
    }

    // Every analysed spectrum comes back fitted, its peaks with areas and the cross-sections
    // and detector width that give the composition table its rows.
    for (const std::string& id : rowsOf(*db, "SELECT DocID FROM tblDoc ORDER BY DocID")) {
        com::ComPtr<IEDoc> doc;
        com::check(serializer->LoadDataUnit(dao::toAutomation(db).get(), std::stoi(id),
                                            com::Variant(), doc.put()));
        const auto spectra = items(get(doc.get(), "Datasets").pdispVal);
        ASSERT_EQ(spectra.size(), 3u) << id;
        for (const auto& spectrum : spectra) {
            const std::string name = get(spectrum.pdispVal, "Name").toString();
            EXPECT_GT(get(spectrum.pdispVal, "DetWidth").toDouble(), 0) << name;
            const auto groups = items(get(spectrum.pdispVal, "CompositionGroups").pdispVal);
            ASSERT_EQ(groups.size(), 1u) << name;
            EXPECT_TRUE(get(groups[0].pdispVal, "WasFitted").toBool()) << name;
            const auto peaks = items(get(groups[0].pdispVal, "Peaks").pdispVal);
            ASSERT_FALSE(peaks.empty()) << name;
            for (const auto& peak : peaks) {
                const std::string peakName =
                    name + " " + get(peak.pdispVal, "DisplayName").toString();
                EXPECT_GT(get(peak.pdispVal, "Area").toDouble(), 0) << peakName;
                EXPECT_TRUE(get(peak.pdispVal, "IsIncluded").toBool()) << peakName;
                const double crossSection = get(peak.pdispVal, "SensitivityFactor").toDouble();
                EXPECT_GT(crossSection, 0) << peakName;
                EXPECT_LT(crossSection, 999) << peakName;
            }
        }
    }
}

TEST_F(DemoDatabaseTest, TheSameSeedWritesTheSameCounts) {
    const std::string counts = "SELECT name, Cycle, Data FROM RawDataSets ORDER BY ID";
    const auto rowsIn = [&](const fs::path& path) {
        auto db = dao::DBEngine::instance().OpenDatabase(path.string());
        return rowsOf(*db, counts);
    };
    const auto first = rowsIn(write("First.mdb"));
    ASSERT_EQ(first.size(), 21u);
    EXPECT_EQ(rowsIn(write("Again.mdb")), first);
    EXPECT_NE(rowsIn(write("Other.mdb", analysis::demo::DefaultSeed + 1)), first);
}

// A read-only installation's template is read-only; the database written from it is the user's
// own, which the analysis program opens for writing.
TEST_F(DemoDatabaseTest, TheDatabaseFromAReadOnlyTemplateIsTheUsersToWrite) {
    const fs::path installed = m_dir / serialize::schema::TemplateDatabase::fileName;
    fs::copy_file(testsupport::binDir() / serialize::schema::TemplateDatabase::fileName, installed);
    fs::permissions(installed,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path database = m_dir / "Demo.mdb";
    analysis::demo::WriteDemoDatabase(database, installed);
    EXPECT_NE(fs::status(database).permissions() & fs::perms::owner_write, fs::perms::none);
    auto db = dao::DBEngine::instance().OpenDatabase(database.string());
    EXPECT_EQ(rowsOf(*db, "SELECT DocName FROM tblDoc ORDER BY DocID").size(), 2u);
}

TEST(DemoRegionTest, SurfaceLinesFadeAndTheSubstrateGrowsWithTheCycles) {
    const auto& profile = Experiments().back();
    ASSERT_EQ(profile.groupId, analysis::demo::DepthProfileSet);
    const viewer::sample::Region& si = profile.regions.front();
    ASSERT_EQ(si.name, "Si 2p");
    const auto first = analysis::demo::RegionAtCycle(si, 1);
    const auto last = analysis::demo::RegionAtCycle(si, profile.cycles);
    EXPECT_EQ(first.lines[0].height, si.lines[0].height);
    EXPECT_GT(last.lines[0].height, first.lines[0].height);      // Si
    EXPECT_LT(last.lines[1].height, first.lines[1].height / 10); // SiO2
}

TEST(InstallConfigurationTest, CreatesTheDetectorKeyOnceAndKeepsItsValues) {
    const testsupport::ScopedRegistry registry;
    EXPECT_TRUE(analysis::demo::InstallConfiguration());
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, analysis::demo::DetectorKey, KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), "Model", "kept"), ERROR_SUCCESS);
    EXPECT_FALSE(analysis::demo::InstallConfiguration());
    std::string value;
    EXPECT_EQ(reg::getString(key.get(), "Model", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, "kept");
}

} // namespace
