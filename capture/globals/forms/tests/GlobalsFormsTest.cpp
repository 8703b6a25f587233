// The timers on the Qt event loop and the wait window on screen, offscreen.
#include "capture/globals/forms/QtTimerDriver.h"
#include "capture/globals/forms/WaitWindowView.h"
#include "platform/forms/Form.h"
#include "platform/forms/tests/TestApplication.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using capture::PollTimer;

class GlobalsFormsTest : public ::testing::Test, formstest::WithApplication {};

TEST_F(GlobalsFormsTest, TheEventLoopTicksARunningTimerUntilItStopsItself) {
    capture::globalsforms::QtTimerDriver driver;
    PollTimer timer("Timer1", 1);
    int ticks = 0;
    const ui::Subscription tick = timer.Tick.subscribe([&] {
        if (++ticks == 3)
            timer.SetEnabled(false);
    });
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 3; }, 5000));
    QTest::qWait(5);
    EXPECT_EQ(ticks, 3) << "stopped inside its own tick";
    formstest::deleteDeferred();
}

TEST_F(GlobalsFormsTest, TheWaitWindowFollowsItsModel) {
    capture::WaitWindow& model = capture::frmWaitRes();
    capture::globalsforms::WaitWindowView view(model);
    EXPECT_EQ(view.window(), nullptr);
    model.SetLabel("Moving to next position");
    model.Move(10000, 5350, 5200, 3400);
    model.Show();
    ASSERT_NE(view.window(), nullptr);
    EXPECT_TRUE(view.window()->isVisible());
    EXPECT_EQ(view.window()->windowTitle(), "Waiting...");
    EXPECT_EQ(view.window()->findChild<QLabel*>()->text(), "Moving to next position");
    EXPECT_NEAR(view.window()->height(), 3400 / 15.0, 1);
    EXPECT_NEAR(view.window()->x(), 10000 / 15.0, 1);
    formstest::grab(*view.window(), "frmWaitRes");
    EXPECT_EQ(view.window()->parentWidget(), nullptr) << "the view's own owner";

    // Shown for a loaded form, the window goes with that form; for one not loaded, with the
    // view's own owner again.
    forms::Form<QWidget> table("TblPosM");
    model.Show("TblPosM");
    ASSERT_NE(view.window(), nullptr);
    EXPECT_EQ(view.window()->parentWidget(), &table);
    EXPECT_TRUE(view.window()->isWindow());
    EXPECT_TRUE(view.window()->isVisible());
    EXPECT_EQ(view.window()->findChild<QLabel*>()->text(), "Moving to next position");
    model.Show("frmGone");
    EXPECT_EQ(view.window()->parentWidget(), nullptr);
    EXPECT_TRUE(view.window()->isVisible());
    model.Show("TblPosM");
    model.Unload();
    EXPECT_EQ(view.window(), nullptr);
    EXPECT_EQ(model.Owner(), "") << "the next showing starts without an owner";
}

} // namespace
