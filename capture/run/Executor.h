// The acquisition executor of the capture program: the main window's (MoldedMain's) members that
// run a recipe on the instrument. The run loop RunScan reads a recipe's rows and carries out each
// by its function type: region rows through the region runners, which start an accumulation on
// the run's own spectrometer controller and return; instrument, flow and position-table rows
// itself. The 200 ms polls of the main window's timers stream the counts into the spectrum view
// and end each region; the run loop waits for that with the user interface running. One
// executor per main window, on its user-interface thread. It reaches the main window through
// executorHost() and mainWindow(), the run flags through runState() and stageState().
//
// The members live in files by concern: ExecutorRunLoop.cpp (the run loop and the flow rows),
// ExecutorInstrumentRows.cpp, ExecutorPositions.cpp (position-table rows, position lists and
// stage limits), ExecutorRegions.cpp (the scanned, unscanned and survey runners and IO control),
// ExecutorHiRes.cpp (ResHi and HiSen), ExecutorDepthProfile.cpp, ExecutorAccumulation.cpp
// (controller, start, stop, abort, events), ExecutorRowSettings.cpp, ExecutorEtch.cpp,
// ExecutorPolls.cpp (the unscanned and scanned polls) and ExecutorRegionTest.cpp.
#pragma once

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "capture/globals/PollTimer.h"
#include "capture/run/LoopCls.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/com/Variant.h"
#include "platform/ui/Event.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dao {
class Database;
class Recordset;
} // namespace dao

namespace capture::run {

// A row's parameter names (Sparm) or values (vParm): positions 1 to 20, position 0 unused; an
// empty text where the row holds nothing.
using RowParameters = std::array<std::string, 21>;

// Error numbers of the executor's refusals; their texts name the recipe line.
inline constexpr int32_t errBadValue = 10005;
inline constexpr int32_t errMissingScans = 10006; // also a setting refused during a scan
inline constexpr int32_t errNotTimeOrScans = 10007;
inline constexpr int32_t errOutOfRange = 10008;
inline constexpr int32_t errMissingParameter = 10009;
inline constexpr int32_t errPositionKey = 10010;

// Colours the etch shows on the motion panel's Motors button.
inline constexpr int32_t MotorsButtonYellow = 0x0000FFFF;
inline constexpr int32_t MotorsButtonGreen = 0x0000FF00;

class Executor {
public:
    Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;
    ~Executor();

    // ----- the run loop (recipe interpreter)
    void RunScan(const std::string& dbpath, const std::string& pname, const std::string& sName,
                 int32_t frec, bool reinterant, bool RunOneLine);

    // ----- region runners, each with the recipe-row record positioned on its row
    void ExIOcontrol(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);
    void ExUnscnned(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);
    void Exscnned(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);
    void EXSurvey(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);
    void ExHiRes(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);
    void ExHiSen(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);
    void ExDepthProfile(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);

    // ----- row settings
    static int16_t GetParmIndex(const RowParameters& Sparm, const std::string& Parm);
    void DoFunc(dao::Recordset& rs, const std::string& aSparm, const std::string& avParm,
                RowParameters& Sparm, RowParameters& vParm);
    void SetXray(dao::Recordset& rs, const std::string& rayvalue);
    void SetAperture(dao::Recordset& rs, const std::string& apetureValue);
    void setFloodGun(const com::Variant& GunState);
    void setIONGun(const com::Variant& GunState);
    static int16_t SpotListIndex(const std::string& spot);

    // ----- the run's controller: creation, start, stop, abort, failure
    void InitSpectrometer();
    void RunScanned(bool isdither, bool isHL, bool issig, double lowbe, double ww, int32_t nscans,
                    int32_t res, double EvStep);
    int16_t RunNonScanned(bool isdither, bool isHL, bool issig, double cbe, int32_t nscans,
                          int32_t res, double& chnwth, double& actlbe, int32_t& npts);
    void AbortScan();
    void SpecConnectionFail();
    // The controller's events, as the main window handles them.
    void spectrometer_OnHalfScanComplete(int32_t HalfScanCount, const com::Variant& Buffer = {});
    void spectrometer_OnSpectrumComplete() {}
    void spectrometer_OnScanDetectorFailure();

    // ----- etching; returns the seconds the ion gun actually etched
    double doEtch(const com::Variant& etchtime, const com::Variant& rotate, int16_t ccyle);

    // ----- position lists and stage limits
    // The positions of a list, from element 1; element 1 is -1 when the list was refused.
    std::vector<int32_t> ParsePositionList(std::string& spec, int32_t& count);
    void CheckStageLimits(bool clearAxes, bool clearReport);
    void ShowMotionControlPnl(bool show);

    // ----- region test and transfer to the recipe row
    void TestRegn_Click();
    std::string TestRegionOnPanel(int32_t row, int32_t& col);
    void UpdateMRSRgn_Click();
    void UpdateMRS();
    bool TransferPanelToRow(int32_t row);

