// SimplexOptimizer as its clients meet it: libVeltroSetup.so registered in a registry of the
// test's own, the object created by ProgID, its score asked for through a sink of
// ISimplexOptimizerEvents.
#include "VtSetup/interfaces/VeltroSetup.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/com/EventSink.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// COM keeps one error object per thread, so this has to be called straight after the failing call,
// before another one replaces the text.
std::string lastError() {
    return com::takeErrorInfo().description;
}

// A two-dimensional VT_R8 array of rows x columns with the given lower bounds.
com::Variant doubleMatrix(const std::vector<std::vector<double>>& rows, LONG lower1 = 0,
                          LONG lower2 = 0) {
    // The width is taken from the first row, so the rows must be equally long; no rows give 0
    // columns.
    const ULONG columns = rows.empty() ? 0 : ULONG(rows.front().size());
    const SAFEARRAYBOUND bounds[2] = {{ULONG(rows.size()), lower1}, {columns, lower2}};
    SAFEARRAY* psa = SafeArrayCreate(VT_R8, 2, bounds);
    for (LONG i = 0; i < LONG(rows.size()); ++i)
        for (LONG j = 0; j < LONG(columns); ++j) {
            // index[0] belongs to bounds[0], the rows, and index[1] to the columns. With both
            // lower bounds 1, row 0 and column 1 are stored at {1, 2}.
            const LONG index[2] = {lower1 + i, lower2 + j};
            SafeArrayPutElement(psa, index, &rows[std::size_t(i)][std::size_t(j)]);
        }
    return com::Variant::fromArray(psa);
}

// `lower` moves only the index of the first element; the values and their order stay the same.
com::Variant doubleVector(const std::vector<double>& values, LONG lower = 0) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, lower, ULONG(values.size()));
    for (LONG i = 0; i < LONG(values.size()); ++i) {
        const LONG index = lower + i;
        SafeArrayPutElement(psa, &index, &values[std::size_t(i)]);
    }
    return com::Variant::fromArray(psa);
}

// Reads both the point that comes with an event and the best point from Minimize, and expects
// either to be an array of doubles counted from 1. The start values 0 and -1 leave the loop empty
// if the bounds cannot be read.
std::vector<double> doublesOf(const VARIANT& v) {
    EXPECT_EQ(v.vt, VT_ARRAY | VT_R8);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    EXPECT_EQ(lower, 1);
    std::vector<double> out;
    for (LONG i = lower; i <= upper; ++i) {
        double x = 0;
        SafeArrayGetElement(v.parray, &i, &x);
        out.push_back(x);
    }
    return out;
}

// The library must be registered before the object is created, because the ProgID is resolved
// through the registry. m_calls counts the events that reached a handler, to be compared with the
// number the optimizer reports.
class SimplexOptimizerTest : public ::testing::Test {
protected:
    SimplexOptimizerTest() {
        testsupport::registerServers({"libVeltroSetup.so"});
        m_optimizer = com::createInstance<ISimplexOptimizer>("VeltroSetup.SimplexOptimizer");
    }

    // A sink computing f at the event's point.
    com::Connection connect(std::function<double(const std::vector<double>&)> f) {
        // The handler holds `this` and counts into the fixture, so the connection must end before
        // the fixture does. The tests keep it in a local variable, which goes first.
        auto sink = com::EventSink::create(ISimplexOptimizerEvents::info());
        sink->on("RecalculateScore", [this, f = std::move(f)](com::EventArgs& args) {
            ++m_calls;
            // Argument 0 is the point to be valued; the score goes back as the result of the
            // event.
            args.setResult(com::Variant(f(doublesOf(args.raw(0)))));
        });
        return sink->advise(m_optimizer.get());
    }

    testsupport::ScopedRegistry m_registry;
    com::ComPtr<ISimplexOptimizer> m_optimizer;
    int m_calls = 0;
};

double rosenbrockOfPoint(const std::vector<double>& x) {
    return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
}

TEST_F(SimplexOptimizerTest, MinimizesRosenbrockThroughItsClient) {
    const auto connection = connect(rosenbrockOfPoint);
    LONG n = 0;
    ASSERT_EQ(m_optimizer->get_nDims(&n), S_OK);
    // -1 stands for no simplex yet; the dimension is known only after SetVertices.
    EXPECT_EQ(n, -1);
    double tolerance = 0;
    ASSERT_EQ(m_optimizer->get_Tolerance(&tolerance), S_OK);
    EXPECT_EQ(tolerance, 0.001);
    ASSERT_EQ(m_optimizer->put_Tolerance(1e-12), S_OK);
    const std::vector<std::vector<double>> start = {{-1.2, 1.0}, {-1.0, 1.0}, {-1.2, 1.2}};
    // Row i of the matrix and element i of the vector belong together. Three rows of two columns
    // make a simplex of dimension 2.
    ASSERT_EQ(m_optimizer->SetVertices(
                  doubleMatrix(start, 1, 1),
                  doubleVector({rosenbrockOfPoint(start[0]), rosenbrockOfPoint(start[1]),
                                rosenbrockOfPoint(start[2])},
                               1)),
              S_OK)
        << lastError();
    ASSERT_EQ(m_optimizer->get_nDims(&n), S_OK);
    EXPECT_EQ(n, 2);
    double score = -1;
    // Goes in as the budget of evaluations and comes back as the number made.
    INT iterations = 5000;
    // Starts out holding a string, to show that Minimize replaces whatever the caller's variant
    // contained.
    com::Variant parameters("stale");
    ASSERT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), S_OK) << lastError();
    EXPECT_EQ(iterations, m_calls) << "the evaluations made";
    EXPECT_LT(iterations, 5000);
    const std::vector<double> best = doublesOf(parameters);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_NEAR(best[0], 1.0, 1e-3);
    EXPECT_NEAR(best[1], 1.0, 2e-3);
    EXPECT_LT(score, 1e-6);
}

