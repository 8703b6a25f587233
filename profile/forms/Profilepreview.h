// TProfilePreview ("Depth Profile Preview"): the whole depth profile as one chart, the atomic
// percent of every peak label over the etch cycles, one line series per label, from the
// composition tables of the matrix; a label that two peaks of a cycle share is two series, the
// second under the report's next key for it ("Si 2p", "Si 2p2"); printed, copied to the clipboard
// or restyled in the chart's editor. Its look carries over between previews through
// "ProfilePreviewChart.ini".
#pragma once

#include "platform/chart/Chart.h"

#include <QDialog>
#include <map>
#include <string>

class QToolButton;

namespace chart {
class ChartWidget;
}

namespace profile {

class TDpManager;
struct TCompTableEntry;

class TProfilePreview : public QDialog {
public:
    // Line label -> index of its series in Chart1.
    using TChartSeriesElemMap = std::map<std::string, std::size_t>;

    explicit TProfilePreview(QWidget* owner);
    ~TProfilePreview() override;

    // Redraws the chart: for every cycle number present, a point (cycle, atomic percent) of every
    // row of its composition table in the series of the row's key: its label, made unique among
    // the cycle's earlier rows. None: an empty chart.
    void ShowProfile(const TDpManager* matrix);
    chart::Series& GetSeries(const std::string& label);
    // The label a row is charted under: the peak's display name, else its line label (the key
    // the report's composition tables give the row).
    static std::string SeriesLabel(const TCompTableEntry& row);
    void LoadChartTemplate();
    void SaveChartTemplate();

    void BtnPrintClick();
    void BtnCopyClick();
    void BtnEditClick();
    void BtnDoneClick();

    chart::Chart& Chart();
    chart::ChartWidget& ChartView() const { return *Chart1; }
    const TChartSeriesElemMap& SeriesMap() const { return seriesMap; }

private:
    QToolButton* BtnPrint;
    QToolButton* BtnCopy;
    QToolButton* BtnEdit;
    QToolButton* BtnDone;
    chart::ChartWidget* Chart1;
    TChartSeriesElemMap seriesMap;
};

} // namespace profile
