// The VEZO control panel frmVezoControlPnl (" VEZO Control Panel") as its code sees it: the
// operator drives the instrument by hand outside any recipe (X-ray source, aperture, flood gun,
// ion gun) and acquires one region at a time with a live chart, scanned, unscanned for a capture
// time, or as a running average in counts per second. Its fields are checked as the focus leaves
// them and re-derived by recalculateForm; its settings are stored by ESCStateStore and handed to
// a recipe row by XferECPtoRegPrm. The controller is the program's one (VezoPanel.GetSpectrometer)
// and its events come to this object on the user-interface thread. The panel's variables live as
// long as the object, across closing and opening; its controls start from their design state at
// every opening. The window (forms/VezoControlPanelForm.h) shows the controls and the chart and
// hands the user's acts to them; tests drive the controls directly. No GUI toolkit.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/PollTimer.h"
#include "capture/panel/PanelControls.h"
#include "platform/chart/Chart.h"
#include "platform/com/EventSink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capture::panel {

class frmVezoControlPnl {
public:
    static constexpr const char* Name = "frmVezoControlPnl";
    static constexpr const char* Caption = " VEZO Control Panel";
    static constexpr const char* ExperimentName = "Vezo Control Panel";
    static constexpr int32_t PollInterval = 250; // ms, Timer1

    // Messages.
    static constexpr const char* RecipeRunningStart =
        "Please wait to start a scan untill after all MRS scans are complete.";
    static constexpr const char* RecipeRunningAbort =
        "Please do not use this button while MRS scans are running.";
    static constexpr const char* AbortQuestion =
        "A spectrum is being collected.  Do you want to abort the data collection?";
    static constexpr const char* CollectionContinues =
        "The collection will continue.  Try closing the VEZO Control Panel when collection "
        "finishes.";
    static constexpr const char* AveragingTimeRefused =
        "Time input is neither second or HH:MM:SS, please correct and try again)";
    static constexpr const char* TimeTextRefused =
        "The time information is neither second or TT:MM:SS format.  Please re-enter";

    frmVezoControlPnl();
    ~frmVezoControlPnl();
    frmVezoControlPnl(const frmVezoControlPnl&) = delete;
    frmVezoControlPnl& operator=(const frmVezoControlPnl&) = delete;

    // --- the window's life
    // The load event: the opening's steps. Loading a loaded panel does nothing.
    void Form_Load();
    bool Loaded() const { return m_mark.isLoaded(); }
    // Asked before every close (the close box, the menu tool, code): true cancels the close.
    bool Form_QueryUnload();
    // The unload event: stores the fields and releases the controller.
    void Form_Unload();
    // A close as the window does it: the question first, then the unload; false when refused.
    bool Close();
    // The window itself got the focus: it passes it on to txtCBE.
    void Form_GotFocus();

    // --- public operations
    // START: an acquisition from the current fields (the main window's region test calls it).
    void StartScan();
    // The interface-failure notice over the panel, then the wait window closed.
    void EndInterfaceFail();
    // Re-derives every value from the fields, in the fixed order of the checks.
    void recalculateForm();
    // The time mode of a time button caption: "Avg &T" averaging, anything else capture.
    void TmModeSet(const std::string& slbl);

    // --- the controls and the user's acts (clicks and lost focus are wired to the handlers)
    Control ScanIndicator{ControlKind::Label, "ScanIndicator"};
    Control lblCountRate{ControlKind::Label, "lblCountRate"};
    Control cmdStart{ControlKind::Button, "cmdStart", "&START *"};
    Control cmdStop{ControlKind::Button, "cmdStop", "Abort"};
    Control cmdClose{ControlKind::Button, "cmdClose", "Exit"};
    Control btnStoreState{ControlKind::Button, "btnStoreState", "Set Current as Default"};
    Control chkFloodG{ControlKind::CheckBox, "chkFloodG", "Flood Gun"};
    Control chkIonG{ControlKind::CheckBox, "chkIonG", "Ion Gun"};
    Control chkXrayOperate{ControlKind::CheckBox, "chkXrayOperate", "X-ray Gun Operate"};
    Control cboAperture{ControlKind::ComboBox, "cboAperture"};
    Control optDefalt{ControlKind::OptionButton, "optDefalt", "Default"};
    Control optlused{ControlKind::OptionButton, "optlused", "Last Used"};

