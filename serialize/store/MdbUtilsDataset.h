// MdbUtils.AsSpectrumDataset2: the extended interface of a spectrum object, which carries the
// satellite-subtracted flag and the spot type; none for an object that does not offer it.
#pragma once

#include "platform/com/ComPtr.h"

namespace MdbUtils {

// I is the extended spectrum interface (ISpectrumDataset2 of the reduction server).
template <typename I> com::ComPtr<I> AsSpectrumDataset2(IUnknown* object) {
    com::ComPtr<I> extended;
    if (!object)
        return extended;
    if (FAILED(object->QueryInterface(I::uuid, extended.putVoid())))
        extended.reset();
    return extended;
}

} // namespace MdbUtils
