/*
 * Drives a small sample control through the host that sites it and checks its members, events,
 * stored properties, lifetime and error reporting. Calls go from a client through the dispatch
 * interface into the control's guarded members and, for AskToChange, out again through the
 * Changing event to a connected sink. The control logs its notifications in one list for the
 * process, which the fixture empties before a test starts and the tests read back. The last test
 * is about the application object: it lets errors escape from slots and from a paint and reads the
 * message boxes that result.
 */
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EventSink.h"
#include "platform/forms/Application.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The description is named through a macro because two headers work from it in turn, first
// IdlDeclare.h and then IdlTable.h. The #undef after each leaves the name free for the next block.
#define COM_IDL_FILE "platform/forms/tests/SampleControl.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE
#define COM_IDL_FILE "platform/forms/tests/SampleControl.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

namespace {

// A function-local static, made on first use, so the fixture and the controls reach the same list
// without either owning it. It outlives the controls of the tests, which lets a control still log
// Terminate while it is going away.
std::vector<std::string>& notifications() {
    static std::vector<std::string> seen;
    return seen;
}

// A control as the suite's controls are written: a child widget, members behind guarded, an event
// whose answer comes back through its by-reference arguments, the notifications logged.
class SampleControl
    : public forms::Control<SampleControl, ISampleControl, COCLASS_SampleControl, DSampleEvents> {
public:
    // One lock for the whole class. The lifetime tests read its count to tell whether a control is
    // still there: 1 while one exists, 0 after the last has gone.
    static com::ModuleLock& moduleLock() {
        static com::ModuleLock lock;
        return lock;
    }

    // widget() can be called here because the Control base is constructed before the members.
    SampleControl() : m_label(new QLabel(&widget())) {} // a child of the widget

    // The body runs inside guarded, which answers for it: once the widget has gone the caller gets
    // RPC_E_DISCONNECTED as the return value, as ClientOutlivingTheWidgetIsDisconnected checks.
    HRESULT get_Caption(BSTR* pVal) override {
        return guarded([&] {
            *pVal = com::Bstr(m_caption).detach();
            return S_OK;
        });
    }
    HRESULT put_Caption(BSTR newVal) override {
        return guarded([&] {
            setCaption(com::toUtf8(newVal));
            return S_OK;
        });
    }
    // The tests use the single argument in two ways: 21 must give 42, and a call by name without
    // it is the fault that a timer's slot raises in the last test.
    HRESULT Twice(LONG value, LONG* result) override {
        return guarded([&] {
            *result = 2 * value;
            return S_OK;
        });
    }
    // Offers a copy of the proposed text to the handlers of Changing by reference, then takes over
    // whatever text they left unless they set cancel. The result is the caption in force
    // afterwards: if it is "edited" and a handler answers "ignored" with cancel set, the caller
    // gets "edited".
    HRESULT AskToChange(BSTR proposed, BSTR* result) override {
        return guarded([&] {
            BSTR text = com::Bstr::copyOf(proposed).detach();
            VARIANT_BOOL cancel = VARIANT_FALSE;
            const HRESULT hr = raise<DSampleEvents>().Changing(&text, &cancel);
            // The string gets its owner back before hr is checked: com::check throws on a failure,
            // and a raw BSTR would then leak.
            const com::Bstr answered = com::Bstr::attach(text);
            com::check(hr);
            if (!cancel)
                setCaption(answered.str());
            *result = com::Bstr(m_caption).detach();
            return S_OK;
        });
    }
    // displayName is the name under which the control was added to its host, so a control added as
    // "Sample1" answers "Sample1".
    HRESULT get_AmbientName(BSTR* pVal) override {
        return guarded([&] {
            *pVal = com::Bstr(ambient().displayName).detach();
            return S_OK;
        });
    }

protected:
    void Initialize() override { notifications().push_back("Initialize"); }
    // Runs for a control that starts with nothing stored. The "new" set here has to stay the same
    // as the default in ReadProperties and WriteProperties, or an unchanged caption would come
    // back as a different one.
    void InitProperties() override {
        notifications().push_back("InitProperties");
        setCaption("new");
    }
    // The call is logged before anything can fail. A bag that contains "Broken" makes it throw
    // error 380, which is how a test gets a control that fails while it is being sited.
    void ReadProperties(const ui::PropertyBag& bag) override {
        notifications().push_back("ReadProperties");
        if (bag.contains("Broken"))
            throw vb::Error(380);
        setCaption(bag.ReadProperty("Caption", com::Variant("new")).toString());
    }
    void WriteProperties(ui::PropertyBag& bag) override {
        notifications().push_back("WriteProperties");
        // Passing the default along with the value keeps an unchanged caption out of the bag;
        // ReadProperties then falls back to the same "new".
        bag.WriteProperty("Caption", com::Variant(m_caption), com::Variant("new"));
    }
    void Resize() override { notifications().push_back("Resize"); }
    void Terminate() override { notifications().push_back("Terminate"); }

private:
    // Both the stored string and the label change here and nowhere else, so what get_Caption
    // returns and what the label shows stay equal.
    void setCaption(std::string caption) {
        m_caption = std::move(caption);
        m_label->setText(QString::fromStdString(m_caption));
    }

    std::string m_caption;
    QLabel* m_label; // owned by the widget
};

const std::string sampleClsid = com::toString(CLSID_SampleControl);

// WithApplication has to be the first base: m_form is a QWidget, and Qt needs its application
// object before any widget is constructed.
class ControlTest : public formstest::WithApplication, public ::testing::Test {
protected:
    // The list lasts for the whole process, so entries left by an earlier test would otherwise
    // spoil the counts and orders checked here.
    ControlTest() { notifications().clear(); }

