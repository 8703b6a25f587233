// What both project panes (Gproject2 and the first one, Gproject) do alike: their controls as
// designed, the enabling of the load buttons by the tree's events, LoadRequested, the view name,
// NZ, the path box, the layout and the tree's failures reaching the host.
#include "BrowseFixture.h"
#include "serialize/browse/Gproject.h"
#include "serialize/browse/Gproject2.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace browsetest;

struct SecondPane {
    using Control = Gproject2;
    using Default = _Gproject2;
    using Events = __Gproject2;
    // Sizes are in twips, and the two panes differ in both outer size and tree position. The
    // layout tests read them through TypeParam, so a new design has to be entered here.
    static constexpr forms::TwipsRect pane{0, 0, 4305, 3375};
    static constexpr forms::TwipsRect tree{360, 960, 2535, 1935};
};
struct FirstPane {
    using Control = Gproject;
    using Default = _Gproject;
    using Events = __Gproject;
    static constexpr forms::TwipsRect pane{0, 0, 4410, 4635};
    static constexpr forms::TwipsRect tree{240, 1080, 3255, 3135};
};

template <typename T>
class PanesAlikeTest
    : public ControlFixture<typename T::Control, typename T::Default, typename T::Events> {
protected:
    void openSample() {
        // The path is kept because later steps open the same file again, write to it from outside
        // or compare it with the path in an event.
        sample = this->writeSample("Sample.mdb");
        this->open(sample, "SetCurrentDatabase");
    }
    auto& tree() const { return this->control->tree(); }
    com::ComPtr<INode> node(const Path& path) const { return nodeAt(tree().treeView(), path); }
    // Selecting from code moves the selection but raises no event. The rules are therefore told of
    // the click separately, after the selection, so that both agree when the pane reacts.
    void click(const Path& path) {
        const auto n = node(path);
        tree().treeView().select(n.get());
        tree().rules().ClickNode(n.get());
    }
    QPushButton& button(const char* name) const {
        return *this->widget().template findChild<QPushButton*>(name);
    }
    // "enabled" or "disabled", for both load buttons at once.
    std::string loadButtons() const {
        const bool load = button("ReplaceBtn").isEnabled();
        const bool add = button("PasteBtn").isEnabled();
        // The two buttons must switch together. "apart" equals no expected value, so a pair out of
        // step fails whichever state a test asks for.
        if (load != add)
            return "apart";
        return load ? "enabled" : "disabled";
    }
    std::string pathBox() const {
        return this->widget().template findChild<QLineEdit*>("projecttxt")->text().toStdString();
    }

    std::string sample;
};

using Panes = ::testing::Types<SecondPane, FirstPane>;
TYPED_TEST_SUITE(PanesAlikeTest, Panes);

// All four differences must stay below 15 twips, that is, below one whole pixel.
bool sameBounds(const forms::TwipsRect& a, const forms::TwipsRect& b) {
    // A pixel is 15 twips offscreen: places round to the pixel.
    return std::abs(a.left - b.left) < 15 && std::abs(a.top - b.top) < 15 &&
           std::abs(a.width - b.width) < 15 && std::abs(a.height - b.height) < 15;
}

