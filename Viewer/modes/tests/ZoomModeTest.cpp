// Zoom mode on the view with the sample project: hovering and dragging a text, its properties, the
// text tools, the tracker keys, keyboard marking with the shared drag link, the scan list keys,
// series clicks and the forms closed on entering.
#include "Viewer/graph/TextPropertiesDialog.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/ResampleForm.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using viewctltest::itemsOf;
using viewctltest::Object;
using viewctltest::objectOf;
using viewertest::FakeDispatch;

com::Variant propertyOf(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}
void put(IDispatch* object, const char* name, const com::Variant& value) {
    com::putProperty(object, name, value);
}

class ZoomModeTest : public viewctltest::ViewCtlTest {
protected:
    ZoomModeTest() {
        viewer::viewerState().newGraphObject = [this](const std::string& name) {
            Object made = viewer::MakeGraphObject(name);
            if (name == "ZoomMode")
                zoom = made;
            return made;
        };
        site();
        loadSample();
        for (const Object& s : spectra())
            if (propertyOf(s.get(), "Name").toString() == "C 1s")
                carbon = s;
        put(view(), "CSpectrum", com::Variant(carbon.get()));
        paint();
    }

    // A key pressed (or released) on the view as the user presses it.
    void key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(type, qtKey, modifiers);
        QApplication::sendEvent(m_view->graph1().parentWidget(), &event);
    }
    void press(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        key(QEvent::KeyPress, qtKey, modifiers);
    }

    void click(const char* tool) {
        auto& bar = static_cast<ui::QtToolBar&>(m_view->ActiveBar1());
        bar.action(bar.Tools(tool)).trigger();
    }

    // A tool of that name handed to the mode's ZoomProcess.
    void process(const char* name) {
        const auto tool = FakeDispatch::create({"Name"});
        put(tool.get(), "Name", com::Variant(name));
        com::callMethod(
            zoom.get(), "ZoomProcess",
            std::vector<com::Variant>{com::Variant(static_cast<IDispatch*>(tool.get()))});
    }

    Object tracker() { return objectOf(propertyOf(view(), "STracker")); }
    SHORT channel() { return propertyOf(tracker().get(), "hidx").toShort(); }
    void setChannel(SHORT c) { put(tracker().get(), "hidx", com::Variant(c)); }
    double energyOf(LONG c) {
        return com::callMethod(carbon.get(), "TBEofIndex", std::vector<com::Variant>{c}).toDouble();
    }
    Object link() { return viewer::viewerState().sharedDlink; }
    double linkValue(const char* member) { return propertyOf(link().get(), member).toDouble(); }

    // The first peak's label of the carbon region, drawn.
    Object peakLabel() {
        const Object group = itemsOf(carbon.get(), "CompositionGroups").at(0);
        const Object peak = itemsOf(group.get(), "Peaks").at(0);
        return viewctltest::graphOf(itemsOf(peak.get(), "Annotations").at(0).get());
    }
    static int pixel(IDispatch* text, const char* member) {
        return static_cast<int>(propertyOf(text, member).toDouble());
    }

    Object zoom;
    Object carbon;
};

TEST_F(ZoomModeTest, DragsATextByItsPointWithZoomOffMeanwhile) {
    const Object text = peakLabel();
    const Object note = objectOf(propertyOf(text.get(), "ParentAnnot"));
    const int x = pixel(text.get(), "SDX");
    const int y = pixel(text.get(), "SDY");
    const double before = propertyOf(note.get(), "XOffset").toDouble();

    graph().OnMouseMove.fire(0, x, y);
    EXPECT_EQ(graph().Cursor, chart::crHandPoint);
    graph().OnMouseDown.fire(chart::mbLeft, 0, x, y);
    EXPECT_FALSE(graph().ZoomEnable);
    graph().OnMouseMove.fire(0, x + 30, y + 12);
    EXPECT_EQ(pixel(text.get(), "SDX"), x + 30);
    EXPECT_EQ(pixel(text.get(), "SDY"), y + 12);
    EXPECT_NE(propertyOf(note.get(), "XOffset").toDouble(), before);
    EXPECT_EQ(graph().Cursor, chart::crHandPoint) << "the text stays hot while dragged";
    graph().OnMouseUp.fire(chart::mbLeft, 0, x + 30, y + 12);
    EXPECT_TRUE(graph().ZoomEnable);

    graph().OnMouseMove.fire(0, 2, 2);
    EXPECT_EQ(graph().Cursor, chart::crDefault);
    graph().OnMouseDown.fire(chart::mbLeft, 0, 2, 2);
    graph().OnMouseMove.fire(0, 20, 20);
    EXPECT_EQ(pixel(text.get(), "SDX"), x + 30) << "a press off the text drags nothing";
}

