// The chart object model: panel, header and footer titles, legend, 3D view, four axes and
// series of points, lines and areas. Every property has a getter and a setter (plain members)
// and is also reachable by a dotted path ("AxisLeft.Labels.Font.Size") through Chart::getProperty
// and Chart::setProperty, which hand out and take variants and return HRESULTs.
#pragma once

#include "platform/chart/EventList.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace chart {

// OLE colour values: 0x00BBGGRR, system colours with the top bit set.
using Color = int32_t;
inline constexpr Color clBlack = 0x000000;
inline constexpr Color clWhite = 0xFFFFFF;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clRed = 0x0000FF;
// A point's colour that stands for its series' colour.
inline constexpr Color clTeeColor = 0x20000000;

// Enumerations are held and passed on as integers; these name the values the model itself uses.
enum EChartPenStyle : int32_t {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5
};
enum EBrushStyle : int32_t { bsSolid = 0, bsClear = 1 };
enum ETitleAlignment : int32_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum ELegendAlignment : int32_t { laLeft = 0, laRight = 1, laTop = 2, laBottom = 3 };
enum EPanelBevel : int32_t { bvNone = 0, bvLowered = 1, bvRaised = 2 };
enum EBorderStyle : int32_t { bsNone = 0, bsSingle = 1 };
enum EAxisLabelStyle : int32_t { talAuto = 0, talNone = 1, talValue = 2, talMark = 3, talText = 4 };
// The series kinds by the control's numbering; bars and pies are drawn as lines.
enum ESeriesClass : int32_t {
    scLine = 0,
    scBar = 1,
    scHorizBar = 2,
    scArea = 3,
    scPoint = 4,
    scPie = 5,
    scFastLine = 6
};

struct Pen {
    chart::Color Color = clBlack;
    int32_t Width = 1;
    int32_t Style = psSolid;
    bool Visible = true;
};

struct Brush {
    chart::Color Color = clWhite;
    int32_t Style = bsSolid;
};

struct ChartFont {
    std::string Name = "Arial";
    int32_t Size = 8;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    int16_t Charset = 1;
    chart::Color Color = clBlack;
    int32_t Height = -11;
};

struct Titles {
    std::vector<std::string> Text; // one entry a line
    ChartFont Font;
    chart::Brush Brush;
    Pen Frame;
    bool Visible = true;
    bool AdjustFrame = true;
    int32_t Alignment = taCenter;
    chart::Color Color = clSilver;
};

struct Legend {
    bool Visible = true;
    int32_t Alignment = laRight;
    chart::Color Color = clWhite;
    ChartFont Font;
};

struct Panel {
    int32_t BevelInner = bvNone;
    int32_t BevelOuter = bvRaised;
    int32_t BevelWidth = 1;
    int32_t BevelOffset = 0;
    int32_t BorderStyle = bsNone;
    chart::Color Color = clSilver;
    int32_t MarginLeft = 3;
    int32_t MarginTop = 4;
    int32_t MarginRight = 3;
    int32_t MarginBottom = 4;
    bool Gradient = false;
    chart::Color GradientStartColor = clWhite;
    chart::Color GradientEndColor = clSilver;
};

struct Aspect {
    bool ApplyZOrder = true;
    int32_t Chart3DPercent = 15;
    bool View3D = false;
    int32_t Rotation = 345;
    int32_t Elevation = 345;
    int32_t Zoom = 100;
    bool ZoomText = true;
    int32_t HorizOffset = 0;
    int32_t VertOffset = 0;
    int32_t Tilt = 0;
    bool Orthogonal = true;
    int32_t Perspective = 15;
};

struct AxisLabels {
    int32_t Angle = 0;
    bool Visible = true;
    bool OnAxis = true;
    bool RoundFirstLabel = true;
    int32_t Separation = 10;
    int32_t Size = 0;
    int32_t Style = talAuto;
    std::string ValueFormat = "#,##0.###";
    ChartFont Font;
};

struct AxisTitle {
    int32_t Angle = 0;
    std::string Caption;
    ChartFont Font;
};

enum class AxisKind { Left, Right, Top, Bottom };

