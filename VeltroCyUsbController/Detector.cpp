#include "VeltroCyUsbController/Detector.h"

#include "VeltroCyUsbController/DetectorRegistry.h"
#include "VeltroCyUsbController/ParameterTable.h"
#include "VeltroCyUsbController/USB_Driver/SpectrometerState.h"
#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "platform/registry/TRegistry.h"
#include "platform/thread/Clock.h"

#include <algorithm>
#include <mutex>

namespace veltro {

namespace {

constexpr HRESULT OK = S_OK;

// The values derived from the settings, process-wide: the current resolution with its pass
// energy and lens constants, the spot setting with its correction, the dwell of every read.
struct TCurrent {
    int resolution = 2;
    double passEnergy = TInstrumentConstants{}.PassEvRes[2];
    double v1Slope = TInstrumentConstants{}.V1SlopeRes[2];
    double v1Offset = TInstrumentConstants{}.V1OffsetRes[2];
    int spotSetting = 3;
    double spotCorrection = 0;
    int32_t dwell = 200;
};

std::mutex currentLock;
TCurrent current;

TCurrent Current() {
    const std::lock_guard lock(currentLock);
    return current;
}

template <typename F> void UpdateCurrent(F&& change) {
    const std::lock_guard lock(currentLock);
    change(current);
}

TSettingsBlock echoedBlock() {
    TSettingsBlock block{};
    GetSpectrometerState(block);
    return block;
}

void pause(int32_t ms) {
    thread::sleep(ms);
}

} // namespace

std::recursive_mutex& ExchangeLock() {
    static std::recursive_mutex lock;
    return lock;
}

Detector::Detector(bool CreateSuspended, bool offline)
    : TPostThread(CreateSuspended), m_offline(offline) {
    if (!ConstantsLoaded())
        InitializeFromRegistry(false);
    const ExchangeGuard exchange(ExchangeLock());
    bool apply = false;
    if (SpectrometerStateKnown()) {
        GetSpectrometerState(m_block);
    } else {
        const TInstrumentConstants c = InstrumentConstants();
        double v0 = 0, v1 = 0;
        CalculateV0V1ByResolution(c, 1000.0, 3, Current().spotCorrection, v0, v1);
        int32_t code0 = 0, code1 = 0;
        veltro::VoltsToCodes(c, v0, v1, code0, code1);
        m_block.fill(0);
        PackSupplyCodes(m_block, code0, code1, c.SupplyType, c.SupplyRange);
        m_block[1] = 8;
        m_block[4] = 8;
        m_block[7] = 8;
        apply = !offline;
    }
    SetResolution(GetResolution(true), apply);
}

Detector::~Detector() = default;

void Detector::InitializeFromRegistry(bool Silent) {
    veltro::InitializeFromRegistry(Silent);
}

HRESULT Detector::applied() {
    const ExchangeGuard exchange(ExchangeLock());
    const uint8_t result = ApplySettings(m_block, true);
    if (result == UsbOk)
        return OK;
    m_lastResult = result;
    return UsbFailureBase + result;
}

uint8_t Detector::send(const TSettingsBlock& block) {
    const ExchangeGuard exchange(ExchangeLock());
    TDetectorReadCommand& command = m_commands[0];
    const uint8_t begun = command.BeginRead(block.data() + 2, 0, 8);
    return begun == UsbOk ? command.CompleteRead(CompleteReadTimeout) : begun;
}

HRESULT Detector::GetDwellTime(int32_t* ms) {
    *ms = Current().dwell;
    return OK;
}

HRESULT Detector::SetDwellTime(int32_t ms) {
    UpdateCurrent([&](TCurrent& c) { c.dwell = ms; });
    return OK;
}

HRESULT Detector::GetDetectorConstantCount(int32_t* count) {
    *count = 3;
    return OK;
}

HRESULT Detector::GetResolutionSettingCount(int32_t* count) {
    *count = ResolutionCount;
    return OK;
}

HRESULT Detector::GetDetectorConstants(int32_t res, double* coefficients) {
    if (res < 0 || res >= ResolutionCount || !coefficients)
        return E_INVALIDARG;
    const TCoefficientRow row = Coefficients(res);
    std::copy(row.begin(), row.end(), coefficients);
    return OK;
}

HRESULT Detector::SetDetectorConstants(int32_t res, const double* coefficients) {
    if (res < 0 || res >= ResolutionCount || !coefficients)
        return E_INVALIDARG;
    SetCoefficientRow(res, {coefficients[0], coefficients[1], coefficients[2]});
    WriteDetectorCoefficients();
    return OK;
}

HRESULT Detector::GetResSettleTime(int32_t* ms) {
    *ms = InstrumentConstants().MsResSettleTime;
    return OK;
}

HRESULT Detector::SetResSettleTime(int32_t ms) {
    TInstrumentConstants c = InstrumentConstants();
    c.MsResSettleTime = ms;
    SetInstrumentConstants(c);
    return OK;
}

HRESULT Detector::SetSupplyCodes(int32_t code0, int32_t code1) {
    const ExchangeGuard exchange(ExchangeLock());
    const TInstrumentConstants c = InstrumentConstants();
    PackSupplyCodes(m_block, code0, code1, c.SupplyType, c.SupplyRange);
    return applied();
}

HRESULT Detector::SetV0Code(int32_t code0) {
    const ExchangeGuard exchange(ExchangeLock());
    int32_t old0 = 0, code1 = 0;
    GetSupplyCodes(&old0, &code1);
    return SetSupplyCodes(code0, code1);
}

HRESULT Detector::SetV1Code(int32_t code1) {
    const ExchangeGuard exchange(ExchangeLock());
    int32_t code0 = 0, old1 = 0;
    GetSupplyCodes(&code0, &old1);
    return SetSupplyCodes(code0, code1);
}

HRESULT Detector::SetApertureBits(int32_t aperture, bool apply) {
    const ExchangeGuard exchange(ExchangeLock());
    SetApertureBitsOf(m_block, aperture);
    return apply ? applied() : OK;
}

HRESULT Detector::SetAperture(int32_t aperture) {
    const ExchangeGuard exchange(ExchangeLock());
    const int stored = ApertureOf(m_block);
    if ((stored == 2 && aperture == 0) || (stored == 0 && aperture == 2)) {
        if (const HRESULT hr = SetApertureBits(1, true); FAILED(hr))
            return hr;
        pause(1000);
    }
    return SetApertureBits(aperture, true);
}

HRESULT Detector::GetAperture(int32_t* aperture, bool fromStored) {
    const ExchangeGuard exchange(ExchangeLock());
    *aperture = ApertureOf(fromStored ? m_block : echoedBlock());
    return OK;
}

HRESULT Detector::SetInterlock(bool) {
    return OK;
}

HRESULT Detector::GetInterlock(bool* on) {
    *on = false;
    return OK;
}

HRESULT Detector::SetFloodGun(bool on) {
    const ExchangeGuard exchange(ExchangeLock());
    m_block[9] = uint8_t(on ? m_block[9] | 1 : m_block[9] & ~1);
    return applied();
}

HRESULT Detector::GetFloodGun(bool* on) {
    const ExchangeGuard exchange(ExchangeLock());
    *on = (m_block[9] & 1) != 0;
    return OK;
}

HRESULT Detector::SetIonGun(bool on) {
    const ExchangeGuard exchange(ExchangeLock());
    m_block[9] = uint8_t(on ? m_block[9] | 2 : m_block[9] & ~2);
    return applied();
}

HRESULT Detector::GetIonGun(bool* on) {
    const ExchangeGuard exchange(ExchangeLock());
    *on = (m_block[9] & 2) != 0;
    return OK;
}

HRESULT Detector::GetXraySpot(int32_t* spot) {
    const ExchangeGuard exchange(ExchangeLock());
    *spot = SpotOfCode(m_block[8] & 0x0F);
    return OK;
}

HRESULT Detector::SetXraySpot(int32_t spot) {
    if (spot < 0 || spot > 8)
        return E_INVALIDARG;
    const ExchangeGuard exchange(ExchangeLock());
    m_block[8] = uint8_t((m_block[8] & 0x10) | SpotCode(spot));
    return applied();
}

HRESULT Detector::GetXrayOperate(bool* on) {
    const ExchangeGuard exchange(ExchangeLock());
    *on = (m_block[8] & 0x10) != 0;
    return OK;
}

HRESULT Detector::SetXrayOperate(bool on) {
    const ExchangeGuard exchange(ExchangeLock());
    m_block[8] = uint8_t(on ? m_block[8] | 0x10 : m_block[8] & ~0x10);
    return applied();
}

HRESULT Detector::GetAccessoryWord(int32_t* word) {
    const ExchangeGuard exchange(ExchangeLock());
    *word = m_block[9];
    return OK;
}

HRESULT Detector::GetAccessoryMask(int32_t* mask) {
    *mask = 0;
    return OK;
}

HRESULT Detector::SetAccessoryMask(int32_t) {
    return OK;
}

HRESULT Detector::PrepareSupplyCodes(double be, TReadRecord& out) {
    double v0 = 0, v1 = 0;
    CalculateV0V1(be, &v0, &v1);
    VoltsToCodes(v0, v1, out);
    double oldV0 = 0, oldV1 = 0;
    GetV0V1(&oldV0, &oldV1);
    out.settle = SettleTime(oldV0, oldV1, v0, v1);
    return OK;
}

HRESULT Detector::VoltsToCodes(double v0, double v1, TReadRecord& out) {
    const TInstrumentConstants c = InstrumentConstants();
    veltro::VoltsToCodes(c, v0, v1, out.code0, out.code1);
    CheckSupplyCodes(out.code0, out.code1, c.SupplyType);
    return OK;
}

HRESULT Detector::CalculateV0V1(double be, double* v0, double* v1) {
    const TCurrent now = Current();
    *v0 = InstrumentConstants().ReferenceEnergy - be - now.passEnergy + now.spotCorrection;
    *v1 = now.v1Slope * *v0 + now.v1Offset;
    return OK;
}

HRESULT Detector::CalculateV0V1ByRes(double be, int32_t res, double* v0, double* v1) {
    if (res < 0 || res >= ResolutionCount)
        return E_INVALIDARG;
    CalculateV0V1ByResolution(InstrumentConstants(), be, res, Current().spotCorrection, *v0, *v1);
    return OK;
}

HRESULT Detector::CodesToVolts(int32_t code0, int32_t code1, double* v0, double* v1) {
    veltro::CodesToVolts(InstrumentConstants(), code0, code1, *v0, *v1);
    return OK;
}

double Detector::AnalyzerEnergyFromV0(double v0) {
    const TCurrent now = Current();
    return InstrumentConstants().ReferenceEnergy - now.passEnergy + now.spotCorrection - v0;
}

HRESULT Detector::SetAnalyzerEnergy(double be) {
    TReadRecord codes;
    PrepareSupplyCodes(be, codes);
    return SetSupplyCodes(codes.code0, codes.code1);
}

HRESULT Detector::GetAnalyzerEnergy(double* be) {
    double v0 = 0, v1 = 0;
    GetV0V1(&v0, &v1);
    *be = AnalyzerEnergyFromV0(v0);
    return OK;
}

HRESULT Detector::GetSupplyCodes(int32_t* code0, int32_t* code1) {
    const ExchangeGuard exchange(ExchangeLock());
    UnpackSupplyCodes(m_block, InstrumentConstants().SupplyType, *code0, *code1);
    return OK;
}

HRESULT Detector::SetV0(double volts) {
    TReadRecord codes;
    VoltsToCodes(volts, 0, codes);
    return SetV0Code(codes.code0);
}

HRESULT Detector::SetV1(double volts) {
    TReadRecord codes;
    VoltsToCodes(0, volts, codes);
    return SetV1Code(codes.code1);
}

HRESULT Detector::SetV0V1(double v0, double v1) {
    TReadRecord codes;
    VoltsToCodes(v0, v1, codes);
    return SetSupplyCodes(codes.code0, codes.code1);
}

HRESULT Detector::GetV0(double* volts) {
    double v1 = 0;
    return GetV0V1(volts, &v1);
}

HRESULT Detector::GetV1(double* volts) {
    double v0 = 0;
    return GetV0V1(&v0, volts);
}

HRESULT Detector::GetV0V1(double* v0, double* v1) {
    int32_t code0 = 0, code1 = 0;
    GetSupplyCodes(&code0, &code1);
    return CodesToVolts(code0, code1, v0, v1);
}

HRESULT Detector::GetReferenceEnergy(double* ev) {
    *ev = InstrumentConstants().ReferenceEnergy;
    return OK;
}

HRESULT Detector::SetReferenceEnergy(double ev) {
    TInstrumentConstants c = InstrumentConstants();
    c.ReferenceEnergy = ev;
    SetInstrumentConstants(c);
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(ConfigurationBlockKeyPath, true))
        throw ERegistryException(std::string("Failed to open key ") + ConfigurationBlockKeyPath);
    registry.WriteString("ReferenceEnergy", GeneralText(ev));
    return OK;
}