    Control txtCBE{ControlKind::TextBox, "txtCBE"};
    Control cmdStrEnRef{ControlKind::Button, "cmdStrEnRef", "CBE"};
    Control lblCBE{ControlKind::Label, "lblCBE", "CBE"};
    Control cboSpot{ControlKind::ComboBox, "cboSpot"};
    Control lblSpot{ControlKind::Label, "lblSpot", "Spot Size"};
    Control cboRes{ControlKind::ComboBox, "cboRes"};
    Control lblRes{ControlKind::Label, "lblRes", "Res#"};
    Control txtTime{ControlKind::TextBox, "txtTime"};
    Control cmdTime{ControlKind::Button, "cmdTime", "Cap &T"};
    Control lblScanTime{ControlKind::Label, "lblScanTime", "Scan Time"};
    Control chkScan{ControlKind::CheckBox, "chkScan", "Scans"};
    Control txtScans{ControlKind::TextBox, "txtScans"};
    Control txtWW{ControlKind::TextBox, "txtWW"};
    Control lblWW{ControlKind::Label, "lblWW", "Wnd Width"};
    Control txtEvstp{ControlKind::TextBox, "txtEvstp"};
    Control lblStep{ControlKind::Label, "lblStep", "Ev/Step"};
    Control cboAcqt{ControlKind::ComboBox, "cboAcqt"};
    Control lblAcqt{ControlKind::Label, "lblAcqt", "Tm/Step"};
    Control sldCBEadj{ControlKind::Slider, "sldCBEadj"};
    Control lblevtic{ControlKind::Label, "lblevtic", "ev/shift"};
    Control lblScale{ControlKind::Label, "lblScale", "0"};

    // Every control, in the window's order.
    std::vector<Control*> Controls();

    // The live chart; series 0 shows the spectrum, its points in ascending binding energy.
    chart::Chart& TChart1() { return *m_chart; }
    std::shared_ptr<chart::Chart> ChartPtr() const { return m_chart; }
    // The chart control's size in pixels, kept by the window (the mouse test uses it).
    void SetChartSize(int32_t width, int32_t height);
    // The chart's events: after each drawing, with its canvas lent; a mouse move over it.
    void TChart1_AfterDraw();
    void TChart1_MouseMove(int32_t shift, int32_t x, int32_t y);

    PollTimer Timer1{"Timer1", PollInterval};

    // Raised when the panel has unloaded (its window closes with it).
    ui::Event<> Unloaded;

    // --- the controller's events (DIDetectorEvents)
    void spectrometer_OnHalfScanComplete(int32_t halfScanCount, const std::vector<int32_t>& buffer);
    void spectrometer_OnSpectrumComplete();
    void spectrometer_OnReturnToIdle();
    void spectrometer_OnScanDetectorFailure();

    // --- public variables
    float sngCBEshift = 0;
    int32_t flgSig = 0, flgHlin = 0, flgDither = 0;
    int32_t espot = 0;
    double dScnWW = 20, dEvstp = 1;

    // --- the panel's state, read by the tests and the stored state
    int16_t iScnMod() const { return m_iScnMod; }
    int16_t iTmeMod() const { return m_iTmeMod; }
    int32_t lngScans() const { return m_lngScans; }
    int32_t lngNpts() const { return m_lngNpts; }
    int32_t iResIdx() const { return m_iResIdx; }
    double dCtrBE() const { return m_dCtrBE; }
    double dLowBE() const { return m_dLowBE; }
    float sngDetWth() const { return m_sngDetWth; }
    const std::array<double, 5>& dDetWthRes() const { return m_dDetWthRes; }
    int16_t iCorrFlags() const { return m_iCorrFlags; }
    bool iIfaceFail() const { return m_iIfaceFail; }
    bool iAvgRun() const { return m_iAvgRun; }
    float sngAvgCount() const { return m_sngAvgCount; }
    int32_t lngAvgReads() const { return m_lngAvgReads; }
    float sngCpsFactor() const { return m_sngCpsFactor; }
    int32_t vSelPoint() const { return m_vSelPoint; }
    double dWinLowBE() const { return m_dWinLowBE; }
    double dWinHighBE() const { return m_dWinHighBE; }
    const com::ComPtr<ISpectrumDataset>& dsPanel() const { return m_dsPanel; }
    const com::ComPtr<ISpectrometerController>& spectrometer() const { return m_spectrometer; }

