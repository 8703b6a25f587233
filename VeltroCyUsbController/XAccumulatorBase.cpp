#include "VeltroCyUsbController/XAccumulatorBase.h"

#include "VeltroCyUsbController/DetectorRegistry.h"
#include "VeltroCyUsbController/ParameterTable.h"
#include "VeltroCyUsbController/USB_Driver/SPCommand.h"
#include "common/DebugTrace.h"
#include "platform/thread/Clock.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace veltro {

namespace {

constexpr int32_t SettleCheckMs = 20;

// The instrument settings for the text (true on is 1).
int flag(bool on) {
    return on ? 1 : 0;
}

} // namespace

int32_t CountOfCell(double cell) {
    if (!(cell == cell))
        return 0;
    const double whole = std::trunc(cell);
    if (whole >= double(INT32_MAX))
        return INT32_MAX;
    if (whole <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(whole);
}

XAccumulatorBase::XAccumulatorBase(const TAccumulationRequest& request,
                                   TAccumulatorHandlers handlers, bool offline)
    : Detector(offline, offline), m_handlers(std::move(handlers)) {
    SetResolution(request.resolution, false);
    m_resolution = request.resolution;
    m_linearisation = (request.flags & FlagLinearisation) != 0;
    m_signature = (request.flags & FlagSignature) != 0;
}

XAccumulatorBase::XAccumulatorBase(const TRecoveryImage& image) : Detector(false) {
    SetResolution(image.resolution, true); // a failed send shows at the first read
    m_resolution = image.resolution;
    m_lowBE = image.lowBE;
    m_step = image.step;
    m_npts = image.npts;
    m_width = m_npts * m_step;
    m_highBE = m_lowBE + m_width;
    m_linearisation = image.linearisation;
    m_signature = image.signature;
    m_gating = image.gating;
    m_readsMerged = image.readsMerged;
    m_k0 = image.k0;
    m_k1 = image.k1;
    m_k = image.k;
    m_table.cells = image.cells;
    m_table.minOff = image.minOff;
    m_table.maxOff = image.maxOff;
    m_lastMerge = {image.lastFirst, image.lastLast};
    m_buffer = image.spectrum;
    m_hardware = HardwareLinesOf(image.hardware);
    m_state = RunPaused;
}

XAccumulatorBase::~XAccumulatorBase() = default;

void XAccumulatorBase::Shutdown() {
    common::debugTrace("XAccumulatorBase::~XAccumulatorBase(): entry\n");
    if (!Finished())
        m_state.exchange(RunStopped); // a run ended by its deletion is stopped, not complete
    Terminate();
    m_wake.set();
    WaitFor();
    common::debugTrace("XAccumulatorBase::~XAccumulatorBase(): Processing thread messages\n");
    ProcessMessages();
    common::debugTrace(
        "XAccumulatorBase::~XAccumulatorBase(): Message processing complete -- destroying\n");
}

void XAccumulatorBase::BuildSpectrum() {
    const ChannelEdge edge = [this](int c) {
        return GetChannelOffset(c, m_resolution, m_linearisation);
    };
    m_table = ComputeMergeCells(edge, m_step);
    WriteMergeDiagnostics(DiagnosticsFolder(), m_table, edge, m_step, ReadBackResolution() + 1);
    const int64_t size = int64_t(m_k1) - m_k0 + m_table.maxOff - m_table.minOff + 4;
    if (size > MaxSpectrumCells)
        RefuseFineStep();
    if (size <= m_npts + DeliveryOffset())
        throw Exception("SpectrumSize>npts");
    m_buffer.assign(std::size_t(size), 0.0);
    m_pendingFirst = m_pendingEnd = 0;
    m_state = RunActive;
}

void XAccumulatorBase::RefuseFineStep() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "A step of %g eV (a window of %g eV in %d points) is too fine to merge", m_step,
                  m_width, int(m_npts));
    throw ERunValue(text);
}

