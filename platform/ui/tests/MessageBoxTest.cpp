/*
 * Runs MessageBox and the message services behind it without a window or a user. A test installs a
 * scripted service for its scope, queues answers, makes the call and reads back the questions the
 * service recorded. This covers the translation both ways: style flags into a Question, and an
 * Answer into the integer a Win32 caller expects. The rest checks what is answered when nothing is
 * queued, how services are swapped and restored, and what the console service writes and returns.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/ConsoleMessageService.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Makes a scripted service current for as long as the object lives. boxes is declared before scope
// because members are built in that order and scope needs the finished service; on destruction
// scope goes first and puts the previous service back.
struct ScriptedBoxes {
    std::shared_ptr<ui::ScriptedMessageService> boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scope{boxes};
};

TEST(MessageBox, AnswerCodesAreTheWin32Identifiers) {
    struct Case {
        ui::Answer answer;
        int id;
    };
    const Case cases[] = {{ui::Answer::Ok, IDOK},         {ui::Answer::Cancel, IDCANCEL},
                          {ui::Answer::Abort, IDABORT},   {ui::Answer::Retry, IDRETRY},
                          {ui::Answer::Ignore, IDIGNORE}, {ui::Answer::Yes, IDYES},
                          {ui::Answer::No, IDNO}};
    for (const auto& c : cases) {
        ScriptedBoxes s;
        s.boxes->push(c.answer);
        // The style stays MB_OK while answers such as No are queued: a scripted answer is passed
        // on without being matched against the buttons shown.
        EXPECT_EQ(MessageBox("text", "caption", MB_OK), c.id);
    }
    // The loop compares with the constants themselves, so two of them are also checked as plain
    // numbers.
    EXPECT_EQ(IDOK, 1);
    EXPECT_EQ(IDNO, 7);
}

TEST(MessageBox, StyleFlagsBecomeTheQuestion) {
    struct Case {
        unsigned type;
        ui::Buttons buttons;
        ui::Icon icon;
        ui::DefaultButton defaultButton;
        ui::Modality modality;
    };
    using B = ui::Buttons;
    using I = ui::Icon;
    using D = ui::DefaultButton;
    using M = ui::Modality;
    // MB_ICONERROR and MB_ICONSTOP are one flag in Win32, so the rows expecting Icon::Stop and
    // Icon::Error can both hold only if those two compare equal. An unknown icon code falls back
    // to None, unlike an unknown button code, which fails.
    const Case cases[] = {
        {MB_OK, B::Ok, I::None, D::First, M::Application},
        {MB_OKCANCEL | MB_ICONERROR, B::OkCancel, I::Stop, D::First, M::Application},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3, B::AbortRetryIgnore, I::Exclamation,
         D::Third, M::Application},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL, B::YesNoCancel, I::Question, D::First,
         M::Task},
        {MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2 | MB_SYSTEMMODAL, B::YesNo, I::Information,
         D::Second, M::System},
        {MB_RETRYCANCEL | MB_ICONSTOP | MB_APPLMODAL, B::RetryCancel, I::Error, D::First,
         M::Application},
        {MB_OK | 0x50 | 0x40000 /* unknown icon, MB_TOPMOST */, B::Ok, I::None, D::First,
         M::Application},
    };
    for (const auto& c : cases) {
        ScriptedBoxes s;
        MessageBox("the text", "the caption", c.type);
        const auto questions = s.boxes->questions();
        ASSERT_EQ(questions.size(), 1u) << c.type;
        EXPECT_EQ(questions[0].caption, "the caption");
        EXPECT_EQ(questions[0].text, "the text");
        EXPECT_EQ(questions[0].buttons, c.buttons) << c.type;
        EXPECT_EQ(questions[0].icon, c.icon) << c.type;
        EXPECT_EQ(questions[0].defaultButton, c.defaultButton) << c.type;
        EXPECT_EQ(questions[0].modality, c.modality) << c.type;
    }
}

TEST(MessageBox, UnknownButtonCodeFailsWithoutShowingABox) {
    ScriptedBoxes s;
    // 0 is no answer identifier, so a caller can tell failure from a choice. questionFromStyle
    // reports an unknown button code by throwing instead.
    EXPECT_EQ(MessageBox("text", "caption", 0x6), 0);
    EXPECT_TRUE(s.boxes->questions().empty());
    EXPECT_THROW(ui::questionFromStyle("text", "caption", 0x7), std::invalid_argument);
}

