#include "Viewer/modes/Dlink.h"

#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/BackGround.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/Marker.h"
#include "Viewer/graph/Spectrum.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"

#include <exception>
#include <utility>

namespace viewer {

namespace {

using chart::AxisKind;
using mirl::getFlag;
using mirl::getObject;
using mirl::getValue;
using mirl::putFlag;
using mirl::putValue;
using serialize::earlybound::read;
using serialize::earlybound::readVariant;

constexpr int32_t nibHalfLength = 10; // pixels above and below the nib's point

// Runs one painting step; a failing step is skipped and the painting goes on.
template <typename F> void skipOnError(F&& step) {
    com::passOverFailure(std::forward<F>(step));
}

LONG indexOfBe(ISpectrumDataset& spectrum, double be) {
    LONG index = 0;
    com::check(spectrum.TIndexofBE(be, &index));
    return index;
}

int16_t channelOfBe(ISpectrumDataset& spectrum, double be) {
    return vb::CInt(static_cast<double>(indexOfBe(spectrum, be)));
}

// A pixel as a 16-bit member; "Overflow" (6) out of range.
int16_t narrowed(int32_t pixel) {
    return vb::CInt(static_cast<double>(pixel));
}

double shiftOf(ISpectrumDataset& spectrum) {
    return read<double>(&spectrum, &ISpectrumDataset::get_XShift) +
           read<double>(&spectrum, &ISpectrumDataset::get_BEShift);
}

// The data point of an end: its stored count and its displayed energy.
void snap(ISpectrumDataset& spectrum, double& be, double& count) {
    const int16_t channel = channelOfBe(spectrum, be);
    LONG stored = 0;
    com::check(spectrum.get_DPoint(channel, &stored));
    double displayed = 0;
    com::check(spectrum.TBEofIndex(channel, &displayed));
    count = stored;
    be = displayed;
}

} // namespace

// ---- fields ------------------------------------------------------------------------------------

HRESULT Dlink::get_X1(SHORT* pVal) {
    return getValue(pVal, X1);
}
HRESULT Dlink::put_X1(SHORT newVal) {
    return putValue(X1, newVal);
}
HRESULT Dlink::get_Y1(SHORT* pVal) {
    return getValue(pVal, Y1);
}
HRESULT Dlink::put_Y1(SHORT newVal) {
    return putValue(Y1, newVal);
}
HRESULT Dlink::get_X2(SHORT* pVal) {
    return getValue(pVal, X2);
}
HRESULT Dlink::put_X2(SHORT newVal) {
    return putValue(X2, newVal);
}
HRESULT Dlink::get_Y2(SHORT* pVal) {
    return getValue(pVal, Y2);
}
HRESULT Dlink::put_Y2(SHORT newVal) {
    return putValue(Y2, newVal);
}
HRESULT Dlink::get_DataX(double* pVal) {
    return getValue(pVal, DataX);
}
HRESULT Dlink::put_DataX(double newVal) {
    return putValue(DataX, newVal);
}
HRESULT Dlink::get_datay(double* pVal) {
    return getValue(pVal, datay);
}
HRESULT Dlink::put_datay(double newVal) {
    return putValue(datay, newVal);
}
HRESULT Dlink::get_DataDX(double* pVal) {
    return getValue(pVal, DataDX);
}
HRESULT Dlink::put_DataDX(double newVal) {
    return putValue(DataDX, newVal);
}
HRESULT Dlink::get_DataDy(double* pVal) {
    return getValue(pVal, DataDy);
}
HRESULT Dlink::put_DataDy(double newVal) {
    return putValue(DataDy, newVal);
}
HRESULT Dlink::get_NibX(double* pVal) {
    return getValue(pVal, NibX);
}
HRESULT Dlink::put_NibX(double newVal) {
    return putValue(NibX, newVal);
}
HRESULT Dlink::get_NibY(double* pVal) {
    return getValue(pVal, NibY);
}
HRESULT Dlink::put_NibY(double newVal) {
    return putValue(NibY, newVal);
}
HRESULT Dlink::get_Visible(VARIANT_BOOL* pVal) {
    return getFlag(pVal, Visible);
}
HRESULT Dlink::put_Visible(VARIANT_BOOL newVal) {
    return putFlag(Visible, newVal);
}
HRESULT Dlink::get_CSpectrum(IDispatch** pVal) {
    return getObject(pVal, com::ComPtr<IDispatch>(CSpectrum.get().get()));
}
HRESULT Dlink::put_CSpectrum(IDispatch* newVal) {
    return guarded([&] {
        CSpectrum.reset(TypedObject<ISpectrumDataset>(newVal).get());
        return S_OK;
    });
}
HRESULT Dlink::get_bgtype(SHORT* pVal) {
    return getValue(pVal, bgtype);
}
HRESULT Dlink::put_bgtype(SHORT newVal) {
    return putValue(bgtype, newVal);
}
HRESULT Dlink::get_cdoc(IDispatch** pVal) {
    return getObject(pVal, cdoc.get());
}
HRESULT Dlink::put_cdoc(IDispatch* newVal) {
    cdoc.reset(newVal);
    return S_OK;
}
HRESULT Dlink::get_GSControl(IDispatch** pVal) {
    return getObject(pVal, GSControl.control());
}
HRESULT Dlink::put_GSControl(IDispatch* newVal) {
    return guarded([&] {
        bindChart(newVal);
        return S_OK;
    });
}
HRESULT Dlink::get_NibVisible(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_NibVisible);
}
HRESULT Dlink::put_NibVisible(VARIANT_BOOL newVal) {
    return guarded([&] {
        setNibVisible(newVal != VARIANT_FALSE);
        return S_OK;
    });
}
HRESULT Dlink::get_SelectEnd(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_SelectEnd);
}
HRESULT Dlink::put_SelectEnd(VARIANT_BOOL newVal) {
    return putFlag(m_SelectEnd, newVal);
}

