// The mode dispatcher: what a switch leaves and enters, the tool bar's check marks, the set-up
// commands, and where keys and the selected peak go; on stand-in modes and on the real view.
#include "Viewer/modes/ViewModeLogic.h"

#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/ByRefArguments.h"
#include "platform/ui/FakeToolBar.h"
#include "platform/ui/ToolBarObject.h"
#include "platform/uiqt/QtToolBar.h"

#include <QAction>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using viewertest::FakeDispatch;
using Object = com::ComPtr<IDispatch>;
using Mode = viewer::ViewModeLogic::Mode;

// The mode names as the log writes them: the class name without "Mode".
std::string shortName(const std::string& className) {
    return className.substr(0, className.size() - 4);
}

// The members of the mode protocol; every one logs "Mode.member(args)" or, for a put,
// "Mode.member=value". The enter members answer enterAnswer.
constexpr const char* Members[] = {"ChartObj",    "ViewCtl", "SpecDoc", "ActiveBar",
                                   "PopDualMode", "Keydown", "KeyUp",   "CurrentPeak"};
constexpr const char* PutMembers[] = {"ChartObj", "ViewCtl", "SpecDoc", "ActiveBar", "PopDualMode"};

struct EnterLeave {
    const char* enter;
    const char* leave;
};
constexpr EnterLeave Switching[] = {
    {"setZoom", "unSetZoom"},
    {"SetArea", "UnSetArea"},
    {"SetPeak", "UnSetPeak"},
    {"SetAddSpec", "UnSetAddSpec"},
    {"SetSubSpec", "UnSetSubSpec"},
    {"SetSubBkgrnd", "UnSetSubBkgrnd"},
    {"SetSubSatellite", "UnSetSubSatellite"},
    {"SetIntegrate", "UnSetIntegrate"},
    {"SetDifferentiate", "UnSetDifferentiate"},
    {"SetSmooth", "UnSetSmooth"},
};

