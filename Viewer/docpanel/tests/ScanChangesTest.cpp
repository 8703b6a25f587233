// Applying a row of the scan list to a real view (current spectrum, depth-profile group, element
// and cycle, the row mark, DocStatus) and the scan list's keys: Space opening a group, the cycle
// keys, Delete with its question on plain, element and group rows.
#include "Viewer/docpanel/tests/ScanPanelFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace scantest;

// Drives the panel in two ways: by applying a list row directly with changeScanlist, and by
// sending keys through the fixture's pressed. Each test then compares three results: the view's
// state (current spectrum, cycle, group, element), the mark in the list and the status texts
// collected in m_status. The loaded document holds 32 spectra: Survey at position 1, a profile of
// three elements over ten cycles, and After at position 32. They fold into six rows, with the
// element rows at 3 to 5. Delete tests must queue their answer in m_boxes before the key is sent.
class ScanChangesTest : public ScanPanelTest {
protected:
    ScanChangesTest() { load(); }

    // The group open, its cycle set and the active cell on the row.
    void showGroupAt(int32_t activeRow, int cycle, int32_t activeCol = col::Name) {
        // None of these steps may leave a status text behind, because the callers expect exactly
        // one after their own changeScanlist call. The cycle goes into the group row even when an
        // element row becomes active, as the group row holds it for its elements.
        openGroup();
        setCell(col::CurrentCycle, GroupRow, std::to_string(cycle));
        list().SetActiveCell(activeCol, activeRow);
    }
    // The depth-profile state of the view.
    void expectShown(int cycle, const std::string& element) {
        EXPECT_EQ(viewMember("ccycle").toLong(), cycle);
        // Cycle 0 stands for a plain row, where no group may remain set; expectShown(0, "")
        // therefore expects cycle 0, group 0 and no element name.
        EXPECT_EQ(viewMember("CGrpID").toLong(), cycle == 0 ? 0 : Profile);
        EXPECT_EQ(viewMember("CElement").toString(), element);
    }
};

TEST_F(ScanChangesTest, PlainRowBecomesCurrentAndMarked) {
    // With the box clear, the drawn and chosen flags must part: the spectrum is drawn for being
    // current and still does not count as chosen.
    setCell(col::Visible, AfterRow, "0");
    panel().changeScanlist(col::Kind, AfterRow);
    ASSERT_TRUE(current());
    EXPECT_EQ(nameOf(current().get()), "After");
    expectShown(0, "");
    // A plain row writes the status once with an empty text, so the list has one entry and is not
    // empty.
    EXPECT_EQ(m_status, std::vector<std::string>{""});
    EXPECT_EQ(markedRows(), std::vector<int32_t>{AfterRow});
    EXPECT_EQ(list().ActiveRow(), AfterRow);
    EXPECT_TRUE(drawn(count())); // drawn though its Visible box is clear
    EXPECT_FALSE(chosen(count()));
    com::Bstr region;
    com::check(panel().get_ActiveRegion(&region));
    EXPECT_EQ(region.str(), "After");
}

TEST_F(ScanChangesTest, GuardsLeaveEverythingAsItWas) {
    struct Case {
        const char* what;
        int32_t column;
        bool scanning;
    };
    // The scanning case uses the Name column, which would be applied otherwise, so it tests the
    // flag alone.
    const Case cases[] = {{"In column", col::In, false},
                          {"Visible column", col::Visible, false},
                          {"scanning", col::Name, true}};
    const auto before = current();
    for (const Case& c : cases) {
        // The flag is cleared right after the call so that a scanning case cannot affect the
        // checks or the next case.
        com::putProperty(view(), "IsScanning", com::Variant(c.scanning));
        panel().changeScanlist(c.column, AfterRow);
        com::putProperty(view(), "IsScanning", com::Variant(false));
        EXPECT_TRUE(markedRows().empty()) << c.what;
        EXPECT_EQ(current().get(), before.get()) << c.what;
        EXPECT_TRUE(m_status.empty()) << c.what;
        // A refused call must not leave the graph with its repainting switched off.
        EXPECT_TRUE(graph().AutoRepaint) << c.what;
    }
}

