/*
 * Writes multi-region files in their different layouts and checks the documents, spectra and error
 * texts that the import makes of them. Regions may be nested in the file, separated by form feeds,
 * or kept as single files in a folder beside it. Most tests build the bytes with the dos helpers,
 * import them and read the values back through the COM getters. A broken region is left out and
 * named in the error list while the others are kept, whereas a failure of the file as a whole
 * gives an exception result and no document.
 */
#include "DataRed/dosimport/RavudeImport.h"

#include "DataRed/numeric/BuiltinSatellites.h"
#include "DataRed/numeric/functions.h"
#include "DataRed/tests/ImportTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace mirl::testing {
namespace {

using namespace dosimport;

using dos::Region;

// Joins the given keys to those a Region already has, where other tests replace them by assigning
// region.keys. Without counts the region gets 20 channels of 10 each.
Region regionWith(dos::Lines keys, std::vector<int32_t> counts = std::vector<int32_t>(20, 10)) {
    Region region;
    region.keys = dos::joined(region.keys, keys);
    region.counts = std::move(counts);
    return region;
}

// Keeps the document's order, so comparing the result also checks the order of the regions.
std::vector<std::string> namesOf(IEDoc* document) {
    std::vector<std::string> names;
    for (const auto& spectrum : spectraOf(document))
        names.push_back(textOf(spectrum.get(), &ISpectrumDataset::get_Name));
    return names;
}

class RavudeImportTest : public ImportTest {};

// ---- The three layouts through ImportSpectra

// A region over 280 to 300 eV with a peak at channel 40 and a one-line composition entry
// labelled "C 1s".
Region peakRegion(const std::string& name) {
    Region region = regionWith({"region=" + name}, std::vector<int32_t>(80, 10));
    // Integer division shapes the peak: channel 40 gets 10 + 400 / 1 = 410, its neighbours 10 +
    // 400 / 2 = 210, and channel 30 gets 10 + 400 / 101 = 13. Channels outside 30 to 49 stay at
    // 10.
    for (int i = 30; i < 50; ++i)
        region.counts[std::size_t(i)] = 10 + 400 / (1 + (i - 40) * (i - 40));
    region.entries = {{"1 296.0 1500 0 60 20 0 1.0 0 6 1 0 1 C 1s       0 1486.6 0.7 20 0"}};
    return region;
}

// The energies, counts, group and peak label of a spectrum made from peakRegion.
void expectPeakRegion(ISpectrumDataset* spectrum) {
    EXPECT_DOUBLE_EQ(valueOf(spectrum, &ISpectrumDataset::get_LowBe), 280.0);
    // The step is the energy range divided by the number of channels: 20 eV / 80 = 0.25.
    EXPECT_DOUBLE_EQ(valueOf(spectrum, &ISpectrumDataset::get_DBe), 0.25);
    EXPECT_EQ(countsOf(spectrum)[40], 410);
    const auto groups = groupVectorOf(spectrum);
    // The size is asserted because the next lines use the first element.
    ASSERT_EQ(groups.size(), 1u);
    const auto peaks = peakVectorOf(groups[0].get());
    ASSERT_EQ(peaks.size(), 1u);
    // The label keeps its fixed width of ten characters, so the six blanks after C 1s belong to
    // the expected value. The annotation below carries the same padded text.
    EXPECT_EQ(textOf(peaks[0].get(), &IPeak::get_DisplayName), "C 1s      ");
    const auto labels = annotationsOf(peaks[0].get());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(textOf(labels[0].get(), &IAnnotation::get_Caption), "C 1s      ");
}

// Three regions of different length in one file show that each spectrum gets its own counts, step
// and peaks, with nothing carried over from the region before.
TEST_F(RavudeImportTest, NestedRegionsBecomeOneSpectrumEach) {
    const auto path =
        write("NESTED.MRS", dos::nestedFile({"file_name=Survey", "oper=Kim"},
                                            {regionWith({"region=C1s"}, {1, 2, 3}),
                                             regionWith({"region=O1s"}, {4, 5}), peakRegion("C")}));
    // The result must be the same whether the caller names the file type or leaves the import to
    // work it out from the header.
    for (const auto type : {FileTypeUnspecified, FileTypeRavude1}) {
        const auto result = importSpectra(path, type);
        ASSERT_EQ(result.hr, S_OK) << result.message;
        EXPECT_EQ(textOf(result.document.get(), &IEDoc::get_DocName), "Survey");
        EXPECT_EQ(namesOf(result.document.get()),
                  (std::vector<std::string>{"RegC1s", "RegO1s", "RegC"}));
        const auto spectra = spectraOf(result.document.get());
        EXPECT_EQ(countsOf(spectra[0].get()), (std::vector<LONG>{1, 2, 3}));
        EXPECT_EQ(countsOf(spectra[1].get()), (std::vector<LONG>{4, 5}));
        // Two channels over the 20 eV from 280 to 300 give a step of 10.
        EXPECT_DOUBLE_EQ(valueOf(spectra[1].get(), &ISpectrumDataset::get_DBe), 10.0);
        // A region without composition entries gets no peak group at all, rather than an empty
        // one.
        EXPECT_TRUE(groupVectorOf(spectra[0].get()).empty());
        EXPECT_EQ(textOf(spectra[0].get(), &ISpectrumDataset::get_SOperator), "Kim");
        expectPeakRegion(spectra[2].get());
    }
}

// Neither region has a usable name, the first for lack of one and the second because it is empty,
// so both are named by position. The header has no file_name either, and the document takes the
// name of the file.
TEST_F(RavudeImportTest, FormFeedSeparatedRegionsTakeTheirPositionAsName) {
    const auto path = write("SEP.MRS", dos::separatedFile({"desc=two windows", "lens=2"},
                                                          {regionWith({}), peakRegion("")}));
    const auto result = importSpectra(path);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    IEDoc* document = result.document.get();
    EXPECT_EQ(namesOf(document), (std::vector<std::string>{"Reg1", "Reg2"}));
    expectPeakRegion(spectraOf(document)[1].get());
    EXPECT_EQ(textOf(document, &IEDoc::get_DocName), "SEP.MRS");
    EXPECT_EQ(textOf(document, &IEDoc::get_DocDescription), "two windows");
    // One property per further header line: regions, desc and lens.
    EXPECT_EQ(propertyCount(document), 3);
    EXPECT_EQ(propertyOf(document, "lens")->toString(), "2");
    // The data line tells the kind of the file and does not become a property.
    EXPECT_FALSE(propertyOf(document, "data"));
}

// The header promises ten regions and the folder holds three of them. File names are hexadecimal,
// so a.reg is region 10 and becomes Reg10, while 3.reg brings its own name.
TEST_F(RavudeImportTest, RegionFilesOfTheFolderAreFoundWhateverTheirCase) {
    const auto path = write("SURVEY.MRS", dos::headerOnlyFile({}, 10));
    write("survey/1.REG", dos::regionBlock(regionWith({}, {1, 1})));
    write("survey/3.reg", dos::regionBlock(regionWith({"region=Cu"}, {3, 3})));
    write("survey/a.reg", dos::regionBlock(peakRegion("")));
    ImportErrorList errors;
    const auto document = importMultiRegion(path, errors);
    ASSERT_TRUE(document);
    EXPECT_EQ(namesOf(document.get()), (std::vector<std::string>{"Reg1", "RegCu", "Reg10"}));
    EXPECT_EQ(textOf(document.get(), &IEDoc::get_DocName), "SURVEY");
    expectPeakRegion(spectraOf(document.get())[2].get());
    ASSERT_EQ(errors.size(), 7u); // 2, 4 to 9
    // The path in the message uses the lower-case extension that was looked for, since there is no
    // file whose spelling could be used.
    EXPECT_EQ(errors[0],
              "Missing region file " + (m_dir / "survey" / "2.reg").string() + " was skipped");

    const auto result = importSpectra(path);
    EXPECT_EQ(result.hr, ImportErrorsResult);
    // Only the start is compared: the heading, then the first error, closed by a line break. The
    // other six errors follow it.
    EXPECT_EQ(result.message.rfind("Errors encountered importing file:\n" + errors[0] + "\r\n", 0),
              0u);
}

// A missing folder ends the import, while a missing file inside an existing folder is only listed,
// as the test above shows.
TEST_F(RavudeImportTest, MissingRegionFolderIsFatal) {
    const auto path = write("LONELY.MRS", dos::headerOnlyFile({}, 2));
    const auto result = importSpectra(path);
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(result.message, "Ravude Import: Directory " + path.string() + " does not exist.");
}

// The file is there but its header cannot be used. That is reported as a read error, different
// from the message for a missing file, and the document still comes back, without spectra.
TEST_F(RavudeImportTest, UnreadableRegionFileIsReportedNotSkippedSilently) {
    const auto path = write("BAD.MRS", dos::headerOnlyFile({}, 1));
    write("BAD/1.reg", dos::header({"type=19"}));
    ImportErrorList errors;
    const auto document = importMultiRegion(path, errors);
    EXPECT_TRUE(spectraOf(document.get()).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error reading " + (m_dir / "BAD" / "1.reg").string() + ": ", 0), 0u);
}

// On a file system that tells upper from lower case, upper.mrs does not exist, so the import has
// to find UPPER.MRS by itself.
TEST_F(RavudeImportTest, FileNameIsMatchedWithoutRegardToCase) {
    write("UPPER.MRS", dos::nestedFile({}, {regionWith({})}));
    const auto result = importSpectra(m_dir / "upper.mrs");
    ASSERT_EQ(result.hr, S_OK) << result.message;
    EXPECT_EQ(spectraOf(result.document.get()).size(), 1u);
}

// Keys are matched without regard to case but values exactly, so \"DATA=Depth Profile\" counts and
// \"data=multiple regions\" does not. A file_type line may be missing, but if present it must
// agree with the data line. A line that starts with an equals sign is not taken for the data key.
TEST_F(RavudeImportTest, FirstHeaderTellsTheKindOfTheFile) {
    struct Case {
        dos::Lines header;
        DosFileKind kind;
    };
    const Case cases[] = {
        {{"data=Depth Profile"}, DosFileKind::DepthProfile},
        {{"data=Depth Profile", "file_type=DPR"}, DosFileKind::DepthProfile},
        {{"DATA=Depth Profile", "File_Type=DPR"}, DosFileKind::DepthProfile},
        {{"data=Depth Profile", "file_type=MRS"}, DosFileKind::Other},
        {{"data=Multiple RegionS"}, DosFileKind::MultiRegion},
        {{"data=Multiple RegionS", "file_type=MRS"}, DosFileKind::MultiRegion},
        {{"data=Multiple RegionS", "file_type=mrs"}, DosFileKind::Other},
        {{"data=multiple regions"}, DosFileKind::Other},
        {{"=data=Depth Profile", "data=Multiple RegionS"}, DosFileKind::MultiRegion},
        {{"data=Spectrum"}, DosFileKind::Other},
        {{}, DosFileKind::Other},
    };
    for (const Case& c : cases) {
        const auto path = write("KIND.MRS", dos::header(c.header));
        EXPECT_EQ(ImportFile(path.string()), c.kind) << ::testing::PrintToString(c.header);
    }
}

// ---- Fatal errors of the file

TEST_F(RavudeImportTest, FileLevelFailuresAreFatalWithTheirText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // "%s" stands for the path
        // Most cases name the type and so go straight to the multi-region reader.
        // FileTypeUnspecified sends the file through the detection of its kind first.
        EnumImportFileTypes type = FileTypeRavude1;
        // Nonzero where the block reader gives up in the middle of a block and shows its message
        // box.
        int boxes = 0;
    };
    const std::string mrs = "data=Multiple RegionS";
    const Case cases[] = {
        {"no end of header", "type=0\r\n" + mrs + "\r\n",
         "Ravude Import: Unrecognized file format in %s."},
        {"no end of header, kind asked", "type=0\r\n", "ImportFile: Failure reading header",
         FileTypeUnspecified},
        {"type 1", dos::header({"type=1", mrs}), "Ravude Import: Unrecognized file format in %s."},
        {"type not a digit", dos::header({"type=x", mrs}), "'x' is not a valid integer value"},
        {"not multi-region", dos::node({"data=Spectrum"}, {}),
         "Ravude Import: Unable to process non-mrs file type."},
        {"other kind", dos::node({"data=Spectrum"}, {}),
         "ImportSpectra: Only able to read type Ravude1 at present", FileTypeUnspecified},
        {"regions not a number", dos::node({mrs, "regions=two"}, {}),
         "'two' is not a valid integer value"},
        {"first block cut short", dos::header({"type=0", "head_count=2", mrs}),
         "Ravude Import: Failure reading file %s", FileTypeRavude1, 1},
        {"unexpected separator", dos::node({mrs}, {}) + "xyz\r\n",
         "ReadBlockFromFile: unexpected line encountered <xyz>"},
        {"absurd number of regions",
         dos::node({mrs, "regions=100000"}, {}) + "\x0C\r\n" + dos::regionBlock(Region{}),
         "Ravude Import: Failure reading file %s", FileTypeRavude1, 1},
        {"negative number of regions", dos::node({mrs, "regions=-1"}, {}),
         "Ravude Import: Failure reading file %s", FileTypeRavude1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write("FATAL.MRS", c.bytes);
        // The expected number of boxes must be set before the import that may show them.
        expectReadAbort(c.boxes);
        const auto result = importSpectra(path, c.type);
        std::string message = c.message;
        if (const auto at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, path.string());
        EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(result.message, message);
        // After a fatal error the caller gets no document, not even a partly filled one.
        EXPECT_FALSE(result.document);
    }
    for (const auto& box : boxes()) {
        EXPECT_EQ(box.caption, "DcbRead");
        EXPECT_EQ(box.text, "DataControlBlock abort");
    }
}

// ---- One region

TEST_F(RavudeImportTest, RegionGivesScaleCountsAndDescriptiveValues) {
    Region region;
    region.keys = {"det_ms=100", "res=2", "scan_total=7", "lens=3"};
    region.counts = std::vector<int32_t>(200, 5);
    // One channel that differs from the rest shows that the counts start with the first value of
    // the block.
    region.counts[0] = 9;
    const auto path = write("ONE.MRS", dos::nestedFile({"file_name=Doc", "desc=About"}, {region}));
    ImportErrorList errors;
    const auto document = importMultiRegion(path, errors);
    EXPECT_TRUE(errors.empty());
    const auto spectra = spectraOf(document.get());
    ASSERT_EQ(spectra.size(), 1u);
    ISpectrumDataset* s = spectra[0].get();
    EXPECT_DOUBLE_EQ(valueOf(s, &ISpectrumDataset::get_LowBe), 280.0);
    // 20 eV over 200 channels.
    EXPECT_DOUBLE_EQ(valueOf(s, &ISpectrumDataset::get_DBe), 0.1);
    EXPECT_EQ(valueOf(s, &ISpectrumDataset::get_Npts), 200);
    // The middle of the range: (280 + 300) / 2.
    EXPECT_DOUBLE_EQ(valueOf(s, &ISpectrumDataset::get_CenterBE), 290.0);
    EXPECT_EQ(valueOf(s, &ISpectrumDataset::get_DwellMs), 100);
    EXPECT_EQ(valueOf(s, &ISpectrumDataset::get_Resolution), 2);
    EXPECT_EQ(countsOf(s)[0], 9);
    EXPECT_EQ(textOf(s, &ISpectrumDataset::get_ProjectName), "Doc");
    EXPECT_EQ(textOf(s, &ISpectrumDataset::get_Comment), "About");
    EXPECT_EQ(textOf(s, &ISpectrumDataset::get_ExperimentName), "An experiment");
    EXPECT_EQ(textOf(s, &ISpectrumDataset::get_History), "Imported data");
    EXPECT_EQ(textOf(s, &ISpectrumDataset::get_SOperator), "Unknown");
    // Neither the region nor the document has an etch_cycle, so the cycle is 1.
    EXPECT_EQ(valueOf(s, &ISpectrumDataset::get_Cycle), 1);
    EXPECT_EQ(propertyOf(s, "lens")->toString(), "3");
    EXPECT_EQ(propertyOf(s, "scan_total")->toString(), "7");
    // Lines that describe the block itself do not turn into properties, while free ones such as
    // lens do.
    EXPECT_FALSE(propertyOf(s, "type"));
}

// Imports one region with these keys (and the document keys) and returns its spectrum.
class RegionValuesTest : public RavudeImportTest {
protected:
    // Returns null if the region was left out, so callers assert the pointer before they use it.
    // The keys replace the region's defaults, which is why the callers pass det_ms and res
    // themselves.
    com::ComPtr<ISpectrumDataset> importRegion(const dos::Lines& keys,
                                               const dos::Lines& documentKeys = {}) {
        Region region;
        region.keys = keys;
        const auto path = write("VALUES.MRS", dos::nestedFile(documentKeys, {region}));
        ImportErrorList errors;
        const auto document = importMultiRegion(path, errors);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(errors.empty()) << errors.front();
        const auto spectra = spectraOf(document.get());
        return spectra.empty() ? nullptr : spectra.front();
    }
};

// An unscanned region gets its number of scans from the times: 10 s / 50 ms = 200, and its
// scan_total of 3 is ignored. Without a total time, or with a dwell time of 0 that cannot divide,
// the number is 1. The comparison with \"scanned\" depends on case.
TEST_F(RegionValuesTest, ScannedOnlyWhenTechIsExactlyScanned) {
    struct Case {
        const char* name;
        dos::Lines keys;
        VARIANT_BOOL scanned;
        LONG scans;
        std::string method;
    };
    const Case cases[] = {
        {"Scanned is not scanned",
         {"det_ms=50", "res=1", "tech=Scanned", "time_total=10", "scan_total=3"},
         VARIANT_FALSE,
         200,
         "Unscanned"},
        {"scanned", {"det_ms=50", "res=1", "tech=scanned", "scan_total=3"}, VARIANT_TRUE, 3, ""},
        {"no tech", {"det_ms=50", "res=1", "scan_limit=4"}, VARIANT_FALSE, 1, "Unscanned"},
        {"no dwell time", {"det_ms=0", "res=1", "time_total=10"}, VARIANT_FALSE, 1, "Unscanned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = importRegion(c.keys);
        ASSERT_TRUE(s);
        EXPECT_EQ(valueOf(s.get(), &ISpectrumDataset::get_IsScanned), c.scanned);
        EXPECT_EQ(valueOf(s.get(), &ISpectrumDataset::get_NScans), c.scans);
        EXPECT_EQ(textOf(s.get(), &ISpectrumDataset::get_Method), c.method);
    }
}

// The number in the file is stored unchanged as the source, but the satellite table has an order
// of its own, so code 4 uses row 6. Codes 0 and 8 both end at row 9. A missing key also gives code
// 0 but leaves XRayType empty, so it is not the same as \"0\".
TEST_F(RegionValuesTest, XraysGiveTheSourceAndItsSatelliteGroup) {
    struct Case {
        const char* xrays;
        LONG code;
        int row; // -1: XRayType unchanged
    };
    const Case cases[] = {{nullptr, 0, -1}, {"3", 3, 1}, {"1", 1, 0}, {"4", 4, 6},
                          {"5", 5, 2},      {"0", 0, 9}, {"8", 8, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xrays ? c.xrays : "none");
        dos::Lines keys = {"det_ms=1", "res=1"};
        if (c.xrays)
            keys.push_back(std::string("xrays=") + c.xrays);
        const auto s = importRegion(keys);
        ASSERT_TRUE(s);
        EXPECT_EQ(valueOf(s.get(), &ISpectrumDataset::get_Xray), c.code);
        // The row is tested first because -1 is not a row of the table.
        EXPECT_EQ(textOf(s.get(), &ISpectrumDataset::get_XRayType),
                  c.row < 0 ? "" : BuiltinSatelliteGroup(c.row)->SerializeGroup());
    }
}

// Three values of the region are bad or unusual neighbours of good ones: spot and fgeV do not
// convert and stay at 0, yet detw_ev, spot_type and sensitivity_exponent still arrive, and no
// error is listed. The cycle, start time and operator come from the document header.
TEST_F(RegionValuesTest, AFailedOptionalStepEndsOnlyItsGroup) {
    const auto s =
        importRegion({"det_ms=1", "res=1", "finis=Wed Jan 02 02:03:55 1980", "spot=wide", "fgeV=x",
                      "detw_ev=1.5", "spot_type=2", "sensitivity_exponent=0.6"},
                     {"etch_cycle=4", "start=Wed 1/2/1980", "oper=Lee"});
    ASSERT_TRUE(s);
    EXPECT_EQ(valueOf(s.get(), &ISpectrumDataset::get_Cycle), 4);
    DATE end;
    // The expected date is made with the same parser, so the test checks that the value is passed
    // on and not how the text is parsed.
    ASSERT_TRUE(numeric::ParseTimestamp("Wed Jan 02 02:03:55 1980", &end));
    EXPECT_DOUBLE_EQ(valueOf(s.get(), &ISpectrumDataset::get_EndTime).value, end.value);
    DATE start;
    ASSERT_TRUE(numeric::ParseTimestamp("Wed 1/2/1980", &start));
    EXPECT_DOUBLE_EQ(valueOf(s.get(), &ISpectrumDataset::get_StartTime).value, start.value);
    EXPECT_EQ(valueOf(s.get(), &ISpectrumDataset::get_SpotSize), 0);
    EXPECT_DOUBLE_EQ(valueOf(s.get(), &ISpectrumDataset::get_FGeV), 0.0);
    EXPECT_DOUBLE_EQ(valueOf(s.get(), &ISpectrumDataset::get_DetWidth), 1.5);
    EXPECT_DOUBLE_EQ(valueOf(s.get(), &ISpectrumDataset::get_SensFactorExp), 0.6);
    EXPECT_EQ(textOf(s.get(), &ISpectrumDataset::get_SOperator), "Lee");
    // The spot type belongs to the second interface of the same object, so it has to be queried
    // for.
    const auto s2 = com::ComPtr<ISpectrumDataset>(s).query<ISpectrumDataset2>();
    EXPECT_EQ(valueOf(s2.get(), &ISpectrumDataset2::get_SpotType), 2);
}

// Each case spoils one region and puts a good one behind it. The good one must still be imported,
// and the bad one must appear in the error list with its exact reason.
TEST_F(RavudeImportTest, FailedRegionIsLeftOutAndNamedInTheErrorList) {
    // Each of these regions departs from a default Region in a single respect, so the expected
    // error can have no other cause.
    const auto withoutSize = [] {
        Region r;
        r.sizeOverride = "-";
        return r;
    }();
    const auto tooFewValues = [] {
        Region r;
        r.counts = {1, 2, 3};
        r.sizeNotCounted = true; // the block holds no values
        return r;
    }();
    const auto inverted = [] {
        Region r;
        r.loBe = "300";
        r.upBe = "280";
        return r;
    }();
    // A single channel spans no interval from which an energy step could be taken.
    const auto onePoint = [] {
        Region r;
        r.counts = {7};
        return r;
    }();
    struct Case {
        const char* name;
        // Stored as finished bytes, because some cases are trees that a Region cannot describe.
        std::string region;
        std::string error;
    };
    const Case cases[] = {
        {"res empty", dos::regionBlock([] {
             Region r;
             r.keys = {"det_ms=100", "res="};
             return r;
         }()),
         "'' is not a valid integer value"},
        {"no array_size", dos::regionBlock(withoutSize), "Region Reg1 has no data"},
        {"Npts beyond the data", dos::regionBlock(tooFewValues), "Region Reg1 has no data"},
        {"energies inverted", dos::regionBlock(inverted),
         "Ravude Import: Inconsistent spectrum parameters"},
        {"one point", dos::regionBlock(onePoint),
         "Ravude Import: Inconsistent spectrum parameters"},
        {"no data tag", dos::node({"data=Spectrum", "det_ms=1", "res=1"}, {dos::node({}, {})}),
         "Ravude Import: Unable to find data tag"},
        {"no data key", dos::node({"det_ms=1"}, {}),
         "Import Ravude: Unexpected tree structure in Reg1."},
        {"counts as text lines",
         dos::node({"data=Spectrum", "det_ms=1", "res=1"},
                   {dos::textBlock({"data=Data Array", "lo_be=1", "up_be=2", "array_size=2"},
                                   {"1", "2"})}),
         "Ravude Import: Invalid data type"},
        {"energy not a number", dos::regionBlock([] {
             Region r;
             r.loBe = "low";
             return r;
         }()),
         "'low' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put together by hand, since dos::nestedFile takes Region values and not bytes. The
        // head_count of 2 stands for the spoiled region and the good one after it.
        std::string file = dos::node({"data=Multiple RegionS"},
                                     {dos::header({"type=0", "head_count=2"}) + c.region +
                                      dos::regionBlock(regionWith({"region=ok"}))});
        const auto path = write("FAIL.MRS", file);
        ImportErrorList errors;
        const auto document = importMultiRegion(path, errors);
        EXPECT_EQ(namesOf(document.get()), (std::vector<std::string>{"Regok"}));
        // The spoiled regions carry no name, so the message uses the position, Reg1.
        EXPECT_EQ(errors, (ImportErrorList{"Failed to import region Reg1: " + c.error}));
        const auto result = importSpectra(path);
        // The same file through importSpectra: a failed region gives the result for listed errors,
        // not the exception result of a fatal one.
        EXPECT_EQ(result.hr, ImportErrorsResult);
        EXPECT_EQ(result.message,
                  "Errors encountered importing file:\nFailed to import region Reg1: " + c.error +
                      "\r\n");
    }
}

// The text block stands after the data array. Taking simply the last child would pick the note,
// which holds no counts.
TEST_F(RavudeImportTest, DataBlockIsTheLastSiblingBeforeTrailingTextBlocks) {
    Region region;
    region.counts = {4, 5, 6};
    const std::string block =
        dos::node({"data=Spectrum", "det_ms=1", "res=1"},
                  {dos::dataArray(region), dos::textBlock({"data=Note"}, {"a note"})});
    const auto path =
        write("TAIL.MRS", dos::node({"data=Multiple RegionS"}, {dos::node({}, {block})}));
    const auto result = importSpectra(path);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    EXPECT_EQ(countsOf(spectraOf(result.document.get())[0].get()), (std::vector<LONG>{4, 5, 6}));
}

// The same counts may be stored as text or as binary reals, and both must end up as LONG values,
// with the sign kept.
TEST_F(RavudeImportTest, CountsOfEveryNumericTypeConvertToLongs) {
    Region region;
    region.counts = {1, -2, 3};
    region.textArray = true;
    const auto textPath = write("TEXT.MRS", dos::nestedFile({}, {region}));
    auto result = importSpectra(textPath);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    EXPECT_EQ(countsOf(spectraOf(result.document.get())[0].get()), (std::vector<LONG>{1, -2, 3}));

    const float reals[] = {2.5f, -2.5f};
    std::string bytes(sizeof reals, '\0');
    // Copies the floats as they lie in memory, because the block holds raw values directly after
    // its header.
    std::memcpy(bytes.data(), reals, sizeof reals);
    const std::string block = dos::node(
        {"data=Spectrum", "det_ms=1", "res=1"},
        {dos::header({"type=4", "array_size=2", "data=Data Array", "lo_be=1", "up_be=2"}) + bytes});
    const auto floatPath =
        write("FLOAT.MRS", dos::node({"data=Multiple RegionS"}, {dos::node({}, {block})}));
    result = importSpectra(floatPath);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    // Halves are rounded upwards, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
    EXPECT_EQ(countsOf(spectraOf(result.document.get())[0].get()), (std::vector<LONG>{3, -2}));
}

// The second block announces five values and then has just two bytes. The region read before it is
// kept, and the broken one is named by its number because no block is left to take a name from.
// The third region, promised by the header, adds no error of its own.
TEST_F(RavudeImportTest, SeparatedBlockThatCannotBeReadIsNamedByPosition) {
    const std::string file = dos::node({"data=Multiple RegionS", "regions=3"}, {}) + "\x0C\r\n" +
                             dos::regionBlock(regionWith({})) + "\x0C\r\n" +
                             dos::header({"type=3", "array_size=5"}) + "ab";
    const auto path = write("CUT.MRS", file);
    expectReadAbort();
    ImportErrorList errors;
    const auto document = importMultiRegion(path, errors);
    EXPECT_EQ(namesOf(document.get()), (std::vector<std::string>{"Reg1"}));
    EXPECT_EQ(errors, (ImportErrorList{"Failed to import region 2"}));
}

// Without a file_name the document is named after the file. Lens and lens count as one key, and a
// key with an empty value gives no property.
TEST_F(RavudeImportTest, DocumentHeaderGivesNameDateDescriptionAndProperties) {
    const auto path = write("HDR.MRS", dos::nestedFile({"time_stamp=Wed Jan 02 02:03:55 1980",
                                                        "Lens=1", "lens=2", "empty=", "desc=d"},
                                                       {regionWith({})}));
    const auto result = importSpectra(path);
    ASSERT_EQ(result.hr, S_OK) << result.message;
    IEDoc* document = result.document.get();
    EXPECT_EQ(textOf(document, &IEDoc::get_DocName), "HDR.MRS");
    DATE date;
    ASSERT_TRUE(numeric::ParseTimestamp("Wed Jan 02 02:03:55 1980", &date));
    EXPECT_DOUBLE_EQ(valueOf(document, &IEDoc::get_DocDate).value, date.value);
    EXPECT_EQ(propertyOf(document, "lens")->toString(), "1"); // the first line's value
    EXPECT_FALSE(propertyOf(document, "empty"));
    // The time stamp is used twice: converted as the document's date and unchanged as a property.
    EXPECT_EQ(propertyOf(document, "time_stamp")->toString(), "Wed Jan 02 02:03:55 1980");
}

// The search goes from a node to its first child and on down until it finds a region value. A name
// on a second child is not seen, and an empty one counts as missing; both cases fall back to the
// position, here 7.
TEST(RegionNameTest, FirstRegionValueDownTheFirstChildrenElsePosition) {
    struct Case {
        std::string block;
        std::string name;
    };
    const Case cases[] = {
        {dos::node({"region=A"}, {}), "RegA"},
        {dos::node({}, {dos::node({}, {dos::node({"region=deep"}, {})})}), "Regdeep"},
        {dos::node({}, {dos::node({}, {}), dos::node({"region=second"}, {})}), "Reg7"},
        {dos::node({"region="}, {}), "Reg7"},
    };
    for (const Case& c : cases) {
        // The block is read from a string, so the naming rule is tested without a file or an
        // import around it.
        std::istringstream in(c.block);
        DataControlBlock block;
        ASSERT_TRUE(block.ReadBlock(in));
        EXPECT_EQ(RegionName(block, 7), c.name);
    }
}

} // namespace
} // namespace mirl::testing
