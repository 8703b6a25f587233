// The VAMAS writer: the header and block layout of a small document, the block identifiers of
// region names, the rules that branch (scanned or not, the source and pass-energy tables, the
// etch time), the counting of regions and blocks of a depth profile, visible-only exports, and
// a document without datasets.
#include "analysis/export/VamasMRSExporter.h"

#include "analysis/export/tests/ExportFixture.h"
#include "platform/com/OleDate.h"

#include <functional>

namespace {

using exporttest::DatasetFields;
using exporttest::StringStream;

// The header takes the indices 0 to 21, with the number of regions at 11 and the number of blocks
// at 21, so the first block starts at index 22.
constexpr std::size_t HeaderLines = 22;
// Counts the lines from the identifier to the maximum count. A block with five counts therefore
// has 55 lines, and one with three has 53.
constexpr std::size_t BlockLinesBeforeCounts = 50;

DATE dateOf(USHORT year, USHORT month, USHORT day, USHORT hour, USHORT minute, USHORT second) {
    SYSTEMTIME t;
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    double value = 0;
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(SystemTimeToVariantTime(&t, &value));
    return value;
}

// Gives the tests two ways into the writer: block() for the lines of a single dataset without a
// header, and exportOf() for a whole document.
class VamasExporterTest : public exporttest::ReductionServerTest {
protected:
    // The lines of one block written for the fields, the property set first when named.
    std::vector<std::string> block(const DatasetFields& fields,
                                   const std::function<void(ISpectrumDataset*)>& prepare = {}) {
        // The dataset is held in s until the block is written, since prepare and WriteBlock both
        // get a bare pointer. An empty prepare tests as false and is skipped.
        const auto s = dataset(fields);
        if (prepare)
            prepare(s.get());
        StringStream stream;
        m_exporter.WriteBlock(s.get(), stream);
        return stream.lines;
    }
    std::vector<std::string> exportOf(const std::vector<DatasetFields>& rows, bool allRegions) {
        const auto doc = document(rows);
        StringStream stream;
        m_exporter.Export(doc.get(), stream, allRegions);
        return stream.lines;
    }

