// The grid on screen, offscreen: clicks on a check box and on a button raise the grid's event
// with the new value, keys reach KeyDown, hidden rows and columns are hidden, the header row is
// the header. With VELTRO_SHOTS naming a folder, the view is saved there as "grid_view.png".
#include "platform/grid/qt/SpreadView.h"

#include "platform/forms/tests/TestApplication.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace grid;

namespace {

// Bases are constructed before members, so WithApplication is complete before view is built; Qt
// needs its application object before the first widget.
class SpreadViewTest : public ::testing::Test, formstest::WithApplication {
protected:
    // The view is already attached to the grid when this body runs, so everything filled in below
    // reaches it as a later change.
    SpreadViewTest() {
        spread.SetMaxCols(4);
        // The empty first entry keeps the index equal to the column number, as the loop starts at
        // column 1.
        const char* headers[] = {"", "Scan", "In", "Visible", "Xoffset"};
        for (int32_t col = 1; col <= 4; ++col)
            put(col, 0, headers[col]);
        spread.SetMaxRows(3);
        // Each row gets a button in column 0 and a check box in column 3. Only row 1 starts
        // checked, so a click on the box in row 2 must give state 1.
        for (int32_t row = 1; row <= 3; ++row) {
            spread.SetRow(row);
            spread.SetCol(0);
            spread.SetCellType(CellType::Button);
            spread.SetTypeButtonText(row == 2 ? "DP(+)" : "");
            spread.SetTypeButtonColor(row == 1 ? 0xFFFF : DefaultButtonColor);
            put(1, row, "C 1s " + std::to_string(row));
            spread.SetCol(3);
            spread.SetCellType(CellType::CheckBox);
            spread.SetTypeCheckCenter(true);
            spread.SetText(row == 1 ? "1" : "0");
            spread.SetBackColor(row == 2 ? 0x0000FF : 0xFFFFFF);
            put(4, row, "0");
        }
        spread.SetCol(2);
        spread.SetColHidden(true);
        view.resize(420, 160);
        view.show();
        // Lets the pending show and layout events run before a test asks for the place of a cell.
        QApplication::processEvents();
    }
    void put(int32_t col, int32_t row, const std::string& text) {
        spread.SetCol(col);
        spread.SetRow(row);
        spread.SetText(text);
    }
    // The grid's row 0 is the view's header and no model row, so rows shift by one while columns
    // do not: centre(3, 2) asks for model row 1, column 3.
    QPoint centre(int32_t col, int32_t row) const {
        return view.visualRect(view.model()->index(row - 1, col)).center();
    }

    // Must stay before view, which is constructed from it and destroyed before it.
    Spread spread;
    SpreadView view{spread};
    std::vector<std::string> log;
};

TEST_F(SpreadViewTest, ClickOnCheckBoxAndButtonRaisesButtonClicked) {
    auto sub = spread.ButtonClicked.subscribe([this](int32_t c, int32_t r, int32_t state) {
        log.push_back(std::to_string(c) + "," + std::to_string(r) + " " + std::to_string(state) +
                      " " + spread.CellAt(c, r).text);
    });
    // The click goes to the viewport because visualRect() gives viewport coordinates.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(3, 2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(0, 3));
    // The button's line ends in a blank because its cell has state 0 and no text.
    const std::vector<std::string> expected = {"3,2 1 1", "0,3 0 "};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(spread.ActiveCol(), 0);
    EXPECT_EQ(spread.ActiveRow(), 3);
}

TEST_F(SpreadViewTest, KeysReachKeyDownAndAConsumedKeyStops) {
    std::vector<int> keys;
    auto sub = spread.KeyDown.subscribe([&](int16_t& key, int16_t& shift) {
        // Packs key and shift state into one number: 38 with shift 1 gives 381, 46 with shift 0
        // gives 460.
        keys.push_back(key * 10 + shift);
        key = 0;
    });
    spread.SetActiveCell(1, 2);
    QApplication::processEvents();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(keys, (std::vector<int>{161, 381, 460})); // the Shift key itself comes first
    EXPECT_EQ(spread.ActiveRow(), 2);                   // the consumed Up moved nothing
}

TEST_F(SpreadViewTest, ShowsHeaderRowAndHiddenRowsAndColumns) {
    // Header section 1 shows the text of the grid's cell in column 1, row 0.
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), "Scan");
    EXPECT_TRUE(view.isColumnHidden(2));
    spread.SetRow(3);
    spread.SetRowHidden(true);
    // Grid row 3 is model row 2. The view follows the flag in both directions while it is open.
    EXPECT_TRUE(view.isRowHidden(2));
    spread.SetRowHidden(false);
    EXPECT_FALSE(view.isRowHidden(2));

    // Without the variable the test ends here, and the picture itself is not compared with
    // anything.
    if (const char* folder = std::getenv("VELTRO_SHOTS"))
        view.grab().save(QString::fromLocal8Bit(folder) + "/grid_view.png");
}

TEST_F(SpreadViewTest, MovingTheCurrentCellRaisesLeaveCell) {
    std::vector<std::string> moves;
    auto sub =
        spread.LeaveCell.subscribe([&](int32_t c, int32_t r, int32_t nc, int32_t nr, bool& cancel) {
            moves.push_back(std::to_string(c) + "," + std::to_string(r) + ">" + std::to_string(nc) +
                            "," + std::to_string(nr));
            // Refuses only a move to row 3: the first Down is allowed, the second is not.
            cancel = nr == 3;
        });
    spread.SetActiveCell(1, 1);
    QApplication::processEvents();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    // The second move starts from 1,2, which shows that the first one took effect.
    EXPECT_EQ(moves, (std::vector<std::string>{"1,1>1,2", "1,2>1,3"}));
    EXPECT_EQ(spread.ActiveRow(), 2); // the cancelled move stays
    // Model row 1 is grid row 2, so the view's own current cell agrees with the grid after the
    // refusal.
    EXPECT_EQ(view.currentIndex().row(), 1);
}

TEST_F(SpreadViewTest, TypingEditsTheCellAndRaisesChange) {
    std::vector<std::string> changes;
    auto sub = spread.Change.subscribe([&](int32_t c, int32_t r) {
        changes.push_back(std::to_string(c) + "," + std::to_string(r) + " " +
                          spread.CellAt(c, r).text);
    });
    spread.SetActiveCell(4, 2);
    QApplication::processEvents();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_0); // opens the editor with the key typed
    EXPECT_TRUE(spread.EditMode());
    // Qt makes an item editor a child of the viewport. The ASSERT ends the test if there is none,
    // before the pointer is used.
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // These keys go to the editor and not to the view; with the "0" that opened it the text
    // becomes "0.5".
    QTest::keyClicks(editor, ".5");
    EXPECT_EQ(editor->text(), "0.5");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits through a queued call
    EXPECT_FALSE(spread.EditMode());
    // The whole edit raises one Change, not one for each key, and the cell already holds the new
    // text.
    EXPECT_EQ(changes, std::vector<std::string>{"4,2 0.5"});
}

} // namespace
