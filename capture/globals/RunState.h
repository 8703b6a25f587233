// The run state of the capture program: the flags and names that the recipe run, its polls and
// timers, the control panel, the motion panel and the main window meet through (set at one place,
// tested at another, no lock: everything runs on the user-interface thread). One copy per
// process, for the life of the program; a test that changes it puts it back (ScopedRunState).
// The stage state is here too; the stage room reads and writes it (capture/stage/StageState.h).
#pragma once

#include <cstdint>
#include <string>

namespace capture {

struct RunState {
    // A region accumulation runs: set once a runner has started it, cleared when the region ends.
    bool ScanningFlag = false;
    // A stop was requested (stop and abort buttons, the run itself); cleared when a run starts.
    bool StopRequestFlag = false;
    // The spectrometer's connection failed in this run; region runners then start nothing.
    bool ConnectionFailed = false;
    // The Pause button is down (PauseFlag).
    bool PauseRequested = false;
    // A run, nested runs too, is under way.
    bool RunInProgress = false;
    // A Depth Profile row runs; a stop then waits for the end of its cycle (StopAtCycleEnd).
    bool DepthProfileActive = false;
    bool StopAfterCycle = false;
    // The last half-scan count the run's controller reported (HalfScansDone); -1 after a region.
    int32_t LastHalfScanCount = -1;
    // The scans of the running region were given as a time (the recipe grid sets it).
    bool nscansFncTis = false;
    // Etch seconds typed into the running depth-profile row (0: no change).
    double AdjEtchSec = 0;

    // Names taken when a run starts (RunProject, RunExperiment, RunDescription, RunUser), the
    // recipe the start button chose, and the recipe the run loop executes (ActiveRecipeName).
    std::string RunProjectName;
    std::string RunExperimentName;
    std::string RunDescription;
    std::string RunUser;
    std::string RunRecipeName;
    std::string ActiveRecipeName;
    // The stage position a position-table row runs: its label in front of each new spectrum's
    // tag, and "POS" + the row's Sort; empty otherwise.
    std::string PositionLabel;
    std::string PositionTag;
};

struct StageState {
    std::string strInterfaceType = "None"; // "None", "HPIB" or "6K4"
    bool flgXInstalled = false;
    bool flgYInstalled = false;
    bool flgZInstalled = false;
    bool flgRInstalled = false;
    bool flgXYZInstalled = false; // any of X, Y, Z
    bool flgMotorsOn = false;     // the drives are on
    double dRStepsPerRev = 25000; // motor steps of one R revolution
    std::string strTiltMode = "TLT1";
    // Positions the motion panel showed last.
    double dPosX = 0, dPosY = 0, dPosZ = 0, dPosR = 0;
};

RunState& runState();
StageState& stageState();

// The current X-ray spot controller type, 0 to 4 (the X-ray source table's glb_SpotType).
int32_t& glb_SpotType();

// Puts the run state back to what it was when it was made (tests).
class ScopedRunState {
public:
    ScopedRunState() : m_run(runState()) {}
    ScopedRunState(const ScopedRunState&) = delete;
    ScopedRunState& operator=(const ScopedRunState&) = delete;
    ~ScopedRunState() { runState() = m_run; }

private:
    RunState m_run;
};

} // namespace capture
