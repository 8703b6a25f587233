// The chart's own editor, as the chart control's ShowEditor opens it: the modal dialog "Chart
// Editor" listing every property of the chart by its path with its value in an editable table.
// OK applies the edited values (ChartPropertyEdits); a value the chart refuses is reported in the
// dialog, which then stays open with that value still edited. Cancel discards what was not applied.
#pragma once

#include "platform/chart/ChartPropertyEdits.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace chart {

class ChartEditorDialog : public QDialog {
public:
    // seriesIndex >= 0 starts at that series' properties.
    ChartEditorDialog(Chart& chart, int seriesIndex = -1, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QLabel* report() const { return report_; }

    // Applies the edits; closes the dialog as accepted when the chart took every one.
    void applyEdits();

private:
    void fillTable();

    Chart& chart_;
    ChartPropertyEdits edits_;
    QTableWidget* table_;
    QLabel* report_;
};

// Shows the editor modally over a chart; true when the user left it with OK.
bool runChartEditor(Chart& chart, int seriesIndex, QWidget* parent);

} // namespace chart