// ---- moving ------------------------------------------------------------------------------------

HRESULT Dlink::NewX(VARIANT* nx, VARIANT* NewY) {
    return guarded([&] {
        if (!nx || !NewY)
            return E_POINTER;
        moveEnd(vb::CDbl(*nx), vb::CDbl(*NewY));
        return S_OK;
    });
}

HRESULT Dlink::NewNibx(VARIANT* nx, VARIANT* /*NewY: not used*/) {
    return guarded([&] {
        if (!nx)
            return E_POINTER;
        moveNib(vb::CDbl(*nx));
        return S_OK;
    });
}

HRESULT Dlink::Reset() {
    DataX = 0;
    datay = 0;
    DataDX = 0;
    DataDy = 0;
    m_SelectEnd = false;
    Visible = false;
    m_NibVisible = false;
    bgtype = BckShirley;
    return S_OK;
}

void Dlink::setNibVisible(bool yn) {
    m_NibVisible = yn;
    if (yn && NibX == 0)
        moveNib((DataX + DataDX) / 2);
}

void Dlink::moveEnd(double nx, double newY) {
    if (DataX == 0) { // the first point of a new link sets end 1
        DataX = nx;
        datay = newY;
    }
    if (m_SelectEnd) {
        DataX = nx;
        datay = newY;
    } else {
        DataDX = nx;
        DataDy = newY;
    }
    if (DataX > 0 && DataDX > 0 && DataX < DataDX) { // the dragged end stays selected
        std::swap(DataX, DataDX);
        std::swap(datay, DataDy);
        m_SelectEnd = !m_SelectEnd;
    }
    const auto view = cdoc.get();
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    const com::Variant current = com::getProperty(view.get(), "CSpectrum");
    const auto spectrum =
        TypedObject<ISpectrumDataset>(current.vt == VT_DISPATCH ? current.pdispVal : nullptr);
    CSpectrum.reset(spectrum.get());
    if (spectrum)
        snapEnds(*spectrum);
    moveNib(m_NibVisible ? NibX : (DataX + DataDX) / 2);
}

void Dlink::snapEnds(ISpectrumDataset& spectrum) {
    snap(spectrum, DataX, datay);
    snap(spectrum, DataDX, DataDy);
}

void Dlink::moveNib(double nx) {
    if (!PreviewGroup)
        return;
    const auto s = spectrum();
    const auto xs =
        CurveRow(readVariant(PreviewGroup.get(), &ICompositionGroup::get_BackgroundXValues));
    const LONG first = indexOfBe(*s, RowValue(xs, 0));
    const LONG i = indexOfBe(*s, nx) - first;
    const LONG npts = read<LONG>(PreviewGroup.get(), &ICompositionGroup::get_Npts);
    if (i <= 0 || i >= npts)
        return;
    const auto ys =
        CurveRow(readVariant(PreviewGroup.get(), &ICompositionGroup::get_BackgroundYValues));
    NibX = RowValue(xs, i);
    NibY = RowValue(ys, i);
}

com::ComPtr<ISpectrumDataset> Dlink::spectrum() const {
    auto s = CSpectrum.get();
    if (!s)
        throw vb::Error(vb::errObjectNotSet);
    return s;
}

// ---- painting ----------------------------------------------------------------------------------

