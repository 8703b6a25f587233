// The depth-profile chart: one line per element of the group CGrpID (the area of each spectrum's
// first peak against its etch time), the tracking of the pointer over it, its pop-up menu DPPop
// and the members that bring it or the spectrum chart to the front.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/forms/DepthViewForm.h"
#include "Viewer/view/DepthChartDisplay.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/Rounding.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Geometry.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Collection.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <strings.h>

using viewctl::Object;

namespace viewctl {

ui::Tool& depthToggle(const ui::ToolBar& bar) {
    return bar.Bands("mnuGBand").Tools("mnuCToggle");
}

bool depthLoaded(const ui::ToolBar& bar) {
    return depthToggle(bar).Checked();
}

void toggleDepthChart(const ui::ToolBar& bar, DepthCharts& charts) {
    ui::Tool& tool = depthToggle(bar);
    const bool depth = !tool.Checked();
    charts.showDepthChart(depth);
    tool.SetChecked(depth);
    if (depth)
        charts.recompute();
}

void showChart(const ui::ToolBar& bar, DepthCharts& charts, int16_t mode) {
    ui::Tool& tool = depthToggle(bar);
    const bool depth = mode == 1;
    charts.showDepthChart(depth);
    tool.SetChecked(depth);
    if (depth)
        charts.recompute();
}

void clearDepth(const ui::ToolBar& bar, DepthCharts& charts) {
    ui::Tool& tool = depthToggle(bar);
    if (!tool.Checked())
        return;
    charts.clearDepthChart();
    charts.showDepthChart(false);
    tool.SetChecked(false);
}

void enableDepthToggle(const ui::ToolBar& bar, bool enabled) {
    depthToggle(bar).SetEnabled(enabled);
}

void leaveDepthChart(const ui::ToolBar& bar) {
    ui::Tool& tool = depthToggle(bar);
    if (tool.Checked())
        bar.OnClick.fire(tool);
}

} // namespace viewctl

namespace {

constexpr LONG depthFastLineSeries = 6;
constexpr LONG lineSeries = 0;
constexpr double marginShare = 0.05;
constexpr int32_t trackLineHalfPixels = 50;
constexpr const char* DepthChartTitle = "Depth profile";
constexpr const char* EtchTimeTitle = "Etch time (s)";
constexpr const char* PeakAreaTitle = "Peak area (counts·eV)";

// What the depth chart shows, on its title and axes; one line per element in the legend.
void labelDepthChart(chart::Chart& depth) {
    depth.Header.Text = {DepthChartTitle};
    depth.BottomAxis.Title.Caption = EtchTimeTitle;
    depth.LeftAxis.Title.Caption = PeakAreaTitle;
    depth.Legend.Visible = true;
}

enum DepthMenuItem : int16_t { ShowViewerItem = 0, ToggleItem = 1 };

bool sameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

com::ComPtr<IPropertyList> spectrumProperties(IDispatch* spectrum) {
    com::ComPtr<IPropertyList> list;
    const Object object = viewctl::member(spectrum, "Properties");
    if (object)
        com::check(object->QueryInterface(IPropertyList::uuid, list.putVoid()));
    return list;
}

// An item of a spectrum's property list; one it does not have fails as the list's Item does.
com::Variant propertyOf(IDispatch* spectrum, const char* name) {
    com::Variant value;
    if (!PropertyAccess::TryGetProperty(spectrumProperties(spectrum).get(), com::Variant(name),
                                        value))
        throw vb::Error(vb::errInvalidProcedureCall);
    return value;
}

// The etch time in whole seconds from the zero date.
double etchSeconds(IDispatch* spectrum) {
    const DATE etch = vb::CDate(propertyOf(spectrum, "EtchTime"));
    return com::roundHalfEven(etch * 86400.0);
}

std::string nameOf(IDispatch* spectrum) {
    return viewctl::get(spectrum, "Name").toString();
}

int32_t groupOf(IDispatch* spectrum) {
    return viewctl::get(spectrum, "GroupID").toLong();
}

// The view's charts as the display rules move them. GSControl, the chart a host may have given,
// is shown or hidden by its Visible, and graph1 by its widget as well.
class ViewCharts final : public viewctl::DepthCharts {
public:
    explicit ViewCharts(ViewCtl& view) : m_view(view) {}

