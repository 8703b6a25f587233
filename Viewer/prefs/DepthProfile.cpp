#include "Viewer/prefs/DepthProfile.h"

// clang-format off
#include "platform/com/CallFault.h"
#include "platform/com/Error.h" // first: Dispatch.h's templates call com::check
// clang-format on
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/com/Bstr.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>

namespace viewer {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A whole text as a number, the period as decimal separator.
template <typename T> std::optional<T> parsedNumber(const std::string& text) {
    const std::string t = trimmed(text);
    T value{};
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || error != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

// The next field of a sequential file as Input # reads it: a quoted text, or the characters up
// to a comma or the end of the line. None at the end of the file.
std::optional<std::string> nextField(std::istream& in) {
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof())
        return std::nullopt;
    std::string field;
    if (in.peek() == '"') {
        in.get();
        if (!std::getline(in, field, '"'))
            return std::nullopt;
    }
    for (int c = in.peek(); c != std::char_traits<char>::eof() && c != ',' && c != '\n';
         c = in.peek())
        field += static_cast<char>(in.get());
    if (in.peek() == ',')
        in.get();
    return trimmed(field);
}

std::optional<bool> booleanOf(const std::string& text) {
    if (com::equalsNoCase(text, "#TRUE#"))
        return true;
    if (com::equalsNoCase(text, "#FALSE#"))
        return false;
    return std::nullopt;
}

// Stores one pair's value; false when it does not read.
bool readPair(const std::string& name, const std::string& value, DepthViewSettings& settings) {
    if (com::equalsNoCase(name, "Seperation")) {
        const auto separation = ParseSeparation(value);
        if (separation)
            settings.Separation = *separation;
        return separation.has_value();
    }
    if (com::equalsNoCase(name, "Stagger")) {
        const auto stagger = booleanOf(value);
        if (stagger)
            settings.Stagger = *stagger;
        return stagger.has_value();
    }
    const bool isView = com::equalsNoCase(name, "View");
    if (isView || com::equalsNoCase(name, "Orient")) {
        const auto number = parsedNumber<int32_t>(value);
        if (!number || (isView && (*number < CurrentCycleOnly || *number > AllCycles)))
            return false;
        (isView ? settings.View : settings.Orient) = *number;
    }
    return true; // another name: skipped
}

std::string shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

void reportFailure(const char* caption, const std::exception& e) {
    ui::Question question;
    question.caption = caption;
    question.text = ErrorDescription(e);
    question.icon = ui::Icon::Exclamation;
    ui::service()->ask(question);
}

LONG npts(ISpectrumDataset& spectrum) {
    LONG n = 0;
    com::check(spectrum.get_Npts(&n));
    return n;
}

// Colours a series and adds the points of a spectrum from its last channel to its first:
// x = TBEofIndex, y = TDPoint + offset.
void fillLine(DepthChart& chart, int32_t series, ISpectrumDataset& spectrum, double offset,
              chart::Color color) {
    chart.SetColor(series, color);
    for (LONG channel = npts(spectrum) - 1; channel >= 0; --channel) {
        double x = 0;
        LONG y = 0;
        com::check(spectrum.TBEofIndex(channel, &x));
        com::check(spectrum.get_TDPoint(channel, &y));
        chart.AddXY(series, x, y + offset, color);
    }
}

// Empties a series and fills it again from a link's spectrum.
void refillLine(DepthChart& chart, int32_t series, const ChartLink& link, double offset,
                chart::Color color) {
    try {
        chart.Clear(series);
        fillLine(chart, series, *link.spec, offset, color);
    } catch (const std::exception&) {
        // a spectrum or series that cannot be read leaves the line as far as it got
    }
}

// --- the two drawing targets

class ModelChart final : public DepthChart {
public:
    explicit ModelChart(chart::Chart& chart) : m_chart(chart) {}
    void RemoveAllSeries() override { m_chart.RemoveAllSeries(); }
    int32_t SeriesCount() override { return static_cast<int32_t>(m_chart.SeriesCount()); }
    int32_t AddFastLine() override {
        m_chart.AddSeries(chart::scFastLine);
        return SeriesCount() - 1;
    }
    void SetColor(int32_t series, chart::Color color) override { at(series).Color = color; }
    void Clear(int32_t series) override { at(series).Clear(); }
    void AddXY(int32_t series, double x, double y, chart::Color) override {
        at(series).AddXY(x, y); // a point takes the series' colour
    }

private:
    chart::Series& at(int32_t series) {
        if (series < 0 || series >= SeriesCount())
            throw vb::Error(vb::errSubscriptOutOfRange);
        return m_chart.SeriesList[static_cast<std::size_t>(series)];
    }
    chart::Chart& m_chart;
};

class ControlChart final : public DepthChart {
public:
    explicit ControlChart(com::ComPtr<ITChart> chart) : m_chart(std::move(chart)) {
        if (!m_chart)
            throw vb::Error(vb::errObjectNotSet);
    }
    void RemoveAllSeries() override { com::check(m_chart->RemoveAllSeries()); }
    int32_t SeriesCount() override {
        LONG count = 0;
        com::check(m_chart->get_SeriesCount(&count));
        return count;
    }
    int32_t AddFastLine() override {
        LONG index = 0;
        com::check(m_chart->AddSeries(chart::scFastLine, &index));
        return index;
    }
    void SetColor(int32_t series, chart::Color color) override {
        com::check(at(series)->put_Color(static_cast<OLE_COLOR>(color)));
    }
    void Clear(int32_t series) override { com::check(at(series)->Clear()); }
    void AddXY(int32_t series, double x, double y, chart::Color color) override {
        LONG index = 0;
        com::check(
            at(series)->AddXY(x, y, com::Bstr("").get(), static_cast<OLE_COLOR>(color), &index));
    }

private:
    com::ComPtr<ISeries> at(int32_t series) {
        com::ComPtr<ISeries> s;
        com::check(m_chart->get_Series(series, s.put()));
        return s;
    }
    com::ComPtr<ITChart> m_chart;
};

// The value of a Scofield cell (field, row).
com::Variant cell(SAFEARRAY* rows, LONG field, LONG row) {
    const LONG indices[2] = {field, row};
    com::Variant value;
    com::check(SafeArrayGetElement(rows, indices, value.out()));
    return value;
}

} // namespace

