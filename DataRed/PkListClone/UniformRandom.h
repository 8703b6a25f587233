// The fit engine's uniform random generator: Knuth's subtractive generator (the published ran3
// routine), process-wide, feeding the thermal fluctuation of the annealing simplex. The process
// seed cell holds -1 at load, so the first fit of a process builds the table from seed 1 and
// later fits continue the sequence.
#pragma once

#include <cstdint>

namespace PKFIT {

// The next draw, in [0, 1); it can be exactly 0. The table is built first when seed is negative
// (or when no table has been built yet); building it sets seed to 1.
double UniformRandom(int32_t& seed);

// The process-wide seed cell that the annealing simplex draws with (-1 at load).
int32_t& RandomSeed();

// Puts the process-wide seed cell back to -1, so the next draw starts the sequence of a new
// process again. For tests.
void ResetRandomGenerator();

} // namespace PKFIT