// The handler's error has to travel through the event back to the caller of Minimize, with both
// its code and its text. The first failure ends the run, hence a single call.
TEST_F(SimplexOptimizerTest, AFailingHandlerFailsTheMinimizationWithItsError) {
    auto sink = com::EventSink::create(ISimplexOptimizerEvents::info());
    sink->on("RecalculateScore", [&](com::EventArgs&) {
        ++m_calls;
        throw com::Error(E_FAIL, "the client cannot evaluate this point");
    });
    const auto connection = sink->advise(m_optimizer.get());
    ASSERT_EQ(m_optimizer->SetVertices(doubleMatrix({{0}, {1}}), doubleVector({10, 5})), S_OK);
    double score = -1;
    INT iterations = 200;
    com::Variant parameters;
    EXPECT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), E_FAIL);
    EXPECT_EQ(lastError(), "the client cannot evaluate this point");
    EXPECT_EQ(m_calls, 1);
    EXPECT_EQ(iterations, 200) << "nothing is written on failure";
}

// The handler runs but sets no result. The optimizer must not take the missing answer for a score
// of 0, which would look like an excellent point, so it fails with a message of its own.
TEST_F(SimplexOptimizerTest, AnUnansweredEventFailsTheMinimization) {
    auto sink = com::EventSink::create(ISimplexOptimizerEvents::info());
    sink->on("RecalculateScore", [&](com::EventArgs&) { ++m_calls; });
    const auto connection = sink->advise(m_optimizer.get());
    ASSERT_EQ(m_optimizer->SetVertices(doubleMatrix({{0}, {1}}), doubleVector({10, 5})), S_OK);
    double score = -1;
    INT iterations = 200;
    com::Variant parameters;
    EXPECT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "SimplexOptimizer: RecalculateScore was not answered with a score");
}

// The start scores match the handler's function: f(0) = 10 and f(1) = 5. The budget limits when a
// new step may begin, so one step is made even at 0, and the result is at least as good as 5.
TEST_F(SimplexOptimizerTest, ABudgetOfZeroMakesOneStepAndCountsIt) {
    const auto connection =
        connect([](const std::vector<double>& x) { return std::pow(x[0] - 3, 2) + 1; });
    ASSERT_EQ(m_optimizer->SetVertices(doubleMatrix({{0}, {1}}), doubleVector({10, 5})), S_OK);
    double score = -1;
    INT iterations = 0;
    com::Variant parameters;
    ASSERT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), S_OK) << lastError();
    EXPECT_EQ(iterations, m_calls);
    EXPECT_GE(iterations, 1);
    EXPECT_LE(score, 5.0);
}