struct Axis {
    bool Automatic = true;
    bool AutomaticMaximum = true;
    bool AutomaticMinimum = true;
    double Increment = 0.0;
    bool Inverted = false;
    double Maximum = 0.0;
    double Minimum = 0.0;
    int32_t MinorTickCount = 3;
    int32_t MinorTickLength = 2;
    bool TickOnLabelsOnly = true;
    int32_t TitleSize = 0;
    bool Visible = true;
    bool GridCentered = false;
    double PositionPercent = 0.0;
    double StartPosition = 0.0;
    double EndPosition = 100.0;
    AxisLabels Labels;
    AxisTitle Title;
    Pen AxisPen;
    Pen GridPen{clGray, 1, psDot, true};
    Pen MinorGrid{clGray, 1, psDot, false};
    Pen Ticks;
    Pen MinorTicks;
    int32_t TickInnerLength = 0; // ticks at the labels drawn into the plot, pixels (Ticks pen)
};

// The wall behind the series: its fill, and the frame drawn around the plot over the series.
struct Wall {
    chart::Brush Brush;
    chart::Pen Pen{clBlack, 1, psSolid, false};
};

struct Series {
    int32_t Kind = scLine; // ESeriesClass
    std::string Title;
    chart::Color Color = clRed;
    bool Active = true;       // visible
    bool ShowInLegend = true; // listed in the legend
    chart::Pen Pen;
    chart::Brush Brush;
    std::string Name;
    std::vector<double> XValues;
    std::vector<double> YValues;
    // A point's label and colour, by index; shorter lists give "" and clTeeColor for the rest.
    std::vector<std::string> Labels;
    std::vector<chart::Color> ValueColors;

    void AddXY(double x, double y, std::string label = {}, chart::Color color = clTeeColor);
    int32_t Count() const { return static_cast<int32_t>(YValues.size()); }
    void Clear();
    // The colour a point is drawn in: its own, or the series' colour for clTeeColor.
    chart::Color PointColor(std::size_t index) const;
    void SetPointColor(std::size_t index, chart::Color color);
    std::string PointLabel(std::size_t index) const;
    // The extremes of the x or y values; 0 for a series without points.
    double MinValue(bool x) const;
    double MaxValue(bool x) const;
};

// How the chart is printed: margins in percent of the page.
struct Printer {
    int32_t MarginLeft = 15;
    int32_t MarginTop = 15;
    int32_t MarginRight = 15;
    int32_t MarginBottom = 15;
    int32_t Detail = 0;
    int32_t Orientation = 0;
};

struct Rect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
};

// An arrow from one point to another, its head at the second: the head's width across the line
// and its length along it, pixels; Depth is the 3D depth of the control's call, which a flat
// picture does not use.
struct ArrowShape {
    int32_t FromX = 0;
    int32_t FromY = 0;
    int32_t ToX = 0;
    int32_t ToY = 0;
    int32_t HeadWidth = 0;
    int32_t HeadLength = 0;
    int32_t Depth = 0;
};

// Drawing over a painted chart, in pixels: what the after-paint handlers get from the painter.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void Line(const Pen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // Limits the drawing to a rectangle (its right and bottom edges included) until
    // UnClipRectangle.
    virtual void ClipRectangle(const Rect& rect) = 0;
    virtual void UnClipRectangle() = 0;
    // Text (UTF-8, one line) in a font's face, style and colour, whose top left corner is at
    // (x, y) before it is turned by angle degrees anticlockwise about that point (90: the text
    // runs upwards, its top towards the left). The font's Height, when positive, is its pixel
    // height and wins over its Size in points. The painter's canvas fills the text's box with
    // the chart's CanvasBrush first, unless that is bsClear. The base draws no text, for
    // canvases that show none.
    virtual void TextOut(const ChartFont& font, int32_t x, int32_t y, const std::string& text,
                         int32_t angle);
    // The unturned width and height of a text in pixels; here the estimate.
    virtual std::pair<int32_t, int32_t> TextExtent(const ChartFont& font, const std::string& text);
    // An arrow outlined with the pen (when visible) and, when filled, filled in the brush's
    // colour whatever its style. The base draws nothing, like TextOut.
    virtual void Arrow(const Pen& pen, const Brush& brush, bool filled, const ArrowShape& arrow);
};

