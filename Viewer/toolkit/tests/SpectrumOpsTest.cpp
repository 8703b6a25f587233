#include "Viewer/ViewLateBound.h"
#include "Viewer/toolkit/tests/ToolKitFixture.h"

#include <functional>
#include <optional>

namespace toolkittest {
namespace {

com::ComPtr<ISpectrumDataset> asDataset(const Object& object) {
    com::ComPtr<ISpectrumDataset> spectrum;
    if (object)
        object->QueryInterface(ISpectrumDataset::uuid, spectrum.putVoid());
    return spectrum;
}

using ServerMember = std::function<HRESULT(ISpectrumDataset&, ISpectrumDataset**)>;

// A tool run through the form on C 1s against the server member it calls on the same dataset.
struct ToolCase {
    const char* code;
    int16_t oldName;
    int16_t style; // smoothing only
    int32_t points;
    ServerMember member;
    const char* region; // of the result
};

class SpectrumToolTest : public ToolKitTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(SpectrumToolTest, TheResultIsTheServersPlacedAndNamed) {
    const ToolCase& c = GetParam();
    const Object source = current();
    com::putProperty(source.get(), "XShift", com::Variant(2.5));
    com::ComPtr<ISpectrumDataset> expected;
    ASSERT_EQ(c.member(*asDataset(source), expected.put()), S_OK);

    makeKit(c.code);
    form().setOldName(c.oldName);
    form().setRegName("Deriv");
    form().setRemoveOrig(0);
    if (std::string(c.code) == "S") {
        form().setSmoothStyle(c.style);
        form().setSmoothPoints(c.points);
    }
    EXPECT_TRUE(execute());

    EXPECT_EQ(regions(), (std::vector<std::string>{"C 1s", "O 1s", c.region}));
    const Object result = current();
    EXPECT_EQ(spectra().back(), result);
    EXPECT_EQ(text(result.get(), "Name"), c.region);
    EXPECT_EQ(counts(result.get()), counts(expected.get()));
    EXPECT_EQ(get(result.get(), "XShift").toDouble(), 0.0);
    EXPECT_EQ(text(result.get(), "ProjectName"), text(source.get(), "ProjectName"));
    EXPECT_TRUE(viewctltest::graphOf(result.get())) << "the result has its chart object";
    EXPECT_TRUE(m_boxes->questions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ToolKit, SpectrumToolTest,
    ::testing::Values(
        ToolCase{"IS", 1, 0, 0,
                 [](ISpectrumDataset& s, ISpectrumDataset** r) { return s.Integrate(r); },
                 "C 1s(Int)"},
        ToolCase{"DS", 1, 0, 0,
                 [](ISpectrumDataset& s, ISpectrumDataset** r) { return s.Differentiate(r); },
                 "C 1s(Diff)"},
        ToolCase{"DS", 0, 0, 0,
                 [](ISpectrumDataset& s, ISpectrumDataset** r) { return s.Differentiate(r); },
                 "Deriv"},
        ToolCase{
            "S", 1, 0, 5,
            [](ISpectrumDataset& s, ISpectrumDataset** r) { return s.Smooth(SmthNormal, 2, r); },
            "C 1s(Smooth)"},
        ToolCase{"S", 0, 1, 9,
                 [](ISpectrumDataset& s, ISpectrumDataset** r) {
                     return s.Smooth(SmthSavitskyGolay, 4, r);
                 },
                 "Deriv"}));

// The form's point count turned into the server's half-width, and the narrow Savitzky-Golay
// smoothings refused.
struct SmoothCase {
    int16_t style;
    int32_t points;
    std::optional<LONG> halfWidth; // none: refused
    const char* boxAfter;          // the points box afterwards
};

class SmoothWidthTest : public ToolKitTest, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(SmoothWidthTest, PointsGiveTheHalfWidthOrARefusal) {
    const SmoothCase& c = GetParam();
    makeKit("S");
    form().setOldName(1);
    form().setRemoveOrig(0);
    form().setSmoothStyle(c.style);
    form().setSmoothPoints(c.points);
    const Object source = current();
    if (!c.halfWidth)
        m_boxes->push(ui::Answer::Ok);

    EXPECT_EQ(kit().SmoothSpectrum(), c.halfWidth.has_value());

    EXPECT_EQ(form().txtSmoothPts.Text, c.boxAfter);
    if (!c.halfWidth) {
        ASSERT_EQ(m_boxes->questions().size(), 1U);
        EXPECT_EQ(m_boxes->questions()[0].text,
                  "Smoothing points must be at least 8 for Savitsky-Golay");
        EXPECT_EQ(m_boxes->questions()[0].caption, "Message");
        EXPECT_EQ(m_boxes->questions()[0].icon, ui::Icon::Information);
        EXPECT_EQ(form().focus, "txtSmoothPts");
        EXPECT_EQ(spectra().size(), 2U);
        EXPECT_EQ(current(), source);
        return;
    }
    com::ComPtr<ISpectrumDataset> expected;
    ASSERT_EQ(asDataset(source)->Smooth(c.style ? SmthSavitskyGolay : SmthNormal, *c.halfWidth,
                                        expected.put()),
              S_OK);
    EXPECT_EQ(counts(current().get()), counts(expected.get()));
    EXPECT_TRUE(m_boxes->questions().empty());
}

INSTANTIATE_TEST_SUITE_P(ToolKit, SmoothWidthTest,
                         ::testing::Values(SmoothCase{0, 1, 1, "2"}, SmoothCase{0, 2, 1, "2"},
                                           SmoothCase{0, 3, 2, "3"}, SmoothCase{0, 5, 2, "5"},
                                           SmoothCase{1, 7, 4, "7"}, SmoothCase{1, 9, 4, "9"},
                                           SmoothCase{1, 6, std::nullopt, "8"},
                                           SmoothCase{1, 2, std::nullopt, "8"}));

TEST_F(ToolKitTest, WithoutACurrentSpectrumTheToolsDoNothingSilently) {
    viewctl::putNothing(view(), "CSpectrum");
    ASSERT_FALSE(current());
    for (const char* code : {"IS", "DS", "S"}) {
        makeKit(code);
        EXPECT_TRUE(execute());
    }
    EXPECT_FALSE(kit().IntegrateDifferentiateSpectrum("IS"));
    EXPECT_FALSE(kit().SmoothSpectrum());
    EXPECT_EQ(spectra().size(), 2U);
    EXPECT_TRUE(m_boxes->questions().empty());
}

} // namespace
} // namespace toolkittest
