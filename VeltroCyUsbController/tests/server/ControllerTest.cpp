// The controller object through the registered server: what its members do in each state (one
// table), the accessory lock rule, the detector coefficients, single reads, the connection
// point's five places, the singleton's life with the module and its registration.
#include "ServerFixture.h"
#include "platform/com/Server.h"
#include "platform/com/TypeInfo.h"
#include "platform/registry/Registry.h"

#include <dlfcn.h>
#include <filesystem>
#include <functional>

namespace {

using namespace servertest;

// What the state table's rows reach: the controller and the accessories a client holds.
struct Held {
    com::ComPtr<ISpectrometerController> c;
    com::ComPtr<IDetector> detector{};
    com::ComPtr<IAnalyzer> analyzer{};
    com::ComPtr<IAperture> aperture{};
    com::ComPtr<IXRaySource> xray{};
    com::ComPtr<IChargeCompensation> flood{};
    com::ComPtr<IIonGun> ion{};
    com::ComPtr<IInterlock> interlock{};

    void take() {
        ASSERT_EQ(c->GetDetector(detector.put()), S_OK) << lastError();
        ASSERT_EQ(c->GetAnalyzer(analyzer.put()), S_OK) << lastError();
        ASSERT_EQ(c->GetAperture(aperture.put()), S_OK) << lastError();
        ASSERT_EQ(c->GetXRaySource(xray.put()), S_OK) << lastError();
        ASSERT_EQ(c->GetChargeCompensator(flood.put()), S_OK) << lastError();
        ASSERT_EQ(c->GetIonGun(ion.put()), S_OK) << lastError();
        ASSERT_EQ(c->GetInterlock(interlock.put()), S_OK) << lastError();
    }
    void letGo() { *this = Held{c}; }
};

enum State { Idle, Accumulating, Inquiry };

struct Row {
    const char* member;
    std::function<HRESULT(Held&)> call;
    const char* expected[3]; // by state: nullptr for success, else the error's text
};

// The held accessory, fetched first when the client holds none (in Idle).
template <typename I>
I* need(com::ComPtr<I>& held, HRESULT (ISpectrometerController::*get)(I**),
        ISpectrometerController* c) {
    if (!held) {
        EXPECT_EQ((c->*get)(held.put()), S_OK) << lastError();
    }
    return held.get();
}

template <typename I>
HRESULT freshGet(com::ComPtr<I>& held, HRESULT (ISpectrometerController::*get)(I**),
                 ISpectrometerController* c) {
    held = nullptr;
    return (c->*get)(held.put());
}

const char* const NotAccumulating = "Spectrometer is not accumulating a spectrum";
const char* const InvalidMode = "Invalid mode";
const char* const Busy = "Spectrometer busy/locked";

std::vector<Row> stateTable() {
    std::vector<Row> rows = {
        {"GetDetector",
         [](Held& h) {
             com::ComPtr<IDetector> d;
             return h.c->GetDetector(d.put());
         },
         {nullptr, "Detector Locked/Busy", "Detector Locked/Busy"}},
        {"GetAnalyzer",
         [](Held& h) {
             com::ComPtr<IAnalyzer> a;
             return h.c->GetAnalyzer(a.put());
         },
         {nullptr, "Energy Analyzer Locked/Busy", "Energy Analyzer Locked/Busy"}},
        {"GetAperture",
         [](Held& h) {
             com::ComPtr<IAperture> a;
             return h.c->GetAperture(a.put());
         },
         {nullptr, "Aperture Locked/Busy", "Aperture Locked/Busy"}},
        {"GetXRaySource",
         [](Held& h) {
             com::ComPtr<IXRaySource> x;
             return h.c->GetXRaySource(x.put());
         },
         {nullptr, "Xray Gun Locked/Busy", "Xray Gun Locked/Busy"}},
        {"GetChargeCompensator",
         [](Held& h) {
             return freshGet(h.flood, &ISpectrometerController::GetChargeCompensator, h.c.get());
         },
         {nullptr, nullptr, nullptr}},
        {"GetIonGun",
         [](Held& h) { return freshGet(h.ion, &ISpectrometerController::GetIonGun, h.c.get()); },
         {nullptr, nullptr, nullptr}},
        {"GetInterlock",
         [](Held& h) {
             return freshGet(h.interlock, &ISpectrometerController::GetInterlock, h.c.get());
         },
         {nullptr, nullptr, nullptr}},
        {"DetectorCoefficientCollection",
         [](Held& h) {
             com::ComPtr<IDetectorCoefficientCollection> coefficients;
             return h.c->get_DetectorCoefficientCollection(coefficients.put());
         },
         {nullptr, nullptr, nullptr}},
        {"BeginScannedAccumulation",
         [](Held& h) {
             const HRESULT hr = h.c->BeginScannedAccumulation(2, 1, Points, 80, 12, 1);
             if (SUCCEEDED(hr))
                 h.c->AbortAccumulation();
             return hr;
         },
         {nullptr, Busy, Busy}},
        {"BeginUnscannedAccumulation",
         [](Held& h) {
             double step = 0, low = 0;
             LONG npts = 0;
             const HRESULT hr = h.c->BeginUnscannedAccumulation(0, 1, 0, 84, &step, &low, &npts);
             if (SUCCEEDED(hr))
                 h.c->AbortAccumulation();
             return hr;
         },
         {nullptr, Busy, Busy}},
        {"ResumeRecoverableAccumulation",
         [](Held& h) { return h.c->ResumeRecoverableAccumulation(); },
         {"Invalid recovery file", "ResumeRecoverableAccumulation: Already accumulating data",
          "ResumeRecoverableAccumulation: In Recover Inquiry"}},
        {"CheckForRecoverableDataAccumulation",
         [](Held& h) { return h.c->CheckForRecoverableDataAccumulation(); },
         {nullptr,
          "Error in CheckForRecoverableDataAccumulation():Cannot check for recovery file while "
          "accumulating data",
          "Already checking for recovery file"}},
        {"Lowbe",
         [](Held& h) {
             double v;
             return h.c->get_Lowbe(&v);
         },
         {NotAccumulating, nullptr, nullptr}},
        {"WindowWidth",
         [](Held& h) {
             double v;
             return h.c->get_WindowWidth(&v);
         },
         {NotAccumulating, nullptr, nullptr}},
        {"NumScans get",
         [](Held& h) {
             LONG v;
             return h.c->get_NumScans(&v);
         },
         {NotAccumulating, nullptr, nullptr}},
        {"PointsInSpectrum",
         [](Held& h) {
             LONG v;
             return h.c->get_PointsInSpectrum(&v);
         },
         {NotAccumulating, nullptr, nullptr}},
        {"AcquisitionFlags",
         [](Held& h) {
             EnumAcquisitonFlags v;
             return h.c->get_AcquisitionFlags(&v);
         },
         {"Acquisition flags apply only while spectral accumulation is in effect", nullptr,
          nullptr}},
        {"GetSpectrumData",
         [](Held& h) {
             SAFEARRAY* buffer = nullptr;
             const HRESULT hr = h.c->GetSpectrumData(&buffer);
             const com::SafeArray owned(buffer);
             return hr;
         },
         {"GetSpectrumData: Spectrometer is not acquiring data", nullptr, nullptr}},
        {"NumScans put",
         [](Held& h) { return h.c->put_NumScans(40); },
         {NotAccumulating, nullptr, NotAccumulating}},
        {"GetDetectorWindow",
         [](Held& h) {
             double low, high;
             return h.c->GetDetectorWindow(&low, &high);
         },
         {NotAccumulating, nullptr, NotAccumulating}},
        {"IDetector ReadData",
         [](Held& h) {
             LONG id;
             return need(h.detector, &ISpectrometerController::GetDetector, h.c.get())
                 ->ReadData(&id);
         },
         {nullptr, "Invalid mode for ReadData()", "Invalid mode for ReadData()"}},
        {"IDetector DwellTime put",
         [](Held& h) {
             return need(h.detector, &ISpectrometerController::GetDetector, h.c.get())
                 ->put_DwellTime(20);
         },
         {nullptr, nullptr, InvalidMode}},
        {"IAperture Aperture put",
         [](Held& h) {
             return need(h.aperture, &ISpectrometerController::GetAperture, h.c.get())
                 ->put_Aperture(ApNone);
         },
         {nullptr, nullptr, InvalidMode}},
        {"IAnalyzer AnalyzerEnergy put",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())
                 ->put_AnalyzerEnergy(500);
         },
         {nullptr, InvalidMode, InvalidMode}},
        {"IAnalyzer V0 put",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())->put_V0(800);
         },
         {nullptr, InvalidMode, InvalidMode}},
        {"IAnalyzer V1 put",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())->put_V1(500);
         },
         {nullptr, InvalidMode, InvalidMode}},
        {"IAnalyzer V1_long put",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())
                 ->put_V1_long(20000);
         },
         {nullptr, InvalidMode, InvalidMode}},
        {"IAnalyzer Set_V0_V1",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())
                 ->Set_V0_V1(800, 500);
         },
         {nullptr, InvalidMode, InvalidMode}},
        {"IXRaySource SpotSize put",
         [](Held& h) {
             return need(h.xray, &ISpectrometerController::GetXRaySource, h.c.get())
                 ->put_SpotSize(XRay400);
         },
         {nullptr, InvalidMode, InvalidMode}},
        {"IAnalyzer resolution put",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())
                 ->put_resolution(1);
         },
         {nullptr, "Spectrometer busy in data acquisition",
          "Spectrometer busy in data acquisition"}},
        {"IXRaySource XRayActive put",
         [](Held& h) {
             return need(h.xray, &ISpectrometerController::GetXRaySource, h.c.get())
                 ->put_XRayActive(VARIANT_TRUE);
         },
         {nullptr, nullptr, nullptr}},
        {"IChargeCompensation GunOn put",
         [](Held& h) {
             return need(h.flood, &ISpectrometerController::GetChargeCompensator, h.c.get())
                 ->put_GunOn(VARIANT_FALSE);
         },
         {nullptr, nullptr, nullptr}},
        {"IIonGun IsEtching put",
         [](Held& h) {
             return need(h.ion, &ISpectrometerController::GetIonGun, h.c.get())
                 ->put_IsEtching(VARIANT_FALSE);
         },
         {nullptr, nullptr, nullptr}},
        {"IInterlock InterlockOn put",
         [](Held& h) {
             return need(h.interlock, &ISpectrometerController::GetInterlock, h.c.get())
                 ->put_InterlockOn(VARIANT_TRUE);
         },
         {nullptr, nullptr, nullptr}},
        {"IAnalyzer V0_long put",
         [](Held& h) {
             LONG code = 0;
             need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())->get_V0_long(&code);
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())
                 ->put_V0_long(code);
         },
         {nullptr, nullptr, nullptr}},
        {"IAnalyzer ReferenceEnergy put",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())
                 ->put_ReferenceEnergy(1486.6);
         },
         {nullptr, nullptr, nullptr}},
        {"IAnalyzer SpotSetting put",
         [](Held& h) {
             return need(h.analyzer, &ISpectrometerController::GetAnalyzer, h.c.get())
                 ->put_SpotSetting(XRay400);
         },
         {nullptr, nullptr, nullptr}},
        {"InitializeSpectrometer",
         [](Held& h) { return h.c->InitializeSpectrometer(VARIANT_TRUE); },
         {nullptr, nullptr, nullptr}},
        {"ScanCount",
         [](Held& h) {
             LONG v;
             return h.c->get_ScanCount(&v);
         },
         {nullptr, nullptr, nullptr}},
        {"IonGunEtching",
         [](Held& h) {
             VARIANT_BOOL v;
             return h.c->get_IonGunEtching(&v);
         },
         {nullptr, nullptr, nullptr}},
        {"ChargeCompensatorEnergy",
         [](Held& h) {
             double v;
             return h.c->get_ChargeCompensatorEnergy(&v);
         },
         {"Charge compensation energy setting not implemented",
          "Charge compensation energy setting not implemented",
          "Charge compensation energy setting not implemented"}},
        {"Stepsize",
         [](Held& h) {
             double v;
             return h.c->get_Stepsize(&v);
         },
         {"Error: not in accumulation mode", nullptr, nullptr}},
        {"AbortAccumulation",
         [](Held& h) { return h.c->AbortAccumulation(); },
         {nullptr, nullptr, "Invalid call while in recovery inquiry"}},
    };
    return rows;
}