// The extent of a text as a canvas without a font engine measures it: an average glyph width of
// 0.6 and a line height of 1.2 times the font's pixel height, per character (not byte).
std::pair<int32_t, int32_t> EstimatedTextExtent(const ChartFont& font, const std::string& text);

// The pixels per inch of the chart's text: what the installed source answers (the Qt layer
// installs the screen's logical resolution once it is linked in), else the default.
inline constexpr int32_t DefaultTextPixelsPerInch = 96;
int32_t TextPixelsPerInch();
using PixelsPerInchSource = int32_t (*)();
void setTextPixelsPerInchSource(PixelsPerInchSource source); // null: the default again

enum class PropertyAccess { Get, Set };

// Decides whether one property access fails before it touches the property: S_OK lets it run.
using FailureHook = std::function<HRESULT(PropertyAccess, const std::string& path)>;

// A hook that fails the n-th (counted from 1) access of that kind to the path (compared without
// case) with the given result; every other access runs.
FailureHook failNthAccess(PropertyAccess access, std::string path, int n, HRESULT result);

// Mouse buttons and shift state as the events pass them on.
enum EMouseButton : int32_t { mbLeft = 1, mbRight = 2, mbMiddle = 4 };
enum EShiftState : int32_t { ssShift = 1, ssCtrl = 2, ssAlt = 4 };
// Mouse scrolling of the plot (Scroll.Enable) and the mouse cursor over the chart.
enum EScrollMode : int32_t { pmNone = 0, pmHorizontal = 1, pmVertical = 2, pmBoth = 3 };
enum ECursor : int32_t { crDefault = 0, crHandPoint = -21 };
// The axes by the control's numbering, as the axis label event passes them.
enum EAxisType : int32_t { atLeft = 0, atTop = 1, atRight = 2, atBottom = 3 };
int32_t axisTypeOf(AxisKind kind);

class Chart {
public:
    Chart();

    // --- the object model
    chart::Panel Panel;
    Titles Header;
    Titles Footer;
    chart::Legend Legend;
    chart::Aspect Aspect;
    Axis LeftAxis;
    Axis RightAxis;
    Axis TopAxis;
    Axis BottomAxis;
    Wall BackWall;
    bool ClipPoints = true;
    bool Enabled = true;
    bool Visible = true;
    std::deque<Series> SeriesList; // AddSeries references stay valid as series are added
    // The control's state: reached by path like the properties, but neither listed, read in one
    // pass nor saved with the chart's look.
    bool ZoomEnable = true;        // "Zoom.Enable": the mouse zooms
    int32_t ScrollEnable = pmBoth; // "Scroll.Enable": EScrollMode
    int32_t Cursor = crDefault;    // ECursor
    bool AutoRepaint = true;       // changes repaint at once (OnChange)
    int32_t Hot = 0;
    chart::Printer Printer;
    Pen CanvasPen;                       // "Canvas.Pen": what canvas lines are drawn with
    ChartFont CanvasFont;                // "Canvas.Font": what canvas texts are drawn in
    Brush CanvasBrush{clWhite, bsClear}; // "Canvas.Brush": behind canvas texts, bsClear none
    // The boxes of the texts that after-paint handlers placed on this drawing, so that each can
    // keep its own text off the others; emptied when a drawing lends the chart its canvas.
    std::vector<Rect> PlacedTexts;
    int32_t MouseX = 0; // the last mouse position over the chart, pixels (the widget keeps it)
    int32_t MouseY = 0;

    Axis& axis(AxisKind kind);
    const Axis& axis(AxisKind kind) const;

    Series& AddSeries(int32_t kind);
    void RemoveSeries(std::size_t index);
    void RemoveAllSeries() { SeriesList.clear(); }
    std::size_t SeriesCount() const { return SeriesList.size(); }
    // The first colour of the control's palette that no series uses (nor the back wall, when
    // asked); the palette's first colour when every one is taken.
    Color FreeSeriesColor(bool checkBackground) const;

