#include "common/PrivateTempFolder.h"

#include "DataRed/tests/ImportTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace common::testing {
namespace {

using mirl::testing::dosimport::ScopedEnvironment;

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrivateTempFolderTest : public ::testing::Test {
protected:
    testsupport::TempDir m_tmp;
    ScopedEnvironment m_env{"TMPDIR", m_tmp.path().string()};
};

TEST_F(PrivateTempFolderTest, FolderIsNewAndOnlyTheOwnersUnderTheTemporaryFolder) {
    TPrivateTempFolder first("veltro-dpr-");
    TPrivateTempFolder second("veltro-dpr-");
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(first.path().parent_path(), m_tmp.path());
    struct stat info {};
    ASSERT_EQ(::lstat(first.path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PrivateTempFolderTest, RemovesWhatItWroteAndNothingElse) {
    fs::path folder;
    {
        TPrivateTempFolder temporary("veltro-dpr-");
        folder = temporary.path();
        EXPECT_TRUE(temporary.WriteFile("1.MRS", "one"));
        EXPECT_TRUE(temporary.WriteFile("1.MRS", "again")); // overwrites its own file
        EXPECT_EQ(contentsOf(folder / "1.MRS"), "again");
        EXPECT_TRUE(temporary.WriteFile("2.MRS", ""));
    }
    EXPECT_FALSE(fs::exists(folder));

    {
        TPrivateTempFolder temporary("veltro-dpr-");
        folder = temporary.path();
        EXPECT_TRUE(temporary.WriteFile("1.MRS", "one"));
        std::ofstream(folder / "foreign") << "not ours";
    }
    EXPECT_FALSE(fs::exists(folder / "1.MRS"));
    EXPECT_EQ(contentsOf(folder / "foreign"), "not ours"); // and the folder stays
}

TEST_F(PrivateTempFolderTest, WritingFollowsNoLinkAndTakesOnlyPlainNames) {
    const fs::path outside = m_tmp.path() / "outside";
    std::ofstream(outside) << "keep";
    fs::path folder;
    {
        TPrivateTempFolder temporary("veltro-dpr-");
        folder = temporary.path();
        fs::create_symlink(outside, folder / "1.MRS");
        EXPECT_FALSE(temporary.WriteFile("1.MRS", "overwritten"));
        for (const char* name : {"", ".", "..", "../escape", "a/b"})
            EXPECT_FALSE(temporary.WriteFile(name, "x")) << name;
    }
    EXPECT_EQ(contentsOf(outside), "keep");
    EXPECT_FALSE(fs::exists(m_tmp.path() / "escape"));
    // The link was not written, so it stays and with it the folder.
    EXPECT_TRUE(fs::is_symlink(folder / "1.MRS"));
}

TEST_F(PrivateTempFolderTest, MissingTemporaryFolderIsAnError) {
    ScopedEnvironment missing("TMPDIR", (m_tmp.path() / "none").string());
    EXPECT_THROW(TPrivateTempFolder("veltro-dpr-"), std::system_error);
}

} // namespace
} // namespace common::testing
