// The viewer library's process-wide state: one value per process, shared by every view control,
// document panel and composition table of the library. A second view control that loads replaces
// the program database and the colours of the first. Tests start from a fresh state with
// ResetViewerState.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace dao {
class Database;
}

namespace viewer {

class ElementList;
class ResampleForm;
class ToolParameters;

// Makes a new graph object of the library by its class name ("Spectrum", "BackGround",
// "peakobj", "Gtext", "Dlink"); null when the class is unknown.
using GraphObjectMaker = std::function<com::ComPtr<IDispatch>(const std::string& className)>;

// The library's own maker: the graph classes by name without regard to case (GraphObjects.h).
com::ComPtr<IDispatch> MakeGraphObject(const std::string& className);

struct ViewerState {
    std::shared_ptr<dao::Database> GProgramDB;
    int32_t GBackColor = 65535;   // composition-group backgrounds
    int32_t GPeakColor = 255;     // fitted peaks
    int16_t GAxisInc[2] = {0, 0}; // left and bottom axis increments
    int16_t GHotspot = 8;         // hot-spot size in pixels
    bool GShowMarkers = true;
    // The window the zoom toggle restores: bottom minimum, bottom maximum, left minimum, left
    // maximum; all 0 until a zoom was undone.
    double GZoomWindow[4] = {0, 0, 0, 0};
    com::ComPtr<IDispatch> GDataMark;      // the element line markers on show (ActiveDataMark)
    com::ComPtr<IDispatch> SharedEndMarks; // the one end-mark collection, made on first need
    GraphObjectMaker newGraphObject = MakeGraphObject;
    com::ComPtr<IDispatch> sharedDlink; // OmniraGlobals::SharedDlink
    // The document panel and the composition table that initialised last in the process.
    com::ComPtr<IDispatch> GDocCtl;
    com::ComPtr<IDispatch> GComptbl;
    // The library-internal SetViewer of the registered document panel and composition table: set
    // by each when it registers itself, called by the view control when it loads its properties.
    std::function<void(IDispatch* view)> docCtlSetViewer;
    std::function<void(IDispatch* view)> comptblSetViewer;
    // The document panel's collection of spectrum objects (made by its initialization, released
    // by its termination; nothing adds to it); the view hands it to its depth viewer.
    com::ComPtr<IDispatch> gSpectrumObjects;
    // Where the view control looks for the program folder; empty: the folder the library was
    // loaded from (tests point it at the build's program folder).
    std::string libraryFolder;
    // The default instances of the library's forms (modes/ElementList.h, modes/ResampleForm.h),
    // made on first use.
    std::shared_ptr<ElementList> elementList;
    std::shared_ptr<ResampleForm> resample;
    std::shared_ptr<ToolParameters> toolParameters;
    // Whether a form of another part of the library is loaded, by name (LibraryForm.h).
    std::function<bool(std::string_view name)> isFormLoaded;
    // Binds the depth-profile viewer form (frmDepthView) to the area mode entered, the view's
    // chart and the view, loading it without showing it; installed by the library's Qt part.
    std::function<void(IDispatch* mode, IDispatch* chart, IDispatch* view)> bindDepthView;
    // Shows an error raised while a chart painted once the event being handled has ended
    // (installed by the library's Qt part); unset, it is shown at once.
    std::function<void(std::exception_ptr error)> reportAfterPaint;
};

ViewerState& viewerState();
void ResetViewerState();

// A new graph object of that class through the state's maker; raises "ActiveX component can't
// create object" (429) when there is none or it knows no such class.
com::ComPtr<IDispatch> NewGraphObject(const std::string& className);

} // namespace viewer
