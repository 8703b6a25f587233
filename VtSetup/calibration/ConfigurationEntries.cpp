#include "VtSetup/calibration/ConfigurationEntries.h"

#include "VtSetup/ErrorReporting.h"
#include "common/CFormat.h"
#include "common/HrCheck.h"
#include "platform/com/Bstr.h"

namespace vtsetup {

std::string ResolutionEntry(const char* name, int resolution) {
    return common::cformat("%s%d", name, resolution);
}

com::Variant GetEntry(ISpectrometerConfigurator* configurator, const std::string& name,
                      const char* callText) {
    com::Variant value;
    SETUP_HRCHECK_TEXT(configurator->get_ValueEntry(com::Bstr(name).get(), value.out()), callText);
    return value;
}

void PutEntry(ISpectrometerConfigurator* configurator, const std::string& name,
              const VARIANT& value, const char* callText) {
    SETUP_HRCHECK_TEXT(configurator->put_ValueEntry(com::Bstr(name).get(), value), callText);
}

com::Variant GetEntryOrRaise(ISpectrometerConfigurator* configurator, const std::string& name) {
    com::Variant value;
    CheckOle(configurator->get_ValueEntry(com::Bstr(name).get(), value.out()), configurator,
             ISpectrometerConfigurator::uuid);
    return value;
}

void PutEntryOrRaise(ISpectrometerConfigurator* configurator, const std::string& name,
                     const VARIANT& value) {
    CheckOle(configurator->put_ValueEntry(com::Bstr(name).get(), value), configurator,
             ISpectrometerConfigurator::uuid);
}

double EntryAsDouble(const VARIANT& value) {
    com::Variant number;
    if (FAILED(VariantChangeType(&number, &value, 0, VT_R8)))
        return 0.0;
    return number.dblVal;
}

int32_t EntryAsLong(const VARIANT& value) {
    com::Variant number;
    if (FAILED(VariantChangeType(&number, &value, 0, VT_I4)))
        return 0;
    return number.lVal;
}

void WriteConfiguration(TSpControllerForm& form, const LogLine& log) {
    // The write's own result is not examined: what went wrong is in its WriteErrors.
    common::ignoreFailure(form.Configurator->WriteToRegistry());
    ReportWriteErrors(log, form.Configurator.get());
}

void ReinitializeSpectrometer(TSpControllerForm& form, const char* callText) {
    SETUP_HRCHECK_TEXT(form.Spectrometer->InitializeSpectrometer(VARIANT_TRUE), callText);
}

ConfigurationSnapshot::ConfigurationSnapshot(TSpControllerForm& form,
                                             const std::vector<std::string>& names)
    : m_form(form) {
    for (const std::string& name : names)
        m_values.emplace_back(name, GetEntryOrRaise(form.Configurator.get(), name));
}

bool ConfigurationSnapshot::Changed() const {
    for (const auto& [name, value] : m_values)
        if (GetEntryOrRaise(m_form.Configurator.get(), name).toString() != value.toString())
            return true;
    return false;
}

void ConfigurationSnapshot::Restore(const LogLine& log) {
    for (const auto& [name, value] : m_values)
        PutEntryOrRaise(m_form.Configurator.get(), name, value);
    WriteConfiguration(m_form, log);
    ReinitializeSpectrometer(m_form, "Spectrometer->InitializeSpectrometer(true)");
    m_form.RefreshConfigSheet();
    log("Configuration restored to its values before the calibration");
}

} // namespace vtsetup
