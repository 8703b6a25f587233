// The offline merge of MergeCalculator and the scoring of ConvergenceCalculator, as automation
// objects of the process: no electronics, no threads.
#include "VeltroCyUsbController/ConvergenceCalculatorImpl.h"
#include "VeltroCyUsbController/DetectorRegistry.h"
#include "VeltroCyUsbController/MergeCalculatorImpl.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

using namespace veltro;

com::SafeArray doubles(std::vector<double> values) {
    com::SafeArray array(VT_R8, 0, ULONG(values.size()));
    const com::SafeArrayData<double> data(array.get());
    std::copy(values.begin(), values.end(), data.data());
    return array;
}

com::SafeArray longs(const std::vector<int32_t>& values) {
    com::SafeArray array(VT_I4, 0, ULONG(values.size()));
    const com::SafeArrayData<int32_t> data(array.get());
    std::copy(values.begin(), values.end(), data.data());
    return array;
}

std::vector<int32_t> elementsOf(SAFEARRAY* array) {
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const com::SafeArrayData<int32_t> data(array);
    return std::vector<int32_t>(data.data(), data.data() + (upper - lower + 1));
}

std::string calculatorError() {
    return com::takeErrorInfo().description;
}

class CalculatorsTest : public ::testing::Test {
protected:
    CalculatorsTest() {
        // The first detector of the process loads the configuration: an empty one here, so its
        // boxes are answered.
        veltro::InitializeFromRegistry(true);
    }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

TEST_F(CalculatorsTest, MergeCalculatorMergesReadsCentredInItsWindow) {
    auto calculator = com::ComObject<TMergeCalculatorImpl>::create();
    double value = 0;
    EXPECT_EQ(calculator->get_Lowbe(&value), DISP_E_EXCEPTION);
    EXPECT_EQ(calculatorError(), "MergeCalculator: not properly initialized");
    EXPECT_EQ(calculator->get_Lowbe(nullptr), E_POINTER);

    // Channels of 0.125 eV, 128 points of 0.125 eV from 100 eV: a channel to a point.
    const com::SafeArray coefficients = doubles({0, 0, 0.125});
    EXPECT_EQ(calculator->Initialize(nullptr, 3, 100, 16), E_POINTER);
    EXPECT_EQ(calculator->Initialize(doubles({0, 0.125}).get(), 3, 100, 16), E_INVALIDARG);
    EXPECT_EQ(calculator->Initialize(coefficients.get(), 3, 100, 0), E_INVALIDARG);
    EXPECT_EQ(calculator->Initialize(coefficients.get(), 5, 100, 16), E_INVALIDARG);
    EXPECT_EQ(calculator->Initialize(longs({0, 0, 1}).get(), 3, 100, 16), DISP_E_EXCEPTION);
    EXPECT_EQ(calculatorError(),
              "TMergeCalculatorImpl::Initialize -- invalid detector coefficient array");
    ASSERT_EQ(calculator->Initialize(coefficients.get(), 3, 100, 16), S_OK) << calculatorError();
    LONG points = 0, resolution = -1;
    EXPECT_EQ(calculator->get_PointsInSpectrum(&points), S_OK);
    EXPECT_EQ(points, 128);
    EXPECT_EQ(calculator->get_Stepsize(&value), S_OK);
    EXPECT_EQ(value, 0.125);
    EXPECT_EQ(calculator->get_resolution(&resolution), S_OK);
    EXPECT_EQ(resolution, 3);

    SAFEARRAY* spectrum = nullptr;
    LONG first = -1, end = -1;
    ASSERT_EQ(calculator->GetSpectrumData(&spectrum, &first, &end), S_OK);
    EXPECT_EQ(first, 127) << "nothing merged yet";
    EXPECT_EQ(end, 0);
    SafeArrayDestroy(std::exchange(spectrum, nullptr));

    // A read of 128 elements centred in the window lands reversed in the counts and comes back
    // in its own order.
    std::vector<int32_t> read(128);
    std::iota(read.begin(), read.end(), 1);
    EXPECT_EQ(calculator->MergeData(120, 128, longs(read).get()), DISP_E_EXCEPTION);
    EXPECT_EQ(calculatorError(), "TMergeCalculator::MergeDataIn: be out of range");
    EXPECT_EQ(calculator->MergeData(108, 127, longs(read).get()), E_INVALIDARG);
    read[5] = -1;
    EXPECT_EQ(calculator->MergeData(108, 128, longs(read).get()), DISP_E_EXCEPTION);
    EXPECT_EQ(calculatorError(), "TMergeCalculator::MergeDataIn: a count is negative");
    read[5] = 6;
    ASSERT_EQ(calculator->MergeData(108, 128, longs(read).get()), S_OK) << calculatorError();
    ASSERT_EQ(calculator->GetSpectrumData(&spectrum, &first, &end), S_OK);
    EXPECT_EQ(elementsOf(spectrum), read);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 128);

