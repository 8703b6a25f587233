// The fits without a window, through the spectrum's members: PeakFitNonInteractive and
// PeakFitFromDescriptors with the load of a group's peaks and constraints and the write-back.
#include "DataRed/FitInterface.h"

#include "DataRed/PeakDescriptorCollectionImpl.h"
#include "DataRed/PeakFitConstraintImpl.h"
#include "DataRed/PkListClone/tests/FitTestSupport.h"
#include "DataRed/numeric/Background.h"
#include "DataRed/tests/PeakTestSupport.h"
#include "DataRed/tests/ServerFixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mirl::testing {
namespace {

using PKFIT::testing::FreshGenerator;
using PKFIT::testing::TrueShape;

// A C 1s-like spectrum: 401 channels at 0.05 eV from 300 eV (channel 0) down to 280 eV, three
// peaks of 80 % Gaussian on a Shirley-like step from 600 (high binding energies) to 200 counts.
constexpr double FitLowBe = 280.0;
// The energy falls with the channel number, so channel i lies at 300 - 0.05 * i eV. Channel 200,
// for example, is 290 eV.
constexpr double FitDBe = 0.05;
// Both ends of the range count: 400 steps of 0.05 eV span 280 to 300 eV, so the last valid channel
// is Npts - 1 = 400.
constexpr LONG Npts = 401;

// The Gaussian share is a fraction here (0.8), while the start peaks and the IPeak members use
// percent (80.0).
const std::vector<TrueShape> Truth = {
    {284.8, 1.20, 3000.0, 0.8},
    {286.3, 1.20, 1200.0, 0.8},
    {288.9, 1.45, 700.0, 0.8},
};

// The generator works upwards from FitLowBe, but a spectrum keeps its highest binding energy in
// channel 0, so the counts are reversed. The tests that call the numeric code directly must mind
// this direction too.
std::vector<LONG> descendingCounts() {
    std::vector<int32_t> ascending =
        PKFIT::testing::syntheticRegion(Truth, FitLowBe, FitDBe, Npts, 200.0, 600.0);
    return {ascending.rbegin(), ascending.rend()};
}

// Sums the pure peak shape at each channel, without the step and without multiplying by the
// channel width. The result is therefore in counts, the scale in which IPeak::get_Area is
// compared, and not in counts times eV.
double trueArea(const TrueShape& s) {
    double area = 0.0;
    for (LONG i = 0; i < Npts; ++i)
        area += PKFIT::testing::pseudoVoigt(s, FitLowBe + i * FitDBe);
    return area;
}

// The values that startPeak copies into a peak. The tests also read this table back to check that
// names survive a fit and that a foreign group keeps its start positions.
struct StartPeak {
    const char* name;
    double be;
    double fwhm;
    double height;
    double gaussPct;
    double asymmPct;
};

// Start values 0.3 eV off the true positions.
const StartPeak Starts[] = {
    {"C-C", 285.1, 1.1, 2550.0, 80.0, 0.0},
    {"C-O", 286.0, 1.1, 1000.0, 80.0, 0.0},
    {"O-C=O", 289.2, 1.3, 600.0, 80.0, 0.0},
};

// Own names: two test helpers elsewhere share the names peaksOf and groupsOf with other types.
com::ComPtr<IPeakList> peakListOf(ICompositionGroup* group) {
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    return peaks;
}

// The collection belongs to the spectrum, so a group added through the returned pointer becomes
// one of that spectrum's groups.
com::ComPtr<ICompositionGroupCollection> groupCollectionOf(ISpectrumDataset* spectrum) {
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(spectrum->get_CompositionGroups(groups.put()));
    return groups;
}

// Makes a peak that belongs to no list yet. Only these six properties are set, and anything else a
// test reads from a fitted peak comes from the peak's defaults or the write-back.
com::ComPtr<IPeak> startPeak(const StartPeak& s) {
    com::ComPtr<IPeak> peak = newPeak();
    com::check(peak->put_DisplayName(com::Bstr(s.name).get()));
    com::check(peak->put_Be(s.be));
    com::check(peak->put_Fwhm(s.fwhm));
    com::check(peak->put_Height(s.height));
    com::check(peak->put_GaussPct(s.gaussPct));
    com::check(peak->put_AsymmPct(s.asymmPct));
    return peak;
}

// Gives the peak's own collection: addFixed and addSlave add to it and rely on the peak seeing the
// change.
com::ComPtr<IPeakFitConstraintCollection> constraintsOf(IPeak* peak) {
    com::ComPtr<IPeakFitConstraintCollection> constraints;
    com::check(peak->get_Constraints(constraints.put()));
    return constraints;
}

// Holds one parameter at its start value during the fit. No master is set, because a fixed
// parameter depends on no other peak.
void addFixed(IPeak* peak, EnumPkParamTypes param) {
    com::ComPtr<IPeakFitConstraint> c;
    com::check(createOwned<TPeakFitConstraintImpl>(nullptr, IPeakFitConstraint::uuid, c.putVoid()));
    com::check(c->put_IsFixed(VARIANT_TRUE));
    com::check(c->put_PkParam(param));
    com::check(constraintsOf(peak)->Add(c.get()));
}

// Ties a parameter of one peak to a parameter of another. With PkPrmFraction and 1.0 the slave
// equals its master; with PkPrmDifference the constant is an offset, such as 1.5 eV between two
// positions.
void addSlave(IPeak* peak, EnumPkParamTypes param, IPeak* master, EnumPkParamTypes masterParam,
              EnumPkConstraintTypes relation, double constant) {
    com::ComPtr<IPeakFitConstraint> c;
    com::check(createOwned<TPeakFitConstraintImpl>(nullptr, IPeakFitConstraint::uuid, c.putVoid()));
    com::check(c->put_IsFixed(VARIANT_FALSE));
    com::check(c->put_PkParam(param));
    // The master is named by its peak object, not by an index, so the fit has to find that peak
    // among those it loaded. A master that was refused makes the constraint fail.
    com::check(c->put_MasterPeak(master));
    com::check(c->put_MasterPeakParam(masterParam));
    com::check(c->put_RelationType(relation));
    com::check(c->put_ConstValue(constant));
    com::check(constraintsOf(peak)->Add(c.get()));
}

// A free group with the three start peaks: Gaussian fraction and asymmetry fixed, the second
// peak's width slaved to the first's.
com::ComPtr<ICompositionGroup> startGroup() {
    com::ComPtr<ICompositionGroup> group = newGroup();
    com::ComPtr<IPeakList> peaks = peakListOf(group.get());
    // The peaks are kept here because the constraints need them as objects after they have gone
    // into the list, one of them as a master.
    std::vector<com::ComPtr<IPeak>> added;
    for (const StartPeak& s : Starts) {
        added.push_back(startPeak(s));
        com::check(peaks->Add(added.back().get()));
    }
    for (const auto& p : added) {
        addFixed(p.get(), PkGaussPct);
        addFixed(p.get(), PkAsymmPct);
    }
    // This constraint is added last, after the two fixed ones on the same peak. The first fit test
    // relies on that order to see that the write-back lists constraints by parameter and not by
    // time of adding.
    addSlave(added[1].get(), PkFwhm, added[0].get(), PkFwhm, PkPrmFraction, 1.0);
    return group;
}

// Item numbers start at 1, unlike the vectors and the Truth and Starts tables, which start at 0.
com::ComPtr<IPeak> peakAt(IPeakList* peaks, LONG i) {
    com::ComPtr<IPeak> peak;
    com::check(peaks->get_Item(i, peak.put()));
    return peak;
}

// Turns a getter that writes through a pointer into an expression. T cannot be deduced from the
// arguments, so each call names it, as in read<double>(p, &IPeak::get_Be), and it must be the type
// the getter writes.
template <typename T, typename Getter> T read(IPeak* peak, Getter getter) {
    T value{};
    com::check((peak->*getter)(&value));
    return value;
}

// The variant must hold an array of LONG, because parray is read without a look at the variant's
// type.
std::vector<LONG> longsOf(const VARIANT& v) {
    return elementsOf<LONG>(v.parray);
}

std::vector<LONG> groupBackground(ICompositionGroup* group) {
    com::Variant v;
    com::check(group->get_BackgroundYValues(&v));
    return longsOf(v);
}

std::vector<LONG> compositeOf(ICompositionGroup* group) {
    com::Variant v;
    com::check(group->get_CompositeArray(&v));
    return longsOf(v);
}

// Holds one synthetic spectrum through both of its interfaces and gives the tests a short way to
// fit all of it. A new spectrum is built for each test, so groupCount starts at 0 unless the test
// adds a group itself.
class FitInterfaceTest : public ServerTest {
protected:
    FitInterfaceTest()
        : m_spectrum(spectrumWith(descendingCounts(), FitLowBe, FitDBe, 1)),
          m_spectrum2(m_spectrum.query<ISpectrumDataset2>()) {}

