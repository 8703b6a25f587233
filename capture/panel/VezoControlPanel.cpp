// The control panel's life: its design state, the opening, the instrument controls that act at
// once, and the closing.
#include "capture/panel/VezoControlPanel.h"

#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "capture/globals/WaitWindow.h"
#include "capture/panel/ESCStateStore.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/PanelNumbers.h"
#include "capture/panel/PanelSpectrometer.h"
#include "capture/panel/PanelWindows.h"
#include "capture/panel/XrayConf.h"
#include "capture/params/RegReadConf.h"
#include "platform/com/CallFault.h"
#include "platform/ui/MessageBox.h"

#include <cmath>
#include <utility>

namespace capture::panel {

namespace {

constexpr const char* ECPdefaultKey = "SOFTWARE\\Norvane\\Veltro\\ECPdefault";

// A switch of the configuration key: its number, 0 when missing or no number.
int32_t switchValue(const RegKey& key, const char* name) {
    try {
        return vb::CLng(com::Variant(key.Number(name)));
    } catch (const std::exception&) {
        return 0;
    }
}

// Whether a stored text reads as True (CBool); an unreadable text does not.
bool readsAsTrue(const std::string& text) {
    try {
        return vb::CBool(com::Variant(text));
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

frmVezoControlPnl::frmVezoControlPnl() {
    m_chart->AddSeries(chart::scLine); // series 0: the spectrum
    designControls();
    wireControls();
}

frmVezoControlPnl::~frmVezoControlPnl() {
    m_wiring.clear();
    m_chartWiring.clear();
    Timer1.SetEnabled(false);
    releaseSpectrometer();
}

std::vector<Control*> frmVezoControlPnl::Controls() {
    return {&ScanIndicator, &lblCountRate, &cmdStart, &cmdStop,        &cmdClose,
            &btnStoreState, &chkFloodG,    &chkIonG,  &chkXrayOperate, &cboAperture,
            &optDefalt,     &optlused,     &txtCBE,   &cmdStrEnRef,    &lblCBE,
            &cboSpot,       &lblSpot,      &cboRes,   &lblRes,         &txtTime,
            &cmdTime,       &lblScanTime,  &chkScan,  &txtScans,       &txtWW,
            &lblWW,         &txtEvstp,     &lblStep,  &cboAcqt,        &lblAcqt,
            &sldCBEadj,     &lblevtic,     &lblScale};
}

void frmVezoControlPnl::designControls() {
    for (Control* progress : {&ScanIndicator, &lblCountRate}) {
        progress->SetBackColor(LightYellow);
        progress->SetVisible(false);
    }
    cmdStart.SetToolTipText(
        "Starts data capture and turns on guns.  If scan running it will be restarted.");
    cmdStop.SetToolTipText("Stops data capture and turns off guns");
    chkFloodG.SetToolTipText("Charge Neutralizern starts, If box checked, when START clicked");
    chkIonG.SetToolTipText("Ion Gun starts, If box check, when START is clicked");
    for (const char* aperture : {"None", "One", "Both"})
        cboAperture.AddItem(aperture);
    optlused.SetValue(1);

    txtCBE.SetText(" 284.6");
    txtCBE.SetToolTipText("Center Binding Energy for collection window");
    cmdStrEnRef.SetToolTipText("Toggle betweenCBE and LBE");
    cboSpot.SetToolTipText("Select spot size");
    cboRes.SetToolTipText("Select Spectrometer Resolution");
    txtTime.SetText("15");
    txtTime.SetToolTipText("Capture Time or Averaging Time in seconds");
    cmdTime.SetToolTipText("Toggles between Capture Time and Averaging Time");
    cmdTime.SetVisible(false);
    cmdTime.SetEnabled(false);
    cmdTime.SetBackColor(vbButtonFace);
    chkScan.SetToolTipText("check enables scan mode");
    txtScans.SetText("1");
    txtScans.SetToolTipText("Enter number of scans");
    txtScans.SetEnabled(false);
    txtWW.SetText("20");
    txtWW.SetToolTipText("Enter scan window width in ev");
    txtWW.SetLocked(true);
    txtWW.SetEnabled(false);
    txtEvstp.SetText("1");
    txtEvstp.SetToolTipText("Step size for scan in ev");
    txtEvstp.SetMaxLength(5);
    txtEvstp.SetLocked(true);
    txtEvstp.SetEnabled(false);
    cboAcqt.SetToolTipText("data collection time per step entered in milliseconds");
    sldCBEadj.SetRange(-100, 100);
    for (Control* control : Controls())
        control->keepDesign();
}

void frmVezoControlPnl::wireControls() {
    const auto on = [this](ui::Event<>& event, void (frmVezoControlPnl::*handler)()) {
        m_wiring.push_back(event.subscribe([this, handler] { (this->*handler)(); }));
    };
    on(cmdStart.Click, &frmVezoControlPnl::StartScan);
    on(cmdStop.Click, &frmVezoControlPnl::cmdStop_Click);
    on(cmdClose.Click, &frmVezoControlPnl::cmdClose_Click);
    on(btnStoreState.Click, &frmVezoControlPnl::btnStoreState_Click);
    on(chkXrayOperate.Click, &frmVezoControlPnl::chkXrayOperate_Click);
    on(chkFloodG.Click, &frmVezoControlPnl::chkFloodG_Click);
    on(chkIonG.Click, &frmVezoControlPnl::chkIonG_Click);
    on(cboAperture.Click, &frmVezoControlPnl::cboAperture_Click);
    on(chkScan.Click, &frmVezoControlPnl::chkScan_Click);
    on(cmdTime.Click, &frmVezoControlPnl::cmdTime_Click);
    on(cmdStrEnRef.Click, &frmVezoControlPnl::cmdStrEnRef_Click);
    on(cboSpot.LostFocus, &frmVezoControlPnl::cboSpot_LostFocus);
    on(txtCBE.LostFocus, &frmVezoControlPnl::txtCBE_LostFocus);
    on(cboRes.LostFocus, &frmVezoControlPnl::cboRes_LostFocus);
    on(cboAcqt.LostFocus, &frmVezoControlPnl::cboAcqt_LostFocus);
    on(txtTime.LostFocus, &frmVezoControlPnl::txtTime_LostFocus);
    on(txtWW.LostFocus, &frmVezoControlPnl::txtWW_LostFocus);
    on(txtEvstp.LostFocus, &frmVezoControlPnl::txtEvstp_LostFocus);
    on(txtScans.LostFocus, &frmVezoControlPnl::txtScans_LostFocus);
    on(sldCBEadj.OnChange, &frmVezoControlPnl::sldCBEadj_OnChange);
    on(sldCBEadj.MouseDown, &frmVezoControlPnl::sldCBEadj_MouseDown);
    on(sldCBEadj.MouseUp, &frmVezoControlPnl::sldCBEadj_MouseUp);
    on(Timer1.Tick, &frmVezoControlPnl::Timer1_Timer);
    m_chartWiring.push_back(m_chart->OnAfterDraw.subscribe([this] { TChart1_AfterDraw(); }));
    m_chartWiring.push_back(m_chart->OnMouseMove.subscribe(
        [this](int32_t shift, int32_t x, int32_t y) { TChart1_MouseMove(shift, x, y); }));
}

void frmVezoControlPnl::SetChartSize(int32_t width, int32_t height) {
    m_chartWidth = width;
    m_chartHeight = height;
}

// --- the controller --------------------------------------------------------------------------

void frmVezoControlPnl::bindSpectrometer() {
    if (m_spectrometer)
        return;
    com::ComPtr<ISpectrometerController> controller =
        com::ComPtr<IDispatch>(VezoPanel::GetSpectrometer()).query<ISpectrometerController>();
    if (!controller)
        com::check(E_NOINTERFACE);
    m_events = com::EventSink::create(DIDetectorEvents::info());
    m_events->on("OnHalfScanComplete", [this](com::EventArgs& args) {
        spectrometer_OnHalfScanComplete(args[0].toLong(), countsOf(args.raw(1)));
    });
    m_events->on("OnSpectrumComplete",
                 [this](com::EventArgs&) { spectrometer_OnSpectrumComplete(); });
    m_events->on("OnReturnToIdle", [this](com::EventArgs&) { spectrometer_OnReturnToIdle(); });
    m_events->on("OnScanDetectorFailure",
                 [this](com::EventArgs&) { spectrometer_OnScanDetectorFailure(); });
    m_connection = m_events->advise(controller.get());
    m_spectrometer = std::move(controller);
}

void frmVezoControlPnl::releaseSpectrometer() {
    m_connection.disconnect();
    m_events = nullptr;
    m_spectrometer = nullptr;
}

// --- opening -------------------------------------------------------------------------------

void frmVezoControlPnl::Form_Load() {
    if (Loaded())
        return;
    for (Control* control : Controls())
        control->reset();
    Timer1.SetEnabled(false);
    m_mark.loaded();

    // 1. Modes, the controller, and a fresh start for the interface mark: an earlier failure
    //    must not keep a working instrument behind the notice.
    m_iScnMod = 0;
    m_iTmeMod = 0;
    m_iIfaceFail = false;
    try {
        bindSpectrometer();
        com::check(m_spectrometer->AbortAccumulation());
    } catch (const std::exception&) {
        m_iIfaceFail = true; // no controller: the notice below
        com::takeErrorInfo();
    }
    // 2. to 4. The spot controller type, the lists and the design texts of the fields.
    chooseSpotType();
    fillSpotList();
    cboRes.Clear();
    for (const char* res : {"1", "2", "3", "4", "5"})
        cboRes.AddItem(res);
    cboAcqt.Clear();
    for (const char* dwell :
         {"250", "225", "200", "175", "150", "125", "100", "75", "50", "25", "10"})
        cboAcqt.AddItem(dwell);
    cboAcqt.SetEnabled(true);
    txtWW.SetText("20");
    txtScans.SetText("1");
    txtEvstp.SetText("1");
    // 5. to 9. What the instrument shows; each failing call skips its own step only.
    if (!m_iIfaceFail)
        showInstrumentState();
    // 6.
    if (m_iIfaceFail) {
        EndInterfaceFail();
        return;
    }
    // 10.
    for (Control* field : {&txtCBE, &txtTime, &txtScans, &txtWW, &txtEvstp})
        field->Select(0, 8);
    // 11. to 14.
    restoreStoredState();
    readCorrectionSwitches();
    for (int16_t i = 0; i < 5; ++i)
        com::passOverFailure(
            [&] { m_dDetWthRes[std::size_t(i)] = numberOf(RegReadConf::ReadDetWidthRes(i)); });
    recalculateForm();
    ApplyScanMode(false);
    txtCBE.SetFocus();
}

void frmVezoControlPnl::chooseSpotType() {
    glb_SpotType() = 0;
    com::passOverFailure([&] {
        RegKey configuration = OpenMachineKey(GlobalDeclares::ConfigurationKey);
        if (!configuration.HasSubKey("XRays"))
            configuration.CreateSubKey("XRays");
        const std::string stored = OpenMachineKey(XrayConf::XRaysKey).Text("SpotType");
        if (!stored.empty()) {
            glb_SpotType() = vb::CLng(com::Variant(stored));
            return;
        }
        XrayConf::InitSourceTable();
        {
            frmConfSpot dialog;
            dialog.Shown();
            panelWindows().ShowModal(dialog);
            dialog.Unload();
        }
        OpenMachineKey(XrayConf::XRaysKey)
            .WriteValue(com::Variant(LONG(glb_SpotType())), "SpotType");
    });
}

void frmVezoControlPnl::fillSpotList() {
    cboSpot.Clear();
    const int32_t type = glb_SpotType();
    const int32_t entries = type == 0 ? 1 : type == 4 ? 9 : (type >= 1 && type <= 3) ? 5 : 0;
    for (int32_t i = 0; i < entries; ++i)
        cboSpot.AddItem(XrayConf::SpotSizeName(type, i));
}

void frmVezoControlPnl::showInstrumentState() {
    ISpectrometerController& c = *m_spectrometer;
    com::passOverFailure([&] {
        chkFloodG.SetValue(
            readBool([&](VARIANT_BOOL* v) { return c.get_ChargeCompensatorGunOn(v); }));
    });
    com::passOverFailure([&] {
        chkIonG.SetValue(readBool([&](VARIANT_BOOL* v) { return c.get_IonGunEtching(v); }));
    });
    com::passOverFailure([&] {
        chkXrayOperate.SetValue(readBool([&](VARIANT_BOOL* v) { return c.get_XRayActive(v); }));
    });
    // The aperture: the setting read (none when the read fails), written back by its handler.
    int32_t aperture = 0;
    com::passOverFailure([&] {
        EnumAperture setting{};
        com::check(c.get_ApertureSetting(&setting));
        aperture = setting;
    });
    if (aperture >= 0 && aperture < cboAperture.ListCount()) {
        if (cboAperture.ListIndex() == aperture)
            cboAperture_Click();
        else
            cboAperture.SetListIndex(aperture);
    }
    if (m_iIfaceFail)
        return;
    // 7. The spot: an X-ray source that is off gets the spot of an earlier opening.
    com::passOverFailure([&] {
        EnumSpotSize spot{};
        com::check(c.get_XRaySpotSetting(&spot));
        if (spot == 0)
            com::check(xraySource(c)->put_SpotSize(EnumSpotSize(espot)));
        if (spot >= 0 && spot < cboSpot.ListCount())
            cboSpot.SetListIndex(spot);
    });
    // 8. and 9.
    com::passOverFailure([&] {
        LONG res = 0;
        com::check(c.get_AnalyzerResolution(&res));
        m_iResIdx = res;
        if (res >= 0 && res < cboRes.ListCount())
            cboRes.SetListIndex(res);
    });
    com::passOverFailure([&] {
        LONG dwell = 0;
        com::check(c.get_DetectorDwell(&dwell));
        const int32_t position = int32_t(std::floor(10.0 - double(dwell) / 25.0));
        if (position >= 0 && position < cboAcqt.ListCount())
            cboAcqt.SetListIndex(position);
    });
}

void frmVezoControlPnl::restoreStoredState() {
    std::string flag;
    com::passOverFailure(
        [&] { flag = GlobalDeclares::GetRegSetting(ECPdefaultKey, "Default", ""); });
    std::string state = "StateLast";
    if (readsAsTrue(flag)) {
        optDefalt.SetEnabled(true);
        optDefalt.SetValue(1);
        optlused.SetValue(0);
        state = "StateDefault";
    } else {
        optDefalt.SetValue(0);
    }
    // A stored state that cannot be applied ends the restore; the opening goes on.
    com::passOverFailure([&] { ESCStateStore::LoadECPState(state); });
}

void frmVezoControlPnl::readCorrectionSwitches() {
    flgSig = flgHlin = flgDither = 0;
    com::passOverFailure([&] {
        const RegKey configuration = OpenMachineKey(GlobalDeclares::ConfigurationKey);
        flgSig = switchValue(configuration, "Sig");
        flgHlin = 2 * switchValue(configuration, "HLin");
        flgDither = 4 * switchValue(configuration, "Dither");
    });
}

void frmVezoControlPnl::Form_GotFocus() {
    txtCBE.SetFocus();
}

// --- instrument controls: they act at once -------------------------------------------------

void frmVezoControlPnl::instrumentCall(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception&) {
        VARIANT_BOOL connected = VARIANT_TRUE;
        if (!m_spectrometer || FAILED(m_spectrometer->get_IsDriverConnected(&connected)) ||
            connected != VARIANT_FALSE)
            throw;
        // The interface is not connected: that is what the operator is told, not which
        // accessory's call it made fail.
        com::takeErrorInfo();
        m_iIfaceFail = true;
        EndInterfaceFail();
    }
}

void frmVezoControlPnl::chkXrayOperate_Click() {
    bindSpectrometer();
    instrumentCall([&] {
        com::check(
            xraySource(*m_spectrometer)
                ->put_XRayActive(chkXrayOperate.Value() == 1 ? VARIANT_TRUE : VARIANT_FALSE));
    });
}

void frmVezoControlPnl::chkFloodG_Click() {
    bindSpectrometer();
    instrumentCall([&] {
        const auto gun = chargeCompensator(*m_spectrometer);
        VARIANT_BOOL on = VARIANT_FALSE;
        com::check(gun->get_GunOn(&on));
        if (chkFloodG.Value() == 1 && !on)
            com::check(gun->put_GunOn(VARIANT_TRUE));
        else if (chkFloodG.Value() == 0 && on)
            com::check(gun->put_GunOn(VARIANT_FALSE));
    });
}

void frmVezoControlPnl::chkIonG_Click() {
    bindSpectrometer();
    instrumentCall([&] {
        VARIANT_BOOL etching = VARIANT_FALSE;
        com::check(m_spectrometer->get_IonGunEtching(&etching));
        if (chkIonG.Value() == 1 && !etching)
            com::check(ionGun(*m_spectrometer)->BeginEtch());
        else if (chkIonG.Value() == 0 && etching)
            com::check(ionGun(*m_spectrometer)->AbortEtch());
    });
}

void frmVezoControlPnl::cboAperture_Click() {
    try {
        bindSpectrometer();
        com::check(aperture(*m_spectrometer)->put_Aperture(EnumAperture(cboAperture.ListIndex())));
    } catch (const std::exception&) {
        // Cleared without a message: the mark leads to the notice.
        com::takeErrorInfo();
        m_iIfaceFail = true;
    }
}

// --- closing -------------------------------------------------------------------------------

void frmVezoControlPnl::cmdClose_Click() {
    mainWindow().SetToolChecked("mnuVezoCntPnl", false);
    com::passOverFailure([&] {
        if (m_spectrometer && acquisitionMode(*m_spectrometer) != AcqModeNone)
            com::check(m_spectrometer->AbortAccumulation());
    });
    stopLocalRun();
    releaseSpectrometer();
    Close();
}

bool frmVezoControlPnl::Form_QueryUnload() {
    try {
        bindSpectrometer();
        if (acquisitionMode(*m_spectrometer) == AcqModeNone)
            return false;
    } catch (const std::exception&) {
        com::takeErrorInfo();
        return false; // no controller to ask: nothing runs that the close could leave behind
    }
    if (MessageBox(AbortQuestion, "", MB_YESNO) == IDYES) {
        com::passOverFailure([&] { com::check(m_spectrometer->AbortAccumulation()); });
        stopLocalRun();
        return false;
    }
    MsgBox(CollectionContinues);
    return true;
}

void frmVezoControlPnl::Form_Unload() {
    if (!Loaded())
        return;
    mainWindow().SetToolChecked("mnuVezoCntPnl", false);
    com::passOverFailure([&] { ESCStateStore::SaveECPState("StateLast"); });
    com::passOverFailure([&] { ESCStateStore::SetECPDefaultFlag(optDefalt.Value() == 1); });
    stopLocalRun();
    releaseSpectrometer();
    m_mark.unloaded();
    Unloaded.fire();
}

bool frmVezoControlPnl::Close() {
    if (!Loaded())
        return true;
    if (Form_QueryUnload())
        return false;
    Form_Unload();
    return true;
}

void frmVezoControlPnl::stopLocalRun() {
    // Whatever gives the panel up stops what it started: no poll and no averaging restart.
    Timer1.SetEnabled(false);
    m_iAvgRun = false;
}

void frmVezoControlPnl::btnStoreState_Click() {
    ESCStateStore::SaveECPState("StateDefault");
}

// --- the interface failure -----------------------------------------------------------------

void frmVezoControlPnl::EndInterfaceFail() {
    {
        frmUSBFailure notice;
        panelWindows().ShowModal(notice, Name);
        notice.Unload();
    }
    if (GlobalModule::IsFormLoaded(WaitWindow::Name))
        frmWaitRes().Unload();
}

void frmVezoControlPnl::spectrometer_OnScanDetectorFailure() {
    EndInterfaceFail();
}

// --- the process's panel ------------------------------------------------------------------

namespace {

frmVezoControlPnl*& installedPanel() {
    static frmVezoControlPnl* panel = nullptr;
    return panel;
}

} // namespace

frmVezoControlPnl& ControlPanel() {
    if (frmVezoControlPnl* panel = installedPanel())
        return *panel;
    // Never destroyed: it holds the program's controller until the program ends.
    static auto* own = new frmVezoControlPnl;
    return *own;
}

frmVezoControlPnl* SetControlPanel(frmVezoControlPnl* panel) {
    return std::exchange(installedPanel(), panel);
}

} // namespace capture::panel