class ModeLogicTest : public viewertest::ViewerServerTest {
protected:
    ModeLogicTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0);
        viewer::ResetViewerState();
        for (std::size_t i = 0; i < Mode::ModeCount; ++i)
            m_modes.push_back(makeMode(viewer::ViewModeLogic::ModeClasses[i], Switching[i]));
        viewer::viewerState().newGraphObject = [this](const std::string& name) -> Object {
            if (absent.contains(name))
                return {};
            for (std::size_t i = 0; i < Mode::ModeCount; ++i)
                if (name == viewer::ViewModeLogic::ModeClasses[i])
                    return Object(m_modes[i].get());
            return viewer::MakeGraphObject(name);
        };
        m_view->addProperty("cdoc", com::Variant(static_cast<IDispatch*>(m_doc.get())));
        m_view->addProperty("GShoIt");
        m_comptbl->addProperty("pagenum");
        viewer::viewerState().GComptbl = Object(m_comptbl.get());
        for (const auto& [object, name] : std::vector<std::pair<IDispatch*, const char*>>{
                 {m_doc.get(), "doc"}, {m_chart.get(), "chart"}, {m_menu.get(), "menu"}})
            m_names[object] = name;
    }
    ~ModeLogicTest() override { viewer::ResetViewerState(); }

    // The dispatcher as the view sets it up, its log cleared afterwards.
    void start() {
        logic = viewer::NewGraphObject("ViewModeLogic");
        const auto bar = ui::toAutomation(m_bar);
        m_names[bar.get()] = "bar";
        m_names[m_view.get()] = "view";
        com::putProperty(logic.get(), "ActiveBar", com::Variant(bar.get()));
        com::putProperty(logic.get(), "ChartObj", com::Variant(m_chart.get()));
        com::putProperty(logic.get(), "PopDualMode", com::Variant(m_menu.get()));
        com::putProperty(logic.get(), "viewobj", com::Variant(m_view.get()));
        log.clear();
    }

    // SetviewMode with a variable of the caller's; its value afterwards.
    std::string setViewMode(const std::string& code) {
        com::TextArgument M(code);
        com::check(logic.query<_ViewModeLogic>()->SetviewMode(M.ref()));
        return M.str();
    }

    std::string mmode() { return com::getProperty(logic.get(), "Mmode").toString(); }

    // What the dispatcher last wrote into the view's GShoIt; "" when it wrote nothing.
    std::string shoIt() const {
        const auto& calls = m_view->log();
        if (std::find(calls.begin(), calls.end(), "put GShoIt") == calls.end())
            return "";
        return m_view->value("GShoIt").toBool() ? "True" : "False";
    }

    // The checked tools of the two bands, in band order.
    std::string checkedTools() {
        std::string checked;
        for (const char* band : {"mnuGBand", "mnuTools"}) {
            const ui::Band& b = m_bar.Bands(band);
            for (std::size_t i = 0; i < b.Count(); ++i)
                if (b.Item(i).Checked() && b.Item(i).Name() != "mnuMarkers")
                    checked += (checked.empty() ? "" : " ") + b.Item(i).Name();
        }
        return checked;
    }

    std::string joinedLog() {
        std::string joined;
        for (const auto& entry : log)
            joined += (joined.empty() ? "" : "; ") + entry;
        return joined;
    }

    // The modes whose log has an entry starting with the member, in order.
    std::string modesWith(const std::string& member) {
        std::string found;
        for (const auto& entry : log) {
            const std::size_t dot = entry.find('.');
            if (entry.compare(dot + 1, member.size(), member) == 0 &&
                (entry.size() == dot + 1 + member.size() ||
                 !std::isalpha(static_cast<unsigned char>(entry[dot + 1 + member.size()]))))
                found += (found.empty() ? "" : " ") + entry.substr(0, dot);
        }
        return found;
    }

    std::string describe(const com::Variant& given) {
        com::Variant value; // a by-reference argument read through its reference
        com::check(VariantCopyInd(&value, &given));
        if (value.vt == VT_BOOL)
            return value.boolVal ? "True" : "False";
        if (value.vt != VT_DISPATCH)
            return value.toString();
        if (!value.pdispVal)
            return "none";
        const auto found = m_names.find(value.pdispVal);
        return found == m_names.end() ? "object" : found->second;
    }

    com::ComPtr<FakeDispatch> makeMode(const std::string& className, const EnterLeave& calls) {
        auto mode = FakeDispatch::create();
        const std::string name = shortName(className);
        for (const char* member : Members) {
            const bool isPut = std::find(std::begin(PutMembers), std::end(PutMembers),
                                         std::string(member)) != std::end(PutMembers);
            mode->addMethod(member, [this, name, member, isPut](const auto& args) {
                if (std::string(member) == "CurrentPeak") {
                    if (args.empty()) {
                        log.push_back(name + ".CurrentPeak");
                        return m_peaks.at(name);
                    }
                    log.push_back(name + ".CurrentPeak=" + describe(args.at(0)));
                    return com::Variant();
                }
                if (isPut) {
                    log.push_back(name + "." + member + "=" + describe(args.at(0)));
                    return com::Variant();
                }
                log.push_back(name + "." + member + "(" + listed(args) + ")");
                return com::Variant();
            });
        }
        for (const char* member : {calls.enter, calls.leave})
            mode->addMethod(member, [this, name, member, calls](const auto& args) {
                log.push_back(name + "." + member + "(" + listed(args) + ")");
                const bool fails = std::string(member) == "SetSubSpec" && subSpecFails;
                return std::string(member) == calls.enter ? com::Variant(!fails) : com::Variant();
            });
        auto peak = FakeDispatch::create();
        m_names[peak.get()] = name;
        m_peaks[name] = com::Variant(static_cast<IDispatch*>(peak.get()));
        return mode;
    }

    std::string listed(const std::vector<com::Variant>& args) {
        std::string text;
        for (const auto& arg : args)
            text += (text.empty() ? "" : ",") + describe(arg);
        return text;
    }

    std::vector<std::string> log;
    bool subSpecFails = false;
    std::set<std::string> absent; // mode classes the maker does not make
    ui::FakeToolBar m_bar{ViewCtl::barLayout()};
    com::ComPtr<FakeDispatch> m_view = FakeDispatch::create();
    com::ComPtr<FakeDispatch> m_doc = FakeDispatch::create();
    com::ComPtr<FakeDispatch> m_chart = FakeDispatch::create();
    com::ComPtr<FakeDispatch> m_menu = FakeDispatch::create();
    com::ComPtr<FakeDispatch> m_comptbl = FakeDispatch::create();
    std::vector<com::ComPtr<FakeDispatch>> m_modes;
    std::map<std::string, com::Variant> m_peaks;
    std::map<IDispatch*, std::string> m_names;
    Object logic; // last: it goes before the bar and the modes it holds
};

