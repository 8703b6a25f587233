#include "serialize/schema/DataVersion.h"

#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace MdbUtils {
namespace {

class DataVersionTest : public ::testing::Test {
protected:
    DataVersionTest() {
        m_db = dao::DBEngine::instance().CreateDatabase((m_dir / "v.mdb").string());
    }

    // Stores the text as the version property; none when absent.
    void store(const std::optional<std::string>& text) {
        auto properties = m_db->Properties();
        if (properties.Contains(dataVersionProperty))
            properties.Delete(dataVersionProperty);
        if (text)
            properties.Append(
                m_db->CreateProperty(dataVersionProperty, dao::dbText, com::Variant(*text)));
    }
    std::string stored() {
        std::string text;
        return ReadDataVersionText(*m_db, text) ? text : "<none>";
    }

    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
};

TEST_F(DataVersionTest, ReadingAndCurrency) {
    struct Case {
        std::optional<std::string> text;
        bool reads;
        int32_t major, minor, build;
        bool current;
    };
    const Case cases[] = {
        {std::nullopt, false, 0, 0, 0, false},
        {"2.0.2", true, 2, 0, 2, false},
        {"2.0.3", true, 2, 0, 3, true},
        {"2.1.0", true, 2, 1, 0, true},
        {"3.0.0", true, 3, 0, 0, true},
        {"2.0", true, 2, 0, 0, false},
        {"2.0.3.1", true, 2, 0, 3, true},
        {"", true, 0, 0, 0, false},
        {" 2 . 0 . 3 ", true, 2, 0, 3, true},
        {"2.x.3", false, 2, 0, 0, false},
        {"abc", false, 0, 0, 0, false},
        {"2..3", false, 2, 0, 0, false},
        {"2.0.99999999999", false, 2, 0, 0, false},
    };
    for (const auto& c : cases) {
        store(c.text);
        int32_t major = -1, minor = -1, build = -1;
        const std::string label = c.text.value_or("<none>");
        EXPECT_EQ(ReadDataVersion(*m_db, major, minor, build), c.reads) << label;
        EXPECT_EQ(major, c.major) << label;
        EXPECT_EQ(minor, c.minor) << label;
        EXPECT_EQ(build, c.build) << label;
        EXPECT_EQ(IsCurrentDataVersion(*m_db), c.current) << label;
    }
}

TEST_F(DataVersionTest, EnsuringWritesOnlyWhenOlderOrUnreadable) {
    struct Case {
        std::optional<std::string> before;
        int32_t major, minor, build;
        std::string after;
    };
    const Case cases[] = {
        {std::nullopt, 2, 0, 2, "2.0.2"}, {"2.0.2", 2, 0, 3, "2.0.3"},
        {"2.0.3", 2, 0, 3, "2.0.3"},      {"2.1.0", 2, 0, 3, "2.1.0"},
        {"3.0.0", 2, 0, 3, "3.0.0"},      {"2.0", 2, 0, 2, "2.0.2"},
        {"2.x.3", 2, 0, 2, "2.0.2"},      {" 2 . 0 . 3 ", 2, 0, 3, " 2 . 0 . 3 "},
        {"", 2, 0, 3, "2.0.3"},
    };
    for (const auto& c : cases) {
        store(c.before);
        EnsureDataVersion(*m_db, c.major, c.minor, c.build);
        EXPECT_EQ(stored(), c.after) << c.before.value_or("<none>");
    }
    store("2.0.2");
    EnsureCurrentDataVersion(*m_db);
    EXPECT_EQ(stored(), "2.0.3");
    WriteDataVersion(*m_db, -1, 10, 0);
    EXPECT_EQ(stored(), "-1.10.0");
}

TEST_F(DataVersionTest, WritingToAClosedDatabaseFailsSilently) {
    store("2.0.2");
    m_db->Close();
    EXPECT_NO_THROW(WriteDataVersion(*m_db, 2, 0, 3));
    EXPECT_NO_THROW(EnsureCurrentDataVersion(*m_db));
    EXPECT_FALSE(IsCurrentDataVersion(*m_db));
    int32_t major = 0, minor = 0, build = 0;
    EXPECT_FALSE(ReadDataVersion(*m_db, major, minor, build));
}

TEST(DataVersionText, ParseAndCompare) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {{"2.0.2", "2.0.3", -1}, {"2.0.5", "2.0.3", 1},
                          {"2.0.3", "2.0.3", 0},  {"2.1.0", "2.0.9", 1},
                          {"2.0", "2.0.3", -99},  {"2.0.3.1", "2.0.3", -99},
                          {"", "2.0.3", -99},     {"2.0.3", "x.0.3", -99},
                          {"10.0.0", "9.9.9", 1}, {" 2 . 0 . 3 ", "2.0.3", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersionText(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    int32_t major = 7, minor = 7, build = 7;
    EXPECT_FALSE(ParseDataVersion("2.0", major, minor, build));
    EXPECT_EQ(major + minor + build, 0);
    EXPECT_TRUE(ParseDataVersion("2.0.3", major, minor, build));
    EXPECT_EQ(build, 3);
    EXPECT_EQ(CompareVersion(2, 0, 3, 2, 0, 3), 0);
    EXPECT_EQ(CompareVersion(1, 9, 9, 2, 0, 0), -1);
    EXPECT_EQ(CompareVersion(2, 1, 0, 2, 0, 9), 1);
}

} // namespace
} // namespace MdbUtils
