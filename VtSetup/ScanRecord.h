// The request and the record of one spectrum taken by the set-up form
// (TSpControllerForm::TScanParams and TScanRecord): point 0 is the highest binding energy, point d
// lies at lowbe + step * (npts - 1 - d). The calibrations fill a request, the acquisition copies
// it into the form's one record and fills the record's arrays as the scan runs.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/com/Types.h"

namespace vtsetup {

struct TScanParams {
    double cbe = 0;   // centre binding energy, eV
    double lowbe = 0; // lowest binding energy of the window, eV
    double ww = 0;    // window width, eV
    double step = 0;  // energy step between points, eV
    int32_t npts = 0;
    int32_t nscans = 0;     // scans (scanned) or detector reads (unscanned)
    int32_t dwell = 0;      // detector dwell, ms (the calibrations set it)
    int32_t resolution = 0; // zero-based 0..4
    bool scanned = false;
    bool horizLin = false;
    bool dither = false;
    bool signature = false;
    bool xrayOperate = false;
    bool floodGun = false;
    bool ionGun = false;
    bool interlock = false;
    int32_t xraySpot = 0; // EnumSpotSize
    int32_t aperture = 0; // EnumAperture
};

struct TScanRecord : TScanParams {
    com::SafeArray sfaData;         // VT_I4, lower bound 0, npts elements: the whole spectrum
    com::SafeArray sfaAdviseBuffer; // VT_I4, lower bound 0, npts elements: one poll's points
    bool spectrumDone = false;      // the finished spectrum was fetched into sfaData

    TScanRecord() = default;
    TScanRecord(const TScanRecord&) = delete;
    TScanRecord& operator=(const TScanRecord&) = delete;

    const TScanParams& params() const { return *this; }
    // The count of point d of sfaData (0 when there is no array or d is outside it).
    int32_t count(int32_t d) const;
};

} // namespace vtsetup
