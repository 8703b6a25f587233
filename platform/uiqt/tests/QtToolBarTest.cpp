/*
 * Builds tool bars from layout tables and checks both directions between the tools and their Qt
 * widgets. State set through Tools or Bands has to show on the widgets, which the tests find by
 * object name. Actions triggered and texts committed on the widgets have to reach the subscribers
 * of OnClick and OnTextChange, while texts set by code are not reported. The fixture's
 * subscriptions collect these reports in two vectors, so a test compares their order and number as
 * well as their content.
 */
#include "platform/uiqt/QtToolBar.h"

#include "platform/ui/KeyCodes.h"
#include "platform/uiqt/QtKeys.h"
#include "platform/uiqt/tests/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first band holds six tools and the second a single button, so a test can hide the second and
// watch the height shrink. MnuCopy carries the accelerator Ctrl+C that the key preview test
// presses.
ui::ToolBarLayout sampleLayout() {
    return {{
        ui::band("mnuGBand", "Graphic Band",
                 {
                     ui::dropDown("mnuView", "View", "Change the view of this form",
                                  {ui::button("mnuALL", "All"),
                                   ui::button("mnuCurCycle", "Current Cycle Only",
                                              "Show only the current cycle from the element set")}),
                     ui::withKey(ui::button("MnuCopy", "C&opy"), 'C', ui::CtrlMask),
                     ui::label("lblDoc", "Document:"),
                     ui::textBox("mnuDocName", "Doc Name:"),
                     ui::check("mnuStagger", "Separate"),
                     ui::comboBox("mnuColor", "Color", "Select a color for the text.",
                                  {"Black", "Blue", "Red"}),
                 }),
        ui::band("mnuTools", "Tools", {ui::button("mnuAdd", "Add")}),
    }};
}

struct QtToolBarView : uiqttest::WithApplication, ::testing::Test {
    ui::QtToolBar bar{sampleLayout()};
    std::vector<std::string> clicked;
    std::vector<std::string> texts;
    // Both subscriptions are declared after the bar and the vectors, so they are destroyed first
    // and no report can reach a vector that is already gone.
    ui::Subscription clicks =
        bar.OnClick.subscribe([this](ui::Tool& tool) { clicked.push_back(tool.Name()); });
    ui::Subscription edits = bar.OnTextChange.subscribe(
        [this](ui::Tool& tool) { texts.push_back(tool.Name() + "=" + tool.Text()); });

    QtToolBarView() {
        // The height of 10 is only a start: RecalcLayout fits the height to the visible bands.
        bar.resize(600, 10);
        bar.show();
        bar.RecalcLayout();
    }
    // Matches the widget type as well as the object name. A miss throws with the name as its
    // message, which ends the test instead of handing out a null reference.
    template <typename W> W& child(const char* name) {
        W* found = bar.findChild<W*>(name);
        if (!found)
            throw std::runtime_error(name);
        return *found;
    }
};

TEST_F(QtToolBarView, WidgetsFollowTheTableAndCarryTheNames) {
    EXPECT_EQ(child<QToolBar>("mnuGBand").windowTitle(), "Graphic Band");
    const QAction& copy = child<QAction>("MnuCopy");
    EXPECT_EQ(copy.text(), "C&opy");
    EXPECT_FALSE(copy.isCheckable());
    EXPECT_TRUE(child<QAction>("mnuStagger").isCheckable());
    EXPECT_EQ(child<QAction>("mnuCurCycle").toolTip(),
              "Show only the current cycle from the element set");
    EXPECT_EQ(child<QLabel>("lblDoc").text(), "Document:");
    EXPECT_EQ(child<QLineEdit>("mnuDocName").placeholderText(), "Doc Name:");
    EXPECT_EQ(child<QComboBox>("mnuColor").count(), 3);
    // The button is reached through its action, since widgetForAction gives the widget that the
    // tool bar shows for it.
    auto* view = qobject_cast<QToolButton*>(
        child<QToolBar>("mnuGBand").widgetForAction(&child<QAction>("mnuView")));
    ASSERT_NE(view, nullptr);
    // With InstantPopup a press opens the menu directly, so the drop-down has no click action of
    // its own.
    EXPECT_EQ(view->popupMode(), QToolButton::InstantPopup);
    const QMenu* views = child<QAction>("mnuView").menu();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->actions().size(), 2);
}