uint8_t Detector::BeginAccumulationRead(double be, int buffer) {
    const ExchangeGuard exchange(ExchangeLock());
    m_bufferIndex = buffer != 0 ? 1 : 0;
    TReadRecord& record = m_records[std::size_t(m_bufferIndex)];
    double v0 = 0, v1 = 0;
    CalculateV0V1(be, &v0, &v1);
    VoltsToCodes(v0, v1, record);
    record.dwell = Current().dwell;
    record.readId = int32_t(thread::tickCount());
    TSettingsBlock block = m_block;
    const TInstrumentConstants c = InstrumentConstants();
    PackSupplyCodes(block, record.code0, record.code1, c.SupplyType, c.SupplyRange);
    const uint8_t begun = m_commands[std::size_t(m_bufferIndex)].BeginRead(block.data() + 2, 0, 8);
    m_readState = begun == UsbOk ? uint8_t(m_bufferIndex) : ReadFailed;
    if (begun != UsbOk)
        m_lastResult = begun;
    return m_readState;
}

uint8_t Detector::CompleteAccumulationRead() {
    const ExchangeGuard exchange(ExchangeLock());
    const uint8_t result = m_commands[std::size_t(m_bufferIndex)].CompleteRead(CompleteReadTimeout);
    if (result != UsbOk) {
        m_readState = ReadFailed;
        m_countRate = 0;
        m_lastResult = result;
        return m_readState;
    }
    m_readState = m_bufferIndex != 0 ? 1 : 0;
    m_bufferIndex = 1 - m_bufferIndex;
    m_lastResult = 0;
    return m_readState;
}