TEST_F(SimplexOptimizerTest, SetVerticesRefusesBadShapesAndKeepsThePreviousSimplex) {
    // A valid simplex of dimension 2 goes in first, so that the checks in the loop can tell a kept
    // simplex from one that was cleared or half replaced.
    ASSERT_EQ(
        m_optimizer->SetVertices(doubleMatrix({{0, 0}, {1, 0}, {0, 1}}), doubleVector({1, 2, 3})),
        S_OK);
    struct ShapeCase {
        com::Variant values, scores;
        const char* message;
    };
    com::Variant text("not an array");
    // The cases go from the kind of argument to the sizes. Four rows with three scores do not
    // match; three rows of three columns do match their scores, but dimension 3 needs four
    // vertices. A single vertex is refused for its dimension, before the vertex count is
    // considered.
    const ShapeCase cases[] = {
        {text, doubleVector({1, 2}),
         "SimplexOptimizer: Vertices Values must be 2 dimensional array and Scores a 1 "
         "dimensional array"},
        {doubleVector({1, 2}), doubleVector({1, 2}),
         "SimplexOptimizer: Vertices Values arg must be 2 dimensional array"},
        {doubleMatrix({{0}, {1}}), doubleMatrix({{0}, {1}}),
         "SimplexOptimizer: Vertices Scores arg must be 1 dimensional array"},
        {doubleMatrix({{0}}), doubleVector({1}),
         "SimplexOptimizer::Vertices: dimension must be at least 1"},
        {doubleMatrix({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), doubleVector({1, 2, 3}),
         "SimplexOptimizer::Vertices: Incompatible array sizes"},
        {doubleMatrix({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), doubleVector({1, 2, 3}),
         "SimplexOptimizer::Vertices: Need 1 more vertex than dimension"},
    };
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(m_optimizer->SetVertices(c.values, c.scores), DISP_E_EXCEPTION);
        EXPECT_EQ(lastError(), c.message);
        LONG n = 0;
        m_optimizer->get_nDims(&n);
        EXPECT_EQ(n, 2) << "the previous simplex stays";
    }
    // The shape is right, one dimension with two elements, so only the element type can be the
    // reason for the refusal: integers are not converted.
    SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(m_optimizer->SetVertices(doubleMatrix({{0}, {1}}), com::Variant::fromArray(longs)),
              DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(),
              "SimplexOptimizer: Vertices Values and Scores must be arrays of doubles");
}

// All start scores are 7, so Minimize returns at once, and its result shows directly how
// SetVertices read the matrix.
TEST_F(SimplexOptimizerTest, LowerBoundsOfEitherKindReadTheSamePoints) {
    const auto connection = connect([](const std::vector<double>&) -> double {
        ADD_FAILURE() << "equal start values need no evaluation";
        return 0;
    });
    const std::vector<std::vector<double>> points = {{1, 2}, {3, 4}, {5, 6}};
    // The third pair counts rows from 1 and columns from 0, so a mix-up of the two lower bounds
    // would show.
    for (const auto& [lower1, lower2] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{1, 0}}) {
        // Byref through a VARIANT holding a VARIANT, as a script engine passes it.
        com::Variant inner = doubleMatrix(points, lower1, lower2);
        // A plain VARIANT that only points to `inner`; it owns nothing and needs no clearing, but
        // `inner` has to live until the call is over.
        VARIANT byRef{};
        byRef.vt = VT_BYREF | VT_VARIANT;
        byRef.pvarVal = &inner;
        ASSERT_EQ(m_optimizer->SetVertices(byRef, doubleVector({7, 7, 7}, lower2)), S_OK)
            << lastError();
        double score = 0;
        INT iterations = 100;
        com::Variant parameters;
        ASSERT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), S_OK) << lastError();
        EXPECT_EQ(doublesOf(parameters), (std::vector<double>{5, 6}))
            << "a tie goes to the later point";
        EXPECT_EQ(score, 7);
        // The budget of 100 is overwritten with 0, as nothing was evaluated.
        EXPECT_EQ(iterations, 0);
    }
}

// The refusals follow the order of the checks: null pointer, missing simplex, number of sinks. The
// second call has neither simplex nor sink, and its message shows that the simplex is looked at
// first.
TEST_F(SimplexOptimizerTest, MinimizeNeedsASimplexAndExactlyOneSink) {
    double score = 0;
    INT iterations = 10;
    com::Variant parameters;
    EXPECT_EQ(m_optimizer->Minimize(nullptr, &iterations, &parameters), E_POINTER);
    EXPECT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "SimplexOptimizer: Not properly initialized");
    ASSERT_EQ(m_optimizer->SetVertices(doubleMatrix({{0}, {1}}), doubleVector({10, 5})), S_OK);
    const char* oneSink = "SimplexOptimizer: In order for minimization to work, exactly one "
                          "client must handle Optimizer events";
    // No sink is connected yet; further down, two sinks get the same message. With two there would
    // be two answers for one point.
    EXPECT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), oneSink);
    const auto f = [](const std::vector<double>& x) { return std::pow(x[0] - 3, 2) + 1; };
    auto first = connect(f);
    auto second = connect(f);
    EXPECT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), oneSink);
    // The sinks are counted before the first event is sent, so neither handler has been called.
    EXPECT_EQ(m_calls, 0);
    // Once one sink is left, the same object minimizes without a new SetVertices: the refused
    // calls did not touch its simplex.
    second.disconnect();
    EXPECT_EQ(m_optimizer->Minimize(&score, &iterations, &parameters), S_OK) << lastError();
    EXPECT_GT(m_calls, 0);
}

// 0 is the lowest tolerance accepted. NaN needs a test of its own kind, since every ordered
// comparison with it is false and a plain check for less than 0 would let it pass.
TEST_F(SimplexOptimizerTest, ToleranceRefusesNegativeAndNanValues) {
    EXPECT_EQ(m_optimizer->put_Tolerance(0.0), S_OK);
    EXPECT_EQ(m_optimizer->put_Tolerance(-0.1), E_INVALIDARG);
    EXPECT_EQ(m_optimizer->put_Tolerance(std::nan("")), E_INVALIDARG);
    double tolerance = -1;
    m_optimizer->get_Tolerance(&tolerance);
    // The refused values leave the last accepted one, 0, in place.
    EXPECT_EQ(tolerance, 0.0);
    VARIANT scores{}, values{};
    EXPECT_EQ(m_optimizer->GetVertices(&scores, &values), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Not implemented");
}

} // namespace
