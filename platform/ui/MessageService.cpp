#include "platform/ui/MessageService.h"

#include "platform/ui/ConsoleMessageService.h"

#include <array>
#include <mutex>
#include <span>
#include <utility>

namespace ui {

namespace {

std::span<const Answer> answersOf(Buttons buttons) {
    static constexpr std::array ok{Answer::Ok};
    static constexpr std::array okCancel{Answer::Ok, Answer::Cancel};
    static constexpr std::array abortRetryIgnore{Answer::Abort, Answer::Retry, Answer::Ignore};
    static constexpr std::array yesNoCancel{Answer::Yes, Answer::No, Answer::Cancel};
    static constexpr std::array yesNo{Answer::Yes, Answer::No};
    static constexpr std::array retryCancel{Answer::Retry, Answer::Cancel};
    switch (buttons) {
    case Buttons::Ok:
        return ok;
    case Buttons::OkCancel:
        return okCancel;
    case Buttons::AbortRetryIgnore:
        return abortRetryIgnore;
    case Buttons::YesNoCancel:
        return yesNoCancel;
    case Buttons::YesNo:
        return yesNo;
    case Buttons::RetryCancel:
        return retryCancel;
    }
    return ok;
}

struct Current {
    std::mutex mutex;
    std::shared_ptr<MessageService> service = std::make_shared<ConsoleMessageService>();
};

Current& currentService() {
    static Current instance;
    return instance;
}

} // namespace

Answer defaultAnswer(const Question& question) {
    const auto answers = answersOf(question.buttons);
    const auto index = static_cast<std::size_t>(question.defaultButton);
    return index < answers.size() ? answers[index] : answers.front();
}

const char* answerText(Answer answer) {
    switch (answer) {
    case Answer::Ok:
        return "OK";
    case Answer::Cancel:
        return "Cancel";
    case Answer::Abort:
        return "Abort";
    case Answer::Retry:
        return "Retry";
    case Answer::Ignore:
        return "Ignore";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    }
    return "?";
}

std::optional<FileChoice> MessageService::chooseFile(const FileQuestion&) {
    return std::nullopt;
}

std::optional<std::string> MessageService::chooseOpenFile(const OpenFileQuestion& question) {
    FileQuestion open = question;
    open.kind = FileDialogKind::Open;
    auto choice = chooseFile(open);
    if (!choice)
        return std::nullopt;
    return std::move(choice->path);
}

std::optional<std::string> MessageService::inputBox(const InputQuestion& question) {
    return question.defaultText;
}

void MessageService::showMousePointer(MousePointer) {}

std::shared_ptr<MessageService> service() {
    auto& state = currentService();
    const std::lock_guard lock(state.mutex);
    return state.service;
}

std::shared_ptr<MessageService> setService(std::shared_ptr<MessageService> next) {
    if (!next)
        next = std::make_shared<ConsoleMessageService>();
    auto& state = currentService();
    const std::lock_guard lock(state.mutex);
    return std::exchange(state.service, std::move(next));
}

ScopedService::ScopedService(std::shared_ptr<MessageService> next)
    : m_previous(setService(std::move(next))) {}

ScopedService::~ScopedService() {
    setService(std::move(m_previous));
}

} // namespace ui