void XAccumulatorBase::RequireReachable(double from, double to, const std::string& what) {
    for (const double be : {from, to}) {
        double v0 = 0, v1 = 0;
        CalculateV0V1(be, &v0, &v1);
        TReadRecord codes;
        try {
            VoltsToCodes(v0, v1, codes);
        } catch (const Exception& e) {
            throw ERunValue(what + " is outside the reach of the analyser supply at resolution " +
                            std::to_string(m_resolution) + " (" + e.what() + ")");
        }
    }
}

void XAccumulatorBase::Abort() {
    // First, so that whatever sees the thread terminated sees it stopped. A complete run keeps
    // its end; a failure not yet delivered gives way to the stop (see post).
    int32_t state = m_state.load();
    while (state != RunComplete && state != RunStopped &&
           !m_state.compare_exchange_weak(state, RunStopped)) {
    }
    Terminate();
    m_wake.set();
}

void XAccumulatorBase::EndThread() {
    Terminate();
    m_wake.set();
    WaitFor();
}

std::pair<int32_t, int32_t> XAccumulatorBase::GetLastMergeRange() {
    const std::lock_guard lock(m_lock);
    return m_lastMerge;
}

std::pair<int32_t, int32_t> XAccumulatorBase::AdviseNewData(int32_t* buffer, int32_t size) {
    const std::lock_guard lock(m_lock);
    if (m_pendingFirst >= m_pendingEnd || size <= 0)
        return {m_pendingFirst >= m_pendingEnd ? m_pendingFirst : m_npts - m_pendingEnd, 0};
    const int32_t n = std::min(m_pendingEnd - m_pendingFirst, size);
    const int32_t offset = DeliveryOffset();
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = CountOfCell(*CellOfSum(m_pendingEnd - 1 - i + offset));
    const int32_t begin = m_npts - m_pendingEnd;
    m_pendingEnd -= n; // what did not fit stays pending
    if (m_pendingEnd <= m_pendingFirst)
        m_pendingFirst = m_pendingEnd = 0;
    return {begin, n};
}

int32_t XAccumulatorBase::GetState() {
    return m_state.load();
}

void XAccumulatorBase::PauseResume(int32_t request) {
    const std::lock_guard lock(m_lock);
    int32_t expected = request == RunPaused ? RunActive : RunPaused;
    if (request == RunPaused || request == RunActive)
        m_state.compare_exchange_strong(expected, request);
    if (request == RunActive)
        m_wake.set();
}

void XAccumulatorBase::Execute() {
    if (!WaitForResume())
        return;
    try {
        Run();
    } catch (const std::exception& e) {
        Fail((std::string("XAccumulatorBase::Execute(): ") + e.what()).c_str());
    }
}

bool XAccumulatorBase::WaitForResume() {
    while (m_state.load() == RunPaused && !Terminated())
        m_wake.wait(); // resumed, or stopped
    return !Terminated();
}

void XAccumulatorBase::WaitWhilePaused(int32_t ms) {
    if (m_state.load() == RunPaused && !Terminated())
        m_wake.wait(thread::Duration(ms));
}

int32_t XAccumulatorBase::GetSpectrumData(int32_t* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    const std::lock_guard lock(m_lock);
    const int32_t n = std::min(count, m_npts);
    const int32_t offset = DeliveryOffset();
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = CountOfCell(*CellOfSum(n - 1 - i + offset));
    return n;
}

double XAccumulatorBase::GetLowBE() {
    return m_lowBE + DeliveryOffset() * m_step;
}

const double* XAccumulatorBase::SpectrumOrigin() {
    return CellOfSum(0);
}

bool XAccumulatorBase::IsDithered() {
    return m_k0 != m_k1;
}

void XAccumulatorBase::DumpSpectrum() {
    const auto path = std::filesystem::path(DiagnosticsFolder()) / "spectrum.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return;
    const std::lock_guard lock(m_lock);
    std::fprintf(file, "Unscanned data\nLowBE\t%lf\tstepsize\t%lf\n", m_lowBE, m_step);
    std::fprintf(file, "Index\tCounts\n");
    const int32_t zero = int32_t(CellOfSum(0) - m_buffer.data());
    for (std::size_t i = 0; i < m_buffer.size(); ++i) {
        const int32_t sum = int32_t(i) - zero;
        std::fprintf(file, "%d\t%ld%s", int(i), long(CountOfCell(m_buffer[i])),
                     sum < 0         ? "\tlowpad\n"
                     : sum >= m_npts ? "\thighpad\n"
                                     : "\n");
    }
    std::fclose(file);
}

