// A spectrometer controller for the executor's tests, with accessory objects of its own: it logs
// what the executor sets and starts, answers from the state of a FakeInstrument that the test
// holds as well, fails the members a test names, and runs its accumulations one step at a time
// when the test (or the test's main window, on every DoEvents) says so, raising the controller's
// events as the server does.
#pragma once

#include "capture/run/tests/ControllerStubs.h"
#include "platform/com/Events.h"
#include "platform/com/Object.h"
#include "platform/com/SafeArray.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace runtest {

inline com::ModuleLock& fakeLock() {
    static com::ModuleLock lock;
    return lock;
}

struct FakeInstrument {
    // What the controller answers.
    LONG dwell = 100;
    EnumSpotSize spot{};
    EnumAperture aperture{};
    bool xrayActive = false;
    bool interlock = false;
    bool floodGun = false;
    bool etching = false;
    double channelWidth = 0.1; // eV between detector channels
    double referenceEnergy = 1486.6;
    double sensitivity = 0.7;
    LONG countRate = 1234;
    // The accumulation.
    EnumAcquisitionMode mode = AcqModeNone;
    bool paused = false;
    LONG points = 0;
    LONG scanCount = 0;
    LONG halfScans = 0;
    LONG target = 0; // scans (scanned) or reads (unscanned) the controller was told
    double lowbe = 0, stepsize = 0, windowWidth = 0;
    std::vector<LONG> counts;
    LONG changedFrom = -1; // first point changed since the last AdviseNewData, -1 none
    // Accumulation steps run by step(); stepping stops while it is false.
    bool running = true;
    // An unscanned accumulation that ends by itself at its read target, as the server's does
    // (otherwise it runs on until the client ends it).
    bool unscannedEndsAtTarget = false;
    // Member names with the number of their calls still to fail.
    std::map<std::string, int> failures;
    std::vector<std::string> log;
    // Raises the controller's events (set by the controller).
    std::function<void(LONG)> halfScanComplete;
    std::function<void()> spectrumComplete;
    std::function<void()> detectorFailure;
    // Called with the log line of every start, before the start is judged.
    std::function<void(const std::string&)> onBegin;

    bool fails(const std::string& member) {
        const auto it = failures.find(member);
        if (it == failures.end() || it->second == 0)
            return false;
        if (it->second > 0)
            --it->second;
        return true;
    }
    bool logged(const std::string& prefix) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    int count(const std::string& prefix) const {
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.rfind(prefix, 0) == 0;
        }));
    }
    void changed(LONG from) { changedFrom = changedFrom < 0 ? from : std::min(changedFrom, from); }

    // One half scan (scanned) or one read (unscanned) of a running accumulation.
    void step() {
        if (!running || paused || mode == AcqModeNone)
            return;
        for (LONG i = 0; i < points; ++i)
            counts[std::size_t(i)] += 10 + i % 7;
        changed(0);
        if (mode == AcqModeUnscanned) {
            // Its reads made, the accumulation still reports itself until the client ends it.
            if (scanCount < target)
                ++scanCount;
            if (unscannedEndsAtTarget && scanCount >= target)
                finish();
            return;
        }
        ++halfScans;
        scanCount = halfScans / 2;
        if (halfScans >= 2 * target) {
            finish();
            return;
        }
        if (halfScanComplete)
            halfScanComplete(halfScans);
    }
    // The end of the accumulation: its completion is raised while it still holds its counts,
    // then it is idle.
    void finish() {
        if (spectrumComplete)
            spectrumComplete();
        mode = AcqModeNone;
    }
};

using Instrument = std::shared_ptr<FakeInstrument>;

inline HRESULT failed(const std::string& text) {
    com::setErrorInfo(IID_NULL, "FakeController", text);
    return DISP_E_EXCEPTION;
}

// The accessories: each logs what is set on it.
template <typename Stub> class FakeAccessory : public com::ObjectRoot, public Stub {
public:
    using Interfaces = com::InterfaceList<typename Stub::Interface>;
    static com::ModuleLock& moduleLock() { return fakeLock(); }
    Instrument instrument;
};

struct DetectorStub : StubIDetector {
    using Interface = IDetector;
};
class FakeDetector : public FakeAccessory<DetectorStub> {
public:
    HRESULT get_DwellTime(LONG* pVal) override { return *pVal = instrument->dwell, S_OK; }
    HRESULT put_DwellTime(LONG newVal) override {
        if (newVal <= 0)
            return failed("Dwell Time must be greater than zero");
        instrument->log.push_back("DwellTime " + std::to_string(newVal));
        instrument->dwell = newVal;
        return S_OK;
    }
    HRESULT get_BufferSize(LONG* pVal) override { return *pVal = 128, S_OK; }
    HRESULT GetChannelEnergy(LONG i, double EnergyCenter, LONG resolution, double* pVal) override {
        *pVal = EnergyCenter + i * instrument->channelWidth;
        return S_OK;
    }
};

