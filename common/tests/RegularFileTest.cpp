#include "common/RegularFile.h"

#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace common::testing {
namespace {

namespace fs = std::filesystem;

TEST(RegularFileTest, OnlyAPlainFileWithinTheLimitIsRead) {
    const testsupport::TempDir folder;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        return folder.path() / name;
    };
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder.path() / "folder");
    fs::create_symlink(write("target", "linked"), folder.path() / "link");
    struct Case {
        fs::path path;
        std::optional<std::string> expected;
    } const cases[] = {
        {write("plain", "1\r\n2\r\n"), "1\r\n2\r\n"},
        {write("empty", ""), ""},
        {write("limit", std::string(16, 'x')), std::string(16, 'x')},
        {write("beyond", std::string(17, 'x')), std::nullopt},
        {folder.path() / "missing", std::nullopt},
        {folder.path() / "folder", std::nullopt},
        {fifo, std::nullopt}, // no writer: an ordinary open would wait for one for ever
        {"/dev/zero", std::nullopt},
        {folder.path() / "link", "linked"}, // a link to a plain file reads it
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegularFileText(c.path, 16), c.expected) << c.path;
}

} // namespace
} // namespace common::testing
