/*
 * Builds small depth-profile files in memory, writes them to a test folder, runs the import on
 * them and checks the document that comes back. Cycles reach the import in three ways: as sections
 * embedded in the profile file, as files in a folder named after it, or as a node inside its
 * header. The section helper makes one cycle and expectMarks compares the finished spectra by
 * position, so the order of regions and cycles is part of what is tested. Failures show up either
 * as an error list beside a document or as an exception result with a message. Several tests also
 * check that the temporary folder ends up empty.
 */
#include "DataRed/dosimport/DepthProfileImport.h"

#include "DataRed/tests/ImportTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

using namespace dosimport;

using dos::Region;

// A cycle file of the embedded layout: a nested multi-region file that names its cycle.
std::string section(const std::string& cycleHex, const dos::Lines& keys,
                    const std::vector<std::string>& regionNames) {
    // The regions keep the order of regionNames, so a test can tell from the names alone whether
    // the import reversed them.
    std::vector<Region> regions;
    for (const std::string& name : regionNames) {
        Region region;
        region.keys = {"det_ms=10", "res=1", "region=" + name};
        region.textArray = true; // binary counts could hold a form feed
        regions.push_back(region);
    }
    dos::Lines header = keys;
    // An empty cycleHex leaves the name line out. Cycle files in a folder need none, because their
    // file name gives the number, and the cycle-zero test uses this to make an embedded section
    // that cannot be named.
    if (!cycleHex.empty())
        header.push_back("sub_data_file=" + cycleHex + ".MRS");
    return dos::nestedFile(header, regions);
}

// The values that depend on a spectrum's place in the profile: which cycle it belongs to, when
// that cycle was etched, and its position within the cycle.
struct Marks {
    std::string name;
    LONG cycle;
    // In days, while the files give etch_timer in seconds: 3600 becomes 1.0 / 24.
    double etchDays;
    // Follows the position within the cycle and starts again with the next one: 0x80 for the first
    // spectrum, 0x8000 for the second, 0x8080 for the third.
    LONG color;
};

// EtchTime and Color are read as named properties rather than through getters. Both are
// dereferenced at once, so the spectrum must carry them.
Marks marksOf(ISpectrumDataset* spectrum) {
    return {textOf(spectrum, &ISpectrumDataset::get_Name),
            valueOf(spectrum, &ISpectrumDataset::get_Cycle),
            propertyOf(spectrum, "EtchTime")->toDouble(), propertyOf(spectrum, "Color")->toLong()};
}

// Compares spectra and expectations pairwise in document order. A right set of spectra in the
// wrong order fails.
void expectMarks(IEDoc* document, const std::vector<Marks>& expected) {
    const auto spectra = spectraOf(document);
    // Stops before the loop would index past the shorter list. It leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(spectra.size(), expected.size());
    // One group id is shared by the spectra of the whole document, whatever their cycle. A
    // document with DocID 3 would give 3001.
    const LONG groupId = valueOf(document, &IEDoc::get_DocID) * 1000 + 1;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        SCOPED_TRACE(i);
        const Marks marks = marksOf(spectra[i].get());
        EXPECT_EQ(marks.name, expected[i].name);
        EXPECT_EQ(marks.cycle, expected[i].cycle);
        EXPECT_DOUBLE_EQ(marks.etchDays, expected[i].etchDays);
        EXPECT_EQ(marks.color, expected[i].color);
        EXPECT_EQ(textOf(spectra[i].get(), &ISpectrumDataset::get_Method), "Depth Profile");
        EXPECT_EQ(valueOf(spectra[i].get(), &ISpectrumDataset::get_GroupID), groupId);
    }
}

class DepthProfileImportTest : public ImportTest {
protected:
    // The overload of is_empty used here throws if the folder itself is gone, so a true result
    // means that it still exists and holds nothing.
    bool temporaryFolderIsEmpty() const { return std::filesystem::is_empty(m_tmp.path()); }
};

