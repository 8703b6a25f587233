#include "Viewer/graph/GraphObjects.h"

#include "Viewer/ViewerState.h"

#include <strings.h>

namespace viewer {

com::ComPtr<IDispatch> MakeGraphObject(const std::string& className) {
    struct Entry {
        const char* name;
        com::ComPtr<IDispatch> (*make)();
    };
    static constexpr Entry classes[] = {
        {"Spectrum", &CreateSpectrumObject},
        {"BackGround", &CreateBackGroundObject},
        {"peakobj", &CreatePeakObject},
        {"Gtext", &CreateGtextObject},
        {"Marker", &CreateMarkerObject},
        {"Tracker", &CreateTrackerObject},
        {"ChartLink", &CreateChartLinkObject},
        {"Dlink", &CreateDlinkObject},
        {"EndMark", &CreateEndMarkObject},
        {"Endmarkdef", &CreateEndmarkdefObject},
        {"DataMark", &CreateDataMarkObject},
        {"MarkDef", &CreateMarkDefObject},
        {"ViewModeLogic", &CreateViewModeLogicObject},
        {"ZoomMode", &CreateZoomModeObject},
        {"AreaMode", &CreateAreaModeObject},
        {"PeakMode", &CreatePeakModeObject},
        {"SubBkgrndMode", &CreateSubBkgrndModeObject},
        {"IntegrateMode", &CreateIntegrateModeObject},
        {"DifferentiateMode", &CreateDifferentiateModeObject},
        {"SmoothMode", &CreateSmoothModeObject},
        {"SubSatelliteMode", &CreateSubSatelliteModeObject},
        {"AddSpecMode", &CreateAddSpecModeObject},
        {"SubSpecMode", &CreateSubSpecModeObject},
        {"ToolKit", &CreateToolKitObject},
        {"SpectrumToolPref", &CreateSpectrumToolPrefObject},
    };
    for (const Entry& entry : classes)
        if (strcasecmp(entry.name, className.c_str()) == 0)
            return entry.make();
    return {};
}

} // namespace viewer
