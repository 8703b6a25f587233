#include "DataRed/PkListClone/FitManager.h"

#include "DataRed/PkListClone/AnnealSimplex.h"
#include "DataRed/PkListClone/tests/FitTestSupport.h"
#include "common/Exception.h"
#include "platform/ui/ScriptedMessageService.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace PKFIT::testing {
namespace {

constexpr double FitStart = 280.0;
constexpr double FitStep = 0.05;
constexpr int32_t FitNpts = 401;

std::string exceptionText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no exception";
}

// A C 1s-like region: three peaks of 80 % Gaussian, the second as wide as the first, on a
// Shirley step from 200 to 600 counts.
const std::vector<TrueShape> Truth = {
    {284.8, 1.20, 3000.0, 0.8},
    {286.3, 1.20, 1200.0, 0.8},
    {288.9, 1.45, 700.0, 0.8},
};

struct FitRegion {
    FitRegion()
        : counts(syntheticRegion(Truth, FitStart, FitStep, FitNpts, 200.0, 600.0)),
          list(counts.data(), FitStart, FitNpts, FitStep, 0, 0) {}

    Peak* add(double mean, double width, double height, double gaussPct = 80.0,
              const char* name = "") {
        auto peak = std::make_unique<Peak>(mean, width, height, gaussPct, 0.0, FitStart, FitStep,
                                           FitNpts, name);
        Peak* raw = peak.get();
        list.Add(std::move(peak));
        return raw;
    }

    std::vector<int32_t> counts;
    TPeakList list;
};

double trueArea(const TrueShape& s) {
    double area = 0.0;
    for (int32_t i = 0; i < FitNpts; ++i)
        area += pseudoVoigt(s, FitStart + i * FitStep);
    return area;
}

TEST(PkfitFitManagerTest, BindRefusesNullLockedAndFixedLists) {
    FitRegion r;
    FitManager m;
    EXPECT_FALSE(m.Bind(nullptr));
    EXPECT_FALSE(m.Bind(&r.list)) << "no peaks, no free parameter";
    Peak* p = r.add(285.0, 1.2, 1000.0);
    for (int t = ptMean; t <= ptAsymm; ++t)
        ASSERT_TRUE(p->FixParam(t));
    EXPECT_FALSE(m.Bind(&r.list)) << "every parameter fixed";
    p->FreeParam(ptMean);
    ASSERT_TRUE(r.list.Lock(NonInteractiveFitToken));
    EXPECT_FALSE(m.Bind(&r.list)) << "held by another user";
    ASSERT_TRUE(r.list.Unlock(NonInteractiveFitToken));
    EXPECT_TRUE(m.Bind(&r.list));
    EXPECT_EQ(m.FNdim(), 1);
    EXPECT_FALSE(m.Bind(&r.list)) << "already bound";
}

TEST(PkfitFitManagerTest, BindTakesFreeParametersPeakByPeakAsymmetryBeforeGauss) {
    FitRegion r;
    Peak* a = r.add(285.0, 1.2, 1000.0);
    Peak* b = r.add(286.0, 1.2, 500.0);
    ASSERT_TRUE(a->FixParam(ptHeight));
    ASSERT_TRUE(b->ConstrainParam(ptWidth, a, ptWidth, RelationFraction, 1.0));
    FitManager m;
    ASSERT_TRUE(m.Bind(&r.list));
    EXPECT_EQ(m.FNdim(), 8);
    EXPECT_EQ(m.FPklist(), &r.list);
    ASSERT_NE(m.FParams(), nullptr);
    EXPECT_EQ(m.FParams()->Capacity(), 8);
    const PkParam* expected[] = {a->Param(ptMean),  a->Param(ptWidth), a->Param(ptAsymm),
                                 a->Param(ptGauss), b->Param(ptMean),  b->Param(ptHeight),
                                 b->Param(ptAsymm), b->Param(ptGauss)};
    for (int32_t j = 0; j < 8; ++j)
        EXPECT_EQ((*m.FParams())[j], expected[j]) << j;
    EXPECT_EQ(r.list.Owner(), reinterpret_cast<TLockToken>(&m));
    EXPECT_EQ(FitManager::Current(), &m);

    m.Unbind();
    EXPECT_EQ(r.list.Owner(), 0u);
    EXPECT_EQ(m.FNdim(), 0);
    EXPECT_EQ(m.FPklist(), nullptr);
    EXPECT_EQ(m.FParams(), nullptr);
    EXPECT_EQ(FitManager::Current(), nullptr);
}

