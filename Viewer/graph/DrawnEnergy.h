// A dataset's channels and energies as the chart draws them: with its BE shift and X shift.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"

namespace viewer {

// The drawn (shifted) energy of a channel.
inline double drawnEnergyOf(ISpectrumDataset* spectrum, LONG channel) {
    double energy = 0.0;
    com::check(spectrum->TBEofIndex(channel, &energy));
    return energy;
}

// The channel under a drawn energy.
inline LONG channelOfDrawnEnergy(ISpectrumDataset* spectrum, double energy) {
    LONG channel = 0;
    com::check(spectrum->TIndexofBE(energy, &channel));
    return channel;
}

} // namespace viewer
