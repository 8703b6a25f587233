/*
 * Checks how the tool engine sets a satellite group's filter and how it subtracts satellites from
 * the current dataset. Groups are built on the real reduction engine and either handed straight to
 * the static filter calls or written as text into the dataset's XRayType, from which
 * SatelliteSubtract takes its group. The expected counts come from the server's own subtraction on
 * a clone, so the tests show which filter was applied, not that the arithmetic is right. Answers
 * to message boxes are queued before the call that asks, and the recorded questions are compared
 * afterwards.
 */
#include "Viewer/toolkit/tests/ToolKitFixture.h"
#include "platform/com/Bstr.h"

#include <optional>
#include <utility>
#include <vector>

namespace toolkittest {
namespace {

using viewer::ToolKit;

com::ComPtr<IDataReductionEngine> engine() {
    return com::createInstance<IDataReductionEngine>(std::string("MirlReduce.DataReductionEngine"));
}

// A group of a non-monochromated source with satellites at these separations (eV).
com::ComPtr<IXRaySatelliteGroup> groupOf(EnumSatelliteFilterMode mode,
                                         const std::vector<double>& separations, double m = 0,
                                         double b = 1) {
    com::ComPtr<IXRaySatelliteGroup> group;
    com::check(
        engine()->CreateSatelliteGroup(com::Bstr("AlKa").get(), 1486.6, mode, m, b, group.put()));
    // Satellites are added in the order given, which the filter cases depend on. Counting from 1
    // names them K1, K2 and so on and keeps the division defined: {9.8, 20.1} gives K1 at 9.8 with
    // 10 and K2 at 20.1 with 5.
    for (std::size_t n = 1; n <= separations.size(); ++n)
        com::check(group->AddSatellite(com::Bstr("K" + std::to_string(n)).get(), separations[n - 1],
                                       10.0 / static_cast<double>(n)));
    return group;
}

// The text form of a group, as a dataset carries it in XRayType.
std::string textOf(IXRaySatelliteGroup& group) {
    com::Bstr text;
    com::check(group.Serialize(&text));
    return text.str();
}

// The three filter settings of a group, used both for what a case expects and for what is read
// back.
struct Filter {
    EnumSatelliteFilterMode mode;
    double m;
    double b;
};
Filter filterOf(IXRaySatelliteGroup& group) {
    Filter filter{};
    com::check(group.get_filterMode(&filter.mode));
    com::check(group.get_FilterCoefm(&filter.m));
    com::check(group.get_FilterCoefb(&filter.b));
    return filter;
}

TEST_F(ToolKitTest, TheFormsTransmissionsBecomeTheFiltersLine) {
    struct Case {
        std::vector<double> separations;
        bool filterOn;
        Filter filter;
    };
    // With transmissions 1.0 and 0.5 the slope is (0.5 - 1.0) / (20.1 - 9.8), rounded to six
    // places: -0.048544. The intercept comes from the far end with that rounded slope: 0.5 +
    // 0.048544 * 20.1 = 1.475734. A satellite in between changes nothing, and with the filter off
    // the line is still stored. A single satellite or a descending pair ends with slope 0 and
    // intercept 1, which are also the values groupOf starts from.
    const Case cases[] = {
        {{9.8, 20.1}, true, {FilterModeAdjust, -0.048544, 1.475734}},
        {{9.8, 20.1}, false, {FilterModeNone, -0.048544, 1.475734}},
        {{9.8, 11.8, 20.1}, true, {FilterModeAdjust, -0.048544, 1.475734}},
        {{9.8}, true, {FilterModeAdjust, 0, 1.0}},
        {{20.1, 9.8}, true, {FilterModeAdjust, 0, 1.0}},
    };
    for (const Case& c : cases) {
        const auto group = groupOf(FilterModeNone, c.separations);
        // The last argument is the number of decimal places the coefficients are rounded to.
        EXPECT_TRUE(ToolKit::SetSatelliteFilter(group.get(), 1.0, 0.5, c.filterOn, 6));
        const Filter filter = filterOf(*group);
        EXPECT_EQ(filter.mode, c.filter.mode);
        EXPECT_DOUBLE_EQ(filter.m, c.filter.m);
        EXPECT_DOUBLE_EQ(filter.b, c.filter.b);
    }
    EXPECT_TRUE(m_boxes->questions().empty());

    // Without satellites there are no separations to lay a line through: the user is told, the
    // call fails, and the group keeps its mode and slope although the filter was asked to be off.
    const auto none = groupOf(FilterModeAdjust, {}, 0.25, 0.75);
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(ToolKit::SetSatelliteFilter(none.get(), 1.0, 0.5, false, 6));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"No satellite parameter were stored with "
                                                    "spectrum."}));
    const Filter kept = filterOf(*none);
    EXPECT_EQ(kept.mode, FilterModeAdjust);
    EXPECT_EQ(kept.m, 0.25);

    // The answer is false for the monochromator mode and true for the other two, so true does not
    // mean that a filter is on.
    EXPECT_FALSE(ToolKit::GetSatelliteFilter(groupOf(FilterModeMono, {}).get()));
    EXPECT_TRUE(ToolKit::GetSatelliteFilter(groupOf(FilterModeNone, {}).get()));
    EXPECT_TRUE(ToolKit::GetSatelliteFilter(groupOf(FilterModeAdjust, {}).get()));
}

