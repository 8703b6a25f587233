// The scan list filled from documents of the reduction server: the naming rule, plain rows in
// sorted order, a depth profile folded into a group row and its element rows, the expanded state
// kept in DStatus, grouped spectra of two groups, element names without regard to case, opening
// and closing a group, showing one element, the highest cycle, and the sample project's document.
#include "Viewer/docpanel/ScanListUtils.h"

#include "Viewer/tests/DepthProfileSamples.h"
#include "Viewer/tools/SampleProject.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using viewer::FillScanList;
namespace col = viewer::scancol;

namespace {

// Used as the group of a spectrum. The fill folds this group into a depth profile, as it does 201;
// spectra with 102 or -101 get no row at all.
constexpr LONG ProfileType = 101;
const char* const Elements[] = {"C 1s", "O 1s", "Si 2p"};

// Builds documents spectrum by spectrum, runs FillScanList on them and compares the grid with what
// the fill wrote back into the spectra. That write goes both ways: the list gets names, indexes
// and colours, while each listed spectrum gets its row in DRow and, where needed, a new name. Fake
// series objects, kept in m_series, let a test see which curves were switched on or off.
// Toggle_DP_Branching and SetGroupVisible are tested on the same documents, the first after a
// fill.
class ScanListTest : public depthtest::DepthProfileServerTest {
protected:
    // A fill leaves this flag true, and it outlives the fixture. Without the reset a test could
    // not tell whether its own fill had set it.
    ScanListTest() { viewer::ScanListFilling = false; }

    // A spectrum added to the document, its series object a stand-in (SVisible and Visible set).
    com::ComPtr<ISpectrumDataset> add(const char* name, LONG group = 0, LONG cycle = 0,
                                      bool withSeries = true) {
        const auto result = spectrum({name, group, cycle, 1000, false});
        // End times grow with each call, so spectra sort in the order they were added unless a
        // test sets another time, such as 0.5 to come first.
        com::check(result->put_EndTime(DATE(double(++m_time))));
        if (withSeries) {
            auto graph = viewertest::FakeDispatch::create();
            graph->addProperty("SVisible", com::Variant(true));
            graph->addProperty("Visible", com::Variant(true));
            com::check(result->put_ObjectRef(graph.get()));
            // Entries line up with the positions in the document, less one, as long as every
            // spectrum so far was added with a series and none was sorted elsewhere.
            m_series.push_back(graph);
        }
        com::check(datasets()->Add(result.get()));
        return result;
    }
    // The elements over the cycles, cycle by cycle, each spectrum coloured.
    void profile(LONG group, int elements, int cycles) {
        // The cycle is the outer loop, so the spectra of one element lie as many positions apart
        // as there are elements. With three elements and one spectrum before them, C 1s is at 2,
        // 5, 8 and so on.
        for (int cycle = 1; cycle <= cycles; ++cycle)
            for (int e = 0; e < elements; ++e) {
                const auto s = add(Elements[e], group, cycle);
                setColor(s, 0x100 * (e + 1));
            }
    }
    // Stores the colour as a property named Color, from which the fill takes the background of the
    // Visible cell.
    static void setColor(const com::ComPtr<ISpectrumDataset>& s, LONG color) {
        com::ComPtr<IPropertyList> properties;
        com::check(s->get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr("Color").get(), com::Variant(color)));
    }
    com::ComPtr<IDatasetCollection> datasets() const {
        com::ComPtr<IDatasetCollection> result;
        com::check(m_doc->get_Datasets(result.put()));
        return result;
    }
    com::ComPtr<ISpectrumDataset> at(LONG position) const {
        com::ComPtr<ISpectrumDataset> s;
        com::check(datasets()->get_Item(com::Variant(position), s.put()));
        return s;
    }
    static std::string name(const com::ComPtr<ISpectrumDataset>& s) {
        com::Bstr text;
        com::check(s->get_Name(&text));
        return text.str();
    }
    // The list row a spectrum points to, as the fill stored it.
    static LONG dRow(const com::ComPtr<ISpectrumDataset>& s) {
        LONG row = 0;
        com::check(s->get_DRow(&row));
        return row;
    }
    std::string cell(int32_t c, int32_t r) const { return m_grid.CellAt(c, r).text; }
    // The Kind column is made of buttons, whose label is kept apart from the cell text; an element
    // row has the label EL1 and a single blank as its text.
    std::string kind(int32_t r) const { return m_grid.CellAt(col::Kind, r).buttonText; }
    void fill() { FillScanList(m_doc.get(), m_grid); }

