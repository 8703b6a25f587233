/*
 * Checks how composition table lines are parsed and which groups, peaks and annotations an import
 * makes of them. The parser tests hand single lines to ParseCompositionLine and look at the field
 * count it returns and the values it leaves in a TCompositionLine. The CompositionTableTest cases
 * go the whole way: they write a file with one region, import it and read the result back from the
 * spectrum. Both kinds build their lines with compositionLine, so its field order and sample
 * values are the basis of the expected numbers.
 */
#include "DataRed/dosimport/CompositionTable.h"

#include "DataRed/ReferenceEnergy.h"
#include "DataRed/tests/ImportTestSupport.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

using namespace dosimport;

using dos::Region;

// The 19 fields of a composition line; `fields` of them are written.
std::string compositionLine(int fields, const std::string& label = "Cu 2p3/2  ") {
    // The order is the file's field order, which the tests rely on by position: the label is field
    // 14 and is ten characters wide with its trailing blanks. `fields` must not exceed 19, the
    // size of this array.
    const std::string values[] = {"1",   "932.5",  "1500", "0",  "60", "20", "0",
                                  "4.2", "0",      "29",   "6",  "0",  "1",  label,
                                  "0",   "1253.6", "0.8",  "30", "1"};
    std::string line;
    for (int i = 0; i < fields; ++i)
        line += (i ? " " : "") + values[i];
    return line;
}

