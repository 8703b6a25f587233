// The calibrations' access to the instrument configuration block through the form's
// configurator: entries read and put by name as tested calls (a failure shows the "HRCHECK: "
// report; going on leaves the value as the call left it) or as raising calls, the registry write
// with its error report, and a snapshot of entries that an operator's abort puts back.
#pragma once

#include "VtSetup/ControlForm.h"
#include "VtSetup/calibration/PeakLocation.h"
#include "platform/com/Variant.h"

#include <string>
#include <utility>
#include <vector>

namespace vtsetup {

// "%s%d": the entry of resolution n (1..5), "DetWidthRes2".
std::string ResolutionEntry(const char* name, int resolution);

// Tested calls, reported with callText.
com::Variant GetEntry(ISpectrometerConfigurator* configurator, const std::string& name,
                      const char* callText);
void PutEntry(ISpectrometerConfigurator* configurator, const std::string& name,
              const VARIANT& value, const char* callText);
// Raising calls: a failure raises the server's error.
com::Variant GetEntryOrRaise(ISpectrometerConfigurator* configurator, const std::string& name);
void PutEntryOrRaise(ISpectrometerConfigurator* configurator, const std::string& name,
                     const VARIANT& value);

// A value as a double or a 32-bit integer; an empty or unconvertible value is 0.
double EntryAsDouble(const VARIANT& value);
int32_t EntryAsLong(const VARIANT& value);

// WriteToRegistry (its result is not examined: its errors are read back) and the report of its
// errors into the log.
void WriteConfiguration(TSpControllerForm& form, const LogLine& log);

// InitializeSpectrometer(Silent) as a tested call, so that the server uses what was written.
void ReinitializeSpectrometer(TSpControllerForm& form, const char* callText);

// The values of some entries when the snapshot was taken, put back on request.
class ConfigurationSnapshot {
public:
    ConfigurationSnapshot(TSpControllerForm& form, const std::vector<std::string>& names);

    // Puts every entry back, writes the registry, makes the spectrometer read it and refreshes the
    // configuration tab; the log gets the registry errors and one line saying so.
    void Restore(const LogLine& log);
    // Whether an entry now differs from its value in the snapshot.
    bool Changed() const;

private:
    TSpControllerForm& m_form;
    std::vector<std::pair<std::string, com::Variant>> m_values;
};

} // namespace vtsetup