TEST(PkfitFitManagerTest, UnboundManagerIsImproperlyInitialized) {
    FitManager m;
    const std::vector<double> point = {1.0};
    EXPECT_EQ(exceptionText([&] { m.Evaluate(point, true); }),
              "Fit Manager improperly initialized");
    ASSERT_EQ(FitManager::Current(), nullptr);
    EXPECT_EQ(exceptionText([&] { FitObjective(point); }), "Fit Manager improperly initialized");

    auto boxes = std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scoped(boxes);
    EXPECT_EQ(exceptionText([&] { m.Anneal(); }), "Fit Manager improperly initialized");
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_NE(boxes->questions()[0].text.find("p!=0 && FNdim>0 && FPklist!=0 && FParams!=0"),
              std::string::npos);
}

TEST(PkfitFitManagerTest, EvaluateComputesAtThePointAndRestoresTheParameters) {
    FitRegion r;
    Peak* a = r.add(284.8, 1.2, 3000.0);
    for (int t : {ptHeight, ptWidth, ptGauss, ptAsymm})
        ASSERT_TRUE(a->FixParam(t));
    FitManager m;
    ASSERT_TRUE(m.Bind(&r.list));
    r.list.SetConstraintsActive(true);
    const std::vector<double> point = {285.0};
    const double value = m.Evaluate(point, true);
    EXPECT_DOUBLE_EQ(a->Mean(), 284.8) << "restored";
    EXPECT_TRUE(r.list.Dirty());
    EXPECT_EQ(m.Evaluations(), 1);
    a->Param(ptMean)->ValueRef() = 285.0;
    EXPECT_DOUBLE_EQ(value, r.list.SumOfSquares());
    EXPECT_THROW(m.Evaluate(std::vector<double>{1.0, 2.0}, true), Exception);
}

TEST(PkfitFitManagerTest, MeanOutsideTheRegionMultipliesTheSumOfSquares) {
    struct Case {
        double mean;
        double factor;
    };
    const Case cases[] = {
        {FitStart - 0.2, 6.0},
        {FitStart + (FitNpts - 1) * FitStep + 0.1, 3.5},
        {FitStart + 1.0, 1.0},
    };
    for (const Case& c : cases) {
        FitRegion r;
        r.add(c.mean, 1.2, 500.0);
        FitManager m;
        ASSERT_TRUE(m.Bind(&r.list));
        std::vector<double> point;
        for (int32_t j = 0; j < m.FNdim(); ++j)
            point.push_back((*m.FParams())[j]->GetValue());
        const double plain = m.Evaluate(point, false);
        EXPECT_NEAR(m.Evaluate(point, true), plain * c.factor, plain * 1e-12) << c.mean;
    }
}

TEST(PkfitFitManagerTest, RestoreParamsPutsTheStampedValuesBack) {
    FitRegion r;
    Peak* a = r.add(284.8, 1.2, 3000.0);
    FitManager m;
    m.StampParams();
    EXPECT_TRUE(m.Stamps().empty()) << "unbound";
    ASSERT_TRUE(m.Bind(&r.list));
    m.StampParams();
    ASSERT_EQ(m.Stamps().size(), 5u);
    a->Param(ptMean)->ValueRef() = 290.0;
    a->Param(ptWidth)->ValueRef() = 3.0;
    r.list.SetConstraintsActive(true);
    a->FixParam(ptMean);
    m.RestoreParams();
    EXPECT_DOUBLE_EQ(a->Mean(), 284.8) << "restored past the constraint checks";
    EXPECT_DOUBLE_EQ(a->Width(), 1.2);
    EXPECT_TRUE(a->Dirty());
}

