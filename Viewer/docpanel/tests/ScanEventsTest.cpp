// The scan list's events on a real view: leaving a cell, the blank and Space keys, a double
// click, the In and Visible check boxes of each row kind, and the edits of names, offsets and
// scales with the refusal of a text that is not a number.
#include "Viewer/docpanel/tests/ScanPanelFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace scantest;

// Calls the panel's event handlers directly, in the place of the grid, and checks what reaches the
// spectra, the view and the row marks. A test first puts the grid into the state the event would
// find, such as a new cell text or an active cell, and then calls the handler. Handlers for keys
// take the code by reference, and a code of 0 afterwards means the key was swallowed. Spectra are
// addressed by position, 1 for Survey and 32 for After, with the profile between them.
class ScanEventsTest : public ScanPanelTest {
protected:
    ScanEventsTest() { load(); }

    // A check box clicked: the cell holds its new value, then the grid's event.
    void click(int32_t c, int32_t r, bool tick) {
        setCell(c, r, tick ? "1" : "0");
        panel().Scanlist_CheckClicked(c, r);
    }
    // The reverse of the In box: a cleared box is expected to give a temporary spectrum, a ticked
    // one a spectrum that is not.
    bool isTemp(LONG position) {
        VARIANT_BOOL temporary = VARIANT_FALSE;
        com::check(spectrumAt(position)->get_IsTemp(&temporary));
        return temporary != VARIANT_FALSE;
    }
    // Reads the spectrum's own Visible property, which can be true while the fixture's chosen is
    // false, as for the shown cycle of an element whose box is clear.
    bool ownVisible(LONG position) {
        VARIANT_BOOL visible = VARIANT_FALSE;
        com::check(spectrumAt(position)->get_Visible(&visible));
        return visible != VARIANT_FALSE;
    }
    // The getter is passed as a member pointer so that one helper reads shift, offset and scale.
    // The temporary smart pointer keeps the spectrum alive until the call has finished.
    double field(LONG position, HRESULT (ISpectrumDataset::*getter)(double*)) {
        double value = 0;
        com::check((spectrumAt(position).get()->*getter)(&value));
        return value;
    }
};

TEST_F(ScanEventsTest, LeavingACellAppliesTheNewRowUnlessVisibleOrSameRow) {
    struct Case {
        int32_t newCol;
        int32_t newRow;
        bool scanning;
        bool applied;
    };
    // The grid always leaves row 4. The third and fourth cases differ in the scanning flag alone,
    // which shows that the flag is what holds the row back.
    const Case cases[] = {{col::Visible, 5, false, false},
                          {col::Name, 4, false, false}, // the same row
                          {col::Name, AfterRow, true, false},
                          {col::Name, AfterRow, false, true},
                          {col::Kind, SurveyRow, false, true}};
    for (const Case& c : cases) {
        // Paints every Kind button in the plain colour to wipe the mark of the case before; a case
        // that applies nothing would otherwise still find one.
        for (int32_t r = 1; r <= list().MaxRows(); ++r) {
            list().SetRow(r);
            list().SetCol(col::Kind);
            list().SetTypeButtonColor(viewer::PlainButtonColor);
        }
        com::putProperty(view(), "IsScanning", com::Variant(c.scanning));
        panel().Scanlist_LeaveCell(col::In, 4, c.newCol, c.newRow);
        com::putProperty(view(), "IsScanning", com::Variant(false));
        EXPECT_EQ(markedRows(), c.applied ? std::vector<int32_t>{c.newRow} : std::vector<int32_t>{})
            << c.newCol << "/" << c.newRow;
    }
}

TEST_F(ScanEventsTest, BlanksAreSwallowedOutsideTheCheckBoxColumns) {
    struct Case {
        int32_t activeCol;
        int16_t typed;
        int16_t left;
    };
    // The last case shows that outside the check box columns just the blank is swallowed; other
    // characters reach the cell, so names can still be typed.
    const Case cases[] = {{col::Name, 32, 0},
                          {col::XOffset, 32, 0},
                          {col::In, 32, 32},
                          {col::Visible, 32, 32},
                          {col::Name, 'a', 'a'}};
    for (const Case& c : cases) {
        list().SetActiveCell(c.activeCol, SurveyRow);
        int16_t code = c.typed;
        panel().Scanlist_KeyPress(code);
        EXPECT_EQ(code, c.left) << c.activeCol << " " << c.typed;
    }
    struct Up {
        int16_t key;
        int16_t shift;
        int16_t left;
    };
    // On key up the Space is swallowed without a shift state only; with shift 1 it is passed on,
    // and so is key 38.
    for (const Up& u : {Up{32, 0, 0}, Up{32, 1, 32}, Up{38, 0, 38}}) {
        int16_t key = u.key;
        int16_t shift = u.shift;
        panel().Scanlist_KeyUp(key, shift);
        EXPECT_EQ(key, u.left) << u.key << "/" << u.shift;
    }
}

