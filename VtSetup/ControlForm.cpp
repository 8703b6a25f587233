// The frame of the set-up form: construction and destruction, the controller and its event sink,
// the pages, the geometry kept per user, the return to idle and the exception handling.
#include "VtSetup/ControlForm.h"

#include "VtSetup/ErrorReporting.h"
#include "common/HrCheck.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"
#include "platform/thread/OwnerQueue.h"
#include "platform/ui/MessageService.h"

#include <cstdio>

namespace vtsetup {

// ---- the event sink -----------------------------------------------------------------------------

// Answers the three events the form uses through its slots; the rest of DIDetectorEvents is
// accepted and ignored, OnReturnToIdle is not a member of it.
class TDIDetectorEvents::Sink : public com::ObjectRoot, public IDispatch {
public:
    struct Outgoing {
        template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
            if (riid != DIDetectorEvents::uuid)
                return false;
            *ppv = static_cast<IDispatch*>(self);
            return true;
        }
    };
    using Interfaces = com::InterfaceList<IDispatch, Outgoing>;
    static com::ModuleLock& moduleLock() {
        static com::ModuleLock lock; // sinks live with their form, not with the server's lock
        return lock;
    }

    explicit Sink(TDIDetectorEvents& owner) : m_owner(&owner) {}
    void detach() { m_owner = nullptr; }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo)
            *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override;

private:
    TDIDetectorEvents* m_owner;
};

namespace {

// Argument i of an event counted in declared order (DISPPARAMS holds them in reverse).
VARIANT& eventArgument(DISPPARAMS& params, UINT i) {
    return params.rgvarg[params.cArgs - 1 - i];
}

LONG longArgument(DISPPARAMS& params, UINT i) {
    com::Variant value;
    if (FAILED(VariantChangeType(&value, &eventArgument(params, i), 0, VT_I4)))
        return 0;
    return value.lVal;
}

} // namespace

HRESULT TDIDetectorEvents::Sink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                        EXCEPINFO*, UINT*) {
    if (id < 1 || id > 6)
        return DISP_E_MEMBERNOTFOUND;
    if (!m_owner)
        return S_OK;
    switch (id) {
    case 1: { // OnReadComplete(ResultCode, Buffer, ReadID)
        if (!params || params->cArgs < 3 || !m_owner->OnReadComplete)
            return S_OK;
        VARIANT& buffer = eventArgument(*params, 1);
        SAFEARRAY** array = nullptr;
        if ((buffer.vt & VT_ARRAY) && (buffer.vt & VT_BYREF))
            array = buffer.pparray;
        else if (buffer.vt & VT_ARRAY)
            array = &buffer.parray;
        auto handler = m_owner->OnReadComplete; // the handler may clear its own slot
        handler(longArgument(*params, 0), array, longArgument(*params, 2));
        return S_OK;
    }
    case 2:
        if (m_owner->OnScanDetectorFailure) {
            auto handler = m_owner->OnScanDetectorFailure;
            handler();
        }
        return S_OK;
    case 3:
        if (m_owner->OnSpectrumComplete) {
            auto handler = m_owner->OnSpectrumComplete;
            handler();
        }
        return S_OK;
    default:
        return S_OK; // OnRecoveryFileFound, OnInitialize, OnHalfScanComplete: no handler
    }
}

TDIDetectorEvents::TDIDetectorEvents() {
    auto sink = com::ComObject<Sink>::create(*this);
    m_sink = com::ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
}

TDIDetectorEvents::~TDIDetectorEvents() {
    Disconnect();
    static_cast<Sink*>(m_sink.get())->detach();
}

void TDIDetectorEvents::Connect(IUnknown* controller) {
    Disconnect();
    if (!controller)
        return;
    com::ComPtr<IConnectionPointContainer> container;
    com::check(controller->QueryInterface(IConnectionPointContainer::uuid, container.putVoid()));
    com::ComPtr<IConnectionPoint> point;
    com::check(container->FindConnectionPoint(DIDetectorEvents::uuid, point.put()));
    DWORD cookie = 0;
    com::check(point->Advise(m_sink.get(), &cookie));
    m_connection = com::Connection(point, cookie);
}

void TDIDetectorEvents::Disconnect() {
    m_connection = com::Connection();
}

bool TDIDetectorEvents::Connected() const {
    return m_connection.connected();
}

// ---- the form -----------------------------------------------------------------------------------

