// The tool engine (ToolKit) of one use of a spectrum tool: a tool mode makes one when it is
// entered, hands it the view, the chart and the document (some modes also the pop-up menu of the
// two-spectrum commands and the drag link), sets its mode code and releases it when it is left.
// Execute runs the tool of the code through the reduction server; every tool but the background
// subtraction places its result in the document as a new spectrum that becomes the view's
// current one (placeResult). Private to the library; the modes reach it late-bound.
//
// The engine's parts, one source file each:
//   ToolKit.cpp             members, keys, the pop-up menu, the shared result placement
//   ToolKitSatellite.cpp    satellite subtraction ("ST")
//   ToolKitSpectrumOps.cpp  integration, differentiation ("IS", "DS") and smoothing ("S")
//   ToolKitBackground.cpp   background subtraction in place ("SB")
//   ToolKitAddSubtract.cpp  addition and subtraction of two spectra ("AS", "SS"), resampling
//   ToolKitAlignment.cpp    the choice of the pair and the alignment steps
//   ToolKitSettings.cpp     saving and restoring the display settings (pdSpecSettings)
//   ToolKitMarkers.cpp      the three alignment markers: placing, drawing, hit test, dragging
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/toolkit/AlignMarker.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace viewer {

class ToolParameters;

class ToolKit : public TServerObject<_ToolKit, COCLASS_ToolKit> {
public:
    ToolKit();
    ~ToolKit();

    // ---- _ToolKit ------------------------------------------------------------------------------
    HRESULT Keydown(SHORT* KeyCode, SHORT* Shift, VARIANT* pVal) override;
    HRESULT Execute(VARIANT_BOOL* pVal) override;
    HRESULT GrossAlign(SHORT* ShiftType) override;
    HRESULT get_PrimarySpec(IDispatch** pVal) override;
    HRESULT put_PrimarySpec(IDispatch* newVal) override;
    HRESULT get_SecondarySpec(IDispatch** pVal) override;
    HRESULT put_SecondarySpec(IDispatch* newVal) override;
    HRESULT get_SecMarker(IDispatch** pVal) override;
    HRESULT put_SecMarker(IDispatch* newVal) override;
    HRESULT get_PriMarker(IDispatch** pVal) override;
    HRESULT put_PriMarker(IDispatch* newVal) override;
    HRESULT get_YMarker(IDispatch** pVal) override;
    HRESULT put_YMarker(IDispatch* newVal) override;
    HRESULT get_OverPriMarker(VARIANT_BOOL* pVal) override;
    HRESULT put_OverPriMarker(VARIANT_BOOL newVal) override;
    HRESULT get_OverSecMarker(VARIANT_BOOL* pVal) override;
    HRESULT put_OverSecMarker(VARIANT_BOOL newVal) override;
    HRESULT get_OverYMarker(VARIANT_BOOL* pVal) override;
    HRESULT put_OverYMarker(VARIANT_BOOL newVal) override;
    HRESULT get_InAlignment(VARIANT_BOOL* pVal) override;
    HRESULT put_InAlignment(VARIANT_BOOL newVal) override;
    HRESULT get_MouseBttnDown(VARIANT_BOOL* pVal) override;
    HRESULT put_MouseBttnDown(VARIANT_BOOL newVal) override;
    HRESULT get_PopDualMode(IDispatch** pVal) override;
    HRESULT put_PopDualMode(IDispatch* newVal) override;
    HRESULT put_ChartObj(IDispatch* newVal) override;
    HRESULT put_viewctl(IDispatch* newVal) override;
    HRESULT get_SpecDoc(IDispatch** pVal) override;
    HRESULT put_SpecDoc(IDispatch* newVal) override;
    HRESULT get_Datalink(IDispatch** pVal) override;
    HRESULT put_Datalink(IDispatch* newVal) override;
    HRESULT get_Gmode(BSTR* pVal) override;
    HRESULT put_Gmode(BSTR newVal) override;
    HRESULT CheckForDrag(SHORT* Button, VARIANT_BOOL* pVal) override;
    HRESULT UpdateMarkers(SHORT* TrackX, SHORT* TrackY, double* TrackDataX, double* TrackDataY,
                          VARIANT_BOOL* pVal) override;
    HRESULT ResetMarkers(SHORT* Button, VARIANT_BOOL* pVal) override;
    HRESULT EstablishPriSec(SHORT* NumSpecs, VARIANT_BOOL* pVal) override;
    HRESULT SaveRestoreSettings(IDispatch** doc, VARIANT_BOOL* save, VARIANT_BOOL* pVal) override;

    // ---- the engine in C++ (the members above call these) ---------------------------------------
    // ToolKit.cpp
    void keyDown(int16_t keyCode, int16_t shift);
    bool execute();
    void popupClick(int16_t index); // an item of PopDualMode
    // What a key or a pop-up item runs; Unknown: the item has no action ("Unknown Item type").
    enum class Command {
        None,
        DisplaySpectra,
        AutoAlign,      // GrossAlign 5
        HorizontalMove, // GrossAlign 6
        VerticalMove,   // GrossAlign 7
        VerticalScale,  // GrossAlign 8
        CenterMarkers,
        Nudge,
        Execute,
        Unknown
    };
    static Command keyCommand(int16_t keyCode, int16_t shift);
    static Command popupCommand(int16_t index);
    void run(Command command, int16_t shift = 0, int16_t keyCode = 0);
    // A trapped failure of an operation: its text (withNumber: then "= " and its number) in a box
    // with an exclamation icon, titled with the operation's name and "()".
    static void ShowTrapped(const std::string& operation, const std::exception& error,
                            bool withNumber = false);
    // The body's value, or fallback after ShowTrapped when it fails.
    template <typename T, typename F>
    static T Trapped(const std::string& operation, T fallback, F&& body, bool withNumber = false) {
        try {
            return body();
        } catch (const std::exception& e) {
            ShowTrapped(operation, e, withNumber);
            return fallback;
        }
    }
    // The first dataset of SpecDoc whose Region is the name exactly; null when none.
    com::ComPtr<ISpectrumDataset> RegionExists(const std::string& name);
    // The 1-based position of that very object in SpecDoc's Datasets, from the last down; 0.
    int16_t GetSpectrumIndex(ISpectrumDataset* spectrum);
    bool Assign_Resultant_Properties(ISpectrumDataset* result, ISpectrumDataset* source,
                                     const std::string& name);
    // What the result placement reads of the parameter form once, at the start of a tool.
    struct Placement {
        std::string code;         // the tool's mode code (its suffix)
        std::string sourceRegion; // read before the result is made
        std::string prompt;       // the overwrite question's text before the name
        std::string regName;      // the form's new region name
        bool oldName = false;     // "Source Region Name +(code)"
        bool removeOrig = false;  // remove the source (primary) from the display
        bool removeSec = false;   // two-spectrum tools: remove the secondary too
        std::string secondaryRegion;
    };
    Placement readPlacement(const std::string& code) const;
    // The result's name: the source region and the code's suffix, or the form's name.
    static std::string resultName(const Placement& placement);
    static const char* suffixOf(const std::string& code);
    // Steps 3 to 10 of the placement: removal, the overwrite question (No drops the result and
    // returns false), properties, insertion, graph, current spectrum, lists. source: the dataset
    // whose properties the result takes (read when this runs for the single-spectrum tools).
    bool placeResult(ISpectrumDataset* result, ISpectrumDataset* source, const Placement& placement,
                     const std::string& name);
    // Appends the dataset to SpecDoc, gives it its graph, makes it current and updates the lists.
    void enterDocument(ISpectrumDataset* spectrum);
    // PurgeSpectrum of the library's defaults on the view and the dataset.
    void purge(ISpectrumDataset* spectrum);
    com::ComPtr<ISpectrumDataset> currentSpectrum() const; // the view's CSpectrum, or null
    com::ComPtr<IDispatch> view() const { return m_viewctl.get(); }
    com::ComPtr<IEDoc> document() const { return m_SpecDoc; }
    const std::string& mode() const { return m_Gmode; }
    const GraphChart& chart() const { return m_chart; }

    // ToolKitSatellite.cpp
    bool SatelliteSubtract(const std::string& code);
    static bool GetSatelliteFilter(IXRaySatelliteGroup* group);
    static bool SetSatelliteFilter(IXRaySatelliteGroup* group, double nearTransmission,
                                   double farTransmission, bool filterOn, int32_t digits);

    // ToolKitSpectrumOps.cpp
    bool IntegrateDifferentiateSpectrum(const std::string& code);
    bool SmoothSpectrum();

    // ToolKitBackground.cpp
    bool SubtractBackground();
    static bool TouchingZero(ISpectrumDataset* spectrum);
    com::ComPtr<IPeak> backgroundPeak() const { return m_backgroundPeak; }

    // ToolKitAddSubtract.cpp
    bool AddSubtractSpectra(const std::string& code);
    com::ComPtr<ISpectrumDataset> ResampleSecondary(ISpectrumDataset* primary,
                                                    ISpectrumDataset* secondary);
    static bool SimiliarSpecs(ISpectrumDataset* a, ISpectrumDataset* b);

    // ToolKitAlignment.cpp
    bool establishPriSec(int16_t numSpecs);
    bool SetPrimary(int16_t index);
    bool SetSecondary();
    void grossAlign(int16_t shiftType);
    bool DisplaySpectra();
    bool Nudge(int16_t shift, int16_t keyCode);
    bool CenterMarkers();
    bool Anchored();
    bool Undo();
    // The unconnected validation handler of a BE shift box: an empty text cancels.
    void Beshiftbox_Validate(const std::string& text, bool& cancel);

    // ToolKitSettings.cpp
    bool saveRestoreSettings(IEDoc* doc, bool save);

    // ToolKitMarkers.cpp
    bool checkForDrag(int16_t button);
    bool updateMarkers(int16_t trackX, int16_t trackY, double trackDataX, double trackDataY);
    bool resetMarkers(int16_t button);
    AlignMarker* IsOverMarker(int16_t x, int16_t y);
    bool SetMarkerState(const std::string& code);
    bool SetMarkerMoveState(const std::string& code);
    bool DrawMarker(AlignMarker* marker, int32_t colour, double topOffset, double bottomOffset);
    bool SetMarkerPos(AlignMarker& marker, double topOffset, double bottomOffset,
                      int16_t seriesIndex);
    // The after-draw notification of ChartObj: the three markers.
    void drawMarkers();

    // ---- state (the Parts' fields) --------------------------------------------------------------
    com::ComPtr<ISpectrumDataset> PrimarySpec;
    com::ComPtr<ISpectrumDataset> SecondarySpec;
    AlignMarkerPtr PriMarker;
    AlignMarkerPtr SecMarker;
    AlignMarkerPtr YMarker;
    bool OverPriMarker = false;
    bool OverSecMarker = false;
    bool OverYMarker = false;
    bool InAlignment = false;
    bool MouseBttnDown = false;

private:
    // The colours of the primary and secondary markers: red and green.
    static constexpr int32_t PrimaryColour = 255;
    static constexpr int32_t SecondaryColour = 65280;

    void bindChart(IDispatch* control); // after-draw of the chart: drawMarkers
    void bindPopup(IDispatch* menu);    // item clicks: popupClick
    void bindAlignmentButtons();        // the form's Shift, Shift and Scale (SetSecondary)
    // A click list of the library's form instance of now bound to grossAlign(shiftType), for as
    // long as both the subscription and that instance live.
    chart::Subscription bindFormButton(chart::EventList<> ToolParameters::*button,
                                       int16_t shiftType);
    // The first dataset of that region that is none of skip (RegionExists when skip is empty).
    com::ComPtr<ISpectrumDataset> regionExcept(const std::string& name,
                                               const std::vector<ISpectrumDataset*>& skip);

    std::string m_Gmode;
    com::WeakRef<IDispatch> m_viewctl;
    GraphChart m_chart;
    com::ComPtr<IEDoc> m_SpecDoc;
    com::ComPtr<IDispatch> m_PopDualMode;
    com::ComPtr<IDispatch> m_Datalink;
    com::ComPtr<IPeak> m_backgroundPeak;
    // DisplaySpectra's toggle and the visibility it saved, one character per dataset.
    bool m_hiding = false;
    std::string m_visibility;
    // After the references they watch.
    chart::Subscription m_afterDraw;
    com::ComPtr<com::EventSink> m_popupSink;
    com::Connection m_popupClick;
    chart::Subscription m_cmdShift;
    chart::Subscription m_cmdShiftAdd;
    chart::Subscription m_cmdScale;
};

com::ComPtr<IDispatch> CreateToolKitObject(); // ToolKit.cpp

} // namespace viewer