std::string XAccumulatorBase::HardwareText() {
    std::string text;
    char line[512];
    const auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        if (!text.empty())
            text += "\r\n";
        text += line;
    };
    int32_t dwell = 0, resolutions = 0, constants = 0, settle = 0, aperture = 0, spot = 0, mask = 0;
    bool interlock = false, flood = false, ion = false, operate = false;
    GetDwellTime(&dwell);
    GetResolutionSettingCount(&resolutions);
    GetDetectorConstantCount(&constants);
    GetResSettleTime(&settle);
    GetAperture(&aperture, true);
    GetInterlock(&interlock);
    GetFloodGun(&flood);
    GetIonGun(&ion);
    GetXraySpot(&spot);
    GetXrayOperate(&operate);
    GetAccessoryMask(&mask);
    add("Resolution=%1d", GetResolution(true));
    add("DetectorDwell=%d", int(dwell));
    add("ResolutionSettingCount=%d", int(resolutions));
    add("DetectorConstantCount=%d", int(constants));
    add("GetResolutionSettingCount=%d", int(resolutions));
    for (int r = 0; r < resolutions; ++r) {
        double c[3]{};
        GetDetectorConstants(r, c);
        std::string value = GeneralText(c[0]);
        for (int i = 1; i < constants && i < 3; ++i)
            value += "," + GeneralText(c[i]);
        add("DetectorConstantsRes_%1d=%s", r, value.c_str());
    }
    add("ResSettleTime=%d", int(settle));
    add("Aperture=%d", int(aperture));
    add("InterlockState=%d", flag(interlock));
    add("FGState=%d", flag(flood));
    add("IonGunState=%d", flag(ion));
    add("XraySpot=%d", int(spot));
    add("XrayOperate=%d", flag(operate));
    add("AccessoryMask=%d", int(mask));
    return text;
}

void XAccumulatorBase::WriteRecoveryFile() {
    const std::string path = InstrumentConstants().RecoveryFilePath;
    if (path.empty())
        return;
    TRecoveryImage image;
    image.hardware = HardwareText();
    {
        const std::lock_guard lock(m_lock);
        image.className = ClassName();
        image.resolution = m_resolution;
        image.lowBE = m_lowBE;
        image.step = m_step;
        image.npts = m_npts;
        image.linearisation = m_linearisation;
        image.signature = m_signature;
        image.gating = m_gating;
        image.readsMerged = m_readsMerged;
        image.k0 = m_k0;
        image.k1 = m_k1;
        image.minOff = m_table.minOff;
        image.maxOff = m_table.maxOff;
        image.lastFirst = m_lastMerge.first;
        image.lastLast = m_lastMerge.second;
        image.k = m_k;
        image.cells = m_table.cells;
        image.spectrum = m_buffer;
        FillClassPart(image);
    }
    if (WriteRecoveryFileBytes(path, EncodeRecoveryImage(image)))
        m_wroteRecoveryFile = true;
    else
        common::debugTrace("XAccumulatorBase::WriteRecoveryFile(): cannot write %s\n",
                           path.c_str());
}

int32_t XAccumulatorBase::IndexOfEnergy(double be) {
    return int32_t(std::trunc((be - m_lowBE) / m_step));
}

void XAccumulatorBase::SetHandlers(TAccumulatorHandlers handlers) {
    const std::lock_guard lock(m_lock);
    m_handlers = std::move(handlers);
}

std::vector<std::string> XAccumulatorBase::HardwareList() {
    const std::lock_guard lock(m_lock);
    return m_hardware;
}

void XAccumulatorBase::FreeHardwareList() {
    const std::lock_guard lock(m_lock);
    m_hardware.clear();
}

int32_t XAccumulatorBase::ReadsMerged() {
    const std::lock_guard lock(m_lock);
    return m_readsMerged;
}

