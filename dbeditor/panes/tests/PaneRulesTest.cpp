// The rules the panes share: the date rules of the raw data and analysis panes, and the rules of
// the project pane, whose items are names only.

#include "dbeditor/panes/ProjectPaneRules.h"
#include "dbeditor/panes/RawMRSPaneRules.h"
#include "dbeditor/panes/tests/PaneFixture.h"
#include "platform/com/Variant.h"
#include "platform/vb/Conversions.h"
#include "serialize/edit/SummaryInfo.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace panes;
using panestest::RecordingView;

namespace {

// A null variant differs from the empty one a default Variant holds, so the date rules are tried
// with both. It owns no memory and needs no clearing.
VARIANT nullVariant() {
    VARIANT v{};
    v.vt = VT_NULL;
    return v;
}

// Text and value are checked together: whatever gives no date shows as nothing and counts as 0. A
// date at midnight shows without a time, so 45000 reads "3/15/2023" and 45000.25 adds "6:00:00
// AM".
TEST(DateRulesTest, LoadedDatesShowInTheGeneralFormatOrAsNothing) {
    struct Case {
        const char* what;
        com::Variant date;
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"empty", com::Variant(), "", 0},
        {"null", com::Variant(nullVariant()), "", 0},
        {"midnight", com::Variant(DATE(45000)), "3/15/2023", 45000},
        {"with time", com::Variant(DATE(45000.25)), "3/15/2023 6:00:00 AM", 45000.25},
        {"no date", com::Variant("soon"), "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dates::loadedText(c.date), c.text) << c.what;
        EXPECT_EQ(double(dates::loadedDate(c.date)), c.value) << c.what;
    }
}

// Empty text and a wrong word both have the value 0, so the value cannot tell a cleared box from a
// bad entry. Callers need the separate acceptable check for that.
TEST(DateRulesTest, BoxTextsConvertOrGiveTheZeroDate) {
    struct Case {
        std::string text;
        bool acceptable;
        double value;
    };
    // In the last case 13 is no month and 45 is no day, so no order of the parts makes it a date.
    const Case cases[] = {
        {"", true, 0},
        {"3/15/2023", true, 45000},
        {"3/15/2023 6:00:00 AM", true, 45000.25},
        {"15-Mar-2023", true, 45000},
        {"word", false, 0},
        {"13/45/2023", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dates::acceptable(c.text), c.acceptable) << c.text;
        EXPECT_EQ(double(dates::valueOf(c.text)), c.value) << c.text;
    }
}

// ---- project pane ------------------------------------------------------------------------------

class ProjectRecorder : public ProjectPaneEvents {
public:
    explicit ProjectRecorder(std::vector<std::string>& log) : m_log(log) {}
    void OnDeleteAll(const std::string& project) override {
        m_log.push_back("OnDeleteAll " + project);
    }
    void OnProjNameChange(const std::string& prevProj, const std::string& newProj) override {
        m_log.push_back("OnProjNameChange " + prevProj + " -> " + newProj);
    }
    void OnDirtyClose(const std::string& prevProj, const std::string& newProj) override {
        m_log.push_back("OnDirtyClose " + prevProj + " -> " + newProj);
    }

private:
    std::vector<std::string>& m_log;
};

class ProjectPaneTest : public ::testing::Test {
protected:
    // The order of these members matters: the recorder binds to the log inside the view, and the
    // rules take both, so each must be built before the next and destroyed after it.
    RecordingView view;
    ProjectRecorder events{view.log};
    ProjectPaneRules rules{view, events};
};

// The recording view reports a control as enabled until told otherwise, so these checks prove that
// the constructor itself disabled both buttons.
TEST_F(ProjectPaneTest, StartsCleanWithBothButtonsDisabled) {
    EXPECT_FALSE(rules.IsDirty());
    EXPECT_TRUE(rules.CanClose());
    EXPECT_FALSE(view.isEnabled("cmdDelete"));
    EXPECT_FALSE(view.isEnabled("cmdChange"));
}

TEST_F(ProjectPaneTest, InitializeLoadsTheProjectCleanWithDeleteEnabled) {
    rules.Initialize("Summary for Project: Steel", "Steel");
    EXPECT_EQ(view.texts["lblSummary"], "Summary for Project: Steel");
    EXPECT_EQ(view.texts["edtProjectName"], "Steel");
    EXPECT_TRUE(view.selected.count("edtProjectName"));
    EXPECT_EQ(rules.currProject(), "Steel");
    EXPECT_EQ(rules.ProjectNewName(), "Steel");
    EXPECT_FALSE(rules.IsDirty());
    EXPECT_TRUE(view.isEnabled("cmdDelete"));
    EXPECT_FALSE(view.isEnabled("cmdChange"));
    EXPECT_TRUE(view.log.empty());
}

TEST_F(ProjectPaneTest, TypingMakesThePaneDirtyAndUpdateAllFollowsTheName) {
    struct Case {
        std::string typed;
        bool updateEnabled;
    };
    // Any typing counts as a change, even the name as it stood. Only the empty name keeps the
    // button disabled although the pane is dirty; a single blank is enough to enable it.
    const Case cases[] = {{"Steel 2", true}, {"", false}, {"Steel", true}, {" ", true}};
    for (const auto& c : cases) {
        rules.Initialize("s", "Steel");
        rules.typed("edtProjectName", c.typed);
        EXPECT_TRUE(rules.IsDirty()) << c.typed;
        EXPECT_FALSE(rules.CanClose()) << c.typed;
        EXPECT_EQ(view.isEnabled("cmdChange"), c.updateEnabled) << c.typed;
        EXPECT_EQ(rules.ProjectNewName(), c.typed);
        rules.ClearDirty();
        EXPECT_FALSE(rules.IsDirty());
        EXPECT_FALSE(view.isEnabled("cmdChange"));
    }
}

TEST_F(ProjectPaneTest, ButtonsRaiseTheirRequestsWithTheProjectAsLoaded) {
    rules.Initialize("s", "Steel");
    // Unlike the update of the raw data pane, this request does not depend on the dirty flag, so
    // an untouched name is sent as Steel -> Steel.
    rules.UpdateAllClicked(); // also when clean
    rules.typed("edtProjectName", "Iron");
    rules.UpdateAllClicked();
    rules.DeleteAllClicked();
    // The delete request takes the current project's name and not the text of the box, which still
    // says Iron at this point.
    rules.setCurrProject("Other");
    rules.DeleteAllClicked();
    EXPECT_EQ(view.log, (std::vector<std::string>{"OnProjNameChange Steel -> Steel",
                                                  "OnProjNameChange Steel -> Iron",
                                                  "OnDeleteAll Steel", "OnDeleteAll Other"}));
}

TEST_F(ProjectPaneTest, LeavingDirtyInputAsksFirstWithTheOldValues) {
    struct Case {
        const char* what;
        std::function<void(ProjectPaneRules&)> leave;
        std::vector<std::string> log;
    };
    // Each case is a way to leave or show the pane with Iron typed over Steel. The request comes
    // before the frame is hidden, and showing the frame raises none.
    const Case cases[] = {
        {"next project",
         [](ProjectPaneRules& r) { r.Initialize("s", "Polymer"); },
         {"OnDirtyClose Steel -> Iron"}},
        {"Visible False",
         [](ProjectPaneRules& r) { r.setVisible(false); },
         {"OnDirtyClose Steel -> Iron", "frame hidden"}},
        {"hidden by the container",
         [](ProjectPaneRules& r) { r.hiddenByContainer(); },
         {"OnDirtyClose Steel -> Iron"}},
        {"Visible True", [](ProjectPaneRules& r) { r.setVisible(true); }, {"frame shown"}},
    };
    for (const auto& c : cases) {
        rules.Initialize("s", "Steel");
        rules.typed("edtProjectName", "Iron");
        // Emptied after the setup, so the comparison sees only what the leaving step itself
        // caused.
        view.log.clear();
        c.leave(rules);
        EXPECT_EQ(view.log, c.log) << c.what;
        rules.ClearDirty();
    }
    // The last case only showed the frame, so the typed Iron has not replaced the project that was
    // loaded.
    EXPECT_EQ(rules.currProject(), "Steel");
}

TEST_F(ProjectPaneTest, LeavingACleanPaneAsksNothing) {
    rules.Initialize("s", "Steel");
    rules.Initialize("s", "Polymer");
    rules.hiddenByContainer();
    rules.setVisible(false);
    EXPECT_EQ(view.log, (std::vector<std::string>{"frame hidden"}));
    EXPECT_FALSE(view.frameVisible);
}

// ---- raw data pane, on a record made here ------------------------------------------------------

class RawRecorder : public RawMRSPaneEvents {
public:
    explicit RawRecorder(std::vector<std::string>& log) : m_log(log) {}
    void OnDirtyClose() override { m_log.push_back("OnDirtyClose"); }
    void OnUpdate() override { m_log.push_back("OnUpdate"); }

private:
    std::vector<std::string>& m_log;
};

// The message service comes in through a base class, so it is in place before the rules are built
// and stays until they are gone. Its destructor then reports any box the test did not script.
class RawMRSPaneTest : public ::testing::Test, protected panestest::WithBoxes {
protected:
    // The record is filled in memory through its fields, so these tests need no database.
    RawMRSPaneTest() {
        info->m_summary = "Project:P";
        info->m_description = "as acquired";
        info->m_operator = "Ann";
        info->m_expDate = com::Variant(DATE(45000.25));
    }
    // The raw document is null here, so the values the tests check come from the record alone.
    void initialize() { rules.Initialize(info.get(), nullptr); }