// A satellite group that passes every call on to a real one, except that it refuses the
// filter's slope.
class SlopeRefusingGroup final : public IXRaySatelliteGroup {
public:
    explicit SlopeRefusingGroup(com::ComPtr<IXRaySatelliteGroup> real) : m_real(std::move(real)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The wrapper answers for the group interface itself, so a caller that queries again still
        // gets the refusing object and not the real group behind it.
        if (riid != IUnknown::uuid && riid != IDispatch::uuid && riid != IXRaySatelliteGroup::uuid)
            return *ppv = nullptr, E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Reaching zero deletes nothing, since the object's lifetime is that of the test's local
    // variable.
    ULONG Release() override { return --m_refs; } // on the test's stack
    HRESULT GetTypeInfoCount(UINT* n) override { return m_real->GetTypeInfoCount(n); }
    HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
        return m_real->GetTypeInfo(i, l, t);
    }
    HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
        return m_real->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                   UINT* a) override {
        // Late-bound calls go straight to the real group, so the refusal is met through a direct
        // put_FilterCoefm.
        return m_real->Invoke(d, r, l, f, p, v, e, a);
    }
    HRESULT get_Count(LONG* v) override { return m_real->get_Count(v); }
    HRESULT get_Item(VARIANT i, IXraySatellite** v) override { return m_real->get_Item(i, v); }
    HRESULT get_AdjustedItem(VARIANT i, IXraySatellite** v) override {
        return m_real->get_AdjustedItem(i, v);
    }
    HRESULT get_Source(BSTR* v) override { return m_real->get_Source(v); }
    HRESULT get_SourceEnergy(double* v) override { return m_real->get_SourceEnergy(v); }
    HRESULT get_filterMode(EnumSatelliteFilterMode* v) override {
        return m_real->get_filterMode(v);
    }
    HRESULT put_filterMode(EnumSatelliteFilterMode v) override { return m_real->put_filterMode(v); }
    HRESULT get_FilterCoefm(double* v) override { return m_real->get_FilterCoefm(v); }
    // Fails without passing the value on, so the real group's slope stays as it was.
    HRESULT put_FilterCoefm(double) override { return E_FAIL; }
    HRESULT get_FilterCoefb(double* v) override { return m_real->get_FilterCoefb(v); }
    HRESULT put_FilterCoefb(double v) override { return m_real->put_FilterCoefb(v); }
    HRESULT Serialize(BSTR* v) override { return m_real->Serialize(v); }
    HRESULT AddSatellite(BSTR n, double s, double i) override {
        return m_real->AddSatellite(n, s, i);
    }
    HRESULT get__NewEnum(IUnknown** v) override { return m_real->get__NewEnum(v); }

