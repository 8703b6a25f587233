#include "Viewer/graph/Spectrum.h"

#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/GraphObjects.h"
#include "platform/com/Bstr.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/Dispatch.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/store/PropertyAccess.h"

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

namespace viewer {

// --- the curve conventions

chart::Series& AddCurve(const GraphChart& chart, IDispatch* view, SeriesRef& member) {
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    std::string name = com::getProperty(view, "Scounter").toString();
    chart::Series& series = chart.chart().AddSeries(CurveSeriesKind);
    series.Name = name;
    member.hold(std::move(name));
    return series;
}

void RemoveCurve(const GraphChart& chart, const SeriesRef& member) {
    const int16_t at = member.position(chart);
    if (at <= 0)
        return;
    chart.chart().RemoveSeries(static_cast<std::size_t>(at));
    chart.chart().changed();
}

void DropCurve(const GraphChart& chart, SeriesRef& member) noexcept {
    if (!member.set())
        return;
    try {
        RemoveCurve(chart, member);
    } catch (...) {
        com::takeErrorInfo(); // removal on hide ignores every error
    }
    member.clear();
}

void PadCurve(chart::Series& series, std::size_t count) {
    while (static_cast<std::size_t>(series.Count()) < count)
        series.AddXY(1.0, 1.0, {}, 0);
}

com::Variant CallWithObjects(IDispatch* target, const char* member,
                             std::initializer_list<IDispatch*> objects) {
    if (!target)
        throw vb::Error(vb::errObjectNotSet);
    std::vector<std::unique_ptr<com::ObjectArgument<IDispatch>>> held;
    std::vector<com::Variant> args(objects.size());
    std::size_t i = 0;
    for (IDispatch* object : objects) {
        held.push_back(std::make_unique<com::ObjectArgument<IDispatch>>(object));
        args[i].vt = VT_BYREF | VT_DISPATCH; // a view of the holder's reference: nothing to free
        args[i].ppdispVal = held.back()->ref();
        ++i;
    }
    return com::callMethod(target, member, args);
}

std::vector<com::ComPtr<ICompositionGroup>> GroupsOf(ISpectrumDataset& dataset) {
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(dataset.get_CompositionGroups(groups.put()));
    std::vector<com::ComPtr<ICompositionGroup>> result;
    LONG count = 0;
    com::check(groups->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ICompositionGroup> group;
        com::check(groups->get_Item(com::Variant(i), group.put()));
        result.push_back(group);
    }
    return result;
}

std::vector<com::ComPtr<IPeak>> PeaksOf(ICompositionGroup& group) {
    com::ComPtr<IPeakList> peaks;
    com::check(group.get_Peaks(peaks.put()));
    std::vector<com::ComPtr<IPeak>> result;
    LONG count = 0;
    com::check(peaks->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IPeak> peak;
        com::check(peaks->get_Item(i, peak.put()));
        result.push_back(peak);
    }
    return result;
}

namespace {

using serialize::earlybound::propertiesOf;
using serialize::earlybound::read;

double energyOf(ISpectrumDataset& dataset, LONG index) {
    double energy = 0;
    com::check(dataset.TBEofIndex(index, &energy));
    return energy;
}

double countOf(ISpectrumDataset& dataset, LONG index) {
    LONG count = 0;
    com::check(dataset.get_TDPoint(index, &count));
    return count;
}

// A free colour of the chart that no other series uses: the own series takes a colour outside
// the palette while the chart is asked.
chart::Color freeColorBeside(chart::Chart& chart, chart::Series* own) {
    if (!own)
        return chart.FreeSeriesColor(true);
    const chart::Color kept = std::exchange(own->Color, chart::clTeeColor);
    const chart::Color free = chart.FreeSeriesColor(true);
    own->Color = kept;
    return free;
}

} // namespace

// --- _Spectrum

HRESULT Spectrum::get_cdoc(IDispatch** pVal) {
    return getWeak(pVal, cdoc);
}

HRESULT Spectrum::put_cdoc(IDispatch* newVal) {
    return putWeak(cdoc, newVal);
}

HRESULT Spectrum::get_GSControl(IDispatch** pVal) {
    return getChart(pVal);
}

HRESULT Spectrum::put_GSControl(IDispatch* newVal) {
    return putChart(newVal);
}

HRESULT Spectrum::get_spec(IDispatch** pVal) {
    return getWeak(pVal, spec);
}

HRESULT Spectrum::put_spec(IDispatch* newVal) {
    return putWeak(spec, newVal);
}

HRESULT Spectrum::get_lseries(IDispatch** pVal) {
    return getSeries(pVal, lseries);
}

HRESULT Spectrum::put_lseries(IDispatch* newVal) {
    return putSeries(lseries, newVal);
}

HRESULT Spectrum::get_Color(LONG* pVal) {
    return mirl::getValue<LONG>(pVal, Color);
}

HRESULT Spectrum::put_Color(LONG newVal) {
    Color = newVal;
    return S_OK;
}

HRESULT Spectrum::get_SVisible(VARIANT_BOOL* pVal) {
    return mirl::getFlag(pVal, SVisible);
}

HRESULT Spectrum::put_SVisible(VARIANT_BOOL newVal) {
    return mirl::putFlag(SVisible, newVal);
}

HRESULT Spectrum::get_Header(BSTR* pVal) {
    return guarded([&] { return mirl::getText(pVal, com::Bstr(Header)); });
}

HRESULT Spectrum::put_Header(BSTR newVal) {
    return guarded([&] {
        Header = com::toUtf8(newVal);
        return S_OK;
    });
}

HRESULT Spectrum::get_Footer(BSTR* pVal) {
    return guarded([&] { return mirl::getText(pVal, com::Bstr(Footer)); });
}

HRESULT Spectrum::put_Footer(BSTR newVal) {
    return guarded([&] {
        Footer = com::toUtf8(newVal);
        return S_OK;
    });
}

HRESULT Spectrum::DataUpdate(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = update();
    return S_OK;
}

HRESULT Spectrum::get_Visible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = VARIANT_FALSE;
        if (const auto dataset = spec.get())
            com::check(dataset->get_Visible(pVal));
        return S_OK;
    });
}

