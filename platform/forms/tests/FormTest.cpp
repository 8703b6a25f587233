/*
 * Checks how forms are shown, waited for, refused and unloaded, using a dialog that records why it
 * was asked to close and can say no. A test that blocks in a modal or wait loop first queues the
 * work that will end it, because no line after the call runs until then. Loaded forms are entered
 * in one collection for the process, so the fixture unloads what a test leaves there and carries
 * out the pending deletions.
 */
#include "platform/forms/Form.h"

#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/vb/Error.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A form that refuses to close while it is busy and records why it was asked.
class frmSample : public forms::Form<QDialog> {
public:
    // The name is what IsFormLoaded looks for, so a test with several forms of this class gives
    // them different ones.
    explicit frmSample(const char* name = "frmSample", QWidget* parent = nullptr)
        : Form(name, parent) {}

    bool busy = false;
    std::vector<forms::UnloadMode> asked;
    int unloads = 0;

protected:
    // Returning true refuses the close. The reason is recorded first, so refused attempts appear
    // in asked as well.
    bool QueryUnload(forms::UnloadMode mode) override {
        asked.push_back(mode);
        return busy;
    }
    // Returning false lets the unload go on. The counter shows that a close refused in QueryUnload
    // does not get this far.
    bool Unload() override {
        ++unloads;
        return false;
    }
};

class frmMain : public forms::Form<QMainWindow> {
public:
    frmMain() : Form("frmMain") {}
};

// Runs work from the event loop of whatever wait comes next.
void soon(std::function<void()> work) {
    QTimer::singleShot(0, formstest::application().instance(), std::move(work));
}

class FormTest : public formstest::WithApplication, public ::testing::Test {
protected:
    // Forms local to a test have gone by now, so this deals with those the collection owns. Their
    // deletion is deferred, and the second call carries it out before the next test.
    ~FormTest() override {
        forms::Forms::unloadAll();
        formstest::deleteDeferred();
    }
};

TEST_F(FormTest, ModalFormBlocksUntilItIsHiddenAndKnowsItsOwner) {
    frmMain owner;
    forms::showModeless(owner);
    frmSample form;
    std::optional<Qt::WindowModality> modality;
    // These checks have to run inside the modal loop, and hide() is what ends it; without this
    // queued work showModal would not return.
    soon([&] {
        modality = form.windowModality();
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        form.hide();
    });
    forms::showModal(form, &owner);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.owner(), &owner);
    EXPECT_EQ(form.windowHandle()->transientParent(), owner.windowHandle());
    EXPECT_TRUE(form.loaded()); // hidden, not unloaded
}

TEST_F(FormTest, ModelessFormReturnsAtOnce) {
    frmSample form;
    forms::showModeless(form);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    EXPECT_THROW(forms::showModal(form), vb::Error); // already shown modeless
}

TEST_F(FormTest, WaitLoopKeepsEventsFlowingUntilTheFormCloses) {
    frmSample form;
    frmSample other("frmOther");
    forms::showModeless(other);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3)
            form.unload();
    });
    timer.start(0);
    forms::showAndWait(form);
    // The third tick unloads the form, and the absence of a fourth shows that the wait ended with
    // it, although another form is still open.
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(form.loaded());
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(form.asked, std::vector<forms::UnloadMode>{forms::UnloadMode::FormCode});
}

TEST_F(FormTest, WaitEndsWhenTheFormIsDeleted) {
    auto form = std::make_unique<frmSample>();
    soon([&] { form.reset(); });
    forms::showAndWait(*form);
    EXPECT_FALSE(form);
}

TEST_F(FormTest, FormOfTheCollectionIsDeletedAfterItsUnload) {
    auto& form = forms::load<frmSample>();
    soon([&] { form.unload(); });
    // After the wait the form may already be deleted, so the reference is not used again and only
    // the QPointer is asked.
    const QPointer<frmSample> watch(&form);
    forms::showAndWait(form);
    formstest::deleteDeferred();
    EXPECT_TRUE(watch.isNull()); // a loaded form belongs to the collection until its unload
}

TEST_F(FormTest, FormRefusesToCloseWhenItSaysSo) {
    struct Case {
        bool byUser;
        forms::UnloadMode mode;
    };
    // The way of closing decides the reason given: close() stands for the user and reports
    // FormControlMenu, unload() is a call from code and reports FormCode.
    const Case cases[] = {{true, forms::UnloadMode::FormControlMenu},
                          {false, forms::UnloadMode::FormCode}};
    for (const auto& c : cases) {
        frmSample form;
        forms::showModeless(form);
        form.busy = true;
        const bool closed = c.byUser ? form.close() : form.unload();
        EXPECT_FALSE(closed);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(forms::IsFormLoaded("frmSample"));
        EXPECT_EQ(form.asked, std::vector<forms::UnloadMode>{c.mode});
        EXPECT_EQ(form.unloads, 0);
        form.busy = false;
        EXPECT_TRUE(c.byUser ? form.close() : form.unload());
        EXPECT_EQ(form.unloads, 1);
        EXPECT_FALSE(forms::IsFormLoaded("frmSample"));
    }
}

// On its own, QDialog answers Escape by hiding without a close event. Here the key has to go
// through QueryUnload, so a busy form stays open.
TEST_F(FormTest, EscapeClosesADialogThroughItsQueryUnload) {
    frmSample form;
    forms::showModeless(form);
    form.busy = true;
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.asked, std::vector<forms::UnloadMode>{forms::UnloadMode::FormControlMenu});
}

TEST_F(FormTest, FormsAreFoundWithoutRegardToCaseAndUnloadedTogether) {
    frmMain main;
    frmSample busy("frmBusy");
    frmSample idle("frmIdle");
    busy.busy = true;
    EXPECT_TRUE(forms::IsFormLoaded("FRMMAIN"));
    EXPECT_TRUE(forms::IsFormLoaded("frmbusy"));
    EXPECT_FALSE(forms::IsFormLoaded("frmOther"));
    // Forms are in the collection from their construction, without having been shown, and in the
    // order in which they were made.
    EXPECT_EQ(forms::Forms::all(), (std::vector<QWidget*>{&main, &busy, &idle}));

    // The refusing form stands between the other two, and both of those go, so a refusal makes the
    // result false but does not stop the pass.
    EXPECT_FALSE(forms::Forms::unloadAll());
    EXPECT_EQ(forms::Forms::all(), std::vector<QWidget*>{&busy});
    EXPECT_EQ(idle.asked, std::vector<forms::UnloadMode>{forms::UnloadMode::FormCode});

    forms::showModeless(idle); // shown again: loaded again
    EXPECT_TRUE(forms::IsFormLoaded("frmIdle"));
    busy.busy = false;
    EXPECT_TRUE(forms::Forms::unloadAll());
    EXPECT_EQ(forms::Forms::count(), 0u);
}

} // namespace