void XAccumulatorBase::Merge(int32_t k) {
    const std::size_t completed = std::size_t(1 - m_bufferIndex);
    TReadRecord& record = m_records[completed];
    m_commands[completed].ChannelCounts(record.counts);
    MergeCounts(k, record.counts, record.dwell);
}

void XAccumulatorBase::MergeCounts(int32_t k, std::array<uint32_t, 128>& counts, int32_t dwellMs) {
    m_countRate = CountRateOf(counts, dwellMs);
    TMergeOptions options;
    options.gateLeft = m_constants.DetectorGateLeft;
    options.gateRight = m_constants.DetectorGateRight;
    if (m_signature)
        options.signature = &m_constants.detector_signature;
    MergeRead(m_table, counts, options, CellOfSum(k));
    ++m_readsMerged;
    UpdatePendingRange(k);
}

void XAccumulatorBase::UpdatePendingRange(int32_t k) {
    m_lastMerge = {k + m_table.minOff, k + m_table.maxOff};
    const int32_t lo = std::max(0, k + m_table.minOff);
    const int32_t hi = std::min(m_npts, k + m_table.maxOff);
    if (lo >= hi)
        return;
    if (m_pendingFirst >= m_pendingEnd) {
        m_pendingFirst = lo;
        m_pendingEnd = hi;
        return;
    }
    m_pendingFirst = std::min(m_pendingFirst, lo);
    m_pendingEnd = std::max(m_pendingEnd, hi);
}

bool XAccumulatorBase::WaitForResolutionSettle() {
    while (!thread::tickPassed(SettleDeadline())) {
        if (Terminated())
            return false;
        thread::sleep(SettleCheckMs);
    }
    return !Terminated();
}

bool XAccumulatorBase::StartReads(double energy, double settleTo, int32_t firstSettleMs,
                                  int32_t dwell, const char* ioAbortLog) {
    const uint32_t settled = thread::tickCount() + uint32_t(InitialSettle(settleTo));
    if (FAILED(SetAnalyzerEnergy(energy))) {
        Fail("MergeScan::Execute(): first read before resolution waitIO_ABORT");
        return false;
    }
    if (!WaitForResolutionSettle())
        return false; // stopped meanwhile: no completion, no dump
    const int32_t remaining = int32_t(settled - thread::tickCount());
    if (remaining > 0) {
        const ExchangeGuard exchange(ExchangeLock());
        if (TimingCommand(remaining, ThrowAwayDwellMs) != UsbOk || !BeginRead(energy) ||
            !CompleteRead()) {
            Fail(ioAbortLog);
            return false;
        }
    }
    const ExchangeGuard exchange(ExchangeLock());
    if (TimingCommand(firstSettleMs, dwell) != UsbOk || !BeginRead(energy) || !CompleteRead()) {
        Fail(ioAbortLog);
        return false;
    }
    return true;
}

uint8_t XAccumulatorBase::TimingCommand(int32_t settleMs, int32_t dwellMs) {
    const ExchangeGuard exchange(ExchangeLock());
    return TSupplyCommand(uint32_t(std::max(settleMs, 0)) * 4, uint32_t(std::max(dwellMs, 0)) * 4)
        .Execute();
}

int32_t XAccumulatorBase::SettleBetween(double fromBE, double toBE) {
    double v0 = 0, v1 = 0, w0 = 0, w1 = 0;
    CalculateV0V1(fromBE, &v0, &v1);
    CalculateV0V1(toBE, &w0, &w1);
    return SettleTime(v0, v1, w0, w1);
}

int32_t XAccumulatorBase::InitialSettle(double toBE) {
    double v0 = 0, v1 = 0, w0 = 0, w1 = 0;
    GetV0V1(&v0, &v1);
    CalculateV0V1(toBE, &w0, &w1);
    return SettleTime(v0, v1, w0, w1);
}

bool XAccumulatorBase::BeginRead(double be) {
    return BeginAccumulationRead(be, m_bufferIndex) != ReadFailed;
}

bool XAccumulatorBase::CompleteRead() {
    return CompleteAccumulationRead() != ReadFailed;
}

