/*
 * Removes satellite replicas in two stages: the satellite set is first turned into channel shifts
 * and factors, then one pass over a copy of the counts subtracts them. A filter mode the set
 * rejects therefore throws before the pass starts. The pass works in place, so its rising order is
 * part of the result.
 */
#include "DataRed/numeric/SatelliteSubtraction.h"

#include "common/Exception.h"
#include "common/Rounding.h"

#include <cmath>
#include <limits>

namespace mirl {

namespace {

struct Replica {
    long shift;
    double factor;
};

std::vector<Replica> replicasOf(const TSatelliteGroup& satellites, double dBe) {
    std::vector<Replica> replicas;
    replicas.reserve(size_t(satellites.Count()));
    for (int j = 0; j < satellites.Count(); ++j) {
        double separation = 0;
        double factor = 0;
        satellites.get_adjusted_item_values(j, separation, factor);
        replicas.push_back({SatelliteChannelShift(separation, dBe), factor});
    }
    return replicas;
}

} // namespace

long SatelliteChannelShift(double separation, double dBe) {
    if (!(dBe > 0))
        throw Exception("Spectrum stepsize must be positive");
    // With separation 8.4 and step 0.5 this is 8.9 / 0.5 = 17.8, so 17 channels.
    const double shift = std::trunc((separation + 0.5) / dBe);
    constexpr double limit = double(std::numeric_limits<int32_t>::max());
    // The negated test also catches NaN, whose conversion to long would be undefined.
    if (!(std::fabs(shift) <= limit))
        return shift < 0 ? -long(limit) : long(limit);
    return long(shift);
}

std::vector<int32_t> SubtractSatelliteLines(const std::vector<int32_t>& counts, double dBe,
                                            const TSatelliteGroup& satellites) {
    std::vector<int32_t> result(counts);
    if (satellites.filterMode() == FilterModeMono)
        return result;
    const std::vector<Replica> replicas = replicasOf(satellites, dBe);
    const long npts = long(result.size());
    for (long i = 0; i < npts; ++i) {
        double sum = 0;
        for (const Replica& replica : replicas) {
            // With shift 1 and factor 0.1, counts 1000, 300, 50 become 1000, 200, 30: the last
            // loses a tenth of the corrected 200.
            const long source = i - replica.shift;
            if (source >= 0 && source < npts)
                sum += result[size_t(source)] * replica.factor;
        }
        const double v = result[size_t(i)] - sum;
        result[size_t(i)] = v < 0 ? 0 : common::truncToInt32(v); // saturates above 2^31 - 1
    }
    return result;
}

} // namespace mirl
