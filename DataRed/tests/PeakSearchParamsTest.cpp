#include "DataRed/PeakSearchParamsImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Error.h"
#include "platform/com/Server.h"

#include <cmath>
#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

using Get = HRESULT (IPeakSearchParams::*)(double*);
using Put = HRESULT (IPeakSearchParams::*)(double);

struct Coefficient {
    const char* name;
    Get get;
    Put put;
    double defaultValue; // the single-precision default, widened
};

const Coefficient coefficients[] = {
    {"IncCoeff", &IPeakSearchParams::get_IncCoeff, &IPeakSearchParams::put_IncCoeff,
     1.2999999523162842},
    {"EdgeCoeff", &IPeakSearchParams::get_EdgeCoeff, &IPeakSearchParams::put_EdgeCoeff, 3.0},
    {"MultipletDeltaChCoeff", &IPeakSearchParams::get_MultipletDeltaChCoeff,
     &IPeakSearchParams::put_MultipletDeltaChCoeff, 2.5},
    {"SdCoeff", &IPeakSearchParams::get_SdCoeff, &IPeakSearchParams::put_SdCoeff,
     21.166000366210938},
};

com::ComPtr<IPeakSearchParams> createParams() {
    com::ComPtr<IPeakSearchParams> params;
    com::check(com::createAggregatable<TPeakSearchParamsImpl>(nullptr, IPeakSearchParams::uuid,
                                                              params.putVoid()));
    return params;
}

double readParam(IPeakSearchParams* params, Get get) {
    double value = 0;
    EXPECT_EQ((params->*get)(&value), S_OK);
    return value;
}

// The coefficients are process-wide: every test leaves the defaults behind.
class PeakSearchParamsTest : public ServerTest {
protected:
    void TearDown() override {
        peakSearchCoefficients() = PeakSearchCoefficients{};
        ServerTest::TearDown();
    }
};

TEST_F(PeakSearchParamsTest, CoefficientsStartAtTheirSinglePrecisionDefaults) {
    auto params = createParams();
    for (const auto& c : coefficients) {
        EXPECT_EQ(readParam(params.get(), c.get), c.defaultValue) << c.name;
        EXPECT_EQ((params.get()->*c.get)(nullptr), E_POINTER) << c.name;
    }
}

TEST_F(PeakSearchParamsTest, PutsRoundToSinglePrecisionWithoutRangeChecks) {
    struct Case {
        double value;
        double expected;
    };
    const Case cases[] = {
        {1.3, 1.2999999523162842}, {-4.0, -4.0}, {0.0, 0.0}, {1e300, HUGE_VAL}, {0.1, 0.1f}};
    auto params = createParams();
    for (const auto& coefficient : coefficients) {
        for (const auto& c : cases) {
            EXPECT_EQ((params.get()->*coefficient.put)(c.value), S_OK);
            EXPECT_EQ(readParam(params.get(), coefficient.get), c.expected)
                << coefficient.name << " " << c.value;
        }
    }
}

TEST_F(PeakSearchParamsTest, ChangesAreSharedByEveryObjectAndTheSearch) {
    auto first = createParams();
    first->put_EdgeCoeff(4.5);
    auto second = createParams();
    EXPECT_EQ(readParam(second.get(), &IPeakSearchParams::get_EdgeCoeff), 4.5);
    EXPECT_EQ(peakSearchCoefficients().EdgeCoeff, 4.5f);
    first.reset();
    second.reset();
    EXPECT_EQ(readParam(createParams().get(), &IPeakSearchParams::get_EdgeCoeff), 4.5);
}

TEST_F(PeakSearchParamsTest, RestoreDefaultsResetsAllFour) {
    auto params = createParams();
    for (const auto& c : coefficients)
        (params.get()->*c.put)(99.0);
    auto other = createParams();
    EXPECT_EQ(other->RestoreDefaults(), S_OK);
    for (const auto& c : coefficients)
        EXPECT_EQ(readParam(params.get(), c.get), c.defaultValue) << c.name;
}

TEST_F(PeakSearchParamsTest, AnswersNoErrorInformationInterface) {
    auto params = createParams();
    com::ComPtr<ISupportErrorInfo> support;
    EXPECT_EQ(params->QueryInterface(ISupportErrorInfo::uuid, support.putVoid()), E_NOINTERFACE);
    EXPECT_TRUE(params.query<IDispatch>());
}

} // namespace
} // namespace mirl::testing
