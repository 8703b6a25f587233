#include "dosimport/RegionFolders.h"

#include "dosimport/tests/DosImportFixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(RegionFolders, RegionFolderHoldsRegionFilesOnly) {
    const testsupport::TempDir dir;
    const auto make = [&](const std::string& folder, const std::vector<std::string>& files) {
        fs::create_directories(dir / folder);
        for (const std::string& file : files)
            dosimporttest::dos::writeFile(dir / folder / file, "x");
        return dir / folder;
    };
    struct Case {
        fs::path folder;
        bool region;
    };
    const Case cases[] = {
        {make("regions", {"1.REG", "2.reg", "3.Reg"}), true},
        {make("empty", {}), true},
        {make("mixed", {"1.REG", "SURVEY.MRS"}), false},
        {make("notes", {"1.reg", "readme"}), false},
        {make("nested", {"1.reg", "sub/1.reg"}), false},
        {dir / "missing", false},
        {make("file", {"x.reg"}) / "x.reg", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosimport::IsRegionFolder(c.folder), c.region) << c.folder;
}

TEST(RegionFolders, PatternsWithAndWithoutRegionFiles) {
    EXPECT_EQ(dosimport::FilePattern(false), "*.MRS;*.Mrs;*.mrs;*.REG;*.Reg;*.reg;*.DPR");
    EXPECT_EQ(dosimport::FilePattern(true), "*.MRS;*.Mrs;*.mrs;*.DPR");
}

} // namespace
