// The view's pop-up menus as the user meets them: the series menu that a right press opens in the
// zoom mode, and the two-spectrum menu of the add mode, whose items the tool engine acts on.
#include "Viewer/modes/ToolParameters.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/uiqt/QtToolBar.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace popupmenustest {

using namespace viewctltest;

// Runs step on the next modal window once its event loop runs.
void answerNextModal(std::function<void(QWidget&)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget())
            step(*modal);
        else
            answerNextModal(std::move(step));
    });
}

// Pictures of an open menu and of the screen under it into $VELTRO_GRAB_DIR, for a look.
void look(QWidget& menu, const char* name) {
    formstest::grab(menu, name);
    const char* folder = std::getenv("VELTRO_GRAB_DIR");
    if (folder)
        QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (folder && screen)
        screen->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + "-screen.png");
}

std::string textOf(IDispatch* object, const char* name) {
    return com::getProperty(object, name).toString();
}

class PopupMenusTest : public ViewCtlTest {
protected:
    PopupMenusTest() {
        site();
        loadSample();
        select("C 1s");
        paint();
    }
    // The view, and with it its modes and their tool engines, goes before the library's tool
    // form that an engine listens to (the state's reset drops the form).
    ~PopupMenusTest() override {
        m_connection = {};
        m_host.reset();
    }

    static ui::QtPopupMenu& shown(ui::PopupMenu& menu) {
        return dynamic_cast<ui::QtPopupMenu&>(menu);
    }
    static std::vector<std::string> captions(const ui::PopupMenu& menu) {
        std::vector<std::string> texts;
        for (int16_t i = 0; i < menu.Count(); ++i)
            texts.push_back(menu.Item(i).Caption());
        return texts;
    }

    void select(const std::string& name) {
        com::putProperty(view(), "CSpectrum", com::Variant(named(name).get()));
    }
    Object named(const std::string& name) {
        for (const Object& spectrum : spectra())
            if (textOf(spectrum.get(), "Name") == name)
                return spectrum;
        return {};
    }

    // A right press on the chart at the middle of its plot area; on a spectrum the chart also
    // reports the click on its series.
    void rightPress(bool onSeries = false) {
        const chart::Rect& plot = graph().ChartRect;
        const int32_t x = (plot.Left + plot.Right) / 2;
        const int32_t y = (plot.Top + plot.Bottom) / 2;
        graph().MouseX = x;
        graph().MouseY = y;
        graph().OnMouseDown.fire(chart::mbRight, 0, x, y);
        if (onSeries)
            graph().OnClickSeries.fire(0, 10, chart::mbRight, 0, x, y);
    }
    // A click on a tool of the view's bar, as the user makes it.
    void click(const char* tool) {
        auto& bar = static_cast<ui::QtToolBar&>(m_view->ActiveBar1());
        bar.action(bar.Tools(tool)).trigger();
    }

    // A third dataset "Other" in the document, with its chart objects.
    void addOther() {
        constexpr LONG points = 11;
        com::SafeArray data(VT_I4, 0, points);
        {
            com::SafeArrayData<LONG> values(data.get());
            for (LONG i = 0; i < points; ++i)
                values[std::size_t(i)] = 100 + 10 * i;
        }
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        SAFEARRAY* array = data.get();
        com::ComPtr<ISpectrumDataset> s;
        com::check(engine->CreateSpectrumDataset(280.0, 1.0, points, 1, 10, 1,
                                                 com::Bstr("test").get(), &array, s.put()));
        com::check(s->put_Name(com::Bstr("Other").get()));
        com::check(s->put_Region(com::Bstr("Other").get()));
        com::check(s->put_Visible(VARIANT_TRUE));
        com::ComPtr<IEDoc> document = m_view->document();
        com::ComPtr<IDatasetCollection> datasets;
        com::check(document->get_Datasets(datasets.put()));
        com::check(datasets->Add(s.get()));
        com::callMethod(view(), "HookupSpec");
    }
    // Shown on the chart (its graph object's Visible) and checked in the scan list (SVisible).
    void show(const char* name, bool checked) {
        const Object graph = graphOf(named(name).get());
        com::putProperty(graph.get(), "Visible", com::Variant(true));
        com::putProperty(graph.get(), "SVisible", com::Variant(checked));
    }
    // The add mode (or the mode of that tool) picked on the tools band with O 1s checked as the
    // primary and C 1s, current, as the secondary; "Other" shown beside them.
    void enterAddMode(const char* tool = "mnuAdd") {
        addOther();
        show("C 1s", false);
        show("O 1s", true);
        show("Other", false);
        select("C 1s");
        click("mnuToolM");
        click(tool);
    }
    bool visible(const char* name) {
        return com::getProperty(graphOf(named(name).get()).get(), "Visible").toBool();
    }
};