TEST(PkfitFitManagerTest, AnnealRecoversKnownPeaksWithConstraintsHonoured) {
    FreshGenerator fresh;
    FitRegion r;
    Peak* p1 = r.add(284.5, 1.0, 2500.0, 80.0, "C-C");
    Peak* p2 = r.add(286.6, 1.0, 1000.0, 80.0, "C-O");
    Peak* p3 = r.add(289.2, 1.2, 900.0, 80.0, "O-C=O");
    for (Peak* p : {p1, p2, p3}) {
        ASSERT_TRUE(p->FixParam(ptGauss));
        ASSERT_TRUE(p->FixParam(ptAsymm));
    }
    ASSERT_TRUE(p2->ConstrainParam(ptWidth, p1, ptWidth, RelationFraction, 1.0));
    r.list.SetConstraintsActive(true);
    const double startFigure = r.list.FitFigure();
    FitManager m;
    ASSERT_TRUE(m.Bind(&r.list));
    ASSERT_EQ(m.FNdim(), 8);
    int progress = 0;
    m.OnFitProgress = [&](FitManager* sender, TPeakList* pkList, bool& stop) {
        EXPECT_EQ(sender, &m);
        EXPECT_EQ(pkList, &r.list);
        EXPECT_FALSE(stop);
        ++progress;
    };
    const double figure = m.Anneal();
    EXPECT_GE(progress, 9) << "eight levels and at least one quench pass";
    EXPECT_LE(progress, 8 + 80);
    EXPECT_DOUBLE_EQ(figure, r.list.FitFigure());

    Peak* fitted[] = {p1, p2, p3};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(fitted[k]->Mean(), Truth[k].mean, 0.005) << k;
        const double area = trueArea(Truth[k]);
        EXPECT_NEAR(fitted[k]->CurveArea(), area, area * 0.01) << k;
        EXPECT_DOUBLE_EQ(fitted[k]->GaussPct(), 80.0) << "fixed";
        EXPECT_DOUBLE_EQ(fitted[k]->AsymmPct(), 0.0) << "fixed";
    }
    EXPECT_DOUBLE_EQ(p2->Width(), p1->Width()) << "slaved";
    EXPECT_DOUBLE_EQ(p2->Param(ptWidth)->StoredValue(), p1->Width()) << "materialised";
    EXPECT_LT(figure, startFigure / 10);
    m.Unbind();
    r.list.SetConstraintsActive(false);
    EXPECT_DOUBLE_EQ(p2->Width(), p1->Width()) << "the slave keeps its value after the fit";
}

// A two-peak fit from a fresh generator: its figure and final parameters.
std::vector<double> twoPeakFit(int64_t* evaluations = nullptr) {
    FitRegion r;
    r.add(284.6, 1.1, 2600.0);
    r.add(286.5, 1.1, 1000.0);
    for (const auto& p : r.list.Peaks()) {
        p->FixParam(ptGauss);
        p->FixParam(ptAsymm);
    }
    r.list.SetConstraintsActive(true);
    FitManager m;
    EXPECT_TRUE(m.Bind(&r.list));
    std::vector<double> out = {m.Anneal()};
    for (const auto& p : r.list.Peaks())
        out.insert(out.end(), {p->Mean(), p->Height(), p->Width()});
    if (evaluations)
        *evaluations = m.Evaluations();
    return out;
}

TEST(PkfitFitManagerTest, FitsAreDeterministicFromAFreshGeneratorAndContinueTheSequence) {
    FreshGenerator fresh;
    const auto first = twoPeakFit();
    EXPECT_EQ(RandomSeed(), 1) << "nothing reseeds between fits";
    const auto second = twoPeakFit();
    ResetRandomGenerator();
    const auto replay = twoPeakFit();
    EXPECT_EQ(first, replay);
    EXPECT_NE(first, second) << "the second fit continues the sequence";
}

TEST(PkfitFitManagerTest, StopAtTheFirstLevelEndsTheFitWithTheCurrentFigure) {
    FreshGenerator fresh;
    int64_t fullEvaluations = 0;
    twoPeakFit(&fullEvaluations);

    FitRegion r;
    r.add(284.6, 1.1, 2600.0);
    r.add(286.5, 1.1, 1000.0);
    for (const auto& p : r.list.Peaks()) {
        p->FixParam(ptGauss);
        p->FixParam(ptAsymm);
    }
    r.list.SetConstraintsActive(true);
    FitManager m;
    ASSERT_TRUE(m.Bind(&r.list));
    const int32_t n = m.FNdim();
    int progress = 0;
    double figureAtStop = -1.0;
    m.OnFitProgress = [&](FitManager*, TPeakList* list, bool& stop) {
        ++progress;
        stop = true;
        figureAtStop = list->FitFigure();
    };
    const double figure = m.Anneal();
    EXPECT_EQ(progress, 1);
    EXPECT_DOUBLE_EQ(figure, figureAtStop);
    // The start (1 + n + 1 evaluations), at most five runs of at most budget 10 (six trial
    // steps of two moves, shrinks of n each), and the level's closing evaluation.
    const int64_t bound = 1 + (n + 1) + 5 * 6 * (2 + n) + 1;
    EXPECT_LE(m.Evaluations(), bound);
    EXPECT_LT(m.Evaluations(), fullEvaluations);
    EXPECT_GT(m.Evaluations(), n + 2);
}

// The fit variables' current values.
std::vector<double> currentPoint(const FitManager& m) {
    std::vector<double> point;
    for (int32_t j = 0; j < m.FNdim(); ++j)
        point.push_back((*m.FParams())[j]->GetValue());
    return point;
}

