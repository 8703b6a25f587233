// What the executor asks of the main window, served by MirlCapture's window on the simulated
// stage: the motion panel's Motors button takes the colour of a rotating etch (yellow while the
// rotation runs, green when it is over) through the window's hook, and the window's button shows
// it; with the panel closed the hook does nothing.
#include "capture/main/shipped/ShippedCapture.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/stage/MotionPanel.h"

#include <QPushButton>

namespace shippedcapture {
namespace {

TEST_F(ShippedCapture, TheMotorsButtonOfTheMotionPanelTakesTheRotationsColour) {
    TestWindow& window = openWindow();
    capture::run::ExecutorHost& host = capture::run::executorHost();
    host.SetMotorsButtonColor(capture::run::MotorsButtonYellow); // no panel: nothing happens
    ASSERT_FALSE(capture::stage::MotionPanel::loaded());

    model().toolCommand("mnuMotionPnl");
    QApplication::processEvents();
    capture::stage::MotionPanel* panel = capture::stage::MotionPanel::loaded();
    ASSERT_TRUE(panel) << "the menu opens the motion panel";
    QWidget* form = forms::Forms::find(capture::stage::MotionPanel::FormName);
    ASSERT_TRUE(form);
    auto& button = formstest::child<QPushButton>(*form, "cmdEnableMotors");

    host.SetMotorsButtonColor(capture::run::MotorsButtonYellow);
    QApplication::processEvents();
    EXPECT_EQ(panel->cmdEnableMotors().backColor, uint32_t(capture::run::MotorsButtonYellow));
    EXPECT_NE(button.styleSheet().indexOf("#ffff00"), -1) << button.styleSheet().toStdString();
    keepPicture(*form, "motion_rotating");

    host.SetMotorsButtonColor(capture::run::MotorsButtonGreen);
    QApplication::processEvents();
    EXPECT_EQ(panel->cmdEnableMotors().backColor, uint32_t(capture::run::MotorsButtonGreen));
    EXPECT_NE(button.styleSheet().indexOf("#00ff00"), -1) << button.styleSheet().toStdString();

    model().toolCommand("mnuMotionPnl");
    QApplication::processEvents();
    EXPECT_FALSE(capture::stage::MotionPanel::loaded());
    (void)window;
}

} // namespace
} // namespace shippedcapture
