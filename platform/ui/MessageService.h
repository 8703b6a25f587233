// The message-box service: every question box of the suite (assertions, error reports, prompts),
// every common file dialog (open and save), every input box and the screen's mouse pointer go
// through the process's current MessageService. Programs install a windowed implementation
// (platform/uiqt), tests a scripted one (ScriptedMessageService); without either, boxes go to the
// console, no file is chosen and an input box answers its proposed text.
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

// Flags of the common file dialogs (the common dialog control's cdlOFN... values). The windowed
// dialogs act on OFN_FILEMUSTEXIST (open: only an existing file) and OFN_OVERWRITEPROMPT (save:
// asks before an existing file is replaced); the others are passed on with the question and have
// no effect of their own.
inline constexpr unsigned OFN_READONLY = 0x1;
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_NOCHANGEDIR = 0x8;
inline constexpr unsigned OFN_NOVALIDATE = 0x100;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;
inline constexpr unsigned OFN_CREATEPROMPT = 0x2000;
inline constexpr unsigned OFN_SHAREAWARE = 0x4000;
inline constexpr unsigned OFN_NOREADONLYRETURN = 0x8000;
inline constexpr unsigned OFN_EXPLORER = 0x80000;

enum class FileDialogKind { Open, Save };

// A common file dialog: which files it lists, the file and folder it starts with.
struct FileQuestion {
    FileDialogKind kind = FileDialogKind::Open;
    std::string caption;
    // The common dialog's form "description|pattern|description|pattern...": "mdw file|*.mdw";
    // several patterns of one entry are separated by ";".
    std::string filter;
    int filterIndex = 1;       // the entry shown first, counted from 1
    std::string fileName;      // the file name proposed
    std::string initialFolder; // empty: the dialog's own choice
    std::string defaultExt;    // added to a typed name without extension ("mdb" or ".mdb")
    unsigned flags = 0;        // OFN_...
};

// The open-file question of the earlier interface: a FileQuestion of kind Open.
using OpenFileQuestion = FileQuestion;

// What the user chose in a file dialog: the full path and the filter entry (from 1) shown last.
struct FileChoice {
    std::string path;
    int filterIndex = 1;
};

// An input box: a prompt, a title (empty: the application's name) and the text proposed.
struct InputQuestion {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

// The screen's mouse pointer (the values of Screen.MousePointer).
enum class MousePointer : int {
    Default = 0,
    Arrow = 1,
    Cross = 2,
    IBeam = 3,
    Icon = 4,
    Size = 5,
    SizeNESW = 6,
    SizeNS = 7,
    SizeNWSE = 8,
    SizeWE = 9,
    UpArrow = 10,
    Hourglass = 11,
    NoDrop = 12,
    ArrowHourglass = 13,
    ArrowQuestion = 14,
    SizeAll = 15,
    Custom = 99,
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
    // Shows the open or save dialog and waits: the file chosen, none when the user cancels or no
    // dialog can be shown. A service without dialogs shows none.
    virtual std::optional<FileChoice> chooseFile(const FileQuestion& question);
    // The open-file dialog (chooseFile with kind Open): the full path of the file chosen.
    std::optional<std::string> chooseOpenFile(const OpenFileQuestion& question);
    // Shows the input box and waits: the text entered, none when the user cancels. A service
    // without windows answers the proposed text.
    virtual std::optional<std::string> inputBox(const InputQuestion& question);
    // Shows the screen's mouse pointer (ui::setScreenMousePointer calls it); none by default.
    virtual void showMousePointer(MousePointer pointer);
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
