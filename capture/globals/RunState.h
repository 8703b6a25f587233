// The run state and the stage state of the capture program: the flags, names and buffers that
// the main window, the recipe run, the control panel and the stage windows share while the
// program runs, one copy each, held on the user-interface thread. The run's own objects (its
// controller, view and timers) belong to the main window; what is here is plain data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct RunState {
    // A region acquisition is running: set once a region runner has started its accumulation,
    // cleared by AbortScan when the region ends, is stopped or aborted.
    bool ScanningFlag = false;
    // A stop has been requested; cleared when a run starts.
    bool StopRequestFlag = false;
    // The spectrometer connection failed during the run; region runners start nothing.
    bool ConnectionFailed = false;
    bool PauseRequested = false;
    bool RunInProgress = false;
    bool DepthProfileActive = false;
    bool StopAfterCycle = false;
    int32_t LastHalfScanCount = 0;

    std::string RunProjectName;
    std::string RunExperimentName;
    std::string RunDescription;
    std::string RunRecipeName;
    // Label and tag of the stage position a position-table row runs, empty otherwise.
    std::string PositionLabel;
    std::string PositionTag;

    // One count per point of the running region, from index 0.
    std::vector<int32_t> CountsBuffer;
    // Names and values of the current recipe row's parameters, positions 1 to 20 (0 unused).
    std::array<std::string, 21> Sparm;
    std::array<std::string, 21> vParm;
};

struct StageState {
    std::string strInterfaceType; // "None", "HPIB" or "6K4"
    bool flgXInstalled = false;
    bool flgYInstalled = false;
    bool flgZInstalled = false;
    bool flgRInstalled = false;
    bool flgXYZInstalled = false;                      // any of X, Y, Z installed
    bool flgMotorsOn = false;                          // drives on
    double dRStepsPerRev = 0;                          // motor steps per revolution of R
    std::string strTiltMode;                           // "TLT1" to "TLT4"
    double dPosX = 0, dPosY = 0, dPosZ = 0, dPosR = 0; // positions last shown by the motion panel
};

// The process's copies.
RunState& runState();
StageState& stageState();

// The current X-ray spot controller type, 0 to 4 (the X-ray source table's glb_SpotType).
int32_t& glb_SpotType();

} // namespace capture
