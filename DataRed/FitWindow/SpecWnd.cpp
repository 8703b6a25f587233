/*
 * Shows counts in a plot panel and turns mouse and scroll bar input into a moved view, a readout,
 * a tracking cursor or a rubber band. The model holds the data, the view and the plot rectangle;
 * the panel calls back here before it paints and on mouse and resize events. Mouse positions pass
 * through the model's pixel mappings, and the results go to an overlay on top of the panel. The
 * chart has to be laid out before its rectangle is read for that overlay. A drag runs from press
 * over moves to release and keeps its state in m_dragging, m_anchor and m_haveCorner.
 */
#include "DataRed/FitWindow/SpecWnd.h"

#include "DataRed/FitWindow/PlotOverlay.h"
#include "DataRed/FitWindow/PlotPanel.h"
#include "platform/chart/qt/ChartPainter.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

namespace {

// A system colour (0x800000nn) as the palette's colour for it; other colours pass unchanged.
TColor resolvedColor(TColor color, const QPalette& palette) {
    if (!(color & 0x80000000u))
        return color;
    // The low byte selects the system colour: 0x80000002 becomes the highlight colour, while
    // 0x80000008, like the remaining ones, becomes the text colour.
    const QColor resolved = (color & 0xFFu) == 2 // clActiveCaption
                                ? palette.color(QPalette::Active, QPalette::Highlight)
                                : palette.color(QPalette::WindowText);
    return static_cast<TColor>(chart::fromQColor(resolved));
}

constexpr int MinimumSelection = 9; // pixels each way

// The normalised rectangle between two corners: left and top the smaller coordinates, width and
// height their distances.
QRect spanOf(QPoint a, QPoint b) {
    // The size is the plain distance between the corners, so (200,150) and (120,100) give left
    // 120, top 100 and 80 x 50.
    return QRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                 std::abs(a.y() - b.y()));
}

} // namespace

TSpecWnd::TSpecWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("SpecWnd");
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName("ScrollBar");
    SetUpChart();
    m_plot = new TPlotPanel(this, m_model.Chart());
    m_overlay = new TPlotOverlay(m_plot);
    // Runs at paint time, when construction is over, so the virtual call reaches the override of a
    // derived class.
    m_plot->OnBeforePaint = [this] { PrepareChart(); };
    m_plot->OnMousePress = [this](QMouseEvent* e) { PlotMousePress(e); };
    m_plot->OnMouseMove = [this](QMouseEvent* e) { PlotMouseMove(e); };
    m_plot->OnMouseRelease = [this](QMouseEvent* e) { PlotMouseRelease(e); };
    m_plot->OnDoubleClick = [this] { emit PlotDoubleClicked(); };
    m_plot->OnResized = [this] {
        PlotPlaced();
        emit PlotResized();
    };
    connect(m_scroll, &QScrollBar::valueChanged, this, &TSpecWnd::Scrolled);
}

TSpecWnd::~TSpecWnd() = default;

bool TSpecWnd::AttachData(const std::string& name, int32_t npts,
                          const std::vector<std::string>* extra, std::span<const int32_t> counts,
                          double windowWidth, double lowBe) {
    // When the model refuses the data, neither the scroll bar nor the display is touched.
    if (!m_model.AttachData(name, npts, extra, counts, windowWidth, lowBe))
        return false;
    SetUpScrollBar();
    Invalidate();
    return true;
}

int TSpecWnd::AddDataSeries(const std::string& name, bool visible, TColor color, int32_t count,
                            std::span<const int32_t> values, const std::vector<std::string>* info,
                            int32_t offset) {
    const int column = m_model.AddDataSeries(name, visible, color, count, values, info, offset);
    if (visible)
        m_plot->update();
    return column;
}

void TSpecWnd::SetColumnVisible(int column, bool visible) {
    m_model.SetColumnVisible(column, visible);
}

void TSpecWnd::SetView(int32_t first, int32_t last, int32_t maximum, int32_t minimum, bool autoMin,
                       bool autoMax) {
    try {
        m_model.SetView(first, last, maximum, minimum, autoMin, autoMax);
    } catch (...) {
        Invalidate();
        throw;
    }
    Invalidate();
    SetUpScrollBar();
}

void TSpecWnd::Invalidate() {
    update();
    m_plot->update();
}

void TSpecWnd::SetScrollBarShown(bool shown) {
    m_scroll->setVisible(shown);
    m_scroll->setEnabled(shown);
    LayoutParts();
}

void TSpecWnd::SetTrackingCursorEnabled(bool enabled) {
    m_cursorEnabled = enabled;
    if (!enabled)
        m_overlay->SetCursorPoint(std::nullopt);
}

QWidget* TSpecWnd::PlotPanel() const {
    return m_plot;
}

QRect TSpecWnd::PlotRect() const {
    const chart::Rect& r = m_model.Chart().ChartRect;
    // The two-point constructor counts both corners in: Left 40 and Right 590 give right() 590 and
    // a width of 551.
    return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
}

void TSpecWnd::LayoutParts() {
    const int scrollHeight = m_scroll->isVisible() ? m_scroll->sizeHint().height() : 0;
    m_scroll->setGeometry(0, height() - scrollHeight, width(), scrollHeight);
    m_plot->setGeometry(0, 0, width(), height() - scrollHeight);
    m_plot->LayOutChart();
    // A panel whose size stays the same gets no resize event, so the overlay is told here too;
    // LayOutChart has to come first, as it sets the rectangle passed on.
    PlotPlaced();
}