    void showDepthChart(bool depth) override {
        m_view.DepthChart().setVisible(depth);
        const Object spectrumChart = viewctl::member(m_view.self(), "miGSControl");
        if (spectrumChart)
            viewctl::put(spectrumChart.get(), "Visible", com::Variant(!depth));
        if (isGraph1(spectrumChart.get()))
            m_view.graph1().setVisible(!depth);
    }
    void recompute() override { viewctl::call(m_view.self(), "RecomputeDP"); }
    void clearDepthChart() override {
        chart::Chart& depth = m_view.DepthChart().chart();
        depth.RemoveAllSeries();
        depth.changed();
    }

private:
    bool isGraph1(IDispatch* control) const {
        com::ComPtr<ITChart> chart;
        if (!control || FAILED(control->QueryInterface(ITChart::uuid, chart.putVoid())))
            return false;
        return chart::chartOf(chart.get()) == m_view.graph1().chartPtr();
    }

    ViewCtl& m_view;
};

} // namespace

const std::vector<ui::MenuItemLayout>& viewctl::depthMenuItems() {
    static const std::vector<ui::MenuItemLayout> items{
        {"mnuShowDepthViewer", "Show Depth Profile Viewer"},
        {"mnuToggleDepth", "Toggle Depth Profile"},
    };
    return items;
}

void viewctl::toggleDepthChart(ViewCtl& view) {
    ViewCharts charts(view);
    toggleDepthChart(view.ActiveBar1(), charts);
}

// The depth chart's private routines.
struct ViewCtl::DepthPart {
    explicit DepthPart(ViewCtl& view) : v(view) {}

    // --- DPCol

    IDispatch& links() {
        if (!v.m_DPCol)
            v.m_DPCol = vb::NewCollection();
        return *v.m_DPCol;
    }
    void emptyLinks() {
        IDispatch& list = links();
        for (LONG i = viewctl::countOf(&list); i >= 1; --i)
            viewctl::call(&list, "Remove", i);
    }
    // The link keyed by the element name, null when there is none.
    Object linkOf(const std::string& element) {
        try {
            return viewctl::objectOf(viewctl::call(&links(), "Item", element));
        } catch (const std::exception& e) {
            com::raiseCallFault(e);
            return {};
        }
    }
    Object addLink(IDispatch* spectrum) {
        const std::string element = nameOf(spectrum);
        com::ComPtr<ITChart> depth = v.m_depthChart->control();
        LONG index = 0;
        com::check(depth->AddSeries(depthFastLineSeries, &index));
        com::ComPtr<ISeries> series;
        com::check(depth->get_Series(index, series.put()));
        viewctl::skipFailure(
            [&] { viewctl::put(series.get(), "Color", propertyOf(spectrum, "Color")); });
        viewctl::put(series.get(), "Title", com::Variant(element)); // the legend's entry
        const Object link = viewer::NewGraphObject("ChartLink");
        viewctl::put(link.get(), "elname", com::Variant(element));
        viewctl::put(link.get(), "series", com::Variant(static_cast<IDispatch*>(series.get())));
        viewctl::call(&links(), "Add", link.get(), element);
        return link;
    }

    // --- RecomputeDP

    std::vector<Object> spectra() const {
        return v.m_cdoc ? viewctl::itemsOf(v.m_cdoc.get(), "Datasets") : std::vector<Object>{};
    }

