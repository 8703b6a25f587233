// The message-box service: every question box of the suite (assertions, error reports, prompts)
// and every choice of a file to open goes through the process's current MessageService. Programs
// install a windowed implementation, tests a scripted one; without either, boxes go to the console
// and no file is chosen.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {

// The answer of a box; the values are the Win32 button identifiers.
enum class Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class Buttons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

enum class Icon {
    None,
    Stop,
    Error = Stop,
    Question,
    Exclamation,
    Warning = Exclamation,
    Information,
};

enum class DefaultButton { First, Second, Third };

enum class Modality { Application, Task, System };

struct Question {
    std::string caption;
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    DefaultButton defaultButton = DefaultButton::First;
    Modality modality = Modality::Application;
};

// The flag of an open-file question that accepts only a file that exists (the common dialog's
// OFN_FILEMUSTEXIST).
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

// The open-file dialog: which files it lists, the file and folder it starts with.
struct OpenFileQuestion {
    std::string caption;
    // The common dialog's form "description|pattern|description|pattern...": "mdw file|*.mdw".
    std::string filter;
    std::string fileName;      // the file name proposed
    std::string initialFolder; // empty: the dialog's own choice
    unsigned flags = 0;        // OFN_FILEMUSTEXIST
};

// The answer given by pressing the box's default button. A default button past the last button
// of the box falls back to the first one, as Windows does.
Answer defaultAnswer(const Question& question);

// The text of a button ("OK", "Cancel", "Yes", ...).
const char* answerText(Answer answer);

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the question and waits for the user's choice.
    virtual Answer ask(const Question& question) = 0;
    // Shows the open-file dialog and waits: the full path of the file chosen, none when the user
    // cancels or no dialog can be shown. A service without dialogs shows none.
    virtual std::optional<std::string> chooseOpenFile(const OpenFileQuestion& question);
};

// The process's current service (never null).
std::shared_ptr<MessageService> service();

// Installs a service for the whole process and returns the one it replaces; a null service
// installs the console service.
std::shared_ptr<MessageService> setService(std::shared_ptr<MessageService> next);

// Installs a service for its lifetime and puts the previous one back afterwards.
class ScopedService {
public:
    explicit ScopedService(std::shared_ptr<MessageService> next);
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
    ~ScopedService();

private:
    std::shared_ptr<MessageService> m_previous;
};

} // namespace ui
