/*
 * Tests the chart's property editor by driving its table and buttons directly, without running a
 * modal loop. Each test builds a dialog over the fixture's chart, types into the value column,
 * clicks a button, and then compares the dialog's result with the model. Together they cover
 * listing, applying, refusing and cancelling.
 */
#include "platform/chart/qt/ChartEditorDialog.h"

#include "platform/chart/qt/tests/ChartQtTestSupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using chart::Chart;
using chart::ChartEditorDialog;

namespace {

// Uses ADD_FAILURE because googletest's fatal assertions work only in functions returning void.
int rowOf(const QTableWidget& table, const QString& path) {
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.item(r, 0)->text() == path)
            return r;
    ADD_FAILURE() << "no row " << path.toStdString();
    return -1;
}

void setValue(ChartEditorDialog& dialog, const QString& path, const QString& text) {
    QTableWidget& table = *dialog.table();
    table.item(rowOf(table, path), 1)->setText(text);
}

// Clicks the real button, so the dialog's own signal connections are exercised too.
void press(ChartEditorDialog& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

class ChartEditorDialogTest : public ::testing::Test {
protected:
    // Qt widgets need an application object, so this runs before a test builds its dialog.
    ChartEditorDialogTest() { chart::testing::application(); }
    Chart model;
};

} // namespace

TEST_F(ChartEditorDialogTest, ListsEveryPropertyWithItsValue) {
    model.AddSeries(chart::scLine);
    model.AddSeries(chart::scArea);
    model.Panel.MarginTop = 9;
    ChartEditorDialog dialog(model, 1);
    EXPECT_EQ(dialog.windowTitle(), "Chart Editor");
    EXPECT_TRUE(dialog.isModal());
    const QTableWidget& table = *dialog.table();
    const auto paths = model.propertyPaths();
    // Fatal on a mismatch, because the loop below uses the row number as an index into paths.
    ASSERT_EQ(table.rowCount(), static_cast<int>(paths.size()));
    for (int r = 0; r < table.rowCount(); ++r) {
        EXPECT_EQ(table.item(r, 0)->text().toStdString(), paths[static_cast<std::size_t>(r)]);
        EXPECT_FALSE(table.item(r, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(table.item(r, 1)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(table.item(rowOf(table, "Panel.MarginTop"), 1)->text(), "9");
    // Series are numbered from 0, so index 1 selects the second series added, the area.
    EXPECT_EQ(table.currentRow(), rowOf(table, "Series1.Title")) << "starts at the series";
}

TEST_F(ChartEditorDialogTest, OkAppliesTheEditedValues) {
    ChartEditorDialog dialog(model);
    setValue(dialog, "Panel.MarginTop", "12");
    setValue(dialog, "Header.Visible", "False");
    setValue(dialog, "AxisBottom.Title.Caption", "Binding energy (eV)");
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.Panel.MarginTop, 12);
    EXPECT_FALSE(model.Header.Visible);
    EXPECT_EQ(model.BottomAxis.Title.Caption, "Binding energy (eV)");
}

// One refused value does not hold back the others: MarginTop becomes 12 while MarginLeft keeps its
// 3.
TEST_F(ChartEditorDialogTest, ARefusedValueIsReportedAndNotApplied) {
    ChartEditorDialog dialog(model);
    // A child widget counts as visible only when its window is shown, which the check on report()
    // needs.
    dialog.show();
    setValue(dialog, "Panel.MarginLeft", "wide");
    setValue(dialog, "Panel.MarginTop", "12");
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.Panel.MarginLeft, 3);
    EXPECT_EQ(model.Panel.MarginTop, 12);
    EXPECT_TRUE(dialog.report()->isVisible());
    EXPECT_TRUE(dialog.report()->text().contains("Panel.MarginLeft"));
    const QTableWidget& table = *dialog.table();
    EXPECT_EQ(table.item(rowOf(table, "Panel.MarginLeft"), 1)->text(), "wide");

    // Correcting the cell in the same dialog must let a second Ok succeed.
    setValue(dialog, "Panel.MarginLeft", "5");
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.Panel.MarginLeft, 5);
}

TEST_F(ChartEditorDialogTest, CancelDiscardsTheEdits) {
    ChartEditorDialog dialog(model);
    setValue(dialog, "Panel.MarginTop", "12");
    press(dialog, QDialogButtonBox::Cancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The margin's untouched starting value: edits stay in the table until Ok.
    EXPECT_EQ(model.Panel.MarginTop, 4);
}
