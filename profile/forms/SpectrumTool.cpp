#include "profile/forms/SpectrumTool.h"

#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/ErrorReport.h"
#include "profile/ChartUtils.h"
#include "profile/ServerCalls.h"
#include "profile/SpectrumUtilities.h"
#include "profile/forms/GridForm.h"
#include "profile/forms/LineDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace profile {

namespace {

constexpr const char* DataSeriesName = "data";
constexpr const char* SelectionSeriesName = "selection";

std::string groupTag(uintptr_t identity) {
    char text[32];
    std::snprintf(text, sizeof(text), "group:%llx", static_cast<unsigned long long>(identity));
    return text;
}

} // namespace

TSpectrumTool::TSpectrumTool(QWidget* owner, QWidget* gridHost)
    : QWidget(owner), FChart(new chart::ChartWidget(this)), FCountsLabel(new QLabel(FChart)),
      FBeLabel(new QLabel(FChart)), FGridHost(gridHost), FLookup(&GetSharedLookup()) {
    setObjectName("SpectrumTool");
    FCompTable.cycle = 1;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FChart);
    FChart->setObjectName("FChart");
    chart::Chart& c = GetChart();
    c.BackWall.Brush = {chart::clWhite, chart::bsClear};
    c.BottomAxis.Inverted = true;
    c.Aspect.View3D = false;
    c.Legend.Visible = false;
    c.Header.Visible = false;
    c.Panel.BevelInner = chart::bvNone;
    c.Panel.BevelOuter = chart::bvNone;
    for (QLabel* label : {FBeLabel, FCountsLabel}) {
        label->setAutoFillBackground(true);
        label->setObjectName(label == FBeLabel ? "FBeLabel" : "FCountsLabel");
    }
    m_chartEvents.push_back(c.OnMouseMove.subscribe([this](int32_t shift, int32_t x, int32_t y) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            shift |= ssLeft;
        forms::runHandler([&] { ChartMouseMove(shift, x, y); });
    }));
    m_chartEvents.push_back(
        c.OnMouseDown.subscribe([this](int32_t button, int32_t shift, int32_t x, int32_t y) {
            if (button == chart::mbLeft)
                shift |= ssLeft;
            forms::runHandler([&] { ChartMouseDown(button, shift, x, y); });
        }));
    m_chartEvents.push_back(
        c.OnMouseUp.subscribe([this](int32_t button, int32_t shift, int32_t x, int32_t y) {
            forms::runHandler([&] { ChartMouseUp(button, shift, x, y); });
        }));
    m_chartEvents.push_back(c.OnAfterPaint.subscribe([this](chart::Canvas& canvas) {
        if (!FShown || !m_sp)
            return;
        // The tick where the cursor's channel is in this drawing.
        chart::Chart& drawn = GetChart();
        FCursorX = drawn.CalcPosValue(chart::AxisKind::Bottom, FCursorBe);
        FCursorY = drawn.CalcPosValue(chart::AxisKind::Left, FCursorCounts);
        canvas.Line(chart::Pen{chart::clBlack, 1, chart::psSolid, true}, FCursorX, FCursorY - 12,
                    FCursorX, FCursorY + 12);
    }));
    // The read-out stays in the top left corner of the plot, wherever the drawing put it.
    // Moved after the drawing, not during it.
    m_chartEvents.push_back(c.OnAfterDraw.subscribe([this] {
        const chart::Rect& r = GetChart().ChartRect;
        if (FBeLabel->pos() != QPoint(r.Left + 4, r.Top + 4))
            QTimer::singleShot(0, this, [this] { PlaceReadout(); });
    }));
    n_epa = 0;
    bt = 2;
}

TSpectrumTool::~TSpectrumTool() {
    m_chartEvents.clear();
    delete FGridForm.data(); // docked into the host, owned here
}

TGridForm* TSpectrumTool::GridForm() const {
    return FGridForm.data();
}

chart::Chart& TSpectrumTool::GetChart() {
    return FChart->chart();
}

void TSpectrumTool::Layout() {
    const QRect area = FChart->rect().isEmpty() ? QRect(0, 0, 640, 480) : FChart->rect();
    chart::layoutChart(GetChart(), area);
    PlaceReadout();
}

void TSpectrumTool::PlaceReadout() {
    const chart::Rect& r = GetChart().ChartRect;
    FBeLabel->move(r.Left + 4, r.Top + 4);
    FCountsLabel->move(r.Left + 4, r.Top + FBeLabel->height() + 8);
}

void TSpectrumTool::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

LONG TSpectrumTool::Npts() const {
    return read(m_sp.get(), &ISpectrumDataset::get_Npts);
}

