/*
 * Drives message boxes, file dialogs, the input box and the mouse pointer of the Qt message
 * service with real widgets. Some tests build a dialog with a create function and read its
 * properties without showing it. Others make a call that blocks until the user answers, so they
 * first arm a timer with whenShows; the event loop of the open dialog fires it, and its callback
 * reads and closes the window from inside. The arming has to come before the blocking call, as
 * nothing else would close the dialog.
 */
#include "platform/uiqt/QtMessageService.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/MessageBox.h"
#include "platform/uiqt/tests/TestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One application for every test of the executable.
QApplication& application() {
    return uiqttest::application();
}

// Runs inspect on the first modal window of type W that appears, from the event loop of its exec.
template <typename W> void whenShows(std::function<void(W&)> inspect) {
    // The application owns the timer, so it is freed with the application at the latest, even if
    // no window of type W ever appears.
    auto* timer = new QTimer(&application());
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        // No modal window yet, or one of another type, leaves the timer running, and the next tick
        // looks again.
        if (!window)
            return;
        // Stopped before inspect runs, so that a nested event loop cannot tick again and inspect
        // the window twice. The deletion is deferred because the timer is still emitting the
        // signal that called this lambda, and the lambda's captures live with that connection.
        timer->stop();
        timer->deleteLater();
        inspect(*window);
    });
    timer->start(1);
}

void whenBoxShows(std::function<void(QMessageBox&)> inspect) {
    whenShows<QMessageBox>(std::move(inspect));
}

// Keeps the order in which the box lists its buttons, so a comparison checks the order as well as
// the wording.
QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (auto* button : box.buttons())
        texts << button->text();
    return texts;
}

class QtMessageServiceTest : public ::testing::Test {
protected:
    // The service and its scope are members and already exist when this runs; widgets are made
    // later, in the test bodies, once there is an application.
    void SetUp() override { application(); }
    std::shared_ptr<ui::QtMessageService> service = std::make_shared<ui::QtMessageService>();
    // Declared after service because it is initialised from it. Members go in reverse order, so
    // the scope ends before the fixture gives up its service.
    ui::ScopedService scope{service};
};

TEST_F(QtMessageServiceTest, BoxShowsCaptionTextIconAndWin32Buttons) {
    struct Case {
        unsigned type;
        QStringList buttons;
        QMessageBox::Icon icon;
        QString defaultButton;
    };
    // A default number beyond the last button falls back to the first: MB_DEFBUTTON3 gives Ignore
    // among three buttons, but Yes where MB_YESNO has only two.
    const Case cases[] = {
        {MB_OK, {"OK"}, QMessageBox::NoIcon, "OK"},
        {MB_OKCANCEL | MB_ICONERROR, {"OK", "Cancel"}, QMessageBox::Critical, "OK"},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
         {"Yes", "No", "Cancel"},
         QMessageBox::Question,
         "No"},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3,
         {"Abort", "Retry", "Ignore"},
         QMessageBox::Warning,
         "Ignore"},
        {MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON3,
         {"Yes", "No"},
         QMessageBox::Information,
         "Yes"},
        {MB_RETRYCANCEL, {"Retry", "Cancel"}, QMessageBox::NoIcon, "Retry"},
    };
    for (const auto& c : cases) {
        const auto question = ui::questionFromStyle("the text", "the caption", c.type);
        const auto box = ui::createMessageBox(question);
        EXPECT_EQ(box->windowTitle(), "the caption");
        EXPECT_EQ(box->text(), "the text");
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(buttonTexts(*box), c.buttons);
        // Fatal on null, because the next check reads through the pointer.
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), c.defaultButton);
    }
}

TEST_F(QtMessageServiceTest, ClickedButtonIsTheAnswer) {
    struct Case {
        unsigned type;
        QString click;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, "OK", IDOK},          {MB_OKCANCEL, "Cancel", IDCANCEL},
        {MB_YESNOCANCEL, "No", IDNO}, {MB_ABORTRETRYIGNORE, "Retry", IDRETRY},
        {MB_YESNO, "Yes", IDYES},
    };
    for (const auto& c : cases) {
        QString seenText;
        // Capturing the loop's locals by reference works because MessageBox returns only after the
        // box has closed, within the same pass.
        whenBoxShows([&](QMessageBox& box) {
            seenText = box.text();
            for (auto* button : box.buttons()) {
                if (button->text() == c.click)
                    button->click();
            }
        });
        EXPECT_EQ(MessageBox("Remove all peaks?", "caption", c.type), c.expected) << c.type;
        EXPECT_EQ(seenText, "Remove all peaks?");
    }
}

