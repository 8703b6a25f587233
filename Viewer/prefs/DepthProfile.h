// The rules of the Depth Profile Viewer (frmDepthView): the spectra of one element line and group,
// one per etch cycle, drawn in its own chart as all cycles stacked with a vertical offset, the
// current cycle only, or the first, current and last cycles; the view settings kept in
// "Omnira.ini"; the status texts under the mouse and the measurement markers of the view. The
// window (forms/DepthViewForm.h) shows and forwards; everything here runs without a window.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// --- view settings

enum DepthViewKind : int32_t { CurrentCycleOnly = 0, FirstCurrentLast = 1, AllCycles = 2 };

struct DepthViewSettings {
    double Separation = 0.05; // offset step as a fraction of the largest count, 0 to 0.99
    bool Stagger = true;      // offset the cycles vertically
    int32_t Orient = 0;       // 0: cycle 1 in front (drawn last, no offset); 1: cycle 1 in back
    int32_t View = AllCycles;
};

inline constexpr const char* DepthSettingsFileName = "Omnira.ini";
inline constexpr double DefaultSeparation = 0.05;
inline constexpr double MaxSeparation = 0.99;
inline constexpr const char* InvalidSeparationMessage =
    "You have entered an invalid value for this field.  The valid ranges are 0 to .99.";

// Reads "name",value pairs until the end, names in any order and case, other names skipped. The
// first pair that does not read ends the reading; it and the rest keep their defaults.
DepthViewSettings ReadViewSettings(std::istream& in);
// The four lines "Seperation", "Stagger" (#TRUE# or #FALSE#), "Orient" and "View".
void WriteViewSettings(std::ostream& out, const DepthViewSettings& settings);
// The settings file, each with a stream of its own; a missing file gives the defaults, a file
// that cannot be written is left as it was (false).
DepthViewSettings LoadViewSettings(const std::filesystem::path& file);
bool SaveViewSettings(const std::filesystem::path& file, const DepthViewSettings& settings);

// The separation as the entry shows it ("0.05").
std::string SeparationText(double separation);
// The separation an entry's text gives, or none when it is no number from 0 to 0.99.
std::optional<double> ParseSeparation(const std::string& text);

// --- links and offsets

inline constexpr chart::Color CurrentCycleColor = 255; // red
inline constexpr chart::Color OtherCycleColor = 0;     // black
inline constexpr chart::Color LastCycleColor = 65280;  // green, first/current/last view

// One cycle's spectrum and the series drawn for it.
struct ChartLink {
    std::string elname;
    com::ComPtr<ISpectrumDataset> spec;
    int16_t cycle = 0;
    std::optional<int32_t> series; // index in the chart's series list
};

// The spectra of the document, in order, named as the element (without case) with that group ID
// and at least one composition group. A spectrum whose members fail is left out.
std::vector<ChartLink> CollectCycleLinks(IEDoc* document, const std::string& element,
                                         int32_t groupId);

// The order the cycles are drawn in, as positions counted from 1.
struct CycleRange {
    int32_t first = 0;
    int32_t last = 0;
    int32_t step = 0;
};
// Orient 1: 1 to n upwards; otherwise n down to 1.
CycleRange CycleOrder(int32_t orient, int32_t count);
// The largest count above 0 of the spectra of the links from first to last (0 when none). A
// failure shows its text in a box captioned "GetMaxY()" and keeps what was found.
double GetMaxY(const std::vector<ChartLink>& links, const CycleRange& order);
// The offset step u: the largest count times the separation.
double OffsetUnit(double maxY, double separation);
// The index k of the first cycle drawn: the larger of first and last, less one.
int32_t StartIndex(const CycleRange& order);

// --- what the views draw on: a chart model or the chart control's automation face

class DepthChart {
public:
    virtual ~DepthChart() = default;
    virtual void RemoveAllSeries() = 0;
    virtual int32_t SeriesCount() = 0;
    virtual int32_t AddFastLine() = 0; // the new series' index
    virtual void SetColor(int32_t series, chart::Color color) = 0;
    virtual void Clear(int32_t series) = 0;
    virtual void AddXY(int32_t series, double x, double y, chart::Color color) = 0;
};
std::unique_ptr<DepthChart> depthChartOn(chart::Chart& chart);
std::unique_ptr<DepthChart> depthChartOn(com::ComPtr<ITChart> chart);

// --- texts