private:
    com::ComPtr<IXRaySatelliteGroup> m_real;
    // Starts at one for the test that owns the object.
    ULONG m_refs = 1;
};

// A filter the group refuses is reported and the setting fails; the steps after the refused one
// are still made.
TEST_F(ToolKitTest, AFilterTheGroupRefusesIsReported) {
    const auto real = groupOf(FilterModeNone, {9.8, 20.1});
    SlopeRefusingGroup refusing(real);
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(ToolKit::SetSatelliteFilter(&refusing, 1.0, 0.5, true, 6));
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{"The Filter specification could not be updated"}));
    // Read from the real group, to see which settings got through the wrapper.
    const Filter filter = filterOf(*real);
    EXPECT_EQ(filter.mode, FilterModeAdjust);
    EXPECT_DOUBLE_EQ(filter.m, 0);
    // The intercept is worked out from the computed slope, not from the one the group holds: with
    // the slope of 0 still stored there it would have been 0.5.
    EXPECT_DOUBLE_EQ(filter.b, 1.475734);
}

class SatelliteTest : public ToolKitTest {
protected:
    // The original is kept in the document, so that a test can compare it with the result and
    // select "C 1s" again for another round.
    SatelliteTest() {
        makeKit("ST");
        form().setOldName(1);
        form().setRemoveOrig(0);
    }
    // Writes to whichever dataset is current, so select the wanted one first.
    void carry(const std::string& xray) {
        com::putProperty(current().get(), "XRayType", com::Variant(xray));
    }
    // What the server gives on a copy of the current dataset with that group.
    std::vector<LONG> serverResult(IXRaySatelliteGroup& group) {
        const Object source = current();
        com::ComPtr<ISpectrumDataset> spectrum;
        source->QueryInterface(ISpectrumDataset::uuid, spectrum.putVoid());
        com::ComPtr<ISpectrumDataset> copy;
        // The subtraction is made on a clone, which leaves the current dataset unsubtracted for
        // the tool's own run.
        com::check(spectrum->Clone(copy.put()));
        const auto copy2 = copy.query<ISpectrumDataset2>();
        com::check(copy2->SubtractSatellites(&group));
        return counts(copy.get());
    }
};