TEST_F(ZoomModeTest, RightPressOnATextOpensItsPropertiesWithScrollingOff) {
    const viewer::TextPropertiesDialog previous = viewer::textPropertiesDialog();
    std::vector<int32_t> scrolling;
    viewer::setTextPropertiesDialog([&](const viewer::TextPropertyBoxes&) {
        scrolling.push_back(graph().ScrollEnable);
        return viewer::TextPropertyChoice{};
    });
    const Object text = peakLabel();
    const int x = pixel(text.get(), "SDX");
    const int y = pixel(text.get(), "SDY");
    graph().OnMouseMove.fire(0, x, y);
    graph().OnMouseDown.fire(chart::mbRight, 0, x, y);
    EXPECT_EQ(scrolling, (std::vector<int32_t>{chart::pmNone}));
    EXPECT_EQ(graph().ScrollEnable, chart::pmNone);
    graph().OnMouseUp.fire(chart::mbRight, 0, x, y);
    EXPECT_EQ(graph().ScrollEnable, chart::pmBoth);
    viewer::setTextPropertiesDialog(previous);
}

TEST_F(ZoomModeTest, TextToolsAddTextsInTheMiddleOfTheData) {
    const auto [xMin, xMax] = *graph().dataExtremes(chart::AxisKind::Bottom);
    const auto [yMin, yMax] = *graph().dataExtremes(chart::AxisKind::Left);
    const double xm = (xMax - xMin) / 2 + xMin;
    const double ym = (yMax - yMin) / 2 + yMin;
    const double yo = ym + 0.1 * yMax;
    const auto expectPlaced = [&](IDispatch* note) {
        EXPECT_EQ(propertyOf(note, "BeCoord").toDouble(), xm);
        EXPECT_EQ(propertyOf(note, "XOffset").toDouble(), xm);
        EXPECT_EQ(propertyOf(note, "YCoord").toLong(), vb::CLng(ym));
        EXPECT_EQ(propertyOf(note, "YOffset").toLong(), vb::CLng(yo));
    };

    const std::size_t spectrumTexts = itemsOf(carbon.get(), "Annotations").size();
    click("mnuTxtSpec");
    const auto texts = itemsOf(carbon.get(), "Annotations");
    ASSERT_EQ(texts.size(), spectrumTexts + 1);
    EXPECT_EQ(propertyOf(texts.back().get(), "Caption").toString(), "");
    expectPlaced(texts.back().get());
    EXPECT_TRUE(propertyOf(viewctltest::graphOf(texts.back().get()).get(), "LowerMovable").toBool())
        << "found by its text as well";

    const std::size_t documentTexts = itemsOf(doc().get(), "Annotations").size();
    process("mnuTxtGraph");
    const auto notes = itemsOf(doc().get(), "Annotations");
    ASSERT_EQ(notes.size(), documentTexts + 1);
    EXPECT_EQ(propertyOf(notes.back().get(), "Caption").toString(), "Text");
    expectPlaced(notes.back().get());

    click("mnuArea"); // zoom mode no longer holds the chart and the document
    process("mnuTxtSpec");
    process("mnuTxtGraph");
    EXPECT_EQ(itemsOf(carbon.get(), "Annotations").size(), spectrumTexts + 1);
    EXPECT_EQ(itemsOf(doc().get(), "Annotations").size(), documentTexts + 1);
}

TEST_F(ZoomModeTest, ArrowKeysStepTheTracker) {
    setChannel(10);
    press(Qt::Key_Right);
    EXPECT_EQ(channel(), 11);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(channel(), 9);
}

TEST_F(ZoomModeTest, ShiftArrowsMarkWithTheSharedLink) {
    ASSERT_TRUE(link());
    put(link().get(), "DataX", com::Variant(290.0));
    press(Qt::Key_Escape);
    EXPECT_EQ(linkValue("DataX"), 290.0) << "Esc without a link of the mode does nothing";
    com::callMethod(link().get(), "Reset");

    setChannel(30);
    press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(objectOf(propertyOf(zoom.get(), "MarkLink")).get(), link().get());
    EXPECT_EQ(objectOf(propertyOf(link().get(), "cdoc")).get(), view());
    EXPECT_TRUE(propertyOf(link().get(), "Visible").toBool());
    EXPECT_EQ(linkValue("DataX"), energyOf(30)) << "anchored at the old tracker position";
    EXPECT_EQ(channel(), 29);
    EXPECT_EQ(linkValue("DataDX"), energyOf(29));
    press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(linkValue("DataDX"), energyOf(28));
    EXPECT_EQ(linkValue("DataX"), energyOf(30));

    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier); // Qt's state before the release
    press(Qt::Key_Right, Qt::ShiftModifier); // a new sequence on a set link, no element list
    EXPECT_EQ(channel(), 28) << "the tracker stays";
    EXPECT_EQ(linkValue("DataX"), energyOf(28));
    EXPECT_EQ(linkValue("DataDX"), energyOf(28));

    press(Qt::Key_Escape);
    EXPECT_EQ(linkValue("DataX"), 0.0);
    EXPECT_FALSE(propertyOf(link().get(), "Visible").toBool());
}

