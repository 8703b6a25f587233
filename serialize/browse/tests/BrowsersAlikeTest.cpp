// What both project browser trees (PrjBrowse2 and the first one, PrjBrowse) do alike: the tree of
// a scanned database with its texts, the events of clicks, the choice of an analysis by id,
// refresh with reposition, individual spectra, the layout, and the failures of opening and
// filling.
#include "BrowseFixture.h"
#include "serialize/browse/PrjBrowse.h"
#include "serialize/browse/PrjBrowse2.h"

#include <QLineEdit>

namespace {

using namespace browsetest;
using indextest::text;

// Each traits struct names a control class, its default interface and its event interface, so one
// type parameter is enough to build the fixture for either browser.
struct Second {
    using Control = PrjBrowse2;
    using Default = _PrjBrowse2;
    using Events = __PrjBrowse2;
};
struct First {
    using Control = PrjBrowse;
    using Default = _PrjBrowse;
    using Events = __PrjBrowse;
};

// The base class depends on T, so the test bodies must reach fixture members through this->;
// without it the compiler would not look the names up in the base.
template <typename T>
class BrowsersAlikeTest
    : public BrowserFixture<typename T::Control, typename T::Default, typename T::Events> {};

using Browsers = ::testing::Types<Second, First>;
// Each test below runs once for Second and once for First, so an expectation belongs here only if
// it holds for both browsers.
TYPED_TEST_SUITE(BrowsersAlikeTest, Browsers);

TYPED_TEST(BrowsersAlikeTest, TheTreeShowsEveryItemWithItsCaption) {
    this->openSample();
    // sampleTree carries the node keys, which the first browser does not have, so they are
    // stripped before the comparison.
    EXPECT_EQ(treeLines(this->tree()), withoutKeys(sampleTree));
    EXPECT_EQ(com::getProperty(this->disp(), "CurrentDatabase").toString(), this->sample);
    // Filling the tree raises no event; a host hears only of clicks and of SelectLoadDatasetUnit.
    EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(BrowsersAlikeTest, AClickRaisesTheEventOfTheNodesKindWithItsObject) {
    this->openSample();
    struct Case {
        Path path;
        const char* event;
    };
    // An expected event is its name, the node's text in brackets and, for a node with an object,
    // "#" and a number. Raw DP and Fit A both carry #2: the numbers of raw sets and analyses
    // overlap, so the event's name is needed to tell them apart.
    const Case cases[] = {
        {{"Project:Steel"}, "LabelNodeClicked [Project:Steel]"},
        {steelRun1, "LabelNodeClicked [Experiment: Run 1]"},
        {under(steelRun1, "Raw DP"), "RawNodeClicked [Raw DP] #2"},
        {under(steelRun1, "Fit A"), "DredNodeClicked [Fit A] #2"},
        {under(under(steelRun1, "Raw MRS"), "O 1s(525.-537.5 eV, 251 pts)"),
         "SpectrumNodeClicked [O 1s(525.-537.5 eV, 251 pts)] #4"},
        {under(under(steelRun1, "Fit A"), "O 1s(525.-537.5 eV, 251 pts)"),
         "SpectrumNodeClicked [O 1s(525.-537.5 eV, 251 pts)] #3"},
    };
    for (const auto& c : cases) {
        // Events and objects are cleared for each click, but the recorded databases are left to
        // pile up for the check after the loop.
        this->recorder.events.clear();
        this->recorder.objects.clear();
        const auto n = this->node(c.path);
        // Selecting from code raises nothing, so the click is made by calling the rules directly.
        // An event from the selection as well would make two and fail the comparison with exactly
        // one.
        this->tree().select(n.get());
        this->rules().ClickNode(n.get());
        ASSERT_EQ(this->recorder.events, std::vector<std::string>{c.event});
        // MdbSelection must be the very object that went out with the event, compared by pointer.
        // Labels send no object, and then the property has to hold a null one.
        const com::Variant selection = com::getProperty(this->disp(), "MdbSelection");
        if (!this->recorder.objects.empty()) {
            EXPECT_EQ(this->recorder.objects.front().pdispVal, selection.pdispVal) << c.event;
        } else {
            EXPECT_EQ(selection.pdispVal, nullptr) << c.event;
        }
    }
    // Six clicks leave six entries, so label events are accompanied by the database path just as
    // object events are.
    EXPECT_EQ(this->recorder.databases, std::vector<std::string>(std::size(cases), this->sample));
}

TYPED_TEST(BrowsersAlikeTest, TheTreesOwnClicksReachTheHost) {
    this->openSample();
    // Here the test makes no ClickNode call of its own: the event has to come from the tree
    // control. Starting at Project:Polymer it names Experiment: Survey, the next line of the tree.
    this->pressDownFrom({"Project:Polymer"});
    EXPECT_EQ(this->recorder.events,
              std::vector<std::string>{"LabelNodeClicked [Experiment: Survey]"});
}

TYPED_TEST(BrowsersAlikeTest, SelectLoadDatasetUnitShowsTheAnalysisAndRaisesItsEvent) {
    this->openSample();
    // The flag starts with the value the test does not expect, so a call that failed to write it
    // would be noticed.
    VARIANT_BOOL expanded = VARIANT_TRUE;
    com::check(this->node({"Project:Steel"})->get_Expanded(&expanded));
    ASSERT_EQ(expanded, VARIANT_FALSE);
    // The number is an analysis id. Raw DP also goes by #2 in its event, yet the call must land on
    // Fit A.
    const com::Variant args[] = {com::Variant(LONG(2))};
    EXPECT_TRUE(com::callMethod(this->disp(), "SelectLoadDatasetUnit", args).toBool());
    EXPECT_EQ(textOf(this->tree().selectedNode().get()), "Fit A");
    // The project was collapsed before the call, so choosing the analysis also has to open the
    // branch leading to it.
    com::check(this->node(steelRun1)->get_Expanded(&expanded));
    EXPECT_EQ(expanded, VARIANT_TRUE);
    EXPECT_EQ(this->recorder.events, std::vector<std::string>{"DredNodeClicked [Fit A] #2"});

    // An id that no analysis has raises an error in the caller; it does not come back as False.
    const com::Variant unknown[] = {com::Variant(LONG(77))};
    EXPECT_EQ(
        this->errorOf([&] { com::callMethod(this->disp(), "SelectLoadDatasetUnit", unknown); }),
        vb::errInvalidProcedureCall);
}

TYPED_TEST(BrowsersAlikeTest, RefreshSelectsTheSameItemAgainWithoutAnEvent) {
    this->openSample();
    struct Case {
        Path path;
        const char* selected;
    };
    // An item with an object is found again as itself, down to a single spectrum with its cycle
    // suffix. A label has no object to look for, so Project:Steel gives way to Raw MRS.
    const Case cases[] = {
        {under(steelRun1, "Fit A"), "Fit A"},
        {under(steelRun1, "Depth"), "Depth"},
        {under(under(steelRun1, "Fit A"), "O 1s(525.-537.5 eV, 251 pts)"),
         "O 1s(525.-537.5 eV, 251 pts)"},
        {under(under(steelRun1, "Raw DP"), "C 1s(280.-295. eV, 301 pts): 2"),
         "C 1s(280.-295. eV, 301 pts): 2"},
        {under(steelRun1, "Raw DP"), "Raw DP"}, // the raw set of the same group
        {{"Project:Steel"}, "Raw MRS"},         // the first node with an object below it
    };
    for (const auto& c : cases) {
        // The node is looked up by path on each turn, because the Refresh of the turn before has
        // filled the tree again. The True passed to Refresh asks for the reposition.
        this->tree().select(this->node(c.path).get());
        com::callMethod(this->disp(), "Refresh", std::vector<com::Variant>{com::Variant(true)});
        // For the second browser the selected text comes with its key, so the key is stripped to
        // let one expected value serve both.
        EXPECT_EQ(withoutKeys({this->selected()}), std::vector<std::string>{c.selected});
        EXPECT_EQ(withoutKeys(this->keyedTree()), withoutKeys(sampleTree));
    }
    // Six selections and six refreshes have run by now, and none of them may look like a click to
    // the host.
    EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(BrowsersAlikeTest, WithoutIndividualSpectraTheTreeHasNoSpectrumNodes) {
    this->openSample();
    // Writing a different value refills the tree at once; no Refresh call is needed. Sets and
    // analyses stay, and only the spectrum nodes below them go.
    com::putProperty(this->disp(), "ShowIndividualSpectra", com::Variant(false));
    EXPECT_EQ(treeLines(this->tree()), (std::vector<std::string>{
                                           "Project:Polymer",
                                           "  Experiment: Survey",
                                           "    Raw MRS",
                                           "    Peak fit",
                                           "Project:Steel",
                                           "  Experiment: Run 1",
                                           "    Raw MRS",
                                           "    Raw DP",
                                           "    Fit A",
                                           "    Depth",
                                           "  Experiment: Run 2",
                                           "    Raw MRS",
                                           "Project:Wafer",
                                           "  Experiment: Line scan",
                                           "    Raw LP",
                                           "    Raw LP",
                                       }));
    EXPECT_FALSE(com::getProperty(this->disp(), "ShowIndividualSpectra").toBool());
    // Switching back must restore the full tree, spectrum nodes included.
    com::putProperty(this->disp(), "ShowIndividualSpectra", com::Variant(true));
    EXPECT_EQ(treeLines(this->tree()), withoutKeys(sampleTree));
}

TYPED_TEST(BrowsersAlikeTest, WritingTheSameShowIndividualSpectraDoesNotRefill) {
    this->rawDocument("P", "E");
    this->open(this->path());
    // The second document is written after the tree was filled, so the line count tells whether a
    // refill took place: two lines for P and its experiment, four once Q has been read too.
    this->change([&] { this->rawDocument("Q", "E"); });
    // The property is already true at the start, so this write changes nothing and the new
    // document stays unseen.
    com::putProperty(this->disp(), "ShowIndividualSpectra", com::Variant(true));
    EXPECT_EQ(treeLines(this->tree()).size(), 2u);
    // Neither document has spectra, so hiding spectrum nodes cannot alter the count; the growth to
    // four lines comes from the refill alone.
    com::putProperty(this->disp(), "ShowIndividualSpectra", com::Variant(false));
    EXPECT_EQ(treeLines(this->tree()).size(), 4u);
}

// Projects are keyed by their trimmed names: names that differ only by outer blanks (or letter
// case) are one project node, also where the scan order does not put them side by side, and the
// fill shows every project after them.
TYPED_TEST(BrowsersAlikeTest, ProjectNamesDifferingInOuterBlanksShareOneNode) {
    this->rawDocument("Oxide", "E1");
    this->rawDocument("Oxide ", "E2");
    this->rawDocument(" oxide", "E3");
    this->rawDocument("Zinc", "E4");
    this->open(this->path());
    // A second node under a key already taken would be an error shown in a box, so no box means
    // the three names were merged.
    EXPECT_TRUE(this->boxes->questions().empty());
    // The node takes its text from the name met first. That is " oxide", as E3 leading the list
    // shows, so the shared caption is the trimmed lower-case "oxide" and the other two experiments
    // follow under it.
    EXPECT_EQ(treeLines(this->tree()),
              (std::vector<std::string>{"Project:oxide", "  Experiment: E3", "  Experiment: E1",
                                        "  Experiment: E2", "Project:Zinc", "  Experiment: E4"}));
}

TYPED_TEST(BrowsersAlikeTest, ADatabaseWithoutRawDocumentsShowsNoData) {
    this->open(this->path());
    // An empty database gives one placeholder node, which tells it apart from a cleared tree with
    // no nodes at all.
    EXPECT_EQ(treeLines(this->tree()), std::vector<std::string>{"<No data>"});
    // The placeholder behaves as a label: clicking it raises the label event, with no object
    // number.
    this->rules().ClickNode(this->tree().firstNode().get());
    EXPECT_EQ(this->recorder.events, std::vector<std::string>{"LabelNodeClicked [<No data>]"});
}

TYPED_TEST(BrowsersAlikeTest, TheEmptyPathClearsTheTreeAndKeepsTheDatabase) {
    this->rawDocument("P", "E");
    this->open(this->path());
    // An empty path is not an attempt to open a file. It removes the nodes, while the property
    // goes on reporting the database opened before.
    com::putProperty(this->disp(), "CurrentDatabase", com::Variant(""));
    EXPECT_TRUE(treeLines(this->tree()).empty());
    EXPECT_EQ(com::getProperty(this->disp(), "CurrentDatabase").toString(), this->path());
    // Because the database was kept, a Refresh without arguments can bring the nodes back.
    com::callMethod(this->disp(), "Refresh");
    EXPECT_EQ(treeLines(this->tree()), (std::vector<std::string>{"Project:P", "  Experiment: E"}));
    EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(BrowsersAlikeTest, APathThatCannotBeOpenedLeavesTheErrorNode) {
    this->rawDocument("P", "E");
    this->open(this->path());
    const std::string missing = this->path() + ".missing";
    // The text after this prefix is the reason given by the failed open. It can vary, so the test
    // asks only that there is some.
    const std::string prefix = "Error scanning file '" + missing + "': ";
    std::string description;
    EXPECT_NE(this->errorOf(
                  [&] { com::putProperty(this->disp(), "CurrentDatabase", com::Variant(missing)); },
                  &description),
              0);
    EXPECT_EQ(description.rfind(prefix, 0), 0u) << description;
    EXPECT_GT(description.size(), prefix.size());
    // The node has only the short text; the file name and the reason travel in the error's
    // description.
    EXPECT_EQ(treeLines(this->tree()), std::vector<std::string>{"Error scanning file"});
    // Unlike the empty path, a failed open gives up the former database, so the property reads
    // back empty.
    EXPECT_EQ(com::getProperty(this->disp(), "CurrentDatabase").toString(), "");
}

TYPED_TEST(BrowsersAlikeTest, AFailedFillIsShownInABoxAndKeepsTheOldNodes) {
    const int32_t raw = this->rawDocument("P", "E");
    this->rawSpectrum(raw, {{"name", text("C 1s")}});
    this->open(this->path());
    const auto before = treeLines(this->tree());
    // The tree is already filled when a spectrum with a Null Lbe is added. The next fill meets it
    // midway and stops with 'Invalid use of Null'.
    this->change([&] { this->rawSpectrum(raw, {{"Lbe", com::Variant::null()}}); });
    // The answer has to be queued before the call, because the box appears while FillList is still
    // running.
    this->boxes->push(ui::Answer::Ok);
    com::callMethod(this->disp(), "FillList");
    ASSERT_EQ(this->boxes->questions().size(), 1u);
    EXPECT_EQ(this->boxes->questions()[0].text,
              "An error occured while trying to access project database: " + this->path() +
                  ".  The error was 'Invalid use of Null'.");
    EXPECT_EQ(this->boxes->questions()[0].buttons, ui::Buttons::Ok);
    // A fill that fails must not leave a half-built or empty tree behind: the lines are the same
    // as before it.
    EXPECT_EQ(treeLines(this->tree()), before);

    // The old nodes' objects have gone with the store: a click on one fails, and the host lives.
    this->boxes->push(ui::Answer::Ok);
    // Down from Raw MRS moves to the spectrum below it, whose object number no longer leads to an
    // object. The failure is the 'Invalid index' of the object store, shown in a box in place of
    // an event.
    this->pressDownFrom({"Project:P", "Experiment: E", "Raw MRS"});
    ASSERT_EQ(this->boxes->questions().size(), 2u);
    EXPECT_EQ(this->boxes->questions()[1].text, "Run-time error '6666':\n\nInvalid index");
    EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(BrowsersAlikeTest, FillListWithoutADatabaseFailsInItsBox) {
    this->boxes->push(ui::Answer::Ok);
    // FillList reports its failure only in the box; the caller gets an empty result and no error.
    EXPECT_TRUE(com::callMethod(this->disp(), "FillList").isEmpty());
    ASSERT_EQ(this->boxes->questions().size(), 1u);
    // The path between "database: " and the period is empty because none was set. Searching
    // backwards from position 0 makes this a test of how the text starts, leaving the reason open.
    EXPECT_EQ(
        this->boxes->questions()[0].text.rfind(
            "An error occured while trying to access project database: .  The error was '", 0),
        0u);
}

TYPED_TEST(BrowsersAlikeTest, TheTreeLeavesMarginsAtItsRightAndBottom) {
    QWidget& widget = this->widget();
    auto* view = widget.findChild<QTreeWidget*>("TreeView1");
    ASSERT_NE(view, nullptr);
    widget.show();
    widget.resize(300, 200); // 4500 by 3000 twips offscreen: a tree of 4100 by 2800
    // The margins are 400 twips at the right and 200 at the bottom. At 15 twips to the pixel, 4100
    // / 15 = 273.3 gives 273 and 2800 / 15 = 186.7 gives 187.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 273, 187));
    // 20 by 10 pixels are 300 by 150 twips, less than the margins, so the subtraction would go
    // negative; the size has to stop at zero.
    widget.resize(20, 10);
    EXPECT_EQ(view->geometry().size(), QSize(0, 0));
}

TYPED_TEST(BrowsersAlikeTest, TheTreeTakesTheFocusWhenTheMouseMovesOverIt) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    // Both widgets must live in one active window, since keyboard focus moves only between widgets
    // of the active window.
    this->widget().setParent(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    auto* view = this->widget().template findChild<QTreeWidget*>("TreeView1");
    ASSERT_TRUE(other->hasFocus());
    QTest::mouseMove(view->viewport(), QPoint(4, 4)); // Qt drops a move to where it is already
    QTest::mouseMove(view->viewport(), QPoint(8, 8));
    EXPECT_TRUE(view->hasFocus());
    // A QWidget deletes its children when it is destroyed. The control's widget is taken out
    // first, so that the local window does not destroy it while the fixture still holds it.
    this->widget().setParent(nullptr);
}

} // namespace
