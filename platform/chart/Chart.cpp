/*
 * Keeps a chart's settings, series data and axis ranges, and turns them into pixels and drawing
 * calls. Settings are reached by dotted, case-insensitive path: a table pairs each path with a
 * typed pointer into the chart, and visitors convert between that pointer and a COM variant.
 * Entries for the chart's own members are cached, while those of the series and the control's
 * state are rebuilt on demand. Axis limits come from stored values or from the active series'
 * data, and zooming and scrolling work by replacing them with fixed ones. Drawing goes to
 * whichever canvas a scope object has attached, and is dropped when there is none.
 */
#include "platform/chart/Chart.h"

#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace chart {

namespace {

// Wrapped in a type of its own so that the visitors can choose the colour conversion by overload
// instead of the plain integer one.
struct ColorRef {
    Color* p;
};
// A list of lines that callers see as one string, with the lines separated by newlines.
struct LinesRef {
    std::vector<std::string>* p;
};
using Ref = std::variant<bool*, int32_t*, int16_t*, double*, std::string*, ColorRef, LinesRef>;

// The entry owns its path but only borrows the field, so it must not be used after the field has
// moved or been destroyed.
struct Entry {
    std::string path;
    Ref ref;
};
using Entries = std::vector<Entry>;

// Works byte by byte. The unsigned char parameter matters, since std::tolower is undefined for
// negative values, which bytes above 127 would be where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An empty prefix yields the bare name, without a leading dot.
std::string join(const std::string& prefix, const char* name) {
    return prefix.empty() ? std::string(name) : prefix + "." + name;
}

// Stores the addresses of the pen's fields and not their values, so the pen must be a reference to
// the chart's own object and never a temporary. The same goes for the other add functions.
void addPen(Entries& e, const std::string& p, Pen& pen) {
    e.push_back({join(p, "Color"), ColorRef{&pen.Color}});
    e.push_back({join(p, "Width"), &pen.Width});
    e.push_back({join(p, "Style"), &pen.Style});
    e.push_back({join(p, "Visible"), &pen.Visible});
}

void addBrush(Entries& e, const std::string& p, Brush& brush) {
    e.push_back({join(p, "Color"), ColorRef{&brush.Color}});
    e.push_back({join(p, "Style"), &brush.Style});
}

void addFont(Entries& e, const std::string& p, ChartFont& f) {
    e.push_back({join(p, "Name"), &f.Name});
    e.push_back({join(p, "Size"), &f.Size});
    e.push_back({join(p, "Bold"), &f.Bold});
    e.push_back({join(p, "Italic"), &f.Italic});
    e.push_back({join(p, "Underline"), &f.Underline});
    e.push_back({join(p, "Strikethrough"), &f.Strikethrough});
    e.push_back({join(p, "Charset"), &f.Charset});
    e.push_back({join(p, "Color"), ColorRef{&f.Color}});
    e.push_back({join(p, "Height"), &f.Height});
}

void addTitles(Entries& e, const std::string& p, Titles& t) {
    e.push_back({join(p, "AdjustFrame"), &t.AdjustFrame});
    e.push_back({join(p, "Alignment"), &t.Alignment});
    e.push_back({join(p, "Visible"), &t.Visible});
    e.push_back({join(p, "Color"), ColorRef{&t.Color}});
    e.push_back({join(p, "Text"), LinesRef{&t.Text}});
    addFont(e, join(p, "Font"), t.Font);
    addBrush(e, join(p, "Brush"), t.Brush);
    addPen(e, join(p, "Frame"), t.Frame);
}

// Nested groups extend the prefix step by step: "AxisLeft" becomes "AxisLeft.Labels", and addFont
// then makes "AxisLeft.Labels.Font.Size" of it.
void addAxis(Entries& e, const std::string& p, Axis& a) {
    e.push_back({join(p, "Automatic"), &a.Automatic});
    e.push_back({join(p, "AutomaticMaximum"), &a.AutomaticMaximum});
    e.push_back({join(p, "AutomaticMinimum"), &a.AutomaticMinimum});
    e.push_back({join(p, "Increment"), &a.Increment});
    e.push_back({join(p, "Inverted"), &a.Inverted});
    e.push_back({join(p, "Maximum"), &a.Maximum});
    e.push_back({join(p, "Minimum"), &a.Minimum});
    e.push_back({join(p, "MinorTickCount"), &a.MinorTickCount});
    e.push_back({join(p, "MinorTickLength"), &a.MinorTickLength});
    e.push_back({join(p, "TickOnLabelsOnly"), &a.TickOnLabelsOnly});
    e.push_back({join(p, "TitleSize"), &a.TitleSize});
    e.push_back({join(p, "Visible"), &a.Visible});
    e.push_back({join(p, "GridCentered"), &a.GridCentered});
    e.push_back({join(p, "PositionPercent"), &a.PositionPercent});
    e.push_back({join(p, "StartPosition"), &a.StartPosition});
    e.push_back({join(p, "EndPosition"), &a.EndPosition});
    const std::string labels = join(p, "Labels");
    e.push_back({join(labels, "Angle"), &a.Labels.Angle});
    e.push_back({join(labels, "Visible"), &a.Labels.Visible});
    e.push_back({join(labels, "OnAxis"), &a.Labels.OnAxis});
    e.push_back({join(labels, "RoundFirstLabel"), &a.Labels.RoundFirstLabel});
    e.push_back({join(labels, "Separation"), &a.Labels.Separation});
    e.push_back({join(labels, "Size"), &a.Labels.Size});
    e.push_back({join(labels, "Style"), &a.Labels.Style});
    e.push_back({join(labels, "ValueFormat"), &a.Labels.ValueFormat});
    addFont(e, join(labels, "Font"), a.Labels.Font);
    const std::string title = join(p, "Title");
    e.push_back({join(title, "Angle"), &a.Title.Angle});
    e.push_back({join(title, "Caption"), &a.Title.Caption});
    addFont(e, join(title, "Font"), a.Title.Font);
    addPen(e, join(p, "AxisPen"), a.AxisPen);
    addPen(e, join(p, "GridPen"), a.GridPen);
    addPen(e, join(p, "MinorGrid"), a.MinorGrid);
    addPen(e, join(p, "Ticks"), a.Ticks);
    addPen(e, join(p, "MinorTicks"), a.MinorTicks);
}

// Every property of the chart but the series', in a fixed order.
Entries fixedEntries(Chart& c) {
    Entries e;
    // Only spares reallocations while the list is built; the list may grow past this number
    // without harm.
    e.reserve(512);
    e.push_back({"ClipPoints", &c.ClipPoints});
    e.push_back({"Enabled", &c.Enabled});
    e.push_back({"Visible", &c.Visible});
    Panel& pn = c.Panel;
    e.push_back({"Panel.BevelInner", &pn.BevelInner});
    e.push_back({"Panel.BevelOuter", &pn.BevelOuter});
    e.push_back({"Panel.BevelWidth", &pn.BevelWidth});
    e.push_back({"Panel.BevelOffset", &pn.BevelOffset});
    e.push_back({"Panel.BorderStyle", &pn.BorderStyle});
    e.push_back({"Panel.Color", ColorRef{&pn.Color}});
    e.push_back({"Panel.MarginLeft", &pn.MarginLeft});
    e.push_back({"Panel.MarginTop", &pn.MarginTop});
    e.push_back({"Panel.MarginRight", &pn.MarginRight});
    e.push_back({"Panel.MarginBottom", &pn.MarginBottom});
    // The path need not mirror the struct: here a nested gradient path leads to a flat field of
    // the panel.
    e.push_back({"Panel.Gradient.Visible", &pn.Gradient});
    e.push_back({"Panel.Gradient.StartColor", ColorRef{&pn.GradientStartColor}});
    e.push_back({"Panel.Gradient.EndColor", ColorRef{&pn.GradientEndColor}});
    addTitles(e, "Header", c.Header);
    addTitles(e, "Footer", c.Footer);
    e.push_back({"Legend.Alignment", &c.Legend.Alignment});
    e.push_back({"Legend.Color", ColorRef{&c.Legend.Color}});
    e.push_back({"Legend.Visible", &c.Legend.Visible});
    addFont(e, "Legend.Font", c.Legend.Font);
    Aspect& as = c.Aspect;
    e.push_back({"Aspect.ApplyZOrder", &as.ApplyZOrder});
    e.push_back({"Aspect.Chart3DPercent", &as.Chart3DPercent});
    e.push_back({"Aspect.View3D", &as.View3D});
    e.push_back({"Aspect.Rotation", &as.Rotation});
    e.push_back({"Aspect.Elevation", &as.Elevation});
    e.push_back({"Aspect.Zoom", &as.Zoom});
    e.push_back({"Aspect.ZoomText", &as.ZoomText});
    e.push_back({"Aspect.HorizOffset", &as.HorizOffset});
    e.push_back({"Aspect.VertOffset", &as.VertOffset});
    e.push_back({"Aspect.Tilt", &as.Tilt});
    e.push_back({"Aspect.Orthogonal", &as.Orthogonal});
    e.push_back({"Aspect.Perspective", &as.Perspective});
    // These four prefixes are repeated in lower case in coupleAutomaticScaling, so a change here
    // has to be made there too.
    addAxis(e, "AxisLeft", c.LeftAxis);
    addAxis(e, "AxisRight", c.RightAxis);
    addAxis(e, "AxisTop", c.TopAxis);
    addAxis(e, "AxisBottom", c.BottomAxis);
    return e;
}

// The series' properties, after the chart's own.
Entries seriesEntries(Chart& c) {
    Entries e;
    for (std::size_t i = 0; i < c.SeriesList.size(); ++i) {
        Series& s = c.SeriesList[i];
        // The number is the current position in the list and no lasting identity: once the first
        // series is removed, what was Series1 answers to Series0.
        const std::string p = "Series" + std::to_string(i);
        e.push_back({p + ".Title", &s.Title});
        e.push_back({p + ".Color", ColorRef{&s.Color}});
        e.push_back({p + ".Active", &s.Active});
        addPen(e, p + ".Pen", s.Pen);
        addBrush(e, p + ".Brush", s.Brush);
    }
    return e;
}

// The control's state over the chart: reachable by path like the properties, but no part of the
// chart's look (not listed, read in one pass or saved).
Entries stateEntries(Chart& c) {
    Entries e;
    e.push_back({"Zoom.Enable", &c.ZoomEnable});
    e.push_back({"Scroll.Enable", &c.ScrollEnable});
    e.push_back({"Cursor", &c.Cursor});
    e.push_back({"AutoRepaint", &c.AutoRepaint});
    e.push_back({"Hot", &c.Hot});
    e.push_back({"MouseX", &c.MouseX});
    e.push_back({"MouseY", &c.MouseY});
    addPen(e, "Canvas.Pen", c.CanvasPen);
    addFont(e, "Canvas.Font", c.CanvasFont);
    addBrush(e, "Canvas.Brush", c.CanvasBrush);
    // A second name for the back wall's colour, the one FreeSeriesColor compares with when it
    // checks the background.
    e.push_back({"Canvas.BackColor", ColorRef{&c.BackWall.Brush.Color}});
    Printer& pr = c.Printer;
    e.push_back({"Printer.MarginLeft", &pr.MarginLeft});
    e.push_back({"Printer.MarginTop", &pr.MarginTop});
    e.push_back({"Printer.MarginRight", &pr.MarginRight});
    e.push_back({"Printer.MarginBottom", &pr.MarginBottom});
    e.push_back({"Printer.Detail", &pr.Detail});
    e.push_back({"Printer.Orientation", &pr.Orientation});
    for (std::size_t i = 0; i < c.SeriesList.size(); ++i)
        e.push_back({"Series" + std::to_string(i) + ".Name", &c.SeriesList[i].Name});
    return e;
}

// The key must already be in lower case, as only the entries' paths are lowered here. The first
// match wins, and the result points into the given list, which has to outlive it.
const Entry* find(const Entries& e, const std::string& key) {
    for (const Entry& entry : e)
        if (lower(entry.path) == key)
            return &entry;
    return nullptr;
}

// The separator goes between lines and not after the last: "a" and "b" give "a\nb". An empty list
// and a list of one empty line both give empty text, which splitLines reads back as an empty list.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// Empty lines are kept: "a\n\nb" gives three lines, and a newline at the end adds an empty last
// one. A carriage return stays part of its line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // On the last line end is npos, so the count is far too large and substr cuts it at the
        // end of the text. After a final newline start equals the text's size, which substr
        // accepts and answers with an empty string.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// Converts to a type; a failure other than an overflow counts as a type mismatch.
HRESULT convert(com::Variant& dest, const com::Variant& value, VARTYPE vt) {
    const HRESULT hr = VariantChangeType(dest.out(), &value, 0, vt);
    if (SUCCEEDED(hr) || hr == DISP_E_OVERFLOW)
        return hr;
    return DISP_E_TYPEMISMATCH;
}

// Reads the field behind an entry into a variant. Both integer widths and colours go out as LONG,
// so a caller does not see which width the field has.
struct Getter {
    com::Variant& out;
    void operator()(bool* p) const { out = com::Variant(*p); }
    void operator()(int32_t* p) const { out = com::Variant(LONG(*p)); }
    void operator()(int16_t* p) const { out = com::Variant(LONG(*p)); }
    void operator()(double* p) const { out = com::Variant(*p); }
    void operator()(std::string* p) const { out = com::Variant(std::string_view(*p)); }
    void operator()(ColorRef r) const { out = com::Variant(LONG(*r.p)); }
    void operator()(LinesRef r) const { out = com::Variant(std::string_view(joinLines(*r.p))); }
};

// Each overload converts into a local variant first and writes the field only on success, so a
// rejected value leaves the old one in place. The result is the HRESULT of the conversion.
struct Setter {
    const com::Variant& in;
    HRESULT operator()(bool* p) const {
        com::Variant v;
        const HRESULT hr = convert(v, in, VT_BOOL);
        if (SUCCEEDED(hr))
            *p = v.toBool();
        return hr;
    }
    HRESULT operator()(int32_t* p) const {
        com::Variant v;
        const HRESULT hr = convert(v, in, VT_I4);
        if (SUCCEEDED(hr))
            *p = v.toLong();
        return hr;
    }
    // Asking for VT_I2 makes the conversion check the narrower range: 40000 is reported as an
    // overflow instead of being cut to 16 bits.
    HRESULT operator()(int16_t* p) const {
        com::Variant v;
        const HRESULT hr = convert(v, in, VT_I2);
        if (SUCCEEDED(hr))
            *p = v.toShort();
        return hr;
    }
    HRESULT operator()(double* p) const {
        com::Variant v;
        const HRESULT hr = convert(v, in, VT_R8);
        if (SUCCEEDED(hr))
            *p = v.toDouble();
        return hr;
    }
    HRESULT operator()(std::string* p) const {
        com::Variant v;
        const HRESULT hr = convert(v, in, VT_BSTR);
        if (SUCCEEDED(hr))
            *p = v.toString();
        return hr;
    }
    // A colour is taken as a signed or an unsigned 32-bit value with the same bits.
    HRESULT operator()(ColorRef r) const {
        // The signed conversion is tried first, so -1 goes in directly. 4294967295 does not fit it
        // and enters through the unsigned one. When both fail, the second error is the one
        // returned.
        com::Variant v;
        if (SUCCEEDED(convert(v, in, VT_I4))) {
            *r.p = v.toLong();
            return S_OK;
        }
        const HRESULT hr = convert(v, in, VT_UI4);
        if (SUCCEEDED(hr))
            *r.p = static_cast<Color>(v.ulVal);
        return hr;
    }
    HRESULT operator()(LinesRef r) const {
        com::Variant v;
        const HRESULT hr = convert(v, in, VT_BSTR);
        if (SUCCEEDED(hr))
            *r.p = splitLines(v.toString());
        return hr;
    }
};

bool isHorizontal(AxisKind kind) {
    return kind == AxisKind::Top || kind == AxisKind::Bottom;
}

} // namespace

