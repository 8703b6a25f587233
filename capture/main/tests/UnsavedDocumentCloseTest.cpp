// Closing the window while the viewer's document has unsaved changes: the close asks first;
// Cancel keeps the window, its project database and the document as they were, No closes without
// saving, Yes saves the document into the project database before anything is released, and a
// save that did not happen keeps the window open.
#include "capture/main/tests/MainWindowFixture.h"

namespace mainwindowtest {
namespace {

constexpr const char* SaveQuestion =
    "The current experiment doc has been changed.  Would you like to save it first?";

class UnsavedDocumentCloseTest : public MainWindowTest {
protected:
    // The window on the region recipe, its document holding a new spectrum not saved yet.
    void openWithUnsavedDocument() {
        ASSERT_TRUE(load());
        chooseRecipe(RegionRecipe);
        const auto document = capture::run::support::objectOf(com::getProperty(view(), "cdoc"));
        ASSERT_TRUE(document);
        com::callMethod(view(), "NewSpectrum");
        com::putProperty(document.get(), "IsDirty", com::Variant(true));
        ASSERT_TRUE(documentDirty());
    }
    bool documentDirty() {
        const auto document = capture::run::support::objectOf(com::getProperty(view(), "cdoc"));
        return document && com::getProperty(document.get(), "IsDirty").toBool();
    }
    const ui::Question& lastQuestion() {
        return m_questions = m_boxes->questions(), m_questions.back();
    }
    std::vector<ui::Question> m_questions;
};

TEST_F(UnsavedDocumentCloseTest, CancelKeepsEverythingAndYesSavesBeforeTheWindowGoes) {
    ASSERT_NO_FATAL_FAILURE(openWithUnsavedDocument());
    m_boxes->push(ui::Answer::Cancel);
    EXPECT_FALSE(m_window->close());
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(lastQuestion().text, SaveQuestion);
    EXPECT_EQ(lastQuestion().buttons, ui::Buttons::YesNoCancel);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(documentDirty()) << "nothing saved, nothing dropped";
    EXPECT_EQ(model().CurrentProject(), m_projectPath.string());
    EXPECT_TRUE(model().ProjectDb()) << "the project database stays open";
    EXPECT_TRUE(documents().empty());

    m_boxes->push(ui::Answer::Yes);
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(m_boxes->questions().size(), 2u);
    EXPECT_EQ(lastQuestion().text, SaveQuestion);
    EXPECT_EQ(documents(), std::vector<std::string>{Experiment}) << "saved before the close";
    m_window.reset();
    EXPECT_EQ(m_boxes->questions().size(), 2u) << "no question after the answer";
}

TEST_F(UnsavedDocumentCloseTest, NoClosesWithoutSavingAndAsksNothingMore) {
    ASSERT_NO_FATAL_FAILURE(openWithUnsavedDocument());
    m_boxes->push(ui::Answer::No);
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(lastQuestion().text, SaveQuestion);
    m_window.reset();
    EXPECT_EQ(m_boxes->questions().size(), 1u) << "the answer No is not asked again";
    EXPECT_TRUE(documents().empty());
}

TEST_F(UnsavedDocumentCloseTest, AYesWhoseSaveFailsKeepsTheWindowAndTheDocument) {
    ASSERT_NO_FATAL_FAILURE(openWithUnsavedDocument());
    // A locked spectrum is not written: the viewer's save fails without a word.
    const auto spectrum = capture::run::support::objectOf(com::getProperty(view(), "CSpectrum"));
    ASSERT_TRUE(spectrum);
    com::putProperty(spectrum.get(), "Locked", com::Variant(true));
    m_boxes->push(ui::Answer::Yes);
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(m_window->close());
    EXPECT_EQ(lastQuestion().text, "The document could not be saved.  The program stays open.");
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(documentDirty());
    EXPECT_TRUE(model().ProjectDb());
    EXPECT_TRUE(documents().empty());

    com::putProperty(spectrum.get(), "Locked", com::Variant(false));
    m_boxes->push(ui::Answer::Yes);
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(documents(), std::vector<std::string>{Experiment});
}

} // namespace
} // namespace mainwindowtest