// The pane at its designed size, its tree and path box laid out for it.
TYPED_TEST(PanesAlikeTest, TheControlsLieAsDesigned) {
    const auto& designed = TypeParam::pane;
    const auto& tree = TypeParam::tree;
    struct Case {
        const char* name;
        const char* text;
        forms::TwipsRect bounds;
    };
    // The path box runs from 1485 to the pane's right edge, and the tree takes the pane's full
    // width and the height below its own top. For the second pane that makes a box 4305 - 1485 =
    // 2820 wide and a tree 3375 - 960 = 2415 high.
    const Case cases[] = {
        {"Label1", "Current  Source File", browse::labelBounds},
        {"projecttxt", "", {1485, 45, designed.width - 1485, 285}},
        {"RefreshBtn", "&Refresh", browse::refreshBounds},
        {"ReplaceBtn", "&Load Data", browse::replaceBounds},
        {"PasteBtn", "&Add Data", browse::pasteBounds},
        {"PrjBrowse1", "", {tree.left, tree.top, designed.width, designed.height - tree.top}},
    };
    QWidget& pane = this->widget();
    EXPECT_TRUE(sameBounds(forms::boundsTwips(pane), designed));
    for (const auto& c : cases) {
        auto* child = pane.findChild<QWidget*>(c.name);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_TRUE(sameBounds(forms::boundsTwips(*child), c.bounds)) << c.name;
        // The tree is none of the three widget types tried below, so its text stays empty and
        // matches the empty text in its row.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(child))
            text = label->text();
        else if (auto* box = qobject_cast<QLineEdit*>(child))
            text = box->text();
        else if (auto* push = qobject_cast<QPushButton*>(child))
            text = push->text();
        EXPECT_EQ(text.toStdString(), c.text) << c.name;
    }
    // The alignment may hold a vertical flag too, so only the right-hand bit is tested.
    EXPECT_TRUE(pane.findChild<QLabel*>("Label1")->alignment() & Qt::AlignRight);
    EXPECT_TRUE(pane.findChild<QLineEdit*>("projecttxt")->isReadOnly());
    // No database is open yet, so there is nothing to load and both buttons start out disabled.
    EXPECT_EQ(this->loadButtons(), "disabled");
}