namespace {

SetupFormShower& formShower() {
    static SetupFormShower shower;
    return shower;
}

constexpr const char* GeometryKey = "Software\\Norvane\\VeltroSetup";

// Reads a REG_SZ value and scans count numbers from it with "%d" separated by commas; false when
// anything is missing.
bool readGeometryValue(HKEY key, const char* name, int* numbers, int count) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (RegQueryValueEx(key, name, &type, &data) != ERROR_SUCCESS || type != REG_SZ ||
        data.size() >= 1024)
        return false;
    const std::string text(data.begin(), data.end());
    int read = 0;
    if (count == 4)
        read = std::sscanf(text.c_str(), "%d,%d,%d,%d", &numbers[0], &numbers[1], &numbers[2],
                           &numbers[3]);
    else
        read = std::sscanf(text.c_str(), "%d", &numbers[0]);
    return read == count;
}

void writeGeometryValue(HKEY key, const char* name, const std::string& text) {
    // Failures are ignored: the geometry is a convenience.
    static_cast<void>(reg::setString(key, name, text));
}

} // namespace

ui::Answer SetupMessage(const std::string& text, ui::Icon icon, ui::Buttons buttons) {
    ui::Question question;
    question.caption = SetupCaption;
    question.text = text;
    question.icon = icon;
    question.buttons = buttons;
    return ui::service()->ask(question);
}

SetupFormShower setSetupFormShower(SetupFormShower shower) {
    std::swap(formShower(), shower);
    return shower;
}

void showSetupForm(TSpControllerForm& form) {
    if (formShower())
        formShower()(form);
}

TSpControllerForm::TSpControllerForm(const CalibrationTabFactory& tabs)
    : Chart1(std::make_shared<chart::Chart>()), CfgInfo("MemoCfgInfo"),
      BtnCfgRefresh("BtnCfgRefresh", "Refresh", "Re-read registry and display"),
      BtnCfgCommit("BtnCfgCommit", "Commit",
                   "Commit changes made to configuration to the registry"),
      BtnCfgSerialize("BtnCfgSerialize", "Save to File..."),
      BtnCfgUnserialize("BtnCfgUnserialize", "Load from File...") {
    buildLayouts();
    buildAcquisitionDisplay();
    buildConfigSheet();
    if (tabs)
        m_tabs = tabs(*this);
    LayoutControlPanel();
    FormCreate();
}

TSpControllerForm::~TSpControllerForm() {
    DetectorEvents.Disconnect();
    m_tabs.clear(); // the V1 tab saves its set-up while the form's members still exist
    Configurator.reset();
    Spectrometer.reset();
}

void TSpControllerForm::FormCreate() {
    SheetCfg.SetEnableProtection(true);
    RefreshConfigSheet();
    LoadGeometry();
    m_activePage = SetupPage::Acquisition;
}

void TSpControllerForm::SetController(const com::ComPtr<ISpectrometerController>& controller) {
    if (Spectrometer) {
        DetectorEvents.Disconnect();
        Spectrometer.reset();
    }
    if (!controller)
        return;
    Spectrometer = controller;
    com::ComPtr<IUnknown> unknown;
    SETUP_HRCHECK_TEXT(Spectrometer->QueryInterface(IUnknown::uuid, unknown.putVoid()),
                       "Spectrometer->QueryInterface(IID_IUnknown, (void**)&unk)");
    if (unknown)
        DetectorEvents.Connect(unknown.get());

    VARIANT_BOOL connected = VARIANT_FALSE;
    SETUP_HRCHECK(Spectrometer->get_IsDriverConnected(&connected));
    if (connected == VARIANT_FALSE) {
        SetupMessage("Spectrometer driver not started", ui::Icon::Error);
        return;
    }
    FillControlPanel(true);
    for (const auto& tab : m_tabs)
        tab->controllerAttached();
}

CalibrationTab* TSpControllerForm::Tab(SetupPage page) const {
    for (const auto& tab : m_tabs)
        if (tab->page() == page)
            return tab.get();
    return nullptr;
}

bool TSpControllerForm::PageControl1Changing(SetupPage from, SetupPage /*to*/) {
    if (CalibrationTab* tab = Tab(from))
        return tab->canLeave();
    return true;
}

void TSpControllerForm::PageControl1Change(SetupPage shown) {
    m_activePage = shown;
    if (shown == SetupPage::DetectorWidth || shown == SetupPage::Acquisition ||
        shown == SetupPage::Dac)
        m_chartPage = shown;
    m_controlPanelVisible = shown != SetupPage::V1Curves;
}

bool TSpControllerForm::ShowPage(SetupPage page) {
    if (page == m_activePage)
        return true;
    if (!PageControl1Changing(m_activePage, page))
        return false;
    PageControl1Change(page);
    return true;
}

void TSpControllerForm::FormClose() {
    for (const auto& tab : m_tabs)
        tab->formClosing();
    SaveGeometry();
    if (Spectrometer)
        common::ignoreFailure(Spectrometer->AbortAccumulation()); // its result is not looked at
}