    // ----- the main window's timers; the process's timer driver runs them
    PollTimer& UnScannedtimer() { return m_unScannedTimer; }
    PollTimer& ScannedTimer() { return m_scannedTimer; }
    PollTimer& EtchTimer() { return m_etchTimer; }
    // The etch timer's tag: the milliseconds of etching left, as text.
    const std::string& EtchTimerTag() const { return m_etchTag; }
    void SetEtchTimerTag(std::string tag) { m_etchTag = std::move(tag); }
    // Their ticks.
    void UnScannedtimer_Timer();
    void ScannedTimer_Timer();
    void EtchTimer_Timer();

    // ----- the public variables of the main window that belong to a run
    com::ComPtr<ISpectrometerController> spectrometer;
    com::ComPtr<IDetector> detector;
    com::ComPtr<IChargeCompensation> floodgun;
    com::ComPtr<IXRaySource> xraysource;
    com::ComPtr<IIonGun> iongun;
    com::ComPtr<IAnalyzer> analyzer;
    com::ComPtr<IAperture> Aperture;
    com::ComPtr<IInterlock> Interlock;
    com::ComPtr<IIPMotorController> glb_Motors;
    // The region's scans (or reads), which the polls compare with the controller's counts.
    double nscans = 0;
    int32_t TotalDwell = 0;
    DATE ElapseTime = 0;
    DATE TimeEnd = 0;
    // CountsBuffer (DataBuffer): one element per point of the running accumulation, from 0.
    com::Variant CountsBuffer;

    // What ended the region being acquired, when it failed (empty: it did not).
    const std::string& regionFailure() const { return m_regionFailure; }

private:
    // The run loop's pieces (ExecutorRunLoop.cpp).
    struct Run;
    enum class RowEnd { Next, EndRun, AbortRun, ReturnNow };
    void runRows(Run& run);
    RowEnd dispatchRow(Run& run);
    void endSteps(Run& run);
    void abortSteps(Run& run, const std::string* error);
    void earlyReturn(Run& run);
    void waitForRegion();
    RowEnd bLoopRow(Run& run);
    // Instrument rows (ExecutorInstrumentRows.cpp).
    RowEnd ioSystemRow(Run& run);
    RowEnd neutralizerRow(Run& run);
    RowEnd etchRow(Run& run);
    // Position-table rows (ExecutorPositions.cpp).
    RowEnd positionTableRow(Run& run);

    // Region runners' shared steps (ExecutorRegions.cpp, ExecutorHiRes.cpp).
    struct RegionSetup;
    void highResolution(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm, bool hiSen);
    void readRegionConfiguration(RegionSetup& setup);
    void applyRowSettings(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm,
                          const char* parameterList);
    com::ComPtr<IDispatch> view();
    void takeDetector(bool abortFirst);
    void startCountsBuffer();
    void startScannedPoll();
    void regionStarted(double seconds);
    void regionStartFailed(const std::exception& e);
    void regionStartFailed(const std::string& reason);

    // Region end (ExecutorPolls.cpp).
    void endUnscannedRegion();
    void endScannedRegion();
    void markRegionFailed(const std::string& reason);
    void saveInPlace(bool appendOnly);
    void saveHalfScan(IDispatch* pgraph, int32_t halfScans);

    // Depth profile (ExecutorDepthProfile.cpp).
    struct DepthProfile;
    enum class RegionEnd { Next, Return };
    RegionEnd depthProfileRegion(DepthProfile& profile, dao::Recordset& entry);
    void depthProfileOverlays();
    void hideDocumentSpectra();

    // Etch (ExecutorEtch.cpp).
    struct Rotation;
    void stopRotation(Rotation& rotation);

    // Events of the run's controller.
    void adviseControllerEvents();

    PollTimer m_unScannedTimer{"UnScannedtimer", 200};
    PollTimer m_scannedTimer{"ScannedTimer"};
    PollTimer m_etchTimer{"EtchTimer", 200};
    ui::Subscription m_unScannedTick;
    ui::Subscription m_scannedTick;
    ui::Subscription m_etchTick;
    std::string m_etchTag;

    // Kept between calls: set while the last entry of a position list runs.
    bool m_positionListAtEnd = false;
    int32_t m_positionNumber = 0;
    // The base experiment of the names the position rows gave, for each name they gave.
    std::vector<std::pair<std::string, std::string>> m_positionNames;
    // CheckStageLimits: the axes found on a limit last, and the run's report.
    std::string m_limitAxes;
    std::string m_limitReport;

    // The polls' guards and the scanned poll's last saved half-scan count.
    bool m_unscannedPollBusy = false;
    bool m_scannedPollBusy = false;
    int32_t m_lastSavedScan = 0;
    // The spectrum as the controller reported it at the end of a half scan (a copy of the
    // event's array), and that half scan's number: what the save after it stores.
    com::Variant m_halfScanSpectrum;
    int32_t m_halfScanNumber = -1;
    std::string m_regionFailure;

    std::shared_ptr<dao::Recordset> m_scanTableRecordset;
    // The database whose recipe row is being carried out (the run loop's).
    std::shared_ptr<dao::Database> m_rowDatabase;
    com::ComPtr<com::EventSink> m_controllerEvents;
    com::Connection m_controllerConnection;
};

} // namespace capture::run