// --- view settings

DepthViewSettings ReadViewSettings(std::istream& in) {
    DepthViewSettings settings;
    while (const auto name = nextField(in)) {
        const auto value = nextField(in);
        if (!value || !readPair(*name, *value, settings))
            break; // a pair that does not read ends the reading
    }
    return settings;
}

void WriteViewSettings(std::ostream& out, const DepthViewSettings& settings) {
    out << "\"Seperation\"," << SeparationText(settings.Separation) << "\r\n"
        << "\"Stagger\"," << (settings.Stagger ? "#TRUE#" : "#FALSE#") << "\r\n"
        << "\"Orient\"," << settings.Orient << "\r\n"
        << "\"View\"," << settings.View << "\r\n";
}

DepthViewSettings LoadViewSettings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    return ReadViewSettings(in);
}

bool SaveViewSettings(const std::filesystem::path& file, const DepthViewSettings& settings) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    WriteViewSettings(out, settings);
    return static_cast<bool>(out.flush());
}

std::string SeparationText(double separation) {
    return shortest(separation);
}

std::optional<double> ParseSeparation(const std::string& text) {
    const auto value = parsedNumber<double>(text);
    if (!value || *value < 0 || *value > MaxSeparation)
        return std::nullopt;
    return value;
}

// --- links and offsets

std::vector<ChartLink> CollectCycleLinks(IEDoc* document, const std::string& element,
                                         int32_t groupId) {
    std::vector<ChartLink> links;
    if (!document)
        return links;
    com::ComPtr<IDatasetCollection> datasets;
    com::check(document->get_Datasets(datasets.put()));
    LONG count = 0;
    com::check(datasets->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        try {
            com::ComPtr<ISpectrumDataset> spectrum;
            com::check(datasets->get_Item(com::Variant(i), spectrum.put()));
            com::Bstr name;
            com::check(spectrum->get_Name(&name));
            LONG group = 0;
            com::check(spectrum->get_GroupID(&group));
            com::ComPtr<ICompositionGroupCollection> groups;
            com::check(spectrum->get_CompositionGroups(groups.put()));
            LONG groupCount = 0;
            com::check(groups->get_Count(&groupCount));
            if (!com::equalsNoCase(name.str(), element) || group != groupId || groupCount < 1)
                continue;
            LONG cycle = 0;
            com::check(spectrum->get_Cycle(&cycle));
            links.push_back({name.str(), spectrum, static_cast<int16_t>(cycle), std::nullopt});
        } catch (const std::exception&) {
            // a spectrum that cannot be read is left out (rebuild errors are ignored)
        }
    }
    return links;
}

CycleRange CycleOrder(int32_t orient, int32_t count) {
    if (orient == 1)
        return {1, count, 1};
    return {count, 1, -1};
}