TEST_F(ScanEventsTest, DoubleClickDoesWhatSpaceDoes) {
    list().SetActiveCell(col::Name, GroupRow);
    // The group is closed after loading, so the first double click opens it and the second closes
    // it.
    panel().Scanlist_DoubleClicked(col::Name, GroupRow);
    EXPECT_EQ(kind(GroupRow), "DP(-)");
    panel().Scanlist_DoubleClicked(col::Name, GroupRow);
    EXPECT_EQ(kind(GroupRow), "DP(+)");
}

// The click shows or hides every cycle of the element; the row applied after it then draws
// what the boxes chose, and with a clear box the group's shown cycle of the element.
TEST_F(ScanEventsTest, VisibleBoxOfAnElementShowsOrHidesAllItsCycles) {
    openGroup();
    setCell(col::CurrentCycle, GroupRow, "3");
    click(col::Visible, 4, true);                                   // O 1s
    EXPECT_EQ(current().get(), spectrumAt(positionOf(1, 1)).get()); // the element's first spectrum
    // Ticking the box makes the spectrum of cycle 1 current but leaves the shown cycle at 3, the
    // value of the group row.
    EXPECT_EQ(viewMember("ccycle").toLong(), 3);
    EXPECT_EQ(m_status, std::vector<std::string>{"Cycle:3"});
    EXPECT_EQ(markedRows(), std::vector<int32_t>{4});

    click(col::Visible, 4, false);
    for (int c = 1; c <= Cycles; ++c) {
        // The click hides all ten cycles, and applying the row then shows cycle 3 again. That one
        // spectrum is visible without being chosen by a box.
        EXPECT_EQ(ownVisible(positionOf(1, c)), c == 3) << c;
        EXPECT_FALSE(chosen(positionOf(1, c))) << c;
    }
    EXPECT_EQ(current().get(), spectrumAt(positionOf(1, 3)).get());
    EXPECT_EQ(markedRows(), std::vector<int32_t>{4});
}

TEST_F(ScanEventsTest, VisibleBoxOfAPlainRowOnlyAppliesIt) {
    click(col::Visible, SurveyRow, false);
    // The cleared box takes the spectrum out of the chosen ones, which is separate from whether it
    // is drawn.
    EXPECT_FALSE(chosen(1));
    EXPECT_TRUE(drawn(1)); // the current spectrum is drawn
    EXPECT_EQ(current().get(), spectrumAt(1).get());
    EXPECT_EQ(markedRows(), std::vector<int32_t>{SurveyRow});
}