HRESULT Spectrum::put_Visible(SHORT newVal) {
    return guarded([&] {
        const auto dataset = spec.get();
        if (!dataset)
            return S_OK;
        const bool shown = newVal != 0;
        viewctl::skipFailure([&] { com::check(dataset->put_Visible(toVariantBool(shown))); });
        viewctl::skipFailure([&] {
            for (const auto& group : GroupsOf(*dataset))
                viewctl::skipFailure([&] {
                    com::putProperty(GraphOf(*group).get(), "Visible",
                                     com::Variant(toVariantBool(shown)));
                });
        });
        if (shown) {
            update();
            if (newVal == VARIANT_TRUE)
                viewctl::skipFailure([&] { refreshChartProps(); });
            return S_OK;
        }
        DropCurve(GSControl, lseries);
        return S_OK;
    });
}

HRESULT Spectrum::get_grapharray(SHORT* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = lseries.position(GSControl);
        return S_OK;
    });
}

HRESULT Spectrum::Kill() {
    return guarded([&] {
        // Clearing the dataset's ObjectRef may drop the last other reference to this object.
        const com::ComPtr<IDispatch> keepAlive(static_cast<IDispatch*>(this));
        if (lseries.set())
            RemoveCurve(GSControl, lseries);
        GSControl.reset();
        cdoc.reset();
        if (const auto dataset = spec.get())
            com::check(dataset->put_ObjectRef(nullptr));
        return S_OK;
    });
}

HRESULT Spectrum::RefreshChartProps() {
    return guarded([&] {
        refreshChartProps();
        return S_OK;
    });
}

// --- drawing

double Spectrum::update() {
    double figure = 0;
    try {
        draw(figure);
    } catch (const std::exception&) {
        com::takeErrorInfo(); // the drawing ends silently, keeping what it drew
    }
    if (GSControl.bound())
        GSControl.chart().changed();
    return figure;
}

void Spectrum::draw(double& figure) {
    const auto dataset = spec.get();
    if (!dataset || !read<VARIANT_BOOL>(dataset.get(), &ISpectrumDataset::get_Visible))
        return;
    const LONG npts = read<LONG>(dataset.get(), &ISpectrumDataset::get_Npts);
    // Point indices are 16-bit: a longer dataset overflows before anything is drawn.
    if (npts > std::numeric_limits<int16_t>::max())
        throw vb::Error(vb::errOverflow);
    const bool scanned = read<VARIANT_BOOL>(dataset.get(), &ISpectrumDataset::get_IsScanned);
    if (lseries.set())
        updateSeries(*dataset, npts, scanned);
    else
        drawNewSeries(*dataset, npts, scanned);
    chart::Series* series = lseries.series(GSControl);
    figure = series->MaxValue(true);

    Color = seriesColor(*dataset, series);
    series->Color = Color;
    const com::Variant style = PropertyAccess::GetPropertyOr(
        propertiesOf(dataset.get()).get(), com::Variant("LineStyle"), com::Variant(SHORT(0)));
    series->Pen.Style = style.toShort();
    drawGroups(*dataset);
}

void Spectrum::drawNewSeries(ISpectrumDataset& dataset, LONG npts, bool scanned) {
    chart::Series& series = AddCurve(GSControl, cdoc.get().get(), lseries);
    Color = seriesColor(dataset, &series);
    series.Color = Color;
    series.Clear();
    for (LONG k = 0; k < npts; ++k) {
        const LONG i = npts - 1 - k;
        series.AddXY(energyOf(dataset, i), countOf(dataset, i), {}, Color);
    }
    if (!scanned) {
        const auto [x, y] = endPoint(dataset, series, npts);
        series.AddXY(x, y, {}, Color);
    }
}