double GetMaxY(const std::vector<ChartLink>& links, const CycleRange& order) {
    double maxY = 0;
    try {
        const int32_t lo = std::min(order.first, order.last);
        const int32_t hi = std::max(order.first, order.last);
        for (int32_t position = std::max(lo, 1);
             position <= std::min(hi, static_cast<int32_t>(links.size())); ++position) {
            ISpectrumDataset* spectrum = links[static_cast<std::size_t>(position - 1)].spec.get();
            if (!spectrum)
                throw vb::Error(vb::errObjectNotSet);
            for (LONG channel = 0, n = npts(*spectrum); channel < n; ++channel) {
                LONG y = 0;
                com::check(spectrum->get_TDPoint(channel, &y));
                maxY = std::max(maxY, static_cast<double>(y));
            }
        }
    } catch (const std::exception& e) {
        reportFailure("GetMaxY()", e);
    }
    return maxY;
}

double OffsetUnit(double maxY, double separation) {
    return maxY * separation;
}

int32_t StartIndex(const CycleRange& order) {
    return std::max(order.first, order.last) - 1;
}

std::unique_ptr<DepthChart> depthChartOn(chart::Chart& chart) {
    return std::make_unique<ModelChart>(chart);
}

std::unique_ptr<DepthChart> depthChartOn(com::ComPtr<ITChart> chart) {
    return std::make_unique<ControlChart>(std::move(chart));
}

// --- texts

std::string LeftAxisLabel(double value, const std::string& text) {
    if (value >= 1'000'000)
        return vb::CStr(value / 1'000'000) + "M";
    if (value >= 1000)
        return vb::CStr(value / 1000) + "K";
    return text;
}

std::string CycleStatusText(int16_t cycle, const std::string& element) {
    return "Cycle:" + std::to_string(cycle) + " of Element:" + element;
}

std::string EnergyStatusText(double bindingEnergy, double counts) {
    return vb::Format(bindingEnergy, "####.##") + " , Counts: " + vb::CStr(counts);
}

std::string ScofieldLineNames(const VARIANT& scofield, double bindingEnergy) {
    if (!(scofield.vt & VT_ARRAY) || !scofield.parray || SafeArrayGetDim(scofield.parray) != 2)
        return {};
    SAFEARRAY* rows = scofield.parray;
    LONG firstRow = 0;
    LONG lastRow = -1;
    com::check(SafeArrayGetLBound(rows, 2, &firstRow));
    com::check(SafeArrayGetUBound(rows, 2, &lastRow));
    std::string names;
    for (LONG row = firstRow; row <= lastRow; ++row) {
        const double lower = vb::CDbl(cell(rows, 4, row));
        const double upper = vb::CDbl(cell(rows, 5, row));
        if (bindingEnergy >= lower && bindingEnergy <= upper)
            names += vb::CStr(cell(rows, 0, row)) + "  ";
    }
    return names;
}

MarkerLine MarkerLineOf(const chart::Chart& depthChart, const EndmarkValues& marker) {
    using chart::AxisKind;
    return {depthChart.CalcPosValue(AxisKind::Bottom, marker.Be),
            depthChart.CalcPosValue(AxisKind::Left, depthChart.axisMinimum(AxisKind::Left)),
            depthChart.CalcPosValue(AxisKind::Left, marker.idx)};
}

// --- the window's state and drawing

DepthProfile::DepthProfile() = default;

void DepthProfile::ShowDepth(const com::ComPtr<IDispatch>& spectrumList, const std::string& element,
                             int32_t groupId, int16_t cycle, DepthChart& chart) {
    m_links.clear();
    if (!spectrumList)
        return;
    m_spectrumList = spectrumList;
    m_element = element;
    m_groupId = groupId;
    m_cycle = cycle;
    m_rebuild = true;
    Repaint(chart);
}

void DepthProfile::Repaint(DepthChart& chart) {
    switch (settings.View) {
    case CurrentCycleOnly:
        ProcessSingle(chart);
        break;
    case FirstCurrentLast:
        DrawFirstCurrentLast(chart);
        break;
    default:
        DrawAllCycles(chart);
        break;
    }
}

com::ComPtr<IEDoc> DepthProfile::hostDocument() const {
    if (!GHost)
        return {};
    const com::Variant document = com::getProperty(GHost.get(), "cdoc");
    if (document.vt != VT_DISPATCH || !document.pdispVal)
        return {};
    return com::ComPtr<IDispatch>(document.pdispVal).query<IEDoc>();
}

