/*
 * Turns failed COM calls and assertions into exceptions, keeps the set-up error log and shows the
 * hardware connection error. The checks return at once on success; those given an object first
 * find out whether it supports error information, then take the pending details and throw with or
 * without them. The log path is shared state behind a mutex and is looked up at the first entry
 * unless one was set before. The error form is shown by an installed function, or as a plain
 * message box when there is none.
 */
#include "VtSetup/ErrorReporting.h"

#include "common/Assert.h"
#include "common/HrCheck.h"
#include "common/UserDataFolder.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageService.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace vtsetup {

const char* const HwErrorTitle = "Hardware Driver Connection Error";
const char* const HwErrorSubtitle =
    "The spectrometer controller reports it is unable to connect to the driver";
const char* const HwErrorLines[9] = {
    "If your instrument uses a USB interface, take the following precautions:",
    "",
    "  1.Turn off Torvik or Pellum.",
    "  2.Check Cable between Computer and Torvik or Pellum",
    "  3.Close Capture Application",
    "  4.Unplug the USB cable and count to 15 then plug the cable back in.",
    "  5.Open the Windows Device Manager",
    "  6.Check to see if the \"Spectrometer\" is under the USB heading.",
    " ",
};

HRESULT HrCheck(HRESULT hr, const char* callText, const char* file, int line) {
    return common::hrCheckOrRaise(hr, callText, file, line, common::sourceName(file));
}

// Returns false when the condition failed but the user chose to go on, so callers must still
// handle the bad case. Throws when the user chose to terminate.
bool AssertReport(bool condition, const char* conditionText, const char* file, int line) {
    if (condition)
        return true;
    const std::string text = conditionText ? conditionText : "";
    const std::string where = common::sourceName(file) + "/" + std::to_string(line);
    if (common::askToTerminate("_ASSERTE: ", text + " @ " + where))
        throw com::Error(E_FAIL, text + " failed - " + where, common::sourceName(file));
    return false;
}

namespace {

bool supportsErrorInfo(IUnknown* object, const IID& iid) {
    if (!object || iid == GUID_NULL)
        return false;
    com::ComPtr<ISupportErrorInfo> support;
    if (FAILED(object->QueryInterface(ISupportErrorInfo::uuid, support.putVoid())) || !support)
        return false;
    // A "no" comes back as S_FALSE, which is a success code, so the test must be for S_OK exactly.
    return support->InterfaceSupportsErrorInfo(iid) == S_OK;
}

} // namespace

void CheckHardwareResult(HRESULT hr, IUnknown* object, const IID& iid, const std::string& message) {
    if (SUCCEEDED(hr))
        return;
    const bool described = supportsErrorInfo(object, iid);
    // The details are taken even when the object does not vouch for them, and are then left out of
    // the message.
    const com::ErrorDetails details = com::takeErrorInfo();
    if (described && details.present)
        throw ExceptionHw(message + ": " + details.description, hr);
    throw ExceptionHw(message, hr);
}

void CheckOle(HRESULT hr, IUnknown* object, const IID& iid) {
    if (SUCCEEDED(hr))
        return;
    // A missing object or interface counts as described here, the opposite of CheckHardwareResult,
    // so pending details are used.
    const bool described = !object || iid == GUID_NULL || supportsErrorInfo(object, iid);
    const com::ErrorDetails details = com::takeErrorInfo();
    if (described && details.present)
        throw com::Error(hr, details.description, details.source, details.iid);
    throw com::Error(hr, "OleAutomation error CLSID " + com::toString(iid) +
                             ", no description available");
}

namespace {

std::mutex logMutex;
std::filesystem::path logPath;

std::filesystem::path programFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

// Beside the program when its folder is writable, else in the user's data folder.
std::filesystem::path findLogPath() {
    const std::filesystem::path folder = programFolder();
    if (folder.empty())
        return {};
    return common::LogFolder(folder) / "SetupErr.log";
}

std::string logTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // The short date, and the long time unless it is exactly midnight.
    if (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0)
        std::strftime(text, sizeof(text), "%x", &local);
    else
        std::strftime(text, sizeof(text), "%x %X", &local);
    return text;
}

HwErrorFormShower& hwErrorShower() {
    // A function-local static is built at first use, so a shower can be installed while the
    // library is still loading.
    static HwErrorFormShower shower;
    return shower;
}

} // namespace

void LogSetupError(const std::string& message) {
    const std::lock_guard lock(logMutex);
    // The path found is kept for later entries; if none is found it stays empty and the search
    // runs again next time.
    if (logPath.empty())
        logPath = findLogPath();
    if (logPath.empty())
        return;
    std::ofstream out(logPath, std::ios::app);
    if (!out)
        return; // the entry is lost, as documented
    out << logTimestamp() << ": " << message << "\n";
}

std::filesystem::path SetupErrorLogPath() {
    const std::lock_guard lock(logMutex);
    return logPath;
}

void SetSetupErrorLogPath(const std::filesystem::path& path) {
    const std::lock_guard lock(logMutex);
    // An empty path makes the next LogSetupError search for the default place again.
    logPath = path;
}

HwErrorFormShower setHwErrorFormShower(HwErrorFormShower shower) {
    // After the swap the parameter holds the former shower, which is returned so the caller can
    // put it back.
    std::swap(hwErrorShower(), shower);
    return shower;
}

void ShowHwErrorForm() {
    if (hwErrorShower()) {
        hwErrorShower()();
        return;
    }
    std::string text = std::string(HwErrorTitle) + "\n" + HwErrorSubtitle + "\n";
    for (const char* line : HwErrorLines)
        text += std::string(line) + "\n";
    ui::Question question;
    question.caption = "XPS Hardware Error Warning Form";
    question.text = text;
    question.icon = ui::Icon::Error;
    ui::service()->ask(question);
}

} // namespace vtsetup
