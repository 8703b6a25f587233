#include "capture/run/DepthOverlays.h"

#include "capture/run/ExecutorSupport.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <vector>

namespace capture::run {

using namespace support;

com::ModuleLock& overlaysLock() {
    static com::ModuleLock lock;
    return lock;
}

namespace {

constexpr LONG LineSeries = 6; // the series kind the overlays add
constexpr LONG Black = 0;

// The numbers of a curve row (a one-dimensional array of doubles or counts), from its lower
// bound; "Type mismatch" (13) for anything else.
std::vector<double> rowValues(const com::Variant& row) {
    if (!(row.vt & VT_ARRAY) || !row.parray)
        throw vb::Error(vb::errTypeMismatch);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(row.parray, 1, &lower);
    SafeArrayGetUBound(row.parray, 1, &upper);
    std::vector<double> values;
    for (LONG i = lower; i <= upper; ++i) {
        com::Variant element;
        const VARTYPE type = VARTYPE(row.vt & VT_TYPEMASK);
        if (type == VT_VARIANT) {
            com::check(SafeArrayGetElement(row.parray, &i, &element));
        } else {
            element.vt = type;
            com::check(SafeArrayGetElement(row.parray, &i, &element.llVal));
        }
        values.push_back(vb::CDbl(element));
    }
    return values;
}

double valueAt(const std::vector<double>& row, LONG i) {
    if (i < 0 || std::size_t(i) >= row.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return row[std::size_t(i)];
}

com::Variant index(LONG i) {
    return com::Variant(i);
}

// A new series at the end of the chart's list, with a title and colour 0.
OverlaySeries addSeries(IDispatch* chart, const std::string& title) {
    call(chart, "AddSeries", {com::Variant(LineSeries)});
    const LONG count = get(chart, "SeriesCount").toLong();
    const std::vector<com::Variant> last{index(count - 1)};
    OverlaySeries made{objectOf(com::getProperty(chart, "Series", last)), title};
    put(made.series.get(), "Title", com::Variant(title));
    put(made.series.get(), "Color", com::Variant(Black));
    return made;
}

void addPoint(IDispatch* series, double x, double y) {
    call(series, "AddXY",
         {com::Variant(x), com::Variant(y), com::Variant(""), com::Variant(Black)});
}

void setPoint(IDispatch* series, LONG i, double x, double y) {
    const std::vector<com::Variant> at{index(i)};
    com::putProperty(objectOf(get(series, "XValues")).get(), "Value", com::Variant(x), at);
    com::putProperty(objectOf(get(series, "YValues")).get(), "Value", com::Variant(y), at);
}

// The series taken off the chart, when it is still on it under its title; a failure is passed
// over. No other series is touched.
void removeSeries(IDispatch* chart, OverlaySeries& member) {
    if (member.set() && chart)
        com::passOverFailure([&] {
            if (const std::optional<LONG> at = OverlaySeriesIndex(chart, member))
                call(chart, "RemoveSeries", {com::Variant(*at)});
        });
    member.clear();
}

HRESULT outObject(const com::ComPtr<IDispatch>& object, IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = object.get();
    if (*pVal)
        (*pVal)->AddRef();
    return S_OK;
}

// A put of a series member from a late-bound caller: Nothing clears; a series keeps its title.
void putSeries(OverlaySeries& member, IDispatch* series) {
    if (!series) {
        member.clear();
        return;
    }
    member.series = series;
    member.title = get(series, "Title").toString();
}

std::string freshTitle(IDispatch* view) {
    return get(view, "Scounter").toString();
}

template <typename F> HRESULT boundary(const IID& iid, F&& body) {
    return com::guard(iid, GUID_NULL, [&] {
        body();
        return S_OK;
    });
}

} // namespace

std::optional<LONG> OverlaySeriesIndex(IDispatch* chart, const OverlaySeries& member) {
    if (!chart || !member.set())
        return std::nullopt;
    const LONG count = get(chart, "SeriesCount").toLong();
    for (LONG i = 0; i < count; ++i) {
        const std::vector<com::Variant> at{index(i)};
        const auto series = objectOf(com::getProperty(chart, "Series", at));
        if (series && get(series.get(), "Title").toString() == member.title)
            return i;
    }
    return std::nullopt;
}

// ----- BackGround

com::ComPtr<IDispatch> BackGround::create() {
    const auto object = com::ComObject<BackGround>::create();
    return com::ComPtr<IDispatch>(static_cast<_CaptureBackGround*>(object.get()));
}

void BackGround::FinalRelease() {
    removeSeries(m_chart.get(), m_lseries);
    removeSeries(m_chart.get(), m_tlseries);
    m_chart = nullptr;
}

HRESULT BackGround::get_BackGrnd(IDispatch** pVal) {
    return outObject(m_backGrnd.get(), pVal);
}
HRESULT BackGround::put_BackGrnd(IDispatch* newVal) {
    m_backGrnd.reset(newVal);
    return S_OK;
}
HRESULT BackGround::get_gsc(IDispatch** pVal) {
    return outObject(m_gsc.get(), pVal);
}
HRESULT BackGround::put_gsc(IDispatch* newVal) {
    m_gsc.reset(newVal);
    return S_OK;
}
HRESULT BackGround::get_GSControl(IDispatch** pVal) {
    return outObject(m_chart, pVal);
}
HRESULT BackGround::put_GSControl(IDispatch* newVal) {
    m_chart = newVal;
    return S_OK;
}
HRESULT BackGround::get_lseries(IDispatch** pVal) {
    return outObject(m_lseries.series, pVal);
}
HRESULT BackGround::put_lseries(IDispatch* newVal) {
    return boundary(_CaptureBackGround::uuid, [&] { putSeries(m_lseries, newVal); });
}
HRESULT BackGround::get_tlseries(IDispatch** pVal) {
    return outObject(m_tlseries.series, pVal);
}
HRESULT BackGround::put_tlseries(IDispatch* newVal) {
    return boundary(_CaptureBackGround::uuid, [&] { putSeries(m_tlseries, newVal); });
}
HRESULT BackGround::get_composit(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_composit ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT BackGround::put_composit(VARIANT_BOOL newVal) {
    m_composit = newVal != VARIANT_FALSE;
    return S_OK;
}
HRESULT BackGround::get_grapharray(SHORT* pVal) {
    if (!pVal)
        return E_POINTER;
    return boundary(_CaptureBackGround::uuid, [&] {
        *pVal = SHORT(OverlaySeriesIndex(m_chart.get(), m_lseries).value_or(0));
    });
}
HRESULT BackGround::get_graphtarray(SHORT* pVal) {
    if (!pVal)
        return E_POINTER;
    return boundary(_CaptureBackGround::uuid, [&] {
        *pVal = SHORT(OverlaySeriesIndex(m_chart.get(), m_tlseries).value_or(0));
    });
}

HRESULT BackGround::DataUpdate(IDispatch** cg, SHORT* pVal) {
    if (pVal)
        *pVal = 0;
    // A failure ends the update quietly; what was drawn stays.
    com::passOverFailure([&] { update(cg ? *cg : nullptr); });
    return S_OK;
}

void BackGround::update(IDispatch* group) {
    const auto spectrum = objectOf(get(group, "Parent"));
    m_spectrum.reset(spectrum.get());
    if (!get(spectrum.get(), "Visible").toBool())
        return;
    drawCurve(m_lseries, group, spectrum.get(), "BackgroundYValues", false);
    drawCurve(m_tlseries, group, spectrum.get(), "CompositeArray", true);
}

void BackGround::drawCurve(OverlaySeries& member, IDispatch* group, IDispatch* spectrum,
                           const char* values, bool composite) {
    const LONG n = get(group, "Npts").toLong();
    const double dx = get(spectrum, "XShift").toDouble();
    const std::vector<double> xs = rowValues(get(group, "BackgroundXValues"));
    if (!member.set()) {
        const auto view = m_gsc.get();
        std::string title = freshTitle(view.get());
        if (!composite)
            title = freshTitle(view.get()); // the background's series takes the second text
        member = addSeries(m_chart.get(), title);
        if (composite)
            m_composit = true;
        const std::vector<double> ys = rowValues(get(group, values));
        for (LONG i = 0; i < n; ++i)
            addPoint(member.series.get(), valueAt(xs, i) + dx, valueAt(ys, i));
        return;
    }
    put(member.series.get(), "Color", com::Variant(Black));
    const auto xValues = objectOf(get(member.series.get(), "XValues"));
    while (get(xValues.get(), "Count").toLong() < n)
        addPoint(member.series.get(), 1, 1);
    const double yScale = get(spectrum, "YScale").toDouble();
    const double yOffset = get(spectrum, "YOffset").toDouble();
    const std::vector<double> ys = rowValues(get(group, values));
    for (LONG i = 0; i < n; ++i)
        setPoint(member.series.get(), i, valueAt(xs, i) + dx, yScale * valueAt(ys, i) + yOffset);
}

HRESULT BackGround::get_visible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return boundary(_CaptureBackGround::uuid, [&] {
        const auto spectrum = m_spectrum.get();
        *pVal = spectrum && get(spectrum.get(), "Visible").toBool() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT BackGround::put_visible(VARIANT_BOOL newVal) {
    return boundary(_CaptureBackGround::uuid, [&] {
        const auto group = m_backGrnd.get();
        if (!group)
            return;
        const auto peaks = objectOf(get(group.get(), "Peaks"));
        const LONG count = get(peaks.get(), "Count").toLong();
        for (LONG i = 1; i <= count; ++i) {
            const std::vector<com::Variant> at{index(i)};
            auto peak = objectOf(com::getProperty(peaks.get(), "Item", at));
            if (!objectOf(get(peak.get(), "ObjectRef"))) {
                IDispatch* argument = peak.get();
                const auto view = m_gsc.get();
                call(view.get(), "AddPKExt", {com::Variant(argument)});
            }
            put(objectOf(get(peak.get(), "ObjectRef")).get(), "visible",
                com::Variant(newVal != VARIANT_FALSE));
        }
        if (newVal != VARIANT_FALSE) {
            IDispatch* argument = group.get();
            DataUpdate(&argument, nullptr);
            return;
        }
        removeSeries(m_chart.get(), m_lseries);
        if (m_tlseries.set())
            m_composit = false;
        removeSeries(m_chart.get(), m_tlseries);
    });
}

// ----- PeakObj

com::ComPtr<IDispatch> PeakObj::create() {
    const auto object = com::ComObject<PeakObj>::create();
    return com::ComPtr<IDispatch>(static_cast<_CapturePeakObj*>(object.get()));
}

HRESULT PeakObj::get_pk(IDispatch** pVal) {
    return outObject(m_pk.get(), pVal);
}
HRESULT PeakObj::put_pk(IDispatch* newVal) {
    m_pk.reset(newVal);
    return S_OK;
}
HRESULT PeakObj::get_spec(IDispatch** pVal) {
    return outObject(m_spec.get(), pVal);
}
HRESULT PeakObj::put_spec(IDispatch* newVal) {
    m_spec.reset(newVal);
    return S_OK;
}
HRESULT PeakObj::get_GSControl(IDispatch** pVal) {
    return outObject(m_chart, pVal);
}
HRESULT PeakObj::put_GSControl(IDispatch* newVal) {
    m_chart = newVal;
    return S_OK;
}
HRESULT PeakObj::get_cdoc(IDispatch** pVal) {
    return outObject(m_cdoc.get(), pVal);
}
HRESULT PeakObj::put_cdoc(IDispatch* newVal) {
    m_cdoc.reset(newVal);
    return S_OK;
}
HRESULT PeakObj::get_gsc(IDispatch** pVal) {
    return outObject(m_gsc.get(), pVal);
}
HRESULT PeakObj::put_gsc(IDispatch* newVal) {
    m_gsc.reset(newVal);
    return S_OK;
}
HRESULT PeakObj::get_lseries(IDispatch** pVal) {
    return outObject(m_lseries.series, pVal);
}
HRESULT PeakObj::put_lseries(IDispatch* newVal) {
    return boundary(_CapturePeakObj::uuid, [&] { putSeries(m_lseries, newVal); });
}
HRESULT PeakObj::get_grapharray(SHORT* pVal) {
    if (!pVal)
        return E_POINTER;
    return boundary(_CapturePeakObj::uuid, [&] {
        *pVal = SHORT(OverlaySeriesIndex(m_chart.get(), m_lseries).value_or(0));
    });
}

HRESULT PeakObj::DataUpdate(IDispatch** cg, IDispatch** pk) {
    return boundary(_CapturePeakObj::uuid, [&] { update(cg ? *cg : nullptr, pk ? *pk : nullptr); });
}

void PeakObj::update(IDispatch* group, IDispatch* peak) {
    const auto spectrum = objectOf(get(group, "Parent"));
    m_spec.reset(spectrum.get());
    const double dx = get(spectrum.get(), "XShift").toDouble();
    const LONG n = get(group, "Npts").toLong();
    if (m_lseries.set()) {
        const std::vector<double> xs = rowValues(get(group, "BackgroundXValues"));
        const std::vector<double> ys = rowValues(get(group, "BackgroundYValues"));
        const std::vector<double> envelope = rowValues(get(peak, "EnvelopeArray"));
        for (LONG i = 0; i < n; ++i)
            setPoint(m_lseries.series.get(), i, valueAt(xs, i) + dx,
                     valueAt(envelope, i) + valueAt(ys, i));
        return;
    }
    if (!get(peak, "IsFitted").toBool())
        return;
    const auto view = m_cdoc.get();
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    m_lseries = addSeries(m_chart.get(), freshTitle(view.get()));
    const std::vector<double> xs = rowValues(get(group, "BackgroundXValues"));
    const std::vector<double> ys = rowValues(get(group, "BackgroundYValues"));
    const std::vector<double> envelope = rowValues(get(peak, "EnvelopeArray"));
    for (LONG i = 0; i < n; ++i)
        addPoint(m_lseries.series.get(), valueAt(xs, i) + dx,
                 valueAt(envelope, i) + valueAt(ys, i));
}

HRESULT PeakObj::get_visible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return boundary(_CapturePeakObj::uuid, [&] {
        const auto spectrum = m_spec.get();
        *pVal = spectrum && get(spectrum.get(), "Visible").toBool() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT PeakObj::put_visible(VARIANT_BOOL newVal) {
    return boundary(_CapturePeakObj::uuid, [&] {
        if (m_spec.empty())
            return;
        if (newVal != VARIANT_FALSE) {
            const auto peak = m_pk.get();
            update(objectOf(get(peak.get(), "Parent")).get(), peak.get());
            return;
        }
        removeSeries(m_chart.get(), m_lseries);
    });
}

} // namespace capture::run