    // The count-rate field: the rate right-aligned in six characters, a longer one cut to six.
    static std::string CountRateField(int32_t rate);
    // The scan-time estimate of the texts (scans, window, step, dwell) at a detector width.
    static std::string EstimateScanTime(const std::string& scans, const std::string& window,
                                        const std::array<double, 5>& detWidths, int32_t resIdx,
                                        const std::string& step, const std::string& dwell);
    // eV of one slider unit at a resolution index.
    static double SliderStep(int32_t resIdx);

private:
    // opening and instrument controls (VezoControlPanel.cpp)
    void wireControls();
    void designControls();
    void bindSpectrometer();
    void releaseSpectrometer();
    // An instrument control's call: a failure while the controller reports its interface not
    // connected is the interface failure (the mark and the notice); any other goes on.
    void instrumentCall(const std::function<void()>& call);
    void chooseSpotType();
    void fillSpotList();
    void showInstrumentState();
    void restoreStoredState();
    void readCorrectionSwitches();
    void chkXrayOperate_Click();
    void chkFloodG_Click();
    void chkIonG_Click();
    void cboAperture_Click();
    void cmdStop_Click();
    void cmdClose_Click();
    void stopLocalRun();
    void btnStoreState_Click();

    // acquisition (VezoControlPanelScan.cpp)
    bool startAccumulation();
    void makePanelSpectrum();
    void labelChart(int32_t points);
    void Timer1_Timer();
    void StartAveraging();
    void UpdateAverage();
    void ShowFinalSpectrum(const std::vector<int32_t>& counts);
    bool interfaceFailed(bool succeeded);
    void setChannel(int32_t channel, double y);
    void enableInstrumentControls();
    void hideProgress();
    void redraw();
    void showSelectedPoint();

    // fields and their checks (VezoControlPanelFields.cpp)
    void ApplyScanMode(bool resetTime);
    void chkScan_Click();
    void cmdTime_Click();
    void cmdStrEnRef_Click();
    void cboSpot_LostFocus();
    void txtCBE_LostFocus();
    void cboRes_LostFocus();
    void cboAcqt_LostFocus();
    void txtTime_LostFocus();
    void txtWW_LostFocus();
    void txtEvstp_LostFocus();
    void txtScans_LostFocus();
    void sldCBEadj_OnChange();
    void sldCBEadj_MouseDown();
    void sldCBEadj_MouseUp();
    std::string scanTimeEstimate() const;
    void showDetectorWidth();
    int32_t readsOf(double seconds) const;

    FormLoadedMark m_mark{Name};
    std::vector<ui::Subscription> m_wiring;
    std::vector<chart::Subscription> m_chartWiring;
    std::shared_ptr<chart::Chart> m_chart = std::make_shared<chart::Chart>();
    int32_t m_chartWidth = 0, m_chartHeight = 0;

    com::ComPtr<ISpectrometerController> m_spectrometer;
    com::ComPtr<com::EventSink> m_events;
    com::Connection m_connection;

    int16_t m_iScnMod = 0;
    int16_t m_iTmeMod = 0;
    int32_t m_lngScans = 0;
    int32_t m_lngNpts = 0;
    int32_t m_iResIdx = 0;
    double m_dCtrBE = 0, m_dLowBE = 0;
    float m_sngDetWth = 0;
    std::array<double, 5> m_dDetWthRes{4, 8, 12, 16, 20};
    int16_t m_iCorrFlags = 0;
    com::ComPtr<ISpectrumDataset> m_dsPanel;
    std::vector<int32_t> m_lngBuffer;
    std::vector<int32_t> m_lngAvgAcc, m_lngAvgNew;
    int16_t m_iChannels = 0;
    float m_sngDecay = 0, m_sngCpsFactor = 0;
    int32_t m_lngAvgReads = 0;
    float m_sngAvgCount = 0;
    double m_dWinLowBE = 0, m_dWinHighBE = 0;
    int32_t m_vSelPoint = 0;
    bool m_iIfaceFail = false;
    bool m_iAvgRun = false;
};

// The process's control panel: the one installed last (SetControlPanel), else one made on first
// use and kept while the program runs.
frmVezoControlPnl& ControlPanel();
// Installs a panel (null: the process's own) and returns the one it replaces.
frmVezoControlPnl* SetControlPanel(frmVezoControlPnl* panel);

} // namespace capture::panel
