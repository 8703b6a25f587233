#include "DataRed/PkListClone/UniformRandom.h"

#include <array>
#include <cstdlib>

namespace PKFIT {

namespace {

constexpr int32_t MBig = 1000000000;
constexpr int32_t MSeed = 161803398;
constexpr double Fac = 1e-9;

struct GeneratorState {
    std::array<int32_t, 56> ma{}; // ma[1..55]; ma[0] unused
    int inext = 0;
    int inextp = 0;
    bool built = false;
};

GeneratorState& state() {
    static GeneratorState s;
    return s;
}

int32_t& seedCell() {
    static int32_t seed = -1;
    return seed;
}

void buildTable(GeneratorState& s, int32_t& seed) {
    const int32_t magnitude = seed == INT32_MIN ? INT32_MAX : std::abs(seed);
    int32_t mj = std::abs(MSeed - magnitude) % MBig;
    s.ma[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i <= 54; ++i) {
        const int ii = (21 * i) % 55;
        s.ma[ii] = mk;
        mk = mj - mk;
        if (mk < 0)
            mk += MBig;
        mj = s.ma[ii];
    }
    for (int k = 1; k <= 4; ++k) {
        for (int i = 1; i <= 55; ++i) {
            s.ma[i] -= s.ma[1 + (i + 30) % 55];
            if (s.ma[i] < 0)
                s.ma[i] += MBig;
        }
    }
    s.inext = 0;
    s.inextp = 31;
    s.built = true;
    seed = 1;
}

} // namespace

double UniformRandom(int32_t& seed) {
    GeneratorState& s = state();
    if (seed < 0 || !s.built)
        buildTable(s, seed);
    if (++s.inext == 56)
        s.inext = 1;
    if (++s.inextp == 56)
        s.inextp = 1;
    int32_t mj = s.ma[s.inext] - s.ma[s.inextp];
    if (mj < 0)
        mj += MBig;
    s.ma[s.inext] = mj;
    return mj * Fac;
}

int32_t& RandomSeed() {
    return seedCell();
}

void ResetRandomGenerator() {
    seedCell() = -1;
}

} // namespace PKFIT
