// The view control's keys, the spectrum chart's events, the host's pop-up menu and the legacy
// graph members.
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/FakeModeLogic.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/ui/FakePopupMenu.h"
#include "platform/ui/PopupMenuObject.h"
#include "platform/vb/Error.h"

#include <QKeyEvent>
#include <QMenu>
#include <gtest/gtest.h>

using namespace viewctltest;
using viewertest::FakeDispatch;

namespace {

// Drives a sited view holding the sample through Qt key events, events fired on its chart, clicks
// on a host's menu and late-bound automation calls, and compares what comes back. Keys that reach
// the modes are read from m_modeCalls; the view's own events are read from m_events, to which a
// sink made here adds SpectrumSelected beside the entries the base fixture records. Each test
// calls start() first, since the site, the sample and that sink come from it.
class EventsTest : public ViewCtlTest {
protected:
    // Siting and loading may themselves raise events and mode switches, so both logs are emptied
    // last and a test sees only what it causes.
    void start() {
        site();
        loadSample();
        m_selected = com::EventSink::create(__ViewCtl::info());
        m_selected->on("SpectrumSelected", [this](com::EventArgs& args) {
            m_events.push_back("SpectrumSelected(" + nameOf(args[0]) + ")");
        });
        m_selectedConnection = m_selected->advise(view());
        m_modeCalls.clear();
        m_events.clear();
    }

    void key(QEvent::Type type, Qt::Key code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, code, modifiers);
        QApplication::sendEvent(&m_view->graph1(), &event);
    }

    static LONG seriesOf(IDispatch* spectrum) {
        return com::getProperty(graphOf(spectrum).get(), "grapharray").toLong();
    }

    FakeModeLogic m_modes; // made before the view, after the state's reset
    // An alias of the fake's own list, so clearing it empties what the fake fills; it must stay
    // declared after m_modes, from which it is bound.
    std::vector<std::string>& m_modeCalls = m_modes.calls;
    com::ComPtr<com::EventSink> m_selected;
    com::Connection m_selectedConnection;
};

TEST_F(EventsTest, KeysGoToTheModesUnlessTheToolBarTakesThem) {
    start();
    key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier);
    // 65 is the key code of A and 1 the Shift bit of the mask; below, T is 84 and Alt is 4.
    EXPECT_EQ(m_modeCalls, (std::vector<std::string>{"Keydown 65 1", "KeyUp 65 1"}));

    m_modeCalls.clear();
    key(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier); // the tools band's accelerator
    EXPECT_TRUE(m_view->ActiveBar1().Bands("mnuTools").Visible());
    key(QEvent::KeyRelease, Qt::Key_T, Qt::AltModifier);
    // The tool bar takes only the press that opens the band; the release still goes to the modes,
    // hence a KeyUp without a Keydown.
    EXPECT_EQ(m_modeCalls, (std::vector<std::string>{"KeyUp 84 4"}));
}

TEST_F(EventsTest, ClickedSeriesSelectsItsSpectrum) {
    start();
    const std::string current = nameOf(com::Variant(m_view->currentSpectrum().get()));
    // Series 0 and 1 belong to no single spectrum: a click on either selects the current one again
    // and raises no SpectrumChanged.
    for (int32_t reserved : {0, 1})
        graph().OnClickSeries.fire(reserved, 0, 1, 0, 10, 10);
    const std::string again = "SpectrumSelected(" + current + ")";
    EXPECT_EQ(m_events, (std::vector<std::string>{again, again}));

    Object other;
    // Without a break this ends on the last spectrum that is not current; the assertion below
    // stops the test if the sample has only one.
    for (const Object& s : spectra())
        if (s.get() != static_cast<IDispatch*>(m_view->currentSpectrum().get()))
            other = s;
    ASSERT_TRUE(other);
    com::putProperty(graphOf(other.get()).get(), "Visible", com::Variant(true));
    m_events.clear();
    graph().OnClickSeries.fire(static_cast<int32_t>(seriesOf(other.get())), 0, 1, 0, 10, 10);
    const std::string name = nameOf(com::Variant(other.get()));
    // The change of the current spectrum is reported before the selection, so the order of the two
    // entries counts.
    EXPECT_EQ(m_events, (std::vector<std::string>{"SpectrumChanged(" + current + "," + name + ")",
                                                  "SpectrumSelected(" + name + ")"}));
    EXPECT_EQ(static_cast<IDispatch*>(m_view->currentSpectrum().get()), other.get());

    m_events.clear();
    graph().OnClickSeries.fire(static_cast<int32_t>(graph().SeriesCount() + 5), 0, 1, 0, 10, 10);
    EXPECT_TRUE(m_events.empty()) << "a series of no spectrum";
}

TEST_F(EventsTest, CountAxisLabelsInThousandsAndMillions) {
    start();
    // Scaling starts at exactly 1000 and 1000000; 999999 is divided by 1000 and keeps its decimals
    // as 999.999K instead of rounding up to 1M.
    const std::pair<double, const char*> cases[] = {
        {999, "999"}, {1000, "1K"}, {1500, "1.5K"}, {999999, "999.999K"}, {1000000, "1M"}};
    for (const auto& [value, label] : cases)
        EXPECT_EQ(graph().AxisLabelText(chart::AxisKind::Left, value), label) << value;
    graph().BottomAxis.Labels.ValueFormat = "0";
    EXPECT_EQ(graph().AxisLabelText(chart::AxisKind::Bottom, 1500), "1500");
}