    // host.add finds the control by its class id through this registration, which is a member so
    // that it is held for the length of a test.
    forms::ClassRegistration m_class = forms::ClassRegistration::of<SampleControl>();
    QWidget m_form;
};

TEST_F(ControlTest, HostCallsMembersByNameAndReadsEventAnswers) {
    forms::ControlHost host(m_form);
    IDispatch* sample = host.add(sampleClsid, "Sample1").dispatch();
    // The property is written as "caption" and read as "Caption": members are looked up by name
    // without regard to case.
    com::putProperty(sample, "caption", com::Variant("first"));
    EXPECT_EQ(com::getProperty(sample, "Caption").toString(), "first");
    const com::Variant twice[] = {com::Variant(LONG(21))};
    EXPECT_EQ(com::callMethod(sample, "Twice", twice).toLong(), 42);

    struct Case {
        const char* answer;
        bool cancel;
        const char* expected;
    };
    // The rows depend on their order, because both passes use the same control. The first sets the
    // caption to "edited"; the second cancels, so its answer "ignored" is dropped and "edited"
    // must still be there.
    const Case cases[] = {{"edited", false, "edited"}, {"ignored", true, "edited"}};
    for (const auto& c : cases) {
        // The sink and its connection are made anew in each pass, since the handler refers to the
        // case of that pass.
        auto sink = com::EventSink::create(DSampleEvents::info());
        sink->on("Changing", [&](com::EventArgs& args) {
            EXPECT_EQ(args[0].toString(), "proposed");
            // Answers go back by argument position, as Changing declares them: 0 is the text, 1
            // the cancel flag.
            args.answer(0, com::Variant(c.answer));
            args.answer(1, com::Variant(c.cancel));
        });
        const com::Connection connection = sink->advise(sample);
        const com::Variant proposed[] = {com::Variant("proposed")};
        EXPECT_EQ(com::callMethod(sample, "AskToChange", proposed).toString(), c.expected);
    }
}

TEST_F(ControlTest, ClassIsFoundByItsProgIdAndGetsItsNameAsAmbient) {
    const testsupport::ScopedRegistry registry;
    // A ProgID leads to its class through its CLSID subkey, which holds the class id as text. With
    // that written, host.add can take "Sample.Control" in place of the id.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "Sample.Control\\CLSID", KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key, "", sampleClsid), ERROR_SUCCESS);
    RegCloseKey(key);

    forms::ControlHost host(m_form);
    forms::ControlSite& site = host.add("Sample.Control", "Sample1");
    EXPECT_EQ(com::getProperty(site.dispatch(), "AmbientName").toString(), "Sample1");
    EXPECT_EQ(site.widget()->parent(), &m_form);
    EXPECT_EQ(host.control("SAMPLE1"), site.dispatch());
    // The name is already taken by "Sample1", since control names are compared without regard to
    // case.
    EXPECT_THROW(host.add("Sample.Control", "sample1"), com::Error);
}

TEST_F(ControlTest, NotificationsArriveInTheirOrder) {
    {
        forms::ControlHost host(m_form);
        forms::ControlSite& site = host.add(sampleClsid, "Sample1");
        // Siting may already have caused a Resize, so the count is taken first and setBounds must
        // add exactly one to it.
        const auto resizes = std::count(notifications().begin(), notifications().end(), "Resize");
        site.setBounds({0, 0, 1500, 750});
        EXPECT_EQ(std::count(notifications().begin(), notifications().end(), "Resize"),
                  resizes + 1);
        host.writeProperties();
    }
    // Read only after the block has ended, because the end of the host is what brings Terminate.
    std::vector<std::string> seen = notifications();
    // How many Resize entries siting causes is left open, so they are taken out before the order
    // is compared.
    std::erase(seen, "Resize");
    const std::vector<std::string> expected{"Initialize", "InitProperties", "WriteProperties",
                                            "Terminate"};
    EXPECT_EQ(seen, expected);
}

TEST_F(ControlTest, PropertiesComeBackFromTheHostsFile) {
    // Declared outside the block so that the text outlives the first host and can fill the second
    // one.
    std::string text;
    {
        forms::ControlHost host(m_form);
        host.add(sampleClsid, "Sample1");
        host.add(sampleClsid, "Sample2");
        com::putProperty(host.control("Sample1"), "Caption", com::Variant("kept"));
        host.writeProperties();
        EXPECT_FALSE(host.properties().find("Sample2")->contains("Caption")); // the default
        text = host.properties().text();
    }
    forms::ControlHost host(m_form, {}, ui::PropertyFile::parse(text));
    host.add(sampleClsid, "Sample1");
    host.add(sampleClsid, "Sample2");
    EXPECT_EQ(com::getProperty(host.control("Sample1"), "Caption").toString(), "kept");
    EXPECT_EQ(com::getProperty(host.control("Sample2"), "Caption").toString(), "new");
    // Both controls are given their bags to read, even Sample2, for which no caption was stored.
    EXPECT_EQ(std::count(notifications().begin(), notifications().end(), "ReadProperties"), 2);
}

// The widget goes while the host and a client still hold on to the control. The client's reference
// stays usable, but calls through it must fail with RPC_E_DISCONNECTED.
TEST_F(ControlTest, ClientOutlivingTheWidgetIsDisconnected) {
    auto form = std::make_unique<QWidget>();
    forms::ControlHost host(*form);
    const com::ComPtr<IDispatch> held(host.add(sampleClsid, "Sample1").dispatch());
    form.reset(); // the parent deletes the control's widget
    EXPECT_EQ(notifications().back(), "Terminate");
    try {
        com::getProperty(held.get(), "Caption");
        FAIL() << "a call on a control without widget succeeded";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), forms::RPC_E_DISCONNECTED);
    }
    BSTR caption = nullptr;
    // A direct call skips the lookup by name and must report the same code, as its return value
    // instead of an exception.
    EXPECT_EQ(static_cast<ISampleControl*>(held.get())->get_Caption(&caption),
              forms::RPC_E_DISCONNECTED);
}