    // Each test gets a new exporter, but within a test its public fields last from one call to the
    // next, and BlockIdentifier overwrites label and State.
    VamasMRSExporter m_exporter;
};

TEST_F(VamasExporterTest, NewExporterHoldsItsStartValues) {
    EXPECT_EQ(m_exporter.Institution, "Unspecified");
    EXPECT_EQ(m_exporter.InstrumentModel, "Unspecified");
    EXPECT_EQ(m_exporter.experiment, "");
    EXPECT_EQ(m_exporter.expdesc, "");
    EXPECT_EQ(m_exporter.sample, "");
    EXPECT_EQ(m_exporter.label, "");
    EXPECT_EQ(m_exporter.State, "");
}

// Compares a block line by line. The abscissa starts at 282, which is 280 + 4 * 0.5, and steps by
// -0.5, because the counts run from the highest energy down. The fgev of 3.5 appears as -3.5 and
// the dwell of 200 ms as 0.2 s. Date parts carry no leading zeros. The last three lines before the
// counts are their number, minimum and maximum: 5, 5 and 40.
TEST_F(VamasExporterTest, BlockLinesFollowTheFormat) {
    DatasetFields fields;
    fields.endTime = dateOf(2001, 4, 9, 13, 5, 7);
    fields.fgev = 3.5;
    m_exporter.sample = "wafer";
    const std::vector<std::string> expected = {
        "C 1s", "wafer", "2001", "4", "9", "13", "5", "7", "-1", "0", "XPS", "0", "0.7", "Al Ka",
        "1486.66", "50", "300", "300", "55", "270", "FAT", "100", "1E37", "1E37", "-3.5", "1500",
        "1500", "55", "0", "C", "1s", "-1", "Binding Energy", "eV", "282", "-0.5", "1", "Counts",
        "d", "pulse counting", "0.2", "4", "0", "0", "0", "0", "0", "5", "5", "40",
        // the counts from channel 0, the highest energy, on
        "10", "30", "20", "5", "40"};
    EXPECT_EQ(block(fields), expected);
}

// Each case names the first line it looks at and the values expected from there on, so a rule can
// be checked without repeating the whole block.
TEST_F(VamasExporterTest, BlockLinesThatDependOnTheDataset) {
    struct Case {
        const char* what;
        DatasetFields fields;
        std::function<void(ISpectrumDataset*)> prepare;
        std::size_t line; // from 1
        std::vector<std::string> expected;
    };
    // The closure copies the value but keeps the name as a pointer, which holds because the names
    // are literals.
    const auto withEtchTime = [](const com::Variant& value, const char* name = "EtchTime") {
        return [value, name](ISpectrumDataset* s) { setProperty(s, name, value); };
    };
    DatasetFields unscanned;
    unscanned.dwellMs = 200;
    // The expected 2 s agrees with the dwell of 0.1 s times the detector width in steps, 2 / 0.1 =
    // 20.
    DatasetFields scanned;
    scanned.scanned = true;
    scanned.dwellMs = 100;
    scanned.detWidth = 2;
    scanned.step = 0.1;
    const auto withSpot = [](LONG code) {
        DatasetFields f;
        f.spotSize = code;
        return f;
    };
    const auto withResolution = [](LONG index) {
        DatasetFields f;
        f.resolution = index;
        return f;
    };
    // The largest count stands twice in the middle and the smallest at the end, so neither can be
    // found by looking at the first channel alone.
    DatasetFields flatCounts;
    flatCounts.counts = {7, 3, 9, 9, 1};
    // An etch time is a date whose unit is the day. 330.0 / 86400 comes out as 330 s, 0.5 as 43200
    // s, and 2 + 90.0 / 86400 as 90 s, because whole days are dropped. The property is found
    // whatever the case of its name. Spot codes 9 and -1 and resolution 0 have no table entry:
    // their lines are written empty and not left out, so the lines after them keep their places.
    const std::vector<Case> cases = {
        {"unscanned collection time", unscanned, {}, 41, {"0.2"}},
        {"scanned collection time", scanned, {}, 41, {"2"}},
        {"etch time 00:05:30", {}, withEtchTime(com::Variant(DATE(330.0 / 86400))), 12, {"330"}},
        {"etch time in a later day",
         {},
         withEtchTime(com::Variant(DATE(2 + 90.0 / 86400))),
         12,
         {"90"}},
        {"etch time under another case",
         {},
         withEtchTime(com::Variant(DATE(0.5)), "etchtime"),
         12,
         {"43200"}},
        {"spot size 0", withSpot(0), {}, 16, {"0", "0", "0"}},
        {"spot size 6", withSpot(6), {}, 16, {"50", "600", "150"}},
        {"spot size 8", withSpot(8), {}, 16, {"200", "1600", "400"}},
        {"spot size 9", withSpot(9), {}, 16, {"", "", ""}},
        {"spot size -1", withSpot(-1), {}, 16, {"", "", ""}},
        {"resolution 1", withResolution(1), {}, 22, {"25"}},
        {"resolution 5", withResolution(5), {}, 22, {"10"}},
        {"resolution 0", withResolution(0), {}, 22, {""}},
        {"minimum and maximum", flatCounts, {}, 48, {"5", "1", "9", "7", "3", "9", "9", "1"}},
    };
    for (const Case& c : cases) {
        const auto lines = block(c.fields, c.prepare);
        // Guards the slice below against running past the end. The last case needs 47 + 8 = 55
        // lines, exactly the length of a block with five counts.
        ASSERT_GE(lines.size(), c.line - 1 + c.expected.size()) << c.what;
        const std::vector<std::string> got(lines.begin() + std::ptrdiff_t(c.line - 1),
                                           lines.begin() +
                                               std::ptrdiff_t(c.line - 1 + c.expected.size()));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Checks how a region name is split into element and subshell, and that a name which does not fit
// is kept unchanged.
TEST_F(VamasExporterTest, BlockIdentifiersOfRegionNames) {
    struct Case {
        const char* region;
        const char* identifier;
        const char* label;
        const char* state;
    };
    // A name that fits is rebuilt with a fixed case and one blank: "AU4F" gives "Au 4f", label
    // "Au" and state "4f". One that does not fit stays as it is, becomes the label too and leaves
    // the state empty. "Au4f7/2" has seven characters and fails on its remainder "4f7/2",
    // "Au4f7/2x" on its length. A blank name keeps its blanks in the identifier but gets the label
    // "None".
    const Case cases[] = {
        {"C1s", "C 1s", "C", "1s"},
        {"c1s", "C 1s", "C", "1s"},
        {"C 1s", "C 1s", "C", "1s"},
        {"  C 1s ", "C 1s", "C", "1s"},
        {"Au4f7", "Au 4f7", "Au", "4f7"},
        {"AU4F", "Au 4f", "Au", "4f"},
        {"Au 4f", "Au 4f", "Au", "4f"},
        {"Si2p3", "Si 2p3", "Si", "2p3"},
        {"O 1S", "O 1s", "O", "1s"},
        {"Fe2p9", "Fe2p9", "Fe2p9", ""},
        {"Survey", "Survey", "Survey", ""},
        {"Valence", "Valence", "Valence", ""},
        {"Au4f7/2x", "Au4f7/2x", "Au4f7/2x", ""}, // more than 7 characters
        {"", "", "None", ""},
        {"   ", "   ", "None", ""},
        {"1s", "1s", "1s", ""},                // no element
        {"C1", "C1", "C1", ""},                // a remainder of one character
        {"Au4f7/2", "Au4f7/2", "Au4f7/2", ""}, // a remainder of five characters
        {"C-1s", "C-1s", "C-1s", ""},          // neither blank, digit nor letter second
        {"C 7s", "C 7s", "C 7s", ""},          // a digit above 6
    };
    for (const Case& c : cases) {
        DatasetFields fields;
        fields.region = c.region;
        const auto s = dataset(fields);
        // Values from an earlier name would hide a call that leaves one of the two fields unset,
        // so both are spoiled before each call.
        m_exporter.label = "stale";
        m_exporter.State = "stale";
        EXPECT_EQ(m_exporter.BlockIdentifier(s.get()), c.identifier) << c.region;
        EXPECT_EQ(m_exporter.label, c.label) << c.region;
        EXPECT_EQ(m_exporter.State, c.state) << c.region;
    }
}

TEST_F(VamasExporterTest, HeaderLinesFollowTheFormat) {
    m_exporter.Institution = "Lab";
    m_exporter.InstrumentModel = "VEZO 1";
    m_exporter.experiment = "Oxide";
    m_exporter.expdesc = "annealed";
    DatasetFields second;
    second.region = "O 1s";
    second.counts = {1, 2, 3};
    // The first dataset is all defaults with five counts, the second has three, so the length
    // check also covers blocks of different sizes.
    const auto lines = exportOf({{}, second}, true);
    const std::vector<std::string> header(lines.begin(), lines.begin() + HeaderLines);
    const std::vector<std::string> expected = {
        "VAMAS Surface Chemical Analysis Standard Data Transfer Format 1988 May 4",
        "Lab",
        "VEZO 1",
        "Jo",
        "Oxide",
        "3",
        "Project = Demo",
        "annealed",
        "Exported from /data/demo.mdb",
        "NORM",
        "REGULAR",
        "2",
        "2",
        "EtchTime",
        "s",
        "SenFactorExp",
        "d",
        "0",
        "0",
        "0",
        "0",
        "2"};
    EXPECT_EQ(header, expected);
    // 22 header lines, 2 * 50 fixed block lines, 5 + 3 counts and the closing line make 131. The
    // second block starts at 22 + 50 + 5 = 77.
    ASSERT_EQ(lines.size(), HeaderLines + 2 * BlockLinesBeforeCounts + 5 + 3 + 1);
    EXPECT_EQ(lines[HeaderLines], "C 1s");
    EXPECT_EQ(lines[HeaderLines + BlockLinesBeforeCounts + 5], "O 1s");
    EXPECT_EQ(lines.back(), "end of experiment");
}

// A profile region counts once as a region but once per cycle as a block. Two regions over five
// cycles and one other dataset give 3 regions and 2 * 5 + 1 = 11 blocks.
TEST_F(VamasExporterTest, DepthProfileDeclaresRegionsAndBlocksByItsCycles) {
    struct Case {
        const char* what;
        bool allRegions;
        bool hideSecondRegion; // in every cycle
        bool hideOther;
        const char* regions;
        const char* blocks;
        std::size_t written;
    };
    // With hidden datasets left out, hiding O1s leaves 5 + 1 = 6 blocks, and hiding the other
    // region leaves 10. The second case hides both and still expects 11, because allRegions
    // overrides visibility.
    const Case cases[] = {
        {"all visible", false, false, false, "3", "11", 11},
        {"every region", true, true, true, "3", "11", 11},
        {"one profile region hidden", false, true, false, "2", "6", 6},
        {"the other region hidden", false, false, true, "2", "10", 10},
    };
    for (const Case& c : cases) {
        // The rows go cycle by cycle, C1s before O1s in each, so the datasets of one region do not
        // stand next to each other.
        std::vector<DatasetFields> rows;
        for (LONG cycle = 1; cycle <= 5; ++cycle)
            for (const char* region : {"C1s", "O1s"}) {
                DatasetFields f;
                f.region = region;
                f.method = "Depth Profile";
                f.cycle = cycle;
                // The region is hidden in all five cycles, so it drops out of the region count as
                // well as the block count.
                f.visible = !(c.hideSecondRegion && std::string(region) == "O1s");
                rows.push_back(f);
            }
        DatasetFields other;
        other.region = "Si2p";
        other.method = "UnScanned";
        other.visible = !c.hideOther;
        rows.push_back(other);

        const auto lines = exportOf(rows, c.allRegions);
        EXPECT_EQ(lines[11], c.regions) << c.what;
        EXPECT_EQ(lines[21], c.blocks) << c.what;
        // Ties the declared number to what was really written: 11 blocks of 55 lines with header
        // and closing line make 628 lines, 6 blocks make 353.
        EXPECT_EQ(lines.size(), HeaderLines + c.written * (BlockLinesBeforeCounts + 5) + 1)
            << c.what;
    }
}

// Only visible regions: the header counts the blocks it is followed by, not the cycles of the
// profile, so that a reader finds as many blocks as it is told.
TEST_F(VamasExporterTest, HiddenCyclesAreNotCountedAsBlocks) {
    // Three cycles of a single region, with cycle 1 alone visible: one region, one block and 22 +
    // 55 + 1 = 78 lines.
    std::vector<DatasetFields> rows;
    for (LONG cycle = 1; cycle <= 3; ++cycle) {
        DatasetFields f;
        f.method = "Depth Profile";
        f.cycle = cycle;
        f.visible = cycle == 1;
        rows.push_back(f);
    }
    const auto lines = exportOf(rows, false);
    EXPECT_EQ(lines[11], "1");
    EXPECT_EQ(lines[21], "1");
    EXPECT_EQ(lines.size(), HeaderLines + (BlockLinesBeforeCounts + 5) + 1); // one written
}

// The operator and the project are read from the first dataset although it is hidden and gets no
// block. Its empty operator is written as "unknown", not taken from the next dataset, while the
// region count and the first block belong to the visible one.
TEST_F(VamasExporterTest, HeaderComesFromTheFirstDatasetEvenWhenHidden) {
    DatasetFields hidden;
    hidden.visible = false;
    hidden.op = "";
    hidden.project = "First";
    DatasetFields shown;
    shown.op = "Ann";
    shown.project = "Second";
    shown.region = "O1s";
    const auto lines = exportOf({hidden, shown}, false);
    EXPECT_EQ(lines[3], "unknown");
    EXPECT_EQ(lines[6], "Project = First");
    EXPECT_EQ(lines[11], "1");
    EXPECT_EQ(lines[HeaderLines], "O 1s");
}

// The error has to come before the first WriteLine, so that a failed export leaves no partial
// header in the stream.
TEST_F(VamasExporterTest, DocumentWithoutDatasetsFailsBeforeAnyLine) {
    const auto doc = document({});
    StringStream stream;
    EXPECT_THROW(m_exporter.Export(doc.get(), stream, true), com::Error);
    EXPECT_TRUE(stream.lines.empty());
}

} // namespace
