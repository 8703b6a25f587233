#include "platform/com/CaseInsensitive.h"

#include "platform/testsupport/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

TEST(CaseInsensitive, OnlyAsciiLettersFold) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"1A.MRS", "1a.mrs", true},
        {"Coef_m", "COEF_M", true},
        {"", "", true},
        {"1A.MRS", "1A.MR", false},
        {"abc", "abd", false},
        {"[", "{", false},               // 'Z' + 1 and 'z' + 1 are not letters
        {"@", "`", false},               // nor 'A' - 1 and 'a' - 1
        {"\xC3\x84", "\xC3\xA4", false}, // UTF-8 capital and small A with diaeresis
        {"\xC4", "\xE4", false},         // their Latin-1 bytes
        {"a\0b"sv, "A\0B"sv, true},
        {"a\0b"sv, "A\0C"sv, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(com::equalsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(com::equalsNoCase(c.b, c.a), c.equal);
    }
}

TEST(CaseInsensitive, LookupTakesTheEntryOfTheKindAskedFor) {
    testsupport::TempDir dir;
    std::ofstream(dir / "data") << "x";
    fs::create_directory(dir / "DATA");
    EXPECT_EQ(com::findEntryNoCase(dir / "Data", com::EntryKind::Folder), dir / "DATA");
    EXPECT_EQ(com::findEntryNoCase(dir / "Data", com::EntryKind::File), dir / "data");
    EXPECT_EQ(com::findEntryNoCase(dir / "Data", com::EntryKind::Any), dir / "DATA");
    // A name that exists as it stands is not looked for in other cases.
    EXPECT_FALSE(com::findEntryNoCase(dir / "data", com::EntryKind::Folder));
}

TEST(CaseInsensitive, BrokenLinksAreNoFiles) {
    testsupport::TempDir dir;
    fs::create_symlink(dir / "gone", dir / "LINK");
    EXPECT_FALSE(com::findEntryNoCase(dir / "link", com::EntryKind::File));
    EXPECT_FALSE(com::findEntryNoCase(dir / "link", com::EntryKind::Folder));
    EXPECT_EQ(com::findEntryNoCase(dir / "link", com::EntryKind::Any), dir / "LINK");
}

} // namespace