TEST_F(ScanChangesTest, SpaceOpensAndClosesTheGroup) {
    for (int32_t r = 3; r <= 5; ++r)
        EXPECT_TRUE(list().IsRowHidden(r));
    openGroup();
    for (int32_t r = 3; r <= 5; ++r) {
        EXPECT_FALSE(list().IsRowHidden(r));
        EXPECT_EQ(kind(r), "EL" + std::to_string(r - GroupRow));
    }
    // pressed returns the key code as the handler left it: 0 means the panel consumed the key, 32
    // that the Space goes on to the grid.
    EXPECT_EQ(pressed(32, 0), 0);
    EXPECT_EQ(kind(GroupRow), "DP(+)");
    EXPECT_TRUE(list().IsRowHidden(4));

    list().SetActiveCell(col::Name, 4); // an element row: consumed, nothing else
    EXPECT_EQ(pressed(32, 0), 0);
    EXPECT_EQ(kind(GroupRow), "DP(+)");
    list().SetActiveCell(col::Visible, GroupRow); // left to the grid
    EXPECT_EQ(pressed(32, 0), 32);
    EXPECT_EQ(kind(GroupRow), "DP(+)");
}

TEST_F(ScanChangesTest, GroupRowShowsItsCycleOfEveryElement) {
    showGroupAt(GroupRow, 4);
    panel().changeScanlist(col::Name, GroupRow);
    ASSERT_TRUE(current());
    EXPECT_EQ(current().get(), spectrumAt(positionOf(2, 4)).get()); // the last element's cycle 4
    expectShown(4, "Si 2p");
    EXPECT_EQ(m_status, std::vector<std::string>{"Cycle:4"});
    // Of the thirty profile spectra just three may be drawn, the one of cycle 4 for each element.
    for (int e = 0; e < 3; ++e)
        for (int c = 1; c <= Cycles; ++c)
            EXPECT_EQ(drawn(positionOf(e, c)), c == 4) << e << "/" << c;
    // Survey lies outside the group and is not drawn while the group is shown.
    EXPECT_FALSE(drawn(1));
    EXPECT_EQ(markedRows(), std::vector<int32_t>{GroupRow});
}

TEST_F(ScanChangesTest, ElementRowShowsTheElementOfTheShownCycle) {
    // Row 4 is the second element row, so its spectra are those of element index 1 in positionOf.
    showGroupAt(4, 6);
    panel().changeScanlist(col::Name, 4); // O 1s, its Visible box clear
    EXPECT_EQ(current().get(), spectrumAt(positionOf(1, 6)).get());
    expectShown(6, "O 1s");
    EXPECT_EQ(m_status, std::vector<std::string>{"Cycle:6"});
    for (int c = 1; c <= Cycles; ++c)
        EXPECT_EQ(drawn(positionOf(1, c)), c == 6) << c;

    setCell(col::Visible, 4, "1"); // with the box set: the element's first spectrum
    panel().changeScanlist(col::Name, 4);
    EXPECT_EQ(current().get(), spectrumAt(positionOf(1, 1)).get());
    // The shown cycle stays 6 although the current spectrum is now that of cycle 1; with the box
    // set the two need not agree.
    EXPECT_EQ(viewMember("ccycle").toLong(), 6);
}

TEST_F(ScanChangesTest, CycleKeysStepTheShownCycle) {
    struct Case {
        int start;
        int16_t key;
        int16_t shift;
        int expected;
    };
    // Key 38 steps up and key 40 steps down, with the same result for shift 1 and shift 2. The
    // cycle is held between 1 and 10: from 9 key 38 gives 10, and from 10 it gives 10 again.
    const Case cases[] = {
        {1, 38, 1, 2},  {10, 38, 1, 10}, {5, 40, 1, 4}, {1, 40, 1, 1}, {1, 38, 2, 2},
        {9, 38, 2, 10}, {10, 38, 2, 10}, {5, 40, 2, 4}, {2, 40, 2, 1}, {1, 40, 2, 1},
    };
    openGroup();
    for (const Case& c : cases) {
        for (int32_t row : {GroupRow, 5}) { // the group row and an element row
            // The cycle is reset in the group row for both active rows, since an element row steps
            // the cycle of its group.
            setCell(col::CurrentCycle, GroupRow, std::to_string(c.start));
            list().SetActiveCell(col::Name, row);
            m_status.clear();
            EXPECT_EQ(pressed(c.key, c.shift), 0);
            EXPECT_EQ(cell(col::CurrentCycle, GroupRow), std::to_string(c.expected))
                << c.start << " " << c.key << "/" << c.shift;
            // A step stopped at either end is still applied and still reports: {1, 40, 1, 1} must
            // give "Cycle:1" once.
            EXPECT_EQ(m_status, std::vector<std::string>{"Cycle:" + std::to_string(c.expected)});
            EXPECT_EQ(viewMember("ccycle").toLong(), c.expected);
            EXPECT_EQ(cycleOf(current().get()), c.expected);
            EXPECT_EQ(markedRows(), std::vector<int32_t>{row});
        }
    }
}