LONG TSpectrumTool::channelOfBe(double be) const {
    LONG channel = 0;
    com::check(m_sp->TIndexofBE(be, &channel));
    return channel;
}

double TSpectrumTool::beOfChannel(LONG channel) const {
    double be = 0;
    com::check(m_sp->TBEofIndex(channel, &be));
    return be;
}

LONG TSpectrumTool::countsOf(LONG channel) const {
    LONG counts = 0;
    m_sp->get_TDPoint(channel, &counts); // outside the spectrum: 0, as the server leaves it
    return counts;
}

int32_t TSpectrumTool::curvePixelY(LONG channel) {
    return GetChart().CalcPosValue(chart::AxisKind::Left, static_cast<double>(countsOf(channel)));
}

// ---- Showing a spectrum ------------------------------------------------------------------------

void TSpectrumTool::SetSpectrum(ISpectrumDataset* spectrum) {
    if (!spectrum)
        return;
    const com::ComPtr<ISpectrumDataset> shown(spectrum); // the caller's may be ours
    ClearDrag();
    chart::Chart& c = GetChart();
    c.RemoveAllSeries();
    delete FGridForm.data();
    FGridForm = nullptr;
    FSelGroup = nullptr;
    m_sp = shown;

    FGridForm = new TGridForm(FGridHost ? FGridHost : nullptr);
    if (FGridHost) {
        FGridForm->hide();
        if (!FGridHost->layout()) {
            auto* layout = new QVBoxLayout(FGridHost);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        FGridHost->layout()->addWidget(FGridForm);
    }
    SetGroupWindowHandlers();
    FGridForm->setVisible(FMode != 0);
    FGridForm->ChkBxTemplate->setChecked(OnIsTemplate && OnIsTemplate(m_sp.get()));
    FGridForm->BckTag = bt - 1;
    BckButtonClick();
    FGridForm->SpinEndPt->blockSignals(true);
    FGridForm->SpinEndPt->setValue(2 * n_epa + 1);
    FGridForm->SpinEndPt->blockSignals(false);
    FGridForm->Button1->setFocus();

    chart::Series& counts = c.AddSeries(chart::scFastLine);
    counts.Name = DataSeriesName;
    counts.Color = FColors.Data;
    const LONG npts = Npts();
    for (LONG i = 0; i < npts; ++i)
        counts.AddXY(beOfChannel(i), static_cast<double>(countsOf(i)));

    const auto groups = groupsOf(m_sp.get());
    const LONG n = countOf(groups.get());
    for (LONG i = 1; i <= n; ++i) {
        const auto group = groupAt(groups.get(), i);
        InheritNames(group.get(), false);
        AddGroupView(group.get());
    }
    FShown = true;
    Layout();
    UpdateReadout(c.ChartRect.Left);
    SetMode(FMode);
    FCompTable = TCompTable{};
    c.changed();
}

void TSpectrumTool::SetGroupWindowHandlers() {
    TGridForm& f = *FGridForm;
    const auto handle = [](auto&& body) { forms::runHandler(body); };
    connect(f.Button1, &QPushButton::clicked, this,
            [this, handle] { handle([this] { NextClick(); }); });
    connect(f.BtnDelete, &QPushButton::clicked, this,
            [this, handle] { handle([this] { DeleteClick(); }); });
    connect(f.ChkBxTemplate, &QCheckBox::clicked, this,
            [this, handle] { handle([this] { TemplateClick(); }); });
    connect(f.BtnBck, &QToolButton::clicked, this,
            [this, handle] { handle([this] { BckButtonClick(); }); });
    connect(f.SpinEndPt, qOverload<int>(&QSpinBox::valueChanged), this,
            [this, handle](int) { handle([this] { EndPointsChange(); }); });
    connect(f.BtnAtomPercent, &QPushButton::clicked, this,
            [this, handle] { handle([this] { AtomPercentClick(); }); });
    connect(f.PageControl1, &QTabWidget::currentChanged, this,
            [this, handle](int) { handle([this] { PageChange(); }); });
}

void TSpectrumTool::UpdateReadout(int32_t x) {
    chart::Chart& c = GetChart();
    if (c.SeriesCount() == 0 || !m_sp)
        return;
    PlaceReadout();
    LONG channel = channelOfBe(c.CalcPosPoint(chart::AxisKind::Bottom, x));
    channel = std::clamp<LONG>(channel, 0, Npts() - 1);
    FCursorBe = beOfChannel(channel);
    FCursorCounts = static_cast<double>(countsOf(channel));
    FCursorX = c.CalcPosValue(chart::AxisKind::Bottom, FCursorBe);
    FCursorY = c.CalcPosValue(chart::AxisKind::Left, FCursorCounts);
    char text[64];
    std::snprintf(text, sizeof(text), "%.2lf", FCursorBe);
    FBeLabel->setText(text);
    std::snprintf(text, sizeof(text), "%.0lf", FCursorCounts);
    FCountsLabel->setText(text);
    FBeLabel->adjustSize();
    FCountsLabel->adjustSize();
    if (FShown)
        FChart->update(); // the tick is drawn after the chart
}

// ---- Mouse and drag ----------------------------------------------------------------------------

void TSpectrumTool::ChartMouseMove(int32_t shift, int32_t x, int32_t y) {
    if (!m_sp)
        return;
    const chart::Rect& r = GetChart().ChartRect;
    const bool inside = x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
    if (inside && !(shift & ssLeft))
        UpdateReadout(x);
    if (FDrag.Active && (shift & ssLeft))
        DragTo(x, y);
}

void TSpectrumTool::ChartMouseDown(int32_t, int32_t shift, int32_t x, int32_t y) {
    if (m_sp && !FDrag.Active && (FMode == 1 || FMode == 2) && (shift & ssLeft) &&
        !(shift & chart::ssShift))
        StartDrag(shift, x, y);
}

void TSpectrumTool::ChartMouseUp(int32_t, int32_t, int32_t, int32_t) {
    FDrag.Active = false;
}

chart::Series* TSpectrumTool::SelectionSeries() {
    for (chart::Series& s : GetChart().SeriesList)
        if (s.Name == SelectionSeriesName)
            return &s;
    return nullptr;
}

chart::Series& TSpectrumTool::NewSelectionSeries() {
    chart::Series& s = GetChart().AddSeries(chart::scFastLine);
    s.Name = SelectionSeriesName;
    s.Color = chart::clBlack;
    FDrag.HasSeries = true;
    return s;
}

void TSpectrumTool::StartDrag(int32_t shift, int32_t x, int32_t y) {
    PROFILE_ASSERT(m_sp, "m_sp.IsBound()");
    PROFILE_ASSERT(n_epa >= 0, "n_epa>=0");
    if (!m_sp)
        return;
    chart::Chart& c = GetChart();
    const double be = c.CalcPosPoint(chart::AxisKind::Bottom, x);
    if (be > beOfChannel(0) || be < beOfChannel(Npts() - 1))
        return;
    bool jump = true;
    if (chart::Series* selection = SelectionSeries()) {
        const double low = selection->MinValue(true);
        const double high = selection->MaxValue(true);
        const int32_t lowX = c.CalcPosValue(chart::AxisKind::Bottom, low);
        const int32_t highX = c.CalcPosValue(chart::AxisKind::Bottom, high);
        const bool anchorLow = std::abs(x - lowX) > std::abs(x - highX);
        const double end = anchorLow ? low : high;
        FDrag.AnchorX = anchorLow ? lowX : highX;
        FDrag.AnchorY = curvePixelY(channelOfBe(end));
    } else if (FSelGroup) {
        NewSelectionSeries();
        ShowGroupSeries(FSelGroup.get(), false);
        const LONG low = read(FSelGroup.get(), &ICompositionGroup::get_LowBEIndex);
        const LONG high = read(FSelGroup.get(), &ICompositionGroup::get_HighBEIndex);
        const bool anchorLow = std::abs(beOfChannel(low) - be) >= std::abs(beOfChannel(high) - be);
        const LONG end = anchorLow ? low : high;
        FDrag.AnchorX = c.CalcPosValue(chart::AxisKind::Bottom, beOfChannel(end));
        FDrag.AnchorY = curvePixelY(end);
    } else {
        NewSelectionSeries();
        const LONG channel = channelOfBe(be);
        FDrag.AnchorX = c.CalcPosValue(chart::AxisKind::Bottom, beOfChannel(channel));
        FDrag.AnchorY = curvePixelY(channel);
        jump = false;
    }
    FDrag.Active = true;
    FDrag.CurX = FDrag.AnchorX;
    FDrag.CurY = FDrag.AnchorY;
    FDrag.BckType = bt;
    FDrag.EndPts = n_epa;
    if (jump)
        ChartMouseMove(shift | ssLeft, x, curvePixelY(channelOfBe(be)));
}

void TSpectrumTool::DragTo(int32_t x, int32_t y) {
    if (!FDrag.Active)
        return;
    PROFILE_ASSERT(m_sp, "m_sp.IsBound()");
    chart::Series* selection = SelectionSeries();
    if (!m_sp || !selection)
        return;
    chart::Chart& c = GetChart();
    const double be = c.CalcPosPoint(chart::AxisKind::Bottom, x);
    if (be < beOfChannel(Npts() - 1) || be > beOfChannel(0))
        return;
    LONG i0 = channelOfBe(c.CalcPosPoint(chart::AxisKind::Bottom, FDrag.AnchorX));
    LONG i1 = channelOfBe(be);
    if (i0 < i1)
        std::swap(i0, i1);
    com::Variant background;
    if (FAILED(m_sp->CalculateBackground(i0, i1, i1, FDrag.EndPts,
                                         static_cast<EnumBackgroundType>(FDrag.BckType),
                                         &background))) {
        static_cast<void>(com::takeErrorInfo()); // the preview stays as it was
        return;
    }
    FDrag.CurX = x;
    FDrag.CurY = y;
    UnpackToChartSeries(*selection, m_sp.get(), background, i1);
    c.changed();
}

void TSpectrumTool::ClearDrag() {
    chart::Chart& c = GetChart();
    for (std::size_t i = c.SeriesCount(); i-- > 0;)
        if (c.SeriesList[i].Name == SelectionSeriesName)
            c.RemoveSeries(i);
    FDrag.HasSeries = false;
    FDrag.Active = false;
    if (FSelGroup)
        ShowGroupSeries(FSelGroup.get(), true);
    FSelGroup = nullptr;
    c.changed();
}

void TSpectrumTool::SetMode(int mode) {
    chart::Chart& c = GetChart();
    if (mode == 0) {
        c.ZoomEnable = true;
        c.ScrollEnable = chart::pmBoth;
        ClearDrag();
        if (FGridForm) {
            FGridForm->hide();
            FGridForm->setPalette(QApplication::palette());
        }
    } else if (mode == 1 || mode == 2) {
        c.ZoomEnable = false;
        c.ScrollEnable = chart::pmNone;
        if (FGridForm) {
            FGridForm->show();
            QPalette palette = QApplication::palette();
            if (mode == 2)
                palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1)); // clInfoBk
            FGridForm->setAutoFillBackground(true);
            FGridForm->setPalette(palette);
            PageChange();
        }
    }
    FMode = mode;
}

