// The program's start-up as MirlAnalysis runs it: the window made and loaded up to its showing,
// shown, and the rest under it once it is drawn (the hosted controls from their modules, the
// command line's project, the values handed to the controls), then the first activation.
#include "analysis/main/shipped/ShippedAnalysis.h"
#include "platform/program/ProgramStart.h"

#include <QElapsedTimer>
#include <QTreeWidget>
#include <QWindow>

namespace {

using shippedtest::objectOf;

class StartupShipped : public shippedtest::ShippedAnalysis {
protected:
    // Runs the event loop until the condition holds or ten seconds have passed.
    static bool until(const std::function<bool()>& condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
};

TEST_F(StartupShipped, TheWindowIsShownBeforeItsControlsAndProjectWhichComeUnderIt) {
    const std::string project = demoProject().string();
    const auto main = frmOmnira::Open({m_shipped.programFolder(), project});
    ASSERT_TRUE(main);
    // Up to the showing: the program database, no hosted control, no project.
    EXPECT_TRUE(main->ProgramDatabase());
    EXPECT_FALSE(main->controls().find("Gproject1"));
    EXPECT_FALSE(main->controls().find("ViewCtl1"));
    EXPECT_EQ(main->CurrentProject(), "");
    EXPECT_EQ(main->windowTitle(), "Data Analysis");

    bool exposedAtLoad = false;
    bool loaded = false;
    program::showOnWholeScreenThen(*main, [&] {
        exposedAtLoad = main->windowHandle()->isExposed();
        // An activation before the end of the start-up waits for it.
        main->Form_Activate();
        EXPECT_FALSE(main->controls().find("DocCtl1"));
        loaded = main->LoadShown();
    });
    EXPECT_FALSE(main->controls().find("Gproject1")) << "nothing more inside the showing";
    ASSERT_TRUE(until([&] { return loaded; }));
    EXPECT_TRUE(exposedAtLoad);

    // Under the shown window: the controls, the project in the tree and in the document panel,
    // the most-recent list, the Scofield rows.
    for (const char* name : {"Gproject1", "DocCtl1", "Comptbl1", "ViewCtl1"})
        EXPECT_TRUE(main->controls().find(name)) << name;
    EXPECT_EQ(main->CurrentProject(), project);
    EXPECT_EQ(com::getProperty(main->DocCtl1(), "DefaultDataDir").toString(), project);
    const auto* tree = main->controls().site("Gproject1").widget()->findChild<QTreeWidget*>();
    ASSERT_TRUE(tree);
    EXPECT_GT(tree->topLevelItemCount(), 0) << "the project's tree is filled";
    EXPECT_FALSE(main->ScofieldRows().empty());
    const auto recent = main->ProgramDatabase()->OpenRecordset("qryMostRecent");
    ASSERT_FALSE(recent->Eof());
    EXPECT_EQ(recent->Fields()("ProjectName")->Value().toString(), project);
    recent->Close();

    // The first activation, run by the start-up when the window was active or by the next one,
    // hands the view to the panel and the table.
    main->Form_Activate();
    EXPECT_EQ(objectOf(com::getProperty(main->DocCtl1(), "miOmnira")).get(), main->ViewCtl1());
    EXPECT_EQ(objectOf(com::getProperty(main->Comptbl1(), "cdoc")).get(), main->ViewCtl1());
    EXPECT_TRUE(m_boxes->questions().empty());
}

// A missing project on the command line is told over the shown window, and the start-up goes on.
TEST_F(StartupShipped, AMissingProjectIsToldOverTheShownWindow) {
    const std::string missing = (m_shipped.scratch() / "Missing.mdb").string();
    const auto main = frmOmnira::Open({m_shipped.programFolder(), missing});
    ASSERT_TRUE(main);
    EXPECT_TRUE(m_boxes->questions().empty()) << "nothing is told before the showing";
    m_boxes->push(ui::Answer::Ok);
    bool loaded = false;
    program::showOnWholeScreenThen(*main, [&] { loaded = main->LoadShown(); });
    ASSERT_TRUE(until([&] { return loaded; }));
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "File not found: " + missing);
    EXPECT_EQ(main->CurrentProject(), "");
    EXPECT_FALSE(main->ScofieldRows().empty()) << "start-up went on";
    EXPECT_TRUE(main->isVisible());
}

} // namespace