    // --- property access by path
    // The value of a property: VT_BOOL, VT_I4, VT_R8 or VT_BSTR by its kind (a title's Text is
    // its lines joined by line feeds). DISP_E_UNKNOWNNAME for a path that names no property.
    HRESULT getProperty(const std::string& path, com::Variant& value) const;
    // Converts the value to the property's kind; DISP_E_TYPEMISMATCH (property unchanged) when it
    // does not convert or is out of the property's range.
    HRESULT setProperty(const std::string& path, const com::Variant& value);
    // The paths of every property under a node ("" for the whole chart, "AxisLeft", ...), in a
    // fixed order; empty for a path that names no node.
    std::vector<std::string> propertyPaths(const std::string& node = "") const;
    // Reads every property under a node in the order of propertyPaths, in one pass; stops at the
    // first failed read and returns its result.
    using PropertyValues = std::vector<std::pair<std::string, com::Variant>>;
    HRESULT readProperties(const std::string& node, PropertyValues& values) const;
    // Sets the properties in order, as setProperty does each, finding them in one table: stops at
    // the first that fails, returns its result and, given failedPath, its path.
    HRESULT setProperties(const PropertyValues& values, std::string* failedPath = nullptr);
    void setFailureHook(FailureHook hook) { failureHook_ = std::move(hook); }
    // Runs the failure hook for an access to a path (a property or an object over the chart):
    // S_OK when there is no hook or it lets the access run.
    HRESULT checkAccess(PropertyAccess access, const std::string& path) const;

    // --- geometry: the plot rectangle in pixels, where axes map values to pixels
    Rect ChartRect{40, 20, 440, 320};

    // The range an axis shows: its Minimum and Maximum, or the extremes of the active series'
    // values where it is automatic (x values for top and bottom, y values for left and right).
    double axisMinimum(AxisKind kind) const;
    double axisMaximum(AxisKind kind) const;
    // Value to pixel and back; a vertical axis grows upwards, Inverted flips. A value that maps to
    // no finite pixel (NaN, an infinite range) gives the axis start.
    int32_t CalcPosValue(AxisKind kind, double value) const;
    double CalcPosPoint(AxisKind kind, int32_t pixel) const;
    // While one is alive the series' extremes are taken once and kept, so that a drawing maps
    // each of its points without scanning every series again; the values must not change then.
    class RangeFreeze {
    public:
        explicit RangeFreeze(const Chart& chart);
        ~RangeFreeze();
        RangeFreeze(const RangeFreeze&) = delete;
        RangeFreeze& operator=(const RangeFreeze&) = delete;

    private:
        const Chart& chart_;
    };
    // Sets the axes' ranges by their previous automatic state to the values under the rectangle,
    // as the mouse draws it. A rectangle without area, or one that would make an axis span no
    // more than ZoomSmallestSpan of its largest value, is refused (false, nothing changes).
    static constexpr double ZoomSmallestSpan = 1e-9;
    bool ZoomRect(const Rect& rect);
    void UndoZoom(); // back to the ranges before the first zoom
    bool Zoomed() const { return !zoomStack_.empty(); }
    // Moves an axis's range by a number of pixels (dragging the plot).
    void Scroll(AxisKind kind, int32_t pixels);
    // What a mouse drag with the left button does while ZoomEnable holds: one towards the right
    // and down zooms to the rectangle it spans, one towards the left or up undoes the zoom; one
    // shorter than ZoomMinimumPixels both ways does nothing. True when the axes changed.
    static constexpr int32_t ZoomMinimumPixels = 16;
    bool zoomByDrag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
    // What a mouse move with the right button held does by ScrollEnable: moves the bottom axis by
    // dx and the left axis by dy pixels, each where the mode lets it. True when the axes changed.
    bool scrollByDrag(int32_t dx, int32_t dy);
    // Pixels of an axis in the plot rectangle: where its line is drawn, and where its range
    // starts and ends (left to right, top to bottom).
    int32_t axisPosition(AxisKind kind) const;
    int32_t axisStartPosition(AxisKind kind) const;
    int32_t axisEndPosition(AxisKind kind) const;
    // The smallest and largest value of the active series' data on an axis; none without points.
    std::optional<std::pair<double, double>> dataExtremes(AxisKind kind) const;

    // --- drawing over the picture, in pixels, with CanvasPen; nothing outside a drawing
    // Lends a canvas to the chart while it lives (the painter does around the after-draw events).
    class CanvasScope {
    public:
        CanvasScope(Chart& chart, Canvas& canvas);
        ~CanvasScope();
        CanvasScope(const CanvasScope&) = delete;
        CanvasScope& operator=(const CanvasScope&) = delete;