TEST(PkfitFitManagerTest, TheFitEndsAtTheMinimumOfItsObjectiveAndAFitFromThereStays) {
    FreshGenerator fresh;
    FitRegion r;
    r.add(284.5, 1.0, 2500.0, 70.0);
    r.add(286.6, 1.0, 1000.0, 70.0);
    r.add(289.2, 1.2, 900.0, 70.0);
    for (const auto& p : r.list.Peaks())
        ASSERT_TRUE(p->FixParam(ptAsymm));
    r.list.SetConstraintsActive(true);
    FitManager m;
    ASSERT_TRUE(m.Bind(&r.list));
    ASSERT_EQ(m.FNdim(), 12);
    const double figure = m.Anneal();

    // A second refinement from the fit's result finds nothing more to gain.
    std::vector<double> point = currentPoint(m);
    const double minimum = m.Evaluate(point, true);
    EXPECT_DOUBLE_EQ(figure, std::sqrt(minimum / r.list.BckArea())) << "the final point's figure";
    const std::vector<double> fitted = point;
    const double refined = m.Refine(point);
    EXPECT_LE(refined, minimum);
    EXPECT_GT(refined, minimum * (1 - 1e-9));
    for (size_t j = 0; j < point.size(); ++j)
        EXPECT_NEAR(point[j], fitted[j], 1e-6 * std::max(1.0, std::fabs(fitted[j]))) << j;

    // A whole fit started at the minimum ends there.
    EXPECT_LE(m.Anneal(), figure * (1 + 1e-9));
    EXPECT_LE(m.Evaluate(currentPoint(m), true), minimum * (1 + 1e-9));
}

TEST(PkfitFitManagerTest, RefineLeavesAPointItCannotImproveAsItCame) {
    // Fewer points than fit variables: nothing to refine.
    const std::vector<int32_t> counts = {100, 300, 120};
    TPeakList list(counts.data(), 284.0, 3, 0.5, 0, 0);
    list.Add(std::make_unique<Peak>(284.5, 1.0, 200.0, 50.0, 10.0, 284.0, 0.5, 3, "a"));
    list.SetConstraintsActive(true);
    FitManager m;
    ASSERT_TRUE(m.Bind(&list));
    ASSERT_EQ(m.FNdim(), 5);
    std::vector<double> point = currentPoint(m);
    const std::vector<double> before = point;
    EXPECT_DOUBLE_EQ(m.Refine(point), m.Evaluate(before, true));
    EXPECT_EQ(point, before);
    std::vector<double> wrongSize(2, 0.0);
    EXPECT_EQ(exceptionText([&] { m.Refine(wrongSize); }),
              "Fit point does not match the fit variables");
}

TEST(PkfitFitManagerTest, ZeroStartValueRunsTheWholeFitWithoutFluctuation) {
    // Flat counts and a Gaussian far below the region: the sum of squares is exactly 0, so T0 = 0.
    const std::vector<int32_t> flat(101, 150);
    auto run = [&](int skipDraws, std::vector<double>& temperatures) {
        ResetRandomGenerator();
        for (int i = 0; i < skipDraws; ++i)
            UniformRandom(RandomSeed());
        TPeakList list(flat.data(), FitStart, 101, FitStep, 0, 0);
        list.Add(std::make_unique<Peak>(100.0, 1.0, 50.0, 100.0, 0.0, FitStart, FitStep, 101, ""));
        list.Items(0)->FixParam(ptGauss);
        list.SetConstraintsActive(true);
        FitManager m;
        EXPECT_TRUE(m.Bind(&list));
        m.OnFitProgress = [&](FitManager*, TPeakList*, bool&) {
            temperatures.push_back(AnnealTemperature());
        };
        const double figure = m.Anneal();
        EXPECT_EQ(figure, 0.0);
        return std::vector<double>{list.Items(0)->Mean(), list.Items(0)->Height(),
                                   list.Items(0)->Width(), list.Items(0)->AsymmPct()};
    };
    std::vector<double> ta, tb;
    const auto a = run(0, ta);
    const auto b = run(11, tb);
    EXPECT_EQ(a, b) << "no draw changes the fit";
    EXPECT_EQ(ta.size(), 8u + 80u) << "no pass ends by the spread test when every value is 0";
    for (double t : ta)
        EXPECT_EQ(t, 0.0);
    ResetRandomGenerator();
}

TEST(PkfitFitManagerTest, DestroyingABoundManagerFreesTheList) {
    FitRegion r;
    r.add(285.0, 1.2, 1000.0);
    {
        FitManager m;
        ASSERT_TRUE(m.Bind(&r.list));
    }
    EXPECT_EQ(r.list.Owner(), 0u);
    EXPECT_EQ(FitManager::Current(), nullptr);
}

} // namespace
} // namespace PKFIT::testing
