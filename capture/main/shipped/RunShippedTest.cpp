// MirlCapture's main window on the simulated instrument: a recipe run from the Run button visits
// each stage position (read back from the 6K simulator), saves every region as it ends, and the
// documents read back hold their peaks where the simulated sample has its lines. Pause and
// resume, stop at the end of the scan and the immediate abort each leave the instrument idle and
// the next run starting clean; the window refuses to close or to switch its project database
// under a running acquisition.
#include "capture/globals/WaitWindow.h"
#include "capture/main/shipped/ShippedCapture.h"

#include <QLabel>
#include <algorithm>

namespace shippedcapture {
namespace {

bool hasText(const std::vector<ui::Question>& questions, const std::string& start) {
    return std::any_of(questions.begin(), questions.end(),
                       [&](const ui::Question& q) { return q.text.rfind(start, 0) == 0; });
}

TEST_F(ShippedCapture, ARecipeRunsFromTheRunButtonVisitingEachPositionAndSavingEveryRegion) {
    TestWindow& window = openWindow();
    EXPECT_EQ(window.windowTitle().toStdString(), "Vezo Capture (" + m_projectPath.string() + ")");
    EXPECT_EQ(model().CurrentProject(), m_projectPath.string());
    chooseRecipe();
    EXPECT_TRUE(capture::run::support::same(model().MainWindowState(), "ScriptEditing"));
    keepPicture(window, "capture_idle");

    // During the run: a pause in the first region holds the accumulation, a close and a switch
    // of the project database are refused, and a picture is taken.
    bool paused = false, resumed = false, closeTried = false, scanningAtPause = false;
    int heldPasses = 0;
    LONG halfScansAtPause = -1;
    onPass = [&] {
        const capture::RunState& state = capture::runState();
        if (!paused && state.ScanningFlag && model().executor().nscans == 4 &&
            state.LastHalfScanCount >= 1) {
            paused = true;
            button("PauseBtn").click();
            // The click lets the message loop run first: the region may have ended meanwhile.
            scanningAtPause = state.ScanningFlag;
            halfScansAtPause = state.LastHalfScanCount;
            EXPECT_TRUE(state.PauseRequested);
            EXPECT_EQ(window.PanelText(1), "Paused");
        } else if (paused && !resumed && ++heldPasses > 200) {
            if (scanningAtPause)
                EXPECT_EQ(state.LastHalfScanCount, halfScansAtPause)
                    << "nothing scanned while paused";
            else
                EXPECT_FALSE(state.ScanningFlag) << "no region starts while paused";
            resumed = true;
            keepPicture(window, "capture_paused");
            button("PauseBtn").click();
            EXPECT_FALSE(state.PauseRequested);
        } else if (resumed && !closeTried && state.ScanningFlag) {
            closeTried = true;
            m_boxes->push(ui::Answer::No); // keep running
            m_boxes->push(ui::Answer::Ok);
            EXPECT_FALSE(window.close()) << "no close under a running scan";
            model().LoadProject((m_shipped.scratch() / "Other.mdb").string());
            EXPECT_EQ(model().CurrentProject(), m_projectPath.string());
            keepPicture(window, "capture_running");
        }
    };
    button("RunBtn").click();
    onPass = nullptr;
    EXPECT_TRUE(paused && resumed && closeTried);
    EXPECT_TRUE(hasText(m_boxes->questions(), "You may not close this program without first "
                                              "stoping the currently running scan."));
    EXPECT_TRUE(hasText(m_boxes->questions(), "The project database cannot be changed while"));

    ASSERT_EQ(m_visited.size(), Positions.size()) << "each position's recipe ran once";
    for (std::size_t i = 0; i < Positions.size(); ++i) {
        EXPECT_EQ(m_visited[i][0], Positions[i].x) << i;
        EXPECT_EQ(m_visited[i][1], Positions[i].y) << i;
        EXPECT_EQ(m_visited[i][2], Positions[i].z) << i;
    }
    EXPECT_EQ(documents(), (std::vector<std::string>{"Run 1|3", "Run 1:POS1|1", "Run 1:POS2|1",
                                                     "Run 1:POS3|1"}));
    expectEndedCleanly();
    EXPECT_EQ(window.PanelText(1), "Idle");
    keepPicture(window, "capture_after");

    // The documents as the serializer reads them back: the main document's regions and the
    // last position's gold doublet where the simulated foil has them.
    IDispatch* doc = model().DocumentControl().get();
    com::callMethod(doc, "loadDoc",
                    std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                              com::Variant(Project), com::Variant(Experiment),
                                              com::Variant("a comment")});
    const auto main = spectra();
    ASSERT_EQ(main.size(), 3u);
    EXPECT_NEAR(peakOf(main[1].get()), GoldPeak, 0.5);
    EXPECT_NEAR(peakOf(main[2].get()), CarbonPeak, 0.5);
    EXPECT_GE(com::getProperty(main[1].get(), "nscans").toLong(), 4);
    com::callMethod(doc, "loadDoc",
                    std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                              com::Variant(Project), com::Variant("Run 1:POS3"),
                                              com::Variant("a comment")});
    const auto position = spectra();
    ASSERT_EQ(position.size(), 1u);
    EXPECT_NEAR(peakOf(position[0].get()), GoldPeak, 0.5);