TEST_F(EventsTest, RightButtonOnTheChartPopsTheDepthMenuOnlyForADepthProfile) {
    start();
    auto& menu = dynamic_cast<QMenu&>(m_view->DPPop());
    graph().OnMouseUp.fire(chart::mbRight, 0, 30, 40);
    EXPECT_FALSE(menu.isVisible()) << "no depth profile selected";
    // The menu depends on the enabled state of this tool, so enabling it takes the place of
    // selecting a depth profile.
    m_view->ActiveBar1().Tools("mnuCToggle").SetEnabled(true);
    graph().OnMouseUp.fire(chart::mbLeft, 0, 30, 40);
    EXPECT_FALSE(menu.isVisible());
    graph().OnMouseUp.fire(chart::mbRight, 0, 30, 40);
    EXPECT_TRUE(menu.isVisible());
    if (m_view->DPPop().Count() > 1) {
        EXPECT_TRUE(m_view->DPPop().Item(1).Enabled());
    }
    menu.hide();
}

TEST_F(EventsTest, HostMenuItemOneSwapsTheCharts) {
    start();
    ui::FakePopupMenu hostMenu({{"mnuA", "A"}, {"mnuToggle", "Toggle Depth Profile"}});
    const auto automation = ui::toAutomation(hostMenu);
    com::putProperty(view(), "miPopMenu", com::Variant(static_cast<IDispatch*>(automation.get())));
    ui::Tool& toggle = m_view->ActiveBar1().Tools("mnuCToggle");
    hostMenu.click(int16_t(0));
    EXPECT_FALSE(toggle.Checked());
    hostMenu.click(int16_t(1));
    EXPECT_TRUE(toggle.Checked());
    EXPECT_FALSE(m_view->DepthChart().isHidden());
    EXPECT_TRUE(m_view->graph1().isHidden());
    hostMenu.click(int16_t(1));
    EXPECT_FALSE(toggle.Checked());
    EXPECT_TRUE(m_view->DepthChart().isHidden());
}

TEST_F(EventsTest, SymbolKeepsItsRange) {
    start();
    // Values out of range on both sides read back as 13, and 12.6 does too, so a fraction is
    // rounded and not cut to 12. One view takes the cases in turn, so the 0 between them shows
    // that a new value does arrive.
    const std::pair<com::Variant, SHORT> cases[] = {{com::Variant(SHORT(14)), 13},
                                                    {com::Variant(SHORT(-1)), 13},
                                                    {com::Variant(SHORT(0)), 0},
                                                    {com::Variant(12.6), 13},
                                                    {com::Variant(SHORT(13)), 13}};
    for (const auto& [value, expected] : cases) {
        com::putProperty(view(), "Symbol", value);
        EXPECT_EQ(com::getProperty(view(), "Symbol").toShort(), expected) << value.toString();
    }
    EXPECT_EQ(com::getProperty(view(), "POINTS").toShort(), 0);
}

TEST_F(EventsTest, LegacyMembersAreNotSupportedByTheChart) {
    start();
    const auto fails = [&](const char* member, std::vector<com::Variant> args) {
        try {
            com::callMethod(view(), member, args);
            ADD_FAILURE() << member << " did not fail";
        } catch (const com::Error& e) {
            // 438 is Visual Basic's number for an object that does not support a property or
            // method.
            EXPECT_EQ(e.number(), 438) << member;
            EXPECT_NE(std::string(e.what()).find("does not support"), std::string::npos) << member;
        }
    };
    fails("GetGCoord", {com::Variant(1.0), com::Variant(2.0), com::Variant(), com::Variant()});
    fails("HardReset", {});
    fails("Zoom", {com::Variant(SHORT(1)), com::Variant(SHORT(5))});
    EXPECT_TRUE(m_events.empty()) << "no ScaleChanged";
}

TEST_F(EventsTest, ZoomOnAnOlderGraphServerClampsThePointsAndRaisesScaleChanged) {
    start();
    auto server = FakeDispatch::create({"numpoints", "XAxisMin", "XAxisMax", "XAxisTicks",
                                        "YAxisMin", "YAxisMax", "YAxisTicks", "YAxisStyle"});
    server->addProperty("numpoints", com::Variant(SHORT(50)));
    std::vector<LONG> positions;
    // The answer is 100 plus the point number, so an axis limit tells which point was asked for:
    // 101 comes from point 1.
    server->addMethod("xPos", [&](const std::vector<com::Variant>& args) {
        positions.push_back(args.at(0).toLong());
        return com::Variant(100.0 + args.at(0).toLong());
    });
    com::putProperty(view(), "miGSControl", com::Variant(static_cast<IDispatch*>(server.get())));
    const std::vector<com::Variant> fromZero{com::Variant(SHORT(0)), com::Variant(SHORT(0))};
    com::callMethod(view(), "Zoom", fromZero);
    // Points count from 1, so both zeros are raised to 1.
    EXPECT_EQ(positions, (std::vector<LONG>{1, 1}));
    EXPECT_EQ(server->value("XAxisMax").toDouble(), 101.0);
    EXPECT_EQ(server->value("XAxisTicks").toLong(), 6);
    EXPECT_EQ(server->value("YAxisTicks").vt, VT_EMPTY);
    EXPECT_EQ(m_events, (std::vector<std::string>{"ScaleChanged"}));

    positions.clear();
    const std::vector<com::Variant> withY{com::Variant(SHORT(3)), com::Variant(SHORT(80)),
                                          com::Variant(7.0), com::Variant(900.0)};
    com::callMethod(view(), "Zoom", withY);
    // 80 is beyond the 50 points the server reports and becomes 50; the upper end is asked for
    // before the lower one.
    EXPECT_EQ(positions, (std::vector<LONG>{50, 3}));
    EXPECT_EQ(server->value("YAxisMin").toDouble(), 0.0);
    EXPECT_EQ(server->value("YAxisMax").toDouble(), 900.0);
    EXPECT_EQ(server->value("YAxisStyle").toLong(), 2);
}

} // namespace
