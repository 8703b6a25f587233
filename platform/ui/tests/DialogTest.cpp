/*
 * Tests the file dialogs, input boxes, wait cursor and twips conversions without a user. The
 * fixture makes a new ScriptedMessageService for each of its tests; a test queues its answers,
 * runs the code, then reads back what the service recorded. A call that finds its queue empty does
 * not fail by itself, so tests count the unscripted ones.
 */
#include "platform/ui/CommonDialog.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/ui/Twips.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

class DialogTest : public ::testing::Test {
protected:
    // Declared before scope, which is initialised from it and destroyed before it.
    std::shared_ptr<ui::ScriptedMessageService> dialogs =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scope{dialogs};
};

TEST_F(DialogTest, OpenDialogAsksWithItsSettingsAndGivesTheChoice) {
    ui::CommonDialog dialog;
    dialog.DialogTitle = "Open XPS Database";
    dialog.Filter = "mdb files|*.mdb|All files|*.*";
    // The dialog is shown with entry 2 and answered with entry 1, so the check after ShowOpen can
    // tell the user's pick from the setting.
    dialog.FilterIndex = 2;
    dialog.FileName = "*.mdb";
    dialog.InitDir = "/data";
    dialog.DefaultExt = ".mdb";
    dialog.Flags = ui::cdlOFNFileMustExist | ui::cdlOFNShareAware;
    dialogs->pushFile(ui::FileChoice{"/data/projects/steel.mdb", 1});
    EXPECT_TRUE(dialog.ShowOpen());
    EXPECT_EQ(dialog.FileName, "/data/projects/steel.mdb");
    EXPECT_EQ(dialog.FileTitle, "steel.mdb");
    EXPECT_EQ(dialog.FilterIndex, 1);

    ASSERT_EQ(dialogs->fileQuestions().size(), 1u);
    // A copy, because fileQuestions returns its vector by value and a reference to the element
    // would dangle.
    const ui::FileQuestion asked = dialogs->fileQuestions()[0];
    EXPECT_EQ(asked.kind, ui::FileDialogKind::Open);
    EXPECT_EQ(asked.caption, "Open XPS Database");
    EXPECT_EQ(asked.filter, "mdb files|*.mdb|All files|*.*");
    EXPECT_EQ(asked.filterIndex, 2);
    EXPECT_EQ(asked.fileName, "*.mdb");
    EXPECT_EQ(asked.initialFolder, "/data");
    EXPECT_EQ(asked.defaultExt, ".mdb");
    EXPECT_EQ(asked.flags, ui::OFN_FILEMUSTEXIST | ui::OFN_SHAREAWARE);
}

TEST_F(DialogTest, CancelLeavesTheDialogAsItWasOrRaisesCancelError) {
    ui::CommonDialog dialog;
    dialog.FileName = "*.mdb";
    dialog.Flags = ui::cdlOFNOverwritePrompt;
    dialogs->pushFile(std::nullopt);
    EXPECT_FALSE(dialog.ShowSave());
    EXPECT_EQ(dialog.FileName, "*.mdb");
    EXPECT_EQ(dialogs->fileQuestions()[0].kind, ui::FileDialogKind::Save);

    dialog.CancelError = true;
    try {
        dialog.ShowSave(); // no choice queued: a cancel, noted as unscripted
        FAIL() << "a cancel did not raise";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), ui::cdlCancel);
        EXPECT_EQ(e.description(), "Cancel was selected.");
    }
    // One and not two: the first cancel was taken from the queue, the second found it empty.
    EXPECT_EQ(dialogs->unscriptedFiles().size(), 1u);
}

TEST_F(DialogTest, OpenFileQuestionOfTheEarlierInterfaceStillAnswers) {
    dialogs->pushFile(std::string("/w/Ridovuva.mdw"));
    ui::OpenFileQuestion question;
    question.filter = "mdw file|*.mdw";
    // ScriptedMessageService does not override chooseOpenFile, so the queued path comes back only
    // when the base class passes the question to chooseFile.
    EXPECT_EQ(ui::service()->chooseOpenFile(question), "/w/Ridovuva.mdw");
}

TEST_F(DialogTest, InputBoxGivesTheTextAndACancelGivesNothing) {
    dialogs->pushInput("3");
    dialogs->pushInput(std::nullopt);
    EXPECT_EQ(InputBox("How many repeats?", "", "0"), "3");
    EXPECT_EQ(InputBox("How many repeats?"), "");
    // An empty queue gives the same empty text as the queued cancel; only unscriptedInputs tells
    // them apart.
    EXPECT_EQ(InputBox("unscripted"), "");
    ASSERT_EQ(dialogs->inputQuestions().size(), 3u);
    EXPECT_EQ(dialogs->inputQuestions()[0].prompt, "How many repeats?");
    EXPECT_EQ(dialogs->inputQuestions()[0].defaultText, "0");
    EXPECT_EQ(dialogs->unscriptedInputs().size(), 1u);
}

TEST_F(DialogTest, WaitCursorShowsTheHourglassAndPutsThePointerBack) {
    ui::setScreenMousePointer(ui::MousePointer::Cross);
    try {
        const ui::WaitCursor busy;
        EXPECT_EQ(ui::screenMousePointer(), ui::MousePointer::Hourglass);
        { const ui::WaitCursor nested; }
        EXPECT_EQ(ui::screenMousePointer(), ui::MousePointer::Hourglass);
        // Leaves the block by an exception, so the pointer is put back by a destructor during
        // unwinding.
        throw std::runtime_error("the fill failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui::screenMousePointer(), ui::MousePointer::Cross);
    ui::setScreenMousePointer(ui::MousePointer::Default);
    using P = ui::MousePointer;
    // Cross is set, busy shows the hourglass, nested shows it again and puts back the hourglass it
    // found, busy puts back Cross, and the last call sets Default.
    const std::vector<P> expected{P::Cross,     P::Hourglass, P::Hourglass,
                                  P::Hourglass, P::Cross,     P::Default};
    EXPECT_EQ(dialogs->pointers(), expected);
}

TEST(Twips, PixelsAtAResolution) {
    struct Case {
        double twips;
        double dpi;
        int pixels;
    };
    // At 96 dots per inch a pixel is 15 twips: 7 twips are 0.47 pixels and give 0, 8 are 0.53 and
    // give 1, and the halves 7.5 and -7.5 give 1 and -1.
    const Case cases[] = {{1440, 96, 96}, {15, 96, 1},    {7, 96, 0},       {8, 96, 1},
                          {7.5, 96, 1},   {-7.5, 96, -1}, {1440, 120, 120}, {2535, 96, 169}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::pixelsFromTwips(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
    EXPECT_EQ(ui::twipsFromPixels(169, 96), 2535);
    EXPECT_EQ(ui::twipsPerPixel(96), 15);
    EXPECT_EQ(ui::twipsPerPixel(120), 12);
}

} // namespace