void TSpectrumTool::SetSeriesColors(const TSeriesColors& colors) {
    FColors = colors;
    if (m_sp)
        SetSpectrum(m_sp.get());
}

// ---- Group series ------------------------------------------------------------------------------

void TSpectrumTool::DrawGroup(ICompositionGroup* group) {
    chart::Chart& c = GetChart();
    const std::string tag = groupTag(Identity(group));
    com::Variant xval;
    com::Variant yback;
    com::check(group->get_BackgroundXValues(&xval));
    com::check(group->get_BackgroundYValues(&yback));
    auto draw = [&](const VARIANT& y, chart::Color color, const VARIANT* base) {
        const int index = static_cast<int>(c.SeriesCount());
        if (chart::Series* s = UnpackToChartSeries(c, xval, y, index, color, base))
            s->Name = tag;
    };
    draw(yback, FColors.Background, nullptr);
    if (read(group, &ICompositionGroup::get_WasFitted)) {
        com::Variant composite;
        com::check(group->get_CompositeArray(&composite));
        draw(composite, FColors.Composite, nullptr);
        const auto peaks = peaksOf(group);
        const LONG n = countOf(peaks.get());
        for (LONG i = 1; i <= n; ++i) {
            com::Variant envelope;
            com::check(peakAt(peaks.get(), i)->get_EnvelopeArray(&envelope));
            draw(envelope, FColors.Peak, &yback);
        }
    }
    c.changed();
}

void TSpectrumTool::ShowGroupSeries(ICompositionGroup* group, bool visible) {
    const std::string tag = groupTag(Identity(group));
    for (chart::Series& s : GetChart().SeriesList)
        if (s.Name == tag)
            s.Active = visible;
    GetChart().changed();
}

void TSpectrumTool::RemoveGroupSeries(ICompositionGroup* group) {
    chart::Chart& c = GetChart();
    const std::string tag = groupTag(Identity(group));
    for (std::size_t i = c.SeriesCount(); i-- > 0;)
        if (c.SeriesList[i].Name == tag)
            c.RemoveSeries(i);
    c.changed();
}

std::vector<const chart::Series*> TSpectrumTool::GroupSeries(ICompositionGroup* group) {
    std::vector<const chart::Series*> series;
    const std::string tag = groupTag(Identity(group));
    for (const chart::Series& s : GetChart().SeriesList)
        if (s.Name == tag)
            series.push_back(&s);
    return series;
}

} // namespace profile
