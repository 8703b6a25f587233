/*
 * Looks up units by code and converts stage coordinates between them: plain scaling for X, Y and
 * Z, and for R scaling by steps per revolution or by tilt angle. TiltToMotorSteps and
 * MotorStepsToTilt are inverse to each other, and ReorientTiltSteps combines the two for a change
 * of orientation without going through the angle. The functions keep no state, and an unknown unit
 * or orientation yields -1, nullopt, 0 or the unchanged value rather than an error.
 */
#include "capture/stage/StageUnits.h"

#include "capture/stage/StageState.h"
#include "platform/vb/Conversions.h"

namespace capture::stage {

namespace {

template <typename List> int indexOf(const List& list, const std::string& code) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (code == list[i].code)
            return int(i);
    return -1;
}

} // namespace

int XyzUnitIndex(const std::string& code) {
    return indexOf(XyzUnits, code);
}

int RUnitIndex(const std::string& code) {
    return indexOf(RUnits, code);
}

std::optional<int> XyzDecimals(const std::string& system) {
    if (const int i = XyzUnitIndex(system); i >= 0)
        return XyzUnits[i].decimals;
    return std::nullopt;
}

std::optional<int> RDecimals(const std::string& system) {
    if (IsTiltMode(system))
        return 0;
    if (const int i = RUnitIndex(system); i >= 0)
        return RUnits[i].decimals;
    return std::nullopt;
}

bool IsTiltMode(const std::string& mode) {
    return mode == "TLT1" || mode == "TLT2" || mode == "TLT3" || mode == "TLT4";
}

double TiltStepsPerDegree(const std::string& interfaceType) {
    if (interfaceType == InterfaceHPIB)
        return 208.3333;
    if (interfaceType == Interface6K4)
        return 300;
    return 0;
}

// With k = 300 and t = 60, "TLT1" gives (60 - 55) * 300 = 1500 steps and "TLT2" gives (35 - 60) *
// 300 = -7500.
double TiltToMotorSteps(double t, const std::string& mode, double k) {
    if (mode == "TLT1")
        return (t - 55) * k;
    if (mode == "TLT2")
        return (35 - t) * k;
    if (mode == "TLT3")
        return (55 - t) * k;
    if (mode == "TLT4")
        return (t - 35) * k;
    return 0;
}

double MotorStepsToTilt(double m, const std::string& mode, double k) {
    if (k == 0)
        return 0; // no tilt stage on this interface: no angle can be computed
    double t = 0;
    if (mode == "TLT1")
        t = m / k + 55;
    else if (mode == "TLT2")
        t = 35 - m / k;
    else if (mode == "TLT3")
        t = 55 - m / k;
    else if (mode == "TLT4")
        t = m / k + 35;
    return vb::Round(t, 1);
}

double ReorientTiltSteps(double v, const std::string& opening, const std::string& changed,
                         double k20) {
    if (!IsTiltMode(opening) || !IsTiltMode(changed) || opening == changed)
        return v;
    // The guard above leaves only four-character texts ending in 1 to 4, so this gives an index of
    // 0 to 3.
    const int from = opening[3] - '1';
    const int to = changed[3] - '1';
    // [opening][new]: the table of the tilt dialog.
    using Rule = double (*)(double, double);
    // Each rule is the new orientation's formula with the old one solved for the angle. At 300
    // steps per degree k20 is 6000: 1500 steps in "TLT1" become -(1500 + 6000) = -7500 in "TLT2",
    // 60 degrees in both. The null diagonal is not reached, since equal orientations return early.
    static const Rule rules[4][4] = {
        {nullptr, [](double x, double k) { return -(x + k); }, [](double x, double) { return -x; },
         [](double x, double k) { return x + k; }},
        {[](double x, double k) { return -(x + k); }, nullptr,
         [](double x, double k) { return x + k; }, [](double x, double) { return -x; }},
        {[](double x, double) { return -x; }, [](double x, double k) { return x - k; }, nullptr,
         [](double x, double k) { return k - x; }},
        {[](double x, double k) { return x - k; }, [](double x, double) { return -x; },
         [](double x, double k) { return k - x; }, nullptr},
    };
    return rules[from][to](v, k20);
}

double ConvertXyzValue(double v, const std::string& from, const std::string& to) {
    const auto decimals = XyzDecimals(to);
    if (!XyzDecimals(from) || !decimals)
        return v;
    // Equal systems match no branch and are only rounded: 1.234 from "MM" to "MM" gives 1.23. From
    // "MM" to "RAW", 1 becomes 250000 / 25.4 = 9842.52, rounded to 9843.
    double result = v;
    if (from == "MM" && to == "IN")
        result = v / MillimetresPerInch;
    else if (from == "MM" && to == "RAW")
        result = v * RawStepsPerInch / MillimetresPerInch;
    else if (from == "IN" && to == "MM")
        result = v * MillimetresPerInch;
    else if (from == "IN" && to == "RAW")
        result = v * RawStepsPerInch;
    else if (from == "RAW" && to == "MM")
        result = v * MillimetresPerInch / RawStepsPerInch;
    else if (from == "RAW" && to == "IN")
        result = v / RawStepsPerInch;
    return vb::Round(result, *decimals);
}

RCoordinate ConvertRValue(const RCoordinate& value, const std::string& from, const std::string& to,
                          double s, double k, const std::string& mode, int row) {
    // RAW and TILT both hold motor steps, so that pair matches no branch and is returned as it is.
    RCoordinate result = value;
    if (from == "DEG" && to == "RAW") {
        if (s != 0)
            result.r = vb::Round(value.r * s / 360, 0);
    } else if (from == "RAW" && to == "DEG") {
        // Without the test a zero s would divide by zero here; in the branch above it would wipe
        // the coordinate to 0.
        if (s != 0)
            result.r = vb::Round(value.r * 360 / s, 1);
    } else if (from == "DEG" && to == "TILT") {
        result.r = vb::Round(TiltToMotorSteps(value.r, mode, k), 0);
        // The label is worked out from the rounded steps, so it shows the angle the stored value
        // stands for.
        result.position = NumberText(MotorStepsToTilt(result.r, mode, k)) + " Deg";
    } else if (from == "TILT" && to == "DEG") {
        result.r = MotorStepsToTilt(value.r, mode, k);
        result.position = std::to_string(row);
    }
    return result;
}

std::string NumberText(double value) {
    return vb::CStr(value == 0 ? 0.0 : value); // never "-0"
}

} // namespace capture::stage
