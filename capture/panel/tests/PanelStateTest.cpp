// The control panel's stored states and the transfer of its settings to a recipe row's
// parameter object, on an opened panel.
#include "PanelFixture.h"
#include "capture/panel/ESCStateStore.h"
#include "capture/panel/XferECPtoRegPrm.h"

namespace {

using namespace paneltest;

// "(no key)" is returned only when the state key cannot be opened, so a test can tell a key that
// was never made from an empty text under an existing key.
std::string stored(const std::string& name) {
    reg::Key key;
    if (key.open(HKEY_LOCAL_MACHINE, ESCStateStore::StateKey) != ERROR_SUCCESS)
        return "(no key)";
    std::string text;
    reg::getString(key.get(), name, &text);
    return text;
}

void store(const std::string& name, const std::string& text) {
    GlobalDeclares::SetRegSetting(ESCStateStore::StateKey, name, text);
}

// Puts CR LF between the parts and none after the last, so {"a", "b"} gives "a\r\nb". A state text
// that must end after a given line depends on this.
std::string lines(std::initializer_list<const char*> parts) {
    std::string text;
    for (const char* part : parts)
        text += (text.empty() ? "" : "\r\n") + std::string(part);
    return text;
}

class PanelStateTest : public PanelFixture {
protected:
    // Runs before each test body and so before open(). The tests rely on this spot type: they
    // select "250" and "500", and one needs "450X1200" not to be offered.
    PanelStateTest() { setXRays("SpotType", com::Variant(LONG(3))); }
};

// open() is left out on purpose. The expected "(no key)" also shows that the refused save does not
// even create the state key.
TEST_F(PanelStateTest, SavingWithThePanelClosedWritesNothing) {
    ESCStateStore::SaveECPState("StateDefault");
    EXPECT_EQ(stored("StateDefault"), "(no key)");
}

TEST_F(PanelStateTest, TheFieldsAreStoredAsEightLinesAsTheyStand) {
    open();
    ASSERT_TRUE(panel.cboSpot.SelectText("250"));
    ASSERT_TRUE(panel.cboRes.SelectText("4"));
    ASSERT_TRUE(panel.cboAcqt.SelectText("250"));
    // The leading space belongs to the field's text. With the separator's own space it makes the
    // two spaces in the stored "CBE,  284.6", so a trimmed value would fail the comparison.
    panel.txtCBE.SetText(" 284.6");
    panel.txtTime.SetText("15");
    panel.txtWW.SetText("20");
    panel.txtEvstp.SetText("1");
    panel.btnStoreState.click();
    // A stored line is the field's current caption, a comma, a space and its text. The last line
    // carries two values, the scan check and then the scans text.
    EXPECT_EQ(stored("StateDefault"),
              lines({"CBE,  284.6", "Spot Size, 250", "Res#, 4", "Cap &T, 15", "Det Width, 20",
                     "Ev/Chnl, 1", "Tm/Step, 250", "Scans, 0, 1"}));
}

TEST_F(PanelStateTest, AStateComesBackWithItsModesAndTheDefaultFlagChoosesIt) {
    // Gives the five resolutions the widths 4, 8, 12, 16 and 20, so the test does not depend on a
    // default being filled in.
    for (int n = 1; n <= 5; ++n)
        setConfiguration("DetWidthRes" + std::to_string(n), com::Variant(std::to_string(4 * n)));
    open();
    panel.chkScan.SetValue(1);
    panel.cmdStrEnRef.click();
    type(panel.txtCBE, " 280");
    // The comma inside the value checks that a line is divided at its first comma only, with
    // "30,5" staying whole.
    type(panel.txtWW, "30,5");
    type(panel.txtScans, "7");
    ASSERT_TRUE(panel.cboSpot.SelectText("500"));
    panel.btnStoreState.click();
    const std::string saved = stored("StateDefault");
    EXPECT_NE(saved.find("Wnd Width, 30,5\r\n"), std::string::npos) << "only the first comma parts";
    panel.optDefalt.SetValue(1);
    panel.optlused.SetValue(0);
    // The unload writes the option as the "Default" flag, and the next open() reads that flag to
    // choose between the two stored states.
    panel.Form_Unload();
    EXPECT_EQ(stored("Default"), "True");

    store("StateDefault", lines({"LBE,  280", "Spot Size, 500", "Res#, 2", "Cap &T, 0:00:09",
                                 "Wnd Width, 30", "Ev/Step, 0.5", "Tm/Step, 50", "Scans, 1, 7"}));
    // With StateLast empty, the values checked below can only have come from StateDefault.
    store("StateLast", "");
    open();
    EXPECT_EQ(panel.optDefalt.Value(), 1);
    EXPECT_EQ(panel.cmdStrEnRef.Caption(), "LBE");
    EXPECT_EQ(panel.txtCBE.Text(), " 280") << "the leading space kept";
    EXPECT_EQ(panel.cboSpot.Text(), "500");
    EXPECT_EQ(panel.chkScan.Value(), 1);
    EXPECT_EQ(panel.iScnMod(), 1);
    EXPECT_EQ(panel.txtScans.Text(), "7");
    EXPECT_EQ(panel.dScnWW, 30);
    EXPECT_EQ(panel.dEvstp, 0.5);
    // A window of 30 in steps of 0.5 has 60 steps and therefore 61 points. With the low end at
    // 280, the centre is 280 + 30 / 2 = 295.
    EXPECT_EQ(panel.lngNpts(), 61);
    EXPECT_EQ(panel.dLowBE(), 280);
    EXPECT_EQ(panel.dCtrBE(), 295);

    // None of these texts is "True", so each must lead to StateLast, including the empty one and
    // the one that is no truth value.
    for (const char* flag : {"False", "", "maybe"}) {
        // The unload stores the flag itself, so the flag under test has to be written after it and
        // before the next open().
        panel.Form_Unload();
        store("Default", flag);
        store("StateLast",
              lines({"CBE, 100", "Spot Size, 250", "Res#, 3", "Cap &T, 15", "Det Width, 12",
                     "Ev/Chnl, 0.09375", "Tm/Step, 100", "Scans, 0, 1"}));
        open();
        EXPECT_EQ(panel.optlused.Value(), 1) << flag;
        EXPECT_EQ(panel.optDefalt.Value(), 0) << flag;
        EXPECT_EQ(panel.txtCBE.Text(), "100") << flag;
    }
}

TEST_F(PanelStateTest, ARestoreStopsAtTheFirstLineItCannotApply) {
    open();
    const std::string before = panel.cboAcqt.Text();
    struct Case {
        std::string text;
        const char* spotCaption; // what line 2's caption became
        const char* acqtCaption;
        std::string acqt;
    };
    const std::vector<Case> cases{
        // Ends after line 7: lines 1 to 6 and the caption of line 7.
        {lines({"CBE, 11", "Spot A, 250", "Res#, 2", "Cap &T, 15", "Det Width, 4", "Ev/Chnl, 1",
                "Tm/Step X, 50"}),
         "Spot A", "Tm/Step X", before},
        // A spot the controller type does not offer: line 1 and the caption of line 2.
        {lines({"CBE, 12", "Spot B, 450X1200", "Res#, 2", "Cap &T, 15", "Det Width, 4",
                "Ev/Chnl, 1", "Tm/Step, 50", "Scans, 0, 1"}),
         "Spot B", "Tm/Step", before},
    };
    for (const Case& c : cases) {
        store("StateLast", c.text);
        panel.lblAcqt.SetCaption("Tm/Step");
        // Nothing is rolled back when the restore throws: the lines applied before the stop stay
        // in the panel, which is why the first field reads "12" after the loop.
        EXPECT_THROW(ESCStateStore::LoadECPState("StateLast"), std::runtime_error);
        EXPECT_EQ(panel.lblSpot.Caption(), c.spotCaption);
        EXPECT_EQ(panel.lblAcqt.Caption(), c.acqtCaption);
        EXPECT_EQ(panel.cboAcqt.Text(), c.acqt);
    }
    EXPECT_EQ(panel.txtCBE.Text(), "12");

    // An empty text ends at its first caption: nothing changes.
    store("StateLast", "");
    EXPECT_THROW(ESCStateStore::LoadECPState("StateLast"), std::runtime_error);
    EXPECT_EQ(panel.txtCBE.Text(), "12");

    // Line 8: the state, then everything to the end as the scans text.
    store("StateLast", lines({"CBE, 13", "Spot, 250", "Res#, 2", "Cap &T, 15", "Det Width, 4",
                              "Ev/Chnl, 1", "Tm/Step, 50", "Scans, 1, 5"}));
    ESCStateStore::LoadECPState("StateLast");
    EXPECT_EQ(panel.chkScan.Value(), 1);
    // The comma after the check state ends the first value, so "Scans, 1, 5" gives the check 1 and
    // the text "5".
    EXPECT_EQ(panel.txtScans.Text(), "5");
    EXPECT_EQ(panel.lblWW.Caption(), "Wnd Width") << "the check ran the switch of field sets";
}

TEST_F(PanelStateTest, TheFunctionTypeFollowsResolutionAndWidth) {
    open();
    struct Case {
        int32_t scan;
        const char* res;
        const char* width;
        const char* function;
    };
    // Resolution 2 gives "ResHi" even at width 1000, while at resolution 3 the width decides, with
    // 700 as the last "HiSen" value. 700.5 still counts as 700, as rounding halves to even would
    // have it, and 700.6 counts as 701. With the scan check off, the type is "UnScanned" at width
    // 900 too.
    for (const Case& c : {Case{1, "2", "1000", "ResHi"}, Case{1, "3", "700", "HiSen"},
                          Case{1, "3", "701", "Survey"}, Case{1, "3", "700.5", "HiSen"},
                          Case{1, "3", "700.6", "Survey"}, Case{0, "1", "900", "UnScanned"}}) {
        panel.chkScan.SetValue(c.scan);
        ASSERT_TRUE(panel.cboRes.SelectText(c.res));
        panel.txtWW.SetText(c.width);
        ASSERT_TRUE(XferECPtoRegPrm::TransferToMRS()) << c.res << " " << c.width;
        EXPECT_EQ(capture::glb_RegnParm()->FuncType(), c.function) << c.res << " " << c.width;
    }
}

TEST_F(PanelStateTest, TheTransferGivesTheLabelsAndBothStartEnergies) {
    open();
    panel.chkScan.SetValue(1);
    ASSERT_TRUE(panel.cboRes.SelectText("3"));
    // Both rows describe the same window of width 20, from 280 to 300 with its centre at 290.
    // Whichever energy is typed, the transfer must work out the other: 280 + 10 = 290, or 290 - 10
    // = 280.
    for (const auto& [toggle, energy] : {std::pair{"LBE", "280"}, std::pair{"CBE", "290"}}) {
        // The button toggles between the two labels, so it is clicked only when the wanted one is
        // not already showing.
        if (panel.cmdStrEnRef.Caption() != toggle)
            panel.cmdStrEnRef.click();
        panel.txtCBE.SetText(energy);
        panel.txtWW.SetText("20");
        ASSERT_TRUE(XferECPtoRegPrm::TransferToMRS());
        EXPECT_EQ(capture::glb_RegnParm()->LStartEv(), "280") << toggle;
        EXPECT_EQ(capture::glb_RegnParm()->CStartEv(), "290") << toggle;
    }
    // Scanned in the averaging mode is no averaging transfer.
    panel.cmdTime.SetCaption("Avg &T");
    ASSERT_TRUE(XferECPtoRegPrm::TransferToMRS());
    EXPECT_EQ(capture::glb_RegnParm()->DurLbl(), "Scans");

    panel.chkScan.SetValue(0);
    panel.cmdTime.SetCaption("Cap &T");
    panel.txtTime.SetText("0:02:00");
    ASSERT_TRUE(XferECPtoRegPrm::TransferToMRS());
    const auto& unscanned = *capture::glb_RegnParm();
    EXPECT_EQ(unscanned.DurLbl(), "Time");
    EXPECT_EQ(unscanned.WidthLbl(), "Det Width");
    EXPECT_EQ(unscanned.CaptTime(), "0:02:00");
    EXPECT_EQ(unscanned.ScanStartLbl(), "CBE");
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(PanelStateTest, RefusedTransfersLeaveTheLastObjectForTheRow) {
    open();
    panel.chkScan.SetValue(1);
    ASSERT_TRUE(XferECPtoRegPrm::TransferToMRS());
    // Keeps hold of the object made by the completed transfer, so that the comparison at the end
    // checks for the very same object.
    const auto complete = capture::glb_RegnParm();

    panel.chkScan.SetValue(0);
    panel.cmdTime.click(); // averaging
    EXPECT_FALSE(XferECPtoRegPrm::TransferToMRS());
    panel.chkScan.SetValue(1);
    // Index -1 clears the selection, which leaves no resolution text to convert. The transfer must
    // then answer false with a message and let no error out.
    panel.cboRes.SetListIndex(-1);
    EXPECT_FALSE(XferECPtoRegPrm::TransferToMRS()) << "no resolution to read";
    panel.Form_Unload();
    // Puts the completed object back after the two refusals above, so the last check concerns only
    // the call made with the panel closed.
    capture::glb_RegnParm() = complete;
    EXPECT_FALSE(XferECPtoRegPrm::TransferToMRS());
    EXPECT_EQ(capture::glb_RegnParm(), complete) << "with the panel closed nothing is made";
    const std::vector<std::string> texts = boxTexts(*m_boxes);
    // Each of the three refusals shows one box, in the order of the calls. The assertion stops the
    // test here if one is absent, before the texts are indexed.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], XferECPtoRegPrm::AveragingRefused);
    EXPECT_NE(texts[1].find("is not a whole number"), std::string::npos);
    EXPECT_EQ(texts[2], XferECPtoRegPrm::PanelClosed);
}

} // namespace