TCoefficientRow Detector::Coefficients(int res) const {
    return CoefficientTable().at(std::size_t(res));
}

TSettingsBlock Detector::StoredBlock() const {
    const ExchangeGuard exchange(ExchangeLock());
    return m_block;
}

int Detector::ReadBackResolution() {
    const ExchangeGuard exchange(ExchangeLock());
    const int res = ResolutionOfBits(m_block, InstrumentConstants().SupplyType);
    if (!m_offline)
        UpdateCurrent([&](TCurrent& c) { c.resolution = res; });
    return res;
}

bool Detector::DeviceOpenable() const {
    return DevicePresent();
}

double Detector::GetChannelOffset(int c, int res, bool linearised) const {
    const TCoefficientRow a = Coefficients(res);
    return linearised ? c * (a[2] + c * (c * a[0] + a[1])) : c * a[2];
}

double Detector::GetChannelWidth(int c, int res, bool linearised) const {
    c = std::clamp(c, -64, 63);
    return GetChannelOffset(c + 1, res, linearised) - GetChannelOffset(c, res, linearised);
}

int Detector::SetResolution(int index, bool apply) {
    const ExchangeGuard exchange(ExchangeLock());
    if (m_block[1] == 0)
        throw ESpectrometerUninitializedException();
    const TInstrumentConstants c = InstrumentConstants();
    if (index < 0 || index > (c.SupplyType == 2 ? 4 : 3))
        throw Exception("Invalid resolution value");
    try {
        SetResolutionBits(m_block, index, c.SupplyType);
        if (apply) {
            const uint8_t result = ApplySettings(m_block, true);
            if (result != UsbOk) {
                m_lastResult = result; // the caller reports its text
                throw Exception(UsbResultText(result));
            }
        }
    } catch (const std::exception&) {
        m_readState = ReadFailed;
        return -1;
    }
    if (!m_offline)
        UpdateCurrent([&](TCurrent& now) {
            now.resolution = index;
            now.passEnergy = c.PassEvRes[std::size_t(index)];
            now.v1Slope = c.V1SlopeRes[std::size_t(index)];
            now.v1Offset = c.V1OffsetRes[std::size_t(index)];
        });
    m_readState = 0;
    return 0;
}

