// Counts of a 2000-channel acquisition for the viewer's benchmarks: a round of the streamed data.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

namespace viewerbench {

inline constexpr LONG channelCount = 2000;

inline com::Variant counts(LONG round) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, ULONG(channelCount));
    for (LONG i = 0; i < channelCount; ++i) {
        const LONG value = 1000 + (i * 7 + round * 13) % 500;
        SafeArrayPutElement(array, &i, &value);
    }
    return com::Variant::fromArray(array);
}

} // namespace viewerbench
