#include "common/CaseInsensitivePath.h"

#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace common {
namespace {

namespace fs = std::filesystem;

TEST(CaseInsensitivePathTest, FindsTheEntryWhateverTheCaseOfItsName) {
    testsupport::TempDir dir;
    std::ofstream(dir / "SURVEY.MRS") << "x";
    fs::create_directory(dir / "Survey");
    EXPECT_EQ(FindFileNoCase(dir / "survey.mrs"), dir / "SURVEY.MRS");
    EXPECT_EQ(FindFileNoCase(dir / "SURVEY.MRS"), dir / "SURVEY.MRS");
    EXPECT_EQ(FindFolderNoCase(dir / "SURVEY"), dir / "Survey");
    EXPECT_FALSE(FindFileNoCase(dir / "survey")); // a folder is not a file
    EXPECT_FALSE(FindFolderNoCase(dir / "survey.mrs"));
    EXPECT_FALSE(FindPathNoCase(dir / "other.mrs"));
    EXPECT_FALSE(FindPathNoCase(dir / "none" / "x"));
}

TEST(CaseInsensitivePathTest, SeveralMatchesGiveTheFirstInNameOrder) {
    testsupport::TempDir dir;
    std::ofstream(dir / "a.REG") << "x";
    std::ofstream(dir / "A.reg") << "x";
    EXPECT_EQ(FindFileNoCase(dir / "a.Reg"), dir / "A.reg");
}

} // namespace
} // namespace common