int Detector::GetResolution(bool fromStored) {
    const ExchangeGuard exchange(ExchangeLock());
    const int32_t type = InstrumentConstants().SupplyType;
    return ResolutionOfBits(fromStored ? m_block : echoedBlock(), type);
}

uint8_t Detector::ApplySettings(const TSettingsBlock& block, bool apply) {
    const ExchangeGuard exchange(ExchangeLock());
    m_block = block;
    if (!apply)
        return UsbOk;
    const int32_t type = InstrumentConstants().SupplyType;
    const bool echoed = SpectrometerStateKnown();
    const TSettingsBlock echo = echoed ? echoedBlock() : TSettingsBlock{};
    if (!echoed || ResolutionOfBits(echo, type) != ResolutionOfBits(m_block, type))
        m_settleDeadline = thread::tickCount() + uint32_t(InstrumentConstants().MsResSettleTime);
    const int newAperture = ApertureOf(m_block);
    const int oldAperture = ApertureOf(echo);
    const bool across =
        (oldAperture == 0 && newAperture == 2) || (oldAperture == 2 && newAperture == 0);
    if ((echoed && across) || (!echoed && newAperture != 1)) {
        SetApertureBitsOf(m_block, 1);
        if (const uint8_t result = send(m_block); result != UsbOk)
            return result;
        pause(1000);
        SetApertureBitsOf(m_block, newAperture);
    }
    return send(m_block);
}