void XAccumulatorBase::Fail(const char* logText) {
    SetReturnValue(-1);
    common::debugTrace("%s", logText);
    int32_t state = m_state.load();
    while (state != RunStopped && !m_state.compare_exchange_weak(state, RunIOError)) {
    }
    if (state == RunStopped)
        return Finish(); // the read failed after the stop: no failure, the file goes
    post(&TAccumulatorHandlers::failure);
}

void XAccumulatorBase::PostCompletion() {
    post(&TAccumulatorHandlers::completion);
}

void XAccumulatorBase::post(TAccumulatorHandlers::Completion TAccumulatorHandlers::*which) {
    TAccumulatorHandlers::Completion handler;
    void* owner = nullptr;
    {
        const std::lock_guard lock(m_lock);
        handler = m_handlers.*which;
        owner = m_handlers.owner;
    }
    if (!handler)
        return;
    const bool failure = which == &TAccumulatorHandlers::failure;
    PostMethod(0, [this, handler, owner, failure](int32_t) {
        // A failure that a stop overtook before the owner heard of it: the operator ended the
        // run, so it ends as stopped (its thread has ended: the file is the owner's to delete).
        if (failure && m_state.load() == RunStopped)
            return DeleteOwnRecoveryFile();
        handler(owner, this);
    });
}

void XAccumulatorBase::PostHalfScan(int32_t number) {
    TAccumulatorHandlers::HalfScan handler;
    void* owner = nullptr;
    {
        const std::lock_guard lock(m_lock);
        handler = m_handlers.halfScan;
        owner = m_handlers.owner;
    }
    if (!handler)
        return;
    SAFEARRAY* raw = SafeArrayCreateVector(VT_I4, 0, ULONG(m_npts));
    if (!raw)
        return;
    auto array = std::make_shared<com::SafeArray>(raw);
    {
        const com::SafeArrayData<int32_t> data(raw);
        if (FAILED(data.result()) || GetSpectrumData(data.data(), m_npts) != m_npts)
            return;
    }
    PostMethod(number, [this, handler, owner, array](int32_t half) {
        SAFEARRAY* held = array->get();
        handler(owner, this, half, &held);
    });
}

void XAccumulatorBase::DeleteOwnRecoveryFile() {
    if (m_wroteRecoveryFile)
        DeleteRecoveryFile(InstrumentConstants().RecoveryFilePath);
}

void XAccumulatorBase::Finish(const char* endLog) {
    int32_t state = m_state.load();
    while (state != RunStopped && !m_state.compare_exchange_weak(state, RunComplete)) {
    }
    if (state == RunStopped)
        SetReturnValue(-1);
    DumpSpectrum();
    DeleteOwnRecoveryFile();
    if (state != RunStopped)
        PostCompletion();
    if (endLog)
        common::debugTrace("%s", endLog);
}

void SetHardwareFromStringList(XAccumulatorBase& detector, const std::vector<std::string>* list) {
    const std::vector<std::string> lines = list ? *list : detector.HardwareList();
    if (lines.empty())
        throw Exception("SetHardwareFromStringList: no string list");
    const auto value = [&](const char* name) { return HardwareValue(lines, name); };
    const auto check = [](HRESULT hr, const char* what) {
        if (FAILED(hr)) {
            char text[128];
            std::snprintf(text, sizeof text, "SetHardwareFromStringList: error setting %s: 0x%x",
                          what, unsigned(hr));
            throw Exception(text);
        }
    };
    if (detector.SetResolution(value("Resolution"), true) == -1)
        throw Exception("SetHardwareFromStringList: error setting resolution");
    const int32_t dwell = value("DetectorDwell");
    if (dwell < 1)
        throw Exception("Dwell Time must be greater than zero");
    detector.SetDwellTime(dwell);
    check(detector.SetAperture(value("Aperture")), "aperture");
    check(detector.SetInterlock(value("InterlockState") != 0), "interlock");
    check(detector.SetFloodGun(value("FGState") != 0), "flood gun");
    check(detector.SetIonGun(value("IonGunState") != 0), "ion gun");
    check(detector.SetXraySpot(value("XraySpot")), "xray gun");
    check(detector.SetXrayOperate(value("XrayOperate") != 0), "xray operate/standby");
}

} // namespace veltro
