// The detector model: the in-process model of the analyser supplies and the 128-channel detector.
// The electronics are driven only through detector reads, each carrying the settings block, so
// the detector keeps the block, turns binding energies into lens voltages and voltages into
// supply codes, sequences resolution and aperture changes, and runs reads into two alternating
// buffers. XDetector adds the thread of a client's single reads; the accumulators derive from it
// too. Settings operations return S_OK, or 0x80040000 + the USB result of a failed send.
#pragma once

#include "VeltroCyUsbController/InstrumentConstants.h"
#include "VeltroCyUsbController/SettingsBlock.h"
#include "VeltroCyUsbController/USB_Driver/DetectorReadCommand.h"
#include "VeltroCyUsbController/threads/PostThread.h"
#include "platform/com/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace veltro {

inline constexpr HRESULT UsbFailureBase = HRESULT(0x80040000);
inline constexpr uint8_t ReadFailed = 255;

// The lock of every exchange with the electronics in the process and of the settings blocks it
// sends: a client's setter and an engine thread's read never cross (the electronics take one read
// at a time). Re-entrant; held from the start of a read to its completion.
std::recursive_mutex& ExchangeLock();
using ExchangeGuard = std::lock_guard<std::recursive_mutex>;

// One read buffer's record.
struct TReadRecord {
    int32_t code0 = 0, code1 = 0;
    int32_t settle = 0; // quarter milliseconds (single reads)
    int32_t dwell = 0;  // ms
    int32_t readId = 0; // the single read's ReadID, or an accumulation read's start tick
    std::array<uint32_t, 128> counts{};
};

class Detector : public TPostThread {
public:
    // The first detector of the process loads the constants; the block is the one the
    // electronics last echoed, or a default block that is sent at once. An offline detector (the
    // merge calculator's) never reaches the electronics: its default block is only stored.
    explicit Detector(bool CreateSuspended, bool offline = false);
    ~Detector() override;

    static void InitializeFromRegistry(bool Silent);

    virtual HRESULT GetDwellTime(int32_t* ms);
    virtual HRESULT SetDwellTime(int32_t ms);
    virtual HRESULT GetDetectorConstantCount(int32_t* count);
    virtual HRESULT GetResolutionSettingCount(int32_t* count);
    virtual HRESULT GetDetectorConstants(int32_t res, double* coefficients);
    virtual HRESULT SetDetectorConstants(int32_t res, const double* coefficients);
    virtual HRESULT GetResSettleTime(int32_t* ms);
    virtual HRESULT SetResSettleTime(int32_t ms);
    virtual HRESULT SetSupplyCodes(int32_t code0, int32_t code1);
    virtual HRESULT SetV0Code(int32_t code0);
    virtual HRESULT SetV1Code(int32_t code1);
    virtual HRESULT SetApertureBits(int32_t aperture, bool apply);
    virtual HRESULT SetAperture(int32_t aperture);
    virtual HRESULT GetAperture(int32_t* aperture, bool fromStored);
    virtual HRESULT SetInterlock(bool on);
    virtual HRESULT GetInterlock(bool* on);
    virtual HRESULT SetFloodGun(bool on);
    virtual HRESULT GetFloodGun(bool* on);
    virtual HRESULT SetIonGun(bool on);
    virtual HRESULT GetIonGun(bool* on);
    virtual HRESULT GetXraySpot(int32_t* spot);
    virtual HRESULT SetXraySpot(int32_t spot);
    virtual HRESULT GetXrayOperate(bool* on);
    virtual HRESULT SetXrayOperate(bool on);
    virtual HRESULT GetAccessoryWord(int32_t* word);
    virtual HRESULT GetAccessoryMask(int32_t* mask);
    virtual HRESULT SetAccessoryMask(int32_t mask);
    virtual HRESULT PrepareSupplyCodes(double be, TReadRecord& out);
    virtual HRESULT VoltsToCodes(double v0, double v1, TReadRecord& out);
    virtual HRESULT CalculateV0V1(double be, double* v0, double* v1);
    virtual HRESULT CalculateV0V1ByRes(double be, int32_t res, double* v0, double* v1);
    virtual HRESULT CodesToVolts(int32_t code0, int32_t code1, double* v0, double* v1);
    virtual double AnalyzerEnergyFromV0(double v0);
    virtual HRESULT SetAnalyzerEnergy(double be);
    virtual HRESULT GetAnalyzerEnergy(double* be);
    virtual HRESULT GetSupplyCodes(int32_t* code0, int32_t* code1);
    virtual HRESULT SetV0(double volts);
    virtual HRESULT SetV1(double volts);
    virtual HRESULT SetV0V1(double v0, double v1);
    virtual HRESULT GetV0(double* volts);
    virtual HRESULT GetV1(double* volts);
    virtual HRESULT GetV0V1(double* v0, double* v1);
    virtual HRESULT GetReferenceEnergy(double* ev);
    virtual HRESULT SetReferenceEnergy(double ev);
    virtual uint8_t BeginAccumulationRead(double be, int buffer);
    virtual uint8_t CompleteAccumulationRead();

    // The channel-energy coefficients of a resolution (0 to 4): the process's table.
    virtual TCoefficientRow Coefficients(int res) const;

    int ReadBackResolution();
    bool DeviceOpenable() const;
    double GetChannelOffset(int c, int res, bool linearised) const;
    double GetChannelWidth(int c, int res, bool linearised) const;
    // 0, or -1 when sending the block failed (the read state is then 255); raises for an
    // uninitialised block and an index out of range.
    int SetResolution(int index, bool apply);
    int GetResolution(bool fromStored);
    // Stores the block and, with apply, sends it (resolution settle, aperture sequencing): the USB
    // result code.
    uint8_t ApplySettings(const TSettingsBlock& block, bool apply);
    void SetSpotSetting(int n);
    // The process-wide spot setting whose correction is in force (3 until set).
    static int GetSpotSetting();
    // Loopback until the link answers; raises after four failures.
    void ResetUsb();
    double GetDetWidth(int res) const;
    double GetPassEnergy(int res) const;
    double GetV1Slope(int res) const;
    double GetV1Offset(int res) const;
    double GetSensitivityExponent();

    TSettingsBlock StoredBlock() const;
    uint8_t ReadState() const { return m_readState; }
    uint8_t LastResult() const { return m_lastResult; }
    uint32_t CountRate() const { return m_countRate; }
    // The tick count before which reads wait for the resolution to settle.
    uint32_t SettleDeadline() const { return m_settleDeadline; }

protected:
    HRESULT applied();
    // Sends the block's data bytes on buffer 0's command and waits for the read.
    uint8_t send(const TSettingsBlock& block);
    void checkResolution(int res, const char* what) const;

    TSettingsBlock m_block{};
    std::array<TReadRecord, 2> m_records{};
    std::array<TDetectorReadCommand, 2> m_commands;
    int m_bufferIndex = 0;
    // Read by the client's thread while an engine thread changes them.
    std::atomic<uint8_t> m_readState{0};
    std::atomic<uint8_t> m_lastResult{0};
    std::atomic<uint32_t> m_countRate{0};
    std::atomic<uint32_t> m_settleDeadline{0};
    // An offline detector (the merge calculator's) keeps its resolution to itself: the process's
    // current resolution and its constants belong to the detector that drives the electronics.
    const bool m_offline;
};

} // namespace veltro
