// Keys, the spectrum chart's events, the host's pop-up menu and the legacy graph members.
#include "Viewer/view/ViewCtlCommands.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/EventSink.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/UiAutomation.h"
#include "platform/uiqt/QtKeys.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <QKeyEvent>
#include <cmath>
#include <functional>
#include <span>
#include <utility>

using viewctl::legacyGet;
using viewctl::legacyPut;
using viewctl::Object;

namespace {

constexpr int16_t HighestSymbol = 13;
constexpr int32_t CountAxis = 0;      // the left axis, as the label event numbers it
constexpr int32_t AxisLabelOnly = -1; // the label event's series index for an axis label

// The key presses and releases that the tool bar's preview passes on, for the modes.
class ModeKeys : public QObject {
public:
    using Handler = std::function<void(int16_t keyCode, int16_t shift)>;
    ModeKeys(QWidget& window, Handler down, Handler up)
        : QObject(&window), down_(std::move(down)), up_(std::move(up)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::KeyPress;
        if (press || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int16_t code = ui::keyCodeFromQt(key->key());
            const int16_t shift = ui::shiftFromQt(key->modifiers());
            forms::runHandler([&] { (press ? down_ : up_)(code, shift); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Handler down_;
    Handler up_;
};

// A left-axis label of 1000 and more in thousands ("1.5K") or millions ("1M").
void shortenCount(std::string& label) {
    const int32_t n = vb::CLng(com::Variant(label));
    if (n > 999999)
        label = vb::CStr(n / 1000000.0) + "M";
    else if (n > 999)
        label = vb::CStr(n / 1000.0) + "K";
}

com::Variant legacyAt(IDispatch* chart, const char* name, LONG n) {
    const std::array<com::Variant, 1> index{com::Variant(n)};
    return legacyGet(chart, name, index);
}

// The offset of the linear map of an axis: from its first value when that is negative, else from
// its second when that is positive.
double offsetOf(double first, double second, double origin, double scale) {
    if (first < 0)
        return origin - scale * first;
    if (second > 0)
        return origin - scale * second;
    return origin;
}

} // namespace

// --- binding

void ViewCtl::EventsPart::bindChart(ViewCtl& view) {
    view.m_chartConnection = {};
    view.m_chartSink = nullptr;
    if (!view.m_GSControl)
        return;
    auto sink = com::EventSink::create(ITChartEvents::info());
    sink->on("OnClickSeries", [&view](com::EventArgs& args) {
        const auto series = static_cast<SHORT>(args[0].toLong());
        forms::runHandler([&] { seriesClicked(view, series); });
    });
    sink->on("OnGetAxisLabel", [](com::EventArgs& args) {
        if (args[0].toLong() != CountAxis || args[1].toLong() != AxisLabelOnly)
            return;
        std::string label = args[3].toString();
        shortenCount(label);
        args.answer(3, com::Variant(label));
    });
    try {
        view.m_chartConnection = sink->advise(view.m_GSControl.get());
        view.m_chartSink = sink;
    } catch (const com::Error&) {
        // a chart that raises no events keeps no handlers
    }
}

void ViewCtl::EventsPart::bindPopMenu(ViewCtl& view) {
    view.m_popMenuConnection = {};
    view.m_popMenuSink = nullptr;
    if (!view.m_PopMenu)
        return;
    auto sink = com::EventSink::create(IPopupMenuEvents::info());
    sink->on("Click", [&view](com::EventArgs& args) {
        if (args[0].toLong() == 1)
            forms::runHandler([&] { ToolBarPart::toggleDepthChart(view); });
    });
    try {
        view.m_popMenuConnection = sink->advise(view.m_PopMenu.get());
        view.m_popMenuSink = sink;
    } catch (const com::Error&) {
        // a menu without a click event is left alone
    }
}

void ViewCtl::wireChartEvents() {
    EventsPart::bindChart(*this);
    m_chartEvents.push_back(m_graph1->chart().OnMouseUp.subscribe(
        [this](int32_t button, int32_t, int32_t x, int32_t y) {
            if (button == chart::mbRight)
                forms::runHandler([&] { EventsPart::depthMenu(*this, x, y); });
        }));
    // Offered to the tool bar first (the preview made last runs first), then to the modes.
    new ModeKeys(
        widget(),
        [this](int16_t code, int16_t shift) {
            if (m_ModeLogic)
                viewctl::call(m_ModeLogic.get(), "Keydown", code, shift);
        },
        [this](int16_t code, int16_t shift) {
            if (m_ModeLogic)
                viewctl::call(m_ModeLogic.get(), "KeyUp", code, shift);
        });
    (new ui::KeyPreview(widget(), *m_activeBar1))->setParent(&widget());
}

// --- the handlers

void ViewCtl::EventsPart::seriesClicked(ViewCtl& view, SHORT series) {
    if (!view.m_CSpectrum)
        return;
    if (series <= 1) // the chart's two reserved series: the current spectrum's own instead
        series =
            viewctl::get(viewctl::graphOf(view.m_CSpectrum.get()).get(), "grapharray").toShort();
    com::ComPtr<IDispatch> found;
    com::check(view.GetSpectrumFromGraphIdx(series, found.put()));
    const auto spec = found.query<ISpectrumDataset>();
    if (!spec)
        return;
    if (spec.get() != view.m_CSpectrum.get())
        view.setCurrentSpectrum(spec.get());
    com::ObjectArgument<IDispatch> selected(spec.get());
    forms::reportUntrapped(view.raise<__ViewCtl>().SpectrumSelected(selected.ref()));
}

void ViewCtl::EventsPart::depthMenu(ViewCtl& view, int32_t x, int32_t y) {
    if (!view.ActiveBar1().Bands("mnuGBand").Tools("mnuCToggle").Enabled())
        return;
    ui::PopupMenu& menu = view.DPPop();
    if (menu.Count() > 1) // its items are the depth chart's
        menu.Item(1).SetEnabled(true);
    QWidget& frame = view.widget();
    const QPoint origin = frame.mapToGlobal(QPoint(0, 0));
    const double twipsX = forms::twipsPerPixelX(&frame);
    const double twipsY = forms::twipsPerPixelY(&frame);
    const int32_t barHeight = view.ActiveBar1().FirstBandHeight();
    menu.Show(static_cast<int32_t>(std::lround((origin.x() + x) * twipsX)),
              static_cast<int32_t>(std::lround((origin.y() + y + barHeight) * twipsY)));
}

// --- legacy graph members

HRESULT ViewCtl::GetGCoord(VARIANT X, VARIANT Y, VARIANT* ox, VARIANT* oy, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        IDispatch* chart = m_GSControl.get();
        double info[9] = {};
        for (LONG n = 1; n <= 8; ++n)
            info[n] = legacyAt(chart, "SDKInfo", n).toDouble();
        const double kx = info[5] / (info[1] - info[2]);
        const double bx = offsetOf(info[1], info[2], info[7], kx);
        const double ky = info[6] / (info[3] - info[4]);
        const double by = offsetOf(info[3], info[4], info[8], ky);
        const double x = com::Variant(com::disp::deref(X)).toDouble();
        const double y = com::Variant(com::disp::deref(Y)).toDouble();
        for (auto [out, value] : {std::pair{ox, kx * x + bx}, std::pair{oy, ky * y + by}}) {
            if (!out)
                continue;
            VARIANT& target = out->vt == (VT_BYREF | VT_VARIANT) ? *out->pvarVal : *out;
            VariantClear(&target);
            target = com::Variant(value).detach();
        }
        return S_OK;
    });
}

HRESULT ViewCtl::Zoom(SHORT* X1, SHORT* X2, VARIANT xmin, VARIANT YMax, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        IDispatch* chart = m_GSControl.get();
        if (!chart)
            return S_OK;
        if (!m_CSpectrum)
            throw vb::Error(vb::errObjectNotSet);
        SHORT last = X2 ? *X2 : 0;
        SHORT first = X1 ? *X1 : 0;
        const SHORT points = legacyGet(chart, "numpoints", {}).toShort();
        last = std::max<SHORT>(std::min(last, points), 1);
        first = std::max<SHORT>(first, 1);
        legacyPut(chart, "XAxisMax", legacyAt(chart, "xPos", last));
        legacyPut(chart, "XAxisMin", legacyAt(chart, "xPos", first));
        if (!com::disp::isMissing(xmin) && !com::disp::isMissing(YMax)) {
            legacyPut(chart, "YAxisMin", com::Variant(0.0));
            legacyPut(chart, "YAxisMax", com::Variant(com::disp::deref(YMax)));
            legacyPut(chart, "YAxisTicks", com::Variant(SHORT(6)));
            legacyPut(chart, "YAxisStyle", com::Variant(SHORT(2)));
        }
        legacyPut(chart, "XAxisTicks", com::Variant(SHORT(6)));
        com::Variant scaled(chart);
        forms::reportUntrapped(raise<__ViewCtl>().ScaleChanged(&scaled));
        return S_OK;
    });
}

HRESULT ViewCtl::get_POINTS(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_POINTS).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::HardReset() {
    return guarded([&] {
        IDispatch* chart = m_GSControl.get();
        legacyPut(chart, "RandomData", com::Variant(SHORT(0)));
        for (const SHORT reset : {1, 8, 4})
            legacyPut(chart, "DataReset", com::Variant(reset));
        legacyPut(chart, "numsets", com::Variant(SHORT(1)));
        return S_OK;
    });
}

HRESULT ViewCtl::get_Symbol(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_Symbol).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::put_Symbol(VARIANT newVal) {
    return guarded([&] {
        const com::Variant value(com::disp::deref(newVal));
        const double number = value.toDouble();
        if (number > -1 && number <= HighestSymbol)
            m_Symbol = vb::CInt(value);
        return S_OK;
    });
}