// Builds a hook that fails the nth matching access once and lets all others pass. With n = 2 the
// first match gives S_OK, the second the given result, and the third S_OK again. Accesses of the
// other kind or to other paths are not counted.
FailureHook failNthAccess(PropertyAccess access, std::string path, int n, HRESULT result) {
    // The counter is shared so that copies of the hook continue one count; a counter held by value
    // would start afresh in each copy.
    auto count = std::make_shared<int>(0);
    return [=, key = lower(path)](PropertyAccess a, const std::string& p) -> HRESULT {
        if (a != access || lower(p) != key)
            return S_OK;
        return ++*count == n ? result : S_OK;
    };
}

Chart::Chart() {
    Header.Text = {"TChart"};
    Footer.Visible = false;
    // Series are drawn on the left and bottom axes; the opposite axes start hidden.
    TopAxis.Visible = false;
    RightAxis.Visible = false;
    Header.Font.Color = clBlack;
    Header.Font.Size = 10;
}

// Bottom shares the final return with values outside the enumeration, so the function yields a
// valid reference whatever it is given.
Axis& Chart::axis(AxisKind kind) {
    switch (kind) {
    case AxisKind::Left:
        return LeftAxis;
    case AxisKind::Right:
        return RightAxis;
    case AxisKind::Top:
        return TopAxis;
    case AxisKind::Bottom:
        break;
    }
    return BottomAxis;
}

