/*
 * Holds a chart's readable properties as rows of text that can be changed freely and then written
 * back together. The rows are a snapshot taken at construction; apply() sends the edited ones to
 * the chart one by one and refreshes those it accepts.
 */
#include "platform/chart/ChartPropertyEdits.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <cctype>

namespace chart {

namespace {

std::string textOf(const com::Variant& value) {
    if (value.type() == VT_BOOL)
        return value.toBool() ? "True" : "False";
    return value.toString();
}

bool startsWithoutCase(const std::string& text, const std::string& prefix) {
    // The length test comes first because std::equal would otherwise read past the end of a
    // shorter text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

ChartPropertyEdits::ChartPropertyEdits(const Chart& chart) {
    for (const std::string& path : chart.propertyPaths()) {
        com::Variant value;
        if (FAILED(chart.getProperty(path, value)))
            continue; // a property the chart does not let be read is not offered
        const std::string text = textOf(value);
        rows_.push_back({path, text, text});
    }
}

std::size_t ChartPropertyEdits::firstRowOf(const std::string& node) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) {
        // The added dot makes the node match whole: "Series1" does not find "Series10.Title".
        // Without a match the result is rows_.size(), which edit() ignores.
        return startsWithoutCase(r.path, node + ".");
    });
    return static_cast<std::size_t>(it - rows_.begin());
}

void ChartPropertyEdits::edit(std::size_t row, std::string text) {
    if (row < rows_.size())
        rows_[row].text = std::move(text);
}

std::vector<ChartPropertyEdits::Refusal> ChartPropertyEdits::apply(Chart& chart) {
    std::vector<Refusal> refused;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (!row.edited())
            continue;
        // The text goes in as a string and setProperty converts it. A refused row keeps its typed
        // text, and rows accepted before it stay set.
        if (const HRESULT hr = chart.setProperty(row.path, com::Variant(row.text)); FAILED(hr)) {
            refused.push_back({i, row.path + ": " + com::systemMessage(hr)});
            continue;
        }
        com::Variant now;
        // Read back because the chart may hold the value in another form than it was typed.
        row.value = SUCCEEDED(chart.getProperty(row.path, now)) ? textOf(now) : row.text;
        row.text = row.value;
    }
    return refused;
}

} // namespace chart