void TSpControllerForm::LoadGeometry() {
    reg::Key key;
    if (key.create(HKEY_CURRENT_USER, GeometryKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
        return;
    int position[4];
    if (readGeometryValue(key.get(), "FormPosition", position, 4)) {
        FormGeometry.left = position[0];
        FormGeometry.top = position[1];
        FormGeometry.width = position[2];
        FormGeometry.height = position[3];
    }
    int value = 0;
    if (readGeometryValue(key.get(), "ControlPanelWidth", &value, 1))
        FormGeometry.controlPanelWidth = value;
    if (readGeometryValue(key.get(), "AcquisitionChartHeight", &value, 1))
        FormGeometry.acquisitionChartHeight = value;
    for (const auto& tab : m_tabs)
        if (int* own = tab->geometryValue("V1ParamsTableHeight"))
            if (readGeometryValue(key.get(), "V1ParamsTableHeight", &value, 1))
                *own = value;
}

void TSpControllerForm::SaveGeometry() {
    reg::Key key;
    if (key.create(HKEY_CURRENT_USER, GeometryKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
        return;
    char text[64];
    std::snprintf(text, sizeof(text), "%d,%d,%d,%d", FormGeometry.left, FormGeometry.top,
                  FormGeometry.width, FormGeometry.height);
    writeGeometryValue(key.get(), "FormPosition", text);
    writeGeometryValue(key.get(), "ControlPanelWidth",
                       std::to_string(FormGeometry.controlPanelWidth));
    writeGeometryValue(key.get(), "AcquisitionChartHeight",
                       std::to_string(FormGeometry.acquisitionChartHeight));
    for (const auto& tab : m_tabs)
        if (int* own = tab->geometryValue("V1ParamsTableHeight"))
            writeGeometryValue(key.get(), "V1ParamsTableHeight", std::to_string(*own));
}

void TSpControllerForm::ProcessMessages() {
    if (m_pump)
        m_pump();
    else
        thread::processMessages();
}

void TSpControllerForm::Beep() {
    ++BeepCount;
    if (m_beeper)
        m_beeper();
}

void TSpControllerForm::ReturnToIdle() {
    StopAccumulation();
    DetectorEvents.OnReadComplete = nullptr;
    DetectorEvents.OnSpectrumComplete = nullptr;
    DetectorEvents.OnScanDetectorFailure = nullptr;
    spState = ST_IDLE;
    procState = SP_NONE;
    for (const auto& tab : m_tabs)
        tab->returnToIdle();
}

bool TSpControllerForm::ShowHardwareErrorIfDisconnected() {
    if (!Spectrometer)
        return false;
    VARIANT_BOOL connected = VARIANT_TRUE;
    SETUP_HRCHECK(Spectrometer->get_IsDriverConnected(&connected));
    if (connected != VARIANT_FALSE)
        return false;
    ShowHwErrorForm();
    return true;
}

void TSpControllerForm::HandleApplicationException(const std::exception& error) {
    if (ShowHardwareErrorIfDisconnected())
        return;
    SetupMessage(error.what(), ui::Icon::Error);
}

void TSpControllerForm::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        try {
            HandleApplicationException(error);
        } catch (const std::exception& again) {
            // The report itself failed (its result check was ended): show that plainly.
            SetupMessage(again.what(), ui::Icon::Error);
        }
    }
}

const PageLayout& TSpControllerForm::Layout(SetupPage page) const {
    return m_ownLayouts[page == SetupPage::Configuration ? 1 : 0];
}

void TSpControllerForm::buildLayouts() {
    CfgInfo =
        Memo("MemoCfgInfo",
             {"Registry entries controlling configuration are displayed below. You may edit "
              "them but ",
              "changes will not become permanent until the commit button has been pressed.", " "});
    BtnCfgCommit.setEnabled(false);
    BtnCfgRefresh.setOnClick([this] { RefreshConfigSheet(); });
    BtnCfgCommit.setOnClick([this] {
        if (CommitConfigSheet())
            RefreshConfigSheet();
    });
    BtnCfgSerialize.setOnClick([this] { SaveRegistryFile(); });
    BtnCfgUnserialize.setOnClick([this] { LoadRegistryFile(); });
    SheetCfg.SetOnEndEdit([this](std::string&, bool&) { SheetCfgEndEdit(); });

    PageLayout& acquisition = m_ownLayouts[0];
    acquisition.add(AcquisitionChartSlot{}, 201).add(&DataSheet, PageItem::Stretch, true);

    PageLayout& config = m_ownLayouts[1];
    auto buttons = row();
    buttons->add(&BtnCfgRefresh).add(&BtnCfgCommit).add(&BtnCfgSerialize).add(&BtnCfgUnserialize);
    config.add(&CfgInfo, 62).add(buttons).add(&SheetCfg, PageItem::Stretch);
}

} // namespace vtsetup