bool DepthProfile::collect(DepthChart& chart) {
    try {
        chart.RemoveAllSeries();
    } catch (const std::exception&) {
        // rebuild errors are ignored
    }
    m_links.clear();
    if (m_groupId == 0 || !m_spectrumList)
        return false;
    try {
        m_links = CollectCycleLinks(hostDocument().get(), m_element, m_groupId);
    } catch (const std::exception&) {
        // rebuild errors are ignored: no document, no links
    }
    return !m_links.empty();
}

double DepthProfile::offsetOf(int32_t k, double u) const {
    return settings.Stagger ? k * u : 0.0;
}

ChartLink* DepthProfile::linkAt(int32_t position) {
    if (position < 1 || position > static_cast<int32_t>(m_links.size()))
        return nullptr;
    return &m_links[static_cast<std::size_t>(position - 1)];
}

const ChartLink* DepthProfile::linkAt(int32_t position) const {
    return const_cast<DepthProfile*>(this)->linkAt(position);
}

// Adds one series holding the spectrum from its last channel to its first at offset k × u.
void DepthProfile::CreateDPLine(DepthChart& chart, ISpectrumDataset* spectrum, int32_t k, double u,
                                int32_t position, chart::Color color) {
    try {
        ChartLink* link = linkAt(position);
        if (!spectrum || !link)
            throw vb::Error(vb::errSubscriptOutOfRange);
        const int32_t series = chart.AddFastLine();
        link->series = series;
        fillLine(chart, series, *spectrum, offsetOf(k, u), color);
    } catch (const std::exception& e) {
        reportFailure("CreateDPLine()", e);
    }
}

void DepthProfile::DrawAllCycles(DepthChart& chart) {
    if (!m_rebuild) {
        for (const ChartLink& link : m_links) {
            if (!link.series)
                continue;
            try {
                chart.SetColor(*link.series,
                               link.cycle == m_cycle ? CurrentCycleColor : OtherCycleColor);
            } catch (const std::exception&) {
                // a series the chart no longer has
            }
        }
        return;
    }
    if (collect(chart)) {
        const CycleRange order = CycleOrder(settings.Orient, static_cast<int32_t>(m_links.size()));
        const double u = OffsetUnit(GetMaxY(m_links, order), settings.Separation);
        int32_t k = StartIndex(order);
        for (int32_t position = order.first;; position += order.step, --k) {
            const ChartLink& link = *linkAt(position);
            CreateDPLine(chart, link.spec.get(), k, u, position,
                         link.cycle == m_cycle ? CurrentCycleColor : OtherCycleColor);
            if (position == order.last)
                break;
        }
    }
    m_rebuild = false;
}

void DepthProfile::DrawFirstCurrentLast(DepthChart& chart) {
    if (m_rebuild) {
        if (collect(chart)) {
            const CycleRange order =
                CycleOrder(settings.Orient, static_cast<int32_t>(m_links.size()));
            const double u = OffsetUnit(GetMaxY(m_links, order), settings.Separation);
            const int32_t k = StartIndex(order);
            const auto spectrumAt = [&](int32_t position) {
                const ChartLink* link = linkAt(position);
                return link ? link->spec.get() : nullptr;
            };
            CreateDPLine(chart, spectrumAt(order.first), k, u, order.first, OtherCycleColor);
            CreateDPLine(chart, spectrumAt(m_cycle), k - 1, u, m_cycle, CurrentCycleColor);
            m_redOffset = offsetOf(k - 1, u);
            CreateDPLine(chart, spectrumAt(order.last), k - 2, u, order.last, LastCycleColor);
        }
        m_rebuild = false;
        return;
    }
    const auto n = static_cast<int32_t>(m_links.size());
    for (int32_t position = 2; position <= n - 1; ++position)
        linkAt(position)->series.reset();
    if (m_cycle == 0)
        m_cycle = 1;
    constexpr int32_t redLine = 1; // the chart's second series
    ChartLink* current = linkAt(m_cycle);
    if (!current || chart.SeriesCount() <= redLine)
        return;
    if (m_cycle < n)
        current->series = redLine;
    refillLine(chart, redLine, *current, m_redOffset, CurrentCycleColor);
}

void DepthProfile::ProcessSingle(DepthChart& chart) {
    if (m_rebuild) {
        if (collect(chart) && linkAt(m_cycle))
            CreateDPLine(chart, linkAt(m_cycle)->spec.get(), 0, 0, m_cycle, OtherCycleColor);
        m_rebuild = false;
        return;
    }
    constexpr int32_t line = 0; // the chart's first series
    const ChartLink* current = linkAt(m_cycle);
    if (!current || chart.SeriesCount() <= line)
        return;
    refillLine(chart, line, *current, 0, OtherCycleColor);
}