const Axis& Chart::axis(AxisKind kind) const {
    return const_cast<Chart*>(this)->axis(kind);
}

// Labels and colours are kept only as far as needed, so both lists may be shorter than the points.
// If the third point is the first with a label, Labels is resized to two empty strings and the
// label is pushed at index 2, matching its point. Colours are padded with clTeeColor in the same
// way.
void Series::AddXY(double x, double y, std::string label, chart::Color color) {
    XValues.push_back(x);
    YValues.push_back(y);
    if (!label.empty()) {
        Labels.resize(XValues.size() - 1);
        Labels.push_back(std::move(label));
    }
    if (color != clTeeColor) {
        ValueColors.resize(XValues.size() - 1, clTeeColor);
        ValueColors.push_back(color);
    }
}

void Series::Clear() {
    XValues.clear();
    YValues.clear();
    Labels.clear();
    ValueColors.clear();
}

// clTeeColor marks a point without a colour of its own, as does an index past the list; both give
// the series' colour. The type is written chart::Color because the member Color hides it here.
chart::Color Series::PointColor(std::size_t index) const {
    const chart::Color own = index < ValueColors.size() ? ValueColors[index] : clTeeColor;
    return own == clTeeColor ? Color : own;
}

// Growing the list fills the gap with clTeeColor: setting index 3 in an empty list leaves points 0
// to 2 in the series' colour. Passing clTeeColor takes a point's own colour away.
void Series::SetPointColor(std::size_t index, chart::Color color) {
    if (ValueColors.size() <= index)
        ValueColors.resize(index + 1, clTeeColor);
    ValueColors[index] = color;
}