    // The point of a spectrum: the area of its first group's first peak, 0 without a group.
    static void addPoint(IDispatch* series, IDispatch* spectrum, double x) {
        const auto groups = viewctl::itemsOf(spectrum, "CompositionGroups");
        double y = 0;
        if (!groups.empty()) {
            const auto peaks = viewctl::itemsOf(groups.front().get(), "Peaks");
            if (peaks.empty())
                return;
            y = viewctl::get(peaks.front().get(), "Area").toDouble();
        }
        const com::Variant color = propertyOf(spectrum, "Color");
        viewctl::call(series, "AddXY", x, y, std::string(), color);
    }

    void plotSpectra(const std::vector<Object>& shown) {
        double x = 0;
        for (const Object& spectrum : shown) {
            if (groupOf(spectrum.get()) != v.m_CGrpID)
                continue;
            Object link;
            viewctl::skipFailure([&] { link = linkOf(nameOf(spectrum.get())); });
            if (!link)
                viewctl::skipFailure([&] { link = addLink(spectrum.get()); });
            viewctl::skipFailure([&] { x = etchSeconds(spectrum.get()); });
            viewctl::skipFailure([&] {
                const Object series = viewctl::member(link.get(), "series");
                addPoint(series.get(), spectrum.get(), x);
            });
        }
    }

    // Runs a step; with tolerant set, a failing one is passed over.
    template <typename F> static void step(bool tolerant, F&& body) {
        if (tolerant)
            viewctl::skipFailure(body);
        else
            body();
    }

    void recomputeDP() {
        chart::Chart& depth = v.m_depthChart->chart();
        depth.RemoveAllSeries();
        depth.changed();
        if (!v.m_DPCol)
            v.m_DPCol = vb::NewCollection();
        else
            emptyLinks();
        if (v.m_CGrpID == 0)
            return;
        const auto shown = spectra();
        const bool tolerant = !shown.empty();
        if (tolerant)
            plotSpectra(shown);
        step(tolerant, [&] { scaleBottomAxis(depth); });
        double lo = 0;
        double hi = 0;
        step(tolerant, [&] { valueRange(depth, lo, hi); });
        step(tolerant, [&] { addMargin(depth, lo, hi); });
        step(tolerant, [&] { depth.changed(); });
    }

    static void scaleBottomAxis(chart::Chart& depth) {
        const double range =
            depth.axisMaximum(chart::AxisKind::Bottom) - depth.axisMinimum(chart::AxisKind::Bottom);
        depth.BottomAxis.Increment = range / 10;
        depth.BottomAxis.Labels.ValueFormat = "#,###.#";
    }

    // The range of every series' values, widened by a twentieth on each side.
    static void valueRange(const chart::Chart& depth, double& lo, double& hi) {
        hi = 0;
        lo = 99999999999.0;
        for (const chart::Series& series : depth.SeriesList) {
            hi = std::max(hi, series.MaxValue(false));
            lo = std::min(lo, series.MinValue(false));
        }
        lo -= (hi - lo) * marginShare;
        hi += (hi - lo) * marginShare;
    }

    // Two points in the background colour at the first point's x, from lo to hi, so that the
    // automatic left axis spans at least that range.
    static void addMargin(chart::Chart& depth, double lo, double hi) {
        if (depth.SeriesList.empty() || depth.SeriesList.front().XValues.empty())
            throw vb::Error(vb::errSubscriptOutOfRange);
        const double x = depth.SeriesList.front().XValues.front();
        const chart::Color background = depth.BackWall.Brush.Color;
        chart::Series& margin = depth.AddSeries(lineSeries);
        margin.ShowInLegend = false;
        margin.AddXY(x, lo, {}, background);
        margin.AddXY(x, hi, {}, background);
    }

    // --- tracking after every drawing

    struct Choice {
        com::ComPtr<ISpectrumDataset> spectrum;
        int16_t cycle = 0;
    };