TEST_F(QtMessageServiceTest, EscapeGivesCancelWhereTheBoxHasOne) {
    struct Case {
        unsigned type;
        int expected;
    };
    // The callback calls reject on the box instead of sending a key. With MB_OK there is no Cancel
    // to report, so the only button, OK, is the answer.
    const Case cases[] = {{MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OK, IDOK}};
    for (const auto& c : cases) {
        whenBoxShows([](QMessageBox& box) { box.reject(); });
        EXPECT_EQ(MessageBox("text", "caption", c.type), c.expected) << c.type;
    }
}

TEST_F(QtMessageServiceTest, QuestionFromAnotherThreadIsShownOnTheApplicationThread) {
    Qt::HANDLE shownOn = nullptr;
    whenBoxShows([&](QMessageBox& box) {
        shownOn = QThread::currentThreadId();
        // The first button of MB_YESNO is Yes, the answer expected below.
        box.buttons().front()->click();
    });
    // Starts as a value other than the expected Yes, so that Yes can only come from the worker's
    // question.
    ui::Answer answer = ui::Answer::Cancel;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        answer = service->ask(ui::questionFromStyle("from a worker", "caption", MB_YESNO));
    }));
    worker->start();
    // This thread must keep handling events, because the box is shown on it. Calling wait at once
    // would block the thread that the worker's question depends on, and neither would finish.
    // While the box is open, its own event loop runs inside processEvents.
    while (!worker->isFinished())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Joins the worker before its answer is read and before the QThread object is deleted.
    worker->wait();
    EXPECT_EQ(answer, ui::Answer::Yes);
    EXPECT_EQ(shownOn, QThread::currentThreadId());
}

TEST(QtOpenFileDialog, FilterEntriesBecomeQtNameFilters) {
    struct Case {
        std::string filter;
        QString expected;
    };
    // Text before a bar describes an entry and text after it holds the patterns. Semicolons
    // between patterns become spaces, and entries are joined by two semicolons, so the Text and
    // All files pairs give two Qt filters. A description with no pattern gives no filter.
    const Case cases[] = {
        {"mdw file|*.mdw", "mdw file (*.mdw)"},
        {"Text|*.txt;*.log|All files|*.*", "Text (*.txt *.log);;All files (*.*)"},
        {"", ""},
        {"a description without pattern", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::nameFilters(c.filter), c.expected) << c.filter;
}

// A folder holding the workgroup file that the dialogs below look for.
class QtOpenFileTest : public QtMessageServiceTest {
protected:
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a dialog looks for it. m_dir, although declared further down, is constructed before
    // this body runs.
    QtOpenFileTest() { std::ofstream(m_dir / "Ridovuva.mdw") << "workgroup"; }

    // Builds a new question at each call, so a test can change the fields of its own copy.
    ui::OpenFileQuestion question() const {
        ui::OpenFileQuestion q;
        q.caption = "Workgroup file";
        q.filter = "mdw file|*.mdw";
        q.fileName = "Ridovuva.mdw";
        q.initialFolder = m_dir.path().string();
        q.flags = ui::OFN_FILEMUSTEXIST;
        return q;
    }

    testsupport::TempDir m_dir;
};

TEST_F(QtOpenFileTest, DialogShowsTheSettingsOfTheQuestion) {
    const auto dialog = ui::createFileDialog(question());
    EXPECT_EQ(dialog->windowTitle(), "Workgroup file");
    EXPECT_EQ(dialog->directory(), QDir(QString::fromStdString(m_dir.path().string())));
    EXPECT_EQ(dialog->nameFilters(), QStringList{"mdw file (*.mdw)"});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // Without OFN_FILEMUSTEXIST an open dialog also takes the name of a file that does not exist.
    auto anyFile = question();
    anyFile.flags = 0;
    EXPECT_EQ(ui::createFileDialog(anyFile)->fileMode(), QFileDialog::AnyFile);
}

// A file name with wildcards ("*.mdb", as the analysis program's Open gives it) lists only the
// files it matches.
TEST_F(QtOpenFileTest, AWildcardFileNameListsTheFilesItMatches) {
    auto open = question();
    // With no filter entries left, the wildcard name itself becomes the single name filter.
    open.filter.clear();
    open.fileName = "*.mdb";
    const auto dialog = ui::createFileDialog(open);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.mdb"});
}

TEST_F(QtOpenFileTest, AcceptedDialogGivesTheFullPathAndACancelNone) {
    // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so the
    // file dialog's own accept still runs.
    whenShows<QFileDialog>([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); });
    const auto chosen = service->chooseOpenFile(question());
    ASSERT_TRUE(chosen);
    // Both paths are made canonical because a temporary folder may be reached through a symbolic
    // link, and two spellings of the same file would then differ as text.
    EXPECT_EQ(
        QFileInfo(QString::fromStdString(*chosen)).canonicalFilePath(),
        QFileInfo(QString::fromStdString((m_dir / "Ridovuva.mdw").string())).canonicalFilePath());

    whenShows<QFileDialog>([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).reject(); });
    EXPECT_EQ(service->chooseOpenFile(question()), std::nullopt);
}