struct XRayStub : StubIXRaySource {
    using Interface = IXRaySource;
};
class FakeXRaySource : public FakeAccessory<XRayStub> {
public:
    HRESULT put_XRayActive(VARIANT_BOOL newVal) override {
        if (instrument->fails("XRayActive"))
            return failed("Xray Gun Locked/Busy");
        instrument->xrayActive = newVal != VARIANT_FALSE;
        instrument->log.push_back(std::string("XRayActive ") + (newVal ? "True" : "False"));
        return S_OK;
    }
    HRESULT put_SpotSize(EnumSpotSize newVal) override {
        if (instrument->fails("SpotSize"))
            return failed("Xray Gun Locked/Busy");
        instrument->spot = newVal;
        instrument->log.push_back("SpotSize " + std::to_string(LONG(newVal)));
        return S_OK;
    }
};

struct ApertureStub : StubIAperture {
    using Interface = IAperture;
};
class FakeAperture : public FakeAccessory<ApertureStub> {
public:
    HRESULT get_Aperture(EnumAperture* pVal) override { return *pVal = instrument->aperture, S_OK; }
    HRESULT put_Aperture(EnumAperture newVal) override {
        if (instrument->fails("Aperture"))
            return failed("Aperture Locked/Busy");
        instrument->aperture = newVal;
        instrument->log.push_back("Aperture " + std::to_string(LONG(newVal)));
        return S_OK;
    }
};

struct FloodStub : StubIChargeCompensation {
    using Interface = IChargeCompensation;
};
class FakeFloodGun : public FakeAccessory<FloodStub> {
public:
    HRESULT put_GunOn(VARIANT_BOOL newVal) override {
        if (instrument->fails("GunOn"))
            return failed("Charge Compensator Locked/Busy");
        instrument->floodGun = newVal != VARIANT_FALSE;
        instrument->log.push_back(std::string("GunOn ") + (newVal ? "True" : "False"));
        return S_OK;
    }
};

struct IonStub : StubIIonGun {
    using Interface = IIonGun;
};
class FakeIonGun : public FakeAccessory<IonStub> {
public:
    HRESULT BeginEtch() override {
        if (instrument->fails("BeginEtch"))
            return failed("Ion Gun Locked/Busy");
        instrument->etching = true;
        instrument->log.push_back("BeginEtch");
        return S_OK;
    }
    HRESULT AbortEtch() override {
        instrument->etching = false;
        instrument->log.push_back("AbortEtch");
        return S_OK;
    }
    HRESULT get_IsEtching(VARIANT_BOOL* pVal) override {
        return *pVal = instrument->etching ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
    }
    HRESULT put_IsEtching(VARIANT_BOOL newVal) override {
        if (instrument->fails("IsEtching"))
            return failed("Ion Gun Locked/Busy");
        instrument->etching = newVal != VARIANT_FALSE;
        instrument->log.push_back(std::string("IsEtching ") + (newVal ? "True" : "False"));
        return S_OK;
    }
};

struct InterlockStub : StubIInterlock {
    using Interface = IInterlock;
};
class FakeInterlock : public FakeAccessory<InterlockStub> {
public:
    HRESULT put_InterlockOn(VARIANT_BOOL newVal) override {
        instrument->interlock = newVal != VARIANT_FALSE;
        instrument->log.push_back(std::string("InterlockOn ") + (newVal ? "True" : "False"));
        return S_OK;
    }
};

struct AnalyzerStub : StubIAnalyzer {
    using Interface = IAnalyzer;
};
class FakeAnalyzer : public FakeAccessory<AnalyzerStub> {};