    // The element series' position: the first link of the current element, else the last.
    int32_t trackedSeries() {
        IDispatch& list = links();
        const LONG count = viewctl::countOf(&list);
        for (LONG i = 1; i <= count; ++i) {
            const Object link = viewctl::itemAt(&list, i);
            if (sameName(viewctl::get(link.get(), "elname").toString(), v.m_GCElement))
                return i - 1;
        }
        return count > 0 ? count - 1 : 0;
    }

    // The current element's spectrum of the group taken at or after t seconds, else its last.
    Choice spectrumAt(double t) const {
        Object chosen;
        for (const Object& spectrum : spectra()) {
            if (groupOf(spectrum.get()) != v.m_CGrpID ||
                !sameName(nameOf(spectrum.get()), v.m_GCElement))
                continue;
            chosen = spectrum;
            if (etchSeconds(spectrum.get()) >= t)
                break;
        }
        Choice choice;
        if (!chosen)
            return choice;
        com::check(chosen->QueryInterface(ISpectrumDataset::uuid, choice.spectrum.putVoid()));
        choice.cycle = static_cast<int16_t>(viewctl::get(chosen.get(), "Cycle").toLong());
        return choice;
    }

    void makeCurrent(ISpectrumDataset* spectrum) {
        const Object hidden = viewctl::graphOf(v.m_CSpectrum.get());
        if (!hidden)
            throw vb::Error(vb::errObjectNotSet);
        viewctl::put(hidden.get(), "Visible", com::Variant(false));
        v.setCurrentSpectrum(spectrum);
        if (const Object shown = viewctl::graphOf(spectrum))
            viewctl::put(shown.get(), "Visible", com::Variant(true));
    }

    // The first point at or after x, else the last; none for a series without points.
    static std::optional<std::size_t> pointAt(const chart::Series& series, double x) {
        if (series.XValues.empty())
            return std::nullopt;
        for (std::size_t i = 0; i < series.XValues.size(); ++i)
            if (series.XValues[i] >= x)
                return i;
        return series.XValues.size() - 1;
    }

    static void drawTrackLine(chart::Chart& depth, const chart::Series& series, std::size_t at) {
        const int32_t x = depth.CalcPosValue(chart::AxisKind::Bottom, series.XValues[at]);
        const int32_t y = depth.CalcPosValue(chart::AxisKind::Left, series.YValues[at]);
        depth.CanvasPen.Color = chart::clBlack;
        depth.ClipRectangle(depth.ChartRect);
        depth.Line(x, y - trackLineHalfPixels, x, y + trackLineHalfPixels);
        depth.UnClipRectangle();
    }

    void track() {
        chart::Chart& depth = v.m_depthChart->chart();
        double t = com::roundHalfEven(depth.CalcPosPoint(chart::AxisKind::Bottom, depth.MouseX));
        t = std::max(t, 0.0);
        const std::size_t seriesIndex = static_cast<std::size_t>(trackedSeries());
        const Choice choice = spectrumAt(t);
        makeCurrent(choice.spectrum.get());
        if (seriesIndex >= depth.SeriesList.size())
            throw vb::Error(vb::errSubscriptOutOfRange);
        const chart::Series& series = depth.SeriesList[seriesIndex];
        const double etch = choice.spectrum ? etchSeconds(choice.spectrum.get()) : 0;
        const auto at = pointAt(series, etch);
        if (!at)
            return;
        drawTrackLine(depth, series, *at);
        raiseDPTrack(choice.cycle);
    }

    // --- events

    void raiseDPTrack(int16_t cycle) {
        BSTR element = com::Bstr(v.m_GCElement).detach();
        const HRESULT hr = v.raise<__ViewCtl>().DPTrack(cycle, &element);
        SysFreeString(element);
        forms::reportUntrapped(hr);
        if (auto* window =
                dynamic_cast<viewerforms::frmDepthView*>(forms::Forms::find("frmDepthView")))
            if (window->GHost().get() == v.dispatch())
                window->DPTrack(cycle, v.m_GCElement);
    }