// The form's filter: the group of the dataset's text given the form's line before the server
// subtracts; with the capture values the group stays as the text has it.
TEST_F(SatelliteTest, TheResultIsTheServersSubtractionWithTheFormsFilter) {
    // The text carries the line -0.01 and 0.9, the form's transmissions give -0.048544 and
    // 1.475734. As the two differ, taking the filter from the wrong place would change the counts.
    for (const int16_t capture : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(capture);
        select("C 1s");
        carry(textOf(*groupOf(FilterModeAdjust, {9.8, 20.1}, -0.01, 0.9)));
        form().setUseCaptureValues(capture);
        form().setFilterOn(1);
        form().setTrnNearPk(1.0);
        form().setTrnFarPk(0.5);
        const auto expected = capture ? groupOf(FilterModeAdjust, {9.8, 20.1}, -0.01, 0.9)
                                      : groupOf(FilterModeAdjust, {9.8, 20.1}, -0.048544, 1.475734);
        // Has to come before execute(), which makes the result the current dataset; serverResult
        // and source both need the original.
        const std::vector<LONG> wanted = serverResult(*expected);
        const Object source = current();

        EXPECT_TRUE(execute());

        const Object result = current();
        // The new dataset must be a separate object that is both current and last in the list; the
        // checks below compare it with its source.
        ASSERT_NE(result, source);
        EXPECT_EQ(text(result.get(), "Region"), "C 1s(SatSub)");
        EXPECT_EQ(spectra().back(), result);
        EXPECT_EQ(counts(result.get()), wanted);
        EXPECT_NE(counts(result.get()), counts(source.get()));
        EXPECT_TRUE(get(result.get(), "SatelliteSubtracted").toBool());
        EXPECT_FALSE(get(source.get(), "SatelliteSubtracted").toBool());
    }
    // Both rounds started from the same "C 1s", so two results of the same name stand behind the
    // sample's own datasets.
    EXPECT_EQ(regions(),
              (std::vector<std::string>{"C 1s", "O 1s", "C 1s(SatSub)", "C 1s(SatSub)"}));
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(SatelliteTest, RefusalsShowTheirMessageAndAddNothing) {
    struct Case {
        std::optional<std::string> xray; // none: no current dataset
        bool subtractFirst;
        std::string text;
        std::string caption;
        ui::Icon icon;
    };
    // In order: a dataset that is itself a result, a monochromator group, a text that cannot be
    // read as a group, and no current dataset at all. The first carries a valid group, so its
    // refusal rests on the dataset having been subtracted already.
    const Case cases[] = {
        {textOf(*groupOf(FilterModeNone, {9.8, 20.1})), true,
         "Satellites have already been subtracted", "", ui::Icon::None},
        {textOf(*groupOf(FilterModeMono, {})), false,
         "Then spectra identifier indicates It was taken with a monochromator", "", ui::Icon::None},
        {"XraySource=A;SourceEnergy=1", false, "TSatellite group incompletely specified in string",
         "SatelliteSubtract()", ui::Icon::Exclamation},
        {std::nullopt, false, "No current spectrum available.", "Message", ui::Icon::Information},
    };
    // With the capture values the form's filter is not applied, so its own message about missing
    // satellites cannot add to the single one expected.
    form().setUseCaptureValues(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case leaves another dataset current, or none, so every round begins by choosing the
        // source again.
        select("C 1s");
        if (c.xray)
            carry(*c.xray);
        else
            com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(nullptr)));
        // Makes a real result and selects it. This adds a dataset, so it has to be done before the
        // number of spectra is noted.
        if (c.subtractFirst) {
            EXPECT_TRUE(kit().SatelliteSubtract("ST"));
            select("C 1s(SatSub)");
        }
        const std::size_t before = spectra().size();
        // The recorded questions pile up over the cases, so each case looks for exactly one more
        // than there were.
        const std::size_t asked = m_boxes->questions().size();
        m_boxes->push(ui::Answer::Ok);

        EXPECT_FALSE(kit().SatelliteSubtract("ST"));

        EXPECT_EQ(spectra().size(), before);
        const auto questions = m_boxes->questions();
        // Stops here on a mismatch, since the checks below read the last question.
        ASSERT_EQ(questions.size(), asked + 1);
        EXPECT_EQ(questions.back().text, c.text);
        EXPECT_EQ(questions.back().caption, c.caption);
        EXPECT_EQ(questions.back().icon, c.icon);
    }
}

// No satellites in the text and the form's values asked for: both messages, then the subtraction
// with the group as the text has it.
TEST_F(SatelliteTest, AGroupWithoutSatellitesIsSubtractedAfterTwoMessages) {
    carry(textOf(*groupOf(FilterModeNone, {})));
    form().setUseCaptureValues(0);
    // One answer for each of the two boxes: the first comes from setting the filter on an empty
    // group, the second reports that this setting failed.
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);
    // The failed filter is not a refusal: the call still succeeds and its result becomes the
    // current dataset.
    EXPECT_TRUE(kit().SatelliteSubtract("ST"));
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{"No satellite parameter were stored with spectrum.",
                                        "Can't update Satellite Subtraction specification"}));
    EXPECT_EQ(text(current().get(), "Region"), "C 1s(SatSub)");
}

} // namespace
} // namespace toolkittest
