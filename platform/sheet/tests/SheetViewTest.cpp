// The workbook on screen, offscreen: cells shown in their formats, an edit reaching the workbook,
// a locked cell of a protected sheet refusing, tabs and selection following the workbook. With
// VELTRO_SHOTS naming a folder, the view is saved there as "sheet_view.png".
#include "platform/sheet/qt/SheetView.h"

#include "platform/sheet/qt/SheetModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace sheet;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "sheet_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv); // never destroyed: Qt's statics go first
    return *app;
}

struct WithApplication {
    WithApplication() { application(); }
};

class SheetViewTest : public ::testing::Test, WithApplication {
protected:
    SheetViewTest() {
        book.SetNumSheets(3);
        book.SetSheetName(1, "Areas");
        book.SetSheetName(2, "Peaks");
        book.SetSheetName(3, "Composition");
        book.SetMaxCol(26);
        book.SetSelection(1, 1, 1, 9);
        book.SetFont("Courier", 9, true, false, false, false, 0, false, false);
        book.SetPattern(1, 65535, 65535);
        const char* headers[] = {"Index", "Inc", "Line", "Peak", "Shift",
                                 "Chem",  "BE",  "Area", "Norm"};
        for (int c = 1; c <= 9; ++c) {
            book.SetTextRC(1, c, headers[c - 1]);
        }
        for (int r = 2; r <= 4; ++r) {
            book.SetNumberRC(r, 1, r);
            book.SetTextRC(r, 2, "Y");
            book.SetNumberRC(r, 7, 280 + 5.5 * r);
            book.SetNumberRC(r, 8, 1000.0 * r);
            book.SetFormulaRC(r, 9, "100*H" + std::to_string(r) + "/SUM($H$2:$H$4)");
            book.SetActiveCell(r, 9);
            book.SetNumberFormat("0.00");
            book.SetActiveCell(r, 2);
            book.SetProtection(false, false);
        }
        book.SetActiveCell(3, 7);
        book.SetFontColor(255);
        book.SetColHidden(6, true);
        book.SetEnableProtection(true);
        book.SetActiveCell(2, 2);
    }

    QString shown(int row, int col) const {
        return view.Model()
            ->data(view.Model()->index(row - 1, col - 1), Qt::DisplayRole)
            .toString();
    }

    F1Book book;
    SheetView view{book};
};

TEST_F(SheetViewTest, ShowsCellsAndEditsGoThroughTheWorkbook) {
    view.resize(900, 260);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(shown(1, 8), "Area");
    EXPECT_EQ(shown(2, 9), "22.22");
    EXPECT_EQ(view.Tabs()->count(), 3);
    EXPECT_EQ(view.Tabs()->tabText(2), "Composition");
    EXPECT_TRUE(view.Table()->isColumnHidden(5));

    // An edit of an unlocked cell reaches the workbook, and its results follow.
    std::string seen;
    view.SetEndEditHandler([&](std::string& entry, bool&) {
        seen = book.TextRC(book.Row(), book.Col()) + "->" + entry; // still the old contents
        entry = "N";
    });
    SheetModel* model = view.Model();
    EXPECT_TRUE(model->flags(model->index(1, 1)) & Qt::ItemIsEditable);
    view.Table()->setCurrentIndex(model->index(1, 1));
    EXPECT_TRUE(model->setData(model->index(1, 1), "y", Qt::EditRole));
    EXPECT_EQ(seen, "Y->y");
    EXPECT_EQ(book.TextRC(2, 2), "N");
    EXPECT_EQ(shown(2, 2), "N");

    // A locked cell of the protected sheet refuses.
    QSignalSpy refused(&view, &SheetView::EditRefused);
    EXPECT_FALSE(model->flags(model->index(1, 7)) & Qt::ItemIsEditable);
    view.SetEndEditHandler(nullptr);
    EXPECT_FALSE(model->setData(model->index(1, 7), "5000", Qt::EditRole));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 8), 2000);
    book.SetEnableProtection(false);
    EXPECT_TRUE(model->setData(model->index(1, 7), "5000", Qt::EditRole));
    EXPECT_EQ(shown(2, 9), "41.67");
    book.SetEnableProtection(true);
    QApplication::processEvents();

    if (const char* folder = std::getenv("VELTRO_SHOTS")) {
        view.grab().save(QString::fromLocal8Bit(folder) + "/sheet_view.png");
    }
}

