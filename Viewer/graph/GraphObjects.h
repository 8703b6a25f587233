// The graph classes of the library, each made with no members set. The view control and the
// library's routines reach them through viewer::NewGraphObject (ViewerState.h) by class name.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

namespace viewer {

com::ComPtr<IDispatch> CreateSpectrumObject();   // Spectrum.cpp
com::ComPtr<IDispatch> CreateBackGroundObject(); // BackGround.cpp
com::ComPtr<IDispatch> CreatePeakObject();       // peakobj.cpp
com::ComPtr<IDispatch> CreateGtextObject();      // Gtext.cpp
com::ComPtr<IDispatch> CreateMarkerObject();     // Marker.cpp
com::ComPtr<IDispatch> CreateTrackerObject();    // Tracker.cpp
com::ComPtr<IDispatch> CreateChartLinkObject();  // ChartLink.cpp
com::ComPtr<IDispatch> CreateDlinkObject();      // Dlink.cpp
com::ComPtr<IDispatch> CreateEndMarkObject();    // EndMark.cpp
com::ComPtr<IDispatch> CreateEndmarkdefObject(); // EndMark.cpp
com::ComPtr<IDispatch> CreateDataMarkObject();   // DataMark.cpp
com::ComPtr<IDispatch> CreateMarkDefObject();    // DataMark.cpp
// The interaction modes (modes/): null until built.
com::ComPtr<IDispatch> CreateViewModeLogicObject(); // modes/ViewModeLogic.cpp
com::ComPtr<IDispatch> CreateZoomModeObject();      // modes/ZoomMode.cpp
com::ComPtr<IDispatch> CreateAreaModeObject();      // modes/AreaMode.cpp
com::ComPtr<IDispatch> CreatePeakModeObject();      // modes/PeakMode.cpp
com::ComPtr<IDispatch> CreateSubBkgrndModeObject(); // modes/SubBkgrndMode.cpp
com::ComPtr<IDispatch> CreateIntegrateModeObject(); // the single-spectrum tool modes
com::ComPtr<IDispatch> CreateDifferentiateModeObject();
com::ComPtr<IDispatch> CreateSmoothModeObject();
com::ComPtr<IDispatch> CreateSubSatelliteModeObject();
com::ComPtr<IDispatch> CreateAddSpecModeObject(); // the two-spectrum tool modes
com::ComPtr<IDispatch> CreateSubSpecModeObject();
// The spectrum tools (toolkit/).
com::ComPtr<IDispatch> CreateToolKitObject();          // toolkit/ToolKit.cpp
com::ComPtr<IDispatch> CreateSpectrumToolPrefObject(); // toolkit/SpectrumToolPref.cpp

} // namespace viewer
