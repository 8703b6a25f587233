// The export command's forms: frmInstrumentInfo and frmSourceInfo forward their boxes and
// buttons to their models (Cancel and Escape, Next, each format button, the close button), and
// frmExp runs the whole command through them and closes at its end.
#include "analysis/export/ExportCommand.h"
#include "analysis/export/frmExp.h"
#include "analysis/export/frmInstrumentInfo.h"
#include "analysis/export/frmSourceInfo.h"
#include "analysis/export/tests/ExportFixture.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/TRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using namespace exportcmd;

using formstest::child;
using formstest::grab;

// The form shown now, by name.
QWidget* shownForm(const char* name) {
    // Hidden forms are passed over, so a form that was closed but not yet deleted is not mistaken
    // for the one on screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QString::fromUtf8(name))
            return w;
    return nullptr;
}

// Runs the act on the named form from the event loop once the form is shown; gives up, failing,
// when the form has not come after many turns of the loop.
void whenShown(const char* name, std::function<void(QWidget&)> act, int turns = 100000) {
    // Each look is a zero timer that arms the next one, so the loop keeps turning between looks,
    // also when it is the nested loop of a modal form. With turns at 2 there are three looks, at
    // 2, 1 and 0, before the failure. The name is kept as a bare pointer, so it must outlive the
    // timers; the callers pass literals.
    QTimer::singleShot(0, [name, act = std::move(act), turns] {
        if (QWidget* form = shownForm(name))
            act(*form);
        else if (turns > 0)
            whenShown(name, act, turns - 1);
        else
            ADD_FAILURE() << name << " was not shown";
    });
}

class ExportFormsTest : public formstest::WithApplication, public ::testing::Test {};

TEST_F(ExportFormsTest, InstrumentInfoForwardsItsBoxesAndButtons) {
    InstrumentInfoModel model;
    // The model starts in StateExit, so the empty cancelstate checked below can come only from the
    // Next button.
    model.Pram(NotSet, NotSet, StateExit);
    {
        frmInstrumentInfo form(model);
        EXPECT_EQ(form.windowTitle(), "Instrument Information ");
        EXPECT_EQ(form.txtInstitution().text(), NotSet);
        EXPECT_EQ(form.txtModel().text(), NotSet);
        form.show();
        grab(form, "frmInstrumentInfo");
        form.txtInstitution().setText("Lab");
        form.txtModel().setText("VEZO 1");
        child<QPushButton>(form, "cmdNext").click();
        EXPECT_FALSE(form.isVisible());
    }
    // The form is already destroyed here, so the values read are those the model holds itself.
    std::string institution, instrument;
    model.results(institution, instrument);
    EXPECT_EQ(institution, "Lab");
    EXPECT_EQ(instrument, "VEZO 1");
    EXPECT_EQ(model.cancelstate(), "");

    // Escape and the Cancel button must end alike. Each round has its own model, so the second
    // cannot pass on the state of the first.
    for (const bool byEscape : {false, true}) {
        InstrumentInfoModel cancelled;
        frmInstrumentInfo form(cancelled);
        form.show();
        if (byEscape)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            child<QPushButton>(form, "cmdCancel").click();
        EXPECT_FALSE(form.isVisible()) << byEscape;
        EXPECT_EQ(cancelled.cancelstate(), StateExit) << byEscape;
    }
}