TEST_F(ZoomModeTest, ShiftRightWithAListPeakMovesTheNearerEnd) {
    viewer::ElementList& list = viewer::elementList();
    list.Show();
    const Object group = itemsOf(carbon.get(), "CompositionGroups").at(0);
    const auto peak = itemsOf(group.get(), "Peaks").at(0).query<IPeak>();
    list.setPk(peak.get());
    com::ComPtr<IDispatch> mark = objectOf(propertyOf(zoom.get(), "MarkLink"));
    put(mark.get(), "DataX", com::Variant(energyOf(40)));
    put(mark.get(), "DataDX", com::Variant(energyOf(150)));
    setChannel(50);
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(channel(), 51);
    EXPECT_TRUE(propertyOf(mark.get(), "SelectEnd").toBool()) << "the first end is 1 eV away";
    EXPECT_EQ(linkValue("DataX"), energyOf(51));
    EXPECT_EQ(linkValue("DataDX"), energyOf(150));
}

struct ScanKey {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    const char* passed; // what the scan list got, "" nothing
};

class ScanListKeyTest : public ZoomModeTest, public ::testing::WithParamInterface<ScanKey> {};

TEST_P(ScanListKeyTest, UpAndDownWithShiftOrCtrlGoToTheScanList) {
    std::string passed;
    const auto panel = FakeDispatch::create();
    panel->addMethod("Scanlist_KeyDown", [&](const std::vector<com::Variant>& args) {
        passed = args.at(0).toString() + " " + args.at(1).toString();
        return com::Variant();
    });
    viewer::viewerState().GDocCtl = Object(panel.get());
    press(GetParam().qtKey, GetParam().modifiers);
    EXPECT_EQ(passed, GetParam().passed);
}

INSTANTIATE_TEST_SUITE_P(Keys, ScanListKeyTest,
                         ::testing::Values(ScanKey{Qt::Key_Down, Qt::ControlModifier, "40 2"},
                                           ScanKey{Qt::Key_Up, Qt::ShiftModifier, "38 1"},
                                           ScanKey{Qt::Key_Down,
                                                   Qt::ShiftModifier | Qt::ControlModifier, ""},
                                           ScanKey{Qt::Key_Up, Qt::NoModifier, ""}));

TEST_F(ZoomModeTest, LeftSeriesClickResetsTheLinkAndEmptiesTheList) {
    viewer::ElementList& list = viewer::elementList();
    list.Show();
    list.Caption = "Area 284.8";
    const Object mark = objectOf(propertyOf(zoom.get(), "MarkLink"));
    put(mark.get(), "DataX", com::Variant(285.0));
    graph().OnClickSeries.fire(2, 10, chart::mbLeft, 0, 100, 100);
    EXPECT_FALSE(graph().ZoomEnable);
    EXPECT_EQ(linkValue("DataX"), 0.0);
    EXPECT_EQ(list.Caption, "Element List");
    EXPECT_FALSE(list.pk());
    EXPECT_EQ(list.LauchObj.get().get(), zoom.get());
    EXPECT_EQ(list.gsw.get().get(), view());
    graph().OnMouseUp.fire(chart::mbLeft, 0, 100, 100);
    EXPECT_TRUE(graph().ZoomEnable);
}

TEST_F(ZoomModeTest, EnteringClosesTheOtherFormsAndTheToolsBand) {
    click("mnuToolM");
    ASSERT_TRUE(m_view->ActiveBar1().Bands("mnuTools").Visible());
    viewer::elementList().Show();
    viewer::resampleForm().txtXOffset();
    com::callMethod(zoom.get(), "setZoom");
    EXPECT_FALSE(viewer::IsFormLoaded("frmElementList"));
    EXPECT_FALSE(viewer::IsFormLoaded("frmResample"));
    EXPECT_FALSE(m_view->ActiveBar1().Bands("mnuTools").Visible());
    EXPECT_FALSE(m_view->ActiveBar1().Tools("mnuToolM").Checked());
}

} // namespace