TEST(QtToolBarMenu, MenuBandIsAMenuBarWhoseDropDownsAreItsMenus) {
    uiqttest::application();
    ui::QtToolBar bar({{
        ui::menuBand("mnuOmniraBand", "Omnira",
                     {ui::dropDown("mnuFile", "&File", "", {ui::button("exit", "E&xit", "Exit")}),
                      ui::button("stMirlProfile", "Start MirlProfile")}),
        ui::band("PrintBar", "Printing Toolbar", {ui::button("prPrintNow", "Print Now")}),
    }});
    std::vector<std::string> clicked;
    const ui::Subscription clicks =
        bar.OnClick.subscribe([&](ui::Tool& tool) { clicked.push_back(tool.Name()); });
    auto* menus = bar.findChild<QMenuBar*>("mnuOmniraBand");
    ASSERT_NE(menus, nullptr);
    // Fatal on a wrong count, because the next line indexes into the list.
    ASSERT_EQ(menus->actions().size(), 2);
    EXPECT_EQ(menus->actions()[0]->menu()->actions()[0]->objectName(), "exit");
    // The menu band is listed first, so its menu bar sets the height of the first band.
    EXPECT_EQ(bar.FirstBandHeight(), menus->sizeHint().height());
    bar.findChild<QAction*>("exit")->trigger();
    EXPECT_EQ(clicked, (std::vector<std::string>{"exit"}));
}

TEST_F(QtToolBarView, ClicksReachTheSubscriberWithTheTool) {
    QTest::mouseClick(child<QToolBar>("mnuGBand").widgetForAction(&child<QAction>("MnuCopy")),
                      Qt::LeftButton);
    child<QAction>("mnuALL").trigger(); // chosen in the drop-down
    // Qt toggles a checkable action when it is triggered, so the unchecked state below means that
    // the bar has set it back.
    child<QAction>("mnuStagger").trigger();
    EXPECT_EQ(clicked, (std::vector<std::string>{"MnuCopy", "mnuALL", "mnuStagger"}));
    // The check tool keeps its state until the handler sets it.
    EXPECT_FALSE(child<QAction>("mnuStagger").isChecked());
    EXPECT_FALSE(bar.Tools("mnuStagger").Checked());
}

TEST_F(QtToolBarView, OpeningTheDropDownReachesTheSubscriberFirst) {
    const ui::Subscription opens = bar.OnDropDownOpen.subscribe(
        [](ui::Tool& dropDown) { dropDown.Item(0).SetCaption("Every Cycle"); });
    QMenu& views = *child<QAction>("mnuView").menu();
    // popup returns while the menu is still open, so the new caption can be read before hide.
    views.popup(QPoint(10, 10));
    EXPECT_EQ(child<QAction>("mnuALL").text(), "Every Cycle");
    views.hide();
}

TEST_F(QtToolBarView, StateSetThroughAnyCaseOfTheNameShowsOnTheWidgets) {
    bar.Tools("MNUSTAGGER").SetChecked(true);
    bar.Tools("mnucopy").SetEnabled(false);
    bar.Tools("mnuall").SetCaption("Every Cycle");
    bar.Tools("MNUDOCNAME").SetText("C:\\data");
    // The entry is found without regard to case: red selects Red, and the box shows the spelling
    // of the list.
    bar.Tools("mnucolor").SetText("red");
    EXPECT_TRUE(child<QAction>("mnuStagger").isChecked());
    EXPECT_FALSE(child<QAction>("MnuCopy").isEnabled());
    EXPECT_EQ(child<QAction>("mnuALL").text(), "Every Cycle");
    EXPECT_EQ(child<QLineEdit>("mnuDocName").text(), "C:\\data");
    EXPECT_EQ(child<QComboBox>("mnuColor").currentText(), "Red");
    EXPECT_TRUE(texts.empty()); // set by code
    // A disabled action ignores trigger, so the subscriber hears nothing.
    child<QAction>("MnuCopy").trigger();
    EXPECT_TRUE(clicked.empty());
}