struct ModeSwitchCase {
    const char* name;
    std::vector<std::string> before; // codes switched to first
    bool setUpShown;                 // mnuShoSetUp checked before the code
    bool subSpecFails;
    const char* code;
    const char* mmode;   // the code afterwards
    const char* given;   // the caller's variable afterwards
    const char* checked; // the checked tools afterwards
    const char* calls;   // what the switch did to the modes
    const char* shoIt;   // the view's GShoIt afterwards, "" when not set
    int page;            // the composition table's page, 0 when not set
    const char* keys;    // the mode a key press and release reach
    const char* peakOf;  // the mode whose CurrentPeak is read
    const char* peakTo;  // the mode a written CurrentPeak reaches

    friend void PrintTo(const ModeSwitchCase& c, std::ostream* out) { *out << c.name; }
};

class SwitchTest : public ModeLogicTest, public ::testing::WithParamInterface<ModeSwitchCase> {};

TEST_P(SwitchTest, LeavesEntersAndRoutes) {
    const ModeSwitchCase& c = GetParam();
    subSpecFails = c.subSpecFails;
    start();
    for (const auto& code : c.before)
        setViewMode(code);
    m_bar.Bands("mnuTools").Tools("mnuShoSetUp").SetChecked(c.setUpShown);
    com::putProperty(m_comptbl.get(), "pagenum", com::Variant());
    m_view->clearLog();
    log.clear();

    EXPECT_EQ(setViewMode(c.code), c.given);
    EXPECT_EQ(mmode(), c.mmode);
    EXPECT_EQ(checkedTools(), c.checked);
    EXPECT_EQ(joinedLog(), c.calls);
    EXPECT_EQ(shoIt(), c.shoIt);
    const com::Variant page = m_comptbl->value("pagenum");
    EXPECT_EQ(page.vt == VT_EMPTY ? 0 : page.toLong(), c.page);

    log.clear();
    com::callMethod(logic.get(), "Keydown",
                    std::vector<com::Variant>{com::Variant(SHORT(65)), com::Variant(SHORT(1))});
    com::callMethod(logic.get(), "KeyUp",
                    std::vector<com::Variant>{com::Variant(SHORT(65)), com::Variant(SHORT(0))});
    EXPECT_EQ(modesWith("Keydown(65,1)"), c.keys);
    EXPECT_EQ(modesWith("KeyUp(65,0)"), c.keys);

    log.clear();
    EXPECT_EQ(describe(com::getProperty(logic.get(), "CurrentPeak")),
              *c.peakOf ? c.peakOf : "none");
    const auto peak = modeltest::make<IPeak>("MirlReduce.Peak");
    com::putProperty(logic.get(), "CurrentPeak", com::Variant(static_cast<IDispatch*>(peak.get())));
    EXPECT_EQ(modesWith("CurrentPeak=object"), c.peakTo);
}

const char* const LeaveZoom = "Zoom.unSetZoom(); Zoom.ChartObj=none; Zoom.SpecDoc=none";

std::string after(const char* first, const std::string& rest) {
    return std::string(first) + "; " + rest;
}

const std::string EnterIntegrate =
    "Integrate.ChartObj=chart; Integrate.SpecDoc=doc; Integrate.ViewCtl=view; ";
const std::string LeaveIntegrate =
    "Integrate.UnSetIntegrate(); Integrate.ChartObj=none; Integrate.SpecDoc=none; ";
const std::string EnterSubSpec = "SubSpec.ChartObj=chart; SubSpec.SpecDoc=doc; "
                                 "SubSpec.ViewCtl=view; SubSpec.PopDualMode=menu; ";
const std::string LeaveSubSpec = "SubSpec.UnSetSubSpec(); SubSpec.ChartObj=none; "
                                 "SubSpec.SpecDoc=none; SubSpec.PopDualMode=none";

