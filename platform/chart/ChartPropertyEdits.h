// The rules of the chart's own editor: every property of a chart by its path with its value as
// text, the user's edits of those texts, and their application through Chart::setProperty, where
// a value the chart refuses is reported and left unapplied. The Qt dialog (qt/ChartEditorDialog)
// shows and forwards to it.
#pragma once

#include "platform/chart/Chart.h"

#include <cstddef>
#include <string>
#include <vector>

namespace chart {

class ChartPropertyEdits {
public:
    struct Row {
        std::string path;
        std::string value; // as read from the chart (booleans "True" / "False")
        std::string text;  // as edited; the value while unedited
        bool edited() const { return text != value; }
    };
    struct Refusal {
        std::size_t row;
        std::string message; // "<path>: <reason>"
    };

    // Every property of the chart in the order of Chart::propertyPaths; a property whose read
    // the chart refuses is left out.
    explicit ChartPropertyEdits(const Chart& chart);

    const std::vector<Row>& rows() const { return rows_; }
    // The first row of a node ("Series1"), or rows().size() when there is none.
    std::size_t firstRowOf(const std::string& node) const;
    void edit(std::size_t row, std::string text);

    // Sets every edited row's text in row order. An applied edit becomes the row's value; a
    // refused one stays edited and is reported.
    std::vector<Refusal> apply(Chart& chart);

private:
    std::vector<Row> rows_;
};

} // namespace chart
