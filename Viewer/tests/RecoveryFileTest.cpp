// The recovery file: its lines, its replacement as a whole, and a reader that refuses every file
// that is not whole.
#include "Viewer/RecoveryFile.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vb/Error.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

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

const Layout layouts[] = {
    {{"C:\\data\\p.mdb", 0, {10, 20, 30}}, "\"C:\\data\\p.mdb\"\r\n0\r\n3\r\n10\r\n20\r\n30\r\n"},
    {{"", 7, {}}, "\"\"\r\n7\r\n0\r\n"},
    {{"/a\"b/\"\"c.mdb", -12, {-2147483647 - 1, 0, 2147483647}},
     "\"/a\"\"b/\"\"\"\"c.mdb\"\r\n-12\r\n3\r\n-2147483648\r\n0\r\n2147483647\r\n"},
};

TEST(RecoveryFileTest, DatasetIsWrittenAsLinesAndReadBackUnchanged) {
    for (const auto& [content, text] : layouts) {
        EXPECT_EQ(viewer::FormatRecoveryFile(content), text);
        EXPECT_EQ(viewer::ParseRecoveryFile(text), content) << text;
    }
}

TEST(RecoveryFileTest, PathWithLineBreakIsRefused) {
    for (const char* path : {"a\nb", "a\rb"})
        EXPECT_EQ(errorNumberOf([&] { viewer::FormatRecoveryFile({path, 0, {1}}); }), 52);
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
        {"\"p\"\n0\n1\n5\n", 62},              // LF alone ends no line
        {"p\r\n0\r\n0\r\n", 13},               // path without quotes
        {"\"a\"b\"\r\n0\r\n0\r\n", 13},        // a quote not doubled
        {"\"p\"\r\n007\r\n0\r\n", 13},         // leading zeros
        {"\"p\"\r\n-0\r\n0\r\n", 13},          // a minus zero
        {"\"p\"\r\n+5\r\n0\r\n", 13},          // a plus sign
        {"\"p\"\r\n 5\r\n0\r\n", 13},          // a blank
        {"\"p\"\r\n\r\n0\r\n", 13},            // an empty number
        {"\"p\"\r\n2147483648\r\n0\r\n", 13},  // beyond 32 bits
        {"\"p\"\r\n0\r\n-1\r\n", 13},          // a negative count
        {"\"p\"\r\n0\r\n1\r\n5\r\n6\r\n", 13}, // a count too many
        {"\"p\"\r\n0\r\n2\r\n5\r\n", 62},      // a count too few
        {"\"p\"\r\n0\r\n1\r\n5\rx\r\n", 13},   // a CR inside a line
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

// The temporary file cannot be made (a folder holds its name): the previous file stays.
TEST(RecoveryFileTest, FailedWriteKeepsThePreviousFile) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    viewer::WriteRecoveryFile(path, layouts[0].content);
    fs::create_directory(folder / "Vezo.save.tmp");
    EXPECT_EQ(errorNumberOf([&] { viewer::WriteRecoveryFile(path, layouts[1].content); }), 75);
    EXPECT_EQ(viewer::ReadRecoveryFile(path), layouts[0].content);
}

// The rename fails (a full folder holds the file's name): the temporary file is removed.
TEST(RecoveryFileTest, FailedRenameLeavesNoTemporaryFile) {
    const testsupport::TempDir folder;
    const fs::path path = viewer::RecoveryFilePath(folder.path().string());
    fs::create_directories(path / "full");
    EXPECT_EQ(errorNumberOf([&] { viewer::WriteRecoveryFile(path, layouts[0].content); }), 75);
    EXPECT_FALSE(fs::exists(folder / "Vezo.save.tmp"));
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
