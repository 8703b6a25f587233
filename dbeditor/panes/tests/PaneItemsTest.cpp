// The rules of the experiment, raw data, analysis and spectrum panes on the items of a generated
// project database: what they load, what counts as a change, and the requests they raise.

#include "dbeditor/panes/AnalysisPaneRules.h"
#include "dbeditor/panes/ExperimentPaneRules.h"
#include "dbeditor/panes/RawMRSPaneRules.h"
#include "dbeditor/panes/SpectrumPaneRules.h"
#include "dbeditor/panes/tests/PaneFixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace panes;
using panestest::RecordingView;
using panestest::SampleProject;

namespace {

// Each event with the name of the item the pane held when it was raised.
class Recorder : public ExperimentPaneEvents,
                 public AnalysisPaneEvents,
                 public SpectrumPaneEvents,
                 public RawMRSPaneEvents {
public:
    // The callback is kept and not called here, so it may read a pane that is built after the
    // recorder. Passing the view's own log puts events and frame changes into one sequence.
    Recorder(std::vector<std::string>& log, std::function<std::string()> held)
        : m_log(log), m_held(std::move(held)) {}
    // This one override answers the event of the same signature in every base that declares it, so
    // the log line alone does not tell which kind of pane raised it.
    void OnDirtyClose() override { record("OnDirtyClose"); }
    void OnUpdate() override { record("OnUpdate"); }
    // The overload with arguments belongs to the experiment pane and the one without to the
    // analysis pane. Project, experiment and number come from the pane, so a log line reads
    // "OnDeleteAll Polymer/Survey/1 of Survey".
    void OnDeleteAll(const std::string& project, const std::string& experiment,
                     int32_t docId) override {
        record("OnDeleteAll " + project + "/" + experiment + "/" + std::to_string(docId));
    }
    void OnDeleteAll() override { record("OnDeleteAll"); }
    void OnDelete() override { record("OnDelete"); }

private:
    // The held name is read at the moment of the event. That is how the tests prove that a pane
    // asks about unsaved input before it takes over the next item.
    void record(const std::string& event) { m_log.push_back(event + " of " + m_held()); }

    std::vector<std::string>& m_log;
    std::function<std::string()> m_held;
};

// Each test gets a fixture object of its own and with it a newly generated database in a temporary
// folder, so a test may change the data without touching the others.
class PaneItemsTest : public ::testing::Test, public SampleProject {
protected:
    std::string ruComment(LONG docId) const {
        com::Bstr comment;
        com::check(rawUnit(docId)->get_comment(&comment));
        return comment.str();
    }