std::string Series::PointLabel(std::size_t index) const {
    return index < Labels.size() ? Labels[index] : std::string();
}

// A series without points gives 0, which cannot be told from a true minimum of 0, so callers that
// care must check for points first.
double Series::MinValue(bool x) const {
    const auto& values = x ? XValues : YValues;
    return values.empty() ? 0.0 : *std::ranges::min_element(values);
}

double Series::MaxValue(bool x) const {
    const auto& values = x ? XValues : YValues;
    return values.empty() ? 0.0 : *std::ranges::max_element(values);
}

// The number in the name is the position at the time of adding, from 0, and is not updated later.
// As the list is a deque, adding at the end leaves references to earlier series valid, while
// removing a series may not.
Series& Chart::AddSeries(int32_t kind) {
    Series& s = SeriesList.emplace_back();
    s.Kind = kind;
    s.Title = "Series" + std::to_string(SeriesList.size() - 1);
    s.Name = s.Title;
    return s;
}

// Returns the first palette colour that no series uses, so the order of the palette is the order
// of preference. Inactive series count as users too.
Color Chart::FreeSeriesColor(bool checkBackground) const {
    // The control's default palette.
    static constexpr Color palette[] = {0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x808080,
                                        0xFF00FF, 0x808000, 0x800000, 0x000080, 0x00FF00, 0x008080,
                                        0x800080, 0xC0C0C0, 0xFFFF00, 0x000000};
    const auto used = [&](Color c) {
        if (checkBackground && c == BackWall.Brush.Color)
            return true;
        return std::ranges::any_of(SeriesList, [c](const Series& s) { return s.Color == c; });
    };
    for (const Color c : palette)
        if (!used(c))
            return c;
    // With the whole palette taken, colours start to repeat from the first.
    return palette[0];
}

// An index past the end is ignored. The later series move down by one, and so do the numbers in
// their property paths.
void Chart::RemoveSeries(std::size_t index) {
    if (index < SeriesList.size())
        SeriesList.erase(SeriesList.begin() + static_cast<std::ptrdiff_t>(index));
}

// The fixed entries can be cached because they point at direct members of the chart, which stay
// put while it lives. Series come and go, so theirs are left out of the cache.
struct Chart::PropertyTable {
    Entries fixed;
    std::unordered_map<std::string, std::size_t> byPath; // lower-case path to its fixed entry

    // The entry of a path of any property or state; the series' and the state's are built into
    // scratch, as their count follows the series.
    const Entry* find(Chart& c, const std::string& path, Entries& scratch) const {
        const std::string key = lower(path);
        // The cached map is tried first, so the series' and state entries are built only for a
        // path it does not hold.
        if (const auto it = byPath.find(key); it != byPath.end())
            return &fixed[it->second];
        // The returned pointer may lead into scratch, which is why the caller supplies it and must
        // keep it alive and unchanged while using the entry.
        scratch = seriesEntries(c);
        std::ranges::move(stateEntries(c), std::back_inserter(scratch));
        // The qualification is needed because this member function hides the free one of the same
        // name.
        return chart::find(scratch, key);
    }

