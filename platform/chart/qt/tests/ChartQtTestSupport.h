// What the chart's Qt tests share: the one application object, made at the first call, and a
// small chart to draw.
#pragma once

#include "platform/chart/Chart.h"

#include <QApplication>

namespace chart::testing {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "chart_qt_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// One thick red line series across the plot, no legend.
inline void fillOneLine(Chart& c) {
    auto& s = c.AddSeries(scLine);
    s.Color = 0x0000FF;
    s.Pen.Width = 3;
    s.AddXY(0, 5);
    s.AddXY(10, 5);
    c.Legend.Visible = false;
}

} // namespace chart::testing