// The sections are stored as A, 1, 2 but arrive as 1, 2, A, because the names are read as
// hexadecimal numbers and sorted. Within a cycle the last region comes first.
TEST_F(DepthProfileImportTest, EmbeddedCyclesArriveInCycleOrderEachReversed) {
    const auto path = write(
        "PROFILE.DPR",
        dos::embeddedDepthProfile(dos::depthProfileHeader({"file_name=Profile", "desc=Ta2O5"}, {}),
                                  {section("A", {}, {"a1", "a2"}), section("1", {}, {"x1", "x2"}),
                                   section("2", {"etch_timer=3600"}, {"y1", "y2"})}));
    const auto result = importSpectra(path);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    EXPECT_EQ(textOf(result.document.get(), &IEDoc::get_DocName), "Profile");
    EXPECT_EQ(propertyOf(result.document.get(), "desc")->toString(), "Ta2O5");
    // The name only sorts the sections. Without etch_cycle the numbers count on, so section A
    // becomes cycle 3 and not 10. Its etch time is 0 again because it has no etch_timer, although
    // the cycle before it had one.
    expectMarks(result.document.get(), {{"Regx2", 1, 0, 0x80},
                                        {"Regx1", 1, 0, 0x8000},
                                        {"Regy2", 2, 1.0 / 24, 0x80},
                                        {"Regy1", 2, 1.0 / 24, 0x8000},
                                        {"Rega2", 3, 0, 0x80},
                                        {"Rega1", 3, 0, 0x8000}});
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// The first section sets the cycle to 7. The second has no etch_cycle and gets 8; the third has
// one that is not a number and gets 9, just as if it were missing.
TEST_F(DepthProfileImportTest, CycleNumbersAndEtchTimesComeFromTheCycleFiles) {
    const auto path =
        write("ETCH.DPR",
              dos::embeddedDepthProfile(dos::depthProfileHeader({}, {}),
                                        {section("1", {"etch_cycle=7", "etch_timer=3600"}, {"a"}),
                                         section("2", {"etch_timer=soon"}, {"b"}),
                                         section("3", {"etch_cycle=x"}, {"c"})}));
    const auto result = importSpectra(path);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    // An etch time that does not convert keeps the last one in days; a missing one is 0.
    expectMarks(result.document.get(),
                {{"Rega", 7, 1.0 / 24, 0x80}, {"Regb", 8, 1.0 / 24, 0x80}, {"Regc", 9, 0, 0x80}});
}

// The cycle in the header comes after those of the folder and keeps its regions in file order, h1
// to h3, unlike the embedded sections, which arrive reversed.
TEST_F(DepthProfileImportTest, HeaderNodeAddsOneMoreCycle) {
    std::vector<Region> regions(3);
    for (std::size_t i = 0; i < regions.size(); ++i)
        regions[i].keys = {"det_ms=10", "res=1", "region=h" + std::to_string(i + 1)};
    const std::string header = dos::depthProfileHeader(
        {}, {dos::headerCycleNode({"etch_cycle=5", "etch_timer=120"}, regions)});
    const auto path = write("HEAD.DPR", header);
    // The folder carries the name of the profile file without its extension. The section needs no
    // sub_data_file line here, since 1.mrs already names the cycle.
    write("HEAD/1.mrs", section("", {}, {"f"}));
    const auto result = importSpectra(path);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    expectMarks(result.document.get(), {{"Regf", 1, 0, 0x80},
                                        {"Regh1", 5, 120.0 / 86400, 0x80},
                                        {"Regh2", 5, 120.0 / 86400, 0x8000},
                                        {"Regh3", 5, 120.0 / 86400, 0x8080}});
}

// An empty etch_cycle counts on from the folder's last cycle, 4 to 5. The etch_timer is present
// but not a number, so the 7200 seconds of that cycle, 2.0 / 24 days, are kept.
TEST_F(DepthProfileImportTest, HeaderNodeWithoutNumbersCountsOnAndKeepsTheEtchTime) {
    std::vector<Region> regions(1);
    regions[0].keys = {"det_ms=10", "res=1", "region=h"};
    const std::string header = dos::depthProfileHeader(
        {}, {dos::headerCycleNode({"etch_cycle=", "etch_timer=later"}, regions)});
    const auto path = write("KEEP.DPR", header);
    write("KEEP/4.MRS", section("", {"etch_cycle=4", "etch_timer=7200"}, {"f"}));
    const auto result = importSpectra(path);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    expectMarks(result.document.get(), {{"Regf", 4, 2.0 / 24, 0x80}, {"Regh", 5, 2.0 / 24, 0x80}});
}

// The folder dir is found for DIR.DPR although the case differs. 02.mrs and 2.mrs both mean cycle
// 2: one is imported and the other is reported. The hidden file and the text file are passed over
// without an error.
TEST_F(DepthProfileImportTest, FolderLayoutReportsStrangeFilesAndKeepsTheFolder) {
    const auto path = write("DIR.DPR", dos::depthProfileHeader({}, {}));
    write("dir/1.MRS", section("", {}, {"one"}));
    write("dir/02.mrs", section("", {}, {"two"}));
    write("dir/notes.mrs", "not a multi-region file");
    write("dir/2.mrs", section("", {}, {"dup"}));
    write("dir/.hidden.mrs", "x");
    write("dir/readme.txt", "x");
    com::ComPtr<IEDoc> document;
    ImportErrorList errors;
    // Called directly rather than through importSpectra, so that the errors can be compared entry
    // by entry while the document is still at hand.
    ImportDepthProfile(createEngine().get(), path.string(), document, errors);
    // The order is not that of writing: 2.mrs was written after notes.mrs but is reported before
    // it.
    EXPECT_EQ(errors, (ImportErrorList{"Failure inserting 2.mrs in list",
                                       "Unexpected file notes.mrs in dpr mrs directory"}));
    const auto spectra = spectraOf(document.get());
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_EQ(textOf(spectra[0].get(), &ISpectrumDataset::get_Name), "Regone");
    EXPECT_EQ(textOf(spectra[1].get(), &ISpectrumDataset::get_Name), "Regtwo");
    // These files are the user's own and not temporary copies, so they must outlive the import,
    // including the two that were reported.
    for (const char* name : {"1.MRS", "02.mrs", "notes.mrs", "2.mrs"})
        EXPECT_TRUE(std::filesystem::exists(m_dir / "dir" / name)) << name;
}

// A section without a name is still imported. It counts as cycle 0 and so sorts before section 1,
// but the numbers handed out start at 1, which makes z cycle 1 and o cycle 2.
TEST_F(DepthProfileImportTest, SectionWithoutItsNameBecomesCycleZero) {
    const auto path = write(
        "ZERO.DPR", dos::embeddedDepthProfile(dos::depthProfileHeader({}, {}),
                                              {section("", {}, {"z"}), section("1", {}, {"o"})}));
    const auto result = importSpectra(path);
    EXPECT_EQ(result.hr, ImportErrorsResult);
    EXPECT_EQ(result.message, "Errors encountered importing file:\n"
                              "process_embedded_mrs: unable to find subfile name\r\n");
    // The second run calls the import function itself to check the spectra; the first one was for
    // the result code and the joined message text.
    com::ComPtr<IEDoc> document;
    ImportErrorList errors;
    ImportDepthProfile(createEngine().get(), path.string(), document, errors);
    expectMarks(document.get(), {{"Regz", 1, 0, 0x80}, {"Rego", 2, 0, 0x80}});
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// Each case stops the import with an exception result. Whatever point it had reached, the
// temporary folder must be empty afterwards.
TEST_F(DepthProfileImportTest, FatalErrorsEndTheImportAndLeaveNoTemporaryFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // "%s" stands for the path, "%f" for the cycle folder
        bool folder = true;  // an empty cycle folder beside the file
        // How many message boxes the reader is expected to show when a block is cut short.
        int boxes = 0;
    };
    const Case cases[] = {
        {"extra nodes",
         dos::depthProfileHeader(
             {}, {dos::node({"data=Multiple RegionS"}, {dos::node({}, {}), dos::node({}, {})})}),
         "Ravude Import: Found extra mrs nodes in depth profile header!"},
        {"unexpected tree",
         dos::depthProfileHeader({}, {dos::node({"data=Multiple RegionS"},
                                                {dos::node({}, {dos::node({"data=X"}, {})})})}),
         "Ravude Import: Unexpected tree structure in file %s!"},
        {"no cycle node children",
         dos::depthProfileHeader({}, {dos::node({"data=Multiple RegionS"}, {dos::node({}, {})})}),
         "Ravude Import: Unexpected tree structure in file %s!"},
        {"no folder", dos::depthProfileHeader({}, {}),
         "Ravude Import: Cannot find expected subdirectory %f", false},
        {"header cut short", dos::header({"type=0", "head_count=1", "data=Depth Profile"}),
         "Import Depth Profile: Error parsing file %s.", false, 1},
        {"bad cycle file",
         dos::embeddedDepthProfile(dos::depthProfileHeader({}, {}),
                                   {section("1", {}, {"a"}), "sub_data_file=2.MRS\r\n"}),
         "Ravude Import: Unrecognized file format in %t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so each write replaces the file of the case before.
        const auto path = write("FATAL.DPR", c.bytes);
        const auto folder = m_dir / "FATAL";
        // The empty folder makes sure that a missing one is not what ends the cases about the
        // header tree.
        if (c.folder)
            std::filesystem::create_directory(folder);
        // Has to be announced before the import runs, because the box appears during the read.
        expectReadAbort(c.boxes);
        const auto result = importSpectra(path);
        std::string message = c.message;
        if (const auto at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, path.string());
        if (const auto at = message.find("%f"); at != std::string::npos)
            message.replace(at, 2, folder.string());
        EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
        // The name of the temporary file is not known beforehand, so only the text in front of the
        // %t marker is compared, as a prefix.
        if (const auto at = message.find("%t"); at != std::string::npos) { // a temporary file
            EXPECT_EQ(result.message.rfind(message.substr(0, at), 0), 0u) << result.message;
        } else {
            EXPECT_EQ(result.message, message);
        }
        EXPECT_TRUE(temporaryFolderIsEmpty());
        // Without this, the folder made for an earlier case would still be there for the \"no
        // folder\" case, which needs it to be missing.
        std::filesystem::remove_all(folder);
    }
}

// A day has 86400 seconds, so 3600 gives 1/24. The color check reads index 13 of the table, far
// beyond the three positions used by the import tests above.
TEST(EtchTimeTest, SecondsBecomeDays) {
    EXPECT_DOUBLE_EQ(EtchSecondsToDays(3600), 1.0 / 24);
    EXPECT_DOUBLE_EQ(EtchSecondsToDays(120), 120.0 / 86400);
    EXPECT_EQ(DepthProfileColors[13], 0xFFFFFF);
}

} // namespace
} // namespace mirl::testing
