// The grid's rules: the cell cursor, cell kinds, check-box values, blocks, hidden rows and
// columns, and which actions raise which events (writes by code raise none).
#include "platform/grid/Spread.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace grid;

namespace {

// Sets up a grid of 4 columns and 3 rows and turns four of its events into lines of text in log,
// so that a test can compare the order and the arguments of a whole run of events at once. Cells
// are written column first, as in the grid's own calls: "3,2" is column 3, row 2.
class SpreadTest : public ::testing::Test {
protected:
    SpreadTest() {
        spread.SetMaxCols(4);
        spread.SetMaxRows(3);
        // The cell's text is read while the event runs, so the line also shows whether the new
        // value was already stored by then. "button 3,2 1 1" means state 1 with the text "1" in
        // place.
        subs.push_back(spread.ButtonClicked.subscribe([this](int32_t c, int32_t r, int32_t s) {
            log.push_back("button " + cell(c, r) + " " + std::to_string(s) + " " +
                          spread.CellAt(c, r).text);
        }));
        subs.push_back(spread.Change.subscribe(
            [this](int32_t c, int32_t r) { log.push_back("change " + cell(c, r)); }));
        subs.push_back(spread.Click.subscribe(
            [this](int32_t c, int32_t r) { log.push_back("click " + cell(c, r)); }));
        // The line names the cell being left, then the one being entered. The answer goes back
        // through the cancel reference.
        subs.push_back(spread.LeaveCell.subscribe(
            [this](int32_t c, int32_t r, int32_t nc, int32_t nr, bool& cancel) {
                log.push_back("leave " + cell(c, r) + " " + cell(nc, nr));
                cancel = cancelMoves;
            }));
    }
    static std::string cell(int32_t c, int32_t r) {
        return std::to_string(c) + "," + std::to_string(r);
    }
    // Leaves the cursor on the cell it wrote; tests that go on with Text() or SetCellType() after
    // it rely on that.
    void put(int32_t col, int32_t row, const std::string& text) {
        spread.SetCol(col);
        spread.SetRow(row);
        spread.SetText(text);
    }

