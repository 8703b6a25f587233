// TSpControllerForm, the one window of the set-up module: ISetupModule.Execute makes it, hands it
// the spectrometer controller, shows it modally and destroys it. It holds the form's state (which
// procedure runs), its controls as models (the workbooks, the chart, buttons, memos, the timer),
// the control panel's rules, the acquisition, the configuration tab and the calibration tabs
// plugged in by the server (CalibrationTab.h). No toolkit: the window (VtSetup/forms) shows these
// models and forwards the user's input to them, tests drive them directly.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "VtSetup/CalibrationTab.h"
#include "VtSetup/FormControls.h"
#include "VtSetup/ScanRecord.h"
#include "platform/chart/Chart.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/sheet/F1Book.h"
#include "platform/ui/MessageService.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtsetup {

// The spectrometer as the control panel drives it (spState).
enum : uint8_t { ST_IDLE = 0, ST_ACCUMULATING = 1, ST_COLLECTING = 2 };
// The procedure that runs (procState).
enum : uint8_t { SP_NONE = 0, SP_DETECTOR_WIDTH = 1, SP_DAC = 2, SP_V1_TEST = 3 };

// The caption of the form's message boxes.
inline constexpr const char* SetupCaption = "Spectrometer Setup";

// A message box of the form ("Spectrometer Setup"); the button pressed.
ui::Answer SetupMessage(const std::string& text, ui::Icon icon = ui::Icon::None,
                        ui::Buttons buttons = ui::Buttons::Ok);

// The objects of the control panel sheet, by identifier (there is no object 13).
namespace panel {
inline constexpr int CB_Scanned = 1;
inline constexpr int CB_HL = 2;
inline constexpr int CB_Dither = 3;
inline constexpr int CB_Sig = 4;
inline constexpr int LB_Res = 5;
inline constexpr int BT_Accumulate = 6;
inline constexpr int CB_Pause = 7;
inline constexpr int LB_Res2 = 8;
inline constexpr int BT_ReadOnce = 9;
inline constexpr int CB_Collect = 10;
inline constexpr int LB_Aperture = 11;
inline constexpr int CB_Fg = 12;
inline constexpr int CB_IonGun = 14;
inline constexpr int CB_Interlock = 15;
inline constexpr int LB_Xray = 16;
inline constexpr int CB_XrayOperate = 17;
} // namespace panel

// The sink of the controller's DIDetectorEvents: one slot per event the form answers, each set
// and cleared by the procedure that needs it. The other events are ignored; OnReturnToIdle has no
// slot and is answered DISP_E_MEMBERNOTFOUND.
class TDIDetectorEvents {
public:
    TDIDetectorEvents();
    ~TDIDetectorEvents();
    TDIDetectorEvents(const TDIDetectorEvents&) = delete;
    TDIDetectorEvents& operator=(const TDIDetectorEvents&) = delete;

    std::function<void(LONG resultCode, SAFEARRAY** buffer, LONG readId)> OnReadComplete;
    std::function<void()> OnSpectrumComplete;
    std::function<void()> OnScanDetectorFailure;

    // Connects to the controller's connection point for DIDetectorEvents (through its IUnknown).
    void Connect(IUnknown* controller);
    void Disconnect();
    bool Connected() const;

private:
    class Sink;
    com::ComPtr<IDispatch> m_sink;
    com::Connection m_connection;
};

class TSpControllerForm {
public:
    using TScanParams = vtsetup::TScanParams;
    using TScanRecord = vtsetup::TScanRecord;

    // Builds the form and its members; FormCreate runs at the end (the configuration is read,
    // the geometry loaded). tabs makes the calibration pages; none leaves them empty.
    explicit TSpControllerForm(const CalibrationTabFactory& tabs = {});
    ~TSpControllerForm();
    TSpControllerForm(const TSpControllerForm&) = delete;
    TSpControllerForm& operator=(const TSpControllerForm&) = delete;

    // ---- the frame
    // Attaches the form to a controller (may be empty): connects the event sink, fills the
    // control panel when the driver is connected.
    void SetController(const com::ComPtr<ISpectrometerController>& controller);
    void FormCreate();
    // Asks before the page changes: false refuses.
    bool PageControl1Changing(SetupPage from, SetupPage to);
    // After the page changed: Chart1 follows the page, the control panel shows except on V1.
    void PageControl1Change(SetupPage shown);
    // Changes the page as the user does: asks, then changes; false when refused.
    bool ShowPage(SetupPage page);
    // The form closes: the geometry is saved, a running accumulation aborted.
    void FormClose();

    SetupPage ActivePage() const { return m_activePage; }
    // The page Chart1 sits on (Acquisition, DetectorWidth or DAC).
    SetupPage ChartPage() const { return m_chartPage; }
    bool ControlPanelVisible() const { return m_controlPanelVisible; }
    // The calibration tab of a page, null when none is plugged in.
    CalibrationTab* Tab(SetupPage page) const;

    // Lets the application process its messages once (the procedures' waits): the window
    // installs the toolkit's pump; without one the thread's owner queue is pumped.
    void ProcessMessages();
    void SetMessagePump(std::function<void()> pump) { m_pump = std::move(pump); }
    // The system's beep (the window installs the toolkit's); counted for tests.
    void Beep();
    void SetBeeper(std::function<void()> beeper) { m_beeper = std::move(beeper); }
    int BeepCount = 0;

