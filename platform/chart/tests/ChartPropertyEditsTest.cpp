/*
 * Tests an editable list of a chart's properties: built from a chart, it holds one row per
 * readable property with its value as text, collects edits by row and writes them to the chart on
 * apply. Accepted edits become the row's new value, while refused ones are reported and stay
 * pending.
 */
#include "platform/chart/ChartPropertyEdits.h"

#include <gtest/gtest.h>

using chart::Chart;
using chart::ChartPropertyEdits;
using chart::PropertyAccess;

namespace {

// ADD_FAILURE does not end the test, so a miss still returns the row count, which firstRowOf also
// gives for a node without rows.
std::size_t rowOf(const ChartPropertyEdits& edits, const std::string& path) {
    for (std::size_t i = 0; i < edits.rows().size(); ++i)
        if (edits.rows()[i].path == path)
            return i;
    ADD_FAILURE() << "no row " << path;
    return edits.rows().size();
}

} // namespace

TEST(ChartPropertyEdits, ListsEveryPropertyWithItsValueText) {
    Chart c;
    c.AddSeries(chart::scLine);
    c.Panel.MarginTop = 7;
    const ChartPropertyEdits edits(c);
    const auto paths = c.propertyPaths();
    ASSERT_EQ(edits.rows().size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(edits.rows()[i].path, paths[i]);
    EXPECT_EQ(edits.rows()[rowOf(edits, "Panel.MarginTop")].value, "7");
    EXPECT_EQ(edits.rows()[rowOf(edits, "ClipPoints")].value, "True");
    EXPECT_EQ(edits.rows()[rowOf(edits, "Footer.Visible")].value, "False");
    EXPECT_EQ(edits.rows()[rowOf(edits, "Header.Text")].value, "TChart");
    EXPECT_EQ(edits.firstRowOf("series0"), rowOf(edits, "Series0.Title"));
    EXPECT_EQ(edits.firstRowOf("Series1"), edits.rows().size());
}

TEST(ChartPropertyEdits, AppliesOnlyEditsAndKeepsRefusedOnes) {
    Chart c;
    ChartPropertyEdits edits(c);
    std::vector<std::string> sets;
    // Records sets without failing any. The refused MarginLeft is recorded as well, so the hook
    // runs before a set is turned down for its text.
    c.setFailureHook([&](PropertyAccess access, const std::string& path) {
        if (access == PropertyAccess::Set)
            sets.push_back(path);
        return S_OK;
    });
    const std::size_t top = rowOf(edits, "Panel.MarginTop");
    const std::size_t left = rowOf(edits, "Panel.MarginLeft");
    const std::size_t visible = rowOf(edits, "Header.Visible");
    const std::size_t caption = rowOf(edits, "AxisBottom.Title.Caption");
    edits.edit(top, "12");
    edits.edit(left, "lots");
    edits.edit(visible, "false");
    edits.edit(caption, edits.rows()[caption].value); // an edit back to the value is none

    // Edits go out in row order, not in the order made: left is set before top although top was
    // edited first. The row numbers stay valid after apply.
    const auto refused = edits.apply(c);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].row, left);
    EXPECT_NE(refused[0].message.find("Panel.MarginLeft"), std::string::npos);
    EXPECT_EQ(c.Panel.MarginTop, 12);
    EXPECT_EQ(c.Panel.MarginLeft, 3);
    EXPECT_FALSE(c.Header.Visible);
    EXPECT_EQ(sets,
              (std::vector<std::string>{"Panel.MarginLeft", "Panel.MarginTop", "Header.Visible"}));
    EXPECT_FALSE(edits.rows()[top].edited());
    EXPECT_EQ(edits.rows()[visible].value, "False") << "the value as the chart now holds it";
    EXPECT_TRUE(edits.rows()[left].edited());
    EXPECT_EQ(edits.rows()[left].text, "lots");
}

TEST(ChartPropertyEdits, APropertyThatCannotBeReadIsNotOffered) {
    Chart c;
    // The single failure is used up by the constructor's read, while propertyPaths still lists the
    // path, hence one row fewer.
    c.setFailureHook(chart::failNthAccess(PropertyAccess::Get, "Legend.Color", 1, E_FAIL));
    const ChartPropertyEdits edits(c);
    EXPECT_EQ(edits.rows().size(), c.propertyPaths().size() - 1);
    for (const auto& row : edits.rows())
        EXPECT_NE(row.path, "Legend.Color");
}
