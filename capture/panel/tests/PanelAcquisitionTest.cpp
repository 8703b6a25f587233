// The control panel's acquisitions against the simulator through the registered server: a
// scanned region whose spectrum holds the gold doublet where the sample has it, handed on to a
// recipe row's parameter object; an unscanned capture; the running average and its Abort; the
// refusals while a recipe runs; closing during a collection; the interface failure, its notice
// and its mark, which a new opening clears.
#include "PanelFixture.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/WaitWindow.h"
#include "capture/panel/Signature.h"
#include "capture/panel/XferECPtoRegPrm.h"
#include "capture/panel/tests/SpectrumDocument.h"
#include "platform/com/Rounding.h"
#include "platform/vb/Conversions.h"

#include <cmath>

namespace {

using namespace paneltest;
using servertest::Au4f52;
using servertest::Au4f72;

class PanelAcquisitionTest : public PanelFixture {
protected:
    // The counts of the panel's spectrum, channel 0 first.
    std::vector<int32_t> panelCounts() {
        LONG n = 0;
        EXPECT_EQ(panel.dsPanel()->get_Npts(&n), S_OK);
        std::vector<int32_t> counts(static_cast<std::size_t>(n));
        for (LONG i = 0; i < n; ++i)
            EXPECT_EQ(panel.dsPanel()->get_DPoint(i, &counts[std::size_t(i)]), S_OK);
        return counts;
    }
    // The chart's y values in channel order (the chart keeps ascending binding energy).
    std::vector<double> chartByChannel() {
        const auto& y = panel.TChart1().SeriesList.at(0).YValues;
        return std::vector<double>(y.rbegin(), y.rend());
    }
    // A scanned region over the gold doublet: 80 to 92 eV in steps of 0.1 eV at resolution 2.
    void setUpGoldRegion(const char* scans) {
        panel.chkXrayOperate.SetValue(1);
        panel.chkScan.SetValue(1);
        type(panel.txtEvstp, "0.1");
        type(panel.txtWW, "12");
        type(panel.txtCBE, "86");
        choose(panel.cboRes, "2");
        choose(panel.cboAcqt, "10");
        type(panel.txtScans, scans);
    }
};

TEST_F(PanelAcquisitionTest, AScannedRegionHoldsTheGoldDoubletAndGoesToARecipeRow) {
    open();
    ASSERT_TRUE(m_windows.shown.empty()) << m_windows.shown.front();
    setUpGoldRegion("2");
    EXPECT_EQ(panel.lngNpts(), 121);
    EXPECT_EQ(panel.dLowBE(), 80);
    panel.cmdStart.click();
    EXPECT_EQ(modeNow(), AcqModeScanned);
    EXPECT_TRUE(panel.ScanIndicator.Visible());
    EXPECT_TRUE(panel.lblCountRate.Visible());
    EXPECT_FALSE(panel.cboAperture.Enabled()) << "the instrument controls wait for the end";
    double width = 0;
    programController()->get_WindowWidth(&width);
    EXPECT_NEAR(width, 12.1, 1e-9) << "the window plus one step";

    // Two requested scans end after two half scans.
    ASSERT_TRUE(runUntil([&] { return !panel.Timer1.Enabled(); }));
    EXPECT_EQ(panel.ScanIndicator.Caption(), "2/2 scans");
    EXPECT_FALSE(panel.ScanIndicator.Visible());
    EXPECT_TRUE(panel.cboAperture.Enabled());
    ASSERT_TRUE(runUntil([&] { return modeNow() == AcqModeNone; }));

    const std::vector<int32_t> counts = panelCounts();
    ASSERT_EQ(counts.size(), 121u);
    const double step = 12.1 / 121;
    EXPECT_NEAR(servertest::peakBetween(counts, 80, step, 82, 86), Au4f72, step);
    EXPECT_NEAR(servertest::peakBetween(counts, 80, step, 86, 90), Au4f52, step);
    EXPECT_GT(servertest::totalOf(counts), 0);
    const std::vector<double> chart = chartByChannel();
    ASSERT_EQ(chart.size(), counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
        ASSERT_EQ(chart[i], counts[i]) << "channel " << i;
    const auto& x = panel.TChart1().SeriesList.at(0).XValues;
    EXPECT_NEAR(x.front(), 80, 1e-9);
    EXPECT_NEAR(x.back(), 92, 1e-9);

    // The settings go to a recipe row's parameter object, as the Update Region command takes them.
    ASSERT_TRUE(XferECPtoRegPrm::TransferToMRS());
    const auto& row = *capture::glb_RegnParm();
    EXPECT_EQ(row.FuncType(), "ResHi");
    EXPECT_EQ(row.ScanStartLbl(), "CBE");
    EXPECT_EQ(row.LStartEv(), "80");
    EXPECT_EQ(row.CStartEv(), "86");
    EXPECT_EQ(row.WidthEv(), "12");
    EXPECT_EQ(row.NbrScans(), "2");
    EXPECT_EQ(row.ResNbr(), "2");
    EXPECT_EQ(row.EvStep(), "0.1");
    EXPECT_EQ(row.TmStep(), "10");
    EXPECT_EQ(row.DurLbl(), "Scans");
    EXPECT_EQ(row.WidthLbl(), "Wnd Width");
    EXPECT_EQ(row.EvStepLbl(), "Ev/Step");
    EXPECT_TRUE(m_boxes->questions().empty()) << m_boxes->questions().front().text;
}

TEST_F(PanelAcquisitionTest, AnUnscannedCaptureReadsAroundTheCentreAndShowsItsProgress) {
    open();
    panel.chkXrayOperate.SetValue(1);
    choose(panel.cboRes, "2");
    choose(panel.cboAcqt, "50");
    type(panel.txtCBE, "84");
    type(panel.txtTime, "2");
    EXPECT_EQ(panel.lngScans(), 40);
    capture::panel::bigDisplay().Show();
    panel.cmdStart.click();
    EXPECT_EQ(modeNow(), AcqModeUnscanned);
    EXPECT_EQ(panel.ScanIndicator.Caption(), "0/40");
    ASSERT_TRUE(runUntil([&] { return !panel.Timer1.Enabled(); }));
    EXPECT_FALSE(panel.ScanIndicator.Visible());
    EXPECT_FALSE(panel.lblCountRate.Visible());
    const std::vector<int32_t> counts = panelCounts();
    ASSERT_EQ(counts.size(), 128u);
    double low = 0, step = 0;
    panel.dsPanel()->get_LowBe(&low);
    EXPECT_NEAR(low, panel.dLowBE(), 1e-9);
    step = (84 - low) / 64;
    EXPECT_NEAR(servertest::peakBetween(counts, low, step, 81, 86), Au4f72, 2 * step);
    const std::vector<double> chart = chartByChannel();
    for (std::size_t i = 0; i < counts.size(); ++i)
        ASSERT_EQ(chart[i], counts[i]) << "channel " << i;
    EXPECT_EQ(capture::panel::bigDisplay().stat1().rfind("Count Rate: ", 0), 0u);
    capture::panel::bigDisplay().Unload();
}

TEST_F(PanelAcquisitionTest, TheAverageRunsUntilAbortAndShowsCountsPerSecond) {
    open();
    panel.chkXrayOperate.SetValue(1);
    choose(panel.cboRes, "2");
    type(panel.txtCBE, "84");
    panel.cmdTime.click();
    EXPECT_EQ(panel.txtTime.Text(), "2");
    EXPECT_FALSE(panel.cboAcqt.Enabled());
    type(panel.txtTime, "0.5");
    // Each spectrum is fetched before the average takes it in (the DoEvents between the two).
    std::vector<std::vector<int32_t>> spectra;
    std::vector<double> afterFirst;
    m_windows.onDoEvents = [&] {
        if (spectra.size() == 1)
            afterFirst = chartByChannel();
        spectra.push_back(servertest::ServerFixture::spectrumOf(programController().get()));
    };
    panel.cmdStart.click();
    EXPECT_TRUE(panel.iAvgRun());
    EXPECT_EQ(panel.lngAvgReads(), 1);
    EXPECT_FLOAT_EQ(panel.sngCpsFactor(), 10.51f);
    ASSERT_TRUE(runUntil([&] { return panel.sngAvgCount() >= 3; }));
    panel.cmdStop.click();
    // The first spectrum shown as it is in counts per second; the later ones weighted, newest
    // first, normalised by the sum of the weights.
    const float decay = std::exp(-0.2f);
    ASSERT_EQ(afterFirst.size(), 128u);
    for (std::size_t i = 0; i < 128; ++i)
        ASSERT_NEAR(afterFirst[i], 10.51f * spectra[0][i], 1e-3) << i;
    const auto k = std::size_t(panel.sngAvgCount());
    ASSERT_GE(spectra.size(), k);
    std::vector<double> sum(128, 0.0);
    for (std::size_t n = 0; n < k; ++n)
        for (std::size_t i = 0; i < 128; ++i)
            sum[i] = com::roundHalfEven(double(decay) * sum[i] + spectra[n][i]);
    const double w = (1 - decay) * 10.51f / (1 - std::exp(-0.2 * double(k)));
    const std::vector<double> chart = chartByChannel();
    for (std::size_t i = 0; i < 128; ++i)
        ASSERT_NEAR(chart[i], w * sum[i], 1e-2) << i;

    EXPECT_FALSE(panel.iAvgRun());
    EXPECT_TRUE(panel.cboAcqt.Enabled());
    EXPECT_EQ(modeNow(), AcqModeNone);
    const float after = panel.sngAvgCount();
    servertest::pumpUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(modeNow(), AcqModeNone) << "nothing started after Abort";
    EXPECT_EQ(panel.sngAvgCount(), after);
}

TEST_F(PanelAcquisitionTest, ARecipeRunKeepsStartAndAbortAway) {
    open();
    capture::runState().ScanningFlag = true;
    panel.cmdStart.click();
    panel.cmdStop.click();
    EXPECT_EQ(boxTexts(*m_boxes),
              (std::vector<std::string>{frmVezoControlPnl::RecipeRunningStart,
                                        frmVezoControlPnl::RecipeRunningAbort}));
    EXPECT_EQ(modeNow(), AcqModeNone);
    EXPECT_FALSE(panel.Timer1.Enabled());
}

TEST_F(PanelAcquisitionTest, ClosingDuringACollectionAsksAndNoKeepsItRunning) {
    open();
    panel.chkXrayOperate.SetValue(1);
    setUpGoldRegion("50");
    panel.cmdStart.click();
    ASSERT_EQ(modeNow(), AcqModeScanned);
    m_boxes->push(ui::Answer::No);
    EXPECT_FALSE(panel.Close());
    EXPECT_TRUE(panel.Loaded());
    EXPECT_EQ(modeNow(), AcqModeScanned);
    EXPECT_EQ(boxTexts(*m_boxes),
              (std::vector<std::string>{frmVezoControlPnl::AbortQuestion,
                                        frmVezoControlPnl::CollectionContinues}));
    m_boxes->push(ui::Answer::Yes);
    EXPECT_TRUE(panel.Close());
    EXPECT_FALSE(panel.Loaded());
    EXPECT_FALSE(panel.Timer1.Enabled());
    EXPECT_EQ(modeNow(), AcqModeNone);
}

TEST_F(PanelAcquisitionTest, ExitStopsTheAverageAndReleasesTheController) {
    open();
    panel.chkXrayOperate.SetValue(1);
    panel.cmdTime.click();
    panel.cmdStart.click();
    ASSERT_TRUE(runUntil([&] { return panel.sngAvgCount() >= 1; }));
    panel.cmdClose.click();
    EXPECT_FALSE(panel.Loaded());
    EXPECT_EQ(panel.spectrometer(), nullptr);
    servertest::pumpUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(modeNow(), AcqModeNone) << "no averaged spectrum restarts after Exit";
}

TEST_F(PanelAcquisitionTest, AFailedApertureShowsTheNoticeAndANewOpeningStartsAfresh) {
    // The aperture lent elsewhere: the panel's write fails.
    com::ComPtr<IAperture> held;
    ASSERT_EQ(programController()->GetAperture(held.put()), S_OK);
    capture::frmWaitRes().Show();
    open();
    EXPECT_TRUE(panel.iIfaceFail());
    EXPECT_EQ(m_windows.shown, std::vector<std::string>{"frmUSBFailure over frmVezoControlPnl"});
    EXPECT_FALSE(capture::frmWaitRes().Loaded()) << "the wait window goes after the notice";
    EXPECT_EQ(panel.cboRes.ListCount(), 5);
    EXPECT_EQ(panel.dDetWthRes()[0], 4) << "the opening ended at the notice";
    panel.Form_Unload();

    held = nullptr;
    m_windows.shown.clear();
    open();
    EXPECT_FALSE(panel.iIfaceFail()) << "a working instrument is not kept behind the notice";
    EXPECT_TRUE(m_windows.shown.empty());
}

TEST_F(PanelAcquisitionTest, ADetectorFailureDuringACaptureShowsTheNoticeAndEndsThePoll) {
    open();
    panel.chkXrayOperate.SetValue(1);
    choose(panel.cboAcqt, "50");
    type(panel.txtTime, "20");
    m_electronics.sim().command("fault sample-pipe-error@" +
                                std::to_string(m_electronics.sim().reads() + 5));
    panel.cmdStart.click();
    ASSERT_TRUE(runUntil([&] { return !m_windows.shown.empty(); }));
    EXPECT_EQ(m_windows.shown, std::vector<std::string>{"frmUSBFailure over frmVezoControlPnl"});
    ASSERT_TRUE(runUntil([&] { return !panel.Timer1.Enabled(); }));
    EXPECT_EQ(modeNow(), AcqModeNone);
    EXPECT_TRUE(panel.Loaded()) << "the panel stays open";
}

TEST_F(PanelAcquisitionTest, TheChartMarksThePointUnderTheMouse) {
    open();
    setUpGoldRegion("1");
    panel.cmdStart.click();
    ASSERT_TRUE(runUntil([&] { return !panel.Timer1.Enabled(); }));
    chart::Chart& c = panel.TChart1();
    panel.SetChartSize(480, 340);
    EXPECT_EQ(panel.vSelPoint(), 0) << "before any move, the lowest binding energy";
    const int32_t x = c.CalcPosValue(chart::AxisKind::Bottom, 84.0);
    panel.TChart1_MouseMove(0, x, 100);
    EXPECT_EQ(panel.vSelPoint(), 40);
    // The title names the point before the chart draws the move, not one draw later.
    ASSERT_FALSE(c.Header.Text.empty());
    const auto& series = c.SeriesList.at(0);
    EXPECT_EQ(c.Header.Text[0],
              vb::Format(series.XValues[40], "0.00") + ", " + vb::Format(series.YValues[40], "0."));
    EXPECT_EQ(c.Header.Text[0].substr(0, 7), "84.00, ");
    const std::string title = c.Header.Text[0];
    panel.TChart1_AfterDraw();
    EXPECT_EQ(c.Header.Text[0], title) << "the draw keeps it";
    panel.TChart1_MouseMove(0, x + 20, 100);
    const int32_t moved = panel.vSelPoint();
    EXPECT_NE(moved, 40);
    EXPECT_EQ(c.Header.Text[0], vb::Format(series.XValues[std::size_t(moved)], "0.00") + ", " +
                                    vb::Format(series.YValues[std::size_t(moved)], "0."));
    panel.TChart1_MouseMove(0, x, 100);
    panel.TChart1_MouseMove(0, 600, 100); // outside the chart
    EXPECT_EQ(panel.vSelPoint(), 40);
    panel.TChart1_AfterDraw();
    EXPECT_EQ(c.Header.Text[0], title);
}

// The main window while it holds a run's controller.
class RunningHost : public capture::MainWindowHost {
public:
    explicit RunningHost(com::ComPtr<IDispatch> controller)
        : m_controller(std::move(controller)), m_previous(capture::SetMainWindowHost(this)) {}
    ~RunningHost() override { capture::SetMainWindowHost(m_previous); }
    com::ComPtr<IDispatch> Spectrometer() const override { return m_controller; }

private:
    com::ComPtr<IDispatch> m_controller;
    capture::MainWindowHost* m_previous;
};

TEST_F(PanelAcquisitionTest, ASavedSignatureIsReloadedByTheServerAndCorrectsTheCounts) {
    const auto c = programController();
    RunningHost host(com::ComPtr<IDispatch>(c.get()));
    // A spectrum whose upper half counted three times the lower: factors 2 and 2/3.
    std::vector<int32_t> counts(128, 1);
    std::fill(counts.begin() + 64, counts.end(), 3);
    const com::ComPtr<IDispatch> doc = paneltest::documentOf(counts);
    capture::panel::frmSignature window;
    window.Form_Load();
    window.SetDocumentSource([&] { return doc; });
    window.Capturebtn_Click();
    window.SaveBtn_Click();
    EXPECT_EQ(boxTexts(*m_boxes), std::vector<std::string>{capture::panel::frmSignature::Saved});

    // The same capture with and without the signature correction.
    setDwell(c.get(), 50);
    servertest::Recorder events;
    events.advise(c.get());
    std::vector<int32_t> spectrum;
    events.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) {
        spectrum = servertest::ServerFixture::spectrumOf(c.get());
    };
    const auto capture = [&](LONG flags) {
        double step = 0, low = 0;
        LONG points = 0;
        spectrum.clear();
        EXPECT_EQ(c->BeginUnscannedAccumulation(flags, 1, 40, 84, &step, &low, &points), S_OK)
            << servertest::lastError();
        EXPECT_TRUE(runUntil([&] { return !spectrum.empty(); }));
        EXPECT_TRUE(runUntil([&] { return modeNow() == AcqModeNone; }));
        return spectrum;
    };
    const std::vector<int32_t> plain = capture(0);
    const std::vector<int32_t> corrected = capture(CF_SIGNATURE_CORRECT);
    ASSERT_EQ(plain.size(), 128u);
    ASSERT_EQ(corrected.size(), 128u);
    const auto ratio = [&](std::size_t from, std::size_t to) {
        int64_t a = 0, b = 0;
        for (std::size_t i = from; i < to; ++i) {
            a += corrected[i];
            b += plain[i];
        }
        return double(a) / double(b);
    };
    const double lower = ratio(0, 64), upper = ratio(64, 128);
    EXPECT_NEAR(std::min(lower, upper), 2.0 / 3, 0.1) << lower << " " << upper;
    EXPECT_NEAR(std::max(lower, upper), 2.0, 0.25) << lower << " " << upper;
}

} // namespace