std::string DepthProfile::DPTrack(int16_t cycle, const std::string& element, DepthChart& chart) {
    m_cycle = cycle;
    if (!com::equalsNoCase(element, m_element)) {
        m_element = element;
        m_rebuild = true;
    }
    Repaint(chart);
    return CycleStatusText(cycle, element);
}

void DepthProfile::SetView(int32_t view, DepthChart& chart) {
    settings.View = view;
    m_rebuild = true;
    Repaint(chart);
}

void DepthProfile::ToggleStagger(DepthChart& chart) {
    settings.Stagger = !settings.Stagger;
    m_rebuild = true;
    Repaint(chart);
}

void DepthProfile::ToggleOrient(DepthChart& chart) {
    settings.Orient = settings.Orient == 0 ? 1 : 0;
    m_rebuild = true;
    Repaint(chart);
}

bool DepthProfile::SetSeparation(const std::string& text, DepthChart& chart) {
    const auto separation = ParseSeparation(text);
    if (!separation)
        return false;
    settings.Separation = *separation;
    m_rebuild = true;
    Repaint(chart);
    return true;
}

std::optional<DepthProfile::Readout> DepthProfile::MouseReadout(const chart::Chart& depthChart,
                                                                int32_t x) const {
    const ChartLink* link = linkAt(m_cycle);
    if (!link || !link->series || !link->spec ||
        *link->series >= static_cast<int32_t>(depthChart.SeriesCount()))
        return std::nullopt;
    try {
        const chart::Series& series =
            depthChart.SeriesList[static_cast<std::size_t>(*link->series)];
        const double energy = depthChart.CalcPosPoint(chart::AxisKind::Bottom, x);
        LONG channel = 0;
        com::check(link->spec->IndexofBE(energy, &channel));
        if (channel < 0 || channel >= series.Count())
            return std::nullopt;
        double be = 0;
        com::check(link->spec->BEofIndex(channel, &be));
        // the points run from the last channel to the first
        const double counts =
            series.YValues[static_cast<std::size_t>(series.Count() - 1 - channel)];
        return Readout{EnergyStatusText(be, counts), ScofieldLineNames(GScofield, be)};
    } catch (const std::exception&) {
        return std::nullopt; // errors skip to the repaint
    }
}

void DepthProfile::ViewChartDrawn() {
    try {
        com::Variant link;
        if (const auto mode = LauchObj.get())
            link = com::getProperty(mode.get(), "MarkLink");
        if (link.vt == VT_DISPATCH && link.pdispVal) {
            DataX = com::getProperty(link.pdispVal, "DataX").toDouble();
            DataDX = com::getProperty(link.pdispVal, "DataDX").toDouble();
            return;
        }
        DataX = 0;
        const auto view = ViewerCtl.get();
        if (!view)
            return;
        const com::Variant current = com::getProperty(view.get(), "CSpectrum");
        if (current.vt != VT_DISPATCH || !current.pdispVal)
            return;
        const auto spectrum = com::ComPtr<IDispatch>(current.pdispVal).query<ISpectrumDataset>();
        if (!spectrum)
            return;
        com::check(spectrum->TBEofIndex(npts(*spectrum) - 1, &DataDX));
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // the markers keep their energies when the mode or the view cannot be read
    }
}

std::vector<EndmarkValues>
DepthProfile::MeasurementMarkers(const std::function<double()>& viewLeftMaximum) const {
    const auto view = ViewerCtl.get();
    if (!view)
        return {};
    const com::Variant current = com::getProperty(view.get(), "CSpectrum");
    if (current.vt != VT_DISPATCH || !current.pdispVal)
        return {};
    const double idx = viewLeftMaximum();
    return {{DataX, idx}, {DataDX, idx}};
}

void DepthProfile::SetMeasurementMarkers(const chart::Chart& depthChart,
                                         const std::function<double()>& viewLeftMaximum,
                                         chart::Canvas& canvas) const {
    try {
        const std::vector<EndmarkValues> markers = MeasurementMarkers(viewLeftMaximum);
        if (markers.empty())
            return;
        canvas.ClipRectangle(depthChart.ChartRect);
        const chart::Pen black{chart::clBlack, 1, chart::psSolid, true};
        for (const EndmarkValues& marker : markers) {
            const MarkerLine line = MarkerLineOf(depthChart, marker);
            canvas.Line(black, line.x, line.yFrom, line.x, line.yTo);
        }
        canvas.UnClipRectangle();
    } catch (const std::exception& e) {
        canvas.UnClipRectangle();
        reportFailure("SetMeasurementMarkers()", e);
    }
}

} // namespace viewer
