#include "VeltroCyUsbController/InstrumentConstants.h"

#include <atomic>
#include <mutex>

namespace veltro {

namespace {

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

TInstrumentConstants& record() {
    static TInstrumentConstants constants;
    return constants;
}

TCoefficientTable& table() {
    static TCoefficientTable coefficients{};
    return coefficients;
}

std::atomic<bool> constantsLoaded{false};

} // namespace

TInstrumentConstants InstrumentConstants() {
    const std::lock_guard guard(lock());
    return record();
}

void SetInstrumentConstants(const TInstrumentConstants& constants) {
    const std::lock_guard guard(lock());
    record() = constants;
}

TCoefficientTable CoefficientTable() {
    const std::lock_guard guard(lock());
    return table();
}

void SetCoefficientRow(int resolution, const TCoefficientRow& row) {
    const std::lock_guard guard(lock());
    table().at(std::size_t(resolution)) = row;
}

bool ConstantsLoaded() {
    return constantsLoaded.load();
}

void SetConstantsLoaded() {
    constantsLoaded = true;
}

} // namespace veltro