// Runs every row in the state, collecting the differences from the table.
std::vector<std::string> differences(Held& held, State state) {
    std::vector<std::string> found;
    for (const Row& row : stateTable()) {
        const HRESULT hr = row.call(held);
        const std::string text = FAILED(hr) ? lastError() : "";
        const char* expected = row.expected[state];
        if (!expected && FAILED(hr))
            found.push_back(std::string(row.member) + " failed: " + text);
        else if (expected && (SUCCEEDED(hr) || text != expected))
            found.push_back(std::string(row.member) + " gave \"" + text + "\"");
    }
    return found;
}

class ControllerTest : public ServerFixture {};

TEST_F(ControllerTest, MembersServeOrRefuseByStateAsTheTableSays) {
    Held held{controller()};
    Recorder events;
    events.advise(held.c.get());
    setDwell(held.c.get(), 20);
    EXPECT_EQ(differences(held, Idle), std::vector<std::string>{});
    held.letGo(); // a start needs the detector and the analyser free

    // A run whose read fails leaves its recovery file; the inquiry and the resumed run are
    // met with every accessory held, as only they allow.
    m_electronics.sim().command("fault sample-pipe-error@" +
                                std::to_string(m_electronics.sim().reads() + 30));
    ASSERT_EQ(held.c->BeginScannedAccumulation(2, 3, Points, 80, 12, 1), S_OK) << lastError();
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnScanDetectorFailure") == 1; }));
    m_electronics.sim().command("clear");
    held.take();
    std::vector<std::string> inquiry{"not raised"};
    events.handlers["OnRecoveryFileFound"] = [&](com::EventArgs& args) {
        inquiry = differences(held, Inquiry);
        args.setResult(com::Variant(true));
    };
    ASSERT_EQ(held.c->CheckForRecoverableDataAccumulation(), S_OK) << lastError();
    EXPECT_EQ(inquiry, std::vector<std::string>{});
    ASSERT_EQ(held.c->ResumeRecoverableAccumulation(), S_OK) << lastError();
    ASSERT_EQ(held.c->PauseDataAccumulation(VARIANT_TRUE), S_OK) << lastError();
    EXPECT_EQ(differences(held, Accumulating), std::vector<std::string>{});
    EnumAcquisitionMode mode{};
    held.c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeNone) << "the table's last row aborted the run";
}

