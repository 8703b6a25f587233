// The propagation of a template fit over an element's cycles and the copies it is made of: the
// order of the rebuilds, area groups made anew over the same channels, refits of fitted groups,
// and what a failed refit leaves: the failure listed, the cycle marked and keeping its groups, the
// cycles beyond it rebuilt from the template's side, the element not marked propagated.
#include "profile/CompGroupCloning.h"
#include "profile/tests/ProfileFixture.h"

namespace profiletest {
namespace {

using profile::TDpManager;

// A spectrum of one Gaussian peak at 102 eV on a flat baseline (channels from 100 eV).
com::ComPtr<ISpectrumDataset> PeakSpectrum(const std::string& name, LONG cycle, double height,
                                           LONG npts = 60) {
    const auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    com::SafeArray array(VT_I4, 0, static_cast<ULONG>(npts));
    for (LONG i = 0; i < npts; ++i) {
        // Channel 0 is the highest energy. With 60 channels the range runs from 105.9 down to
        // 100.0 eV and the peak centre falls on channel 39. With 20 channels it starts at 101.9
        // eV, so the centre lies outside the data.
        const double be = 100.0 + (npts - 1 - i) * 0.1;
        // The offset is in units of the half width at half maximum: at x = 1 the exponential is
        // one half, so the peak is 1.2 eV wide.
        const double x = (be - 102.0) / 0.6;
        const LONG counts =
            static_cast<LONG>(std::lround(50 + height * std::exp(-std::log(2.0) * x * x)));
        com::check(SafeArrayPutElement(array.get(), &i, &counts));
    }
    // The call takes the address of a SAFEARRAY pointer, so a local copy is needed. The wrapper
    // remains the owner and has to outlive the call.
    SAFEARRAY* data = array.get();
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(engine->CreateSpectrumDataset(100.0, 0.1, npts, 1, 100, 1, com::Bstr("T").get(),
                                             &data, spectrum.put()));
    com::check(spectrum->put_Name(com::Bstr(name).get()));
    com::check(spectrum->put_Cycle(cycle));
    return spectrum;
}

// Fits the one peak of a PeakSpectrum over channels 20 to 55 (of 60); names it.
void FitPeak(ISpectrumDataset* spectrum, const std::string& displayName = "Peak") {
    auto group = com::createInstance<ICompositionGroup>(CLSID_CompositionGroup);
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    // The starting values are a little off the true centre of 102 and width of 1.2, so the fit has
    // something to do.
    const auto peak = MakePeak(102.1, 800, 1.4);
    com::check(peak->put_DisplayName(com::Bstr(displayName).get()));
    com::check(peaks->Add(peak.get()));
    // Holds the shape at the pure Gaussian that MakePeak sets, which matches how the data is
    // generated.
    profile::FixPeakParam(peak.get(), PkGaussPct);
    com::ComPtr<ISpectrumDataset2> fitter;
    com::check(spectrum->QueryInterface(ISpectrumDataset2::uuid, fitter.putVoid()));
    // The group is an in and out argument that the call may replace, so the smart pointer gives up
    // its reference first; otherwise a replaced group would be released twice.
    ICompositionGroup* value = group.detach();
    const HRESULT hr =
        fitter->PeakFitNonInteractive(55, 20, 20, 1, BckLinear, VARIANT_FALSE, &value);
    // Ownership is taken back before the result is checked, so the group is released even when the
    // check throws.
    const auto fitted = com::ComPtr<ICompositionGroup>::attach(value);
    com::check(hr);
    // The fitted peak takes its name back, as CopyGroupPeakInfo does for a refit.
    com::check(PeakOf(fitted.get(), 1)->put_DisplayName(com::Bstr(displayName).get()));
}

std::string peakName(ISpectrumDataset* spectrum, LONG group = 1) {
    return profile::readText(PeakOf(Group(spectrum, group).get(), 1).get(),
                             &IPeak::get_DisplayName);
}

double peakHeight(ISpectrumDataset* spectrum) {
    return profile::read(PeakOf(Group(spectrum, 1).get(), 1).get(), &IPeak::get_Height);
}

// The flag is true for a group made by a peak fit and false for an area group, which lets the
// tests tell the two apart.
bool wasFitted(ISpectrumDataset* spectrum, LONG group) {
    return profile::read(Group(spectrum, group).get(), &ICompositionGroup::get_WasFitted) != 0;
}

using PropagationTest = ProfileTest;

TEST_F(PropagationTest, EveryCycleIsRefittedOnItsOwnData) {
    std::vector<com::ComPtr<ISpectrumDataset>> spectra;
    // The heights rise from 200 to 1000, one step per cycle, so a fit copied without a refit would
    // show the wrong height.
    for (LONG c = 1; c <= 5; ++c)
        spectra.push_back(PeakSpectrum("X", c, 200.0 * c));
    TDpManager m;
    m.Bind(DocumentOf(spectra).get());
    // The template is the middle cycle, so the propagation has to work both downwards to 1 and
    // upwards to 5. It gets one fitted group and one area group, because the two kinds are rebuilt
    // in different ways.
    FitPeak(spectra[2].get(), "Template peak");
    AreaPeak(spectra[2].get(), 40, 55);
    AreaPeak(spectra[0].get(), 1, 3); // a hand-made group of another cycle goes
    // Bind made the lowest cycle the template, so cycle 3 has to be chosen explicitly.
    m.SetTemplateSpectrum("X", 3);
    EXPECT_TRUE(m.PropagateFit("X").empty());
    EXPECT_TRUE(m.IsPropagated("X"));
    for (LONG c = 1; c <= 5; ++c) {
        ISpectrumDataset* s = spectra[std::size_t(c - 1)].get();
        // Two groups everywhere, in template order. Cycle 1 would have three if its hand-made
        // group had been kept.
        ASSERT_EQ(GroupCount(s), 2) << c;
        EXPECT_TRUE(wasFitted(s, 1));
        EXPECT_FALSE(wasFitted(s, 2));
        EXPECT_EQ(peakName(s), "Template peak") << c;
        // The tolerance of 10 is far below the step of 200 between cycles, so only a fit to the
        // cycle's own data passes.
        EXPECT_NEAR(peakHeight(s), 200.0 * c, 10.0) << c;
        // An area group is carried over by channel numbers, so its limits must be the template's
        // 40 and 55 in each cycle.
        EXPECT_EQ(profile::read(Group(s, 2).get(), &ICompositionGroup::get_HighBEIndex), 40);
        EXPECT_EQ(profile::read(Group(s, 2).get(), &ICompositionGroup::get_LowBEIndex), 55);
    }
}

TEST_F(PropagationTest, SingleCycleAndTemplatesAtTheEnds) {
    {
        // With no other cycle there is nothing to rebuild, yet the element still counts as
        // propagated and the template's own group is neither removed nor doubled.
        const auto only = PeakSpectrum("X", 4, 500);
        TDpManager m;
        m.Bind(DocumentOf({only}).get());
        AreaPeak(only.get(), 5, 35);
        EXPECT_TRUE(m.PropagateFit("X").empty());
        EXPECT_TRUE(m.IsPropagated("X"));
        EXPECT_EQ(GroupCount(only.get()), 1);
    }
    // With the template at cycle 1 or 3 one of the two directions has no cycles to visit, and the
    // other must still cover the remaining two.
    for (const LONG tmpl : {1, 3}) {
        std::vector<com::ComPtr<ISpectrumDataset>> spectra;
        for (LONG c = 1; c <= 3; ++c)
            spectra.push_back(PeakSpectrum("X", c, 300));
        TDpManager m;
        m.Bind(DocumentOf(spectra).get());
        AreaPeak(spectra[std::size_t(tmpl - 1)].get(), 5, 35);
        m.SetTemplateSpectrum("X", tmpl);
        EXPECT_TRUE(m.PropagateFit("X").empty());
        for (const auto& s : spectra)
            EXPECT_EQ(GroupCount(s.get()), 1) << "template " << tmpl;
    }
}

TEST_F(PropagationTest, CloneFitOfASpectrumOntoItselfChangesNothing) {
    const auto s = PeakSpectrum("X", 1, 300);
    AreaPeak(s.get(), 5, 35);
    TDpManager m;
    m.Bind(DocumentOf({s}).get());
    // The inner handler checks the message and throws again, because the outer macro needs to see
    // an exception to pass. A call that does not throw therefore fails the test too.
    EXPECT_THROW(
        {
            try {
                m.CloneFit(s.get(), s.get());
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "CloneFit: destination is template");
                throw;
            }
        },
        std::exception);
    // The refusal has to come before the destination's groups are cleared, since here that would
    // wipe out the source as well.
    EXPECT_EQ(GroupCount(s.get()), 1);
}

TEST_F(PropagationTest, AFailedRefitIsListedMarkedAndDoesNotSpread) {
    std::vector<com::ComPtr<ISpectrumDataset>> spectra;
    for (LONG c = 1; c <= 5; ++c)
        spectra.push_back(PeakSpectrum("X", c, 300.0 + 50 * c, c == 2 ? 20 : 60));
    TDpManager m;
    m.Bind(DocumentOf(spectra).get());
    // Cycle 2 has too few channels for the template's region, and a group of its own.
    AreaPeak(spectra[1].get(), 2, 12);
    FitPeak(spectra[2].get());
    m.SetTemplateSpectrum("X", 3);
    const std::vector<std::string> failures = m.PropagateFit("X");
    ASSERT_EQ(failures.size(), 1u);
    // Searching backwards from position 0 is a test for the start of the text. What follows the
    // prefix depends on the cause of the failure, so it is not compared.
    EXPECT_EQ(failures[0].rfind("Error processing X cycle 2: ", 0), 0u) << failures[0];
    EXPECT_FALSE(m.IsPropagated("X"));
    // The failed cycles are keyed by cycle number, so the first key is 2 and not the index 1 of
    // the spectrum.
    const auto failed = m.FailedCycles("X");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.begin()->first, 2);
    // The failed cycle keeps what it had; the cycle beyond it is fitted from the template's side.
    ASSERT_EQ(GroupCount(spectra[1].get()), 1);
    // The remaining group is still the hand-made area group, not a half-finished copy of the
    // template's fit.
    EXPECT_FALSE(wasFitted(spectra[1].get(), 1));
    // These indexes are cycles 1, 4 and 5, with true heights of 350, 500 and 550. Cycle 1 matters
    // most, because it lies behind the failed cycle 2 as seen from the template.
    for (const std::size_t i : {0u, 3u, 4u}) {
        ASSERT_EQ(GroupCount(spectra[i].get()), 1) << i;
        EXPECT_TRUE(wasFitted(spectra[i].get(), 1));
        EXPECT_NEAR(peakHeight(spectra[i].get()), 300.0 + 50 * double(i + 1), 15) << i;
    }
}