    // 100 elements: the first 14 counts get the last element and the last 14 the first.
    ASSERT_EQ(calculator->Initialize(coefficients.get(), 3, 100, 16), S_OK);
    std::vector<int32_t> shorter(100);
    std::iota(shorter.begin(), shorter.end(), 1);
    ASSERT_EQ(calculator->MergeData(108, 100, longs(shorter).get()), S_OK);
    ASSERT_EQ(calculator->GetSpectrumData(&spectrum, &first, &end), S_OK); // replaces the array
    const std::vector<int32_t> merged = elementsOf(spectrum);
    SafeArrayDestroy(spectrum);
    EXPECT_EQ(merged[0], 1);
    EXPECT_EQ(merged[13], 1);
    EXPECT_EQ(merged[14], 1);
    EXPECT_EQ(merged[113], 100);
    EXPECT_EQ(merged[127], 100);
    EXPECT_TRUE(m_boxes->unscripted().size() <= 2) << "the empty configuration's boxes only";
}

TEST_F(CalculatorsTest, ConvergenceCalculatorScoresTheScatterByBindingEnergy) {
    auto calculator = com::ComObject<TConvergenceCalculatorImpl>::create();
    EXPECT_EQ(calculator->put_Stepsize(0), DISP_E_EXCEPTION);
    EXPECT_EQ(calculatorError(), "ConvergenceMap: stepsize must be positive value");
    ASSERT_EQ(calculator->put_Lowbe(100.0), S_OK);
    ASSERT_EQ(calculator->put_Stepsize(0.5), S_OK);
    ASSERT_EQ(calculator->AddBePoint(99.0, 5, 1), S_OK) << "below Lowbe: nothing added";
    LONG count = -1;
    calculator->get_Count(&count);
    EXPECT_EQ(count, 0);
    double score = -1;
    EXPECT_EQ(calculator->CalculateScore(&score), DISP_E_EXCEPTION) << "no node at all";

    calculator->AddBePoint(100.2, 10, 1); // index 0
    calculator->AddBePoint(100.3, 3, 2);  // index 1
    EXPECT_EQ(calculator->CalculateScore(&score), DISP_E_EXCEPTION);
    EXPECT_EQ(calculatorError(), "ConvergeMap: Invalid score -- no duplicates");
    calculator->AddBePoint(100.1, 14, 3); // index 0 again
    calculator->AddBePoint(100.25, 3, 4); // index 1 again (100.25 rounds up)
    calculator->get_Count(&count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(calculator->CalculateScore(&score), S_OK);
    EXPECT_DOUBLE_EQ(score, 8.0) << "10 and 14 vary by 8; 3 and 3 by nothing";

    SAFEARRAY* values = nullptr;
    ASSERT_EQ(calculator->GetScatterAtBe(100.0, &values), S_OK);
    EXPECT_EQ(elementsOf(values), (std::vector<int32_t>{10, 14}));
    LONG lower = 0;
    SafeArrayGetLBound(values, 1, &lower);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(calculator->GetScatterAtBe(100.0, &values), E_INVALIDARG) << "holds an array";
    SafeArrayDestroy(std::exchange(values, nullptr));
    EXPECT_EQ(calculator->GetScatterAtBe(150.0, &values), S_OK);
    EXPECT_EQ(values, nullptr) << "no node: no array";
    double be = 0;
    ASSERT_EQ(calculator->GetScatterAtIndex(1, &be, &values), S_OK);
    EXPECT_EQ(be, 100.3);
    EXPECT_EQ(elementsOf(values), (std::vector<int32_t>{3, 3}));
    ASSERT_EQ(calculator->GetScatterAtIndex(7, &be, &values), S_OK);
    EXPECT_EQ(be, -999.99);
    EXPECT_TRUE(elementsOf(values).empty());
    SafeArrayDestroy(values);
    EXPECT_EQ(calculator->GetScatterAtIndex(1, nullptr, &values), E_POINTER);
}

} // namespace