// Kept alive for the cases' pointers.
const std::string IntegrateFromZoom =
    after(LeaveZoom, EnterIntegrate + "Integrate.SetIntegrate(0,True)");
const std::string SmoothFromZoom =
    after(LeaveZoom, "Smooth.ChartObj=chart; Smooth.SpecDoc=doc; Smooth.ViewCtl=view; "
                     "Smooth.SetSmooth(1,True)");
const std::string IntegrateAgain =
    LeaveIntegrate + EnterIntegrate + "Integrate.SetIntegrate(2,True)";
const std::string SubtractFails =
    after(LeaveZoom, EnterSubSpec + "SubSpec.SetSubSpec(0,True); " + LeaveSubSpec);
const std::string AddFromZoom =
    after(LeaveZoom, "AddSpec.ChartObj=chart; AddSpec.SpecDoc=doc; AddSpec.ViewCtl=view; "
                     "AddSpec.PopDualMode=menu; AddSpec.SetAddSpec(0,True)");
const std::string PeakFromZoom =
    after(LeaveZoom, "Peak.ChartObj=chart; Peak.SpecDoc=doc; Peak.SetPeak()");
const std::string SatelliteFromZoom =
    after(LeaveZoom, "SubSatellite.ChartObj=chart; SubSatellite.SpecDoc=doc; "
                     "SubSatellite.ViewCtl=view; SubSatellite.SetSubSatellite(0,True)");

INSTANTIATE_TEST_SUITE_P(
    Codes, SwitchTest,
    ::testing::Values(
        ModeSwitchCase{"FreshToZoom",
                       {},
                       false,
                       false,
                       "Z",
                       "Z",
                       "Z",
                       "mnuZoom",
                       "Zoom.ChartObj=chart; Zoom.SpecDoc=doc; Zoom.setZoom()",
                       "",
                       0,
                       "Zoom",
                       "",
                       ""},
        ModeSwitchCase{"AreaAgain",
                       {"Z", "A"},
                       false,
                       false,
                       "A",
                       "A",
                       "A",
                       "mnuArea",
                       "Area.ChartObj=chart; Area.ViewCtl=view; Area.SpecDoc=doc; Area.SetArea()",
                       "",
                       1,
                       "Area",
                       "Area",
                       "Area"},
        ModeSwitchCase{"PeakFromZoom",
                       {"Z"},
                       false,
                       false,
                       "P",
                       "P",
                       "P",
                       "mnuPeak",
                       PeakFromZoom.c_str(),
                       "",
                       2,
                       "Peak",
                       "Peak",
                       "Peak"},
        ModeSwitchCase{"IntegrateWithoutSetUp",
                       {"Z"},
                       false,
                       false,
                       "IS",
                       "IS",
                       "IS",
                       "mnuIntegrate",
                       IntegrateFromZoom.c_str(),
                       "",
                       0,
                       "Integrate",
                       "Integrate",
                       ""},
        ModeSwitchCase{"SmoothWithSetUp",
                       {"Z"},
                       true,
                       false,
                       "S",
                       "S",
                       "S",
                       "mnuSmooth mnuShoSetUp",
                       SmoothFromZoom.c_str(),
                       "",
                       0,
                       "Smooth",
                       "Smooth",
                       ""},
        ModeSwitchCase{"AddTakesTheMenu",
                       {"Z"},
                       false,
                       false,
                       "AS",
                       "AS",
                       "AS",
                       "mnuAdd",
                       AddFromZoom.c_str(),
                       "",
                       0,
                       "AddSpec",
                       "AddSpec",
                       ""},
        ModeSwitchCase{"DoWhileIntegrating",
                       {"Z", "IS"},
                       true,
                       false,
                       "DO",
                       "IS",
                       "IS",
                       "mnuIntegrate mnuDoit",
                       IntegrateAgain.c_str(),
                       "False",
                       0,
                       "Integrate",
                       "Integrate",
                       ""},
        ModeSwitchCase{"SetUpWhileSubtracting",
                       {"Z", "SS"},
                       false,
                       false,
                       "SU",
                       "NO",
                       "SU",
                       "mnuShoSetUp",
                       LeaveSubSpec.c_str(),
                       "True",
                       0,
                       "",
                       "",
                       ""},
        ModeSwitchCase{"DoAfterSetUp",
                       {"Z", "SU"},
                       true,
                       false,
                       "DO",
                       "NO",
                       "NO",
                       "mnuDoit",
                       "",
                       "False",
                       0,
                       "",
                       "",
                       ""},
        ModeSwitchCase{"DoInZoomKeepsZoomBound",
                       {"Z"},
                       true,
                       false,
                       "DO",
                       "Z",
                       "DO",
                       "mnuZoom mnuDoit",
                       "",
                       "False",
                       0,
                       "Zoom",
                       "",
                       ""},
        ModeSwitchCase{"SubtractWithoutPair",
                       {"Z"},
                       false,
                       true,
                       "SS",
                       "SU",
                       "SS",
                       "",
                       SubtractFails.c_str(),
                       "",
                       0,
                       "",
                       "",
                       ""},
        ModeSwitchCase{"BackgroundCodeOnlyLeaves",
                       {"Z", "P"},
                       false,
                       false,
                       "SB",
                       "P",
                       "SB",
                       "",
                       "Peak.UnSetPeak(); Peak.ChartObj=none; Peak.SpecDoc=none",
                       "",
                       0,
                       "Peak",
                       "Peak",
                       "Peak"},
        ModeSwitchCase{"UnknownCodeOnlyLeaves",
                       {"Z", "A"},
                       false,
                       false,
                       "XY",
                       "A",
                       "XY",
                       "",
                       "Area.UnSetArea(); Area.ChartObj=none; Area.SpecDoc=none",
                       "",
                       0,
                       "Area",
                       "Area",
                       "Area"},
        ModeSwitchCase{"LowerCase",
                       {"Z"},
                       false,
                       false,
                       "st",
                       "ST",
                       "st",
                       "mnuSubSat",
                       SatelliteFromZoom.c_str(),
                       "",
                       0,
                       "SubSatellite",
                       "SubSatellite",
                       "SubSatellite"}),
    [](const ::testing::TestParamInfo<ModeSwitchCase>& p) { return std::string(p.param.name); });

