#include "capture/testsupport/RecipeFixture.h"

namespace {

using capturetest::RecipeFixture;

class RecipeControlsTest : public RecipeFixture {};

TEST_F(RecipeControlsTest, TheDisplayOperationsSetTheirControlsAndScanningIsAnnounced) {
    std::vector<bool> announced;
    const ui::Subscription events =
        m_script.onsetscanning.subscribe([&](bool sstate) { announced.push_back(sstate); });
    int aborts = 0;
    const ui::Subscription cancels = m_script.CancelScanRequest.subscribe([&] { ++aborts; });
    m_script.SetScanning(true);
    EXPECT_EQ(control("TopToBotTm")->Left(), 13500);
    EXPECT_EQ(control("CurToEndTm")->Left(), 13500);
    EXPECT_TRUE(control("PauseBtn")->Visible());
    EXPECT_FALSE(control("RecipeView0")->Enabled());
    m_script.SetScanning(false);
    EXPECT_EQ(control("TopToBotTm")->Left(), 11160);
    EXPECT_FALSE(control("cancelbtn")->Visible());
    EXPECT_TRUE(control("RecipeView1")->Enabled());
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));

    m_script.LaunchControls(false);
    EXPECT_TRUE(control("RunBtn")->Visible());
    EXPECT_FALSE(control("RunBtn")->Enabled());
    EXPECT_FALSE(control("Append")->Visible());
    m_script.SetScriptState(false);
    EXPECT_FALSE(control("MDN")->Visible());
    EXPECT_FALSE(control("RunToEnd")->Visible());
    EXPECT_TRUE(control("Xscript")->Visible()) << "the grid is left as it was";
    m_script.EditingControl(false);
    EXPECT_FALSE(control("Xscript")->Visible());
    control("cancelbtn")->click();
    EXPECT_EQ(aborts, 1) << "with or without a run";
}

} // namespace