int Detector::GetSpotSetting() {
    return Current().spotSetting;
}

void Detector::SetSpotSetting(int n) {
    if (n < 0 || n > 5)
        n = 3;
    const TInstrumentConstants c = InstrumentConstants();
    UpdateCurrent([&](TCurrent& now) {
        now.spotSetting = n;
        now.spotCorrection = n == 0 ? 0.0 : c.DeltaEvSpot[std::size_t(n - 1)];
    });
}

void Detector::ResetUsb() {
    pause(500);
    uint8_t result = UsbOk;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        pause(500 * attempt);
        {
            const ExchangeGuard exchange(ExchangeLock());
            result = TLoopbackCommand(false).Execute();
        }
        if (result == UsbOk) {
            if (attempt > 1)
                common::debugTrace(
                    "Detector::ResetUsb loopback command executed %d times before succeeding",
                    attempt);
            return;
        }
    }
    const std::string text =
        std::string("Detector::Disable loopback command error: ") + UsbResultText(result);
    common::debugTrace("%s", text.c_str());
    throw Exception(text);
}

void Detector::checkResolution(int res, const char* what) const {
    if (res < 0 || res >= ResolutionCount)
        throw Exception(std::string(what) + ": 0<=res<=4");
}

double Detector::GetDetWidth(int res) const {
    checkResolution(res, "GetDetWidth");
    return InstrumentConstants().DetWidthRes[std::size_t(res)];
}

double Detector::GetPassEnergy(int res) const {
    checkResolution(res, "GetPassEnergy");
    return InstrumentConstants().PassEvRes[std::size_t(res)];
}

double Detector::GetV1Slope(int res) const {
    checkResolution(res, "GetV1Slope");
    return InstrumentConstants().V1SlopeRes[std::size_t(res)];
}

double Detector::GetV1Offset(int res) const {
    checkResolution(res, "GetV1Offset");
    return InstrumentConstants().V1OffsetRes[std::size_t(res)];
}

double Detector::GetSensitivityExponent() {
    const int res = ReadBackResolution();
    checkResolution(res, "GetSensitivityExponent");
    return InstrumentConstants().SensitivityExpRes[std::size_t(res)];
}

} // namespace veltro
