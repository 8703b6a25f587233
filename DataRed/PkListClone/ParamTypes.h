// The fit engine's parameter type codes and relation codes, their display names, and the mappings
// from the automation enumerations of peaks and constraints. Shared by the engine, the fit
// drivers and the fitting window.
#pragma once

#include <cstdint>

namespace PKFIT {

// Engine parameter codes (one byte); they differ from the automation EnumPkParamTypes.
enum TPkParamType : uint8_t {
    ptInvalid = 0,
    ptMean = 1,
    ptHeight = 2,
    ptWidth = 3,
    ptGauss = 4,
    ptAsymm = 5,
};

// Relation of a slave parameter to its master.
enum TPkRelation : uint8_t {
    RelationNone = 0,       // the slave reads its own stored value
    RelationDifference = 1, // slave = master + constant
    RelationFraction = 2,   // slave = master * constant
};

// First table: "Invalid", "Mean", "Height", "Width", "GaussPercent", "AsymmetryPercent".
// A code outside 1 to 5 reads as "Invalid".
const char* ParamTypeName(int code);
// Second table: "Invalid", "Mean", "Height", "Width", "G/L", "Asymmetry".
const char* ParamTypeShortName(int code);
// Label of a slave of that type: "--Mean", "--Height", "--Width", "--G/L ratio", "--Asymmetry";
// empty for an invalid code.
const char* ParamTypeSlaveLabel(int code);

// EnumPkParamTypes (PkHt 0, PkBe 1, PkFwhm 2, PkGaussPct 3, PkAsymmPct 4) to the engine code;
// anything else (PkArea) gives ptInvalid.
TPkParamType ParamTypeFromPkParamType(int32_t pkParamType);
// The reverse mapping; ptInvalid and unknown codes give -1.
int32_t PkParamTypeFromParamType(int type);
// EnumPkConstraintTypes (PkPrmDifference 0, PkPrmFraction 1) to the relation code; anything else
// gives RelationNone.
TPkRelation RelationFromConstraintType(int32_t constraintType);

} // namespace PKFIT