TEST(MessageService, DefaultAnswerIsTheDefaultButtonFallingBackToTheFirst) {
    struct Case {
        ui::Buttons buttons;
        ui::DefaultButton defaultButton;
        ui::Answer expected;
    };
    using B = ui::Buttons;
    using D = ui::DefaultButton;
    using A = ui::Answer;
    // A default position beyond the last button falls back to the first: YesNo has two buttons, so
    // Third gives Yes, while YesNoCancel has a third and gives Cancel.
    const Case cases[] = {
        {B::Ok, D::First, A::Ok},
        {B::Ok, D::Third, A::Ok},
        {B::OkCancel, D::Second, A::Cancel},
        {B::AbortRetryIgnore, D::Third, A::Ignore},
        {B::YesNoCancel, D::First, A::Yes},
        {B::YesNoCancel, D::Second, A::No},
        {B::YesNoCancel, D::Third, A::Cancel},
        {B::YesNo, D::Third, A::Yes},
        {B::RetryCancel, D::First, A::Retry},
    };
    for (const auto& c : cases) {
        ui::Question q;
        q.buttons = c.buttons;
        q.defaultButton = c.defaultButton;
        EXPECT_EQ(ui::defaultAnswer(q), c.expected)
            << int(c.buttons) << "/" << int(c.defaultButton);
    }
}

TEST(ScriptedMessageService, AnswersInQueueOrderThenDefaultsAndRecordsTheUnscripted) {
    ScriptedBoxes s;
    s.boxes->push(ui::Answer::No);
    s.boxes->push(ui::Answer::Cancel);
    EXPECT_EQ(MessageBox("one", "c", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBox("two", "c", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_TRUE(s.boxes->unscripted().empty());
    EXPECT_EQ(s.boxes->pending(), 0u);

    // The queue is empty now, so the default button answers: the second of Yes, No, Cancel is No.
    // Just this call counts as unscripted, while questions() holds all three.
    EXPECT_EQ(MessageBox("three", "c", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    const auto unscripted = s.boxes->unscripted();
    ASSERT_EQ(unscripted.size(), 1u);
    EXPECT_EQ(unscripted[0].text, "three");
    EXPECT_EQ(s.boxes->questions().size(), 3u);
}

TEST(ScriptedMessageService, OpenFileDialogsTakeQueuedChoicesThenCancel) {
    ScriptedBoxes s;
    s.boxes->pushFile("/data/Ridovuva.mdw");
    s.boxes->pushFile(std::nullopt); // the user cancels
    ui::OpenFileQuestion q;
    q.filter = "mdw file|*.mdw";
    q.fileName = "Ridovuva.mdw";
    q.flags = ui::OFN_FILEMUSTEXIST;
    EXPECT_EQ(ui::service()->chooseOpenFile(q), "/data/Ridovuva.mdw");
    EXPECT_EQ(ui::service()->chooseOpenFile(q), std::nullopt);
    // A queued nullopt is a scripted cancel and leaves no unscripted entry; the later call for
    // other.mdw returns the same value from an empty queue and is recorded.
    EXPECT_TRUE(s.boxes->unscriptedFiles().empty());

    q.fileName = "other.mdw";
    EXPECT_EQ(ui::service()->chooseOpenFile(q), std::nullopt);
    ASSERT_EQ(s.boxes->unscriptedFiles().size(), 1u);
    EXPECT_EQ(s.boxes->unscriptedFiles()[0].fileName, "other.mdw");
    const auto asked = s.boxes->fileQuestions();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].filter, "mdw file|*.mdw");
    EXPECT_EQ(asked[0].flags, 0x1000u);
    EXPECT_TRUE(s.boxes->questions().empty()) << "a dialog is no message box";
}

TEST(MessageService, ScopedServiceRestoresThePreviousService) {
    const auto before = ui::service();
    {
        ScriptedBoxes outer;
        {
            ScriptedBoxes inner;
            EXPECT_EQ(ui::service(), inner.boxes);
        }
        EXPECT_EQ(ui::service(), outer.boxes);
    }
    EXPECT_EQ(ui::service(), before);
}

TEST(MessageService, NullServiceInstallsTheConsole) {
    // setService returns the service it replaces; it is put back at the end, or later tests would
    // find the console installed.
    const auto previous = ui::setService(nullptr);
    const auto current = ui::service();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(dynamic_cast<ui::ConsoleMessageService*>(current.get()), nullptr);
    ui::setService(previous);
}

TEST(ConsoleMessageService, WritesTheBoxAndAnswersTheDefaultButton) {
    std::ostringstream out;
    ui::ConsoleMessageService console(out);
    ui::Question q;
    q.caption = "Caption";
    q.text = "Continue?";
    q.buttons = ui::Buttons::YesNo;
    q.defaultButton = ui::DefaultButton::Second;
    // The console asks nobody: it returns the default button, here the second of Yes and No.
    EXPECT_EQ(console.ask(q), ui::Answer::No);
    EXPECT_NE(out.str().find("Caption"), std::string::npos);
    EXPECT_NE(out.str().find("Continue?"), std::string::npos);
}

TEST(ConsoleMessageService, ChoosesNoFile) {
    std::ostringstream out;
    ui::ConsoleMessageService console(out);
    ui::OpenFileQuestion q;
    q.fileName = "Ridovuva.mdw";
    EXPECT_EQ(console.chooseOpenFile(q), std::nullopt);
}

} // namespace
