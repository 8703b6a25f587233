// Texts of the browser tree's nodes: labels, raw set captions by kind, and spectrum texts with
// the one-decimal number form.
#include "serialize/browse/NodeCaptions.h"

#include <gtest/gtest.h>

namespace {

using namespace browse;

TEST(NodeCaptionsTest, OneDecimalWritesThePointAlwaysAndNoLeadingZero) {
    struct Case {
        double value;
        const char* text;
    };
    // The value is rounded to one decimal, then a zero on either side of the point is dropped
    // while the point stays. So 280.04 becomes "280.", 0.5 becomes ".5" and 0.04 is left as a bare
    // ".". Halves move away from zero: -3.25 gives "-3.3".
    const Case cases[] = {{285, "285."},    {1486.6, "1486.6"}, {0.5, ".5"},     {0, "."},
                          {280.04, "280."}, {280.05, "280.1"},  {-3.25, "-3.3"}, {0.04, "."}};
    for (const auto& c : cases)
        EXPECT_EQ(oneDecimal(c.value), c.text) << c.value;
}

TEST(NodeCaptionsTest, SpectrumTextShowsRangeAndPoints) {
    struct Case {
        SpectrumCaption spectrum;
        int32_t groupId;
        int32_t cycle;
        const char* text;
    };
    // The upper bound is start plus width: 525.25 + 10 = 535.25, shown as 535.3. An empty name is
    // replaced by "Region" and the region's number. The cycle is appended for groups 101 and 201,
    // but not for 0, 2 or -99.
    const Case cases[] = {
        {{"C 1s", 1, 280, 15, 301}, 0, 3, "C 1s(280.-295. eV, 301 pts)"},
        {{"C 1s", 1, 280, 15, 301}, 101, 3, "C 1s(280.-295. eV, 301 pts): 3"},
        {{"C 1s", 1, 280, 15, 301}, 2, 3, "C 1s(280.-295. eV, 301 pts)"},
        {{"", 3, 0.5, 1486.1, 7}, 0, 0, "Region3(.5-1486.6 eV, 7 pts)"},
        {{"O 1s", 2, 525.25, 10, 0}, -99, 1, "O 1s(525.3-535.3 eV, 0 pts)"},
        {{"O 1s", 2, 525.25, 10, 0}, 201, 1, "O 1s(525.3-535.3 eV, 0 pts): 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rawSpectrumText(c.spectrum, c.groupId, c.cycle), c.text);
}

TEST(NodeCaptionsTest, RawSetCaptionFollowsTheKind) {
    struct Case {
        int32_t groupId;
        const char* caption; // null: none
    };
    // The kind is what remains of the group id after whole hundreds: 301 leaves 1, 202 leaves 2
    // and -100 leaves 0. Remainders such as 3 or -1 have no caption.
    const Case cases[] = {{0, "Raw MRS"},  {1, "Raw DP"}, {2, "Raw LP"}, {301, "Raw DP"},
                          {202, "Raw LP"}, {3, nullptr},  {-1, nullptr}, {-100, "Raw MRS"}};
    for (const auto& c : cases) {
        const auto caption = rawSetCaption(c.groupId);
        ASSERT_EQ(caption.has_value(), c.caption != nullptr) << c.groupId;
        if (caption) {
            EXPECT_EQ(*caption, c.caption);
        }
    }
}

TEST(NodeCaptionsTest, LabelsTrimBlanks) {
    EXPECT_EQ(projectText("  Steel "), "Project:Steel");
    EXPECT_EQ(experimentText(" Run 1  "), "Experiment: Run 1");
    EXPECT_EQ(trimmed("   "), "");
}

} // namespace
