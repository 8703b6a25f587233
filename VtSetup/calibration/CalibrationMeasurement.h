// How the calibrations take their spectra through the set-up form's own acquisition: a preset is
// loaded into the control panel, the panel's accumulate button is pressed in code, the form waits
// with the user interface running, and the finished spectrum is taken from the form's scan record.
// Only a complete scan, fetched whole from the spectrometer, counts as a spectrum; one that ends
// early (aborted, stopped by a detector failure, cut short) is refused before anything could be
// computed from it.
#pragma once

#include "VtSetup/ControlForm.h"

#include <functional>

namespace vtsetup {

// Clears the form's abort flag when made; returns the form to idle when it goes, also while an
// exception passes.
class ClearAbortFlagAndReturnToIdleWhenDone {
public:
    explicit ClearAbortFlagAndReturnToIdleWhenDone(TSpControllerForm& form);
    ~ClearAbortFlagAndReturnToIdleWhenDone();
    ClearAbortFlagAndReturnToIdleWhenDone(const ClearAbortFlagAndReturnToIdleWhenDone&) = delete;
    ClearAbortFlagAndReturnToIdleWhenDone&
    operator=(const ClearAbortFlagAndReturnToIdleWhenDone&) = delete;

private:
    TSpControllerForm& m_form;
};

// Writes the preset into the control panel (energies, width, points, counting, resolution, X-ray
// spot, guns and interlock, each switch applied as the panel applies it) and prepares the form's
// scan record from it. An unscanned preset's nscans is a counting time in seconds, turned into
// detector reads. Shows "Spectrometer unavailable" without a controller; raises when the preset
// needs the X-ray gun operating and it is not.
void LoadScanPreset(TSpControllerForm& form, const TScanParams& preset);

// Whether the spectrum came in or the operator aborted.
enum class CalibrationSpectrum { Complete, Aborted };

// Takes the spectrum of the loaded preset: starts the accumulation as the panel's accumulate
// button does, answers the panel's object clicks with onPanelClick meanwhile, waits (processing
// messages) until the spectrum is complete or the form's abort flag is set, and stops the
// acquisition. Complete: ScanRecord.sfaData holds the whole spectrum and spectrumDone is set.
// Raises when the accumulation does not start or ends without its complete spectrum.
CalibrationSpectrum TakeCalibrationSpectrum(TSpControllerForm& form,
                                            const std::function<void(int objId)>& onPanelClick);

} // namespace vtsetup