    com::ComPtr<com::ComObject<MRSInfo>> info = com::ComObject<MRSInfo>::create();
    RecordingView view;
    RawRecorder events{view.log};
    RawMRSPaneRules rules{view, events};
};

TEST_F(RawMRSPaneTest, TheDateBoxRefusesTextThatIsNoDate) {
    initialize();
    // One answer for each of the two texts that are refused, "word" and "2/30/2024". A further box
    // would have no answer waiting and would fail the test.
    boxes->push(ui::Answer::Ok);
    boxes->push(ui::Answer::Ok);
    struct Case {
        std::string text;
        bool kept;
    };
    const Case cases[] = {{"word", false}, {"", true}, {"4/1/2024", true}, {"2/30/2024", false}};
    for (const auto& c : cases) {
        view.selected.clear();
        view.focused.clear();
        rules.typed("edtExperimentDate", c.text);
        // Counted after the typing, so the difference covers only leaving the box. The total of
        // two checked after the loop shows that typing raised no box either.
        const auto asked = boxes->questions().size();
        // A false result means the text was refused: one message is shown, the focus goes back to
        // the box and its text is selected. Empty text passes, which lets a date be removed.
        EXPECT_EQ(rules.dateBoxLeft(), c.kept) << c.text;
        EXPECT_EQ(boxes->questions().size(), asked + (c.kept ? 0 : 1)) << c.text;
        EXPECT_EQ(view.focused, c.kept ? "" : "edtExperimentDate") << c.text;
        EXPECT_EQ(view.selected.count("edtExperimentDate"), c.kept ? 0u : 1u) << c.text;
    }
    const auto questions = boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    const auto& q = questions.front();
    EXPECT_EQ(q.text, "Invalid Date");
    EXPECT_EQ(q.caption, "");
    EXPECT_EQ(q.icon, ui::Icon::Stop);
    EXPECT_EQ(q.buttons, ui::Buttons::Ok);
}

TEST_F(RawMRSPaneTest, UpdateRaisesOnlyWhenDirtyAndHidingByTheContainerAsksNothing) {
    initialize();
    EXPECT_EQ(view.texts["nodeCaption"], "Project:P");
    EXPECT_EQ(rules.NewMRSDate(), DATE(45000.25));
    // The pane was just loaded and is clean, so this click leaves no entry in the log.
    rules.UpdateClicked();
    rules.applyToggled(true); // the check box is no edit
    EXPECT_FALSE(rules.dirty());
    EXPECT_TRUE(rules.PropagateToAnalyses());
    rules.typed("edtOperator", "Bob");
    EXPECT_TRUE(view.isEnabled("cmdUpdate"));
    // The operator is still unsaved here, yet neither this call nor the load after it may add to
    // the log.
    rules.hiddenByContainer();
    rules.Initialize(info.get(), nullptr); // asks nothing, and forgets the typing
    EXPECT_FALSE(rules.dirty());
    EXPECT_EQ(rules.NewOperator(), "Ann");
    rules.typed("edtMRSDescription", "new");
    rules.UpdateClicked();
    EXPECT_FALSE(rules.dirty());
    EXPECT_FALSE(view.isEnabled("cmdUpdate"));
    // Clearing the date gives the zero date and also makes the pane dirty again. That is why
    // setVisible(false) raises OnDirtyClose before it hides the frame, while hiding by the
    // container stayed silent.
    rules.typed("edtExperimentDate", "");
    EXPECT_EQ(rules.NewMRSDate(), DATE(0));
    rules.setVisible(false);
    EXPECT_EQ(view.log, (std::vector<std::string>{"OnUpdate", "OnDirtyClose", "frame hidden"}));
}

} // namespace