// Each row drops one more field from the end. With 16 fields the source energy 1253.6 is still
// there but the exponent falls back to 0.7; with 15 the energy falls back to the reference energy
// too. With 13 the line still says label flag 1, yet the flag is expected as 0 because no label
// follows it.
TEST(CompositionLineTest, ShortLinesTakeTheDefaultsOfTheirMissingFields) {
    struct Case {
        int fields;
        int32_t labelFlag;
        std::string label;
        float srcEnergy;
        float sensFactorExp;
        int32_t mid;
        int32_t background;
    };
    // Narrowed to float first, because SrcEnergy is compared with EXPECT_EQ and a double would
    // differ in its last digits.
    const float reference = static_cast<float>(referenceEnergy());
    const Case cases[] = {
        {19, 1, "Cu 2p3/2  ", 1253.6f, 0.8f, 30, 1},
        {18, 1, "Cu 2p3/2  ", 1253.6f, 0.8f, 30, 0},
        {17, 1, "Cu 2p3/2  ", 1253.6f, 0.8f, 20, 0},
        {16, 1, "Cu 2p3/2  ", 1253.6f, 0.7f, 20, 0},
        {15, 1, "Cu 2p3/2  ", reference, 0.7f, 20, 0},
        {14, 1, "Cu 2p3/2  ", reference, 0.7f, 20, 0},
        {13, 0, "", reference, 0.7f, 20, 0},
        {12, 0, "", reference, 0.7f, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        TCompositionLine line;
        ASSERT_EQ(ParseCompositionLine(compositionLine(c.fields), line), c.fields);
        EXPECT_FLOAT_EQ(line.Be, 932.5f);
        EXPECT_EQ(line.LowBEIndex, 60);
        EXPECT_EQ(line.HighBEIndex, 20);
        EXPECT_EQ(line.AtomicNumber, 29);
        EXPECT_EQ(line.OrbitalCode, 6);
        EXPECT_EQ(line.LabelFlag, c.labelFlag);
        EXPECT_EQ(line.Label, c.label);
        EXPECT_EQ(line.SrcEnergy, c.srcEnergy);
        EXPECT_EQ(line.SensFactorExp, c.sensFactorExp);
        EXPECT_EQ(line.MidBEIndex, c.mid);
        EXPECT_EQ(line.BackgroundFlag, c.background);
    }
}

// The valid range runs from HighBEIndex 20 to LowBEIndex 60, both ends included: 10, 61 and -5
// fall back to 20, while 60 is kept. The index is appended as field 18, with a background flag
// after it so that all 19 fields are read.
TEST(CompositionLineTest, MidIndexOutsideTheRegionBecomesTheHighIndex) {
    for (const char* mid : {"10", "61", "-5"}) {
        std::string text = compositionLine(17) + " " + mid + " 0";
        TCompositionLine line;
        ASSERT_EQ(ParseCompositionLine(text, line), 19);
        EXPECT_EQ(line.MidBEIndex, 20) << mid;
    }
    TCompositionLine line;
    ASSERT_EQ(ParseCompositionLine(compositionLine(17) + " 60 0", line), 19);
    EXPECT_EQ(line.MidBEIndex, 60);
}

// The label is read by width and not by blanks, so a shifted label changes the fields behind it.
// In the second line the label takes "O 1s", four blanks and "0.", which leaves "5" for field15. A
// label of fewer than ten characters is not counted, and the count stays at 13.
TEST(CompositionLineTest, LabelIsTenCharactersBlanksKeptAndOddLinesStopEarly) {
    TCompositionLine line;
    ASSERT_EQ(ParseCompositionLine(compositionLine(19, "a b       "), line), 19);
    EXPECT_EQ(line.Label, "a b       ");
    // Blanks before the label are skipped, so the ten characters reach into the next field.
    ASSERT_EQ(ParseCompositionLine(compositionLine(13) + "   O 1s    0.5 0 1253.6", line), 17);
    EXPECT_EQ(line.Label, "O 1s    0.");
    EXPECT_FLOAT_EQ(line.field15, 5);
    EXPECT_EQ(ParseCompositionLine("1 2 3 x", line), 3);
    EXPECT_EQ(ParseCompositionLine("", line), 0);
    EXPECT_EQ(ParseCompositionLine(compositionLine(13) + " short", line), 13);
    EXPECT_EQ(ParseCompositionLine("99999999999 1e999 1", line), 1); // saturated, then no real
    EXPECT_EQ(line.field1, 2147483647);
}

TEST(CompositionLineTest, XpsLineJoinsElementAndOrbital) {
    EXPECT_EQ(XpsLineName(29, 6), "Cu 2p3");
}

class CompositionTableTest : public ImportTest {
protected:
    // The region has a flat base of 10 counts and a peak in channels 30 to 49 with its top of 410
    // at channel 40; the division is an integer one, so channel 42 gets 10 + 400 / 5 = 90. A
    // failed import is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. Callers must test the result for null.
    com::ComPtr<ISpectrumDataset> importWithEntries(const std::vector<dos::Lines>& entries) {
        Region region;
        region.counts = std::vector<int32_t>(80, 10);
        for (int i = 30; i < 50; ++i)
            region.counts[std::size_t(i)] = 10 + 400 / (1 + (i - 40) * (i - 40));
        region.entries = entries;
        const auto path = write("COMP.MRS", dos::nestedFile({}, {region}));
        const auto result = importSpectra(path);
        EXPECT_EQ(result.hr, S_OK) << result.message;
        const auto spectra = spectraOf(result.document.get());
        return spectra.empty() ? nullptr : spectra.front();
    }
};

// The line stops after the label, so the defaults of the missing fields show up in the objects:
// the mid index equals the high index 20, and background flag 0 becomes a linear background.
TEST_F(CompositionTableTest, SingleLineEntryGivesAnAnnotatedAreaPeak) {
    const auto spectrum = importWithEntries({{compositionLine(14, "Cu2p      ")}});
    ASSERT_TRUE(spectrum);
    const auto groups = groupVectorOf(spectrum.get());
    ASSERT_EQ(groups.size(), 1u);
    ICompositionGroup* group = groups[0].get();
    EXPECT_EQ(valueOf(group, &ICompositionGroup::get_HighBEIndex), 20);
    EXPECT_EQ(valueOf(group, &ICompositionGroup::get_MidBEIndex), 20);
    EXPECT_EQ(valueOf(group, &ICompositionGroup::get_LowBEIndex), 60);
    EXPECT_EQ(valueOf(group, &ICompositionGroup::get_BackgroundType), BckLinear);
    EXPECT_EQ(propertyOf(group, "XPSLine")->toString(), "Cu 2p3");
    const auto peaks = peakVectorOf(group);
    ASSERT_EQ(peaks.size(), 1u);
    IPeak* peak = peaks[0].get();
    EXPECT_DOUBLE_EQ(valueOf(peak, &IPeak::get_Be), 932.5);
    EXPECT_DOUBLE_EQ(valueOf(peak, &IPeak::get_Area), 1500);
    // These values pass through float fields of the parsed line, so the expected number must take
    // the same rounding; plain 4.2 would not compare equal.
    EXPECT_DOUBLE_EQ(valueOf(peak, &IPeak::get_SensitivityFactor), double(4.2f));
    EXPECT_DOUBLE_EQ(valueOf(peak, &IPeak::get_SrcEnergy), double(float(referenceEnergy())));
    EXPECT_DOUBLE_EQ(valueOf(peak, &IPeak::get_SensFactorExp), double(0.7f));
    EXPECT_EQ(textOf(peak, &IPeak::get_ChemicalID), "Cu 2p3");
    EXPECT_EQ(textOf(peak, &IPeak::get_DisplayName), "Cu2p      "); // the label, flag 1
    EXPECT_EQ(propertyOf(peak, "AtomID")->toString(), "-1:0");
    EXPECT_EQ(propertyOf(peak, "DataBEIdx")->toLong(), 20);

    const auto annotations = annotationsOf(peak);
    ASSERT_EQ(annotations.size(), 1u);
    IAnnotation* label = annotations[0].get();
    // The label's height comes from the counts at this channel, the group's offset plus the index
    // 20. The products are cut to whole counts: a height of 410 would give 418 for YCoord and 430
    // for YOffset.
    const LONG channel = valueOf(group, &ICompositionGroup::get_MaxOffset) + 20;
    LONG height = 0;
    com::check(spectrum->get_TDPoint(channel, &height));
    EXPECT_EQ(textOf(label, &IAnnotation::get_Caption), "Cu2p      ");
    EXPECT_DOUBLE_EQ(valueOf(label, &IAnnotation::get_BeCoord), double(932.5f));
    EXPECT_DOUBLE_EQ(valueOf(label, &IAnnotation::get_XOffset), double(932.5f));
    EXPECT_EQ(valueOf(label, &IAnnotation::get_YCoord), LONG(1.02 * height));
    EXPECT_EQ(valueOf(label, &IAnnotation::get_YOffset), LONG(1.05 * height));
    EXPECT_EQ(textOf(label, &IAnnotation::get_FontName), "Arial");
    EXPECT_EQ(valueOf(label, &IAnnotation::get_FontSize), 8);
    EXPECT_EQ(valueOf(label, &IAnnotation::get_Alignment), 2);
    EXPECT_EQ(valueOf(label, &IAnnotation::get_Visible), VARIANT_TRUE);
}

TEST_F(CompositionTableTest, WithoutLabelTheXpsLineNamesThePeak) {
    std::string line = compositionLine(19);
    // The replacement has the same 13 characters in length, so only the flag changes and the label
    // still fills its ten columns.
    line.replace(line.find(" 1 Cu 2p3/2  "), 13, " 0 Cu 2p3/2  "); // label flag 0
    const auto spectrum = importWithEntries({{line}});
    ASSERT_TRUE(spectrum);
    const auto groups = groupVectorOf(spectrum.get());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(valueOf(groups[0].get(), &ICompositionGroup::get_BackgroundType), BckShirley);
    EXPECT_EQ(valueOf(groups[0].get(), &ICompositionGroup::get_MidBEIndex), 30);
    EXPECT_EQ(textOf(peakVectorOf(groups[0].get())[0].get(), &IPeak::get_DisplayName), "Cu 2p3");
}

// Unlike an entry of one line, an entry of several lines gives peaks without annotation and
// without chemical ID. The peaks differ in binding energy but share one width and take the group's
// maximum as height.
TEST_F(CompositionTableTest, EntryOfSeveralLinesGivesOneGroupWithAPeakPerLine) {
    std::string second = compositionLine(19);
    second.replace(second.find("932.5"), 5, "934.0");
    std::string third = compositionLine(19);
    third.replace(third.find("932.5"), 5, "936.5");
    const auto spectrum = importWithEntries({{compositionLine(19), second, third}});
    ASSERT_TRUE(spectrum);
    const auto groups = groupVectorOf(spectrum.get());
    ASSERT_EQ(groups.size(), 1u);
    const auto peaks = peakVectorOf(groups[0].get());
    ASSERT_EQ(peaks.size(), 3u);
    const double bes[] = {932.5, 934.0, 936.5};
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_DOUBLE_EQ(valueOf(peaks[i].get(), &IPeak::get_Be), bes[i]);
        EXPECT_DOUBLE_EQ(valueOf(peaks[i].get(), &IPeak::get_Fwhm),
                         valueOf(peaks[0].get(), &IPeak::get_Fwhm));
        EXPECT_DOUBLE_EQ(valueOf(peaks[i].get(), &IPeak::get_Height),
                         valueOf(groups[0].get(), &ICompositionGroup::get_Maximum));
        EXPECT_TRUE(annotationsOf(peaks[i].get()).empty());
        EXPECT_EQ(textOf(peaks[i].get(), &IPeak::get_ChemicalID), "");
    }
}

// A bad line costs only itself: the second entry keeps its group because its first line is good,
// while an entry without a single usable line adds nothing and does not fail the import.
TEST_F(CompositionTableTest, EntriesThatCannotBeUsedLeaveNoGroup) {
    const auto spectrum = importWithEntries({{"1 2 3"},                  // too few fields
                                             {compositionLine(19), "x"}, // second line unusable
                                             {}});                       // no lines
    ASSERT_TRUE(spectrum);
    const auto groups = groupVectorOf(spectrum.get());
    ASSERT_EQ(groups.size(), 1u); // the entry of two lines, with its one good line
    EXPECT_EQ(peakVectorOf(groups[0].get()).size(), 1u);
}

} // namespace
} // namespace mirl::testing
