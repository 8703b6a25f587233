// For tests and benchmarks of the registered spectrometer server: the whole configuration block
// stored through its configurator, as a first run does, with a signature file of ones in the
// folder, so that the controller's first detector shows no box. Resolution changes need no
// settle: the threads that wait one out would move a test's clock under another thread's
// time-out.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"

#include <filesystem>
#include <fstream>

namespace veltro::testing {

inline void writeServerConfiguration(const std::filesystem::path& folder) {
    const auto signature = folder / "sig.txt";
    std::ofstream out(signature);
    for (int i = 0; i < 128; ++i)
        out << "1.0\n";
    out.close();
    const auto configurator =
        com::createInstance<ISpectrometerConfigurator>("VeltroController.SpectrometerConfigurator");
    com::check(configurator->put_ValueEntry(com::Bstr("SignatureFilePath").get(),
                                            com::Variant(signature.string())));
    com::check(
        configurator->put_ValueEntry(com::Bstr("MsResSettleTime").get(), com::Variant(LONG(0))));
    com::check(configurator->WriteToRegistry());
}

} // namespace veltro::testing