TEST_F(ScanEventsTest, InBoxMarksSpectraTemporary) {
    struct Case {
        const char* what;
        int32_t row;
        std::vector<LONG> temporary;
    };
    std::vector<LONG> oxygen;
    for (int c = 1; c <= Cycles; ++c)
        oxygen.push_back(positionOf(1, c));
    // Clearing the box of an element row makes its ten spectra temporary, while clearing that of
    // the group row makes none of them temporary, hence the empty list.
    const Case cases[] = {
        {"plain row", AfterRow, {32}}, {"element row", 4, oxygen}, {"group row", GroupRow, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loads again so that temporary flags set by the case before do not count in this one.
        load();
        openGroup();
        click(col::In, c.row, false);
        for (LONG p = 1; p <= count(); ++p)
            EXPECT_EQ(isTemp(p),
                      std::find(c.temporary.begin(), c.temporary.end(), p) != c.temporary.end())
                << p;
        // Temporary spectra stay in the document; the box does not remove them.
        EXPECT_EQ(count(), 32);
    }
    EXPECT_EQ(nameOf(current().get()), "Si 2p"); // the group row applied last
}

TEST_F(ScanEventsTest, PlainInBoxMakesItsSpectrumCurrent) {
    click(col::In, AfterRow, false);
    EXPECT_EQ(current().get(), spectrumAt(32).get());
    EXPECT_TRUE(isTemp(32));
    // Ticking the box again takes the mark back, so the click can be undone.
    click(col::In, AfterRow, true);
    EXPECT_FALSE(isTemp(32));
}

TEST_F(ScanEventsTest, ClicksWhileFillingOrScanningDoNothing) {
    // FillScanList leaves this flag set when it returns, and while it is set clicks are ignored.
    // It lives outside the fixture, so the test must clear it itself.
    viewer::ScanListFilling = true;
    click(col::In, AfterRow, false);
    viewer::ScanListFilling = false;
    com::putProperty(view(), "IsScanning", com::Variant(true));
    click(col::In, AfterRow, false);
    com::putProperty(view(), "IsScanning", com::Variant(false));
    EXPECT_FALSE(isTemp(32));
    EXPECT_TRUE(markedRows().empty());
}

TEST_F(ScanEventsTest, OffsetAndScaleEditsReachTheRowsSpectra) {
    struct Case {
        const char* what;
        int32_t column;
        int32_t row;
        const char* text;
        HRESULT (ISpectrumDataset::*getter)(double*);
        std::vector<LONG> changed;
        double value;
    };
    std::vector<LONG> group;
    std::vector<LONG> silicon;
    for (int c = 1; c <= Cycles; ++c) {
        silicon.push_back(positionOf(2, c));
        for (int e = 0; e < 3; ++e)
            group.push_back(positionOf(e, c));
    }
    // The row decides how far an edit reaches: one spectrum for a plain row, the ten cycles of Si
    // 2p for row 5, and all thirty spectra for the group row.
    const Case cases[] = {
        {"plain X offset",
         col::XOffset,
         SurveyRow,
         "1.25",
         &ISpectrumDataset::get_XShift,
         {1},
         1.25},
        {"element Y offset", col::YOffset, 5, "3", &ISpectrumDataset::get_YOffset, silicon, 3},
        {"group Y scale", col::YScale, GroupRow, "0.5", &ISpectrumDataset::get_YScale, group, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        // Taking the expected value from an unedited spectrum lets one loop serve offsets and
        // scales, whose starting values need not be the same. It relies on all spectra starting
        // with equal values.
        const double before = field(32, c.getter); // "After" is never edited here
        setCell(c.column, c.row, c.text);
        panel().Scanlist_CellChanged(c.column, c.row);
        for (LONG p = 1; p <= count(); ++p) {
            const bool changed =
                std::find(c.changed.begin(), c.changed.end(), p) != c.changed.end();
            EXPECT_DOUBLE_EQ(field(p, c.getter), changed ? c.value : before) << p;
        }
    }
}

TEST_F(ScanEventsTest, TextThatIsNotANumberIsRefused) {
    m_boxes->push(ui::Answer::Ok);
    setCell(col::XOffset, SurveyRow, "abc");
    panel().Scanlist_CellChanged(col::XOffset, SurveyRow);
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "You must enter a valid number in this field.  Action aborted");
    EXPECT_EQ(questions[0].icon, ui::Icon::None);
    EXPECT_EQ(questions[0].buttons, ui::Buttons::Ok);
    // The refused text is replaced by the old value, so the cell and the spectrum agree again.
    EXPECT_EQ(cell(col::XOffset, SurveyRow), "0");
    EXPECT_DOUBLE_EQ(field(1, &ISpectrumDataset::get_XShift), 0);
}

TEST_F(ScanEventsTest, NameEditRenamesTheCurrentSpectrum) {
    // After has to be current before the edit, because the new name goes to the view's current
    // spectrum. The region takes the same text, as checked below.
    com::putProperty(view(), "CSpectrum",
                     com::Variant(static_cast<IDispatch*>(spectrumAt(32).get())));
    setCell(col::Name, AfterRow, "Renamed");
    panel().Scanlist_CellChanged(col::Name, AfterRow);
    EXPECT_EQ(nameOf(spectrumAt(32).get()), "Renamed");
    com::Bstr region;
    com::check(spectrumAt(32)->get_Region(&region));
    EXPECT_EQ(region.str(), "Renamed");
}

} // namespace