void Spectrum::updateSeries(ISpectrumDataset& dataset, LONG npts, bool scanned) {
    chart::Series* found = lseries.series(GSControl);
    if (!found)
        throw vb::Error(vb::errObjectNotSet); // the held series is no longer on the chart
    chart::Series& series = *found;
    // Room for the unscanned end point too, also when the series already holds npts points.
    const auto needed = static_cast<std::size_t>(npts) + (scanned ? 0 : 1);
    PadCurve(series, needed);
    const int32_t pointColor = Color; // as it stood before this update
    for (LONG k = 0; k < npts; ++k) {
        const LONG i = npts - 1 - k;
        const auto at = static_cast<std::size_t>(k);
        series.YValues[at] = countOf(dataset, i);
        series.XValues[at] = energyOf(dataset, i);
        series.SetPointColor(at, pointColor);
    }
    if (!scanned) {
        const auto at = static_cast<std::size_t>(npts);
        std::tie(series.XValues[at], series.YValues[at]) = endPoint(dataset, series, npts);
        series.SetPointColor(at, pointColor);
    }
}

std::pair<double, double> Spectrum::endPoint(ISpectrumDataset& dataset, const chart::Series& series,
                                             LONG npts) const {
    if (npts < 1)
        throw vb::Error(vb::errSubscriptOutOfRange); // no point npts - 1
    const double last = series.XValues[static_cast<std::size_t>(npts - 1)];
    const double step = read<double>(&dataset, &ISpectrumDataset::get_DBe);
    return {std::floor(last + step) + 1.0, countOf(dataset, 0)};
}

int32_t Spectrum::seriesColor(ISpectrumDataset& dataset, chart::Series* own) const {
    const auto list = propertiesOf(&dataset);
    com::Variant stored;
    if (PropertyAccess::TryGetProperty(list.get(), com::Variant("Color"), stored))
        return stored.toLong();
    const chart::Color free = freeColorBeside(GSControl.chart(), own);
    com::check(list->Add(com::Bstr("Color").get(), com::Variant(LONG(free))));
    return free;
}

void Spectrum::drawGroups(ISpectrumDataset& dataset) const {
    for (const auto& group : GroupsOf(dataset)) {
        for (const auto& peak : PeaksOf(*group))
            CallWithObjects(GraphOf(*peak).get(), "DataUpdate", {group.get(), peak.get()});
        CallWithObjects(GraphOf(*group).get(), "DataUpdate", {group.get()});
    }
}

// --- axis preferences and titles

void Spectrum::refreshChartProps() {
    const auto view = cdoc.get();
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    const auto preferences = viewctl::objectOf(com::getProperty(view.get(), "GDynaPref"));
    if (!preferences)
        throw vb::Error(vb::errObjectNotSet);
    chart::Chart& chart = GSControl.chart();
    const auto range = [&](chart::AxisKind axis) {
        const auto extremes = chart.dataExtremes(axis);
        return extremes ? *extremes : std::pair<double, double>{0.0, 0.0};
    };
    const auto [xmin, xmax] = range(chart::AxisKind::Bottom);
    com::callMethod(preferences.get(), "UpdateXMinMax",
                    std::array<com::Variant, 2>{com::Variant(xmin), com::Variant(xmax)});
    const auto [ymin, ymax] = range(chart::AxisKind::Left);
    com::callMethod(preferences.get(), "UpdateYMinMax",
                    std::array<com::Variant, 2>{com::Variant(ymin), com::Variant(ymax)});
    chart.BottomAxis.Increment = com::callMethod(preferences.get(), "ComputeBottomInc").toDouble();
    chart.LeftAxis.Increment = com::callMethod(preferences.get(), "ComputeLeftInc").toDouble();
    chart.changed();
    com::callMethod(preferences.get(), "UpdateRegistry");
    Footer = passText(view.get(), "SetChartFooter", Footer, 1);
    Header = passText(view.get(), "SetChartTitle", Header, 2);
}

std::string Spectrum::passText(IDispatch* view, const char* member, const std::string& text,
                               std::size_t flags) {
    com::TextArgument value(text);
    std::vector<com::Variant> args(1 + flags, com::Variant(false));
    args[0] = com::Variant();
    args[0].vt = VT_BYREF | VT_BSTR; // a view of the holder's text: nothing to free
    args[0].pbstrVal = value.ref();
    com::callMethod(view, member, args);
    return value.str();
}

com::ComPtr<IDispatch> CreateSpectrumObject() {
    return com::ComObject<Spectrum>::create();
}

} // namespace viewer