TEST_F(ControllerTest, AccessoriesAreHandedOutToOneHolderAtATime) {
    const auto c = controller();
    com::ComPtr<IAnalyzer> analyzer, again;
    ASSERT_EQ(c->GetAnalyzer(analyzer.put()), S_OK);
    EXPECT_EQ(c->GetAnalyzer(again.put()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Energy Analyzer Locked/Busy");
    EXPECT_EQ(c->GetAnalyzer(nullptr), E_POINTER);
    com::ComPtr<ISpectrometerController> notOffered;
    EXPECT_EQ(analyzer->QueryInterface(ISpectrometerController::uuid, notOffered.putVoid()),
              E_NOINTERFACE);
    EXPECT_EQ(notOffered, nullptr);
    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(analyzer->QueryInterface(ISupportErrorInfo::uuid, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IAnalyzer::uuid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDetector::uuid), S_FALSE);
    support = nullptr;
    analyzer = nullptr;
    EXPECT_EQ(c->GetAnalyzer(again.put()), S_OK) << "released, it is handed out again";

    // An offline merge calculator of another resolution leaves the analyser's energies alone.
    double v0 = 0, after = 0;
    ASSERT_EQ(again->CalculateV0(500, &v0), S_OK);
    {
        const auto calculator =
            com::createInstance<IMergeCalculator>("VeltroController.MergeCalculator");
        com::SafeArray coefficients(VT_R8, 0, 3);
        {
            const com::SafeArrayData<double> data(coefficients.get());
            data[2] = 0.1;
        }
        ASSERT_EQ(calculator->Initialize(coefficients.get(), 0, 100, 12.8), S_OK) << lastError();
    }
    ASSERT_EQ(again->CalculateV0(500, &after), S_OK);
    EXPECT_EQ(after, v0);

    VARIANT_BOOL valid = VARIANT_FALSE;
    again->QueryResolution(4, &valid);
    EXPECT_EQ(valid, VARIANT_TRUE);
    again->QueryResolution(5, &valid);
    EXPECT_EQ(valid, VARIANT_FALSE);
    double pass = 0;
    EXPECT_EQ(again->GetPassEnergy(5, &pass), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "GetPassEnergy: 0<=res<=4");
    com::ComPtr<IXRaySource> xray;
    ASSERT_EQ(c->GetXRaySource(xray.put()), S_OK);
    xray->QuerySpot(9, &valid);
    EXPECT_EQ(valid, VARIANT_FALSE);
    EXPECT_EQ(xray->put_SpotSize(EnumSpotSize(9)), E_INVALIDARG);
    com::ComPtr<IDetector> detector;
    ASSERT_EQ(c->GetDetector(detector.put()), S_OK);
    EXPECT_EQ(detector->put_DwellTime(0), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Dwell Time must be greater than zero");
    EXPECT_EQ(detector->put_DwellTime(1), S_OK);
    com::ComPtr<IInterlock> interlock;
    ASSERT_EQ(c->GetInterlock(interlock.put()), S_OK);
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(interlock->put_InterlockOn(VARIANT_TRUE), S_OK) << "taken, without effect";
    EXPECT_EQ(interlock->get_InterlockOn(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE) << "there is no interlock: it reads false after being set";

    // The coefficient sets of the five resolutions: three coefficients, the first index 1.
    com::ComPtr<IDetectorCoefficientCollection> sets;
    ASSERT_EQ(c->get_DetectorCoefficientCollection(sets.put()), S_OK);
    com::Variant item;
    EXPECT_EQ(sets->get_Item(5, &item), E_INVALIDARG);
    EXPECT_EQ(sets->get_Item(-1, &item), E_INVALIDARG);
    ASSERT_EQ(sets->get_Item(2, &item), S_OK);
    com::ComPtr<IDetectorCoefficients> set;
    ASSERT_EQ(item.pdispVal->QueryInterface(IDetectorCoefficients::uuid, set.putVoid()), S_OK);
    LONG resolution = -1;
    set->get_resolution(&resolution);
    EXPECT_EQ(resolution, 2);
    com::SafeArray two(VT_R8, 0, 2);
    com::Variant twoValues = com::Variant::fromArray(two.detach());
    EXPECT_EQ(set->put_Coefficients(twoValues), E_INVALIDARG);
    EXPECT_EQ(set->put_Coefficients(com::Variant("abc")), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "IDetectorCoefficients: expecting an array of real numbers");
    com::SafeArray three(VT_R8, 0, 3);
    {
        const com::SafeArrayData<double> data(three.get());
        data[0] = 1e-7;
        data[1] = 0.02;
        data[2] = 0.03;
    }
    ASSERT_EQ(set->put_Coefficients(com::Variant::fromArray(three.detach())), S_OK) << lastError();
    com::Variant back;
    ASSERT_EQ(set->get_Coefficients(&back), S_OK);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_R8);
    LONG lower = 0;
    SafeArrayGetLBound(back.parray, 1, &lower);
    EXPECT_EQ(lower, 1);
    const com::SafeArrayData<double> data(back.parray);
    EXPECT_EQ(data[0], 1e-7);
    EXPECT_EQ(data[2], 0.03);
}

TEST_F(ControllerTest, SingleReadsRaiseOnReadCompleteWithTheirIds) {
    const auto c = controller();
    Recorder events;
    com::ComPtr<IDetector> detector;
    ASSERT_EQ(c->GetDetector(detector.put()), S_OK);
    std::vector<std::pair<LONG, int64_t>> reads; // result code, total counts
    std::vector<LONG> ids;
    events.handlers["OnReadComplete"] = [&](com::EventArgs& args) {
        const com::Variant buffer = args[1];
        reads.emplace_back(args[0].toLong(), totalOf(elementsOf(buffer.parray)));
        EXPECT_EQ(elementsOf(buffer.parray).size(), 128u);
        EXPECT_EQ(args[2].toLong(), ids.back());
        if (ids.size() < 3) { // the next read, started from the handler itself
            LONG id = 0;
            EXPECT_EQ(detector->ReadData(&id), S_OK) << lastError();
            ids.push_back(id);
        }
    };
    events.advise(c.get());
    detector->put_DwellTime(20);
    com::ComPtr<IXRaySource> xrays;
    ASSERT_EQ(c->GetXRaySource(xrays.put()), S_OK);
    xrays->put_XRayActive(VARIANT_TRUE);
    LONG before = -1;
    c->get_ScanCount(&before);
    EXPECT_EQ(before, 0);
    LONG first = 0;
    ASSERT_EQ(detector->ReadData(&first), S_OK) << lastError();
    ids.push_back(first);
    ASSERT_TRUE(pumpUntil([&] { return reads.size() == 3; }));
    EXPECT_EQ(ids, (std::vector<LONG>{before + 1, before + 2, before + 3}));
    EXPECT_EQ(events.log, (std::vector<std::string>{"OnReadComplete 0", "OnReadComplete 0",
                                                    "OnReadComplete 0"}));
    EXPECT_GT(reads[0].second, 0);
    LONG count = 0;
    c->get_ScanCount(&count);
    EXPECT_EQ(count, 3);

    m_electronics.sim().command("fault sample-pipe-error@" +
                                std::to_string(m_electronics.sim().reads() + 1));
    LONG id = 0;
    ASSERT_EQ(detector->ReadData(&id), S_OK);
    ids.push_back(id);
    ASSERT_TRUE(pumpUntil([&] { return reads.size() == 4; }));
    EXPECT_EQ(reads[3], (std::pair<LONG, int64_t>{LONG(E_UNEXPECTED), 0}));
    LONG rate = -1;
    c->get_CountRate(&rate);
    EXPECT_EQ(rate, 0) << "the idle detector reports none";
}

TEST_F(ControllerTest, FiveSinksAtMostAndEveryOneHearsEachEventInTurn) {
    const auto c = controller();
    std::vector<std::unique_ptr<Recorder>> sinks;
    std::vector<std::string> heard;
    for (int i = 0; i < 5; ++i) {
        sinks.push_back(std::make_unique<Recorder>(std::to_string(i)));
        sinks.back()->handlers["OnSpectrumComplete"] = [&heard, i](com::EventArgs&) {
            heard.push_back("complete " + std::to_string(i));
        };
        sinks.back()->handlers["OnReturnToIdle"] = [&heard, i](com::EventArgs&) {
            heard.push_back("idle " + std::to_string(i));
        };
        sinks.back()->advise(c.get());
    }
    Recorder sixth;
    try {
        sixth.advise(c.get());
        ADD_FAILURE() << "the sixth place does not exist";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), CONNECT_E_ADVISELIMIT);
    }
    sinks[3]->unadvise();
    sixth.advise(c.get()); // the freed place

    setDwell(c.get(), 20);
    ASSERT_EQ(c->BeginScannedAccumulation(2, 1, 40, 82, 4, 1), S_OK) << lastError();
    ASSERT_TRUE(pumpUntil([&] { return sixth.count("OnReturnToIdle") == 1; }));
    EXPECT_EQ(heard,
              (std::vector<std::string>{"complete 0", "complete 1", "complete 2", "complete 4",
                                        "idle 0", "idle 1", "idle 2", "idle 4"}));
    EXPECT_EQ(sixth.log, (std::vector<std::string>{"OnHalfScanComplete 1", "OnSpectrumComplete",
                                                   "OnReturnToIdle"}));
    EXPECT_TRUE(sinks[3]->log.empty());

    com::ComPtr<IProvideClassInfo2> info;
    ASSERT_EQ(c->QueryInterface(IProvideClassInfo2::uuid, info.putVoid()), S_OK);
    GUID source{};
    ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIDetectorEvents::uuid);
}