    void setElement(const std::string& element) {
        v.m_GCElement = element;
        raiseDPTrack(v.m_ccycle);
    }

    void seriesClicked(int32_t index) {
        IDispatch& list = links();
        if (index < 0 || index + 1 > viewctl::countOf(&list))
            return; // the margin series has no link
        const Object link = viewctl::itemAt(&list, index + 1);
        setElement(viewctl::get(link.get(), "elname").toString());
        raiseDPTrack(v.m_ccycle);
    }

    static void axisLabel(chart::AxisKind axis, int32_t series, std::string& text) {
        if (series != -1)
            return;
        if (axis == chart::AxisKind::Left) {
            const double x = vb::CDbl(com::Variant(text));
            if (x > 999999)
                text = vb::CStr(x / 1000000) + "M";
            else if (x > 999)
                text = vb::CStr(x / 1000) + "K";
        } else if (axis == chart::AxisKind::Bottom && !text.empty()) {
            text = vb::CStr(vb::CDbl(com::Variant(text)));
        }
    }

    // DPPop opens under the pointer, below the tool bar's first band.
    void popUp(int32_t x, int32_t y) {
        QWidget& frame = v.widget();
        const QPoint at = frame.mapToGlobal(QPoint(x, y + v.ActiveBar1().FirstBandHeight()));
        v.m_dpPop->Show(static_cast<int32_t>(std::lround(at.x() * forms::twipsPerPixelX(&frame))),
                        static_cast<int32_t>(std::lround(at.y() * forms::twipsPerPixelY(&frame))));
    }

    void showDepthViewer() {
        auto* window = dynamic_cast<viewerforms::frmDepthView*>(forms::Forms::find("frmDepthView"));
        if (!window)
            window = &forms::load<viewerforms::frmDepthView>();
        forms::showModeless(*window, v.widget().window());
        window->GHost(v.dispatch());
        window->GScofield(v.m_scofield);
        // The document panel's collection of spectrum objects; an empty one without a panel.
        com::ComPtr<IDispatch> spectrumLinks = viewer::viewerState().gSpectrumObjects;
        if (!spectrumLinks)
            spectrumLinks = com::ComPtr<IDispatch>(vb::NewCollection());
        window->ShowDepth(spectrumLinks, v.m_GCElement, v.m_CGrpID, v.m_ccycle);
    }

    void menuClicked(int16_t item) {
        if (item == ShowViewerItem)
            showDepthViewer();
        else if (item == ToggleItem)
            viewctl::toggleDepthChart(v);
    }

    ViewCtl& v;
};

namespace {

// A subscription to an event of a chart that keeps the chart while it lives.
template <typename... A, typename F>
chart::Subscription onChart(const std::shared_ptr<chart::Chart>& owner,
                            chart::EventList<A...>& event, F&& handler) {
    auto held = std::make_shared<chart::Subscription>(event.subscribe(std::forward<F>(handler)));
    return chart::Subscription([owner, held] { held->reset(); });
}

} // namespace

void ViewCtl::wireDepthChart() {
    labelDepthChart(m_depthChart->chart());
    m_depthMenuEvents.push_back(m_dpPop->OnClick.subscribe(
        [this](int16_t item) { forms::runHandler([&] { DepthPart(*this).menuClicked(item); }); }));

    const std::shared_ptr<chart::Chart> owner = m_depthChart->chartPtr();
    chart::Chart& depth = *owner;
    m_depthEvents.push_back(onChart(owner, depth.OnAfterDraw, [this] {
        viewctl::skipFailure([&] { DepthPart(*this).track(); });
    }));
    m_depthEvents.push_back(onChart(owner, depth.OnMouseMove,
                                    [this](int32_t, int32_t, int32_t) { m_depthChart->update(); }));
    m_depthEvents.push_back(
        onChart(owner, depth.OnClickSeries,
                [this](int32_t series, int32_t, int32_t, int32_t, int32_t, int32_t) {
                    forms::runHandler([&] { DepthPart(*this).seriesClicked(series); });
                }));
    m_depthEvents.push_back(
        onChart(owner, depth.OnGetAxisLabel,
                [](chart::AxisKind axis, int32_t series, int32_t, std::string& text) {
                    viewctl::skipFailure([&] { DepthPart::axisLabel(axis, series, text); });
                }));
    m_depthEvents.push_back(
        onChart(owner, depth.OnMouseUp, [this](int32_t button, int32_t, int32_t x, int32_t y) {
            if (button == chart::mbRight)
                forms::runHandler([&] { DepthPart(*this).popUp(x, y); });
        }));
}