void TSpecWnd::PrepareChart() {}

void TSpecWnd::resizeEvent(QResizeEvent*) {
    LayoutParts();
}

void TSpecWnd::contextMenuEvent(QContextMenuEvent* event) {
    if (m_popupMenu)
        m_popupMenu->exec(event->globalPos());
}

void TSpecWnd::PlotMousePress(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnPlotMouseDown) {
        OnPlotMouseDown(event->button(), event->modifiers(), p.x(), p.y());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_overlay->SetCursorPoint(std::nullopt);
    m_anchor = p;
    // After a reported selection the old band stays on the overlay. This flag keeps a click
    // without a move from reporting that band again; the release then just clears it.
    m_haveCorner = false;
}

void TSpecWnd::PlotMouseMove(QMouseEvent* event) {
    QPoint p = event->position().toPoint();
    if (m_dragging) {
        m_overlay->SetFocusRect(spanOf(m_anchor, p));
        m_haveCorner = true;
        const QRect plot = PlotRect();
        // The band may reach beyond the plot, but the readout keeps to the nearest point inside
        // it, hence the clamping after the band is set.
        p.setX(std::clamp(p.x(), plot.left(), plot.right()));
        p.setY(std::clamp(p.y(), plot.top(), plot.bottom()));
    }
    if (!m_model.HasData())
        return;
    TDataPoint point = m_model.DataPointAtPixel(p.x(), p.y());
    // Needs at least one point, which the HasData check above ensures: std::clamp is undefined
    // when the upper bound is below the lower.
    point.Index = std::clamp(point.Index, 0, m_model.NumberOfPoints() - 1);
    if (!m_dragging)
        MoveCursorTo(point);
    // Energy has two decimals; %lg keeps six significant digits, so a count of 1234567 reads
    // 1.23457e+06.
    m_overlay->SetReadout(QString::asprintf("%.2lf", m_model.EnergyOfIndex(point.Index)),
                          QString::asprintf("%lg", double(point.Count)));
}

void TSpecWnd::PlotMouseRelease(QMouseEvent*) {
    if (!m_dragging)
        return;
    // Cleared before the handler runs, so that moves arriving meanwhile do not stretch the band.
    m_dragging = false;
    const auto rect = m_overlay->FocusRect();
    if (m_haveCorner && rect) {
        if (rect->width() >= MinimumSelection && rect->height() >= MinimumSelection &&
            OnSelectionRectangle) {
            // The early return leaves the band visible after the handler; a band that is too
            // small, or has no handler, is removed below.
            OnSelectionRectangle(*rect);
            return;
        }
    }
    m_overlay->SetFocusRect(std::nullopt);
    m_haveCorner = false;
}

void TSpecWnd::MoveCursorTo(const TDataPoint& point) {
    if (!m_cursorEnabled)
        return;
    // The cursor sits on the data point, not at the mouse, so it jumps from point to point along
    // the curve.
    m_overlay->SetCursorPoint(QPoint(m_model.XOfIndex(point.Index), m_model.YOfCount(point.Count)));
}

// The panel around the plot in the window's colour, the plot in the button face framed in the
// text colour; no axes, titles, legend or margins. System colours of the series from the palette.
void TSpecWnd::SetUpChart() {
    chart::Chart& c = m_model.Chart();
    const QPalette& pal = palette();
    c.Panel.Color = chart::fromQColor(pal.color(QPalette::Window));
    c.Panel.BevelOuter = chart::bvNone;
    c.Panel.MarginLeft = c.Panel.MarginTop = c.Panel.MarginRight = c.Panel.MarginBottom = 0;
    c.BackWall.Brush.Color = chart::fromQColor(pal.color(QPalette::Button));
    c.BackWall.Pen.Color = chart::fromQColor(pal.color(QPalette::WindowText));
    c.BackWall.Pen.Visible = true;
    c.Header.Visible = false;
    c.Legend.Visible = false;
    for (const auto kind : {chart::AxisKind::Left, chart::AxisKind::Right, chart::AxisKind::Top,
                            chart::AxisKind::Bottom})
        c.axis(kind).Visible = false;
    // The palette is read at each call of the resolver, whereas the colours set above are taken
    // once.
    m_model.SetColorResolver([this](TColor color) { return resolvedColor(color, palette()); });
}

// The overlay over the whole panel, its readout at the plot's top right.
void TSpecWnd::PlotPlaced() {
    m_overlay->setGeometry(m_plot->rect());
    m_overlay->SetPlotArea(PlotRect());
}

void TSpecWnd::SetUpScrollBar() {
    const auto range = m_model.ScrollRange();
    // setRange and setValue can emit valueChanged, which would scroll the model to a half set up
    // position; Scrolled ignores the signal while this flag is set.
    m_settingUpScroll = true;
    m_scroll->setRange(range.Min, range.Max);
    m_scroll->setSingleStep(range.SmallChange);
    m_scroll->setPageStep(range.LargeChange);
    m_scroll->setValue(range.Position);
    m_settingUpScroll = false;
}

void TSpecWnd::Scrolled(int position) {
    if (m_settingUpScroll)
        return;
    m_model.ScrollTo(position);
    Invalidate();
}