// Left-axis labels: 1,000,000 and more in millions with "M", from 1000 in thousands with "K";
// smaller values keep their text.
std::string LeftAxisLabel(double value, const std::string& text);
// Status panel 1: "Cycle:3 of Element:C 1s".
std::string CycleStatusText(int16_t cycle, const std::string& element);
// Status panel 2: the energy by "####.##", " , Counts: " and the count.
std::string EnergyStatusText(double bindingEnergy, double counts);
// Status panel 3: the line names (field 0) of the rows of the Scofield table (an array of fields
// by rows) whose bounds (fields 4 and 5) enclose the energy, each followed by two blanks.
std::string ScofieldLineNames(const VARIANT& scofield, double bindingEnergy);

// --- measurement markers

// The values of an end-mark record (Endmarkdef, EndMark.h) as the depth chart draws them.
struct EndmarkValues {
    double Be = 0;  // the marker's binding energy
    double idx = 0; // the height up to which its line is drawn
};
// A marker's line in the depth chart's pixels: at x from the left axis' minimum up to idx.
struct MarkerLine {
    int32_t x = 0;
    int32_t yFrom = 0;
    int32_t yTo = 0;
};
MarkerLine MarkerLineOf(const chart::Chart& depthChart, const EndmarkValues& marker);

// --- the window's state and drawing

class DepthProfile {
public:
    DepthProfile();

    DepthViewSettings settings;
    com::ComPtr<IDispatch> GHost; // the view control: its cdoc is the host document
    com::Variant GScofield;       // the Scofield table rows
    // Weak: a hidden window must not keep the mode or its view alive.
    com::WeakRef<IDispatch> LauchObj;  // the area-measurement mode
    com::WeakRef<IDispatch> ViewerCtl; // the view control of that mode
    double DataX = 0;                  // the measurement markers' energies
    double DataDX = 0;

    // Empties the links; with a spectrum list keeps the four values and rebuilds the drawing.
    void ShowDepth(const com::ComPtr<IDispatch>& spectrumList, const std::string& element,
                   int32_t groupId, int16_t cycle, DepthChart& chart);
    // Draws the current view.
    void Repaint(DepthChart& chart);
    void ProcessSingle(DepthChart& chart);
    void DrawFirstCurrentLast(DepthChart& chart);
    void DrawAllCycles(DepthChart& chart);
    // The view's current cycle and element: returns the text of status panel 1.
    std::string DPTrack(int16_t cycle, const std::string& element, DepthChart& chart);

    // The tool bar's changes; each sets the rebuild flag and draws again.
    void SetView(int32_t view, DepthChart& chart);
    void ToggleStagger(DepthChart& chart);
    void ToggleOrient(DepthChart& chart);
    // The separation entry: false (nothing changes) for text that is no valid separation.
    bool SetSeparation(const std::string& text, DepthChart& chart);

    // Status panels 2 and 3 for the mouse at pixel x of the depth chart; none when nothing lies
    // under it. Errors are passed over.
    struct Readout {
        std::string energy;
        std::string lines;
    };
    std::optional<Readout> MouseReadout(const chart::Chart& depthChart, int32_t x) const;

    // After a drawing of the view's chart: the markers' energies from the mode's MarkLink, or 0
    // and the last channel's energy of the view's current spectrum. Failures keep the energies.
    void ViewChartDrawn();
    // The markers to draw: none without a view control or its current spectrum; idx is the view
    // chart's left-axis maximum.
    std::vector<EndmarkValues>
    MeasurementMarkers(const std::function<double()>& viewLeftMaximum) const;
    // Draws the markers on the depth chart's canvas, clipped to the plot; a failure shows its
    // text in a box captioned "SetMeasurementMarkers()".
    void SetMeasurementMarkers(const chart::Chart& depthChart,
                               const std::function<double()>& viewLeftMaximum,
                               chart::Canvas& canvas) const;

    const std::vector<ChartLink>& links() const { return m_links; }
    bool rebuild() const { return m_rebuild; }
    int16_t cycle() const { return m_cycle; }
    const std::string& element() const { return m_element; }

private:
    com::ComPtr<IEDoc> hostDocument() const;
    // Rebuild: removes series and links and collects them again; false when there is nothing.
    bool collect(DepthChart& chart);
    void CreateDPLine(DepthChart& chart, ISpectrumDataset* spectrum, int32_t k, double u,
                      int32_t position, chart::Color color);
    double offsetOf(int32_t k, double u) const;
    ChartLink* linkAt(int32_t position);
    const ChartLink* linkAt(int32_t position) const;

    com::ComPtr<IDispatch> m_spectrumList;
    std::string m_element;
    int32_t m_groupId = 0;
    int16_t m_cycle = 0;
    bool m_rebuild = false;
    std::vector<ChartLink> m_links;
    double m_redOffset = 0; // first/current/last: the offset the red line was built with
};

} // namespace viewer