void Dlink::bindChart(IDispatch* control) {
    BindRedrawn(GSControl, m_painting, control, this, [this] { GSControl_OnAfterDraw(); });
}

int32_t Dlink::pixelX(double value) const {
    chart::Chart& plot = GSControl.chart();
    ChartSeriesAt(plot, 0);
    return plot.CalcPosValue(AxisKind::Bottom, value);
}

int32_t Dlink::pixelY(double value) const {
    chart::Chart& plot = GSControl.chart();
    ChartSeriesAt(plot, 0);
    return plot.CalcPosValue(AxisKind::Left, value);
}

void Dlink::GSControl_OnAfterDraw() {
    if (bgtype == BckNone) {
        if (const com::ComPtr<IDispatch> marks = viewerState().SharedEndMarks) {
            skipOnError([&] { com::callMethod(marks.get(), "gscontrol_OnAfterDraw"); });
            return; // without a background the end marks show the region
        }
    }
    if (!Visible)
        return;
    skipOnError([&] {
        if (NibX == 0)
            moveNib((DataX + DataDX) / 2);
    });
    skipOnError([&] { X1 = narrowed(pixelX(DataX)); });
    skipOnError([&] { Y1 = narrowed(pixelY(datay)); });
    skipOnError([&] { X2 = narrowed(pixelX(DataDX)); });
    skipOnError([&] { Y2 = narrowed(pixelY(DataDy)); });
    if (bgtype == BckLinear) {
        skipOnError([&] { GSControl.chart().Line(X1, Y1, X2, Y2); });
        return;
    }
    com::ComPtr<ISpectrumDataset> s;
    skipOnError([&] { s = spectrum(); });
    if (!s)
        return; // every further step reads the spectrum
    drawCurve(*s);
    drawNib(*s);
}

void Dlink::drawCurve(ISpectrumDataset& s) {
    int16_t a = 0;
    int16_t b = 0;
    int16_t mid = 0;
    skipOnError([&] { a = channelOfBe(s, DataX); });
    skipOnError([&] { b = channelOfBe(s, DataDX); });
    skipOnError([&] { mid = m_NibVisible ? channelOfBe(s, NibX) : b; });
    if (a > b)
        std::swap(a, b);
    skipOnError([&] {
        com::ComPtr<IPeak> peak;
        com::check(s.AddAreaPeak(b, mid, a, 1, static_cast<EnumBackgroundType>(bgtype),
                                 VARIANT_FALSE, peak.put()));
        com::ComPtr<ICompositionGroup> group;
        com::check(peak->get_Parent(group.put()));
        PreviewGroup = std::move(group);
    });
    if (!PreviewGroup)
        return;
    std::vector<double> xs;
    std::vector<double> ys;
    LONG npts = 0;
    double shift = 0;
    skipOnError([&] {
        xs = CurveRow(readVariant(PreviewGroup.get(), &ICompositionGroup::get_BackgroundXValues));
        ys = CurveRow(readVariant(PreviewGroup.get(), &ICompositionGroup::get_BackgroundYValues));
        npts = read<LONG>(PreviewGroup.get(), &ICompositionGroup::get_Npts);
        shift = shiftOf(s);
    });
    const auto point = [&](LONG i) {
        return std::pair{narrowed(pixelX(RowValue(xs, i) + shift)),
                         narrowed(pixelY(RowValue(ys, i)))};
    };
    skipOnError([&] {
        const auto [x, y] = point(0);
        GSControl.chart().MoveTo(x, y);
        X1 = x;
        Y1 = y;
    });
    for (LONG i = 1; i < npts; ++i)
        skipOnError([&] {
            const auto [x, y] = point(i);
            GSControl.chart().LineTo(x, y);
            X2 = x;
            Y2 = y;
        });
    // The preview never stays in the document; the group is kept for the nib.
    skipOnError([&] {
        com::ComPtr<ICompositionGroupCollection> groups;
        com::check(s.get_CompositionGroups(groups.put()));
        com::check(groups->Remove(PreviewGroup.get()));
    });
}

void Dlink::drawNib(ISpectrumDataset& s) {
    skipOnError([&] {
        const int32_t x = pixelX(read<double>(&s, &ISpectrumDataset::get_XShift) + NibX +
                                 read<double>(&s, &ISpectrumDataset::get_BEShift));
        const int32_t y = pixelY(NibY);
        GSControl.chart().Line(x, y - nibHalfLength, x, y + nibHalfLength);
    });
}

com::ComPtr<IDispatch> CreateDlinkObject() {
    return com::ComObject<Dlink>::create();
}

} // namespace viewer