    private:
        Chart& chart_;
        Canvas* previous_;
    };
    bool drawing() const { return canvas_ != nullptr; }
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void ClipRectangle(const Rect& rect);
    void UnClipRectangle();
    // An arrow with CanvasPen and, filled, CanvasBrush's colour (Canvas::Arrow).
    void Arrow(bool filled, const ArrowShape& arrow);
    // Text in CanvasFont (Canvas::TextOut); nothing outside a drawing.
    void TextOut(int32_t x, int32_t y, const std::string& text, int32_t angle = 0);
    // CanvasFont's extent of a text: the lent canvas's measure while drawing, else the estimate.
    int32_t TextWidth(const std::string& text) const;
    int32_t TextHeight(const std::string& text) const;
    // The depth order of a series: its position among the series (a 3D view draws the first in
    // front).
    int32_t ZOrder(std::size_t seriesIndex) const;

    // Tells the views a change was made (OnChange), unless AutoRepaint is off or the change is
    // made while the chart is drawn.
    void changed() const;

    // --- events
    EventList<> OnChange;
    // Fired by the painter once the chart is drawn, OnAfterPaint then OnAfterDraw, with a canvas
    // over the picture lent to the chart (and passed to OnAfterPaint); ChartRect and CalcPosValue
    // then match what was drawn.
    EventList<Canvas&> OnAfterPaint;
    EventList<> OnAfterDraw;
    EventList<int32_t /*button*/, int32_t /*shift*/, int32_t /*x*/, int32_t /*y*/> OnMouseDown;
    EventList<int32_t /*shift*/, int32_t /*x*/, int32_t /*y*/> OnMouseMove;
    EventList<int32_t /*button*/, int32_t /*shift*/, int32_t /*x*/, int32_t /*y*/> OnMouseUp;
    EventList<int32_t /*series*/, int32_t /*valueIndex*/, int32_t /*button*/, int32_t /*shift*/,
              int32_t /*x*/, int32_t /*y*/>
        OnClickSeries;
    EventList<AxisKind, int32_t /*series*/, int32_t /*valueIndex*/, std::string& /*labelText*/>
        OnGetAxisLabel;
    // Also for a label's text, with the value the label stands for; runs before OnGetAxisLabel.
    EventList<AxisKind, double /*value*/, std::string& /*labelText*/> OnGetAxisValueLabel;

    // The text of an axis label for a value: its ValueFormat applied (no decimal point without
    // decimals: "#,##0.###" gives "1" for 1), then every OnGetAxisValueLabel and OnGetAxisLabel
    // handler in turn.
    std::string AxisLabelText(AxisKind kind, double value, int32_t series = -1,
                              int32_t valueIndex = -1) const;

private:
    std::pair<int32_t, int32_t> textExtent(const std::string& text) const;
    std::optional<std::pair<double, double>> seriesExtremes(bool x) const;
    // The paths of the chart's own properties (all but the series'), built on first use. They
    // point into this chart, so a copy starts without them.
    struct PropertyTable;
    struct PropertyTableSlot {
        std::shared_ptr<const PropertyTable> table;
        PropertyTableSlot() = default;
        PropertyTableSlot(const PropertyTableSlot&) {}
        PropertyTableSlot& operator=(const PropertyTableSlot&) { return *this; }
    };
    mutable PropertyTableSlot properties_;
    const PropertyTable& propertyTable() const;

    struct Saved {
        Axis left, right, top, bottom;
    };
    std::vector<Saved> zoomStack_;
    FailureHook failureHook_;
    Canvas* canvas_ = nullptr;
    int32_t penX_ = 0;
    int32_t penY_ = 0;
    // Belongs to the drawing under way, so a copy of the chart starts without it.
    struct FrozenRanges {
        int depth = 0;
        std::optional<std::optional<std::pair<double, double>>> extremes[2]; // y, x
        FrozenRanges() = default;
        FrozenRanges(const FrozenRanges&) {}
        FrozenRanges& operator=(const FrozenRanges&) { return *this; }
    };
    mutable FrozenRanges frozen_;
};

} // namespace chart