    // PeakFitNonInteractive over the whole spectrum; *group is replaced by the result.
    HRESULT fit(com::ComPtr<ICompositionGroup>& group, EnumBackgroundType type = BckShirley,
                LONG mid = 200, LONG ends = 0) {
        // The group pointer goes in and out of the call. The reference is given up before the call
        // and whatever comes back is taken over afterwards, on failure too, so the count stays
        // balanced whether or not the group was replaced.
        ICompositionGroup* value = group.detach();
        // The first index is the low binding energy end, which is the largest channel number
        // because energies descend; the third is the high energy end, channel 0.
        const HRESULT hr =
            m_spectrum2->PeakFitNonInteractive(Npts - 1, mid, 0, ends, type, VARIANT_FALSE, &value);
        group = com::ComPtr<ICompositionGroup>::attach(value);
        return hr;
    }

    LONG groupCount() { return countOf(groupCollectionOf(m_spectrum.get()).get()); }

    FreshGenerator m_fresh;
    // Must stay above m_spectrum2: members are initialised in the order of declaration, and the
    // second interface is queried from the first.
    com::ComPtr<ISpectrumDataset> m_spectrum;
    com::ComPtr<ISpectrumDataset2> m_spectrum2;
};

TEST_F(FitInterfaceTest, NonInteractiveFitRecoversThreePeaksWithConstraintsHonoured) {
    com::ComPtr<ICompositionGroup> group = startGroup();
    // A second reference keeps the start group alive through the fit. Without it the group could
    // be freed and its address used again, and the pointer comparison below would prove nothing.
    const com::ComPtr<ICompositionGroup> original = group;
    ASSERT_EQ(fit(group), S_OK) << lastErrorText();
    ASSERT_TRUE(group);
    EXPECT_NE(group.get(), original.get()) << "a free group is replaced by a new group";
    EXPECT_EQ(groupCount(), 1);
    EXPECT_EQ(countOf(peakListOf(original.get()).get()), 3) << "the free group keeps its peaks";

    com::ComPtr<IPeakList> peaks = peakListOf(group.get());
    ASSERT_EQ(countOf(peaks.get()), 3);
    std::vector<com::ComPtr<IPeak>> fitted;
    for (LONG i = 1; i <= 3; ++i)
        fitted.push_back(peakAt(peaks.get(), i));
    // One index serves the fitted peaks, Truth and Starts, so this loop also checks that the fit
    // keeps the order of the start peaks.
    for (size_t k = 0; k < 3; ++k) {
        IPeak* p = fitted[k].get();
        // The tolerance is a tenth of a channel, while the start positions were six channels off.
        EXPECT_NEAR(read<double>(p, &IPeak::get_Be), Truth[k].mean, 0.005) << k;
        const double area = trueArea(Truth[k]);
        EXPECT_NEAR(read<double>(p, &IPeak::get_Area), area, area * 0.01) << k;
        // The comparison is exact on purpose: a fixed parameter must come back unchanged, not
        // merely close after a round trip through the fit.
        EXPECT_EQ(read<double>(p, &IPeak::get_GaussPct), 80.0) << "fixed";
        EXPECT_EQ(read<double>(p, &IPeak::get_AsymmPct), 0.0) << "fixed";
        EXPECT_EQ(read<double>(p, &IPeak::get_SensitivityFactor), 999.0);
        EXPECT_EQ(read<double>(p, &IPeak::get_SensFactorExp), 0.7);
        EXPECT_EQ(read<VARIANT_BOOL>(p, &IPeak::get_IsFitted), VARIANT_TRUE);
        com::Bstr name;
        com::check(p->get_DisplayName(&name));
        EXPECT_EQ(name.str(), Starts[k].name);
        com::Variant envelope;
        ASSERT_EQ(p->get_EnvelopeArray(&envelope), S_OK);
        EXPECT_EQ(longsOf(envelope).size(), size_t(Npts));
    }
    EXPECT_NEAR(read<double>(fitted[1].get(), &IPeak::get_Fwhm),
                read<double>(fitted[0].get(), &IPeak::get_Fwhm), 0.01)
        << "slaved width";

    // The constraints of the new peaks: two fixed on each, the slaved width on the second.
    struct Expected {
        // Counts from 0 into the vector of fitted peaks; the constraint collection read below
        // counts from 1.
        size_t peak;
        LONG count;
    };
    for (const Expected& e : {Expected{0, 2}, Expected{1, 3}, Expected{2, 2}}) {
        com::ComPtr<IPeakFitConstraintCollection> cns = constraintsOf(fitted[e.peak].get());
        LONG count = 0;
        com::check(cns->get_Count(&count));
        EXPECT_EQ(count, e.count) << e.peak;
    }
    com::ComPtr<IPeakFitConstraintCollection> cns = constraintsOf(fitted[1].get());
    com::ComPtr<IPeakFitConstraint> width;
    com::check(cns->get_Item(com::Variant(LONG(1)), width.put()));
    EnumPkParamTypes param{};
    com::check(width->get_PkParam(&param));
    EXPECT_EQ(param, PkFwhm) << "width comes before the Gaussian fraction";
    com::ComPtr<IPeak> master;
    com::check(width->get_MasterPeak(master.put()));
    // The constraint must point into the new group. A master left on the start group's first peak
    // would have the same values but be the wrong object.
    EXPECT_EQ(master.get(), fitted[0].get()) << "the master is the new first peak";
    EnumPkConstraintTypes relation{};
    com::check(width->get_RelationType(&relation));
    EXPECT_EQ(relation, PkPrmFraction);
    double constant = 0;
    com::check(width->get_ConstValue(&constant));
    EXPECT_EQ(constant, 1.0);

    // The start value of -1 differs from the expected 0, so the check passes only if the getter
    // really wrote 0. The high index below starts at -1 for the same reason.
    LONG iterations = -1;
    com::check(group->get_NumIterations(&iterations));
    EXPECT_EQ(iterations, 0);
    VARIANT_BOOL wasFitted = VARIANT_FALSE;
    com::check(group->get_WasFitted(&wasFitted));
    EXPECT_EQ(wasFitted, VARIANT_TRUE);
    double chisquare = -1;
    com::check(group->get_Chisquare(&chisquare));
    EXPECT_GT(chisquare, 0.0);
    EXPECT_LT(chisquare, 0.5);
    LONG low = 0, mid = 0, high = -1, npts = 0;
    com::check(group->get_LowBEIndex(&low));
    com::check(group->get_MidBEIndex(&mid));
    com::check(group->get_HighBEIndex(&high));
    com::check(group->get_Npts(&npts));
    EXPECT_EQ(low, Npts - 1);
    EXPECT_EQ(mid, 200);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(npts, Npts);
    EXPECT_EQ(compositeOf(group.get()).size(), size_t(Npts));
}

// Being in the spectrum's collection decides the outcome: such a group keeps its identity and gets
// new contents, and it is not added a second time, so the count stays at 1.
TEST_F(FitInterfaceTest, GroupOfThisSpectrumIsRefilledInPlace) {
    com::ComPtr<ICompositionGroup> group = startGroup();
    com::check(groupCollectionOf(m_spectrum.get())->Add(group.get()));
    const com::ComPtr<ICompositionGroup> original = group;
    ASSERT_EQ(fit(group), S_OK) << lastErrorText();
    EXPECT_EQ(group.get(), original.get());
    EXPECT_EQ(groupCount(), 1);
    com::ComPtr<IPeakList> peaks = peakListOf(group.get());
    ASSERT_EQ(countOf(peaks.get()), 3);
    EXPECT_EQ(read<VARIANT_BOOL>(peakAt(peaks.get(), 1).get(), &IPeak::get_IsFitted), VARIANT_TRUE)
        << "the start peaks were replaced by fitted ones";
    // Maximum and MaxOffset describe the composite, as the write-back left them.
    const std::vector<LONG> composite = compositeOf(group.get());
    // With several equal maxima this finds the first, so MaxOffset must be the lowest such
    // channel, counted from 0 at the high energy end.
    const auto top = std::max_element(composite.begin(), composite.end());
    LONG maximum = 0, offset = -1;
    com::check(group->get_Maximum(&maximum));
    com::check(group->get_MaxOffset(&offset));
    EXPECT_EQ(maximum, *top);
    EXPECT_EQ(offset, LONG(top - composite.begin()));
}

// A group that belongs to a different spectrum is only a source of start values. The result goes
// into a new group of the fitted spectrum, and the source keeps its peaks, its position values and
// its place in the other collection.
TEST_F(FitInterfaceTest, GroupOfAnotherSpectrumIsLeftAlone) {
    com::ComPtr<ISpectrumDataset> other = spectrumWith(descendingCounts(), FitLowBe, FitDBe, 1);
    com::ComPtr<ICompositionGroup> group = startGroup();
    com::check(groupCollectionOf(other.get())->Add(group.get()));
    const com::ComPtr<ICompositionGroup> original = group;
    ASSERT_EQ(fit(group), S_OK) << lastErrorText();
    EXPECT_NE(group.get(), original.get());
    EXPECT_EQ(groupCount(), 1);
    EXPECT_EQ(countOf(groupCollectionOf(other.get()).get()), 1);
    com::ComPtr<IPeakList> peaks = peakListOf(original.get());
    ASSERT_EQ(countOf(peaks.get()), 3);
    EXPECT_EQ(read<double>(peakAt(peaks.get(), 1).get(), &IPeak::get_Be), Starts[0].be);
    com::ComPtr<ISpectrumDataset> parent;
    com::check(group->get_Parent(parent.put()));
    // The parent is compared by implementation object, so the check does not depend on which
    // interface pointer get_Parent hands out.
    EXPECT_EQ(implOf(parent.get()), implOf(m_spectrum.get()));
}

// Covers the linear and the absent background, with and without averaged end points; Shirley has
// its own test below. Background, area and chi-square must all rest on the same type, so each is
// recomputed here from the counts.
TEST_F(FitInterfaceTest, FitUsesTheBackgroundTypeItRecords) {
    const std::vector<LONG> counts = descendingCounts();
    struct Case {
        EnumBackgroundType type;
        LONG ends;
    };
    for (const Case& c : {Case{BckLinear, 0}, Case{BckLinear, 2}, Case{BckNone, 0}}) {
        // Each case starts from the same random sequence, so its result does not depend on the
        // cases run before it.
        PKFIT::ResetRandomGenerator();
        com::ComPtr<ICompositionGroup> group = startGroup();
        ASSERT_EQ(fit(group, c.type, 200, c.ends), S_OK) << lastErrorText();
        // The region lists its indices as high, mid, low energy end, the reverse of the argument
        // order of PeakFitNonInteractive.
        const std::vector<int32_t> expected =
            CalculateBackground(counts, BackgroundRegion{0, 200, Npts - 1}, c.ends, c.type);
        const std::vector<LONG> background = groupBackground(group.get());
        EXPECT_EQ(background, std::vector<LONG>(expected.begin(), expected.end())) << c.type;

        // The area lies above that background, and the figure is measured against it.
        double area = 0;
        for (size_t i = 0; i < counts.size(); ++i)
            area += counts[i] - background[i];
        // Taking off half of each end point turns the plain sum into the trapezoid rule. For
        // heights 2, 4, 6 the sum is 12, and 12 - 0.5 * (2 + 6) = 8, which equals 3 + 5 for the
        // two strips.
        area -= 0.5 * ((counts.front() - background.front()) + (counts.back() - background.back()));
        double groupArea = 0;
        com::check(group->get_Area(&groupArea));
        EXPECT_NEAR(groupArea, area, 1e-6) << c.type;
        const std::vector<LONG> composite = compositeOf(group.get());
        double ssq = 0;
        // The difference is widened to double before it is squared, so a large residual cannot
        // overflow LONG.
        for (size_t i = 0; i < counts.size(); ++i)
            ssq += double(counts[i] - composite[i]) * double(counts[i] - composite[i]);
        double chisquare = 0;
        com::check(group->get_Chisquare(&chisquare));
        // The composite is read back in whole counts, so the figure is matched to 5 % and not
        // exactly.
        EXPECT_NEAR(chisquare, std::sqrt(ssq / area), 0.05 * chisquare) << c.type;
        EnumBackgroundType recorded{};
        com::check(group->get_BackgroundType(&recorded));
        EXPECT_EQ(recorded, c.type);
    }
}

// Builds a peak list directly from the same data and expects the fitted group to carry that list's
// background and area, not those of a separate calculation.
TEST_F(FitInterfaceTest, ShirleyFitUsesTheListsOwnBackground) {
    const std::vector<LONG> counts = descendingCounts();
    std::vector<int32_t> ascending(counts.rbegin(), counts.rend());
    // The list wants ascending energies, unlike the spectrum. The mid index needs no conversion
    // only because 200 is the centre of 401 channels: 400 - 200 = 200. Another mid index would
    // have to be mirrored.
    PKFIT::TPeakList list(ascending.data(), FitLowBe, Npts, FitDBe, 0, 200);
    std::vector<int32_t> expected(static_cast<size_t>(Npts));
    list.BackgroundAsLongs(expected, true);

    com::ComPtr<ICompositionGroup> group = startGroup();
    ASSERT_EQ(fit(group, BckShirley), S_OK) << lastErrorText();
    // The arrays are compared element by element, so the list has to deliver its background in the
    // spectrum's descending order although it was given ascending data.
    EXPECT_EQ(groupBackground(group.get()), std::vector<LONG>(expected.begin(), expected.end()));
    double area = 0;
    com::check(group->get_Area(&area));
    EXPECT_EQ(area, list.BckArea());
}

TEST_F(FitInterfaceTest, FitsFromAFreshGeneratorAreRepeatable) {
    auto figureOf = [this] {
        // Without the reset the second run would carry on in the random sequence where the first
        // one stopped.
        PKFIT::ResetRandomGenerator();
        com::ComPtr<ICompositionGroup> group = startGroup();
        // An ASSERT cannot stand here: it returns without a value, and this lambda returns a pair.
        EXPECT_EQ(fit(group), S_OK);
        double chisquare = 0;
        com::check(group->get_Chisquare(&chisquare));
        double be = 0;
        com::check(peakAt(peakListOf(group.get()).get(), 1)->get_Be(&be));
        return std::pair{chisquare, be};
    };
    const auto first = figureOf();
    const auto second = figureOf();
    // Compared exactly: the same start values and the same random sequence must give the same
    // bits.
    EXPECT_EQ(first, second);
}

// Mixes two invalid peaks, a valid one and a slave of an invalid one. The fit must gather the
// complaints about all of them instead of stopping at the first, and must then change nothing.
TEST_F(FitInterfaceTest, InvalidPeaksAndMissingMastersFailTheWholeFit) {
    com::ComPtr<ICompositionGroup> group = newGroup();
    com::ComPtr<IPeakList> peaks = peakListOf(group.get());
    // 250 eV lies below the region of 280 to 300 eV, so this peak is refused and cannot serve as a
    // master later.
    com::ComPtr<IPeak> outside = startPeak({"Far", 250.0, 1.2, 100.0, 80.0, 0.0});
    // At the region's first point, a narrow peak measures half a step.
    com::ComPtr<IPeak> narrow = startPeak({"Thin", FitLowBe, 0.01, 100.0, 80.0, 0.0});
    com::ComPtr<IPeak> good = startPeak({"Good", 286.0, 1.2, 100.0, 80.0, 0.0});
    com::ComPtr<IPeak> slave = startPeak({"Slave", 287.0, 1.2, 100.0, 80.0, 0.0});
    for (const auto& p : {outside, narrow, good, slave})
        com::check(peaks->Add(p.get()));
    addSlave(slave.get(), PkBe, outside.get(), PkBe, PkPrmDifference, 1.5);

    const com::ComPtr<ICompositionGroup> original = group;
    EXPECT_EQ(fit(group), E_FAIL);
    // One line per problem, in list order, and none for 'Good'. Numbers are printed with one
    // decimal, so a width of half a step, 0.025, appears as 0.0.
    EXPECT_EQ(lastErrorText(), "Peak 'Far' has invalid mean: 250.0\n"
                               "Peak 'Thin' has invalid width: 0.0\n"
                               "Unable to add constraint to peak 'Slave'. Unable to find master "
                               "peak 'Far'");
    EXPECT_EQ(group.get(), original.get()) << "Value is left as it was";
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(FitInterfaceTest, ListWithoutFreeParametersFails) {
    com::ComPtr<ICompositionGroup> group = newGroup();
    com::ComPtr<IPeak> peak = startPeak(Starts[0]);
    com::check(peakListOf(group.get())->Add(peak.get()));
    // These are all five parameters of the only peak, which leaves the fit nothing to vary.
    for (EnumPkParamTypes p : {PkHt, PkBe, PkFwhm, PkGaussPct, PkAsymmPct})
        addFixed(peak.get(), p);
    EXPECT_EQ(fit(group), E_FAIL);
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(FitInterfaceTest, NonInteractiveFitChecksItsArguments) {
    EXPECT_EQ(
        m_spectrum2->PeakFitNonInteractive(400, 200, 0, 0, BckShirley, VARIANT_FALSE, nullptr),
        E_POINTER);
    // The group argument supplies the start peaks, so a pointer to a null group is refused just
    // like a null pointer.
    ICompositionGroup* empty = nullptr;
    EXPECT_EQ(m_spectrum2->PeakFitNonInteractive(400, 200, 0, 0, BckShirley, VARIANT_FALSE, &empty),
              E_POINTER);
    struct Case {
        LONG low, mid, high, ends;
        // Kept as a LONG so that the table can hold 3, a value refused as a background type; it is
        // cast only at the call.
        LONG type;
    };
    // Each row breaks one rule of 0 <= high <= mid <= low < Npts, ends >= 0 and a known type. In
    // order: low past the last channel, high negative, mid beyond low, high beyond mid, ends
    // negative, type unknown.
    const Case cases[] = {
        {Npts, 200, 0, 0, BckShirley},  {400, 200, -1, 0, BckShirley}, {100, 200, 0, 0, BckShirley},
        {400, 200, 300, 0, BckShirley}, {400, 200, 0, -1, BckShirley}, {400, 200, 0, 0, 3},
    };
    for (const Case& c : cases) {
        com::ComPtr<ICompositionGroup> group = startGroup();
        // A borrowed pointer without a reference of its own. That is enough because a refused call
        // must leave the value alone, and group still owns the object.
        ICompositionGroup* value = group.get();
        EXPECT_EQ(m_spectrum2->PeakFitNonInteractive(c.low, c.mid, c.high, c.ends,
                                                     EnumBackgroundType(c.type), VARIANT_FALSE,
                                                     &value),
                  E_INVALIDARG)
            << c.low << " " << c.mid << " " << c.high;
        EXPECT_EQ(value, group.get());
    }
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(FitInterfaceTest, FitInAPartOfTheSpectrumRecordsItsRegion) {
    // Channels 20..330: 299 eV down to 283.5 eV.
    com::ComPtr<ICompositionGroup> group = startGroup();
    ICompositionGroup* value = group.detach();
    ASSERT_EQ(m_spectrum2->PeakFitNonInteractive(330, 100, 20, 1, BckShirley, VARIANT_TRUE, &value),
              S_OK)
        << lastErrorText();
    group = com::ComPtr<ICompositionGroup>::attach(value);
    LONG npts = 0;
    com::check(group->get_Npts(&npts));
    // Both ends belong to the region: 330 - 20 + 1 = 311. The envelope below has the same length,
    // so it covers the region and not the whole spectrum.
    EXPECT_EQ(npts, 311);
    VARIANT_BOOL mult = VARIANT_FALSE;
    com::check(group->get_MultFlag(&mult));
    EXPECT_EQ(mult, VARIANT_TRUE);
    LONG ends = 0;
    com::check(group->get_NumEndPtsAveraged(&ends));
    EXPECT_EQ(ends, 1);
    com::Variant envelope;
    com::check(peakAt(peakListOf(group.get()).get(), 1)->get_EnvelopeArray(&envelope));
    EXPECT_EQ(longsOf(envelope).size(), 311u);
    double be = 0;
    com::check(peakAt(peakListOf(group.get()).get(), 1)->get_Be(&be));
    // One channel of tolerance, wider than in the fit of the whole spectrum: the region ends at
    // 283.5 eV, only 1.3 eV below this peak.
    EXPECT_NEAR(be, Truth[0].mean, 0.05);
}

// ---- PeakFitFromDescriptors --------------------------------------------------------------------

com::ComPtr<IPeakDescriptorCollection> descriptorsOf(const std::vector<PeakDescriptorRecord>& r) {
    com::ComObject<TPeakDescriptorCollectionImpl>* impl = nullptr;
    com::check(com::ComObject<TPeakDescriptorCollectionImpl>::CreateInstance(&impl));
    com::ComPtr<IPeakDescriptorCollection> collection(impl);
    com::check(impl->fillFromSearch(r));
    return collection;
}

// The high index belongs to the high energy end and so is normally the smaller channel number, as
// in 200 and 380.
PeakDescriptorRecord descriptor(double mean, double fwhm, double height, int32_t high,
                                int32_t low) {
    PeakDescriptorRecord r;
    r.Mean = mean;
    r.Fwhm = fwhm;
    r.Height = height;
    r.HighIndex = high;
    r.LowIndex = low;
    return r;
}

// Descriptors carry no Gaussian share or asymmetry. The fit supplies 80 % and 0 itself and fixes
// both, which the constraint checks at the end confirm.
TEST_F(FitInterfaceTest, DescriptorFitAddsAGroupOfFixedShapePeaks) {
    // Channels 120..380 hold the three peaks (294 eV down to 281 eV).
    auto collection = descriptorsOf({descriptor(284.9, 1.1, 2500, 200, 380),
                                     descriptor(286.2, 1.1, 1000, 180, 330),
                                     descriptor(289.0, 1.3, 650, 120, 300)});
    com::ComPtr<ICompositionGroup> group;
    ASSERT_EQ(m_spectrum->PeakFitFromDescriptors(collection.get(), group.put()), S_OK)
        << lastErrorText();
    ASSERT_TRUE(group);
    EXPECT_EQ(groupCount(), 1);
    LONG low = 0, mid = 0, high = 0;
    com::check(group->get_LowBEIndex(&low));
    com::check(group->get_MidBEIndex(&mid));
    com::check(group->get_HighBEIndex(&high));
    // The fitted region is the union of the descriptors' intervals: the largest low index of 380,
    // 330 and 300, and the smallest high index of 200, 180 and 120. The mid index is set to the
    // high end.
    EXPECT_EQ(low, 380);
    EXPECT_EQ(mid, 120);
    EXPECT_EQ(high, 120);
    EnumBackgroundType type{};
    com::check(group->get_BackgroundType(&type));
    EXPECT_EQ(type, BckShirley);

    com::ComPtr<IPeakList> peaks = peakListOf(group.get());
    ASSERT_EQ(countOf(peaks.get()), 3);
    for (LONG i = 1; i <= 3; ++i) {
        com::ComPtr<IPeak> p = peakAt(peaks.get(), i);
        EXPECT_EQ(read<double>(p.get(), &IPeak::get_GaussPct), 80.0);
        EXPECT_EQ(read<double>(p.get(), &IPeak::get_AsymmPct), 0.0);
        EXPECT_NEAR(read<double>(p.get(), &IPeak::get_Be), Truth[size_t(i - 1)].mean, 0.05);
        com::ComPtr<IPeakFitConstraintCollection> cns = constraintsOf(p.get());
        LONG count = 0;
        com::check(cns->get_Count(&count));
        ASSERT_EQ(count, 2);
        const EnumPkParamTypes order[] = {PkGaussPct, PkAsymmPct};
        for (LONG k = 1; k <= 2; ++k) {
            com::ComPtr<IPeakFitConstraint> c;
            com::check(cns->get_Item(com::Variant(k), c.put()));
            VARIANT_BOOL fixed = VARIANT_FALSE;
            EnumPkParamTypes param{};
            com::check(c->get_IsFixed(&fixed));
            com::check(c->get_PkParam(&param));
            EXPECT_EQ(fixed, VARIANT_TRUE);
            EXPECT_EQ(param, order[k - 1]);
        }
    }
}

TEST_F(FitInterfaceTest, DescriptorFitWithoutDescriptorsAddsNothing) {
    auto collection = descriptorsOf({});
    com::ComPtr<ICompositionGroup> group = newGroup();
    // The variable starts with a group in it, so a null afterwards shows that the call cleared it
    // and did not just leave it untouched.
    ICompositionGroup* value = group.copy();
    EXPECT_EQ(m_spectrum->PeakFitFromDescriptors(collection.get(), &value), S_OK);
    EXPECT_EQ(value, nullptr) << "emptied before the work";
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(FitInterfaceTest, DescriptorFitChecksItsArguments) {
    com::ComPtr<ICompositionGroup> group;
    EXPECT_EQ(m_spectrum->PeakFitFromDescriptors(nullptr, group.put()), E_INVALIDARG);
    auto collection = descriptorsOf({descriptor(285.0, 1.2, 100, 10, 300)});
    EXPECT_EQ(m_spectrum->PeakFitFromDescriptors(collection.get(), nullptr), E_POINTER);
    // The three bad intervals are a low index one past the last channel, a negative high index,
    // and a high index beyond the low one. Unlike a null collection, they are reported as an
    // exception with a text.
    for (const auto& bad :
         {descriptor(285.0, 1.2, 100, 10, Npts), descriptor(285.0, 1.2, 100, -1, 300),
          descriptor(285.0, 1.2, 100, 300, 10)}) {
        auto invalid = descriptorsOf({bad});
        com::ComPtr<ICompositionGroup> none;
        EXPECT_EQ(m_spectrum->PeakFitFromDescriptors(invalid.get(), none.put()), DISP_E_EXCEPTION);
        EXPECT_EQ(lastErrorText(),
                  "PeakFitFromDescriptors: Invalid intervals of input peak parameters");
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(FitInterfaceTest, AllocationFailureOfTheSimplexIsReportedAtTheBoundary) {
    // 15447 peaks of three free parameters: a simplex of 46342 x 46341 doubles is more than the
    // numeric utilities allocate. The failure is the member's error; the process carries on.
    const std::vector<PeakDescriptorRecord> records(15447, descriptor(285.0, 1.2, 100, 0, 400));
    auto collection = descriptorsOf(records);
    com::ComPtr<ICompositionGroup> group;
    EXPECT_EQ(m_spectrum->PeakFitFromDescriptors(collection.get(), group.put()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "allocation failure 2 in matrix()");
    EXPECT_FALSE(group);
    EXPECT_EQ(groupCount(), 0);
    EXPECT_EQ(PKFIT::FitManager::Current(), nullptr) << "the fit manager was released";
}

// ---- Association types -------------------------------------------------------------------------

TEST(FitInterfaceHolderTest, LastHolderDestroysThePeakUnlessItWasDetached) {
    auto make = [] {
        return std::make_unique<PKFIT::Peak>(285.0, 1.2, 100.0, 80.0, 0.0, 280.0, 0.05, 11, "P");
    };
    TPeakVector peaks;
    {
        // This holder ends with the block, so the peak can outlive it only through the copy in the
        // vector.
        TPeakHolder holder(make());
        peaks.push_back(holder);
        EXPECT_EQ(peaks[0].get(), holder.get());
    }
    EXPECT_EQ(peaks[0]->PeakName(), "P") << "a copy keeps the peak alive";

    TPeakHolder shared = peaks[0];
    std::unique_ptr<PKFIT::Peak> taken = shared.Detach();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken.get(), peaks[0].get()) << "every holder still reads the detached peak";
    // The detached state is shared by all copies: the peak was taken through another holder, and
    // this one has nothing left to give.
    EXPECT_FALSE(peaks[0].Detach()) << "detached once";
    // The holder named shared still exists. At the end of the test taken is destroyed first and
    // shared after it, so a holder that still owned the peak would delete it twice.
    peaks.clear();
    EXPECT_EQ(taken->PeakName(), "P") << "the holders no longer own it";
}

} // namespace
} // namespace mirl::testing
