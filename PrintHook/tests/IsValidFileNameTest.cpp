/*
 * Checks which file names are accepted, which message goes with a refusal, and what is left on
 * disk afterwards. The fixture puts the names into a temporary folder, so that folders and files
 * can really be made there. The message often starts as "stale", which shows that the call sets
 * it, even to an empty text on success. The splitting of a path at delimiters is tested by itself
 * at the end.
 */
#include "PrintHook/PropSettingTest/Isvalidfilename.h"

#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class IsValidFileNameTest : public ::testing::Test {
protected:
    std::string in(const std::string& name) const { return (m_dir / name).string(); }

    testsupport::TempDir m_dir;
};

TEST_F(IsValidFileNameTest, NamesAreRefusedWithTheirReason) {
    struct Case {
        std::string name;
        const char* message;
    };
    const Case cases[] = {
        {"", "Empty file name"},
        {in("Settings/"), "No file part of path specification"},
        {in("Settings/con.ini"), "File name contains reserved device name"},
        {in("Settings/COM1.ini"), "File name contains reserved device name"},
        {in("Settings/a*b.ini"), "File name contains invalid character"},
        {in("Settings/a|b.ini"), "File name contains invalid character"},
        {in("Settings/a\\b.ini"), "File name contains invalid character"},
        {in("Settings/a:b.ini"), "File name contains invalid character"},
        {in("Settings/a\tb.ini"), "File name contains invalid character"},
        {in("Settings/line\nbreak.ini"), "File name contains invalid character"},
        {in("../escape.ini"), "file or directory name is all dots"},
        {in("Settings/./x.ini"), "file or directory name is all dots"},
        {in("Settings/ends."), "file or directory name is all dots"},
    };
    for (const auto& c : cases) {
        std::string message = "stale";
        EXPECT_FALSE(IsValidFileName(c.name, message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // Checked once after the loop: the folder named in these rows did not exist before, so it
    // would be here now if a refusal came only after the folders were made.
    EXPECT_FALSE(fs::exists(m_dir / "Settings")) << "a refused name makes no folder";
}

TEST_F(IsValidFileNameTest, OrdinaryNamesAreProvedAndLeaveNoFile) {
    // "con1.ini" is next to a reserved name without being one, and "deep/er" does not exist yet,
    // so its folders have to be made on the way.
    for (const char* name :
         {"Wk10.ini", "My chart1.ini", "con1.ini", "Überblick.ini", "deep/er/Pr2.ini"}) {
        std::string message = "stale";
        EXPECT_TRUE(IsValidFileName(in(name), message)) << name;
        EXPECT_EQ(message, "");
        EXPECT_FALSE(fs::exists(in(name))) << "the probe file is deleted again";
    }
    EXPECT_TRUE(fs::is_directory(m_dir / "deep" / "er")) << "the folders made stay";
}

TEST_F(IsValidFileNameTest, AnExistingFilePassesWhateverItsName) {
    const std::string name = in("con.ini");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // name is checked. The same file name is refused above where no such file exists.
    std::ofstream(name) << "kept";
    std::string message;
    EXPECT_TRUE(IsValidFileName(name, message));
    std::ifstream back(name);
    std::string text;
    back >> text;
    EXPECT_EQ(text, "kept");
}

TEST_F(IsValidFileNameTest, LengthIsLimitedTo260Characters) {
    std::string message;
    const std::string base = in("");
    // The padding is reckoned from the length of the folder part: with a base of 20 characters,
    // 241 letters make 261. The subtraction is unsigned, so the base must not be longer than the
    // limit.
    EXPECT_FALSE(IsValidFileName(base + std::string(261 - base.size(), 'a'), message));
    EXPECT_EQ(message, "File name too long");
    // The result is not looked at, because a single component this long may still be refused by
    // the file system; only the absence of the length message counts.
    IsValidFileName(base + std::string(260 - base.size(), 'a'), message);
    EXPECT_NE(message, "File name too long") << "a name of 260 characters is tested further";
}

TEST_F(IsValidFileNameTest, AFileThatCannotBeCreatedFailsWithoutAMessage) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    fs::create_directories(m_dir / "locked");
    // The owner may list and enter the folder but not write in it, so creating a file there fails
    // although the name itself is fine.
    chmod((m_dir / "locked").c_str(), 0500);
    std::string message = "stale";
    EXPECT_FALSE(IsValidFileName(in("locked/x.ini"), message));
    EXPECT_EQ(message, "");
    chmod((m_dir / "locked").c_str(), 0700);
}

TEST(SplitAtDelimitersTest, RunsOfDelimitersGiveNothingAndAFinalDelimiterIsAToken) {
    // A leading or doubled delimiter gives no empty token, while one at the very end is returned
    // as a token itself, so a caller can tell "a." from "a".
    EXPECT_EQ(SplitAtDelimiters("/a//b.ini", "/."), (StringVector{"a", "b", "ini"}));
    EXPECT_EQ(SplitAtDelimiters("a.", "/."), (StringVector{"a", "."}));
    EXPECT_EQ(SplitAtDelimiters("a/", "/."), (StringVector{"a", "/"}));
    EXPECT_EQ(SplitAtDelimiters("", "/."), StringVector{});
}

} // namespace
