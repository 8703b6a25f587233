// The set-up of the eight V1 curves (which to run, test binding energy, V1 range and step,
// counting time), kept in the set-up module's own registry key from one opening of the set-up form
// to the next. Record k belongs to resolution index k / 2 and range k % 2 (0 low, 1 high binding
// energy). The V1 curve manager is the only user.
#pragma once

#include <array>
#include <string>

namespace vtsetup {

struct V1TestParams {
    bool Include = false;
    double TestBe = 0;      // eV
    double V1Start = 0;     // V
    double V1End = 0;       // V
    double V1Step = 0;      // V
    double SecsPerStep = 0; // s
};

inline constexpr int V1CurveCount = 8;
using V1TestParamSet = std::array<V1TestParams, V1CurveCount>;

// The key of the set-up module's own values under HKEY_LOCAL_MACHINE.
inline constexpr const char* SetupKeyPath = "SOFTWARE\\Norvane\\Veltro\\Configuration\\VeltroSetup";
// The instrument configuration block under HKEY_LOCAL_MACHINE.
inline constexpr const char* ConfigurationKeyPath = "SOFTWARE\\Norvane\\Veltro\\Configuration";

// The records as a new installation has them.
V1TestParamSet DefaultV1Params();

// "ParamsRes%d%s" of record k: ParamsRes1Low, ParamsRes1High, ... ParamsRes4High.
std::string V1ParamsValueName(int record);

// Replaces every record that the registry holds without a problem; the others keep what they
// had. Throws Exception when the key cannot be opened (nothing changes) or when any record had a
// problem (the good ones are taken all the same).
void LoadV1Params(V1TestParamSet& params);

// Writes the eight records; throws Exception naming what could not be stored.
void SaveV1Params(const V1TestParamSet& params);

} // namespace vtsetup
