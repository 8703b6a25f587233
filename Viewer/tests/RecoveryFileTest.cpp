// The recovery file: its lines, its replacement as a whole, and a reader that refuses every file
// that is not whole.
#include "Viewer/store/RecoveryFile.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vb/Error.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using viewer::RecoveryContent;

int32_t errorNumberOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const vb::Error& e) {
        return e.number();
    }
    return 0;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Layout {
    RecoveryContent content;
    std::string text;
};

// The first three end after their counts, as files of earlier versions do; the others say the
// scans their counts hold.
const Layout layouts[] = {
    {{"C:\\data\\p.mdb", 0, {10, 20, 30}, std::nullopt},
     "\"C:\\data\\p.mdb\"\r\n0\r\n3\r\n10\r\n20\r\n30\r\n"},
    {{"", 7, {}, std::nullopt}, "\"\"\r\n7\r\n0\r\n"},
    {{"/a\"b/\"\"c.mdb", -12, {-2147483647 - 1, 0, 2147483647}, std::nullopt},
     "\"/a\"\"b/\"\"\"\"c.mdb\"\r\n-12\r\n3\r\n-2147483648\r\n0\r\n2147483647\r\n"},
    {{"p.mdb", 4, {1, 2}, 3}, "\"p.mdb\"\r\n4\r\n2\r\n1\r\n2\r\n3\r\n"},
    {{"p.mdb", 4, {}, 0}, "\"p.mdb\"\r\n4\r\n0\r\n0\r\n"},
};

TEST(RecoveryFileTest, DatasetIsWrittenAsLinesAndReadBackUnchanged) {
    for (const auto& [content, text] : layouts) {
        EXPECT_EQ(viewer::FormatRecoveryFile(content), text);
        EXPECT_EQ(viewer::ParseRecoveryFile(text), content) << text;
    }
}

TEST(RecoveryFileTest, PathWithLineBreakOrNulIsRefused) {
    for (const std::string& path :
         {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)})
        EXPECT_EQ(errorNumberOf([&] { viewer::FormatRecoveryFile({path, 0, {1}, 1}); }), 52);
}

// A folder path with a NUL byte would name another file; no folder at all would be the working
// folder. Neither is written, read or deleted.
TEST(RecoveryFileTest, AFileWithoutAProperFolderIsNeverTouched) {
    const testsupport::TempDir folder;
    const fs::path nul = viewer::RecoveryFilePath(folder.path().string() + std::string("\0x", 2));
    EXPECT_EQ(errorNumberOf([&] { viewer::WriteRecoveryFile(nul, layouts[0].content); }), 52);
    EXPECT_TRUE(fs::is_empty(folder.path()));
    const fs::path none = viewer::RecoveryFilePath("");
    EXPECT_EQ(errorNumberOf([&] { viewer::WriteRecoveryFile(none, layouts[0].content); }), 76);
    EXPECT_FALSE(fs::exists(fs::current_path() / "Vezo.save"));
    EXPECT_EQ(errorNumberOf([&] { viewer::ReadRecoveryFile(none); }), 76);
    EXPECT_FALSE(viewer::DeleteRecoveryFile(none));
    EXPECT_FALSE(viewer::DeleteRecoveryFile(nul));
}

TEST(RecoveryFileTest, FileCutAtAnyByteIsRefusedOrReadWhole) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    const Layout& whole = layouts[2];
    for (std::size_t size = 0; size <= whole.text.size(); ++size) {
        writeText(path, whole.text.substr(0, size));
        if (size == whole.text.size())
            EXPECT_EQ(viewer::ReadRecoveryFile(path), whole.content);
        else
            EXPECT_EQ(errorNumberOf([&] { viewer::ReadRecoveryFile(path); }), 62) << size;
    }
}

TEST(RecoveryFileTest, MalformedTextIsRefused) {
    struct Case {
        const char* text;
        int32_t error;
    };
    const Case cases[] = {
        {"\"p\"\n0\n1\n5\n", 62},                   // LF alone ends no line
        {"p\r\n0\r\n0\r\n", 13},                    // path without quotes
        {"\"a\"b\"\r\n0\r\n0\r\n", 13},             // a quote not doubled
        {"\"p\"\r\n007\r\n0\r\n", 13},              // leading zeros
        {"\"p\"\r\n-0\r\n0\r\n", 13},               // a minus zero
        {"\"p\"\r\n+5\r\n0\r\n", 13},               // a plus sign
        {"\"p\"\r\n 5\r\n0\r\n", 13},               // a blank
        {"\"p\"\r\n\r\n0\r\n", 13},                 // an empty number
        {"\"p\"\r\n2147483648\r\n0\r\n", 13},       // beyond 32 bits
        {"\"p\"\r\n0\r\n-1\r\n", 13},               // a negative count
        {"\"p\"\r\n0\r\n1\r\n5\r\n6\r\n7\r\n", 13}, // a line after the scans
        {"\"p\"\r\n0\r\n1\r\n5\r\n-1\r\n", 13},     // a negative scan count
        {"\"p\"\r\n0\r\n1\r\n5\r\n6", 62},          // scans without their CR LF
        {"\"p\"\r\n0\r\n2\r\n5\r\n", 62},           // a count too few
        {"\"p\"\r\n0\r\n1\r\n5\rx\r\n", 13},        // a CR inside a line
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorNumberOf([&] { viewer::ParseRecoveryFile(c.text); }), c.error) << c.text;
}

TEST(RecoveryFileTest, WriteReplacesTheFileAndLeavesNoTemporaryFile) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    EXPECT_EQ(path.filename(), "Vezo.save");
    viewer::WriteRecoveryFile(path, layouts[0].content);
    viewer::WriteRecoveryFile(path, layouts[1].content);
    EXPECT_EQ(viewer::ReadRecoveryFile(path), layouts[1].content);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Every write takes a temporary name of its own: what an earlier run left under such a name
// (here a folder "Vezo.save.tmp") does not stand in its way.
TEST(RecoveryFileTest, ALeftoverTemporaryFileDoesNotStopTheWrite) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    fs::create_directory(folder / "Vezo.save.tmp");
    viewer::WriteRecoveryFile(path, layouts[0].content);
    viewer::WriteRecoveryFile(path, layouts[2].content);
    EXPECT_EQ(viewer::ReadRecoveryFile(path), layouts[2].content);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// The disk takes no more than a few bytes (the file size limit): the write fails part-way, the
// previous file stays whole and no temporary file is left.
TEST(RecoveryFileTest, AFailedWriteKeepsThePreviousFile) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    viewer::WriteRecoveryFile(path, layouts[1].content);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t error =
        errorNumberOf([&] { viewer::WriteRecoveryFile(path, layouts[0].content); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error, 75);
    EXPECT_EQ(viewer::ReadRecoveryFile(path), layouts[1].content);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The rename fails (a full folder holds the file's name): the temporary file is removed.
TEST(RecoveryFileTest, FailedRenameLeavesNoTemporaryFile) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    fs::create_directories(path / "full");
    EXPECT_EQ(errorNumberOf([&] { viewer::WriteRecoveryFile(path, layouts[0].content); }), 75);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "the folder holds its Vezo.save folder only";
}

TEST(RecoveryFileTest, MissingFileIsNotFoundAndDeletingItIsIgnored) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    EXPECT_EQ(errorNumberOf([&] { viewer::ReadRecoveryFile(path); }), 53);
    EXPECT_FALSE(viewer::DeleteRecoveryFile(path));
    viewer::WriteRecoveryFile(path, layouts[0].content);
    EXPECT_TRUE(viewer::DeleteRecoveryFile(path));
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
