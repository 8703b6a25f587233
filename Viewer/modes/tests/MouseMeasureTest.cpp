// An analyst's gestures on the real widgets, with the library's own mode logic: the area and peak
// tools of the tool bar, a region dragged along the curve with the mouse, Measure and an element
// line in the element list window, Undo; and what each switch of mode leaves behind. With
// VELTRO_SHOTS naming a folder, the view and the element list are saved there at every step.
#include "Viewer/ViewerState.h"
#include "Viewer/forms/ElementListForm.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/forms/Forms.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using chart::AxisKind;
using viewctltest::Object;
using viewctltest::objectOf;

com::Variant propertyGet(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}

class MouseMeasureTest : public viewctltest::ViewCtlTest {
protected:
    MouseMeasureTest() {
        viewerforms::installElementListForm();
        site();
        loadSample();
        for (const Object& spectrum : spectra())
            if (propertyGet(spectrum.get(), "Name").toString() == "C 1s")
                m_c1s = spectrum;
        com::putProperty(view(), "CSpectrum", com::Variant(m_c1s.get()));
        paint();
    }
    ~MouseMeasureTest() override { viewer::UnloadForm(viewer::ElementList::FormName); }

    // A click on a tool of the view's tool bar, as the user gives it.
    void clickTool(const char* name) {
        auto* action = m_window.findChild<QAction*>(name);
        ASSERT_TRUE(action) << name;
        QWidget* button = nullptr;
        for (auto* bar : m_window.findChildren<QToolBar*>())
            if (QWidget* widget = bar->widgetForAction(action))
                button = widget;
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    bool toolChecked(const char* name) { return m_window.findChild<QAction*>(name)->isChecked(); }

    QWidget& chartWidget() { return m_view->graph1(); }
    QPoint pointOn(double be) {
        const std::array<com::Variant, 1> at{com::Variant(be)};
        const LONG channel = com::callMethod(m_c1s.get(), "IndexofBE", at).toLong();
        const std::array<com::Variant, 1> index{com::Variant(channel)};
        const double count = com::getProperty(m_c1s.get(), "TDPoint", index).toDouble();
        return {graph().CalcPosValue(AxisKind::Bottom, be),
                graph().CalcPosValue(AxisKind::Left, count)};
    }
    // A drag with the left button along the curve.
    void dragAlongCurve(double from, double to) {
        QTest::mousePress(&chartWidget(), Qt::LeftButton, {}, pointOn(from));
        QTest::mouseMove(&chartWidget(), pointOn(from));
        QTest::mouseMove(&chartWidget(), pointOn((from + to) / 2));
        QTest::mouseMove(&chartWidget(), pointOn(to));
        QTest::mouseRelease(&chartWidget(), Qt::LeftButton, {}, pointOn(to));
        QApplication::processEvents();
    }
    // A click high above the curve, inside the range of a group there.
    void clickAbove(double be) {
        const QPoint at(graph().CalcPosValue(AxisKind::Bottom, be), graph().ChartRect.Top + 5);
        QTest::mouseClick(&chartWidget(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    QWidget* listWindow() { return forms::Forms::find(viewer::ElementList::FormName); }
    void clickListButton(const QString& text) {
        QWidget* window = listWindow();
        ASSERT_TRUE(window);
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->isVisible() && button->text().startsWith(text)) {
                QTest::mouseClick(button, Qt::LeftButton);
                QApplication::processEvents();
                return;
            }
        FAIL() << "no button " << text.toStdString();
    }

    std::vector<Object> groups() { return viewctltest::itemsOf(m_c1s.get(), "CompositionGroups"); }
    Object link() { return OmniraGlobals::SharedDlink(); } // every mode marks with it

    void shot(const std::string& name) {
        const char* folder = std::getenv("VELTRO_SHOTS");
        if (!folder || !*folder)
            return;
        paint();
        m_window.grab().save(QString::fromStdString(
            (std::filesystem::path(folder) / (name + "-view.png")).string()));
        if (QWidget* window = listWindow(); window && window->isVisible())
            window->grab().save(QString::fromStdString(
                (std::filesystem::path(folder) / (name + "-list.png")).string()));
    }

    Object m_c1s;
};

TEST_F(MouseMeasureTest, AnAreaIsMarkedMeasuredLabelledAndUndoneWithTheMouse) {
    clickTool("mnuArea");
    EXPECT_TRUE(toolChecked("mnuArea"));
    EXPECT_FALSE(toolChecked("mnuZoom"));
    ASSERT_TRUE(listWindow());
    EXPECT_TRUE(listWindow()->isVisible());
    shot("1-area-mode");

    dragAlongCurve(290.6, 287.4); // over the O-C=O line
    EXPECT_NEAR(propertyGet(link().get(), "DataX").toDouble(), 290.6, 0.1);
    EXPECT_NEAR(propertyGet(link().get(), "DataDX").toDouble(), 287.4, 0.1);
    EXPECT_TRUE(propertyGet(link().get(), "Visible").toBool());
    shot("2-marked");

    const std::size_t before = groups().size();
    clickListButton("Measure");
    const auto measured = groups();
    ASSERT_EQ(measured.size(), before + 1);
    const Object area = viewctltest::itemsOf(measured.back().get(), "Peaks").front();
    EXPECT_GT(propertyGet(area.get(), "Area").toDouble(), 0);
    EXPECT_FALSE(propertyGet(area.get(), "IsFitted").toBool());
    EXPECT_EQ(viewctltest::itemsOf(area.get(), "Annotations").size(), 1u);
    shot("3-measured");

    std::string row;
    for (const auto& button : viewer::elementList().ESelectBtn)
        if (row.empty() && button.Visible && button.Caption.rfind("C 1s", 0) == 0)
            row = button.Tag;
    ASSERT_FALSE(row.empty());
    clickListButton("C 1s");
    EXPECT_EQ(propertyGet(area.get(), "ChemicalID").toString(), row);
    const Object properties = objectOf(propertyGet(area.get(), "Properties"));
    const std::array<com::Variant, 1> atomId{com::Variant("AtomID")};
    EXPECT_EQ(com::getProperty(properties.get(), "Item", atomId).toString().rfind("6:", 0), 0u);
    const Object caption = viewctltest::itemsOf(area.get(), "Annotations").front();
    EXPECT_EQ(propertyGet(caption.get(), "Caption").toString(), "C 1s");
    shot("4-assigned");

    clickListButton("Undo");
    EXPECT_EQ(groups().size(), before);
    shot("5-undone");
}

// From a mode with a selection made to another mode by the tool bar: the selection's marks go,
// and the element list with its selection goes with a return to zoom mode.
struct SwitchCase {
    const char* enter;  // the tool that enters the first mode
    const char* then;   // the tool clicked next
    const char* result; // the tool checked afterwards
    bool listLoaded;
};

class ModeSwitchTest : public MouseMeasureTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(ModeSwitchTest, LeavesNoMarksBehind) {
    const SwitchCase& c = GetParam();
    clickTool(c.enter);
    clickAbove(287.0);
    ASSERT_TRUE(propertyGet(link().get(), "Visible").toBool());
    ASSERT_TRUE(viewer::viewerState().GDataMark);

    clickTool(c.then);

    EXPECT_TRUE(toolChecked(c.result));
    EXPECT_FALSE(propertyGet(link().get(), "Visible").toBool());
    EXPECT_EQ(propertyGet(link().get(), "DataX").toDouble(), 0.0);
    EXPECT_FALSE(viewer::viewerState().GDataMark);
    EXPECT_EQ(viewer::IsFormLoaded(viewer::ElementList::FormName), c.listLoaded);
    if (!c.listLoaded) { // the next marking mode keeps the selection
        EXPECT_FALSE(viewer::elementList().pk());
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ModeSwitchTest,
                         testing::Values(SwitchCase{"mnuArea", "mnuZoom", "mnuZoom", false},
                                         SwitchCase{"mnuArea", "mnuArea", "mnuZoom", false},
                                         SwitchCase{"mnuPeak", "mnuZoom", "mnuZoom", false},
                                         SwitchCase{"mnuArea", "mnuPeak", "mnuPeak", true},
                                         SwitchCase{"mnuPeak", "mnuArea", "mnuArea", true}));

} // namespace