TEST_F(SheetViewTest, SelectionAndSheetsFollowTheWorkbookBothWays) {
    book.SetSelection(2, 7, 4, 8);
    const QModelIndexList chosen = view.Table()->selectionModel()->selectedIndexes();
    EXPECT_EQ(chosen.size(), 6);
    view.Table()->selectionModel()->select(
        QItemSelection(view.Model()->index(2, 0), view.Model()->index(3, 2)),
        QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(book.Selection(), "A3:C4");
    int changes = 0;
    view.SetSelChangeHandler([&] { ++changes; });
    view.Table()->setCurrentIndex(view.Model()->index(0, 4));
    EXPECT_EQ(book.Row(), 1);
    EXPECT_EQ(book.Col(), 5);
    EXPECT_GT(changes, 0);

    view.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(book.Sheet(), 2);
    EXPECT_EQ(shown(1, 8), "");
    book.SetSheet(3);
    EXPECT_EQ(view.Tabs()->currentIndex(), 2);
    book.SetSheetName(3, "Comp");
    EXPECT_EQ(view.Tabs()->tabText(2), "Comp");
}

// A selection the workbook makes (as a rebuild that formats cell by cell) leaves the view where
// it is; a cell the user moves to is scrolled into view.
TEST_F(SheetViewTest, TheWorkbooksSelectionDoesNotScrollTheView) {
    book.SetMaxRow(200);
    view.resize(600, 200);
    view.show();
    QApplication::processEvents();
    QTableView& table = *view.Table();
    book.SetSelection(180, 20, 180, 20);
    book.SetActiveCell(190, 24);
    QApplication::processEvents();
    EXPECT_EQ(table.rowAt(0), 0);
    EXPECT_EQ(table.columnAt(0), 0);
    EXPECT_EQ(table.currentIndex(), view.Model()->index(189, 23));

    table.setFocus();
    table.setCurrentIndex(view.Model()->index(150, 0));
    QApplication::processEvents();
    EXPECT_GT(table.rowAt(0), 100);
}

TEST_F(SheetViewTest, ColumnWidthsFollowTheWorkbookBothWays) {
    book.SetColWidth(8, 256 * 20);
    const int wide = view.Table()->columnWidth(7);
    book.SetColWidth(8, 256 * 10);
    const int narrow = view.Table()->columnWidth(7);
    book.SetColWidth(8, 256 * 30);
    EXPECT_NEAR(view.Table()->columnWidth(7) - wide, wide - narrow, 2); // a character each
    view.Table()->horizontalHeader()->resizeSection(3, wide);
    EXPECT_NEAR(book.ColWidth(4), 256 * 20, 256);
}

// A column fitted to its texts shows them whole, in the font the cells are drawn in and with the
// room the cell keeps beside its text.
TEST_F(SheetViewTest, AColumnFittedToItsTextsShowsThemWhole) {
    book.SetSheet(1);
    book.SetEnableProtection(false);
    book.SetNumberRC(2, 12, 35604);
    book.SetNumberRC(3, 12, 1972.632);
    book.SetColWidthAuto(2, 12, 3, 12, false);
    const QFontMetrics metrics(sheet::qtFont(sheet::CellFont{}));
    const QTableView& table = *view.Table();
    const int margin =
        2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    for (const char* shown : {"35604", "1972.632"})
        EXPECT_GE(table.columnWidth(11), metrics.horizontalAdvance(shown) + margin) << shown;
}

} // namespace
