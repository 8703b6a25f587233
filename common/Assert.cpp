#include "common/Assert.h"

#include "platform/ui/MessageService.h"

#include <csignal>
#include <fstream>
#include <string_view>

namespace common {

namespace {

constexpr const char* PromptSuffix =
    "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";

std::string located(const std::string& text, const char* separator, const char* file, int line) {
    return text + separator + sourceName(file) + "/" + std::to_string(line);
}

} // namespace

std::string sourceName(const char* file) {
    std::string_view name = file ? file : "";
#ifdef VELTRO_SOURCE_ROOT
    constexpr std::string_view root = VELTRO_SOURCE_ROOT;
    if (name.starts_with(root))
        name.remove_prefix(root.size());
#endif
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        name = name.substr(0, dot);
    return std::string(name);
}

void assertFailed(const char* condition, const char* file, int line) {
    const std::string text = condition ? condition : "";
    reportAssertion("_ASSERTE: ", located(text, " @ ", file, line),
                    located(text, " failed - ", file, line));
}

void reportAssertion(const std::string& caption, const std::string& message,
                     const std::string& terminationMessage) {
    if (askToTerminate(caption, message))
        throw AssertionTermination(terminationMessage);
}

bool askToTerminate(const std::string& caption, const std::string& message) {
    ui::Question question;
    question.caption = caption;
    question.text = message + PromptSuffix;
    question.buttons = ui::Buttons::YesNoCancel;
    question.icon = ui::Icon::Question;
    // A box nobody answers (the console service) continues rather than ends the process.
    question.defaultButton = ui::DefaultButton::Second;
    question.modality = ui::Modality::Task;

    switch (ui::service()->ask(question)) {
    case ui::Answer::Yes:
        return true;
    case ui::Answer::Cancel:
        if (debuggerAttached())
            std::raise(SIGTRAP);
        return false;
    default:
        return false;
    }
}

bool debuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    constexpr std::string_view key = "TracerPid:";
    while (std::getline(status, line)) {
        if (!line.starts_with(key))
            continue;
        const auto value = line.find_first_not_of(" \t", key.size());
        return value != std::string::npos && line.compare(value, std::string::npos, "0") != 0;
    }
    return false;
}

} // namespace common