TEST_F(PopupMenusTest, TheMenusHoldTheirItemsWithSeparators) {
    EXPECT_EQ(captions(m_view->pop1()), std::vector<std::string>{"Change Color and Line Style"});
    const std::vector<std::string> expected{
        "Set primary" + std::string(25, ' ') + "F3",
        "Set secondary" + std::string(20, ' ') + "F4",
        "-",
        "Clear spectrums" + std::string(18, ' ') + "F5",
        "-",
        "Auto align" + std::string(27, ' ') + "F6",
        "Horizontal move" + std::string(11, ' ') + "Shift-X",
        "Vertical scale" + std::string(15, ' ') + "Shift-Y",
        "Vertical align" + std::string(16, ' ') + "Shift-A",
        "-",
        "Execute" + std::string(27, ' ') + "F10",
    };
    EXPECT_EQ(captions(m_view->mnuSetSpecs()), expected);
    ui::QtPopupMenu& menu = shown(m_view->mnuSetSpecs());
    for (int16_t i = 0; i < menu.Count(); ++i)
        EXPECT_EQ(menu.action(i).isSeparator(), expected[std::size_t(i)] == "-") << i;
    // The automation objects the modes are given count the same items.
    for (const auto& [member, count] : {std::pair{"Popx1", 1L}, std::pair{"popSetSpecs", 11L}}) {
        const Object popup = objectOf(com::getProperty(view(), member));
        ASSERT_TRUE(popup) << member;
        EXPECT_EQ(com::getProperty(popup.get(), "Count").toLong(), count) << member;
    }
}

TEST_F(PopupMenusTest, TheSeriesMenuOfTheZoomModeOpensTheColourDialogForTheCurrentDataset) {
    ASSERT_EQ(com::getProperty(view(), "Gmode").toString(), "Z");
    rightPress(true);
    ui::QtPopupMenu& menu = shown(m_view->pop1());
    EXPECT_TRUE(menu.isVisible());
    look(menu, "pop1");

    std::string caption;
    bool styleOfCurrent = false;
    answerNextModal([&](QWidget& modal) {
        caption = modal.objectName().toStdString() + ": " + modal.windowTitle().toStdString();
        styleOfCurrent = modal.findChild<QWidget*>("cmdApply") != nullptr;
        modal.close();
    });
    menu.action(0).trigger();
    menu.hide();

    EXPECT_EQ(caption, "frmColor: Change Color and Line Style");
    EXPECT_TRUE(styleOfCurrent);
    EXPECT_FALSE(forms::IsFormLoaded("frmColor"));
}

// In the add mode "Clear spectrums" hides every dataset but the pair, as F5 does; chosen again it
// shows them as before.
TEST_F(PopupMenusTest, ClearSpectrumsOfTheAddModesMenuReachesTheEngine) {
    enterAddMode();
    ASSERT_TRUE(m_view->ActiveBar1().Tools("mnuAdd").Checked());

    rightPress();
    ui::QtPopupMenu& menu = shown(m_view->mnuSetSpecs());
    EXPECT_TRUE(menu.isVisible());
    look(menu, "mnuSetSpecs");
    menu.action(3).trigger();
    menu.hide();
    EXPECT_TRUE(visible("C 1s"));
    EXPECT_TRUE(visible("O 1s"));
    EXPECT_FALSE(visible("Other"));

    menu.action(3).trigger();
    EXPECT_TRUE(visible("Other"));
    EXPECT_TRUE(m_boxes->questions().empty());
}

// Leaving the add mode by the zoom tool unloads the tool form and drops it before the mode lets
// its engine go; the engine's links to the form's buttons end with the form (the sanitizer catches
// one that reaches into the freed form).
TEST_F(PopupMenusTest, LeavingTheAddModeByTheZoomToolEndsItCleanly) {
    enterAddMode();
    ASSERT_TRUE(m_view->ActiveBar1().Tools("mnuAdd").Checked());
    click("mnuZoom");
    EXPECT_FALSE(m_view->ActiveBar1().Tools("mnuAdd").Checked());
    EXPECT_TRUE(m_boxes->questions().empty());
}

// The other ways out of the two-spectrum modes, each of which drops the tool form while the
// mode's engine is bound to its buttons.
struct LeaveCase {
    const char* name;
    const char* mode;    // the tool that enters the mode
    const char* leaveBy; // the tool that leaves it; null: the form's close box
    const char* after;   // the mode tool checked then
};

class LeavingTest : public PopupMenusTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingTest, EndsTheModeCleanly) {
    const LeaveCase& c = GetParam();
    enterAddMode(c.mode);
    ASSERT_TRUE(m_view->ActiveBar1().Tools(c.mode).Checked());
    ASSERT_TRUE(forms::IsFormLoaded("frmToolParameters"));
    if (c.leaveBy)
        click(c.leaveBy);
    else
        viewer::toolParameters().closeBox();
    EXPECT_FALSE(m_view->ActiveBar1().Tools(c.mode).Checked());
    EXPECT_TRUE(m_view->ActiveBar1().Tools(c.after).Checked());
    EXPECT_TRUE(m_boxes->questions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    TwoSpectrumModes, LeavingTest,
    testing::Values(LeaveCase{"SubtractByZoom", "mnuSubtract", "mnuZoom", "mnuZoom"},
                    LeaveCase{"AddByTheFormsCloseBox", "mnuAdd", nullptr, "mnuZoom"},
                    LeaveCase{"AddForSatelliteSubtract", "mnuAdd", "mnuSubSat", "mnuSubSat"}),
    [](const testing::TestParamInfo<LeaveCase>& test) { return std::string(test.param.name); });

} // namespace popupmenustest