    // Every property, the series' last.
    Entries all(Chart& c) const {
        // Copies the cached list so that it can be extended. The state entries are left out, and
        // setProperties, which accepts them, appends them itself.
        Entries e = fixed;
        std::ranges::move(seriesEntries(c), std::back_inserter(e));
        return e;
    }
};

// Built at the first request and then kept. The const_cast is there because entries hold writable
// pointers, which setProperty needs, while reading through a const chart uses the same table.
const Chart::PropertyTable& Chart::propertyTable() const {
    if (!properties_.table) {
        auto table = std::make_shared<PropertyTable>();
        table->fixed = fixedEntries(const_cast<Chart&>(*this));
        for (std::size_t i = 0; i < table->fixed.size(); ++i)
            table->byPath.emplace(lower(table->fixed[i].path), i);
        properties_.table = std::move(table);
    }
    return *properties_.table;
}

// The path is looked up before the failure hook is asked, so an unknown path never reaches the
// hook or advances its count. The value is left untouched on either failure.
HRESULT Chart::getProperty(const std::string& path, com::Variant& value) const {
    Entries scratch;
    const Entry* entry = propertyTable().find(const_cast<Chart&>(*this), path, scratch);
    if (!entry)
        return DISP_E_UNKNOWNNAME;
    if (const HRESULT hr = checkAccess(PropertyAccess::Get, path); FAILED(hr))
        return hr;
    std::visit(Getter{value}, entry->ref);
    return S_OK;
}

namespace {

// As the charting control has it, an axis is scaled automatically as a whole only while both
// ends are: an end fixed by its switch fixes the axis, and the axis made automatic frees both.
void coupleAutomaticScaling(Chart& c, const std::string& path) {
    const std::string name = lower(path);
    // The pairs hold references, so the const binding still lets the axis itself be changed.
    for (const auto& [prefix, a] : {std::pair<const char*, Axis&>{"axisleft.", c.LeftAxis},
                                    {"axisright.", c.RightAxis},
                                    {"axistop.", c.TopAxis},
                                    {"axisbottom.", c.BottomAxis}}) {
        if (!name.starts_with(prefix))
            continue;
        // What follows the prefix must match a switch in full, so deeper paths such as
        // "axisleft.labels.visible" fall through without effect.
        const std::string member = name.substr(std::string_view(prefix).size());
        // Runs after the new value is stored, so the fields already hold it. Clearing
        // AutomaticMinimum on an automatic axis clears Automatic but leaves AutomaticMaximum set,
        // so the upper end still follows the data. Clearing Automatic itself leaves both end
        // switches as they were.
        if (member == "automatic" && a.Automatic)
            a.AutomaticMinimum = a.AutomaticMaximum = true;
        else if ((member == "automaticminimum" && !a.AutomaticMinimum) ||
                 (member == "automaticmaximum" && !a.AutomaticMaximum))
            a.Automatic = false;
    }
}

} // namespace

// The coupling comes last because it reads the value just written; an unknown path, a hook failure
// or a failed conversion returns before it and leaves the axes alone.
HRESULT Chart::setProperty(const std::string& path, const com::Variant& value) {
    Entries scratch;
    const Entry* entry = propertyTable().find(*this, path, scratch);
    if (!entry)
        return DISP_E_UNKNOWNNAME;
    if (const HRESULT hr = checkAccess(PropertyAccess::Set, path); FAILED(hr))
        return hr;
    if (const HRESULT hr = std::visit(Setter{value}, entry->ref); FAILED(hr))
        return hr;
    coupleAutomaticScaling(*this, path);
    return S_OK;
}

// Applies the values in the given order and stops at the first failure; those already applied
// stay, and failedPath, if given, receives the path that failed. Unlike setProperty it does not
// couple the automatic switches, so each takes exactly the value listed for it.
HRESULT Chart::setProperties(const PropertyValues& values, std::string* failedPath) {
    Entries e = propertyTable().all(*this);
    std::ranges::move(stateEntries(*this), std::back_inserter(e));
    // Holds pointers into e, so e must be complete before this loop and may not grow afterwards.
    // Building the map once replaces a search of the entries for each value.
    std::unordered_map<std::string, const Entry*> byPath;
    for (const Entry& entry : e)
        byPath.emplace(lower(entry.path), &entry); // the first of equal paths, as find has it
    for (const auto& [path, value] : values) {
        const auto found = byPath.find(lower(path));
        HRESULT hr =
            found == byPath.end() ? DISP_E_UNKNOWNNAME : checkAccess(PropertyAccess::Set, path);
        if (SUCCEEDED(hr))
            hr = std::visit(Setter{value}, found->second->ref);
        if (FAILED(hr)) {
            if (failedPath)
                *failedPath = path;
            return hr;
        }
    }
    return S_OK;
}

HRESULT Chart::checkAccess(PropertyAccess access, const std::string& path) const {
    return failureHook_ ? failureHook_(access, path) : S_OK;
}

std::vector<std::string> Chart::propertyPaths(const std::string& node) const {
    // The dot keeps whole names apart: node "Series1" does not take in "Series10.Title". A path
    // that is itself a property, such as "Enabled", therefore lists nothing, and an empty node
    // lists everything.
    const std::string prefix = node.empty() ? std::string() : lower(node) + ".";
    std::vector<std::string> out;
    for (const Entry& entry : propertyTable().all(const_cast<Chart&>(*this)))
        if (lower(entry.path).starts_with(prefix))
            out.push_back(entry.path);
    return out;
}