// What the loaded server's DllCanUnloadNow answers now.
HRESULT canUnload() {
    void* module = dlopen((testsupport::binDir() / ServerModule).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(module, nullptr);
    if (!module)
        return E_FAIL;
    const auto probe = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllCanUnloadNow"));
    const HRESULT hr = probe();
    dlclose(module);
    return hr;
}

TEST_F(ControllerTest, TheControllerLivesWithTheModuleAndIsMadeAgainAfterAnUnload) {
    auto first = controller();
    auto second = controller();
    EXPECT_EQ(first.get(), second.get()) << "one controller per process";
    com::ComPtr<IAnalyzer> analyzer;
    ASSERT_EQ(first->GetAnalyzer(analyzer.put()), S_OK);
    Recorder events;
    events.advise(first.get());
    com::ComPtr<IDetector> detector;
    ASSERT_EQ(first->GetDetector(detector.put()), S_OK);
    LONG id = 0;
    ASSERT_EQ(detector->ReadData(&id), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReadComplete") == 1; }));
    detector = nullptr;
    first = nullptr;
    second = nullptr;

    EXPECT_EQ(canUnload(), S_FALSE) << "a client holding only an accessory keeps the module";
    analyzer = nullptr;
    EXPECT_EQ(canUnload(), S_FALSE) << "nor a connected sink's point is held by a client";
    events.unadvise();
    EXPECT_EQ(canUnload(), S_OK) << "the controller went with the module";

    // Made again: its creation ran once more, so its read counter starts from nothing.
    const auto again = controller();
    LONG count = -1;
    again->get_ScanCount(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(ControllerTest, UnregistrationRemovesTheClassesAndKeepsTheTypeLibrary) {
    void* module = dlopen((testsupport::binDir() / ServerModule).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    const auto unregister = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllUnregisterServer"));
    const auto registered = [](const std::string& path) {
        reg::Key key;
        return key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
    };
    const char* progIds[] = {"VeltroController.SpectrometerController",
                             "VeltroController.SpectrometerConfigurator",
                             "VeltroController.Collection",
                             "VeltroController.DriverManager",
                             "VeltroController.MergeCalculator",
                             "VeltroController.ConvergenceCalculator"};
    for (const char* progId : progIds)
        EXPECT_TRUE(registered(std::string(progId) + "\\CLSID")) << progId;
    EXPECT_TRUE(registered("CLSID\\{BB3F7D90-51AC-11D2-9B85-00009410E74A}\\InprocServer32"));
    ASSERT_EQ(unregister(), S_OK);
    dlclose(module);
    for (const char* progId : progIds)
        EXPECT_FALSE(registered(progId)) << progId;
    EXPECT_FALSE(registered("CLSID\\{BB3F7D90-51AC-11D2-9B85-00009410E74A}"));
    EXPECT_TRUE(registered("TypeLib\\{BB3F7D77-51AC-11D2-9B85-00009410E74A}"));
}

// The names of a member as its type information gives them.
std::vector<std::string> namesOf(ITypeInfo* info, MEMBERID id) {
    BSTR names[16] = {};
    UINT count = 0;
    EXPECT_EQ(info->GetNames(id, names, 16, &count), S_OK);
    std::vector<std::string> texts;
    for (UINT i = 0; i < count; ++i)
        texts.push_back(com::toUtf8(com::Bstr::attach(names[i]).view()));
    return texts;
}

// The function of that name in the type information, with its parameter types.
struct Function {
    MEMBERID id = com::MEMBERID_NIL;
    com::INVOKEKIND kind{};
    std::vector<VARTYPE> params;
    SHORT optional = 0;
    VARTYPE result = VT_EMPTY;
};

Function functionOf(ITypeInfo* info, const std::string& name, com::INVOKEKIND kind) {
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    Function found;
    for (UINT i = 0; attr && i < attr->cFuncs; ++i) {
        FUNCDESC* desc = nullptr;
        EXPECT_EQ(info->GetFuncDesc(i, &desc), S_OK);
        if (desc && desc->invkind == kind && namesOf(info, desc->memid).at(0) == name) {
            found.id = desc->memid;
            found.kind = desc->invkind;
            for (SHORT p = 0; p < desc->cParams; ++p)
                found.params.push_back(desc->lprgelemdescParam[p].tdesc.vt);
            found.optional = desc->cParamsOpt;
            found.result = desc->elemdescFunc.tdesc.vt;
        }
        info->ReleaseFuncDesc(desc);
    }
    info->ReleaseTypeAttr(attr);
    return found;
}

TEST_F(ControllerTest, EveryServerDescribesItsInterfacesThroughTypeInformation) {
    const auto c = controller();
    // Every class of the server: its default interface's type information, each function found
    // again by name through the object's own GetIDsOfNames.
    for (const char* progId : {ControllerProgId, "VeltroController.SpectrometerConfigurator",
                               "VeltroController.DriverManager", "VeltroController.MergeCalculator",
                               "VeltroController.ConvergenceCalculator"}) {
        SCOPED_TRACE(progId);
        const auto object = com::createInstance<IDispatch>(progId);
        UINT count = 0;
        ASSERT_EQ(object->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        com::ComPtr<ITypeInfo> info;
        ASSERT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
        ASSERT_TRUE(info);
        EXPECT_EQ(object->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);
        ASSERT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, com::TKIND_DISPATCH);
        EXPECT_NE(attr->wTypeFlags & com::TYPEFLAG_FDUAL, 0);
        EXPECT_GT(attr->cFuncs, 0);
        for (UINT i = 0; i < attr->cFuncs; ++i) {
            FUNCDESC* desc = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
            const std::vector<std::string> names = namesOf(info.get(), desc->memid);
            ASSERT_FALSE(names.empty());
            const com::Bstr name(names[0]);
            LPOLESTR text[] = {name.get()};
            DISPID id = 0;
            EXPECT_EQ(object->GetIDsOfNames(IID_NULL, text, 1, 0, &id), S_OK) << names[0];
            EXPECT_EQ(id, desc->memid) << names[0];
            MEMBERID again = 0;
            EXPECT_EQ(info->GetIDsOfNames(text, 1, &again), S_OK);
            EXPECT_EQ(again, desc->memid);
            info->ReleaseFuncDesc(desc);
        }
        info->ReleaseTypeAttr(attr);
    }

    com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(c->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, ISpectrometerController::uuid);
    EXPECT_EQ(attr->cFuncs, WORD(ISpectrometerController::info().members.size()));
    info->ReleaseTypeAttr(attr);
    BSTR name = nullptr, help = nullptr;
    ASSERT_EQ(info->GetDocumentation(com::MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(name).view()), "ISpectrometerController");
    com::Bstr::attach(help);

    // A method: its parameters by name and type, the outputs by reference.
    const Function begin = functionOf(info.get(), "BeginUnscannedAccumulation", com::INVOKE_FUNC);
    EXPECT_EQ(begin.id, 16);
    EXPECT_EQ(begin.params, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_I4, VT_R8, VT_BYREF | VT_R8,
                                                  VT_BYREF | VT_R8, VT_BYREF | VT_I4}));
    EXPECT_EQ(begin.result, VT_VOID);
    EXPECT_EQ(
        namesOf(info.get(), 16),
        (std::vector<std::string>{"BeginUnscannedAccumulation", "CorrectionFlags", "resolution",
                                  "nreads", "centerbe", "Stepsize", "Lowbe", "npts"}));
    const com::Bstr method("BeginUnscannedAccumulation"), parameter("centerbe");
    LPOLESTR texts[] = {method.get(), parameter.get()};
    MEMBERID ids[2] = {};
    ASSERT_EQ(info->GetIDsOfNames(texts, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 16);
    EXPECT_EQ(ids[1], 3) << "the fourth parameter";
    // A property: its result is the call's result, not a parameter.
    const Function points = functionOf(info.get(), "PointsInSpectrum", com::INVOKE_PROPERTYGET);
    EXPECT_EQ(points.id, 23);
    EXPECT_TRUE(points.params.empty());
    EXPECT_EQ(points.result, VT_I4);
    EXPECT_EQ(namesOf(info.get(), 23), std::vector<std::string>{"PointsInSpectrum"});
    // The type information calls the member on the object it is given.
    VARIANT dwell{};
    DISPPARAMS none{};
    ASSERT_EQ(info->Invoke(static_cast<ISpectrometerController*>(c.get()), 7, DISPATCH_PROPERTYGET,
                           &none, &dwell, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(dwell.vt, VT_I4);
    EXPECT_EQ(dwell.lVal, 200);

    // An accessory's interface.
    com::ComPtr<IAnalyzer> analyzer;
    ASSERT_EQ(c->GetAnalyzer(analyzer.put()), S_OK);
    com::ComPtr<ITypeInfo> analyzerInfo;
    ASSERT_EQ(analyzer->GetTypeInfo(0, 0, analyzerInfo.put()), S_OK);
    const Function energy =
        functionOf(analyzerInfo.get(), "AnalyzerEnergy", com::INVOKE_PROPERTYPUT);
    EXPECT_EQ(energy.id, 3);
    EXPECT_EQ(energy.params, std::vector<VARTYPE>{VT_R8});
    const Function pass = functionOf(analyzerInfo.get(), "GetPassEnergy", com::INVOKE_FUNC);
    EXPECT_EQ(pass.params, std::vector<VARTYPE>{VT_I4});
    EXPECT_EQ(pass.result, VT_R8);
    analyzerInfo = nullptr;
    analyzer = nullptr;

    // The class: its default interface and its default source, the events with their types.
    com::ComPtr<IProvideClassInfo2> provider;
    ASSERT_EQ(c->QueryInterface(IProvideClassInfo2::uuid, provider.putVoid()), S_OK);
    com::ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(provider->GetClassInfo(coclass.put()), S_OK);
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, com::TKIND_COCLASS);
    EXPECT_EQ(attr->guid, CLSID_SpectrometerController);
    EXPECT_EQ(attr->cImplTypes, 2);
    coclass->ReleaseTypeAttr(attr);
    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE);
    for (const auto& [index, iid] :
         {std::pair(0u, ISpectrometerController::uuid), std::pair(1u, DIDetectorEvents::uuid)}) {
        HREFTYPE ref = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(index, &ref), S_OK);
        com::ComPtr<ITypeInfo> implemented;
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, implemented.put()), S_OK);
        ASSERT_EQ(implemented->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, iid);
        implemented->ReleaseTypeAttr(attr);
        if (index == 1) {
            const Function read = functionOf(implemented.get(), "OnReadComplete", com::INVOKE_FUNC);
            EXPECT_EQ(read.id, 1);
            EXPECT_EQ(read.params, (std::vector<VARTYPE>{VT_I4, VT_BYREF | VT_SAFEARRAY, VT_I4}));
            EXPECT_EQ(
                namesOf(implemented.get(), 1),
                (std::vector<std::string>{"OnReadComplete", "ResultCode", "Buffer", "ReadID"}));
        }
    }
}

// A client that keeps only the type information of an object keeps the server's module, whose
// tables it describes.
TEST_F(ControllerTest, TypeInformationKeepsTheModuleLoaded) {
    auto configurator = com::createInstance<IDispatch>("VeltroController.SpectrometerConfigurator");
    com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(configurator->GetTypeInfo(0, 0, info.put()), S_OK);
    configurator = nullptr;
    EXPECT_EQ(canUnload(), S_FALSE);
    BSTR name = nullptr;
    ASSERT_EQ(info->GetDocumentation(com::MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(name).view()), "ISpectrometerConfigurator");
    info = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
}

} // namespace