    com::ComPtr<IEDoc> m_doc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    grid::Spread m_grid;
    std::vector<com::ComPtr<viewertest::FakeDispatch>> m_series;
    int m_time = 0;
};

TEST(ScanNameTest, EmptyOrNumericNamesAreMadeFromRegionOrScriptLine) {
    struct Case {
        const char* name;
        const char* region;
        int32_t line;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", 7, "Regn7"},       {"", "3", 7, "Regn3"},       {"", "C1s", 7, "C1s"},
        {"12", "", 7, "Regn12"},    {"12", "C1s", 7, "Regn12"},  {"C 1s", "3", 7, "C 1s"},
        {"2.5", "", 0, "Regn2.5"},  {"Survey", "", 0, "Survey"}, {"", "", 0, "Regn0"},
        {"Regn4", "4", 4, "Regn4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::ScanName(c.name, c.region, c.line), c.expected)
            << c.name << "/" << c.region;
}

TEST_F(ScanListTest, FillStoresTheNewNamesInTheSpectra) {
    const auto unnamed = add("");
    com::check(unnamed->put_ScriptLineNumber(7));
    const auto region = add("");
    com::check(region->put_Region(com::Bstr("C1s").get()));
    const auto numeric = add("12");
    fill();
    // The names are read from the spectra as well as from the cells, because the fill changes the
    // document and not just its display.
    EXPECT_EQ(name(unnamed), "Regn7");
    EXPECT_EQ(name(region), "C1s");
    EXPECT_EQ(name(numeric), "Regn12");
    EXPECT_EQ(cell(col::Name, 1), "Regn7");
    EXPECT_EQ(cell(col::Name, 3), "Regn12");
}

TEST_F(ScanListTest, PlainRowsFollowTheSortedOrder) {
    const auto late = add("late");
    com::check(late->put_IsTemp(VARIANT_FALSE));
    const auto early = add("early", 0, 0, false);
    com::check(early->put_EndTime(DATE(0.5))); // sorts first
    com::check(early->put_IsTemp(VARIANT_TRUE));
    com::check(early->put_XShift(1.5));
    // Neither this spectrum nor the next one gets a row, which is why four spectra give two rows.
    add("other kind", 102);
    add("negative", -101);
    // Entry 0 belongs to the spectrum named late, as early was added without a series.
    m_series[0]->addProperty("SVisible", com::Variant(false));
    fill();

    ASSERT_EQ(m_grid.MaxRows(), 2);
    EXPECT_EQ(m_grid.MaxCols(), 11);
    EXPECT_EQ(cell(col::Name, 1), "early");
    EXPECT_EQ(cell(col::Name, 2), "late");
    EXPECT_EQ(m_grid.CellAt(col::Kind, 1).type, grid::CellType::Button);
    EXPECT_EQ(kind(1), "");
    EXPECT_EQ(m_grid.CellAt(col::Kind, 1).buttonColor, viewer::PlainButtonColor);
    EXPECT_EQ(m_grid.CellAt(col::In, 1).type, grid::CellType::CheckBox);
    EXPECT_TRUE(m_grid.CellAt(col::In, 1).checkCenter);
    EXPECT_EQ(cell(col::In, 1), "0");      // IsTemp
    EXPECT_EQ(cell(col::Visible, 1), "0"); // no series object
    EXPECT_EQ(cell(col::Visible, 2), "0"); // its SVisible
    EXPECT_EQ(cell(col::In, 2), "1");
    EXPECT_EQ(cell(col::XOffset, 1), "1.5");
    EXPECT_EQ(cell(col::YScale, 1), "1");
    EXPECT_EQ(cell(col::State, 1), "0");
    EXPECT_EQ(cell(col::ElementCount, 1), "0");
    // The index is the position after sorting: early was added second and is now 1.
    EXPECT_EQ(cell(col::SpectrumIndex, 1), "1");
    EXPECT_EQ(cell(col::SpectrumIndex, 2), "2");
    EXPECT_EQ(dRow(early), 1);
    EXPECT_EQ(dRow(late), 2);
    for (int32_t c = 0; c <= 11; ++c)
        EXPECT_EQ(m_grid.IsColHidden(c), c >= 7) << c;
    EXPECT_TRUE(viewer::ScanListFilling);
}

TEST_F(ScanListTest, DepthProfileFoldsIntoGroupAndElementRows) {
    const auto before = add("Survey");
    profile(ProfileType, 3, 10);
    // Position 2 is the first spectrum of the profile; its Template text becomes the name of the
    // group row.
    com::check(at(2)->put_Template(com::Bstr("Depth").get()));
    const auto after = add("After");
    fill();

    // The 32 spectra give six rows: Survey, the group, three elements and After.
    ASSERT_EQ(m_grid.MaxRows(), 6);
    EXPECT_EQ(kind(2), "DP(+)");
    EXPECT_EQ(cell(col::Name, 2), "Depth");
    EXPECT_EQ(cell(col::State, 2), "1");
    EXPECT_EQ(cell(col::ElementCount, 2), "3");
    EXPECT_EQ(cell(col::SpectrumIndex, 2), "2");
    EXPECT_EQ(cell(col::CurrentCycle, 2), "1");
    // The group row takes the colour of its first element.
    EXPECT_EQ(m_grid.CellAt(col::Visible, 2).backColor, 0x100u);
    for (int32_t k = 1; k <= 3; ++k) {
        const int32_t row = 2 + k;
        EXPECT_EQ(kind(row), "EL" + std::to_string(k));
        EXPECT_EQ(cell(col::Kind, row), " ");
        EXPECT_EQ(cell(col::Name, row), Elements[k - 1]);
        EXPECT_EQ(cell(col::SpectrumIndex, row), std::to_string(1 + k));
        EXPECT_EQ(cell(col::State, row), "False");
        EXPECT_EQ(m_grid.CellAt(col::Visible, row).backColor, uint32_t(0x100 * k));
        EXPECT_TRUE(m_grid.IsRowHidden(row));
        EXPECT_EQ(dRow(at(1 + k)), row); // the element's first spectrum
    }
    // Position 5 is C 1s in cycle 2. Just the first spectrum of each element points to an element
    // row; the others point to the group row.
    EXPECT_EQ(dRow(at(5)), 2); // a later cycle points to the group row
    EXPECT_EQ(dRow(at(31)), 2);
    EXPECT_EQ(cell(col::Name, 6), "After");
    EXPECT_EQ(cell(col::SpectrumIndex, 6), "32");
    EXPECT_EQ(dRow(before), 1);
    EXPECT_EQ(dRow(after), 6);
    // Entries 1 to 30 are the profile, whose curves the fill switches off. The plain spectrum
    // after it, entry 31, stays on.
    for (std::size_t s = 1; s <= 30; ++s)
        EXPECT_FALSE(m_series[s]->value("Visible").toBool()) << s;
    EXPECT_TRUE(m_series[31]->value("Visible").toBool());
}

TEST_F(ScanListTest, ExpandedElementsStayOpenOnRefill) {
    profile(ProfileType, 3, 2);
    // Position 2 is the first O 1s spectrum. The state is kept for each element, so row 3 alone
    // opens while row 2 stays hidden.
    com::check(at(2)->put_DStatus(VARIANT_TRUE));
    fill();
    EXPECT_EQ(kind(1), "DP(+)"); // whatever the state
    EXPECT_TRUE(m_grid.IsRowHidden(2));
    EXPECT_FALSE(m_grid.IsRowHidden(3));
    EXPECT_EQ(cell(col::State, 3), "True");
}

TEST_F(ScanListTest, TwoGroupsGatherIntoTheFirstGroupRow) {
    setColor(add("C 1s", ProfileType, 1), 0xFF);
    add("O 1s", ProfileType, 1);
    add("N 1s", 201, 1);
    add("Plain");
    fill();
    ASSERT_EQ(m_grid.MaxRows(), 5);
    EXPECT_EQ(kind(1), "DP(+)");
    // Groups 101 and 201 share one group row: its count is 3, N 1s is the third element, and the
    // plain row follows at 5.
    EXPECT_EQ(cell(col::ElementCount, 1), "3");
    EXPECT_EQ(cell(col::Name, 4), "N 1s");
    EXPECT_EQ(cell(col::Name, 5), "Plain");
    EXPECT_EQ(cell(col::SpectrumIndex, 5), "4");
}

TEST_F(ScanListTest, NamesDifferingInCaseMakeOneElement) {
    const auto lower = add("c1s", ProfileType, 1);
    setColor(lower, 0xFF);
    const auto upper = add("C1s", ProfileType, 2);
    fill();
    ASSERT_EQ(m_grid.MaxRows(), 2);
    EXPECT_EQ(cell(col::ElementCount, 1), "1");
    // The row keeps the spelling met first. The second spectrum counts as a later cycle of the
    // same element, so it points to the group row.
    EXPECT_EQ(cell(col::Name, 2), "c1s");
    EXPECT_EQ(dRow(lower), 2);
    EXPECT_EQ(dRow(upper), 1);
}

TEST_F(ScanListTest, NoDocumentOrNoSpectraLeavesRowsEmpty) {
    add("A");
    add("B");
    // Filled once with two rows, so that there is something to clear; the row count then stays at
    // 2 while the texts go.
    fill();
    com::ComPtr<IEDoc> empty = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    // The cast gives both entries the same pointer type, which the braced list of the loop needs.
    for (IEDoc* document : {static_cast<IEDoc*>(nullptr), empty.get()}) {
        // Reset in each round, so the check after the call proves that even a fill with nothing to
        // list sets the flag.
        viewer::ScanListFilling = false;
        FillScanList(document, m_grid);
        EXPECT_TRUE(viewer::ScanListFilling);
        ASSERT_EQ(m_grid.MaxRows(), 2);
        EXPECT_EQ(cell(col::Name, 1), "");
        EXPECT_EQ(cell(col::SpectrumIndex, 2), "");
        EXPECT_EQ(m_grid.CellAt(col::Kind, 1).type, grid::CellType::Button); // column 0 stays
    }
}

TEST_F(ScanListTest, LockedSpectrumRefusingItsNameFailsTheFill) {
    const auto locked = add("");
    // The empty name forces the fill to store a made-up one. The locked spectrum refuses it, and
    // the error reaches the caller.
    com::check(locked->put_Locked(VARIANT_TRUE));
    EXPECT_THROW(fill(), com::Error);
}

TEST_F(ScanListTest, ToggleOpensAndClosesTheGroup) {
    // Four plain rows in front put the group at row 5 and its first spectrum at position 5.
    for (const char* plain : {"A", "B", "C", "D"})
        add(plain);
    profile(ProfileType, 3, 2);
    fill();
    ASSERT_EQ(kind(5), "DP(+)");
    ASSERT_EQ(cell(col::SpectrumIndex, 5), "5");
    m_grid.SetRow(7);
    m_grid.SetCol(col::Kind);
    // A wrong label is planted so that the test can see that opening writes the labels of the
    // element rows anew.
    m_grid.SetTypeButtonText("EL9");

    // The arguments repeat what the fill wrote: group row 5, three elements and first spectrum 5.
    // The last argument opens the group with 1 and closes it with 0.
    EXPECT_EQ(viewer::Toggle_DP_Branching(m_grid, m_doc.get(), 5, 3, 5, 1), 0);
    EXPECT_EQ(kind(5), "DP(-)");
    for (int32_t r = 6; r <= 8; ++r) {
        EXPECT_FALSE(m_grid.IsRowHidden(r));
        EXPECT_EQ(kind(r), "EL" + std::to_string(r - 5));
    }
    // Of the ten spectra, 5 to 7 are the first ones of the three elements. They alone keep the
    // open state, which a later fill reads to leave the element rows open.
    for (LONG p = 1; p <= 10; ++p) {
        VARIANT_BOOL status = VARIANT_FALSE;
        com::check(at(p)->get_DStatus(&status));
        EXPECT_EQ(status, p >= 5 && p <= 7 ? VARIANT_TRUE : VARIANT_FALSE) << p;
    }

    // The column is not chosen again, as the grid's current column is still Kind after the first
    // toggle.
    m_grid.SetRow(7);
    m_grid.SetTypeButtonText("EL9");
    EXPECT_EQ(viewer::Toggle_DP_Branching(m_grid, m_doc.get(), 5, 3, 5, 0), 0);
    EXPECT_EQ(kind(5), "DP(+)");
    EXPECT_EQ(kind(7), "EL9"); // closing keeps the texts
    for (int32_t r = 6; r <= 8; ++r)
        EXPECT_TRUE(m_grid.IsRowHidden(r));
    // Starts as true so that the expected false must come from the spectrum.
    VARIANT_BOOL status = VARIANT_TRUE;
    com::check(at(6)->get_DStatus(&status));
    EXPECT_EQ(status, VARIANT_FALSE);
}

TEST_F(ScanListTest, ToggleFailureShowsItsBox) {
    m_boxes->push(ui::Answer::Ok);
    // Without a document the call still returns 0, the same as after a success; the error is
    // handled inside, and the message box is what shows it.
    EXPECT_EQ(viewer::Toggle_DP_Branching(m_grid, nullptr, 1, 3, 1, 1), 0);
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "Toggle_DP_Branching()");
    EXPECT_EQ(questions[0].text, "Object variable or With block variable not set");
    EXPECT_EQ(questions[0].icon, ui::Icon::Exclamation);
}

TEST_F(ScanListTest, SetGroupVisibleShowsAllCyclesOrOne) {
    profile(ProfileType, 3, 4); // positions: cycle c, element e at 3 (c - 1) + e
    add("O 1s", 202, 1);        // another group
    // Converts a position counted from 1 into the index of its series, which works because every
    // spectrum here was added with one.
    const auto shown = [&](std::size_t position, const char* member) {
        return m_series[position - 1]->value(member).toBool();
    };

    // The result is the position of the last matching spectrum: O 1s of cycle 4 is at 3 * 3 + 2 =
    // 11. The element name matches in spite of its different case, and without a cycle all four
    // are shown.
    EXPECT_EQ(viewer::SetGroupVisible(m_doc.get(), ProfileType, "o 1S", true), 11);
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_TRUE(shown(3 * c + 2, "Visible"));
        EXPECT_FALSE(shown(3 * c + 2, "SVisible"));
    }
    // An empty cycle means all cycles. The last argument goes to SVisible, which the call before
    // had set to false by leaving it out.
    EXPECT_EQ(viewer::SetGroupVisible(m_doc.get(), ProfileType, "O 1s", true, std::nullopt, true),
              11);
    EXPECT_TRUE(shown(5, "SVisible"));
    EXPECT_TRUE(shown(13, "SVisible")); // the other group is left alone

    // Cycle 3 of O 1s is at 3 * 2 + 2 = 8, which is returned; the other cycles of the element are
    // hidden.
    EXPECT_EQ(viewer::SetGroupVisible(m_doc.get(), ProfileType, "O 1s", true, 3), 8);
    EXPECT_TRUE(shown(8, "Visible"));
    EXPECT_FALSE(shown(8, "SVisible"));
    EXPECT_FALSE(shown(5, "Visible"));
    EXPECT_FALSE(shown(11, "SVisible"));

    EXPECT_EQ(viewer::SetGroupVisible(m_doc.get(), ProfileType, "O 1s", false, 2, true), 5);
    EXPECT_TRUE(shown(5, "Visible")); // the series flag, not the visible argument
    EXPECT_FALSE(shown(8, "Visible"));

    // Positions start at 1, so 0 can stand for no match or no document.
    EXPECT_EQ(viewer::SetGroupVisible(m_doc.get(), ProfileType, "N 1s", true), 0);
    EXPECT_EQ(viewer::SetGroupVisible(nullptr, ProfileType, "O 1s", true), 0);
}

