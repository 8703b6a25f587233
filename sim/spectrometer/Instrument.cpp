#include "sim/spectrometer/Instrument.h"

#include "sim/spectrometer/TextFile.h"

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace simspec {

namespace {

// Where the numbers of a key go, and how many there are.
struct Key {
    std::vector<double*> targets;
    bool integral = false;
};

std::vector<double*> all(std::span<double> values) {
    std::vector<double*> targets;
    for (double& value : values)
        targets.push_back(&value);
    return targets;
}

} // namespace

Instrument loadInstrument(const std::filesystem::path& path) {
    Instrument instrument;
    double supplyType = 0, supplyRange = 0;
    std::map<std::string, Key> keys = {
        {"SupplyType", {{&supplyType}, true}},
        {"SupplyRange", {{&supplyRange}, true}},
        {"Cal_V0_8701", {{&instrument.calV0_8701}}},
        {"Cal_V0_300_8724", {{&instrument.calV0_300_8724}}},
        {"Cal_V0_1500_8724", {{&instrument.calV0_1500_8724}}},
        {"Cal_V0_3000_8724", {{&instrument.calV0_3000_8724}}},
        {"Cal_V1_8701", {{&instrument.calV1_8701}}},
        {"PhotonEnergy", {{&instrument.photonEnergy}}},
        {"PassEnergy", {all(instrument.passEnergy)}},
        {"V1Slope", {all(instrument.v1Slope)}},
        {"V1Offset", {all(instrument.v1Offset)}},
        {"V1Tolerance", {{&instrument.v1Tolerance}}},
        {"AnalyserResolution", {{&instrument.analyserResolution}}},
        {"ApertureTransmission", {all(instrument.apertureTransmission)}},
        {"DarkCountRate", {{&instrument.darkCountRate}}},
    };
    for (int n = 1; n <= Resolutions; ++n)
        keys["DetectorCoefficients" + std::to_string(n)] = {
            all(instrument.detectorCoefficients[std::size_t(n - 1)])};

    std::set<std::string> seen;
    for (const TextLine& line : readTextLines(path)) {
        const std::string& name = line.words.front();
        const auto key = keys.find(name);
        if (key == keys.end())
            fail(path, line, "unknown key '" + name + "'");
        if (!seen.insert(name).second)
            fail(path, line, "'" + name + "' given twice");
        const std::vector<double*>& targets = key->second.targets;
        if (line.words.size() != targets.size() + 1)
            fail(path, line,
                 "'" + name + "' takes " + std::to_string(targets.size()) + " number(s)");
        for (std::size_t i = 0; i < targets.size(); ++i)
            *targets[i] = parseNumber(path, line, line.words[i + 1], name);
        if (key->second.integral &&
            (*targets[0] < 0 || *targets[0] > 2 || *targets[0] != static_cast<int>(*targets[0])))
            fail(path, line, "'" + name + "' is 0, 1 or 2");
    }
    for (const auto& [name, key] : keys)
        if (!seen.count(name))
            throw FileError(path.string() + ": '" + name + "' is missing");
    instrument.supplyType = static_cast<int>(supplyType);
    instrument.supplyRange = static_cast<int>(supplyRange);
    return instrument;
}

} // namespace simspec
