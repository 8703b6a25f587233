// Feeds arbitrary bytes to the spectrometer server's recovery file reader: a file is refused with
// ERecoveryFileError or decodes to a run whose every merge lands inside its spectrum, and whose
// image encodes and decodes back to the same bytes. A crash, a sanitizer report, a hang, another
// exception or a difference is a finding.
#include "VeltroCyUsbController/RecoveryFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltro;
    TRecoveryImage image;
    try {
        image = DecodeRecoveryImage(std::span<const uint8_t>(data, size));
    } catch (const ERecoveryFileError&) {
        return 0;
    }
    // The cells of every position the run merges at (k0 to k1, element k + offset - k0 - minOff
    // + 2 for offsets minOff to maxOff), and the points it delivers, lie inside.
    const int64_t m = int64_t(image.spectrum.size());
    const int64_t highest = int64_t(image.k1) - image.k0 + image.maxOff - image.minOff + 2;
    if (highest >= m)
        finding("a merge would land outside the spectrum");
    const int64_t dither = image.className == XAccumulatorClass ? image.ditherOffset : 0;
    const int64_t first = dither - image.k0 - image.minOff + 2;
    if (first < 0 || first + image.npts > m)
        finding("a delivered point lies outside the spectrum");
    const std::vector<uint8_t> bytes = EncodeRecoveryImage(image);
    if (EncodeRecoveryImage(DecodeRecoveryImage(bytes)) != bytes)
        finding("the image does not encode back the same");
    return 0;
}
