#include "DataRed/PkListClone/ParamTypes.h"

#include <array>
#include <cstddef>

namespace PKFIT {

namespace {

constexpr std::array<const char*, 6> Names = {"Invalid", "Mean",         "Height",
                                              "Width",   "GaussPercent", "AsymmetryPercent"};
constexpr std::array<const char*, 6> ShortNames = {"Invalid", "Mean", "Height",
                                                   "Width",   "G/L",  "Asymmetry"};
constexpr std::array<const char*, 6> SlaveLabels = {"",        "--Mean",      "--Height",
                                                    "--Width", "--G/L ratio", "--Asymmetry"};

const char* lookup(const std::array<const char*, 6>& table, int code) {
    if (code < 0 || code >= static_cast<int>(table.size()))
        return table[ptInvalid];
    return table[static_cast<std::size_t>(code)];
}

} // namespace

const char* ParamTypeName(int code) {
    return lookup(Names, code);
}

const char* ParamTypeShortName(int code) {
    return lookup(ShortNames, code);
}

const char* ParamTypeSlaveLabel(int code) {
    return lookup(SlaveLabels, code);
}

TPkParamType ParamTypeFromPkParamType(int32_t pkParamType) {
    switch (pkParamType) {
    case 0:
        return ptHeight;
    case 1:
        return ptMean;
    case 2:
        return ptWidth;
    case 3:
        return ptGauss;
    case 4:
        return ptAsymm;
    default:
        return ptInvalid;
    }
}

int32_t PkParamTypeFromParamType(int type) {
    switch (type) {
    case ptHeight:
        return 0;
    case ptMean:
        return 1;
    case ptWidth:
        return 2;
    case ptGauss:
        return 3;
    case ptAsymm:
        return 4;
    default:
        return -1;
    }
}

TPkRelation RelationFromConstraintType(int32_t constraintType) {
    switch (constraintType) {
    case 0:
        return RelationDifference;
    case 1:
        return RelationFraction;
    default:
        return RelationNone;
    }
}

} // namespace PKFIT
