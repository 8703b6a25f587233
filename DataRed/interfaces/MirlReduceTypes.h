// Enumerations of the MirlReduce type library, shared by its interfaces and their classes.
#pragma once

#include <cstdint>

// X-ray sources of the built-in satellite table.
enum EnumXraySources : int32_t {
    SrcMono = 0,
    SrcAl = 1,
    SrcMg = 2,
    SrcAg = 3,
    SrcMo = 4,
    SrcSi = 5,
    SrcTi = 6,
    SrcZr = 7,
    SrcHeI = 8,
    SrcHeII = 9
};

// How a satellite group scales the listed intensities; a group stores any 32-bit value.
enum EnumSatelliteFilterMode : int32_t {
    FilterModeMono = 0,   // monochromatised source: every adjusted intensity is 0
    FilterModeNone = 1,   // intensities as listed
    FilterModeAdjust = 2, // intensity x (coefficient m x separation + coefficient b)
};

// Element type of the counts of spectra, backgrounds and envelopes; only dtLong is supported.
enum EnumDataTypes : int32_t {
    dtLong = 0,
    dtDouble = 1,
};

// Smoothing filters of a spectrum.
enum EnumSmoothType : int32_t {
    SmthNormal = 0,        // triangular moving average
    SmthSavitskyGolay = 1, // fourth-order polynomial
};

// Kinds of DOS-era files that ImportSpectra reads.
enum EnumImportFileTypes : int32_t {
    FileTypeRavude1 = 0,
    FileTypeRavude2 = 1,
    FileTypeHP = 2,
    FileTypeUnspecified = 3,
};

// Background under a region of a spectrum.
enum EnumBackgroundType : int32_t {
    BckNone = 0,
    BckLinear = 1,
    BckShirley = 2,
};

// Parameters of a peak, shared by peaks, fit constraints and the fit.
enum EnumPkParamTypes : int32_t {
    PkHt = 0,
    PkBe = 1,
    PkFwhm = 2,
    PkGaussPct = 3,
    PkAsymmPct = 4,
    PkArea = 5,
};

// Relations of a fit constraint.
enum EnumPkConstraintTypes : int32_t {
    PkPrmDifference = 0,
    PkPrmFraction = 1,
    PkPrmFixed = 2,
};