class FakeController : public com::ObjectRoot,
                       public StubISpectrometerController,
                       public com::ConnectionPointContainerImpl<FakeController, DIDetectorEvents> {
public:
    using Interfaces = com::InterfaceList<ISpectrometerController, IConnectionPointContainer>;
    static com::ModuleLock& moduleLock() { return fakeLock(); }

    static com::ComPtr<IUnknown> make(const Instrument& instrument) {
        auto object = com::ComObject<FakeController>::create();
        object->m_instrument = instrument;
        FakeController* self = object.get();
        // As the server does: the whole spectrum as it stands at the end of the half scan.
        instrument->halfScanComplete = [self](LONG n) {
            const std::vector<LONG>& counts = self->m_instrument->counts;
            com::SafeArray spectrum(VT_I4, 0, ULONG(counts.size()));
            for (LONG i = 0; i < LONG(counts.size()); ++i) {
                LONG count = counts[std::size_t(i)];
                SafeArrayPutElement(spectrum.get(), &i, &count);
            }
            SAFEARRAY* buffer = spectrum.get();
            self->raise<DIDetectorEvents>().OnHalfScanComplete(n, &buffer);
        };
        instrument->spectrumComplete = [self] {
            self->raise<DIDetectorEvents>().OnSpectrumComplete();
        };
        instrument->detectorFailure = [self] {
            self->raise<DIDetectorEvents>().OnScanDetectorFailure();
        };
        return com::identity(static_cast<ISpectrometerController*>(object.get()));
    }
    void FinalRelease() {
        m_instrument->halfScanComplete = nullptr;
        m_instrument->spectrumComplete = nullptr;
        m_instrument->detectorFailure = nullptr;
    }

    template <typename Fake, typename I> HRESULT lend(const char* what, I** out) {
        if (m_instrument->fails(what))
            return failed(std::string(what) + " Locked/Busy");
        auto made = com::ComObject<Fake>::create();
        made->instrument = m_instrument;
        *out = static_cast<I*>(made.get());
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT GetDetector(IDetector** p) override { return lend<FakeDetector>("GetDetector", p); }
    HRESULT GetAnalyzer(IAnalyzer** p) override { return lend<FakeAnalyzer>("GetAnalyzer", p); }
    HRESULT GetAperture(IAperture** p) override { return lend<FakeAperture>("GetAperture", p); }
    HRESULT GetXRaySource(IXRaySource** p) override {
        return lend<FakeXRaySource>("GetXRaySource", p);
    }
    HRESULT GetChargeCompensator(IChargeCompensation** p) override {
        return lend<FakeFloodGun>("GetChargeCompensator", p);
    }
    HRESULT GetIonGun(IIonGun** p) override { return lend<FakeIonGun>("GetIonGun", p); }
    HRESULT GetInterlock(IInterlock** p) override { return lend<FakeInterlock>("GetInterlock", p); }

    HRESULT get_DetectorDwell(LONG* pVal) override { return *pVal = m_instrument->dwell, S_OK; }
    HRESULT get_XRaySpotSetting(EnumSpotSize* pVal) override {
        return *pVal = m_instrument->spot, S_OK;
    }
    HRESULT get_ApertureSetting(EnumAperture* pVal) override {
        if (m_instrument->fails("ApertureSetting"))
            return failed("Host cannot open the USB device");
        return *pVal = m_instrument->aperture, S_OK;
    }
    HRESULT get_ChargeCompensatorGunOn(VARIANT_BOOL* pVal) override {
        return *pVal = m_instrument->floodGun ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
    }
    HRESULT get_IonGunEtching(VARIANT_BOOL* pVal) override {
        return *pVal = m_instrument->etching ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
    }
    HRESULT get_Lowbe(double* pVal) override { return *pVal = m_instrument->lowbe, S_OK; }
    HRESULT get_WindowWidth(double* pVal) override {
        return *pVal = m_instrument->windowWidth, S_OK;
    }
    HRESULT get_NumScans(LONG* pVal) override { return *pVal = m_instrument->target, S_OK; }
    HRESULT put_NumScans(LONG newVal) override {
        if (m_instrument->mode == AcqModeNone)
            return failed("Spectrometer is not accumulating a spectrum");
        m_instrument->target = newVal;
        return S_OK;
    }
    HRESULT get_PointsInSpectrum(LONG* pVal) override {
        if (m_instrument->mode == AcqModeNone)
            return failed("Spectrometer is not accumulating a spectrum");
        return *pVal = m_instrument->points, S_OK;
    }
    HRESULT get_ScanCount(LONG* pVal) override { return *pVal = m_instrument->scanCount, S_OK; }
    HRESULT get_Stepsize(double* pVal) override {
        if (m_instrument->mode == AcqModeNone)
            return failed("Error: not in accumulation mode");
        return *pVal = m_instrument->stepsize, S_OK;
    }
    HRESULT get_AcquisitionMode(EnumAcquisitionMode* pVal) override {
        return *pVal = m_instrument->mode, S_OK;
    }
    HRESULT get_CountRate(LONG* pVal) override { return *pVal = m_instrument->countRate, S_OK; }
    HRESULT get_ReferenceEnergy(double* pVal) override {
        return *pVal = m_instrument->referenceEnergy, S_OK;
    }
    HRESULT get_SensitivityExponent(double* pVal) override {
        return *pVal = m_instrument->sensitivity, S_OK;
    }
    HRESULT get_SpectrometerInPause(VARIANT_BOOL* pVal) override {
        return *pVal = m_instrument->paused && m_instrument->mode != AcqModeNone ? VARIANT_TRUE
                                                                                 : VARIANT_FALSE,
               S_OK;
    }
    HRESULT PauseDataAccumulation(VARIANT_BOOL Pause) override {
        if (m_instrument->mode == AcqModeNone)
            return failed("Error in PauseDataAccumulation(). Not accumulating data");
        m_instrument->paused = Pause != VARIANT_FALSE;
        m_instrument->log.push_back(std::string("Pause ") + (Pause ? "True" : "False"));
        return S_OK;
    }

    HRESULT AdviseNewData(LONG BufSize, SAFEARRAY** Buffer, LONG* ElemsReturned,
                          LONG* BeginIndex) override {
        *ElemsReturned = 0;
        *BeginIndex = 0;
        FakeInstrument& s = *m_instrument;
        if (s.fails("AdviseNewData"))
            return failed("AdviseNewData: Error accessing buffer");
        if (s.mode == AcqModeNone || s.changedFrom < 0)
            return S_OK;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(*Buffer, 1, &lower);
        SafeArrayGetUBound(*Buffer, 1, &upper);
        LONG n = 0;
        for (LONG i = s.changedFrom; i < s.points && lower + n <= upper; ++i, ++n) {
            const LONG at = lower + n;
            SafeArrayPutElement(*Buffer, &at, &s.counts[std::size_t(i)]);
        }
        *ElemsReturned = n;
        *BeginIndex = s.changedFrom;
        s.changedFrom = s.changedFrom + n < s.points ? s.changedFrom + n : -1;
        return S_OK;
    }

    HRESULT BeginScannedAccumulation(LONG CorrectionFlags, LONG nscans, LONG npts, double Lowbe,
                                     double ww, LONG resolution) override {
        FakeInstrument& s = *m_instrument;
        s.log.push_back("BeginScanned flags=" + std::to_string(CorrectionFlags) +
                        " scans=" + std::to_string(nscans) + " npts=" + std::to_string(npts) +
                        " lowbe=" + com::Variant(Lowbe).toString() + " ww=" +
                        com::Variant(ww).toString() + " res=" + std::to_string(resolution));
        if (s.onBegin)
            s.onBegin(s.log.back());
        if (s.fails("BeginScannedAccumulation") || s.mode != AcqModeNone)
            return failed("Spectrometer busy/locked");
        start(AcqModeScanned, npts, nscans);
        s.lowbe = Lowbe;
        s.windowWidth = ww;
        s.stepsize = npts > 1 ? (ww) / npts : 0;
        return S_OK;
    }
    HRESULT BeginUnscannedAccumulation(LONG CorrectionFlags, LONG resolution, LONG nreads,
                                       double centerbe, double* Stepsize, double* Lowbe,
                                       LONG* npts) override {
        FakeInstrument& s = *m_instrument;
        s.log.push_back("BeginUnscanned flags=" + std::to_string(CorrectionFlags) +
                        " res=" + std::to_string(resolution) + " reads=" + std::to_string(nreads) +
                        " cbe=" + com::Variant(centerbe).toString());
        if (s.onBegin)
            s.onBegin(s.log.back());
        if (s.fails("BeginUnscannedAccumulation") || s.mode != AcqModeNone)
            return failed("Spectrometer busy/locked");
        start(AcqModeUnscanned, 128, nreads);
        s.stepsize = s.channelWidth;
        s.lowbe = centerbe - 64 * s.channelWidth;
        s.windowWidth = 128 * s.channelWidth;
        *Stepsize = s.stepsize;
        *Lowbe = s.lowbe;
        *npts = 128;
        return S_OK;
    }
    HRESULT AbortAccumulation() override {
        FakeInstrument& s = *m_instrument;
        s.log.push_back("Abort");
        if (s.fails("AbortAccumulation"))
            return failed("Invalid call while in recovery inquiry");
        if (s.mode != AcqModeNone)
            s.finish();
        s.paused = false;
        return S_OK;
    }

private:
    void start(EnumAcquisitionMode mode, LONG npts, LONG target) {
        FakeInstrument& s = *m_instrument;
        s.mode = mode;
        s.points = npts;
        s.target = target;
        s.scanCount = 0;
        s.halfScans = 0;
        s.paused = false;
        s.counts.assign(std::size_t(std::max<LONG>(npts, 0)), 0);
        s.changedFrom = -1;
    }

    Instrument m_instrument;
};

} // namespace runtest