    // Returns the form to idle at the end of every procedure: the panel's idle handlers, no
    // procedure handlers, idle states, the tabs' own Start buttons.
    void ReturnToIdle();

    // The form's exception handling (installed for the form's handlers): the hardware error
    // form when the driver is not connected, else the exception's message.
    void HandleApplicationException(const std::exception& error);
    // Runs a handler of the form as the window does: an exception that leaves it is handled by
    // HandleApplicationException and the form goes on.
    void RunHandler(const std::function<void()>& handler);
    // Shows the hardware error form when a controller is held whose driver is not connected.
    bool ShowHardwareErrorIfDisconnected();

    // ---- geometry, per user under HKCU\Software\Norvane\VeltroSetup
    struct Geometry {
        int left = 0, top = 0, width = 923, height = 693;
        int controlPanelWidth = 300;
        int acquisitionChartHeight = 201;
    };
    Geometry FormGeometry;
    void LoadGeometry();
    void SaveGeometry();

    // ---- state (one procedure at a time)
    com::ComPtr<ISpectrometerController> Spectrometer;
    com::ComPtr<ISpectrometerConfigurator> Configurator;
    TScanRecord ScanRecord;
    TDIDetectorEvents DetectorEvents;
    std::array<double, 5> MaxPeChange{0.1, 0.1, 0.2, 0.4, 0.1};
    uint8_t spState = ST_IDLE;
    uint8_t procState = SP_NONE;
    bool abortFlag = false;
    // What a detector failure during a panel accumulation calls to stop it.
    std::function<void()> stopOperation;
    // Whether a procedure may start now (spState and procState idle).
    bool Idle() const { return spState == ST_IDLE && procState == SP_NONE; }

    // ---- controls
    sheet::F1Book SheetControlPanel; // "Spectrometer Control Panel"
    sheet::F1Book DataSheet;         // the Acquisition tab's data
    sheet::F1Book SheetCfg;          // the Configuration tab's table
    std::shared_ptr<chart::Chart> Chart1;
    FormTimer Timer1{250};
    Memo CfgInfo;
    Button BtnCfgRefresh;
    Button BtnCfgCommit;
    Button BtnCfgSerialize;
    Button BtnCfgUnserialize;

    // The layouts of the form's own pages (Acquisition, Configuration).
    const PageLayout& Layout(SetupPage page) const;

    // ---- the control panel (its cells and objects, its idle handlers and setters)
    void LayoutControlPanel();
    void FillControlPanel(bool fromSetController = false);
    void SheetControlPanelEndEdit(std::string& editString, bool& cancel);
    void SheetControlPanelObjClick(int objId);
    void SheetControlPanelObjValueChanged(int objId);
    // The idle handlers of the panel's events (again after every stop and return to idle).
    void AttachIdlePanelHandlers();
    // The value of a panel object, and its value set by the program (no event).
    int PanelObjectValue(int id) const { return SheetControlPanel.ObjValue(id); }
    void SetPanelObjectValue(int id, int value) { SheetControlPanel.SetObjValue(id, value); }
    void SetResolution(int resolution);
    void SetBindingEnergy(double be);
    void SetAnalyzerV0(double volts);
    void SetAnalyzerV1(double volts);

    // ---- the acquisition
    void StartAccumulation();
    void BeginScan();
    void PrepareScanDisplay(double lowbe, double step, int npts);
    static void PrepareScanRecord(TScanRecord& record, const TScanParams& request);
    void PollNewData();
    void FinishPanelScan();
    void HandleScanDetectorFailure();
    void StopAccumulation();
    void FillChannelEnergies(double cbe, int res);
    void StartSingleRead();
    void CompleteSingleRead(LONG resultCode, SAFEARRAY** buffer, LONG readId);
    // The panel's handlers while a panel accumulation runs.
    void ScanPanelStartEdit();
    void ScanPanelObjClick(int objId);
    void ScanPanelObjValueChanged(int objId);
    // The chart title for the mouse at x (the chart's pixel): the nearest point.
    void Chart1MouseMove(int x);
    // The millisecond tick count (GetTickCount); tests inject their own.
    std::function<uint32_t()> TickCount;
    uint32_t Ticks() const;
    uint32_t scanStartTicks = 0;

    // ---- the configuration tab
    void RefreshConfigSheet();
    void SheetCfgEndEdit();
    bool CommitConfigSheet();
    void SaveRegistryFile();
    void LoadRegistryFile();

private:
    void buildLayouts();
    void buildAcquisitionDisplay();
    void buildConfigSheet();

    std::vector<std::unique_ptr<CalibrationTab>> m_tabs;
    std::array<PageLayout, 2> m_ownLayouts;
    SetupPage m_activePage = SetupPage::Acquisition;
    SetupPage m_chartPage = SetupPage::Acquisition;
    bool m_controlPanelVisible = true;
    std::function<void()> m_pump;
    std::function<void()> m_beeper;
    chart::Subscription m_chartMouse; // Chart1's mouse moves show the nearest point
};

// How Execute shows the form: modally, returning when the operator closed it. The window library
// installs its own when the server's module loads; without one the form is not shown (tests
// install theirs).
using SetupFormShower = std::function<void(TSpControllerForm& form)>;
SetupFormShower setSetupFormShower(SetupFormShower shower);
void showSetupForm(TSpControllerForm& form);

} // namespace vtsetup