    // Declared before subs and so destroyed after them: the subscriptions go while the grid still
    // exists.
    Spread spread;
    std::vector<chart::Subscription> subs;
    std::vector<std::string> log;
    // Read at each LeaveCell and not at subscription, so a test may set it at any time before the
    // move.
    bool cancelMoves = false;
};

// MaxRows and MaxCols count the data only; row 0 and column 0 exist in addition to the 3 rows and
// 4 columns.
TEST_F(SpreadTest, RowZeroAndColumnZeroAreBesideTheData) {
    EXPECT_EQ(spread.MaxRows(), 3);
    EXPECT_EQ(spread.MaxCols(), 4);
    put(4, 0, "YScale");
    put(0, 3, "row header");
    EXPECT_EQ(spread.CellAt(4, 0).text, "YScale");
    EXPECT_EQ(spread.CellAt(0, 3).text, "row header");
    spread.SetMaxRows(0);
    EXPECT_EQ(spread.CellAt(4, 0).text, "YScale"); // the header row stays
    spread.SetMaxRows(2);
    EXPECT_EQ(spread.CellAt(0, 2).text, ""); // rows come back empty
}

// The cursor may be set to column 5 of 4 or row 4 of 3 without an error.
TEST_F(SpreadTest, CursorOutsideReadsEmptyAndWritesNothing) {
    put(5, 1, "x");
    put(1, 4, "x");
    EXPECT_EQ(spread.Text(), "");
    // Row 4 now exists, and its empty cell shows that the earlier write was dropped and not kept
    // for later.
    spread.SetMaxRows(4);
    EXPECT_EQ(spread.CellAt(1, 4).text, "");
}

// A check box stores "1" or "0" whatever spelling is written; the table holds three spellings for
// each.
TEST_F(SpreadTest, CheckBoxHoldsOneOrZero) {
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {{"1", "1"}, {"-1", "1"}, {"True", "1"},
                          {"0", "0"}, {"", "0"},   {"False", "0"}};
    spread.SetCol(2);
    spread.SetRow(1);
    spread.SetCellType(CellType::CheckBox);
    for (const Case& c : cases) {
        spread.SetText(c.written);
        EXPECT_EQ(spread.Value(), c.read) << c.written;
    }
    put(3, 1, "-1"); // an edit cell keeps its text until it becomes a check box
    EXPECT_EQ(spread.Text(), "-1");
    // The change of type converts the text already there, "-1" to "1", with no further SetText.
    spread.SetCellType(CellType::CheckBox);
    EXPECT_EQ(spread.Text(), "1");
}

TEST_F(SpreadTest, BlockModeSettingsActOnTheRectangle) {
    for (int32_t r = 1; r <= 3; ++r)
        for (int32_t c = 1; c <= 4; ++c)
            put(c, r, "v");
    // The cursor is one corner of the block and Col2, Row2 the other, both included: columns 2 to
    // 3 by rows 1 to 2, four cells.
    spread.SetCol(2);
    spread.SetRow(1);
    spread.SetCol2(3);
    spread.SetRow2(2);
    spread.SetBlockMode(true);
    spread.SetBackColor(0xFF);
    // The far corner is coloured, and its neighbour one column to the right is not.
    EXPECT_EQ(spread.CellAt(3, 2).backColor, 0xFFu);
    EXPECT_EQ(spread.CellAt(4, 2).backColor, std::nullopt);
    // Clearing takes the colour as well as the text, while the cells just left of the block and
    // just below it keep their "v".
    spread.ClearBlock();
    spread.SetBlockMode(false);
    EXPECT_EQ(spread.CellAt(2, 1).text, "");
    EXPECT_EQ(spread.CellAt(3, 2).backColor, std::nullopt);
    EXPECT_EQ(spread.CellAt(1, 1).text, "v");
    EXPECT_EQ(spread.CellAt(2, 3).text, "v");
    spread.SetBackColor(0xFF00); // outside block mode: the current cell only
    EXPECT_EQ(spread.CellAt(2, 1).backColor, 0xFF00u);
    EXPECT_EQ(spread.CellAt(3, 1).backColor, std::nullopt);
}

// Caption and colour belong to the cell, not to the cursor: moving to row 1 and back to row 2
// finds them again.
TEST_F(SpreadTest, ButtonKeepsCaptionAndColour) {
    spread.SetCol(0);
    spread.SetRow(2);
    spread.SetCellType(CellType::Button);
    EXPECT_EQ(spread.TypeButtonColor(), DefaultButtonColor);
    spread.SetTypeButtonText("DP(+)");
    spread.SetTypeButtonColor(0xFFFF);
    spread.SetRow(1);
    EXPECT_EQ(spread.TypeButtonText(), "");
    spread.SetRow(2);
    EXPECT_EQ(spread.TypeButtonText(), "DP(+)");
    EXPECT_EQ(spread.TypeButtonColor(), 0xFFFFu);
    EXPECT_EQ(spread.GetCellType(), CellType::Button);
}

// RowHidden() answers for the cursor's row, IsRowHidden() for the row given.
TEST_F(SpreadTest, HiddenFlagsFollowTheCursor) {
    spread.SetRow(2);
    spread.SetRowHidden(true);
    spread.SetCol(3);
    spread.SetColHidden(true);
    EXPECT_TRUE(spread.IsRowHidden(2));
    EXPECT_FALSE(spread.IsRowHidden(1));
    EXPECT_TRUE(spread.IsColHidden(3));
    spread.SetRow(1);
    EXPECT_FALSE(spread.RowHidden());
    spread.SetRow(2);
    EXPECT_TRUE(spread.RowHidden());
}

TEST_F(SpreadTest, WritesByCodeRaiseNothing) {
    put(1, 1, "text");
    spread.SetCellType(CellType::CheckBox);
    spread.SetText("1");
    // The active cell moves from 1,1 to 3,3 here, yet LeaveCell stays silent, unlike for the same
    // kind of move by UserClick.
    spread.SetActiveCell(3, 3);
    spread.SetMaxRows(5);
    EXPECT_TRUE(log.empty());
}

// Only the first click leaves a cell, since the second finds 3,2 already active. The empty box
// goes to 1 and then back to 0, and each click raises Click before ButtonClicked.
TEST_F(SpreadTest, CheckBoxClickRaisesWithTheNewValue) {
    spread.SetCol(3);
    spread.SetRow(2);
    spread.SetCellType(CellType::CheckBox);
    spread.UserClick(3, 2);
    spread.UserClick(3, 2);
    const std::vector<std::string> expected = {"leave 1,1 3,2", "click 3,2", "button 3,2 1 1",
                                               "click 3,2", "button 3,2 0 0"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(spread.ActiveCol(), 3);
    EXPECT_EQ(spread.ActiveRow(), 2);
}

// LeaveCell comes first in a click, and a refusal ends it there: neither Click nor ButtonClicked
// follows, and the active cell stays at 1,1.
TEST_F(SpreadTest, CancelledMoveStopsTheClick) {
    spread.SetCol(0);
    spread.SetRow(3);
    spread.SetCellType(CellType::Button);
    cancelMoves = true;
    spread.UserClick(0, 3);
    EXPECT_EQ(log, std::vector<std::string>{"leave 1,1 0,3"});
    EXPECT_EQ(spread.ActiveRow(), 1);
}

TEST_F(SpreadTest, EditRaisesChangeWithTheTextInPlace) {
    // This second handler runs after the fixture's own, as the expected order "change", "text"
    // shows. It reads the cell during the event and must find "0.5" already stored.
    subs.push_back(spread.Change.subscribe(
        [this](int32_t c, int32_t r) { log.push_back("text " + spread.CellAt(c, r).text); }));
    spread.UserEdit(4, 1, "0.5");
    const std::vector<std::string> expected = {"leave 1,1 4,1", "change 4,1", "text 0.5"};
    EXPECT_EQ(log, expected);
}

// Handlers get the key by reference and set it to 0 to consume it; the User calls return what is
// left of it.
TEST_F(SpreadTest, KeyHandlersMayConsumeTheKey) {
    auto down = spread.KeyDown.subscribe([](int16_t& key, int16_t& shift) {
        if (key == 38 && shift == 1)
            key = 0;
    });
    auto press = spread.KeyPress.subscribe([](int16_t& ascii) {
        if (ascii == 32)
            ascii = 0;
    });
    EXPECT_EQ(spread.UserKeyDown(38, 1), 0);
    // The same key with another shift state passes the handler's test and comes back unchanged.
    EXPECT_EQ(spread.UserKeyDown(38, 2), 38);
    EXPECT_EQ(spread.UserKeyPress(32), 0);
    EXPECT_EQ(spread.UserKeyPress('a'), 'a');
    // Nothing subscribes to KeyUp here, so the key returns as it was given.
    EXPECT_EQ(spread.UserKeyUp(32, 0), 32);
}

} // namespace