TEST_F(ControlTest, LastClientLetsAnUnsitedControlGo) {
    auto control = SampleControl::create();
    // A QPointer turns null when its widget is deleted, so it can be asked after the control has
    // gone.
    const QPointer<QWidget> widget = control->Widget();
    EXPECT_EQ(SampleControl::moduleLock().count(), 1);
    control = nullptr;
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(SampleControl::moduleLock().count(), 0);
    EXPECT_EQ(notifications().back(), "Terminate");
}

TEST_F(ControlTest, SitedControlLivesWhileItsSiteHoldsIt) {
    forms::ControlHost host(m_form);
    QPointer<QWidget> widget;
    {
        auto control = SampleControl::create();
        widget = control->Widget();
        host.add(control->unknown(), "Sample1");
    }
    // The local reference ended with the block, so the site alone now keeps the control and its
    // widget.
    EXPECT_FALSE(widget.isNull());
    host.remove("sample1");
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(SampleControl::moduleLock().count(), 0);
}

TEST_F(ControlTest, ControlThatFailsToSiteGoesWithItsWidget) {
    ui::PropertyFile file;
    file.bag("Sample1").WriteProperty("Broken", com::Variant(true));
    forms::ControlHost host(m_form, {}, file);
    try {
        host.add(sampleClsid, "Sample1");
        FAIL() << "a failing ReadProperties was not passed on";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), 380);
    }
    EXPECT_EQ(host.find("Sample1"), nullptr);
    // A form without children shows that the widget of the failed control was deleted and not
    // merely left out of the host's list.
    EXPECT_TRUE(m_form.children().isEmpty());
    EXPECT_EQ(SampleControl::moduleLock().count(), 0);
    EXPECT_EQ(notifications().back(), "Terminate");
}

} // namespace

