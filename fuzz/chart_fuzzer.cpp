// Feeds arbitrary bytes to the chart file loader and draws what it loads: painted, zoomed by a
// drag and painted again, then saved and loaded back, which must succeed. A refused file is no
// finding; a crash, a sanitizer report, a hang or a saved chart that does not load back is.
#include "FuzzFolder.h"
#include "platform/chart/Chart.h"
#include "platform/chart/ChartFile.h"
#include "platform/chart/qt/ChartPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto& folder = fuzz::makeFolder();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    static int argc = 1;
    static char name[] = "chart_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeFile("input.chart", data, size);
    chart::Chart chart;
    try {
        chart::LoadChartFile(chart, path);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const QSize picture(160, 120);
    static_cast<void>(chart::chartImage(chart, picture));
    const chart::Rect plot = chart.ChartRect;
    chart.zoomByDrag(plot.Left + 2, plot.Top + 2, plot.Left + 2 + chart::Chart::ZoomMinimumPixels,
                     plot.Top + 2 + chart::Chart::ZoomMinimumPixels);
    static_cast<void>(chart::chartImage(chart, picture));
    const std::string again = (fuzz::makeFolder() / "again.chart").string();
    chart::Chart copy;
    try {
        chart::SaveChartFile(chart, again);
        chart::LoadChartFile(copy, again);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "a chart that was loaded does not save and load back: %s\n", e.what());
        std::abort();
    }
    return 0;
}