    // Idle again: the window may close.
    EXPECT_TRUE(model().Form_QueryUnload());
}

TEST_F(ShippedCapture, StopAtTheEndOfTheScanEndsTheRunAfterTheRegionInProgress) {
    openWindow();
    chooseRecipe();
    bool stopped = false;
    onPass = [&] {
        const capture::RunState& state = capture::runState();
        // In the Au 4f region (4 half scans), after its first half scan.
        if (!stopped && state.ScanningFlag && model().executor().nscans == 4 &&
            state.LastHalfScanCount >= 1) {
            stopped = true;
            button("Rewind").click();
            EXPECT_TRUE(state.StopRequestFlag);
            EXPECT_FALSE(state.StopAfterCycle);
        }
    };
    button("RunBtn").click();
    onPass = nullptr;
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(m_visited.empty()) << "no row after the stopped region ran";
    EXPECT_EQ(documents(), (std::vector<std::string>{"Run 1|2"}))
        << "the survey and the stopped region, each saved";
    expectEndedCleanly();
}

TEST_F(ShippedCapture, AnAbortEndsTheRunAtOnceAndAPauseDoesNotOutliveIt) {
    openWindow();
    chooseRecipe();
    bool aborted = false;
    onPass = [&] {
        const capture::RunState& state = capture::runState();
        if (!aborted && state.ScanningFlag && model().executor().nscans == 4 &&
            state.LastHalfScanCount >= 1) {
            aborted = true;
            button("PauseBtn").click(); // paused, then aborted
            button("cancelbtn").click();
            EXPECT_FALSE(state.ScanningFlag);
            EXPECT_FALSE(state.PauseRequested) << "the abort ends the pause";
        }
    };
    button("RunBtn").click();
    onPass = nullptr;
    ASSERT_TRUE(aborted);
    EXPECT_TRUE(m_visited.empty());
    expectEndedCleanly();
    EXPECT_FALSE(model().PauseDown());

    // The next run starts clean: not paused, no stop pending, and it runs to its end. The
    // document of the aborted run is replaced after the question.
    m_boxes->push(ui::Answer::Yes);
    button("RunBtn").click();
    EXPECT_TRUE(hasText(m_boxes->questions(), "You are about to delete capture results."));
    EXPECT_EQ(m_visited.size(), Positions.size());
    EXPECT_EQ(documents(), (std::vector<std::string>{"Run 1|3", "Run 1:POS1|1", "Run 1:POS2|1",
                                                     "Run 1:POS3|1"}));
    expectEndedCleanly();

    // A close asked during a run and answered Yes stops the run first, then closes the window.
    // (The panel shows the last position's document: the operator names the run again.)
    com::putProperty(model().DocumentControl().get(), "Expname", com::Variant(Experiment));
    m_boxes->push(ui::Answer::Yes); // replace the document
    bool asked = false;
    onPass = [&] {
        if (!asked && capture::runState().ScanningFlag) {
            asked = true;
            m_boxes->push(ui::Answer::Yes);
            EXPECT_FALSE(m_window->close());
        }
    };
    button("RunBtn").click();
    onPass = nullptr;
    ASSERT_TRUE(asked);
    expectEndedCleanly();
    QApplication::processEvents();
    EXPECT_FALSE(m_window->isVisible()) << "closed once the run had stopped";
}

TEST_F(ShippedCapture, AnAbortDuringTheSettleWaitClosesTheWaitWindow) {
    TestWindow& window = openWindow();
    chooseRecipe();
    // The first region started, its wait for the first data on the screen: the abort.
    bool aborted = false;
    std::string waitText;
    onPass = [&] {
        if (aborted || !capture::runState().ScanningFlag)
            return;
        const QWidget* wait = window.findChild<QWidget*>(capture::WaitWindow::Name);
        if (!wait || !wait->isVisible())
            return;
        if (const QLabel* label = wait->findChild<QLabel*>())
            waitText = label->text().toStdString();
        aborted = true;
        button("cancelbtn").click();
    };
    button("RunBtn").click();
    onPass = nullptr;
    ASSERT_TRUE(aborted);
    EXPECT_EQ(waitText, "Waiting for settle time.");
    EXPECT_EQ(window.PanelText(1), "Idle");
    const QWidget* wait = window.findChild<QWidget*>(capture::WaitWindow::Name);
    EXPECT_FALSE(wait && wait->isVisible()) << "the abort closed the wait window";
    EXPECT_FALSE(capture::frmWaitRes().Loaded());
    EXPECT_TRUE(m_visited.empty());
    expectEndedCleanly();
    keepPicture(window, "capture_aborted_in_settle_wait");
}

} // namespace
} // namespace shippedcapture