TEST_F(ScanListTest, MaxCycleOfGroupIsTheHighestCycle) {
    profile(ProfileType, 1, 12);
    // A higher cycle in another group, which must not count for this one.
    add("Other", 201, 40);
    EXPECT_EQ(viewer::MaxCycleOfGroup(m_doc.get(), ProfileType), 12);
    // A group without spectra gives 0, and so does a missing document.
    EXPECT_EQ(viewer::MaxCycleOfGroup(m_doc.get(), 301), 0);
    EXPECT_EQ(viewer::MaxCycleOfGroup(nullptr, ProfileType), 0);
}

TEST_F(ScanListTest, SampleProjectListsItsRegions) {
    // Declared before the document so that it is destroyed after it; the folder is removed once
    // the document has been released.
    testsupport::TempDir folder;
    const auto doc = viewer::sample::MakeDocument((folder.path() / "sample.mdb").string());
    FillScanList(doc.get(), m_grid);
    com::ComPtr<IDatasetCollection> list;
    com::check(doc->get_Datasets(list.put()));
    LONG count = 0;
    com::check(list->get_Count(&count));
    // This document has no profile to fold, so each spectrum has a row of its own, and position p
    // is also row p in name, index and DRow.
    ASSERT_EQ(m_grid.MaxRows(), count);
    for (LONG p = 1; p <= count; ++p) {
        com::ComPtr<ISpectrumDataset> s;
        com::check(list->get_Item(com::Variant(p), s.put()));
        EXPECT_EQ(cell(col::Name, p), name(s));
        EXPECT_EQ(cell(col::SpectrumIndex, p), std::to_string(p));
        EXPECT_EQ(dRow(s), p);
    }
}

} // namespace
