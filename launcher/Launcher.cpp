#include "launcher/Launcher.h"

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "launcher/PendingRequests.h"
#include "launcher/ProgramRun.h"
#include "launcher/RunDatabases.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace launcher {

namespace {

// A failure of a registry call, with the system's text for its code.
void checkRegistry(LONG rc, const std::string& what) {
    if (rc != ERROR_SUCCESS)
        throw std::system_error(int(rc), std::system_category(),
                                what + ": " + reg::systemMessage(rc));
}

std::string sourceOf(const std::exception& error, const std::string& launcher) {
    if (const auto* comError = dynamic_cast<const com::Error*>(&error))
        if (!comError->source().empty())
            return comError->source();
    return launcher;
}

class Run {
public:
    explicit Run(const LauncherSpec& spec) : m_spec(spec) {}

    int operator()() {
        try {
            m_progress = 1;
            reg::Key detector;
            if (detector.open(HKEY_LOCAL_MACHINE, DetectorKey, KEY_READ) != ERROR_SUCCESS) {
                firstStart();
                return 0;
            }
            return normalStart();
        } catch (const std::exception& error) {
            report(error);
            return 1;
        }
    }

private:
    void firstStart() {
        m_progress = 2;
        m_progress = 3;
        {
            const auto driverManager =
                com::createInstance<IDriverManager>("VeltroController.DriverManager");
            m_progress = 4;
            const auto configurator = com::createInstance<ISpectrometerConfigurator>(
                "VeltroController.SpectrometerConfigurator");
            com::check(configurator->ReadFromRegistry());
            m_progress = 5;
            com::check(configurator->WriteToRegistry());
            m_progress = 6;
            m_progress = 7;
        }
        m_progress = 8;
        reg::Key configuration;
        checkRegistry(configuration.open(HKEY_LOCAL_MACHINE, ConfigurationKey, KEY_ALL_ACCESS),
                      ConfigurationKey);
        m_progress = 9;
        checkRegistry(reg::setString(configuration.get(), "Signaturefilepath",
                                     (m_spec.folder / "sig.txt").string()),
                      "Signaturefilepath");
        for (const char* name : {"HLin", "Dither", "Sig"})
            checkRegistry(reg::setDword(configuration.get(), name, 0), name);
        m_progress = 10;
        MsgBox(FirstStartDone);
        MsgBox(StartAgain);
    }

    int normalStart() {
        m_progress = 11;
        m_progress = 12;
        const RunRecord before = RecordBeforeRun(m_spec.programDatabase);
        try {
            RunProgram(m_spec.folder / m_spec.targetName, m_spec.arguments);
        } catch (const std::exception& error) {
            // Nothing more: the requests wait for a run of the program.
            return AfterProgram(std::string(error.what()), context(before));
        }
        m_progress = 13;
        return AfterProgram(std::nullopt, context(before));
    }

    LauncherContext context(const RunRecord& before) const {
        LauncherContext c;
        c.programName = m_spec.launcherName;
        c.writeEventLog = m_spec.writeEventLog;
        c.runDatabases = [this, before] {
            return DatabasesOfRun(before, m_spec.programDatabase, m_spec.arguments);
        };
        c.progress = &m_progress;
        return c;
    }

    void report(const std::exception& error) {
        const std::string text = StandardErrorText(error);
        const std::string progress = ProgressText(m_progress);
        if (m_spec.writeEventLog)
            m_spec.writeEventLog("MirlStartup vberr:" + text + " lastresp:" + progress);
        MsgBox(text + "-" + sourceOf(error, m_spec.launcherName) + " lastresp:" + progress);
    }

    const LauncherSpec& m_spec;
    mutable double m_progress = 0;
};

} // namespace

std::string ProgressText(double progress) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << progress;
    return out.str();
}

std::string StandardErrorText(const std::exception& error) {
    if (const auto* vbError = dynamic_cast<const vb::Error*>(&error))
        return vb::errorText(vbError->number());
    if (const auto* comError = dynamic_cast<const com::Error*>(&error)) {
        const std::string system = com::systemMessage(comError->hr());
        return system.empty() ? vb::errorText(comError->number()) : system;
    }
    return error.what();
}

int RunLauncher(const LauncherSpec& spec) {
    return Run(spec)();
}

} // namespace launcher