TEST_F(QtOpenFileTest, SaveDialogTakesItsFlagsFilterIndexAndDefaultExtension) {
    ui::FileQuestion save = question();
    save.kind = ui::FileDialogKind::Save;
    save.filter = "mdb files|*.mdb|All files|*.*";
    // Filter entries count from one, so 2 selects All files.
    save.filterIndex = 2;
    // The leading dot is dropped on the way to Qt, which gets the suffix mdb.
    save.defaultExt = ".mdb";
    save.flags = ui::OFN_OVERWRITEPROMPT | ui::OFN_FILEMUSTEXIST;
    const auto dialog = ui::createFileDialog(save);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile); // a new file may be named
    // The Qt option is the opposite of the flag: OFN_OVERWRITEPROMPT clears it, and flags of 0 set
    // it.
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->selectedNameFilter(), "All files (*.*)");
    EXPECT_EQ(dialog->defaultSuffix(), "mdb");
    save.flags = 0;
    EXPECT_TRUE(ui::createFileDialog(save)->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(QtOpenFileTest, ChoiceTellsTheFilterEntryShownLast) {
    ui::FileQuestion open = question();
    open.filter = "mdw file|*.mdw|All files|*.*";
    whenShows<QFileDialog>([](QFileDialog& dialog) {
        // The question sets no filterIndex, so the 2 expected below comes from this selection in
        // the dialog.
        dialog.selectNameFilter("All files (*.*)");
        static_cast<QDialog&>(dialog).accept();
    });
    const auto chosen = service->chooseFile(open);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->filterIndex, 2);
    EXPECT_EQ(QFileInfo(QString::fromStdString(chosen->path)).fileName(), "Ridovuva.mdw");
}

TEST_F(QtMessageServiceTest, InputBoxShowsPromptTitleAndProposedText) {
    const auto dialog = ui::createInputDialog({"How many repeats?", "", "0"});
    EXPECT_EQ(dialog->labelText(), "How many repeats?");
    EXPECT_EQ(dialog->windowTitle(), "uiqt_tests"); // no title: the application's name
    EXPECT_EQ(dialog->textValue(), "0");

    whenShows<QInputDialog>([](QInputDialog& shown) {
        // Differs from the proposed 0, which shows that the edited text is returned and not the
        // proposal.
        shown.setTextValue("3");
        shown.accept();
    });
    EXPECT_EQ(service->inputBox({"How many repeats?", "Repeats", "0"}), "3");
    whenShows<QInputDialog>([](QInputDialog& shown) { shown.reject(); });
    EXPECT_EQ(service->inputBox({"How many repeats?", "Repeats", "0"}), std::nullopt);
}

TEST_F(QtMessageServiceTest, MousePointerIsTheOverrideCursor) {
    service->showMousePointer(ui::MousePointer::Hourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    service->showMousePointer(ui::MousePointer::Cross);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Qt keeps override cursors on a stack. One Default after Hourglass and Cross leaves none, so
    // Cross must have replaced the hourglass instead of being pushed on top of it.
    service->showMousePointer(ui::MousePointer::Default);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    service->showMousePointer(ui::MousePointer::Default); // twice: still none
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
