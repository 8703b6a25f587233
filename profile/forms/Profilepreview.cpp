#include "profile/forms/Profilepreview.h"

#include "platform/chart/ChartFile.h"
#include "platform/chart/qt/ChartEditorDialog.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "profile/DpManager.h"
#include "profile/Preferences.h"
#include "profile/RowKey.h"
#include "profile/ServerCalls.h"
#include "profile/forms/ModalRun.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <set>
#include <string_view>

namespace profile {

namespace {

constexpr chart::Color LightBlue = 16769505;

} // namespace

TProfilePreview::TProfilePreview(QWidget* owner) : QDialog(owner) {
    setObjectName("TProfilePreview");
    setWindowTitle("Depth Profile Preview");
    resize(870, 640);
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName("ToolBar1");
    const auto button = [&](const char* name, const char* caption,
                            void (TProfilePreview::*click)()) {
        auto* b = new QToolButton(toolBar);
        b->setObjectName(name);
        b->setText(caption);
        b->setMinimumWidth(97);
        connect(b, &QToolButton::clicked, this,
                [this, click] { forms::runHandler([&] { (this->*click)(); }); });
        toolBar->addWidget(b);
        return b;
    };
    BtnPrint = button("BtnPrint", "Print...", &TProfilePreview::BtnPrintClick);
    BtnCopy = button("BtnCopy", "Copy", &TProfilePreview::BtnCopyClick);
    BtnEdit = button("BtnEdit", "Edit Chart", &TProfilePreview::BtnEditClick);
    toolBar->addSeparator();
    BtnDone = button("BtnDone", "Done", &TProfilePreview::BtnDoneClick);
    Chart1 = new chart::ChartWidget(this);
    Chart1->setObjectName("Chart1");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(Chart1, 1);
    chart::Chart& c = Chart();
    c.Aspect.View3D = false;
    c.Header.Visible = false;
    c.BottomAxis.Title.Caption = "Cycle";
    c.BottomAxis.Increment = 1; // a label per cycle
    c.LeftAxis.Title.Caption = "Atomic Percent";
    c.LeftAxis.Title.Angle = 90;
    c.BackWall.Brush = {chart::clWhite, chart::bsClear};
    c.Panel.Color = LightBlue;
    seriesMap.clear();
    LoadChartTemplate();
}

TProfilePreview::~TProfilePreview() {
    SaveChartTemplate();
}

chart::Chart& TProfilePreview::Chart() {
    return Chart1->chart();
}

void TProfilePreview::LoadChartTemplate() {
    try {
        const std::string path = PreferenceFilePath(PreviewChartFile);
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            chart::LoadChartFile(Chart(), path);
    } catch (const std::exception& e) {
        MessageBox(std::string("Error loading chart template for Profile Preview window: ") +
                       e.what(),
                   "", MB_OK | MB_ICONERROR);
    }
}

void TProfilePreview::SaveChartTemplate() {
    try {
        chart::SaveChartFile(Chart(), PreferenceFilePath(PreviewChartFile));
    } catch (const std::exception& e) {
        MessageBox(std::string("Error saving chart template for Profile Preview window: ") +
                       e.what(),
                   "", MB_OK | MB_ICONERROR);
    }
}

chart::Series& TProfilePreview::GetSeries(const std::string& label) {
    chart::Chart& c = Chart();
    if (const auto found = seriesMap.find(label); found != seriesMap.end())
        return c.SeriesList.at(found->second);
    // The colour is chosen before the series exists (its own default colour would count as used)
    // and never the back wall's, on which a series of that colour could not be seen.
    const chart::Color colour = c.FreeSeriesColor(true);
    chart::Series& series = c.AddSeries(chart::scLine);
    series.Title = label;
    series.Color = colour;
    series.Pen.Width = 2;
    seriesMap.emplace(label, c.SeriesCount() - 1);
    return series;
}

std::string TProfilePreview::SeriesLabel(const TCompTableEntry& row) {
    const std::string name = readText(row.peak.get(), &IPeak::get_DisplayName);
    return name.empty() ? row.lineName : name;
}

void TProfilePreview::ShowProfile(const TDpManager* matrix) {
    seriesMap.clear();
    chart::Chart& c = Chart();
    c.RemoveAllSeries();
    if (matrix) {
        for (const int32_t cycle : matrix->GetCycleNumbers()) {
            TCompTable table;
            matrix->GetCompTable(cycle, table);
            // A cycle puts at most one point into a series: a second row of a label (two peaks
            // of one element under its name) takes the next key, as in the report's table.
            std::set<std::string, std::less<>> keys;
            for (const TCompTableEntry& row : table.entries) {
                const std::string key = UniqueKey(
                    SeriesLabel(row), [&](std::string_view k) { return keys.contains(k); });
                keys.insert(key);
                GetSeries(key).AddXY(cycle, row.atomPct);
            }
        }
    }
    c.changed();
}

void TProfilePreview::BtnPrintClick() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    chart::paintChart(Chart(), painter, painter.viewport());
}

void TProfilePreview::BtnCopyClick() {
    QApplication::clipboard()->setImage(chart::chartImage(Chart(), Chart1->size()));
}

void TProfilePreview::BtnEditClick() {
    chart::runChartEditor(Chart(), -1, nullptr);
}

void TProfilePreview::BtnDoneClick() {
    SetModalResult(*this, mrOk);
}

} // namespace profile
