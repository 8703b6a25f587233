// How the set-up module reports failures: the result check after calls on automation objects
// ("HRCHECK: "), the assertion report ("_ASSERTE: "), the hardware check that turns a failed
// accessory command into ExceptionHw, the hardware error form and the error log SetupErr.log.
// All on the user-interface thread; the boxes go through the message service.
#pragma once

#include "common/Exception.h"
#include "platform/com/Guid.h"
#include "platform/com/Types.h"
#include "platform/com/Unknown.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vtsetup {

// The hardware exception of a failed spectrometer command: the message and the command's result.
class ExceptionHw : public Exception {
public:
    ExceptionHw(const std::string& message, HRESULT errorCode)
        : Exception(message), m_errorCode(errorCode) {}
    HRESULT ErrorCode() const { return m_errorCode; }

private:
    HRESULT m_errorCode;
};

// The result check: a failure shows "HRCHECK: " with the report ("'%s': %s @ %s/%d", or
// "(%s) Error: %lX (%ld) @ %s/%d" without a system text) and Yes, No and Cancel. Yes raises
// com::Error with the report, the code and the source unit; No (and Cancel) return the code, and
// the caller goes on with what the call left.
HRESULT HrCheck(HRESULT hr, const char* callText, const char* file, int line);

// The assertion report: "%s @ %s/%d" under "_ASSERTE: "; Yes raises com::Error E_FAIL with
// "%s failed - %s/%d". Returns false when the condition failed and the user went on.
bool AssertReport(bool condition, const char* conditionText, const char* file, int line);

// Raises ExceptionHw(message, hr) for a failed hr: "%s: %s" with the failed object's error
// description when it supports error information for iid and the thread has an error object,
// the message alone otherwise.
void CheckHardwareResult(HRESULT hr, IUnknown* object, const IID& iid, const std::string& message);

// The OLE error-information check of the calibrations: a failure always raises com::Error, with
// the server's description when there is one.
void CheckOle(HRESULT hr, IUnknown* object, const IID& iid);

// Appends "date time: message" to SetupErr.log beside the program, or in the user's data folder
// when the program's folder cannot be written; a log that cannot be opened loses the entry.
void LogSetupError(const std::string& message);
// The log file in use (tests point it elsewhere; empty: found as above on the next entry).
std::filesystem::path SetupErrorLogPath();
void SetSetupErrorLogPath(const std::filesystem::path& path);

// The hardware error form ("XPS Hardware Error Warning Form"), shown modally. The window library
// installs it; without one the form's texts go to the message service as one box.
using HwErrorFormShower = std::function<void()>;
HwErrorFormShower setHwErrorFormShower(HwErrorFormShower shower);
void ShowHwErrorForm();

// The lines of the hardware error form's memo, and its two labels.
extern const char* const HwErrorTitle;
extern const char* const HwErrorSubtitle;
extern const char* const HwErrorLines[9];

} // namespace vtsetup

#define SETUP_HRCHECK(call) ::vtsetup::HrCheck((call), #call, __FILE__, __LINE__)
#define SETUP_HRCHECK_TEXT(call, text) ::vtsetup::HrCheck((call), (text), __FILE__, __LINE__)
#define SETUP_ASSERTE(cond)                                                                        \
    ::vtsetup::AssertReport(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
#define SETUP_ASSERTE_TEXT(cond, text)                                                             \
    ::vtsetup::AssertReport(static_cast<bool>(cond), (text), __FILE__, __LINE__)