TEST_F(ModeLogicTest, MakesTheModesInOrderAndHandsOutBarAndView) {
    std::vector<std::string> made;
    const auto maker = viewer::viewerState().newGraphObject;
    viewer::viewerState().newGraphObject = [&](const std::string& name) {
        made.push_back(name);
        return maker(name);
    };
    start();
    EXPECT_EQ(made, (std::vector<std::string>{"ViewModeLogic", "ZoomMode", "AreaMode", "PeakMode",
                                              "AddSpecMode", "SubSpecMode", "SubBkgrndMode",
                                              "SubSatelliteMode", "IntegrateMode",
                                              "DifferentiateMode", "SmoothMode"}));
    // The bar goes to the area, zoom and peak modes at once, the view to all ten.
    com::putProperty(logic.get(), "ActiveBar", com::Variant(m_chart.get()));
    com::putProperty(logic.get(), "viewobj", com::Variant(m_view.get()));
    EXPECT_EQ(joinedLog(), "Area.ActiveBar=chart; Zoom.ActiveBar=chart; Peak.ActiveBar=chart; "
                           "Zoom.ViewCtl=view; Area.ViewCtl=view; Peak.ViewCtl=view; "
                           "AddSpec.ViewCtl=view; SubSpec.ViewCtl=view; SubBkgrnd.ViewCtl=view; "
                           "SubSatellite.ViewCtl=view; Integrate.ViewCtl=view; "
                           "Differentiate.ViewCtl=view; Smooth.ViewCtl=view");
}

TEST_F(ModeLogicTest, AnAbsentModeIsSkipped) {
    absent = {"IntegrateMode"};
    start();
    setViewMode("Z");
    log.clear();
    EXPECT_EQ(setViewMode("IS"), "IS");
    EXPECT_EQ(mmode(), "IS");
    EXPECT_EQ(checkedTools(), "mnuIntegrate");
    EXPECT_EQ(joinedLog(), LeaveZoom);
    log.clear();
    setViewMode("A");
    EXPECT_EQ(checkedTools(), "mnuArea");
    EXPECT_EQ(modesWith("UnSetIntegrate"), "");
}