TEST_F(PropagationTest, CloneFitFailureLinesNameTheSpectrumOrNot) {
    const auto tmpl = PeakSpectrum("X", 1, 300);
    const auto inside = PeakSpectrum("X", 2, 300, 20);
    // This spectrum has a name and a cycle but is not part of the bound document. The matrix has
    // no reference for it, so its failure line speaks only of a spectrum.
    const auto outside = PeakSpectrum("Z", 9, 300, 20);
    FitPeak(tmpl.get());
    TDpManager m;
    m.Bind(DocumentOf({tmpl, inside}).get());
    std::vector<std::string> lines;
    // A failed refit is reported by the return value and a line added to the list, not by an
    // exception. Both calls share one list, so the second must append and leave the first line in
    // place.
    EXPECT_FALSE(m.CloneFit(inside.get(), tmpl.get(), &lines));
    EXPECT_FALSE(m.CloneFit(outside.get(), tmpl.get(), &lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Error processing X cycle 2: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Error processing spectrum: ", 0), 0u) << lines[1];
}

// ---- The copies ------------------------------------------------------------------------------

using CloningTest = ProfileTest;

// Every peak gets its own energy, height and width, for example 100, 10 and 1 for the first and
// 101, 11 and 2 for the second, so a mix-up between peaks is visible. Zero gives a group without
// peaks.
com::ComPtr<ICompositionGroup> groupOfPeaks(int n) {
    auto group = com::createInstance<ICompositionGroup>(CLSID_CompositionGroup);
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    for (int i = 0; i < n; ++i)
        com::check(peaks->Add(MakePeak(100 + i, 10 + i, 1 + i).get()));
    return group;
}

LONG constraintCount(IPeak* peak) {
    return profile::countOf(profile::constraintsOf(peak).get());
}

TEST_F(CloningTest, ConstraintsTieCopiesToTheCopiesOfTheirMasters) {
    const auto source = groupOfPeaks(2);
    com::check(source->put_ID(42));
    const auto master = PeakOf(source.get(), 1);
    const auto slave = PeakOf(source.get(), 2);
    // Ties the width of the second peak to 1.5 times that of the first. The constraint sits on the
    // slave and points to the master.
    const auto tie = com::createInstance<IPeakFitConstraint>(CLSID_PeakFitConstraint);
    com::check(tie->put_PkParam(PkFwhm));
    com::check(tie->put_MasterPeakParam(PkFwhm));
    com::check(tie->put_RelationType(PkPrmFraction));
    com::check(tie->put_ConstValue(1.5));
    com::check(tie->put_MasterPeak(master.get()));
    com::check(profile::constraintsOf(slave.get())->Add(tie.get()));

    // CloneGroup fills this with pairs of original and copied peak. CloneConstraints needs it to
    // redirect a master to its copy, so the two calls must share the map and run in this order.
    profile::IPeakToIPeak map;
    const auto copy = profile::CloneGroup(source.get(), map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(profile::read(copy.get(), &ICompositionGroup::get_ID), 42);
    // The copy stands alone and belongs to no spectrum, although it keeps the ID of its source.
    com::ComPtr<ISpectrumDataset> parent;
    com::check(copy->get_Parent(parent.put()));
    EXPECT_FALSE(parent);
    // Cloning the group leaves the constraints out; they come only with the separate call below,
    // once all the peaks have copies.
    EXPECT_EQ(constraintCount(PeakOf(copy.get(), 2).get()), 0);
    profile::CloneConstraints(map, {PkFwhm, PkArea});
    const auto copiedMaster = PeakOf(copy.get(), 1);
    const auto copiedSlave = PeakOf(copy.get(), 2);
    // The slave's Fwhm constraint is fixed and keeps its master (the master's copy) and value.
    ASSERT_EQ(constraintCount(copiedSlave.get()), 1);
    const auto c = profile::constraintAt(profile::constraintsOf(copiedSlave.get()).get(), 1);
    EXPECT_TRUE(profile::read(c.get(), &IPeakFitConstraint::get_IsFixed));
    EXPECT_EQ(profile::read(c.get(), &IPeakFitConstraint::get_RelationType), PkPrmFraction);
    EXPECT_DOUBLE_EQ(profile::read(c.get(), &IPeakFitConstraint::get_ConstValue), 1.5);
    const auto tiedTo = profile::readObject(c.get(), &IPeakFitConstraint::get_MasterPeak);
    EXPECT_EQ(tiedTo.get(), copiedMaster.get());
    // A tie to the original master would link the new group to a peak in another one.
    EXPECT_NE(tiedTo.get(), master.get());
    // The master gets a new fixed constraint at its own width; PkArea is never held.
    ASSERT_EQ(constraintCount(copiedMaster.get()), 1);
    const auto held = profile::constraintAt(profile::constraintsOf(copiedMaster.get()).get(), 1);
    EXPECT_EQ(profile::read(held.get(), &IPeakFitConstraint::get_PkParam), PkFwhm);
    EXPECT_EQ(profile::read(held.get(), &IPeakFitConstraint::get_MasterPeakParam), PkFwhm);
    // The value is the master's own width, 1 from groupOfPeaks, and with no master peak it stands
    // as an absolute number.
    EXPECT_DOUBLE_EQ(profile::read(held.get(), &IPeakFitConstraint::get_ConstValue), 1.0);
    EXPECT_FALSE(profile::readObject(held.get(), &IPeakFitConstraint::get_MasterPeak));
}

TEST_F(CloningTest, ParameterCopiesNeedEqualPeakCounts) {
    const auto three = groupOfPeaks(3);
    const auto four = groupOfPeaks(4);
    // The source comes first and the destination second. Parameters are copied by position, so
    // groups of three and four peaks cannot be matched and the call throws.
    EXPECT_THROW(profile::CopyPeakParams(three.get(), four.get()), std::exception);
    EXPECT_DOUBLE_EQ(profile::read(PeakOf(four.get(), 1).get(), &IPeak::get_Be), 100);
    const auto other = groupOfPeaks(3);
    // The value 250 differs from the 101 that both groups start with, so finding it in the
    // destination proves the copy.
    com::check(PeakOf(other.get(), 2)->put_Be(250));
    profile::CopyPeakParams(other.get(), three.get());
    EXPECT_DOUBLE_EQ(profile::read(PeakOf(three.get(), 2).get(), &IPeak::get_Be), 250);
    // A group without peaks is a valid source: it gives an empty map, and CloneConstraints on that
    // map must simply do nothing.
    profile::IPeakToIPeak map;
    const auto empty = profile::CloneGroup(groupOfPeaks(0).get(), map);
    EXPECT_TRUE(map.empty());
    profile::CloneConstraints(map, {PkHt});
}

TEST_F(CloningTest, CopyPropertiesKeepsTheDestinationsSpellingOfANameAndAddsTheRest) {
    const auto a = MakePeak(100, 1, 1);
    const auto b = MakePeak(100, 1, 1);
    const auto from = profile::readObject(a.get(), &IPeak::get_Properties);
    const auto to = profile::readObject(b.get(), &IPeak::get_Properties);
    com::check(from->Add(com::Bstr("XPSLine").get(), com::Variant("C 1s")));
    com::check(from->Add(com::Bstr("A").get(), com::Variant(LONG{1})));
    com::check(from->Add(com::Bstr("B").get(), com::Variant(LONG{2})));
    // The same name in another case, with an old value. The copy must update this entry rather
    // than add a second one beside it.
    com::check(to->Add(com::Bstr("xpsline").get(), com::Variant("old")));
    profile::CopyProperties(from.get(), to.get());
    // The count is 3: the shared name once, plus A and B. Comparing names with case would give 4.
    EXPECT_EQ(profile::countOf(to.get()), 3);
    com::Variant value;
    // Asking by name ignores case and returns the value, which is now the one from the source.
    com::check(to->get_Item(com::Variant("XPSLINE"), &value));
    EXPECT_EQ(value.toString(), "C 1s");
    bool lowerKept = false;
    // Asking by position returns the name instead of the value, which is the way to see the stored
    // spelling. The order is not assumed, so all three positions are searched.
    for (LONG k = 1; k <= 3; ++k) {
        com::Variant name;
        com::check(to->get_Item(com::Variant(k), &name));
        lowerKept = lowerKept || name.toString() == "xpsline";
    }
    EXPECT_TRUE(lowerKept);
}

} // namespace
} // namespace profiletest