// The programs' application object: a call fault raised in a slot (a call by a name the control
// lacks) is shown as a run-time error instead of ending the program, which goes on handling
// events; an error raised while painting is shown after the paint, once.
TEST_F(ControlTest, AnErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
    // Holds only when VELTRO_FORMS_TEST_APPLICATION is defined for the test program; with a plain
    // QApplication the errors below would not be turned into boxes.
    ASSERT_NE(dynamic_cast<forms::Application*>(QCoreApplication::instance()), nullptr);
    const auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    forms::ControlHost host(m_form);
    IDispatch* sample = host.add(sampleClsid, "Sample1").dispatch();

    // The slots run from the event loop. (An error unwinding through Qt's own key or mouse
    // handling leaks a guard of a few bytes that Qt's frames never free, which the leak checker
    // would count; the program loses those bytes and goes on.)
    QPushButton faulty("faulty", &m_form);
    QObject::connect(
        &faulty, &QPushButton::clicked, &m_form, [sample] { com::callMethod(sample, "Chemid"); },
        Qt::QueuedConnection);
    int sound = 0;
    QPushButton next("next", &m_form);
    QObject::connect(
        &next, &QPushButton::clicked, &m_form, [&sound] { ++sound; }, Qt::QueuedConnection);
    m_form.show();
    faulty.click();
    next.click();
    // Both clicks have only queued their slots. They run here in that order, so sound becoming 1
    // proves that events were still handled after the fault.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].caption, "forms_tests");
    EXPECT_EQ(boxes->questions()[0].text.rfind("Run-time error '", 0), 0u);
    EXPECT_NE(boxes->questions()[0].text.find("Unknown name"), std::string::npos)
        << boxes->questions()[0].text;
    EXPECT_EQ(sound, 1);

    // A timer's slot throws inside a loop, which runs on to its end.
    QEventLoop loop;
    QTimer::singleShot(0, [sample] { com::callMethod(sample, "Twice"); }); // too few arguments
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    // exec() returns 0 because quit() ended the loop; the error of the earlier timer neither broke
    // it off nor changed its result.
    EXPECT_EQ(loop.exec(), 0);
    ASSERT_EQ(boxes->questions().size(), 2u);
    EXPECT_EQ(boxes->questions()[1].text.rfind("Run-time error '", 0), 0u);

    // A paint that throws every time: one box, after the paint.
    class FailingPaint : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override { throw vb::Error(6666, "Invalid index"); }
    } failing;
    failing.resize(40, 40);
    failing.show();
    failing.repaint();
    failing.repaint();
    // repaint() paints at once, so the paint has already thrown more than once, yet the count is
    // still 2: the box waits until the event loop runs.
    EXPECT_EQ(boxes->questions().size(), 2u);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // One more box, not one for each failed paint.
    ASSERT_EQ(boxes->questions().size(), 3u);
    EXPECT_EQ(boxes->questions()[2].text, "Run-time error '6666':\n\nInvalid index");
}
