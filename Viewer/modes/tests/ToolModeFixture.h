// What the tests of the single-dataset tool modes share: the marking modes' view with the sample
// project, where each tool kit a mode makes is a recorder of its calls; and the view with its own
// dispatcher and the real tool kit, where the tools are picked on the view's tool bar.
#pragma once

#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ToolParameters.h"
#include "Viewer/modes/tests/MarkingModeFixture.h"
#include "Viewer/tests/FakeDispatch.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/uiqt/QtToolBar.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tooltest {

using markingtest::get;
using markingtest::Object;
using markingtest::objectOf;
using viewertest::FakeDispatch;

inline bool same(IDispatch* a, IDispatch* b) {
    return com::identity(a) == com::identity(b);
}

inline viewer::ToolParameters& form() {
    return viewer::toolParameters();
}
inline bool formLoaded() {
    return viewer::IsFormLoaded("frmToolParameters");
}

// A tool kit made is a new recorder: its calls are logged as "Execute" or "Keydown 121 0", and
// its marker hooks answer hooksAnswer.
class ToolModeTest : public markingtest::MarkingModeTest {
protected:
    ToolModeTest() {
        auto& maker = viewer::viewerState().newGraphObject;
        maker = [this, previous = maker](const std::string& name) -> com::ComPtr<IDispatch> {
            if (name != "ToolKit")
                return previous(name);
            auto kit =
                FakeDispatch::create({"ChartObj", "ViewCtl", "SpecDoc", "Gmode", "PopDualMode"});
            for (const char* member :
                 {"Execute", "Keydown", "CheckForDrag", "UpdateMarkers", "ResetMarkers"})
                kit->addMethod(member, [this, member](std::vector<com::Variant>& args) {
                    std::string entry = member;
                    for (const auto& arg : args)
                        entry += " " + arg.toString();
                    calls.push_back(entry);
                    return com::Variant(hooksAnswer);
                });
            kits.push_back(kit);
            return com::ComPtr<IDispatch>(kit.get());
        };
    }

    // The mode made and given the chart, the document and the view as the dispatcher gives them.
    void make(const char* className) {
        m_mode = viewer::NewGraphObject(className);
        com::putProperty(m_mode.get(), "ChartObj", get(view(), "miGSControl"));
        com::putProperty(m_mode.get(), "SpecDoc", com::Variant(doc().get()));
        com::putProperty(m_mode.get(), "ViewCtl", com::Variant(view()));
    }
    bool enter(const char* member, int16_t shoFrm, bool newsetup = true) {
        const std::array<com::Variant, 2> args{com::Variant(SHORT(shoFrm)), com::Variant(newsetup)};
        return com::callMethod(m_mode.get(), member, args).toBool();
    }
    void noCurrentDataset() {
        com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(nullptr)));
    }
    int executed() const { return static_cast<int>(std::ranges::count(calls, "Execute")); }
    QMenu& menu() { return dynamic_cast<QMenu&>(m_view->mnuSetSpecs()); }

    std::vector<com::ComPtr<FakeDispatch>> kits;
    std::vector<std::string> calls;
    bool hooksAnswer = false;
};

// The view with the sample project, C 1s current, and the dispatcher it makes itself.
class ToolDispatcherTest : public viewctltest::ViewCtlTest {
protected:
    ToolDispatcherTest() {
        site();
        loadSample();
        for (const Object& spectrum : spectra())
            if (get(spectrum.get(), "Name").toString() == "C 1s")
                com::putProperty(view(), "CSpectrum", com::Variant(spectrum.get()));
        paint();
    }
    // A click on a tool of the view's bar, as the user makes it.
    void click(const char* tool) {
        auto& bar = static_cast<ui::QtToolBar&>(m_view->ActiveBar1());
        bar.action(bar.Tools(tool)).trigger();
    }
    bool checked(const char* tool) { return m_view->ActiveBar1().Tools(tool).Checked(); }
    Object current() { return objectOf(get(view(), "CSpectrum")); }
    // The tools band opened and the tool picked with the set-up form shown.
    void pick(const char* tool) {
        click("mnuToolM");
        if (!checked("mnuShoSetUp"))
            click("mnuShoSetUp");
        click(tool);
    }
    // Then "&Do It" pressed.
    void pickAndDoIt(const char* tool) {
        pick(tool);
        ASSERT_TRUE(formLoaded());
        EXPECT_TRUE(form().Visible());
        form().cmdExecute.fire();
    }
};

} // namespace tooltest
