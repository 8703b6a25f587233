/*
 * Converts the set of V1 curve records to and from comma-separated text, one registry value per
 * record, and supplies the built-in set. A record's position in the set fixes its value name, so
 * loading, saving and the defaults all depend on the same order. Loading and saving work through
 * every record, gather the problems in one string and throw at the end, so an exception can follow
 * a partly completed job.
 */
#include "VtSetup/calibration/V1TestParams.h"

#include "VtSetup/calibration/RegistryText.h"
#include "common/CFormat.h"
#include "common/Exception.h"
#include "platform/registry/Registry.h"

namespace vtsetup {

namespace {

// Stored numbers outside these bounds are refused by the loader.
constexpr double LowestStoredNumber = 0.0;
// The limit itself is accepted, which matters because the defaults use 1100 as a test energy and
// as a V1 end.
constexpr double HighestStoredNumber = 1100.0;

// The field order must match the scan in loadV1Record. The first default record becomes
// "0,84,700,875,25,30"; %lg keeps six significant digits.
std::string formatV1Params(const V1TestParams& p) {
    return common::cformat("%d,%lg,%lg,%lg,%lg,%lg", p.Include ? 1 : 0, p.TestBe, p.V1Start,
                           p.V1End, p.V1Step, p.SecsPerStep);
}

// One stored record: replaces `record` when it reads whole and within bounds, else appends the
// problems to `problems`.
void loadV1Record(HKEY key, const std::string& name, V1TestParams& record, std::string& problems) {
    std::string text;
    if (const LONG rc = readRegistryText(key, name, &text); rc != ERROR_SUCCESS) {
        problems += "Unable to read value named " + name + ": " + reg::systemMessage(rc) + "; ";
        return;
    }
    int include = 0;
    // Scanning goes into a local copy, so text that breaks off after some fields cannot leave the
    // caller's record half replaced.
    V1TestParams read;
    if (common::cscanf(text.c_str(), "%d,%lg,%lg,%lg,%lg,%lg", &include, &read.TestBe,
                       &read.V1Start, &read.V1End, &read.V1Step, &read.SecsPerStep) != 6) {
        problems += "Error interpreting registry value " + name + "; ";
        return;
    }
    // All five numbers are checked before deciding, so a record with two bad numbers adds two
    // messages.
    bool inBounds = true;
    for (const double v : {read.TestBe, read.V1Start, read.V1End, read.V1Step, read.SecsPerStep}) {
        if (v < LowestStoredNumber || v > HighestStoredNumber) {
            problems += "Value out of bounds in registry value " + name + "; ";
            inBounds = false;
        }
    }
    if (!inBounds)
        return;
    read.Include = include != 0;
    record = read;
}

} // namespace

// Records run in pairs, low then high, from resolution 1 to 4; only the resolution 4 pair starts
// out included.
V1TestParamSet DefaultV1Params() {
    return {{
        {false, 84, 700, 875, 25, 30},
        {false, 1100, 180, 320, 10, 30},
        {false, 84, 750, 925, 25, 15},
        {false, 1100, 200, 350, 10, 15},
        {false, 84, 800, 975, 25, 15},
        {false, 1100, 225, 380, 10, 15},
        {true, 84, 800, 1100, 25, 10},
        {true, 1100, 250, 420, 10, 10},
    }};
}

// Two records share a resolution, the even one being the low curve: record 5 gives 5 / 2 + 1 = 3
// and is odd, hence ParamsRes3High.
std::string V1ParamsValueName(int record) {
    return common::cformat("ParamsRes%d%s", record / 2 + 1, record % 2 == 0 ? "Low" : "High");
}

void LoadV1Params(V1TestParamSet& params) {
    reg::Key key;
    if (key.open(HKEY_LOCAL_MACHINE, SetupKeyPath, KEY_READ) != ERROR_SUCCESS)
        throw Exception("VeltroSetup Loading V1 Curve Params: Error opening stored values in "
                        "registry");
    std::string problems;
    for (int k = 0; k < V1CurveCount; ++k)
        loadV1Record(key.get(), V1ParamsValueName(k), params[std::size_t(k)], problems);
    key.close();
    // By now the good records have already replaced those in params, while the refused ones keep
    // what the caller passed in; a caller that catches this holds a mixture.
    if (!problems.empty())
        throw Exception("VeltroSetup: errors loading parameters for V1 curves\n" + problems);
}

void SaveV1Params(const V1TestParamSet& params) {
    reg::Key key;
    // Unlike loading, saving uses create, so the key need not exist beforehand.
    if (const LONG rc = key.create(HKEY_LOCAL_MACHINE, SetupKeyPath, KEY_WRITE);
        rc != ERROR_SUCCESS)
        throw Exception("Error saving V1 curve parameters: " + reg::systemMessage(rc));
    std::string problems;
    for (int k = 0; k < V1CurveCount; ++k) {
        const LONG rc =
            reg::setString(key.get(), V1ParamsValueName(k), formatV1Params(params[std::size_t(k)]));
        if (rc != ERROR_SUCCESS)
            problems += reg::systemMessage(rc) + "; ";
    }
    key.close();
    if (!problems.empty())
        throw Exception("VeltroSetup: Errors saving V1 Curve parameters to registry\n" + problems);
}

} // namespace vtsetup
