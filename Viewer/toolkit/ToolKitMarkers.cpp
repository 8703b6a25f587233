// The three alignment markers of the two-spectrum tools: placed on a channel of their dataset and
// drawn over the chart after each paint (red and green arrows pointing down at a data point, a
// black vertical line over the plot), found under the pointer and dragged along their dataset
// with the left button.
#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/DrawnEnergy.h"
#include "platform/chart/Chart.h"
#include "platform/com/Rounding.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"

#include <cstddef>
#include <iterator>
#include <utility>

namespace viewer {

namespace {

using chart::AxisKind;
using serialize::earlybound::read;

constexpr int32_t HitTolerance = 3;     // pixels around a marker
constexpr int32_t LineBandBottom = 400; // the vertical line is hit on pixel rows 0 to this
constexpr int32_t LineColour = 0;
constexpr double ArrowTopOffset = -15; // the arrow starts 15 pixels above its data point
constexpr int32_t ArrowHeadWidth = 7;
constexpr int32_t ArrowHeadLength = 7;
constexpr int32_t ArrowDepth = 10;

// A character of a marker state code: "1" True, anything else False.
bool stateAt(const std::string& code, std::size_t position) {
    return position < code.size() && code[position] == '1';
}

// The energy of the channel under a shifted energy.
double snapped(ISpectrumDataset* s, double be) {
    return drawnEnergyOf(s, channelOfDrawnEnergy(s, be));
}

int32_t markerPixel(double coordinate) {
    return vb::CLng(coordinate); // halves to even
}

bool within(double value, double low, double high) {
    return low <= value && value <= high;
}

} // namespace

bool ToolKit::checkForDrag(int16_t button) {
    return Trapped("CheckForDrag", false, [&] {
        if (!InAlignment)
            return false;
        if (button == chart::mbLeft && (OverPriMarker || OverSecMarker || OverYMarker)) {
            MouseBttnDown = true;
            m_chart.chart().ZoomEnable = false;
        }
        return true;
    });
}

bool ToolKit::updateMarkers(int16_t trackX, int16_t trackY, double trackDataX, double) {
    return Trapped("UpdateMarkers", false, [&] {
        if (!InAlignment)
            return false;
        const std::pair<const AlignMarkerPtr&, const char*> markers[] = {
            {PriMarker, "100"}, {SecMarker, "010"}, {YMarker, "001"}};
        if (!MouseBttnDown) {
            const AlignMarker* const over = IsOverMarker(trackX, trackY);
            const char* code = "000";
            for (const auto& [marker, state] : markers)
                if (over && over == marker.get())
                    code = state;
            m_chart.chart().Cursor = over ? chart::crHandPoint : chart::crDefault;
            SetMarkerState(code);
        } else {
            const bool over[] = {OverPriMarker, OverSecMarker, OverYMarker};
            for (std::size_t i = 0; i < std::size(markers); ++i) {
                if (!over[i])
                    continue;
                m_chart.chart().ZoomEnable = false;
                SetMarkerMoveState(markers[i].second);
                if (!markers[i].first)
                    throw vb::Error(vb::errObjectNotSet);
                markers[i].first->TrackDataX = trackDataX;
                break;
            }
        }
        return true;
    });
}

bool ToolKit::resetMarkers(int16_t button) {
    return Trapped("ResetMarkers", false, [&] {
        if (!InAlignment)
            return false;
        if (button == chart::mbLeft) {
            MouseBttnDown = false;
            SetMarkerMoveState("000");
            SetMarkerState("000");
            m_chart.chart().ZoomEnable = true;
        }
        return true;
    });
}

AlignMarker* ToolKit::IsOverMarker(int16_t x, int16_t y) {
    return Trapped<AlignMarker*>("IsOverMarker", nullptr, [&]() -> AlignMarker* {
        const auto arrowHit = [&](const AlignMarker& m) {
            return within(x, m.x0 - HitTolerance, m.X1 + HitTolerance) &&
                   within(y, m.y0 - HitTolerance, m.Y1 + HitTolerance);
        };
        const auto lineHit = [&](const AlignMarker& m) {
            return within(x, m.x0 - HitTolerance, m.x0 + HitTolerance) &&
                   within(y, 0, LineBandBottom);
        };
        if (PriMarker && arrowHit(*PriMarker))
            return PriMarker.get();
        if (SecMarker && arrowHit(*SecMarker))
            return SecMarker.get();
        if (YMarker && lineHit(*YMarker))
            return YMarker.get();
        return nullptr;
    });
}

bool ToolKit::SetMarkerState(const std::string& code) {
    OverPriMarker = stateAt(code, 0);
    OverSecMarker = stateAt(code, 1);
    OverYMarker = stateAt(code, 2);
    return true;
}

bool ToolKit::SetMarkerMoveState(const std::string& code) {
    return Trapped("SetMarkerMoveState", false, [&] {
        std::size_t position = 0;
        for (const auto& marker : {PriMarker, SecMarker, YMarker}) {
            if (!marker)
                throw vb::Error(vb::errObjectNotSet);
            marker->Moving = stateAt(code, position++);
        }
        return true;
    });
}

bool ToolKit::DrawMarker(AlignMarker* marker, int32_t colour, double topOffset,
                         double bottomOffset) {
    return Trapped("DrawMarker", false, [&] {
        if (!marker)
            return true;
        if (!marker->Visible)
            return false;
        if (const auto graph = viewctl::graphOf(marker->spec.get()))
            SetMarkerPos(*marker, topOffset, bottomOffset,
                         viewctl::get(graph.get(), "grapharray").toShort()); // may fail: last place
        chart::Chart& c = m_chart.chart();
        const chart::Pen pen = c.CanvasPen;
        const chart::Brush brush = c.CanvasBrush;
        c.ClipRectangle({c.axisPosition(AxisKind::Left), c.axisPosition(AxisKind::Top),
                         c.axisPosition(AxisKind::Right), c.axisPosition(AxisKind::Bottom)});
        if (marker == YMarker.get()) {
            c.CanvasPen.Color = colour;
            c.CanvasPen.Visible = true;
            c.Line(markerPixel(marker->x0), markerPixel(marker->y0), markerPixel(marker->X1),
                   markerPixel(marker->Y1));
        } else {
            c.CanvasBrush.Color = colour;
            c.Arrow(true,
                    {markerPixel(marker->x0), markerPixel(marker->y0), markerPixel(marker->X1),
                     markerPixel(marker->Y1), ArrowHeadWidth, ArrowHeadLength, ArrowDepth});
        }
        c.UnClipRectangle();
        c.CanvasPen = pen; // the canvas as other after-paint drawings left it
        c.CanvasBrush = brush;
        return true;
    });
}

bool ToolKit::SetMarkerPos(AlignMarker& marker, double topOffset, double bottomOffset,
                           int16_t seriesIndex) {
    return Trapped("SetMarkerPos", false, [&] {
        ISpectrumDataset* const s = marker.spec.get();
        if (!s)
            throw vb::Error(vb::errObjectNotSet);
        const LONG npts = read<LONG>(s, &ISpectrumDataset::get_Npts);
        if (!marker.Moving) {
            if (marker.AlreadyInit) {
                marker.Be = snapped(s, marker.Be);
            } else {
                marker.Be = drawnEnergyOf(s, vb::CLng(com::roundHalfEven((npts - 1) / 2.0)));
                marker.AlreadyInit = true;
            }
        } else {
            const LONG channel = channelOfDrawnEnergy(s, marker.TrackDataX);
            if (channel >= npts || channel < 1)
                return false; // a drag stops short of channel 0 and of the end
            marker.Be = drawnEnergyOf(s, channel);
        }
        chart::Chart& c = m_chart.chart();
        if (seriesIndex < 0 || static_cast<std::size_t>(seriesIndex) >= c.SeriesCount())
            throw vb::Error(vb::errSubscriptOutOfRange);
        const chart::Series& series = c.SeriesList[static_cast<std::size_t>(seriesIndex)];
        const int16_t channel = vb::CInt(static_cast<double>(channelOfDrawnEnergy(s, marker.Be)));
        const LONG k = npts - channel - 1; // series point 0 is the last channel
        if (k < 0)
            return true;
        if (k >= series.Count())
            return false;
        marker.cnts = series.YValues[static_cast<std::size_t>(k)];
        marker.Be = snapped(s, marker.Be);
        marker.x0 = marker.X1 = c.CalcPosValue(AxisKind::Bottom, marker.Be);
        if (&marker == YMarker.get()) {
            marker.y0 = c.CalcPosValue(AxisKind::Left, c.axisMaximum(AxisKind::Left));
            marker.Y1 = c.CalcPosValue(AxisKind::Left, c.axisMinimum(AxisKind::Left));
        } else {
            const int32_t row = c.CalcPosValue(AxisKind::Left, marker.cnts);
            marker.y0 = row + topOffset;
            marker.Y1 = row - bottomOffset;
        }
        return true;
    });
}

void ToolKit::drawMarkers() {
    DrawMarker(PriMarker.get(), PrimaryColour, ArrowTopOffset, 0);
    DrawMarker(SecMarker.get(), SecondaryColour, ArrowTopOffset, 0);
    DrawMarker(YMarker.get(), LineColour, 0, 0);
}

} // namespace viewer