// Values are cleared first, so earlier content is lost even on failure. When the hook fails an
// access, the properties read before it remain in the list.
HRESULT Chart::readProperties(const std::string& node, PropertyValues& values) const {
    const std::string prefix = node.empty() ? std::string() : lower(node) + ".";
    values.clear();
    for (const Entry& entry : propertyTable().all(const_cast<Chart&>(*this))) {
        if (!lower(entry.path).starts_with(prefix))
            continue;
        if (const HRESULT hr = checkAccess(PropertyAccess::Get, entry.path); FAILED(hr))
            return hr;
        com::Variant v;
        std::visit(Getter{v}, entry.ref);
        values.emplace_back(entry.path, std::move(v));
    }
    return S_OK;
}

namespace {

// The extremes of the active series' x or y values; none when no active series has a point.
std::optional<std::pair<double, double>> dataRange(const std::deque<Series>& list, bool x) {
    std::optional<std::pair<double, double>> r;
    for (const Series& s : list) {
        if (!s.Active)
            continue;
        for (const double v : x ? s.XValues : s.YValues) {
            // The first value seeds both ends, so no made-up starting limit can leak into the
            // result.
            if (!r)
                r.emplace(v, v);
            r->first = std::min(r->first, v);
            r->second = std::max(r->second, v);
        }
    }
    return r;
}

// The same as a range to draw in: a series of one level gets one unit either side of it.
std::optional<std::pair<double, double>> extremes(const std::deque<Series>& list, bool x) {
    // A single level of 5 becomes 4 to 6, which gives the axis a length to divide by. No data
    // stays none, so that the axis falls back on its stored limits.
    auto r = dataRange(list, x);
    if (r && r->first == r->second)
        r = std::pair{r->first - 1, r->second + 1};
    return r;
}

} // namespace

// While at least one of these lives, the series' extremes are computed at most once for each
// direction. They nest by depth, and data changed in the meantime does not show in the automatic
// limits until the outermost one ends.
Chart::RangeFreeze::RangeFreeze(const Chart& chart) : chart_(chart) {
    ++chart_.frozen_.depth;
}

Chart::RangeFreeze::~RangeFreeze() {
    // Only the outermost freeze drops the stored ranges; otherwise an inner one would end the
    // caching of the outer, and without the reset the next freeze would start with old data.
    if (--chart_.frozen_.depth == 0)
        for (auto& frozen : chart_.frozen_.extremes)
            frozen.reset();
}

std::optional<std::pair<double, double>> Chart::seriesExtremes(bool x) const {
    if (frozen_.depth == 0)
        return extremes(SeriesList, x);
    // The outer optional tells whether the range has been computed, the inner whether there is any
    // data. A chart without points is thus remembered as such and not searched again.
    auto& frozen = frozen_.extremes[x ? 1 : 0];
    if (!frozen)
        frozen = extremes(SeriesList, x);
    return *frozen;
}

// The stored limit counts when both the axis and this end are switched off automatic, and also
// when no active series has a point. Otherwise the limit comes from the data, horizontal axes
// using the x values and vertical ones the y values.
double Chart::axisMinimum(AxisKind kind) const {
    const Axis& a = axis(kind);
    if (!a.Automatic && !a.AutomaticMinimum)
        return a.Minimum;
    const auto r = seriesExtremes(isHorizontal(kind));
    return r ? r->first : a.Minimum;
}

double Chart::axisMaximum(AxisKind kind) const {
    const Axis& a = axis(kind);
    if (!a.Automatic && !a.AutomaticMaximum)
        return a.Maximum;
    const auto r = seriesExtremes(isHorizontal(kind));
    return r ? r->second : a.Maximum;
}

// Maps a value linearly onto the chart rectangle. On a horizontal axis of 0 to 10 starting at
// pixel 100 with a length of 200, the value 2.5 is a fraction of 0.25 and lands on 150. Vertical
// axes count up from the bottom, as pixel rows grow downwards. Values outside the limits give
// pixels outside the rectangle.
int32_t Chart::CalcPosValue(AxisKind kind, double value) const {
    const double lo = axisMinimum(kind);
    const double hi = axisMaximum(kind);
    const bool horizontal = isHorizontal(kind);
    const double length = horizontal ? ChartRect.Width() : ChartRect.Height();
    double fraction = hi == lo ? 0.0 : (value - lo) / (hi - lo);
    // A NaN or infinite result is placed at the axis minimum, as it could not be rounded to a
    // pixel.
    if (!std::isfinite(fraction))
        fraction = 0.0;
    if (axis(kind).Inverted)
        fraction = 1.0 - fraction;
    const double pixel =
        horizontal ? ChartRect.Left + fraction * length : ChartRect.Bottom - fraction * length;
    // The clamp has to come before the rounding, since a far-off value could exceed what lround
    // can return, long being 32 bits wide on Windows.
    constexpr double limit = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lround(std::clamp(pixel, -limit, limit)));
}

// The inverse of CalcPosValue: with the same axis, pixel 150 gives back 2.5. Pixels outside the
// rectangle are extrapolated, which Scroll relies on. A rectangle without length yields the
// minimum and avoids a division by zero.
double Chart::CalcPosPoint(AxisKind kind, int32_t pixel) const {
    const double lo = axisMinimum(kind);
    const double hi = axisMaximum(kind);
    const bool horizontal = isHorizontal(kind);
    const double length = horizontal ? ChartRect.Width() : ChartRect.Height();
    if (length <= 0)
        return lo;
    double fraction =
        horizontal ? (pixel - ChartRect.Left) / length : (ChartRect.Bottom - pixel) / length;
    if (axis(kind).Inverted)
        fraction = 1.0 - fraction;
    return lo + fraction * (hi - lo);
}