    RecordingView view;
};

// One sequence of typing: each box in turn makes the pane dirty and shows in its New member.
template <typename Rules, typename Reload>
void expectEachBoxCounts(
    Rules& rules, RecordingView& view, const char* updateButton,
    const std::vector<std::pair<const char*, std::function<std::string()>>>& boxes, Reload reload) {
    // Each value is a function because it has to be read after the typing. The reload comes first
    // in every round, so the dirty flag and the enabled button can only come from the box under
    // test.
    for (const auto& [box, newValue] : boxes) {
        reload();
        EXPECT_FALSE(rules.dirty()) << box;
        EXPECT_FALSE(view.isEnabled(updateButton)) << box;
        rules.typed(box, "typed");
        EXPECT_TRUE(rules.dirty()) << box;
        EXPECT_TRUE(view.isEnabled(updateButton)) << box;
        EXPECT_EQ(newValue(), "typed") << box;
    }
}

TEST_F(PaneItemsTest, ExperimentPane) {
    // The pane's constructor takes the recorder, so the recorder exists first and reaches the pane
    // through this pointer. It must be set before any event is raised, since the callback
    // dereferences it unchecked.
    ExperimentPaneRules* held = nullptr;
    Recorder events(view.log, [&] { return held->Experiment(); });
    ExperimentPaneRules rules(view, events);
    held = &rules;
    EXPECT_FALSE(view.isEnabled("cmdDeleteExperiment"));
    rules.DeleteClicked(); // no experiment yet
    EXPECT_TRUE(view.log.empty());

    const std::string summary = experimentSummary(1);
    // Summary and operator are handed in as strings beside the raw document. The same loader
    // serves the first load and every reload of the typing check.
    const auto load = [&] { rules.Initialize(summary, rawUnit(1).get(), "Ann"); };
    load();
    EXPECT_EQ(view.texts["experimentCaption"], summary);
    EXPECT_EQ(rules.DocId(), 1);
    EXPECT_EQ(rules.Project(), "Polymer");
    EXPECT_EQ(rules.Experiment(), "Survey");
    EXPECT_EQ(rules.ExperimentDescription(), ruComment(1));
    EXPECT_EQ(rules.Operator(), "Ann");
    // Exact comparison of doubles works here because 45000.25 has an exact binary form and no
    // arithmetic is done on it.
    EXPECT_EQ(double(rules.ExperimentDate()), sampleDate);
    EXPECT_EQ(rules.NewProjectName(), "Polymer");
    EXPECT_EQ(rules.NewExperimentName(), "Survey");
    EXPECT_EQ(rules.NewOperator(), "Ann");
    // The recorder keeps a set of names, so four means four different boxes had their text
    // selected, however often each was.
    EXPECT_EQ(view.selected.size(), 4u);
    EXPECT_TRUE(view.isEnabled("cmdDeleteExperiment"));

    expectEachBoxCounts(rules, view, "cmdUpdateExperiment",
                        {{"edtProjectOfExperiment", [&] { return rules.NewProjectName(); }},
                         {"edtExperimentName", [&] { return rules.NewExperimentName(); }},
                         {"edtDescription", [&] { return rules.NewDescription(); }},
                         {"edtOperator", [&] { return rules.NewOperator(); }}},
                        [&] {
                            // Loading over unsaved input raises OnDirtyClose. Without clearing the
                            // flag first, every later round would add such an entry and the log
                            // comparison below would fail.
                            rules.ClearDirty();
                            load();
                        });
    // The typing check ends with its last box still edited, so the pane is dirty and this click
    // raises OnUpdate. The log names Survey although the name box was typed over earlier.
    rules.UpdateClicked();
    rules.ClearDirty();
    rules.UpdateClicked(); // clean: nothing
    rules.DeleteClicked(); // without regard to the flag
    // The edit makes the next load ask. The expected entry names Survey, not Run 1, because the
    // request is raised while the old document is still held.
    rules.typed("edtOperator", "Bob");
    rules.Initialize(experimentSummary(2), rawUnit(2).get(), "");
    EXPECT_EQ(rules.Experiment(), "Run 1");
    // Loading Run 1 left the pane clean, so a new edit is needed before hiding by the container
    // has anything to ask about.
    rules.typed("edtOperator", "Bob");
    rules.hiddenByContainer();
    EXPECT_EQ(view.log, (std::vector<std::string>{
                            "OnUpdate of Survey", "OnDeleteAll Polymer/Survey/1 of Survey",
                            "OnDirtyClose of Survey", "OnDirtyClose of Run 1"}));

    // Without a raw document: empty, disabled boxes; the caption and DocId stay.
    view.log.clear();
    // Drops the edit of Run 1, so that the load without a document raises nothing and the log can
    // be checked for being empty at the end.
    rules.ClearDirty();
    rules.Initialize("unused", nullptr, "Ann");
    for (const char* box :
         {"edtProjectOfExperiment", "edtExperimentName", "edtDescription", "edtOperator"}) {
        EXPECT_EQ(view.texts[box], "") << box;
        EXPECT_FALSE(view.isEnabled(box)) << box;
    }
    EXPECT_EQ(view.texts["experimentCaption"], experimentSummary(2));
    EXPECT_EQ(rules.DocId(), 2);
    EXPECT_EQ(rules.Project(), "");
    EXPECT_EQ(rules.Operator(), "");
    EXPECT_EQ(double(rules.ExperimentDate()), 0.0);
    EXPECT_FALSE(view.isEnabled("cmdDeleteExperiment"));
    // DocId still gives 2 at this point, yet no request may go out: a number left over from the
    // previous document is not enough to delete by.
    rules.DeleteClicked();
    EXPECT_TRUE(view.log.empty());
}

TEST_F(PaneItemsTest, RawMRSPane) {
    // A fixed name is enough because this test expects no event at all.
    Recorder events(view.log, [] { return std::string("raw"); });
    RawMRSPaneRules rules(view, events);
    // Both objects stay referenced for the whole test: the reloads pass them again, and RawUnit is
    // compared with the very same pointer.
    const auto info = mrsInfo(1);
    const auto unit = rawUnit(1);
    rules.Initialize(info.get(), unit.get());
    com::Bstr summary;
    com::check(info->get_summary(&summary));
    EXPECT_EQ(view.texts["nodeCaption"], summary.str());
    EXPECT_EQ(rules.DocId(), 1);
    EXPECT_EQ(rules.RawUnit(), unit.get());
    EXPECT_EQ(rules.NewDescription(), "Polymer survey");
    EXPECT_EQ(rules.NewOperator(), "Ann");
    // The whole part of 45000.25 is the day, 3/15/2023, and the quarter of a day is 6:00 in the
    // morning.
    EXPECT_EQ(view.texts["edtExperimentDate"], "3/15/2023 6:00:00 AM");
    EXPECT_EQ(double(rules.NewMRSDate()), sampleDate);
    EXPECT_EQ(rules.description(), "Polymer survey");
    EXPECT_EQ(double(rules.MRSDate()), sampleDate);
    EXPECT_FALSE(rules.PropagateToAnalyses());
    // The date box is compared by its text, since "typed" has no date value. The reload needs no
    // ClearDirty here, unlike the experiment and analysis panes, because this pane replaces
    // unsaved input without a request.
    expectEachBoxCounts(rules, view, "cmdUpdate",
                        {{"edtOperator", [&] { return rules.NewOperator(); }},
                         {"edtExperimentDate", [&] { return rules.text("edtExperimentDate"); }},
                         {"edtMRSDescription", [&] { return rules.NewDescription(); }}},
                        [&] { rules.Initialize(info.get(), unit.get()); });
    EXPECT_TRUE(view.log.empty()); // Initialize never asks
}

// The analysis pane shows the analysis's own date, and an update of its description alone
// writes that date back to the second, neither the raw document's nor a date rounded by its text.
TEST_F(PaneItemsTest, AnAnalysisKeepsItsOwnDateWhenOnlyItsDescriptionChanges) {
    // The value is 45003.25 plus 7.4 seconds. The box shows 6:00:07, so a date converted back from
    // the text would lose 0.4 seconds and fail the exact comparisons.
    const double own = sampleDate + 3 + 7.4 / 86400; // three days on, 7.4 s past the hour
    char number[32];
    // Seventeen significant digits are enough to bring back any double unchanged. Fewer could
    // alter the stored date slightly and break the equality with the computed one.
    std::snprintf(number, sizeof number, "%.17g", own);
    // This has to run before the unit and its summary are fetched, so that the pane is loaded with
    // the changed date.
    execute(std::string("UPDATE tblDoc SET DocDate = ") + number + " WHERE DocID = 1");
    AnalysisPaneRules* held = nullptr;
    Recorder events(view.log, [&] { return held->AnalysisName(); });
    AnalysisPaneRules rules(view, events);
    held = &rules;
    const auto unit = analysisUnit(1);
    rules.Initialize(analysisInfo(unit.get()).get(), unit.get());
    EXPECT_EQ(view.texts["edtExperimentDate"], "3/18/2023 6:00:07 AM");
    EXPECT_EQ(double(rules.AnalysisDate()), own);
    rules.typed("edtMRSDescription", "Refitted");
    EXPECT_EQ(double(rules.NewAnalysisDate()), own);
    rules.typed("edtExperimentDate", "3/18/2023 6:00:07 AM"); // typed as it stood
    EXPECT_EQ(double(rules.NewAnalysisDate()), own);
    // A text that differs from the loaded one is converted, and without a time it means midnight:
    // 45000.25 + 3.75 gives 45004, which is 3/19/2023.
    rules.typed("edtExperimentDate", "3/19/2023");
    EXPECT_EQ(double(rules.NewAnalysisDate()), sampleDate + 3.75);
}

TEST_F(PaneItemsTest, AnalysisPane) {
    AnalysisPaneRules* held = nullptr;
    Recorder events(view.log, [&] { return held->AnalysisName(); });
    AnalysisPaneRules rules(view, events);
    held = &rules;
    const auto unit = analysisUnit(1);
    const auto info = analysisInfo(unit.get());
    const auto load = [&] { rules.Initialize(info.get(), unit.get()); };
    load();
    com::Bstr summary;
    com::check(info->get_summary(&summary));
    EXPECT_EQ(view.texts["nodeCaption"], summary.str());
    EXPECT_EQ(rules.DocId(), 1);
    EXPECT_EQ(rules.DataUnit(), unit.get());
    EXPECT_EQ(rules.description(), "Fitted");
    EXPECT_EQ(rules.Operator(), "Bob");
    EXPECT_EQ(rules.AnalysisName(), "Peak fit");
    EXPECT_EQ(rules.NewAnalysisName(), "Peak fit");
    EXPECT_EQ(view.texts["edtExperimentDate"], "3/15/2023 6:00:00 AM");
    EXPECT_EQ(double(rules.AnalysisDate()), sampleDate);
    // Loading an analysis selects no box text, whereas the experiment pane selects all four of its
    // boxes.
    EXPECT_TRUE(view.selected.empty());

    expectEachBoxCounts(rules, view, "cmdUpdate",
                        {{"edtAnalysisName", [&] { return rules.NewAnalysisName(); }},
                         {"edtExperimentDate", [&] { return rules.text("edtExperimentDate"); }},
                         {"edtMRSDescription", [&] { return rules.NewDescription(); }},
                         {"edtOperator", [&] { return rules.NewOperator(); }}},
                        [&] {
                            rules.ClearDirty();
                            load();
                        });
    struct DateCase {
        const char* text;
        double value;
    };
    // Empty text and text that is no date both give the zero date. 1/2/2024 is read month first,
    // as January 2, which is day 45293.
    for (const auto& c : {DateCase{"", 0}, DateCase{"word", 0}, DateCase{"1/2/2024", 45293}}) {
        rules.typed("edtExperimentDate", c.text);
        EXPECT_EQ(double(rules.NewAnalysisDate()), c.value) << c.text;
    }
    // The dates typed above left the pane dirty. The click raises the request and then clears the
    // flag by itself, so the second click finds nothing to send.
    rules.UpdateClicked();
    EXPECT_FALSE(rules.Dirty());
    rules.UpdateClicked(); // clean: nothing
    rules.DeleteClicked();
    // Two ways of leaving unsaved input follow, each needing its own edit because the load in
    // between cleans the pane. Hiding asks first and hides the frame afterwards, as the order of
    // the last two log entries shows.
    rules.typed("edtOperator", "Cy");
    load();
    rules.typed("edtOperator", "Cy");
    rules.setVisible(false);
    EXPECT_EQ(view.log, (std::vector<std::string>{"OnUpdate of Peak fit", "OnDeleteAll of Peak fit",
                                                  "OnDirtyClose of Peak fit",
                                                  "OnDirtyClose of Peak fit", "frame hidden"}));
}

TEST_F(PaneItemsTest, SpectrumPane) {
    SpectrumPaneRules* held = nullptr;
    Recorder events(view.log, [&] { return std::to_string(held->Id()); });
    SpectrumPaneRules rules(view, events);
    held = &rules;
    EXPECT_FALSE(rules.InRaw()); // none held

    struct Case {
        com::ComPtr<_MdbSpectrumDataset> sp;
        bool inRaw;
        LONG id;
        const char* name;
        const char* comment;
        const char* op;
    };
    // Raw spectrum 1 and analysis spectrum 1 share their number, so only InRaw tells them apart.
    // Spectrum 4 belongs to document 2, for which the fixture adds no operator or comment, hence
    // the empty strings.
    const Case cases[] = {{rawSpectrum(1), true, 1, "Survey", "first", "Ann"},
                          {analysisSpectrum(1), false, 1, "C 1s", "fit", "Bob"},
                          {rawSpectrum(4), true, 4, "O 1s", "", ""}};
    for (const auto& c : cases) {
        const auto info = spectrumInfo(c.sp.get());
        rules.Initialize(c.sp.get(), info.get());
        com::Bstr summary;
        com::check(info->get_summary(&summary));
        EXPECT_EQ(view.texts["nodeCaption"], summary.str()) << c.name;
        EXPECT_EQ(rules.InRaw(), c.inRaw) << c.name;
        EXPECT_EQ(rules.Id(), c.id) << c.name;
        EXPECT_EQ(rules.SpectrumUnit(), c.sp.get()) << c.name;
        EXPECT_EQ(rules.SpectrumName(), c.name);
        EXPECT_EQ(rules.NewSpectrumName(), c.name);
        EXPECT_EQ(rules.NewRegionName(), c.name);
        EXPECT_EQ(rules.Comment(), c.comment) << c.name;
        EXPECT_EQ(rules.NewComment(), c.comment) << c.name;
        EXPECT_EQ(rules.Operator(), c.op) << c.name;
        EXPECT_EQ(rules.NewOperator(), c.op) << c.name;
        EXPECT_FALSE(rules.Dirty());
        // Editing the name only: the hidden boxes keep their loaded values.
        rules.typed("edtSpectrumName", "Renamed");
        EXPECT_TRUE(rules.Dirty());
        EXPECT_TRUE(view.isEnabled("cmdUpdate"));
        EXPECT_EQ(rules.NewComment(), c.comment);
        EXPECT_EQ(rules.NewRegionName(), c.name);
        // Clearing the flag also disables the button, and it keeps the next round's load from
        // raising OnDirtyClose, which the log expected at the end does not contain.
        rules.setDirtyFlag(false);
        EXPECT_FALSE(view.isEnabled("cmdUpdate"));
    }
    // Setting the flag without any typing is enough to enable the button and to let the update
    // through. The events carry 4 because that spectrum was loaded last.
    rules.setDirtyFlag(true);
    EXPECT_TRUE(view.isEnabled("cmdUpdate"));
    rules.UpdateClicked();
    EXPECT_FALSE(rules.Dirty());
    rules.UpdateClicked();
    rules.DeleteClicked();
    rules.typed("edtSpectrumName", "x");
    // Hiding by the container asks but leaves the pane dirty, so the load that follows asks a
    // second time. Both entries carry 4, as spectrum 1 is not yet held when the second is raised.
    rules.hiddenByContainer();
    const auto first = rawSpectrum(1);
    rules.Initialize(first.get(), spectrumInfo(first.get()).get());
    EXPECT_EQ(view.log, (std::vector<std::string>{"OnUpdate of 4", "OnDelete of 4",
                                                  "OnDirtyClose of 4", "OnDirtyClose of 4"}));
}

} // namespace