TEST_F(ExportFormsTest, SourceInfoTakesItsResultFromItsButtons) {
    struct Case {
        const char* button; // null: the close button
        const char* state;
    };
    // The close button has no object name to look up, so a null stands for it; it must give the
    // same state as Cancel.
    const Case cases[] = {{"cmdCancel", StateExit},
                          {"cmdVamas", StateVamas},
                          {"cmdExcel", StateExcel},
                          {"cmdFakedata", StateFakedata},
                          {nullptr, StateExit}};
    // A new model and form for each button keep one choice from leaking into the next.
    for (const Case& c : cases) {
        SourceInfoModel model;
        model.prams(StateExit, "Demo", "Oxide", "Sample: wafer");
        frmSourceInfo form(model);
        form.show();
        if (!c.button) {
            form.close();
        } else {
            child<QPushButton>(form, c.button).click();
        }
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(model.FormatState(), c.state) << (c.button ? c.button : "close");
    }

    SourceInfoModel model;
    model.prams(StateExit, "Demo", "Oxide", "Sample: wafer");
    frmSourceInfo form(model);
    EXPECT_EQ(form.windowTitle(), "Review Source Information - EXPORTER");
    EXPECT_EQ(form.txtSourcePrj().text(), "Demo");
    EXPECT_TRUE(form.txtSourcePrj().isReadOnly());
    EXPECT_EQ(form.txtSourceExp().text(), "Oxide");
    EXPECT_EQ(form.txtSourceDesc().text(), "Sample: wafer");
    EXPECT_TRUE(form.optRegAll(0).isChecked());
    EXPECT_TRUE(form.optRegAll(1).isEnabled());
    form.show();
    grab(form, "frmSourceInfo");
    // No button is pressed after these edits: the boxes and the option buttons must write to the
    // model at once.
    form.txtSourceExp().setText("Edited");
    form.txtSourceDesc().setText("dry");
    form.optRegAll(1).click();
    EXPECT_EQ(model.experiment, "Edited");
    EXPECT_EQ(model.description, "dry");
    EXPECT_FALSE(model.allRegions);
    // Going back to the first option shows that the choice is followed in both directions.
    form.optRegAll(0).click();
    EXPECT_TRUE(model.allRegions);
}

// WithApplication is listed first, so it is built before the server fixture and destroyed after
// it.
class ExportWindowTest : public formstest::WithApplication,
                         public exporttest::ReductionServerTest {};

TEST_F(ExportWindowTest, ParametersRunsTheCommandThroughTheFormsAndCloses) {
    // The key is opened before the command runs; the same object reads the institution back from
    // it at the end.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(ConfigurationKey, true));
    const testsupport::TempDir files;
    const auto path = files / "out.vms";
    // Both answers must be queued before Parameters runs: the file name for the output, then Ok
    // for a message box. TearDown fails the test on any box left without a script.
    m_boxes->pushFile(path.string());
    m_boxes->push(ui::Answer::Ok);

    // A QPointer turns null when its object is deleted, which is how the last check sees that the
    // form is gone.
    QPointer<frmExp> form = &forms::load<frmExp>();
    EXPECT_EQ(form->windowTitle(), "Export");
    EXPECT_EQ(form->lblMessage().text(), "");
    forms::showModeless(*form);
    grab(*form, "frmExp");

    std::vector<std::string> seen;
    // Both handlers are set up before Parameters, because that call returns only after the forms
    // have been answered. The second one keeps looking while the first form is still open.
    whenShown("frmInstrumentInfo", [&](QWidget& info) {
        seen.push_back("instrument");
        child<QLineEdit>(info, "txtInstitution").setText("Lab");
        child<QLineEdit>(info, "txtModel").setText("VEZO 1");
        grab(info, "frmInstrumentInfo_modal");
        child<QPushButton>(info, "cmdNext").click();
    });
    whenShown("frmSourceInfo", [&](QWidget& source) {
        // The order of the entries in seen proves that the instrument form came before the source
        // form.
        seen.push_back("source");
        child<QLineEdit>(source, "txtSourceExp").setText("Edited");
        grab(source, "frmSourceInfo_modal");
        child<QPushButton>(source, "cmdVamas").click();
    });
    exporttest::DatasetFields fields;
    const auto doc = document({fields});
    // The three texts are the project, the experiment and the description. The experiment is
    // edited in the source form, so the file must hold "Edited" and not "Oxide", while "annealed"
    // passes through untouched.
    form->Parameters(doc.get(), "Demo", "Oxide", "annealed");

    EXPECT_EQ(seen, (std::vector<std::string>{"instrument", "source"}));
    const auto lines = exporttest::readLines(path);
    // An ASSERT, since the lines below are read by index up to 7 and a short file would be read
    // past its end.
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Lab");
    EXPECT_EQ(lines[4], "Edited");
    EXPECT_EQ(lines[7], "annealed");
    EXPECT_EQ(m_boxes->questions().back().text, SuccessMessage);
    EXPECT_EQ(registry.ReadString(InstitutionValue), "Lab");
    // The form is deleted through a deferred delete, so the pointer is checked after those have
    // been carried out.
    formstest::deleteDeferred();
    EXPECT_TRUE(form.isNull());
}

} // namespace