namespace {

// All three switches must be cleared, or axisMinimum and axisMaximum would go on using the data.
// The ends may come in either order, as an inverted axis delivers them descending.
void fixRange(Axis& a, double first, double second) {
    a.Automatic = a.AutomaticMinimum = a.AutomaticMaximum = false;
    a.Minimum = std::min(first, second);
    a.Maximum = std::max(first, second);
}

// Whether a range is as narrow as a zoom may make it: ZoomSmallestSpan of its largest value.
bool atSmallestSpan(double first, double second) {
    const double span = std::fabs(second - first);
    // Written as a negated comparison so that a NaN span counts as smallest too. A range of 0 to 0
    // also does, since 0 is not greater than 0.
    return !(span > Chart::ZoomSmallestSpan * std::max(std::fabs(first), std::fabs(second)));
}

} // namespace

bool Chart::ZoomRect(const Rect& rect) {
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return false;
    const AxisKind kinds[] = {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom};
    // The ranges of all four axes are worked out before any axis is changed, so a refused zoom
    // leaves the chart as it was, and each conversion uses the old limits.
    std::pair<double, double> ranges[4];
    for (int i = 0; i < 4; ++i) {
        if (isHorizontal(kinds[i]))
            ranges[i] = {CalcPosPoint(kinds[i], rect.Left), CalcPosPoint(kinds[i], rect.Right)};
        else
            ranges[i] = {CalcPosPoint(kinds[i], rect.Bottom), CalcPosPoint(kinds[i], rect.Top)};
        // An axis that is not yet at its smallest span may not go below it.
        if (atSmallestSpan(ranges[i].first, ranges[i].second) &&
            !atSmallestSpan(axisMinimum(kinds[i]), axisMaximum(kinds[i])))
            return false;
    }
    // Only the axes from before the first zoom are saved, so one undo leads back to the unzoomed
    // view however many zooms followed.
    if (zoomStack_.empty())
        zoomStack_.push_back({LeftAxis, RightAxis, TopAxis, BottomAxis});
    for (int i = 0; i < 4; ++i)
        fixRange(axis(kinds[i]), ranges[i].first, ranges[i].second);
    return true;
}

void Chart::UndoZoom() {
    if (zoomStack_.empty())
        return;
    // A reference into the stack, so the stack may be cleared only after all four axes are copied
    // back. With them return their automatic switches.
    const Saved& s = zoomStack_.front();
    LeftAxis = s.left;
    RightAxis = s.right;
    TopAxis = s.top;
    BottomAxis = s.bottom;
    zoomStack_.clear();
}

// Turns a pixel distance into a value distance and shifts both limits by it. On a bottom axis of 0
// to 10 over 200 pixels, 20 pixels are a delta of 1, giving 1 to 11. Measuring with CalcPosPoint
// makes inverted axes come out right, and the axis is fixed afterwards even if it was automatic.
void Chart::Scroll(AxisKind kind, int32_t pixels) {
    const int32_t origin = isHorizontal(kind) ? ChartRect.Left : ChartRect.Bottom;
    const int32_t moved = isHorizontal(kind) ? origin + pixels : origin - pixels;
    const double delta = CalcPosPoint(kind, moved) - CalcPosPoint(kind, origin);
    const double lo = axisMinimum(kind);
    const double hi = axisMaximum(kind);
    fixRange(axis(kind), lo + delta, hi + delta);
}

bool Chart::zoomByDrag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    if (!ZoomEnable)
        return false;
    // Movement below the minimum in both directions counts as a click; a long drag in one
    // direction alone gets past this test.
    if (std::abs(toX - fromX) < ZoomMinimumPixels && std::abs(toY - fromY) < ZoomMinimumPixels)
        return false;
    // Dragging left or up undoes the zoom instead of making one. Whether there was a zoom is asked
    // first, because the undo discards that knowledge.
    if (toX < fromX || toY < fromY) {
        const bool wasZoomed = Zoomed();
        UndoZoom();
        return wasZoomed;
    }
    return ZoomRect(Rect{fromX, fromY, toX, toY});
}

bool Chart::scrollByDrag(int32_t dx, int32_t dy) {
    // Each direction needs its bit in ScrollEnable and an actual movement, so the result tells
    // whether any axis was scrolled.
    const bool horizontal = (ScrollEnable & pmHorizontal) && dx != 0;
    const bool vertical = (ScrollEnable & pmVertical) && dy != 0;
    // The plot follows the mouse: dragging right shows smaller values.
    if (horizontal)
        Scroll(AxisKind::Bottom, -dx);
    // The sign is not turned here: rows grow downwards, so dragging down by dy brings larger
    // values into view on an axis that is not inverted.
    if (vertical)
        Scroll(AxisKind::Left, dy);
    return horizontal || vertical;
}

// The coordinate the axis line lies on: an x for the left and right axes, a y for the top and
// bottom ones.
int32_t Chart::axisPosition(AxisKind kind) const {
    switch (kind) {
    case AxisKind::Left:
        return ChartRect.Left;
    case AxisKind::Right:
        return ChartRect.Right;
    case AxisKind::Top:
        return ChartRect.Top;
    case AxisKind::Bottom:
        break;
    }
    return ChartRect.Bottom;
}

// Start and end follow pixel order and not value order: a vertical axis starts at the top, where
// its largest value is unless it is inverted.
int32_t Chart::axisStartPosition(AxisKind kind) const {
    return isHorizontal(kind) ? ChartRect.Left : ChartRect.Top;
}

int32_t Chart::axisEndPosition(AxisKind kind) const {
    return isHorizontal(kind) ? ChartRect.Right : ChartRect.Bottom;
}

