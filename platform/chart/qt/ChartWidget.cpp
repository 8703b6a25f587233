/*
 * Connects a shared Chart to Qt: paint events draw it, and mouse events are translated into the
 * chart's codes and fired as chart events. The mouse handlers first store the position in the
 * chart and finish by refreshing the cursor. A press records the drag's button and origin, which
 * moves use for scrolling and a release uses for zooming. Hit tests rely on the plot rectangle
 * that painting sets, so they match the picture last drawn.
 */
#include "platform/chart/qt/ChartWidget.h"

#include "platform/chart/qt/ChartEditorDialog.h"
#include "platform/chart/qt/ChartPainter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <stdexcept>

namespace chart {

namespace {

int32_t buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

// The shift state as 1 shift, 2 control, 4 alt.
int32_t shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

} // namespace

ChartWidget::ChartWidget(QWidget* parent) : ChartWidget(std::make_shared<Chart>(), parent) {}

// A null chart is replaced by a new one, so chart_ is never null. The subscription goes through
// chart_, which is declared before changes_ and so already set, because the parameter has been
// moved from by then.
ChartWidget::ChartWidget(std::shared_ptr<Chart> chart, QWidget* parent)
    : QWidget(parent), chart_(chart ? std::move(chart) : std::make_shared<Chart>()),
      changes_(chart_->OnChange.subscribe([this] { update(); })) {
    // Without tracking, Qt sends moves only while a button is held, and OnMouseMove would miss
    // plain hovering.
    setMouseTracking(true);
}

com::ComPtr<ITChart> ChartWidget::control() {
    if (control_)
        return control_;
    ControlHooks hooks;
    // The control may outlive the widget, so the hooks hold a QPointer, which turns null when the
    // widget is destroyed, instead of a bare this.
    const QPointer<ChartWidget> self(this);
    hooks.repaint = [self] {
        if (self)
            self->update();
    };
    // The widget is tested again after the editor returns, since it may have been destroyed in the
    // meantime.
    hooks.showEditor = [self](const std::shared_ptr<Chart>& c, LONG seriesIndex) {
        runChartEditor(*c, seriesIndex, self.data());
        if (self)
            self->update();
    };
    // The picture at the widget's size, or at a usual one once the widget has gone.
    const auto pictureSize = [self] { return self ? self->size() : QSize(640, 480); };
    hooks.savePicture = [pictureSize](Chart& c, const std::string& fileName) {
        if (!exportSvg(c, QString::fromStdString(fileName), pictureSize()))
            throw std::runtime_error("The picture of the chart cannot be written to " + fileName);
    };
    hooks.copyPicture = [pictureSize](Chart& c) {
        QGuiApplication::clipboard()->setImage(chartImage(c, pictureSize()));
    };
    control_ = createChartControl(chart_, std::move(hooks));
    return control_;
}

// The first match in series and point order wins, even if a later point is nearer. A point at
// (100, 50) is hit from (103, 47) but not from (104, 50). On false the output arguments are left
// as they were.
bool ChartWidget::seriesAt(QPoint pos, int32_t& series, int32_t& valueIndex) const {
    constexpr int tolerance = 3;
    for (std::size_t s = 0; s < chart_->SeriesList.size(); ++s) {
        const Series& list = chart_->SeriesList[s];
        if (!list.Active)
            continue;
        for (std::size_t i = 0; i < list.YValues.size() && i < list.XValues.size(); ++i) {
            const int x = chart_->CalcPosValue(AxisKind::Bottom, list.XValues[i]);
            const int y = chart_->CalcPosValue(AxisKind::Left, list.YValues[i]);
            if (std::abs(x - pos.x()) <= tolerance && std::abs(y - pos.y()) <= tolerance) {
                series = static_cast<int32_t>(s);
                valueIndex = static_cast<int32_t>(i);
                return true;
            }
        }
    }
    return false;
}

void ChartWidget::paintEvent(QPaintEvent*) {
    showCursor();
    QPainter painter(this);
    paintChart(*chart_, painter, rect());
}

QPoint ChartWidget::track(const QMouseEvent& event) {
    const QPoint pos = event.position().toPoint();
    chart_->MouseX = pos.x();
    chart_->MouseY = pos.y();
    return pos;
}

void ChartWidget::showCursor() {
    setCursor(chart_->Cursor == crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = track(*event);
    const int32_t button = buttonOf(event->button());
    const int32_t shift = shiftOf(event->modifiers());
    // Only the first button held starts a drag; pressing a second one still fires the events but
    // keeps the origin.
    if (dragButton_ == Qt::NoButton) {
        dragButton_ = event->button();
        dragFrom_ = pos;
    }
    chart_->OnMouseDown.fire(button, shift, pos.x(), pos.y());
    int32_t series = 0;
    int32_t index = 0;
    if (seriesAt(pos, series, index))
        chart_->OnClickSeries.fire(series, index, button, shift, pos.x(), pos.y());
    showCursor();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = track(*event);
    // After a successful scroll the origin moves along, so each call gets just the new distance: x
    // going 100, 110, 115 scrolls by 10, then 5.
    if (dragButton_ == Qt::RightButton &&
        chart_->scrollByDrag(pos.x() - dragFrom_.x(), pos.y() - dragFrom_.y())) {
        dragFrom_ = pos;
        chart_->changed();
    }
    chart_->OnMouseMove.fire(shiftOf(event->modifiers()), pos.x(), pos.y());
    showCursor();
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = track(*event);
    // Releasing another button leaves the drag running.
    if (event->button() == dragButton_) {
        dragButton_ = Qt::NoButton;
        if (event->button() == Qt::LeftButton &&
            chart_->zoomByDrag(dragFrom_.x(), dragFrom_.y(), pos.x(), pos.y()))
            chart_->changed();
    }
    chart_->OnMouseUp.fire(buttonOf(event->button()), shiftOf(event->modifiers()), pos.x(),
                           pos.y());
    showCursor();
}

} // namespace chart
