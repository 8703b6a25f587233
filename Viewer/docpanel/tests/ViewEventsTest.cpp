// The panel's handlers of the view's events, raised by a real view: a list event during a scan,
// the current spectrum's row applied after a list event, ShowIn filling the name boxes, marking
// the current spectrum's row, and tracking an element of a depth profile.
#include "Viewer/docpanel/tests/DocPanelFixture.h"

namespace {

using docpaneltest::DocPanelTest;
using docpaneltest::Object;
using docpaneltest::objectOf;
using docpaneltest::Samples;
namespace col = viewer::scancol;

std::string datasetName(const com::ComPtr<ISpectrumDataset>& s) {
    com::Bstr name;
    com::check(s->get_Name(&name));
    return name.str();
}

LONG dRowOf(const com::ComPtr<ISpectrumDataset>& s) {
    LONG row = 0;
    com::check(s->get_DRow(&row));
    return row;
}

class ViewEventsTest : public DocPanelTest {
protected:
    // The dataset of that name and cycle.
    com::ComPtr<ISpectrumDataset> find(const std::string& name, LONG cycle = 0) {
        // Positions run from 1 to Count, and the first dataset matching both name and cycle is
        // returned. The default cycle 0 finds a plain spectrum, while a profile spectrum needs its
        // cycle, since its element name recurs in other cycles.
        const LONG count = com::getProperty(datasets().get(), "Count").toLong();
        for (LONG p = 1; p <= count; ++p) {
            const auto s = spectrumAt(p);
            LONG c = 0;
            com::check(s->get_Cycle(&c));
            if (datasetName(s) == name && c == cycle)
                return s;
        }
        // No match gives an empty pointer, so a misspelt name reaches setCurrent as "no current
        // spectrum" rather than failing here.
        return {};
    }
    Object datasets() { return objectOf(com::getProperty(viewDocument().get(), "Datasets")); }
    void listChanged() { com::callMethod(view(), "UpdateDocList"); }
    // The view's DPTrack for its current group, as its depth chart raises it.
    void track(LONG cycle, const char* element) {
        // The element is put last, so the group and the cycle are already in place on the view
        // when it arrives. Keep this order when adding a property.
        com::putProperty(view(), "CGrpID", com::Variant(docpaneltest::Profile));
        com::putProperty(view(), "ccycle", com::Variant(SHORT(cycle)));
        com::putProperty(view(), "CElement", com::Variant(element));
    }
    // The prefix matches a closed group, "DP(+)", as well as an open one. Rows count from 1, so 0
    // can stand for "no group row".
    int32_t groupRow() {
        for (int32_t r = 1; r <= list().MaxRows(); ++r)
            if (list().CellAt(col::Kind, r).buttonText.starts_with("DP"))
                return r;
        return 0;
    }
};

TEST_F(ViewEventsTest, AListEventDuringAScanLeavesTheList) {
    show(plainDocument({"Alpha", "Beta"}));
    ASSERT_EQ(list().MaxRows(), 2);
    com::putProperty(view(), "IsScanning", com::Variant(true));
    com::ComPtr<IDatasetCollection> datasets;
    com::check(viewDocument()->get_Datasets(datasets.put()));
    // The spectrum goes straight into the document's collection. The document then holds three
    // datasets while the list still shows two rows, which is the difference the scan has to
    // preserve.
    com::check(datasets->Add(Samples::spectrum({"Gamma", 0, 0, 1000, false}).get()));
    com::callMethod(view(), "HookupSpec");
    listChanged();
    EXPECT_EQ(list().MaxRows(), 2);
    // The same event without the scan picks up the third dataset, which proves that the flag held
    // the list back and not a missing notification.
    com::putProperty(view(), "IsScanning", com::Variant(false));
    listChanged();
    EXPECT_EQ(list().MaxRows(), 3);
}

TEST_F(ViewEventsTest, AListEventAppliesTheCurrentSpectrumsRowElseRowOne) {
    show(plainDocument({"Alpha", "Beta", "Gamma"}));
    const auto beta = find("Beta");
    setCurrent(beta);
    listChanged();
    EXPECT_EQ(current().get(), beta.get());
    // The row is read from the spectrum after the list event, so the expectation follows wherever
    // the refill placed Beta.
    EXPECT_EQ(markedRows(), std::vector<int32_t>{int32_t(dRowOf(beta))});
    EXPECT_EQ(activeRegion(), "Beta");

    setCurrent({});
    listChanged();
    // This must stop the test when nothing became current, because the next line calls through the
    // pointer.
    ASSERT_TRUE(current());
    EXPECT_EQ(datasetName(current()), list().CellAt(col::Name, 1).text);
}

TEST_F(ViewEventsTest, ShowInCopiesTheFirstSpectrumsNamesIntoTheBoxes) {
    show(plainDocument({"Alpha"}));
    com::check(spectrumAt(1)->put_ProjectName(com::Bstr("Proj").get()));
    com::check(spectrumAt(1)->put_ExperimentName(com::Bstr("Exp").get()));
    // The pass with ShowIn off comes first: the names are already on the spectrum, yet the boxes
    // must stay empty. The second pass fills them from the same data, and the In column is hidden
    // exactly when ShowIn is off.
    for (const bool showIn : {false, true}) {
        com::putProperty(panelDispatch(), "ShowIn", com::Variant(showIn));
        listChanged();
        EXPECT_EQ(panel().ProjNameTxt().text().toStdString(), showIn ? "Proj" : "") << showIn;
        EXPECT_EQ(panel().ExpNameTxt().text().toStdString(), showIn ? "Exp" : "") << showIn;
        EXPECT_EQ(list().IsColHidden(col::In), !showIn);
    }
}

TEST_F(ViewEventsTest, TwoSpectrumChangesLeaveOneRowMarked) {
    show(plainDocument({"Alpha", "Beta", "Gamma"}));
    setCurrent(find("Alpha"));
    const auto gamma = find("Gamma");
    setCurrent(gamma);
    // The whole vector is compared, so a mark left behind on Alpha's row would show up as a second
    // entry.
    EXPECT_EQ(markedRows(), std::vector<int32_t>{int32_t(dRowOf(gamma))});
    EXPECT_EQ(activeRegion(), "Gamma");
    EXPECT_EQ(list().ActiveRow(), 1); // the active cell stays
}

// A new current spectrum (as a tool's result becomes current) retitles the chart with its own
// region at once, not with the region that was active before.
TEST_F(ViewEventsTest, TheTitleTakesTheNewCurrentSpectrumsRegionAtOnce) {
    show(plainDocument({"Alpha", "Beta"}));
    const Object prefs = objectOf(com::getProperty(view(), "GDynaPref"));
    com::putProperty(prefs.get(), "HoldT", com::Variant(true));
    com::putProperty(prefs.get(), "Title", com::Variant("Survey"));
    // Going to Beta, Alpha and back to Beta gives a different previous region at each step after
    // the first, so a title lagging one change behind fails. For Beta the expected header is
    // "Beta:     Survey".
    for (const char* name : {"Beta", "Alpha", "Beta"}) {
        setCurrent(find(name));
        EXPECT_EQ(activeRegion(), name);
        EXPECT_EQ(graph().Header.Text,
                  std::vector<std::string>{std::string(name) + ":     Survey"});
    }
    // A tool's result: made current before the list has its row, then the list rebuilt.
    com::ComPtr<IDatasetCollection> datasets;
    com::check(viewDocument()->get_Datasets(datasets.put()));
    com::check(datasets->Add(Samples::spectrum({"Smooth", 0, 0, 1000, false}).get()));
    com::callMethod(view(), "HookupSpec");
    // At this point no list event has followed the Add, so the spectrum becomes current ahead of
    // its row. The checks come after the rebuild and cover the state that both steps leave
    // together.
    setCurrent(find("Smooth"));
    listChanged();
    EXPECT_EQ(activeRegion(), "Smooth");
    EXPECT_EQ(graph().Header.Text, std::vector<std::string>{"Smooth:     Survey"});
}

TEST_F(ViewEventsTest, ACycleOfAClosedGroupMarksTheGroupRow) {
    show(profileDocument());
    const int32_t group = groupRow();
    ASSERT_GT(group, 0);
    // The profile's group is still closed, so the row for O 1s is hidden and cannot carry the
    // mark. The group row stands in for it and also supplies the active region's name.
    setCurrent(find("O 1s", 3));
    EXPECT_EQ(markedRows(), std::vector<int32_t>{group});
    EXPECT_EQ(activeRegion(), list().CellAt(col::Name, group).text);
}

TEST_F(ViewEventsTest, TrackingShowsTheElementRowAndAppliesIt) {
    show(profileDocument());
    const int32_t group = groupRow();
    ASSERT_EQ(list().CellAt(col::Kind, group).buttonText, "DP(+)");
    const int32_t element = rowOf("O 1s");
    ASSERT_GT(element, group);
    ASSERT_TRUE(list().IsRowHidden(element));

    // The lower-case "o 1s" must find the row named "O 1s", so the element is matched without
    // regard to case.
    track(2, "o 1s");
    EXPECT_FALSE(list().IsRowHidden(element));
    // Tracking reveals one element row without opening the group, so the button keeps its closed
    // caption although a row beneath it is visible.
    EXPECT_EQ(list().CellAt(col::Kind, group).buttonText, "DP(+)");
    EXPECT_EQ(list().ActiveRow(), element);
    EXPECT_EQ(list().CellAt(col::CurrentCycle, group).text, "2");

    // The row is active now: the cycle is reported and nothing else moves.
    const auto before = current();
    // Messages from the first tracking call are dropped, so the comparison below sees those of the
    // second call alone.
    m_status.clear();
    track(3, "O 1s");
    EXPECT_EQ(m_status, std::vector<std::string>{"Cycle:3 of 3"});
    EXPECT_EQ(current().get(), before.get());
    EXPECT_EQ(list().CellAt(col::CurrentCycle, group).text, "3");
}

TEST_F(ViewEventsTest, TrackingWhatTheGroupDoesNotHoldChangesNothing) {
    show(profileDocument());
    const int32_t group = groupRow();
    const int32_t element = rowOf("C 1s");
    const std::string cycleBefore = list().CellAt(col::CurrentCycle, group).text;
    m_status.clear();
    // Each pair has one wrong half: cycle 9 lies beyond the three cycles of this document, while N
    // 1s is asked for in a cycle that exists. The status is cleared once before the loop and
    // checked after it, so a message from either pass fails the test.
    for (const auto& [cycle, name] : {std::pair<LONG, const char*>{9, "C 1s"}, {1, "N 1s"}}) {
        track(cycle, name);
        EXPECT_TRUE(list().IsRowHidden(element)) << name;
        EXPECT_EQ(list().CellAt(col::CurrentCycle, group).text, cycleBefore) << name;
    }
    EXPECT_TRUE(m_status.empty());
}

} // namespace
