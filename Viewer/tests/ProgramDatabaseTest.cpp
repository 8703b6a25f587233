#include "Viewer/store/ProgramDatabase.h"

#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

// A copy of the program database the build wrote.
class ProgramDatabaseTest : public ::testing::Test {
protected:
    ProgramDatabaseTest() {
        fs::copy_file(testsupport::binDir() / "programdb.mdb", m_dir / "programdb.mdb");
        m_db = dao::DBEngine::instance().OpenDatabase((m_dir / "programdb.mdb").string());
    }
    ~ProgramDatabaseTest() override { m_db->Close(); }

    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
};

TEST_F(ProgramDatabaseTest, SystemOptionsHoldOneRowOfTheLineColours) {
    const auto rs = m_db->OpenRecordset("SELECT BackGroundColor, PeakColor FROM tblSystemOptions");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields()("BackGroundColor")->Value().toLong(), 65535);
    EXPECT_EQ(rs->Fields()("PeakColor")->Value().toLong(), 255);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    rs->Close();
    const viewer::SystemColors colors = viewer::ReadSystemColors(*m_db);
    EXPECT_EQ(colors.backGround, 65535);
    EXPECT_EQ(colors.peak, 255);
}

TEST_F(ProgramDatabaseTest, ColoursAreReadFromTheFirstRowOrDefaultWhenEmpty) {
    m_db->Execute("UPDATE tblsystemoptions SET BackGroundColor = 42, PeakColor = 7");
    viewer::SystemColors colors = viewer::ReadSystemColors(*m_db);
    EXPECT_EQ(colors.backGround, 42);
    EXPECT_EQ(colors.peak, 7);
    m_db->Execute("DELETE FROM tblsystemoptions");
    colors = viewer::ReadSystemColors(*m_db);
    EXPECT_EQ(colors.backGround, viewer::DefaultBackGroundColor);
    EXPECT_EQ(colors.peak, viewer::DefaultPeakColor);
}

TEST_F(ProgramDatabaseTest, ColourQueryGivesOneRowOfTwentyFiveColours) {
    const auto rs = m_db->OpenRecordset("qrytblcolor");
    ASSERT_FALSE(rs->Eof());
    ASSERT_EQ(rs->Fields().Count(), 25);
    for (std::size_t i = 0; i < viewer::ColorCount; ++i)
        EXPECT_EQ(rs->Fields()("C" + std::to_string(i))->Value().toLong(),
                  viewer::DefaultChartColors()[i])
            << i;
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    rs->Close();
}

TEST_F(ProgramDatabaseTest, TheScofieldTableIsKept) {
    const auto rs = m_db->OpenRecordset("SELECT Count(*) AS n FROM Scofield");
    EXPECT_GT(rs->Fields()("n")->Value().toLong(), 0);
    rs->Close();
}

} // namespace