TEST_F(QtToolBarView, CommittedTextsReachTheSubscriber) {
    QLineEdit& name = child<QLineEdit>("mnuDocName");
    name.setFocus();
    // Typing alone reports nothing. Return commits the text, which gives one entry with doc and
    // not one for each letter.
    QTest::keyClicks(&name, "doc");
    QTest::keyClick(&name, Qt::Key_Return);
    QComboBox& color = child<QComboBox>("mnuColor");
    // Setting the index by code does not emit activated, so the signal is sent by hand afterwards,
    // when the current text is already Blue.
    color.setCurrentIndex(1);
    emit color.activated(1); // what a choice in the list sends
    EXPECT_EQ(texts, (std::vector<std::string>{"mnuDocName=doc", "mnuColor=Blue"}));
}

TEST_F(QtToolBarView, BarGoingWithAnEditedBoxReportsNothing) {
    auto other = std::make_unique<ui::QtToolBar>(sampleLayout());
    int changes = 0;
    // Stays subscribed while the bar is destroyed, so a report sent during the destruction would
    // be counted.
    const ui::Subscription counted = other->OnTextChange.subscribe([&](ui::Tool&) { ++changes; });
    other->show();
    // A widget has the keyboard focus only in the active window.
    QApplication::setActiveWindow(other.get());
    auto* edit = other->findChild<QLineEdit*>("mnuDocName");
    edit->setFocus();
    // A line edit can report its text as finished when it loses focus. Without the focus,
    // destroying the bar would not exercise that case and the count of 0 would prove nothing.
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, "x");
    other.reset();
    EXPECT_EQ(changes, 0);
}

TEST_F(QtToolBarView, HiddenBandGivesUpItsRoomAtRecalcLayout) {
    int layouts = 0;
    const ui::Subscription relayout = bar.OnLayoutChange.subscribe([&] { ++layouts; });
    const int both = bar.height();
    const int32_t first = bar.FirstBandHeight();
    EXPECT_GT(first, 0);
    EXPECT_GE(both, first + child<QToolBar>("mnuTools").sizeHint().height());
    bar.Bands("mnutools").SetVisible(false);
    bar.RecalcLayout();
    // The RecalcLayout of the fixture's constructor ran before this subscription, so only the call
    // above is counted.
    EXPECT_EQ(layouts, 1);
    EXPECT_TRUE(child<QToolBar>("mnuTools").isHidden());
    EXPECT_EQ(bar.height(), first);
    bar.Bands("mnuGBand").SetVisible(false);
    // Hiding the first band makes its height 0 at once, without another RecalcLayout.
    EXPECT_EQ(bar.FirstBandHeight(), 0);
}

TEST_F(QtToolBarView, KeyPreviewTakesAnAcceleratorAndPassesOtherKeys) {
    struct Window : QWidget {
        std::vector<int> pressed;
        void keyPressEvent(QKeyEvent* event) override { pressed.push_back(event->key()); }
    } window;
    bar.setParent(&window);
    const ui::KeyPreview preview(window, bar);
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier); // the Ctrl key, then Ctrl+C
    QTest::keyClick(&window, Qt::Key_C);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(clicked, (std::vector<std::string>{"MnuCopy"}));
    // Ctrl+C is missing here because the preview took it; the Key_C in the list is the later press
    // without Ctrl.
    EXPECT_EQ(window.pressed, (std::vector<int>{Qt::Key_Control, Qt::Key_C, Qt::Key_Escape}));
    // The window is destroyed at the end of this test and deletes its children. The bar is a
    // member of the fixture, so it has to leave the window first or it would be destroyed twice.
    bar.setParent(nullptr);
}

} // namespace