// Gives the bare data range, without the widening of a single level, and always computes it
// afresh, even during a freeze.
std::optional<std::pair<double, double>> Chart::dataExtremes(AxisKind kind) const {
    return dataRange(SeriesList, isHorizontal(kind));
}

int32_t axisTypeOf(AxisKind kind) {
    switch (kind) {
    case AxisKind::Left:
        return atLeft;
    case AxisKind::Right:
        return atRight;
    case AxisKind::Top:
        return atTop;
    case AxisKind::Bottom:
        break;
    }
    return atBottom;
}

namespace {

// Constant initialization sets this before any dynamic initializer runs, so a source set from
// another static object's constructor is not overwritten.
constinit PixelsPerInchSource pixelsPerInchSource = nullptr;

// A font's height in pixels: its positive Height, else its Size in points at the text resolution.
int32_t pixelHeight(const ChartFont& font) {
    if (font.Height > 0)
        return font.Height;
    // Adding 36, half of 72, rounds to the nearest pixel: size 10 at 96 pixels per inch gives (960
    // + 36) / 72 = 13. A negative size ends up as 0.
    return std::max(0, (font.Size * TextPixelsPerInch() + 36) / 72);
}

// The characters of a UTF-8 text: its bytes less the continuation bytes.
int32_t characterCount(const std::string& text) {
    return static_cast<int32_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the top bits 10, so a two-byte letter counts once, by its
        // first byte.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

void Canvas::TextOut(const ChartFont&, int32_t, int32_t, const std::string&, int32_t) {}

void Canvas::Arrow(const Pen&, const Brush&, bool, const ArrowShape&) {}

std::pair<int32_t, int32_t> Canvas::TextExtent(const ChartFont& font, const std::string& text) {
    return EstimatedTextExtent(font, text);
}

std::pair<int32_t, int32_t> EstimatedTextExtent(const ChartFont& font, const std::string& text) {
    const int32_t height = pixelHeight(font);
    // Takes each character as 0.6 and the line as 1.2 of the font height. Multiplying before
    // dividing keeps the integer precision: five characters at height 13 give 390 / 10 = 39 wide
    // and 156 / 10 = 15 high.
    return {characterCount(text) * height * 6 / 10, height * 12 / 10};
}

int32_t TextPixelsPerInch() {
    return pixelsPerInchSource ? pixelsPerInchSource() : DefaultTextPixelsPerInch;
}

// The source is asked on every measurement, so a changed resolution takes effect at once. Null
// goes back to the default.
void setTextPixelsPerInchSource(PixelsPerInchSource source) {
    pixelsPerInchSource = source;
}

// Attaches the canvas for the lifetime of the scope and remembers the one before it, so scopes can
// nest if they end in reverse order. The texts placed by an earlier drawing are forgotten on
// entry.
Chart::CanvasScope::CanvasScope(Chart& chart, Canvas& canvas)
    : chart_(chart), previous_(std::exchange(chart.canvas_, &canvas)) {
    chart.PlacedTexts.clear();
}

Chart::CanvasScope::~CanvasScope() {
    chart_.canvas_ = previous_;
}

void Chart::MoveTo(int32_t x, int32_t y) {
    penX_ = x;
    penY_ = y;
}

// The pen position moves on even when nothing is drawn, so a run of calls continues from the right
// point after the pen is made visible.
void Chart::LineTo(int32_t x, int32_t y) {
    Line(penX_, penY_, x, y);
    MoveTo(x, y);
}

void Chart::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (canvas_ && CanvasPen.Visible)
        canvas_->Line(CanvasPen, x1, y1, x2, y2);
}

void Chart::ClipRectangle(const Rect& rect) {
    if (canvas_)
        canvas_->ClipRectangle(rect);
}

void Chart::UnClipRectangle() {
    if (canvas_)
        canvas_->UnClipRectangle();
}

void Chart::Arrow(bool filled, const ArrowShape& arrow) {
    if (canvas_)
        canvas_->Arrow(CanvasPen, CanvasBrush, filled, arrow);
}

void Chart::TextOut(int32_t x, int32_t y, const std::string& text, int32_t angle) {
    if (canvas_)
        canvas_->TextOut(CanvasFont, x, y, text, angle);
}

int32_t Chart::TextWidth(const std::string& text) const {
    return textExtent(text).first;
}

int32_t Chart::TextHeight(const std::string& text) const {
    return textExtent(text).second;
}

// Works without a canvas too, falling back on the estimate, so sizes may differ between measuring
// outside a drawing and within one.
std::pair<int32_t, int32_t> Chart::textExtent(const std::string& text) const {
    return canvas_ ? canvas_->TextExtent(CanvasFont, text) : EstimatedTextExtent(CanvasFont, text);
}

int32_t Chart::ZOrder(std::size_t seriesIndex) const {
    return static_cast<int32_t>(seriesIndex);
}

// With AutoRepaint off the change is not noted for later; turning it on again does not by itself
// fire the event.
void Chart::changed() const {
    // What the drawing's own handlers change shows in the next drawing: no repaint from within.
    if (AutoRepaint && !drawing())
        OnChange.fire();
}

std::string Chart::AxisLabelText(AxisKind kind, double value, int32_t series,
                                 int32_t valueIndex) const {
    std::string text = vb::Format(value, axis(kind).Labels.ValueFormat);
    // A format with optional decimals leaves a bare point on whole numbers: 5 in "0.#" gives "5.",
    // which becomes "5".
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // Both events come after the trimming, and the same string passes through one and then the
    // other before it is returned, so the order matters.
    OnGetAxisValueLabel.fire(kind, value, text);
    OnGetAxisLabel.fire(kind, series, valueIndex, text);
    return text;
}

} // namespace chart