HRESULT ViewCtl::RecomputeDP() {
    return guarded([&] {
        DepthPart(*this).recomputeDP();
        return S_OK;
    });
}

HRESULT ViewCtl::ShowChart(SHORT* vmode) {
    return guarded([&] {
        ViewCharts charts(*this);
        viewctl::showChart(ActiveBar1(), charts, vmode ? *vmode : 0);
        return S_OK;
    });
}

HRESULT ViewCtl::IsDPloaded(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = toVariantBool(viewctl::depthLoaded(ActiveBar1()));
        return S_OK;
    });
}

HRESULT ViewCtl::ClearDP() {
    return guarded([&] {
        ViewCharts charts(*this);
        viewctl::clearDepth(ActiveBar1(), charts);
        return S_OK;
    });
}

HRESULT ViewCtl::DPList(VARIANT_BOOL* nvalue, VARIANT_BOOL* pVal) {
    return guarded([&] {
        viewctl::enableDepthToggle(ActiveBar1(), nvalue && *nvalue != VARIANT_FALSE);
        *pVal = VARIANT_TRUE;
        return S_OK;
    });
}

void ViewCtl::setOmniraMode() {
    viewctl::leaveDepthChart(ActiveBar1());
}

HRESULT ViewCtl::SetOmniraMode(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        setOmniraMode();
        return S_OK;
    });
}

HRESULT ViewCtl::get_CElement(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_GCElement).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::put_CElement(VARIANT newVal) {
    return guarded([&] {
        DepthPart(*this).setElement(vb::CStr(newVal));
        return S_OK;
    });
}

HRESULT ViewCtl::maxCycle(IDispatch** s, SHORT* pVal) {
    return guarded([&] {
        IDispatch* given = s ? *s : nullptr;
        if (!given)
            throw vb::Error(vb::errObjectNotSet);
        const std::string name = nameOf(given);
        const int32_t group = groupOf(given);
        int16_t largest = static_cast<int16_t>(viewctl::get(given, "Cycle").toLong());
        for (const Object& spectrum : DepthPart(*this).spectra())
            if (sameName(nameOf(spectrum.get()), name) && groupOf(spectrum.get()) == group)
                largest = std::max(
                    largest, static_cast<int16_t>(viewctl::get(spectrum.get(), "Cycle").toLong()));
        *pVal = largest;
        return S_OK;
    });
}

HRESULT ViewCtl::get_ChartShowing(BYTE* pVal) {
    return guarded([&] {
        *pVal = m_depthChart->isHidden() ? 1 : 0;
        return S_OK;
    });
}

HRESULT ViewCtl::get_ActiveChart(IDispatch** pVal) {
    return guarded([&] {
        const auto* window =
            dynamic_cast<viewerforms::frmDepthView*>(forms::Forms::find("frmDepthView"));
        if (window && window->isVisible())
            *pVal = com::ComPtr<IDispatch>(window->DepthView().control()).detach();
        else if (!m_depthChart->isHidden())
            *pVal = com::ComPtr<IDispatch>(m_depthChart->control()).detach();
        else
            *pVal = m_GSControl.copy();
        return S_OK;
    });
}