TEST_F(ScanChangesTest, KeysOutsideTheirCasesAreLeftAlone) {
    openGroup();
    // Cycle 3 lies away from both ends, so a wrong step in either direction would change the cell.
    setCell(col::CurrentCycle, GroupRow, "3");
    struct Case {
        int32_t activeCol;
        int32_t activeRow;
        int16_t key;
        int16_t shift;
        int16_t left; // the key code the table gets
    };
    // Two outcomes are told apart. In the check box columns, or with shift 0, 3 or 4, the key
    // passes through unchanged. On the Survey row the stepping keys are consumed, giving 0, though
    // there is no cycle to step.
    const Case cases[] = {
        {col::In, GroupRow, 38, 1, 38},   {col::Visible, GroupRow, 40, 2, 40},
        {col::Name, GroupRow, 38, 3, 38}, {col::Name, GroupRow, 38, 0, 38},
        {col::Name, GroupRow, 38, 4, 38}, {col::Name, SurveyRow, 38, 1, 0},
        {col::Name, SurveyRow, 40, 2, 0},
    };
    for (const Case& c : cases) {
        list().SetActiveCell(c.activeCol, c.activeRow);
        EXPECT_EQ(pressed(c.key, c.shift), c.left) << c.activeCol << " " << c.key << "/" << c.shift;
        EXPECT_EQ(cell(col::CurrentCycle, GroupRow), "3");
        EXPECT_TRUE(m_status.empty());
        EXPECT_TRUE(markedRows().empty());
    }
}

TEST_F(ScanChangesTest, EveryApplyLeavesOneMarkedRow) {
    openGroup();
    // The order goes through all six rows and then back to 3 and 1, so a mark left on an earlier
    // or a later row would show up as a second entry.
    for (int32_t row : {1, 2, 3, 4, 5, 6, 3, 1}) {
        panel().changeScanlist(col::Kind, row);
        EXPECT_EQ(markedRows(), std::vector<int32_t>{row});
    }
}

TEST_F(ScanChangesTest, DeleteAsksFirst) {
    // The row is applied first because Delete on a plain row removes nothing unless the row is
    // marked.
    panel().changeScanlist(col::Kind, AfterRow);
    m_boxes->push(ui::Answer::No);
    EXPECT_EQ(pressed(46, 0), 46); // not consumed
    const auto questions = m_boxes->questions();
    // Stops the test here if no question came, as the checks below index the first one.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Deleting a spectrum will remove it and all changes that have "
                                 "been made to it in this document.  Is this what you want?");
    EXPECT_EQ(questions[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(questions[0].icon, ui::Icon::Question);
    EXPECT_EQ(count(), 32);
}

TEST_F(ScanChangesTest, DeleteRemovesTheRowsSpectra) {
    struct Case {
        const char* what;
        int32_t activeRow;
        LONG left;
        const char* gone;
    };
    // The counts follow from 32 spectra: a plain row takes one and leaves 31, an element row its
    // ten cycles and leaves 22, the group row all thirty and leaves 2.
    const Case cases[] = {{"plain row", AfterRow, 31, "After"},
                          {"element row", 4, 22, "O 1s"},
                          {"group row", GroupRow, 2, "C 1s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has deleted spectra, so each one needs a fresh document; the group is
        // opened again to make the element row reachable.
        load();
        openGroup();
        panel().changeScanlist(col::Kind, c.activeRow);
        list().SetActiveCell(col::Name, c.activeRow);
        m_boxes->push(ui::Answer::Yes);
        pressed(46, 0);
        // For the group row the loop below looks for just one element name, so it is this count
        // that proves the other two elements went as well.
        ASSERT_EQ(count(), c.left);
        for (LONG p = 1; p <= count(); ++p)
            EXPECT_NE(nameOf(spectrumAt(p).get()), c.gone);
    }
}

TEST_F(ScanChangesTest, DeleteOnAPlainRowWithoutMarkChangesNothing) {
    list().SetActiveCell(col::Name, SurveyRow);
    // Yes is queued so that a question, if shown, gets the answer that would delete. The count of
    // 32 then rests on the missing mark, since no row was applied before the key.
    m_boxes->push(ui::Answer::Yes);
    EXPECT_EQ(pressed(46, 0), 46);
    EXPECT_EQ(count(), 32);
}

} // namespace
