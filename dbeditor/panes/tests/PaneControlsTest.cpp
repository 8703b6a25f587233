// The pane controls offscreen: their widgets as designed, the members through their interfaces
// and late-bound, the user's typing, clicks and date boxes, the hiding by the container, and the
// creators the editor's edit control uses. Each pane is grabbed into the folder that
// PANES_GRAB_DIR names, when it names one, for a look.

#include "dbeditor/PaneCreators.h"
#include "dbeditor/panes/InstallPanes.h"
#include "dbeditor/panes/analysisPane.h"
#include "dbeditor/panes/experimentPane.h"
#include "dbeditor/panes/projectPane.h"
#include "dbeditor/panes/rawMRSPane.h"
#include "dbeditor/panes/spectrumPane.h"
#include "dbeditor/panes/tests/PaneFixture.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EventSink.h"
#include "platform/forms/tests/TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace panes;

namespace {

// The fixture for the pane controls: it brings the application, the scripted message boxes and the
// sample project, and collects raised events as text lines in the order they arrive.
class PaneControlsTest : public ::testing::Test,
                         protected formstest::WithApplication,
                         protected panestest::WithBoxes,
                         public panestest::SampleProject {
protected:
    // The events of a pane, each with its text arguments.
    template <typename Events> com::Connection listen(IUnknown* pane) {
        auto sink = com::EventSink::create(Events::info());
        // One list of names serves the event interfaces of all panes, so a name that this
        // interface lacks is skipped: __projectPane, for example, has no OnDelete.
        for (const char* event :
             {"OnDeleteAll", "OnProjNameChange", "OnDirtyClose", "OnUpdate", "OnDelete"}) {
            if (com::findDispId(Events::info(), com::toUtf16(event)) == DISPID_UNKNOWN)
                continue;
            // Capturing event by value copies a pointer to a string literal, which stays valid
            // after the loop. The handler writes to the fixture, so the connection must not
            // outlive it.
            sink->on(event, [this, event](com::EventArgs& args) {
                std::string line = event;
                // Arguments are joined with blanks, as in "OnProjNameChange Steel Iron".
                for (std::size_t i = 0; i < args.size(); ++i)
                    line += " " + args[i].toString();
                events.push_back(line);
            });
        }
        return sink->advise(pane);
    }

    // Searches the whole widget tree below the pane by object name, and gives null when the name
    // is missing or the widget is not a W.
    template <typename W = QWidget> static W* child(QWidget& pane, const char* name) {
        return pane.findChild<W*>(name);
    }

    static void grab(QWidget& pane, const std::string& name) {
        const char* folder = std::getenv("PANES_GRAB_DIR");
        if (!folder)
            return;
        // Succeeds as well when the folder is already there, so all panes can share it.
        std::filesystem::create_directories(folder);
        pane.grab().save(QString::fromStdString((std::filesystem::path(folder) / name).string()));
    }

    std::vector<std::string> events;
};

// Fills each pane from the sample project, then checks which widgets are visible, the resizing,
// the texts and the late-bound members.
TEST_F(PaneControlsTest, EveryPaneShowsItsItemAsDesigned) {
    const auto project = projectPane::create();
    com::Bstr summary(projectSummary("Polymer")), projectName("Polymer");
    // Initialize wants the address of a BSTR, so s and n are named variables. They only point to
    // text that summary and projectName own, and those must stay alive for the call.
    BSTR s = summary.get(), n = projectName.get();
    ASSERT_EQ(project->Initialize(&s, &n), S_OK);

    const auto experiment = experimentPane::create();
    com::Bstr caption(experimentSummary(1)), op("Ann");
    BSTR cap = caption.get(), o = op.get();
    const auto rawUnit1 = rawUnit(1);
    _MdbRawDataUnit* ru = rawUnit1.get();
    ASSERT_EQ(experiment->Initialize(&cap, &ru, &o), S_OK);

    const auto raw = rawMRSPane::create();
    const auto mrsInfo1 = mrsInfo(1);
    _MRSInfo* mrs = mrsInfo1.get();
    // Takes the same raw data unit as the experiment pane above.
    ASSERT_EQ(raw->Initialize(&mrs, &ru), S_OK);

    const auto analysis = analysisPane::create();
    const auto analysis1 = analysisUnit(1);
    const auto analysisInfo1 = analysisInfo(analysis1.get());
    _MdbDatesetUnit* du = analysis1.get();
    _AnalysisInfo* ai = analysisInfo1.get();
    ASSERT_EQ(analysis->Initialize(&ai, &du), S_OK);

    const auto spectrum = spectrumPane::create();
    const auto spectrum2 = rawSpectrum(2);
    const auto spectrumInfo2 = spectrumInfo(spectrum2.get());
    _MdbSpectrumDataset* sp = spectrum2.get();
    _SpectrumInfo* si = spectrumInfo2.get();
    ASSERT_EQ(spectrum->Initialize(&sp, &si), S_OK);

    struct Case {
        const char* file;
        QWidget* pane;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    // The frames differ in name from pane to pane, but each pane has one called "frame", which the
    // resize check below relies on.
    const Case cases[] = {
        {"projectPane.png",
         project->Widget(),
         {"frame", "ProjectFrame", "lblSummary", "edtProjectName", "cmdDelete", "cmdChange"},
         {}},
        {"experimentPane.png",
         experiment->Widget(),
         {"framee", "frame", "experimentCaption", "edtProjectOfExperiment", "edtExperimentName",
          "edtDescription", "edtOperator", "cmdDeleteExperiment", "cmdUpdateExperiment"},
         {}},
        {"rawMRSPane.png",
         raw->Widget(),
         {"frame", "nodeCaption", "Text1"},
         {"edtOperator", "edtExperimentDate", "edtMRSDescription", "optionApply", "cmdUpdate"}},
        {"analysisPane.png",
         analysis->Widget(),
         {"aback", "frame", "nodeCaption", "edtAnalysisName", "edtExperimentDate",
          "edtMRSDescription", "edtOperator", "cmdDelete", "cmdUpdate"},
         {}},
        {"spectrumPane.png",
         spectrum->Widget(),
         {"Framee", "frame", "nodeCaption", "edtSpectrumName", "cmdDelete", "cmdUpdate"},
         {"edtRegionName", "edtComment", "edtOperator"}},
    };
    for (const auto& c : cases) {
        // A widget counts as visible only when its ancestors are shown too, so the pane has to be
        // shown before the checks.
        c.pane->show();
        for (const char* name : c.shown) {
            const QWidget* w = child(*c.pane, name);
            // Stops the test here, because the next line uses the pointer.
            ASSERT_TRUE(w) << c.file << " " << name;
            EXPECT_TRUE(w->isVisible()) << c.file << " " << name;
        }
        for (const char* name : c.hidden)
            EXPECT_FALSE(child(*c.pane, name)->isVisible()) << c.file << " " << name;
        // The resize rule: "frame" over the pane's inner area.
        c.pane->resize(500, 480);
        EXPECT_EQ(child(*c.pane, "frame")->geometry(), QRect(0, 0, 500, 480)) << c.file;
        // Leaves the stretched size again, so that each picture is taken at 420 by 443.
        c.pane->resize(420, 443);
        grab(*c.pane, c.file);
    }
    EXPECT_EQ(child<QLineEdit>(*project->Widget(), "edtProjectName")->text(), "Polymer");
    EXPECT_EQ(child<QLabel>(*project->Widget(), "lblSummary")->text().toStdString(),
              projectSummary("Polymer"));
    EXPECT_EQ(child<QLineEdit>(*analysis->Widget(), "edtAnalysisName")->text(), "Peak fit");
    EXPECT_EQ(child<QLineEdit>(*spectrum->Widget(), "edtSpectrumName")->text(), "C 1s");
    // With nothing typed yet there is nothing to update.
    EXPECT_FALSE(child<QPushButton>(*spectrum->Widget(), "cmdUpdate")->isEnabled());

    // Late-bound, as a host calls them.
    EXPECT_EQ(com::getProperty(analysis->dispatch(), "AnalysisName").toString(), "Peak fit");
    EXPECT_EQ(com::getProperty(analysis->dispatch(), "DocId").toLong(), 1);
    // The spectrum was made by rawSpectrum, hence true.
    EXPECT_EQ(com::getProperty(spectrum->dispatch(), "InRaw").toBool(), true);
    EXPECT_EQ(com::getProperty(experiment->dispatch(), "Project").toString(), "Polymer");
    // The new value is already there without typing, and although the raw pane hides its operator
    // box.
    EXPECT_EQ(com::getProperty(raw->dispatch(), "NewOperator").toString(), "Ann");
    EXPECT_TRUE(com::callMethod(project->dispatch(), "CanClose").toBool());
}

// Takes one dirty project pane through both buttons and three ways of hiding, and compares the
// complete list of events at the end.
TEST_F(PaneControlsTest, TypingClickingAndHidingRaiseTheEvents) {
    QWidget container;
    const auto project = projectPane::create();
    QWidget& pane = *project->Widget();
    // As a child of container the pane can be hidden in two ways: by itself, or along with the
    // window around it.
    pane.setParent(&container);
    // Listening starts before Initialize, so an event raised while the pane is being filled would
    // spoil the expected list.
    const auto connection = listen<__projectPane>(project->unknown());
    com::Bstr summary("s"), name("Steel");
    BSTR s = summary.get(), n = name.get();
    ASSERT_EQ(project->Initialize(&s, &n), S_OK);
    container.show();

    auto* box = child<QLineEdit>(pane, "edtProjectName");
    auto* update = child<QPushButton>(pane, "cmdChange");
    // Selecting first makes the typing replace the old name; otherwise the box would end up with
    // "SteelIron".
    box->selectAll();
    QTest::keyClicks(box, "Iron");
    EXPECT_TRUE(com::getProperty(project->dispatch(), "IsDirty").toBool());
    EXPECT_EQ(com::getProperty(project->dispatch(), "ProjectNewName").toString(), "Iron");
    // A click on a disabled button does nothing, so this is settled before the click.
    ASSERT_TRUE(update->isEnabled());
    QTest::mouseClick(update, Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(pane, "cmdDelete"), Qt::LeftButton);
    pane.hide(); // by its container, while dirty
    pane.show();
    container.hide(); // the window around it: no question
    // Neither button click has cleared the dirty state, so the pane's own Visible property raises
    // OnDirtyClose a second time.
    com::putProperty(project->dispatch(), "Visible", com::Variant(false));
    // Asks relative to the pane, since isVisible would be false anyway under the hidden container.
    EXPECT_FALSE(child(pane, "frame")->isVisibleTo(&pane));
    // Two clicks, pane.hide() and Visible = False make four events; container.hide() adds none.
    EXPECT_EQ(events,
              (std::vector<std::string>{"OnProjNameChange Steel Iron", "OnDeleteAll Steel",
                                        "OnDirtyClose Steel Iron", "OnDirtyClose Steel Iron"}));

    // A dirty pane that goes with its window asks nothing.
    events.clear();
    // Not const, so that the test can drop its reference below.
    auto lone = projectPane::create();
    const auto loneConnection = listen<__projectPane>(lone->unknown());
    ASSERT_EQ(lone->Initialize(&s, &n), S_OK);
    lone->Widget()->show();
    // Typed without selecting, the "x" is added to "Steel", which is enough to make the pane
    // dirty.
    QTest::keyClicks(child<QLineEdit>(*lone->Widget(), "edtProjectName"), "x");
    ASSERT_TRUE(lone->rules().IsDirty());
    // The pane is let go while shown and dirty. loneConnection is still in scope, so a question
    // raised on the way out would be recorded.
    lone = nullptr;
    EXPECT_TRUE(events.empty());
}

// Leaves the date box first with a word and then with a date, and watches the message box, the
// focus and the resulting value.
TEST_F(PaneControlsTest, AnalysisDateBoxKeepsTheFocusUntilItHoldsADate) {
    const auto analysis = analysisPane::create();
    QWidget& pane = *analysis->Widget();
    const auto analysis1 = analysisUnit(1);
    const auto analysisInfo1 = analysisInfo(analysis1.get());
    _MdbDatesetUnit* du = analysis1.get();
    _AnalysisInfo* ai = analysisInfo1.get();
    ASSERT_EQ(analysis->Initialize(&ai, &du), S_OK);
    pane.show();
    // Qt gives the keyboard focus only within the active window, so without this the hasFocus
    // check could not hold.
    QApplication::setActiveWindow(&pane);

    // The answer is queued beforehand, because the message box comes up during the focus change
    // below.
    boxes->push(ui::Answer::Ok);
    auto* date = child<QLineEdit>(pane, "edtExperimentDate");
    auto* name = child<QLineEdit>(pane, "edtAnalysisName");
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, "word");
    name->setFocus(Qt::TabFocusReason);
    // Delivers what was posted during the focus change, before the focus and the selection are
    // checked.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text, "Invalid Date");
    EXPECT_TRUE(date->hasFocus());
    // The rejected text is kept and selected, so the user can simply type over it.
    EXPECT_EQ(date->selectedText(), "word");

    date->selectAll();
    QTest::keyClicks(date, "1/2/2024");
    name->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendPostedEvents();
    // Still the one question from before: the valid date raised no second box.
    EXPECT_EQ(boxes->questions().size(), 1u);
    // A DATE counts days from 30 December 1899. 45293 is 2 January 2024, so "1/2/2024" is read
    // with the month first.
    EXPECT_EQ(double(com::getProperty(analysis->dispatch(), "NewAnalysisDate").toDate()), 45293.0);
    EXPECT_TRUE(com::getProperty(analysis->dispatch(), "Dirty").toBool());
}

// Checks that after installPanes the edit control's createPane delivers each kind of pane. It does
// without the fixture, as it needs no sample data or boxes.
TEST(InstallPanesTest, TheEditControlCreatesThePanesOfThisLibrary) {
    // Qt widgets cannot be made before the application object exists.
    formstest::application();
    installPanes();
    struct Case {
        dbeditor::PaneKind kind;
        IID iid;
    };
    // Each kind is paired with the interface of its own pane, so two creators that were swapped
    // would fail the request below.
    const Case cases[] = {{dbeditor::PaneKind::experiment, _experimentPane::uuid},
                          {dbeditor::PaneKind::project, _projectPane::uuid},
                          {dbeditor::PaneKind::rawMRS, _rawMRSPane::uuid},
                          {dbeditor::PaneKind::analysis, _analysisPane::uuid},
                          {dbeditor::PaneKind::spectrum, _spectrumPane::uuid}};
    for (const auto& c : cases) {
        com::ComPtr<IUnknown> pane;
        // The result is stored as IUnknown although another interface is requested, which works
        // because every COM interface derives from it.
        ASSERT_EQ(
            dbeditor::createPane(c.kind, nullptr, c.iid, reinterpret_cast<void**>(pane.put())),
            S_OK);
        // A container handles the pane as a forms control, so it has to answer for that interface
        // too.
        com::ComPtr<forms::IControl> control;
        EXPECT_EQ(pane.query(control), S_OK);
    }
}

} // namespace