TEST_F(ModeLogicTest, BackgroundCodeWrittenRoutesKeysAndPeak) {
    start();
    com::putProperty(logic.get(), "Mmode", com::Variant("SB"));
    EXPECT_TRUE(log.empty()) << "writing the code enters nothing";
    com::callMethod(logic.get(), "KeyUp",
                    std::vector<com::Variant>{com::Variant(SHORT(16)), com::Variant(SHORT(0))});
    EXPECT_EQ(modesWith("KeyUp"), "SubBkgrnd");
    EXPECT_EQ(describe(com::getProperty(logic.get(), "CurrentPeak")), "SubBkgrnd");
}

TEST_F(ModeLogicTest, APeakWrittenMustBeAPeak) {
    start();
    setViewMode("A");
    try {
        com::putProperty(logic.get(), "CurrentPeak", com::Variant(m_doc.get()));
        FAIL() << "a document is no peak";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), vb::errTypeMismatch);
    }
    com::putProperty(logic.get(), "CurrentPeak", com::Variant(static_cast<IDispatch*>(nullptr)));
    EXPECT_EQ(log.back(), "Area.CurrentPeak=none");
}

TEST_F(ModeLogicTest, CompositionTableIsOptional) {
    viewer::viewerState().GComptbl = nullptr;
    start();
    EXPECT_NO_THROW(setViewMode("A"));
    EXPECT_EQ(mmode(), "A");
}

TEST_F(ModeLogicTest, ResetDlinkMakesResetsAndAnswersTrue) {
    start();
    ASSERT_FALSE(viewer::viewerState().sharedDlink);
    EXPECT_TRUE(com::callMethod(logic.get(), "resetDlink").toBool());
    const Object link = viewer::viewerState().sharedDlink;
    ASSERT_TRUE(link);
    com::putProperty(link.get(), "DataX", com::Variant(284.5));
    com::putProperty(link.get(), "Visible", com::Variant(true));
    EXPECT_TRUE(com::callMethod(logic.get(), "resetDlink").toBool());
    EXPECT_EQ(viewer::viewerState().sharedDlink.get(), link.get());
    EXPECT_EQ(com::getProperty(link.get(), "DataX").toDouble(), 0.0);
    EXPECT_FALSE(com::getProperty(link.get(), "Visible").toBool());
}

// ---- on the view ----

class ViewModesTest : public viewctltest::ViewCtlTest {
protected:
    ViewModesTest() {
        viewer::viewerState().newGraphObject = [this](const std::string& name) {
            Object made = viewer::MakeGraphObject(name);
            if (name == "ViewModeLogic")
                logic = made;
            return made;
        };
        site();
        loadSample();
    }

    // A click on a tool of the view's bar, as the user makes it.
    void click(const char* tool) {
        auto& bar = static_cast<ui::QtToolBar&>(m_view->ActiveBar1());
        bar.action(bar.Tools(tool)).trigger();
    }
    bool checked(const char* tool) { return m_view->ActiveBar1().Tools(tool).Checked(); }
    std::string mmode() { return com::getProperty(logic.get(), "Mmode").toString(); }

    Object logic;
};

TEST_F(ViewModesTest, ToolClicksSwitchModesWithTheirCheckMarks) {
    ASSERT_TRUE(logic);
    EXPECT_EQ(mmode(), "Z");
    EXPECT_TRUE(checked("mnuZoom"));

    click("mnuArea");
    EXPECT_EQ(mmode(), "A");
    EXPECT_TRUE(checked("mnuArea"));
    EXPECT_FALSE(checked("mnuZoom"));

    click("mnuArea"); // checked: back to zoom mode
    EXPECT_EQ(mmode(), "Z");
    EXPECT_FALSE(checked("mnuArea"));
    EXPECT_TRUE(checked("mnuZoom"));

    click("mnuArea");
    click("mnuZoom");
    EXPECT_EQ(mmode(), "Z");
    EXPECT_FALSE(checked("mnuArea"));
    EXPECT_TRUE(checked("mnuZoom"));
}

} // namespace
