// The demonstration capture project: written from the template, its recipe loads back into the
// recipe grid with each row's type, template and parameters; the position table, the depth-profile
// regions and the templates the rows name are there; a failure leaves what was at the path; the
// tool writes once and keeps the database after that.
#include "capture/demo/DemoCaptureProject.h"

#include "capture/testsupport/RecipeFixture.h"

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
namespace demo = capture::demo;
using capturetest::RecipeFixture;

// writeAndOpen gives a test the written project, open and set in both m_script and m_main; the
// failure and tool tests skip it and work on bare files in m_dir.
class DemoCaptureProjectTest : public RecipeFixture {
protected:
    fs::path templateFile() const { return testsupport::binDir() / "VezoTemplate.mdb"; }
    std::shared_ptr<dao::Database> writeAndOpen() {
        demo::WriteDemoCaptureProject(m_demo, templateFile());
        auto db = dao::DBEngine::instance().OpenDatabase(m_demo.string());
        m_script.SetRemoteDB(db);
        m_main.project = db;
        m_main.projectPath = m_demo.string();
        return db;
    }
    // Runs the tool with its arguments; its exit status.
    int tool(const std::string& arguments) {
        // The arguments reach the shell as they stand, so a caller must quote a path with blanks
        // itself.
        const std::string command = (testsupport::binDir() / "make_demo_capture_project").string() +
                                    " " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit status: on Linux an exit with 2 arrives as
        // 512, and WEXITSTATUS turns it back into 2. The -1 stands for a command that did not end
        // by a normal exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Looks only at the direct entries of m_dir, which is enough because the writer works beside
    // its target and m_demo lies directly in m_dir.
    bool partialLeft() const {
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            if (entry.path().filename().string().find(".part") != std::string::npos)
                return true;
        return false;
    }

    fs::path m_demo = m_dir / demo::DatabaseName;
};

TEST_F(DemoCaptureProjectTest, TheRecipeLoadsBackIntoTheGridRowByRow) {
    auto db = writeAndOpen();
    ASSERT_TRUE(m_script.LoadScriptType(m_demo.string(), demo::Category, demo::RecipeName, true,
                                        std::nullopt, "Normal"))
        << m_script.lastError().description;
    // gtest evaluates the streamed text only when the check fails, so boxes()[0] is not read from
    // an empty list.
    EXPECT_TRUE(boxes().empty()) << boxes()[0];
    const std::vector<std::string> types = demo::RecipeRowTypes();
    ASSERT_EQ(m_script.lineCount(), int16_t(types.size()));
    EXPECT_EQ(types, (std::vector<std::string>{"IOSystem", "Survey", "ResHi", "ResHi", "ResHi",
                                               "PT M", "Depth Profile", "IOSystem"}));
    // Lines count from 1, the vector from 0. cell takes the column first, then the grid row; a
    // line's type stands one row below its start and its template name two rows below.
    for (int line = 1; line <= int(types.size()); ++line)
        EXPECT_EQ(cell(1, m_script.LineStart(line) + 1), types[std::size_t(line - 1)]) << line;
    // The regions: template, captions and values as the grid shows them.
    for (int i = 0; i < 4; ++i) {
        const demo::DemoRegion& r = demo::Regions()[std::size_t(i)];
        const int16_t start = m_script.LineStart(i + 2);
        EXPECT_EQ(cell(1, start + 2), r.name) << i;
        EXPECT_EQ(cell(2, start), i == 0 ? "LBE" : "CBE") << i;
        EXPECT_EQ(cell(3, start), "Wnd Width") << i;
        EXPECT_EQ(cell(5, start + 1), std::to_string(r.scans)) << i;
        EXPECT_FALSE(cell(9, start + 1).empty()) << "the grid computed a scan time: " << i;
    }
    EXPECT_EQ(cell(2, m_script.LineStart(3) + 1), "86");
    EXPECT_EQ(cell(1, m_script.LineStart(6) + 2), demo::PositionTableName);
    EXPECT_EQ(cell(3, m_script.LineStart(6) + 1), "1-3");
    EXPECT_EQ(cell(1, m_script.LineStart(7) + 2), demo::DepthProfileName);
    EXPECT_EQ(cell(5, m_script.LineStart(7)), "Cycles");
    EXPECT_EQ(cell(5, m_script.LineStart(7) + 1), std::to_string(demo::DepthProfileCycles));

    // The recipe each position runs loads too.
    ASSERT_TRUE(m_script.LoadScriptType(m_demo.string(), demo::Category, demo::PositionRecipeName,
                                        true, std::nullopt, "Normal"));
    // The same m_script held eight lines before, so a count of 1 also shows that a load replaces
    // the recipe instead of appending to it.
    EXPECT_EQ(m_script.lineCount(), 1);
    EXPECT_EQ(cell(1, m_script.LineStart(1) + 2), demo::PositionRegion().name);
}

TEST_F(DemoCaptureProjectTest, PositionsDepthRegionsAndTheTemplatesTheRowsNameAreThere) {
    auto db = writeAndOpen();
    EXPECT_EQ(rows(*db, "SELECT Sort, position, Recipe, X, Y, Z FROM tblPositionTabls WHERE "
                        "tableName = 'Three spots' ORDER BY Sort"),
              (std::vector<std::string>{"1|Centre|Demonstration:At each position|6000|2000|1000",
                                        "2|Edge|Demonstration:At each position|12000|4000|3000",
                                        "3|Corner|Demonstration:At each position|18000|9000|500"}));
    EXPECT_EQ(rows(*db, "SELECT Xms, Yms, Zms, Rms FROM tblTemplate WHERE TemplateType = 'PT M'"),
              (std::vector<std::string>{"RAW|RAW|RAW|RAW"}));
    EXPECT_EQ(rows(*db, "SELECT RegionName, ScanType, CBE, WW FROM tblDepthProfile WHERE "
                        "tableName = 'Gold under carbon' ORDER BY ID"),
              (std::vector<std::string>{"C 1s|True|285|10", "Au 4f|True|86|12"}));
    // Every row's template exists, of the row's type.
    EXPECT_EQ(rows(*db, "SELECT Count(*) FROM tblExpList WHERE FuncName <> '' AND NOT EXISTS "
                        "(SELECT 1 FROM tblTemplate WHERE tblTemplate.templateName = "
                        "tblExpList.FuncName AND tblTemplate.TemplateType = tblExpList.FuncType)"),
              (std::vector<std::string>{"0"}));
    // The truths the regions claim lie inside their windows.
    for (const demo::DemoRegion& r : demo::Regions())
        if (r.linePeak > 0) {
            // A ResHi energy is the window's centre, so half the width lies on each side: a centre
            // of 86 with a width of 12 admits peaks strictly between 80 and 92. The survey's
            // energy is its lower edge, which this sum would not fit; its linePeak of 0 keeps it
            // out.
            EXPECT_GT(r.linePeak, r.energy - r.width / 2) << r.name;
            EXPECT_LT(r.linePeak, r.energy + r.width / 2) << r.name;
        }
}

TEST_F(DemoCaptureProjectTest, AFailureLeavesWhatWasThereAndNoPartialFile) {
    { std::ofstream(m_demo) << "the operator's file"; }
    const fs::path notADatabase = m_dir / "broken.mdb";
    { std::ofstream(notADatabase) << "no database"; }
    // The first template exists but is no database, the second does not exist. m_demo holds the
    // operator's text before both calls, so one check afterwards covers both failures.
    EXPECT_ANY_THROW(demo::WriteDemoCaptureProject(m_demo, notADatabase));
    EXPECT_ANY_THROW(demo::WriteDemoCaptureProject(m_demo, m_dir / "missing.mdb"));
    std::ifstream in(m_demo);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "the operator's file");
    EXPECT_FALSE(partialLeft());
}

TEST_F(DemoCaptureProjectTest, TheToolWritesOnceAndKeepsTheDatabaseAfterThat) {
    const fs::path database = m_dir / "sub" / "Demo capture.mdb";
    EXPECT_EQ(tool("'" + database.string() + "'"), 0);
    ASSERT_TRUE(fs::exists(database));
    auto db = dao::DBEngine::instance().OpenDatabase(database.string());
    // Emptying the table marks this copy: a second write would bring the recipe rows back, so a
    // count of 0 after the next run proves that the tool left the file alone.
    db->Execute("DELETE FROM tblExpList");
    db->Close();
    EXPECT_EQ(tool("'" + database.string() + "'"), 0);
    db = dao::DBEngine::instance().OpenDatabase(database.string());
    EXPECT_EQ(rows(*db, "SELECT Count(*) FROM tblExpList"), (std::vector<std::string>{"0"}))
        << "an existing database is kept";
    // Status 2 is the usage error, given before any file is touched: once for a missing database
    // path, once for an unknown option even though a path follows it.
    EXPECT_EQ(tool(""), 2);
    EXPECT_EQ(tool("--unknown x.mdb"), 2);
}

} // namespace