TYPED_TEST(PanesAlikeTest, TheLoadButtonsFollowTheTreesEvents) {
    this->openSample();
    struct Step {
        std::function<void()> action;
        const char* buttons;
    };
    // The steps run in order on one pane, each from the state the last one left. Clicks on a
    // project label come in between to turn the buttons off, so that a following "enabled" is the
    // work of its own step.
    const Step steps[] = {
        {[&] { this->click({"Project:Steel"}); }, "disabled"},
        {[&] { this->click(under(steelRun1, "Fit A")); }, "enabled"},
        {[&] { this->click(steelRun1); }, "disabled"},
        {[&] { this->click(under(steelRun1, "Raw DP")); }, "enabled"},
        {[&] { this->click({"Project:Wafer"}); }, "disabled"},
        // The refill selects the label's first raw set, and the buttons say so.
        {[&] { com::callMethod(this->disp(), "Refresh"); }, "enabled"},
        {[&] { this->click({"Project:Wafer"}); }, "disabled"},
        {[&] { com::putProperty(this->disp(), "SetCurrentView", com::Variant("Recipe")); },
         "enabled"},
        {[&] { this->click({"Project:Wafer"}); }, "disabled"},
        {[&] { this->click(under(under(steelRun1, "Fit A"), "C 1s(280.-295. eV, 301 pts)")); },
         "enabled"},
        {[&] { com::callMethod(this->disp(), "Refresh"); }, "enabled"},
        {[&] { this->click({"Project:Polymer"}); }, "disabled"},
        {[&] { this->open(this->sample, "SetCurrentDatabase"); }, "disabled"},
        {[&] {
             // The id goes by reference, as a host passes it, and must live until the call
             // returns. Choosing analysis 2 raises the tree's event inside the pane, which turns
             // the buttons on.
             LONG id = 2;
             VARIANT byRef{};
             byRef.vt = VT_BYREF | VT_I4;
             byRef.plVal = &id;
             EXPECT_TRUE(com::callMethod(this->disp(), "SelectLoadDatasetUnit",
                                         std::vector<com::Variant>{com::Variant(byRef)})
                             .toBool());
         },
         "enabled"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].action();
        // Steps are counted from 1 in the message, while the array index starts at 0.
        EXPECT_EQ(this->loadButtons(), steps[i].buttons) << "step " << i + 1;
    }
    // The pane uses the tree's click events itself and does not pass them on. No load button was
    // pressed, so the host has heard nothing.
    EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(PanesAlikeTest, TheLoadButtonsAskTheHostToLoadTheSelection) {
    this->openSample();
    // A single spectrum can be loaded as well as a whole set or analysis.
    this->click(under(under(steelRun1, "Raw MRS"), "Fe 2p(700.-735. eV, 351 pts)"));
    this->button("ReplaceBtn").click();
    this->button("PasteBtn").click();
    // The same button now sends another object: the selection is read when the button is pressed,
    // not when it was enabled. "&Load Data" asks to replace and "&Add Data" to add.
    this->click(under(steelRun1, "Depth"));
    this->button("PasteBtn").click();
    EXPECT_EQ(this->recorder.events,
              (std::vector<std::string>{"LoadRequested #5 replace", "LoadRequested #5 add",
                                        "LoadRequested #3 add"}));
    EXPECT_EQ(this->recorder.databases, std::vector<std::string>(3, this->sample));
    // The object sent is the spectrum itself, not the set that holds it. Its SpectrumName is the
    // bare name, without the range and points shown in the tree.
    const auto spectrum = this->recorder.objects.front();
    EXPECT_EQ(com::getProperty(spectrum.pdispVal, "SpectrumName").toString(), "Fe 2p");
}

// A double click on an analysis loads it as "&Load Data" does; on a project label it loads
// nothing.
TYPED_TEST(PanesAlikeTest, ADoubleClickOnAnItemLoadsIt) {
    this->openSample();
    // The tree has to be on screen, or its items have no place where the mouse could hit them.
    this->widget().show();
    auto& list = this->tree().treeView().treeWidget();
    const auto doubleClick = [&](const Path& path) {
        const auto n = this->node(path);
        VARIANT_BOOL shown = VARIANT_FALSE;
        // An item inside a closed branch has an empty rectangle, so its branch is opened and
        // scrolled into view before the position is taken.
        com::check(n->EnsureVisible(&shown));
        QTreeWidgetItem* item = this->tree().treeView().itemOf(n.get());
        // This assertion leaves only the lambda; the test itself goes on and is marked as failed.
        ASSERT_TRUE(item);
        const QPoint at = list.visualItemRect(item).center();
        // A user's double click starts with a single one, which lets the tree select the node and
        // report the click before the second press arrives.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick({"Project:Steel"});
    EXPECT_TRUE(this->recorder.events.empty());
    doubleClick(under(steelRun1, "Depth"));
    // Exactly one request is expected: the single click before it must not load, nor may the
    // analysis be loaded twice.
    EXPECT_EQ(this->recorder.events, std::vector<std::string>{"LoadRequested #3 replace"});
}

TYPED_TEST(PanesAlikeTest, WithoutASelectionTheLoadButtonsRaiseNothing) {
    this->openSample();
    this->click(under(steelRun1, "Fit A"));
    // Clearing the selection from code raises no event, so the buttons stay enabled from the click
    // on Fit A. The press itself has to notice that there is nothing to load.
    this->tree().treeView().select(nullptr);
    this->button("ReplaceBtn").click();
    this->tree().treeView().select(this->node({"Project:Steel"}).get()); // a label, not clicked
    this->button("PasteBtn").click();
    // The buttons are still enabled after both presses, which shows that the missing events are
    // due to the check made on pressing and not to a disabled button.
    EXPECT_EQ(this->loadButtons(), "enabled");
    EXPECT_TRUE(this->recorder.events.empty());
}

TYPED_TEST(PanesAlikeTest, TheViewNameIsKeptAsTextAndRefreshesTheTree) {
    this->openSample();
    this->click(under(steelRun1, "Fit A"));
    // The change is made through a database opened separately, so the pane's tree learns of it
    // only by reading the file again.
    auto writer = [&](const char* sql) {
        dao::DBEngine::instance().OpenDatabase(this->sample)->Execute(sql);
    };
    writer("UPDATE tblDoc SET DocName = 'Fit B' WHERE DocName = 'Fit A'");
    // A number is written, but the property gives back text: 42 returns as the string "42". The
    // write also refills the tree.
    com::putProperty(this->disp(), "SetCurrentView", com::Variant(LONG(42)));
    const com::Variant view = com::getProperty(this->disp(), "SetCurrentView");
    EXPECT_EQ(view.vt, VT_BSTR);
    EXPECT_EQ(view.toString(), "42");
    // The old caption no longer exists, so the analysis cannot have been found by its text. The
    // selection followed the item to its new name.
    EXPECT_EQ(textOf(this->tree().treeView().selectedNode().get()), "Fit B");
    EXPECT_TRUE(this->recorder.events.empty());

    writer("UPDATE tblDoc SET DocName = 'Fit C' WHERE DocName = 'Fit B'");
    // The pane's own button goes the same way: it reads the file again and keeps the analysis
    // selected under its newest name.
    this->button("RefreshBtn").click();
    EXPECT_EQ(textOf(this->tree().treeView().selectedNode().get()), "Fit C");
}

TYPED_TEST(PanesAlikeTest, NzGivesTheFallbackForNullOnly) {
    struct Case {
        com::Variant invar;
        com::Variant expected;
    };
    // Zero, an Empty variant and text come back as they were. Empty is not Null, so it is not
    // replaced by the fallback 5.
    const Case cases[] = {{com::Variant::null(), com::Variant(LONG(5))},
                          {com::Variant(LONG(0)), com::Variant(LONG(0))},
                          {com::Variant(), com::Variant()},
                          {com::Variant("x"), com::Variant("x")}};
    for (const auto& c : cases) {
        const com::Variant args[] = {c.invar, com::Variant(LONG(5))};
        const com::Variant result = com::callMethod(this->disp(), "NZ", args);
        // The type is compared along with the text, so that a value converted on its way through
        // would be noticed.
        EXPECT_EQ(result.vt, c.expected.vt);
        EXPECT_EQ(result.toString(), c.expected.toString());
    }
}

TYPED_TEST(PanesAlikeTest, DispPathShowsThePath) {
    // No database is open here: the path box shows the text it is given and does not depend on the
    // tree.
    com::callMethod(this->disp(), "DispPath",
                    std::vector<com::Variant>{com::Variant("/data/Project.mdb")});
    EXPECT_EQ(this->pathBox(), "/data/Project.mdb");
}

TYPED_TEST(PanesAlikeTest, TheTreeAndThePathBoxFollowThePanesSize) {
    QWidget& pane = this->widget();
    pane.show();
    pane.resize(600, 400); // 9000 by 6000 twips offscreen
    QWidget& tree = *pane.findChild<QWidget*>("PrjBrowse1");
    // For the second pane the tree is now 6000 - 960 = 5040 twips high, for the first 6000 - 1080
    // = 4920. These bounds are kept because the next step compares with their height.
    const auto bounds = forms::boundsTwips(tree);
    EXPECT_TRUE(sameBounds(
        bounds, {TypeParam::tree.left, TypeParam::tree.top, 9000, 6000 - TypeParam::tree.top}));
    EXPECT_TRUE(sameBounds(forms::boundsTwips(*pane.findChild<QWidget*>("projecttxt")),
                           {1485, 45, 9000 - 1485, 285}));

    // 40 pixels are 600 twips, and the tree starts at 960 or 1080, so no height would be left for
    // it. The former height stays, while the width still follows to 200 * 15 = 3000.
    pane.resize(200, 40); // lower than the tree's top: only the height stays
    EXPECT_TRUE(sameBounds(forms::boundsTwips(tree),
                           {TypeParam::tree.left, TypeParam::tree.top, 3000, bounds.height}));
    // The buttons do not take part in the resizing; they keep their designed places even in a pane
    // this small.
    EXPECT_TRUE(sameBounds(forms::boundsTwips(*pane.findChild<QWidget*>("RefreshBtn")),
                           browse::refreshBounds));
}

TYPED_TEST(PanesAlikeTest, TheTreesFailureReachesTheHost) {
    const std::string missing = this->path() + ".missing";
    std::string description;
    // The pane lets the tree's error through to the caller with its text intact, so the message
    // begins as it does when the browser is used alone.
    EXPECT_NE(this->errorOf([&] { this->open(missing, "SetCurrentDatabase"); }, &description), 0);
    EXPECT_EQ(description.rfind("Error scanning file '" + missing + "': ", 0), 0u) << description;
}

} // namespace
