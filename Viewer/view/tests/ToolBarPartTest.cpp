// The view control's tool bar: its bands and tools, the dispatcher's mode switches and direct
// commands, the zoom toggle, the automatic peak search, the document texts, the line colour
// dialog and the area and peak pop-up commands.
#include "Viewer/modes/DataMark.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/FakeModeLogic.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/ui/KeyCodes.h"

#include <QTimer>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace viewctltest;
using viewertest::FakeDispatch;

namespace {

struct ToolRow {
    const char* band;
    const char* tool;
    const char* caption;
    const char* hint;
};

const ToolRow LayoutRows[] = {
    {"mnuGBand", "mnuZoom", "Normal", "Normal View, zoom and pan mode."},
    {"mnuGBand", "mnuArea", "Area", "Perform an area measurement"},
    {"mnuGBand", "mnuPeak", "Peak", "Perform a peak fit"},
    {"mnuGBand", "mnuAutoFind", "Auto &Find", "Auto find and measure peaks in the current scan."},
    {"mnuGBand", "mnuMarkers", "Markers", "Turn on and off Markers"},
    {"mnuGBand", "mnuToolM", "&Tools", "Display the spectra toolkit"},
    {"mnuGBand", "mnuTxtSpec", "Text To Spectrum", "Add text to a spectrum"},
    {"mnuGBand", "mnuCToggle", "Depth Chart", "Toggle between spectrum and depth profile displays"},
    {"mnuGBand", "mnuZoomMode", "Zoom", "Toggle between full graph and Zoomed Graph"},
    {"mnuGBand", "mnuAdjAxes", "Adj Axis", "Adjust axis label spacing"},
    {"mnuGBand", "mnuSubBkGnd", "SubBkGnd", "Use Minimum Count as Min Y value."},
    {"mnuGBand", "mnuZeroOrg", "Zero Y Origin", "Start Y axis at Zero"},
    {"mnuGBand", "MnuPrint", "Print", "Print the current graphic."},
    {"mnuGBand", "mnuCopy", "C&opy", "Copy the current graphic to the clip board."},
    {"mnuGBand", "mnuExport", "Export", "Save graphic to file"},
    {"mnuGBand", "mnuEdit", "Edit", "Extensive control of Table format"},
    {"mnuGBand", "MnuColor", "Color", "Change the current line color."},
    {"mnuGBand", "mnuPref", "Pre&f", "Change back ground line settings"},
    {"mnuGBand", "mnuQTitle", "Q Title", "Add Title and Footer to Graph and print result"},
    {"mnuGBand", "mnuDocName", "Doc Name:", ""},
    {"mnuGBand", "mnuDocDesc", "Doc Desc:", ""},
    {"mnuAreaText", "mnuTextCaption", "Text Caption", "Change the caption on the peak"},
    {"mnuAreaText", "mnuColor", "Color", "Select a color for the text."},
    {"mnuAreaText", "mnuAngle", "Angle", "Change the angle of the text."},
    {"mnuAreaText", "mnuFont", "Font", "Select a font family."},
    {"mnuAreaText", "mnuPitch", "Pitch", "Change the pitch."},
    {"mnuAreaText", "mnuEffects", "Effects", "Change the appearance of the text."},
    {"mnuAreaText", "mnucTPClose", "&Close", "Close "},
    {"mnuElementList", "mnuUnKnown", "Unknown", ""},
    {"mnuElementList", "mnuEdone", "Done", ""},
    {"mnuPeakPopUp", "mnuThirdLine", "Add Third Line",
     "Adds a line that can be used to specify a  middle point for peaks."},
    {"mnuTools", "mnuAdd", "Add", "Add one spectrum to another"},
    {"mnuTools", "mnuSubtract", "Subtract", "Subtract one spectrum from another."},
    {"mnuTools", "mnuSmooth", "Smooth", "Smooth a spectrum"},
    {"mnuTools", "mnuIntegrate", "Integrate", "Integrate a spectrum"},
    {"mnuTools", "mnuDifferentiate", "Differentiate", "Differentiate a spectrum"},
    {"mnuTools", "mnuSubSat", "Satellite Subtract", "Sub Satellites from a spectrum."},
    {"mnuTools", "mnuDoit", ">DoIt",
     "Upon Selection of tool the operation will be performed without display of set up menu."},
    {"mnuTools", "mnuShoSetUp", "w/SetUp",
     "Upon Selection of tool a Setup menu will be shown before operation is performed."},
};

TEST(ToolBarLayoutTest, BandsAndToolsFollowTheTable) {
    const ui::ToolBarLayout& layout = ViewCtl::barLayout();
    const std::pair<const char*, const char*> bands[] = {{"mnuGBand", "Graphic Band"},
                                                         {"mnuAreaText", "Text Properties"},
                                                         {"mnuElementList", "Element List"},
                                                         {"mnuPeakPopUp", "Peak Mode"},
                                                         {"mnuTools", "Tools"}};
    ASSERT_EQ(layout.bands.size(), std::size(bands));
    std::vector<ToolRow> shown;
    for (std::size_t b = 0; b < layout.bands.size(); ++b) {
        const ui::BandLayout& band = layout.bands[b];
        EXPECT_EQ(band.name, bands[b].first);
        EXPECT_EQ(band.caption, bands[b].second);
        EXPECT_EQ(band.visible, b == 0) << band.name << ": only the graphic band shows at start";
        for (const ui::ToolLayout& tool : band.tools)
            shown.push_back(
                {bands[b].first, tool.name.c_str(), tool.caption.c_str(), tool.hint.c_str()});
    }
    ASSERT_EQ(shown.size(), std::size(LayoutRows));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_STREQ(shown[i].band, LayoutRows[i].band) << LayoutRows[i].tool;
        EXPECT_STREQ(shown[i].tool, LayoutRows[i].tool);
        EXPECT_STREQ(shown[i].caption, LayoutRows[i].caption) << LayoutRows[i].tool;
        EXPECT_STREQ(shown[i].hint, LayoutRows[i].hint) << LayoutRows[i].tool;
    }
}

// Runs step on the next modal window once its event loop runs.
void onNextModal(std::function<void(QWidget&)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget())
            step(*modal);
        else
            onNextModal(std::move(step));
    });
}

} // namespace

// The view with a stand-in mode logic that records what the commands ask of it.
class CommandTest : public ViewCtlTest {
protected:
    void start() {
        site();
        loadSample();
        m_modeCalls.clear();
        m_events.clear();
    }

    // A tool object as a mode or a form hands one to ActiveBar1_Click.
    void press(const std::string& name) { call("ActiveBar1_Click", name); }
    void call(const char* member, const std::string& toolName) {
        const auto tool = FakeDispatch::create({"Name"});
        com::putProperty(tool.get(), "Name", com::Variant(toolName));
        const std::vector<com::Variant> args{com::Variant(static_cast<IDispatch*>(tool.get()))};
        com::callMethod(view(), member, args);
    }

    // The title without the document panel's region, so that the chart can be repainted without
    // a panel.
    void holdNoRegion() {
        const Object prefs = objectOf(com::getProperty(view(), "GDynaPref"));
        com::putProperty(prefs.get(), "HoldT", com::Variant(false));
    }

    ui::Tool& tool(const char* name) { return m_view->ActiveBar1().Tools(name); }
    ui::Band& band(const char* name) { return m_view->ActiveBar1().Bands(name); }

    FakeModeLogic m_modes; // made before the view, after the state's reset
    std::vector<std::string>& m_modeCalls = m_modes.calls;
};

namespace {

struct ModeCase {
    const char* tool;
    const char* gmode;    // the control's mode before the command
    bool areaChecked;     // the area tool's state before it
    const char* expected; // the mode logic's calls, or "" for none
};

class ModeSwitchTest : public CommandTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSwitchTest, ReachesTheModeLogic) {
    const ModeCase& c = GetParam();
    start();
    com::putProperty(view(), "Gmode", com::Variant(c.gmode));
    tool("mnuArea").SetChecked(c.areaChecked);
    press(c.tool);
    std::string calls;
    for (const auto& entry : m_modeCalls)
        calls += (calls.empty() ? "" : "; ") + entry;
    EXPECT_EQ(calls, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, ModeSwitchTest,
                         ::testing::Values(ModeCase{"mnuAdd", "Z", false, "SetviewMode AS"},
                                           ModeCase{"MNUSUBTRACT", "Z", false, "SetviewMode SS"},
                                           ModeCase{"mnuSubSat", "Z", false, "SetviewMode ST"},
                                           ModeCase{"mnuIntegrate", "Z", false, "SetviewMode IS"},
                                           ModeCase{"mnuDifferentiate", "Z", false,
                                                    "SetviewMode DS"},
                                           ModeCase{"mnuSmooth", "Z", false, "SetviewMode S"},
                                           ModeCase{"mnuDoit", "Z", false, "SetviewMode DO"},
                                           ModeCase{"mnushosetup", "Z", false, "SetviewMode SU"},
                                           ModeCase{"mnuZoom", "A", false, "SetviewMode Z"},
                                           ModeCase{"mnuArea", "Z", false, "SetviewMode A"},
                                           ModeCase{"mnuArea", "A", true, "SetviewMode Z"},
                                           ModeCase{"mnuPeak", "Z", false, "SetviewMode P"},
                                           ModeCase{"mnuTxtSpec", "A", false, "SetviewMode A"},
                                           ModeCase{"mnuNoSuchTool", "p", false, "SetviewMode p"},
                                           ModeCase{"mnuNoSuchTool", "P", false, "SetviewMode P"},
                                           ModeCase{"mnuNoSuchTool", "AS", false, ""}));

TEST_F(CommandTest, ToolsBandOpensWithTheSetUpChoiceAndClosesBackToZoom) {
    start();
    press("mnuToolM");
    EXPECT_TRUE(tool("mnuToolM").Checked());
    EXPECT_TRUE(band("mnuTools").Visible());
    EXPECT_TRUE(tool("mnuShoSetUp").Checked()) << "GShoIt is True at start";
    EXPECT_FALSE(tool("mnuDoit").Checked());
    EXPECT_TRUE(m_modeCalls.empty());

    press("mnuArea"); // closes the band first, then enters the area mode
    EXPECT_FALSE(tool("mnuToolM").Checked());
    EXPECT_FALSE(band("mnuTools").Visible());
    EXPECT_EQ(m_modeCalls, (std::vector<std::string>{"SetviewMode A"}));

    press("mnuToolM");
    press("mnuToolM");
    EXPECT_FALSE(band("mnuTools").Visible());
    EXPECT_EQ(m_modeCalls.back(), "SetviewMode Z");
}

TEST_F(CommandTest, MarkersToggleTheSharedFlagAndReleaseTheMarkersOnShow) {
    start();
    auto& state = viewer::viewerState();
    const auto shown = FakeDispatch::create({"GSControl"}); // a marker set, as DataMark has it
    shown->addProperty("GSControl", com::Variant(view()));
    state.GDataMark = shown;
    ASSERT_TRUE(tool("mnuMarkers").Checked());
    press("mnuMarkers");
    EXPECT_FALSE(state.GShowMarkers);
    EXPECT_FALSE(tool("mnuMarkers").Checked());
    EXPECT_FALSE(state.GDataMark);
    EXPECT_FALSE(shown->object("GSControl")) << "off the chart";
    press("mnuMarkers");
    EXPECT_TRUE(state.GShowMarkers);
    EXPECT_TRUE(tool("mnuMarkers").Checked());
}

// Off takes the markers on show off the chart at once, also while something else still holds
// them; on shows the markers of the element list's selected peak again.
TEST_F(CommandTest, MarkersOffLeaveTheChartAndOnShowTheSelectedPeaksAgain) {
    start();
    auto& state = viewer::viewerState();
    const Object carbon = spectra().front();
    const auto spectrum = carbon.query<ISpectrumDataset>();
    const Object peak =
        itemsOf(itemsOf(carbon.get(), "CompositionGroups").front().get(), "Peaks").front();
    const Object properties = objectOf(com::getProperty(peak.get(), "Properties"));
    com::callMethod(properties.get(), "Add",
                    std::vector<com::Variant>{com::Variant("AtomID"), com::Variant("6:284.6")});
    viewer::ElementList& list = viewer::elementList();
    list.Load();
    list.Spectrum(spectrum.get(), view(), "Area");
    list.setPk(peak.query<IPeak>().get());

    const Object held =
        viewer::ShowNewDataMark(m_view->graph1().control().get(), view(), carbon.get());
    press("mnuMarkers");
    EXPECT_FALSE(state.GDataMark);
    EXPECT_FALSE(objectOf(com::getProperty(held.get(), "GSControl"))) << "off the chart";

    press("mnuMarkers");
    ASSERT_TRUE(state.GDataMark);
    EXPECT_TRUE(objectOf(com::getProperty(state.GDataMark.get(), "GSControl")));
    const Object marks = objectOf(com::getProperty(state.GDataMark.get(), "MarkCol"));
    EXPECT_GE(com::getProperty(marks.get(), "Count").toLong(), 1) << "carbon's lines";
    list.Unload();
}

TEST_F(CommandTest, ZoomToggleStoresTheWindowAndZoomsBackToIt) {
    start();
    chart::Chart& chart = graph();
    const double* window = viewer::viewerState().GZoomWindow;

    press("mnuZoomMode"); // nothing stored, nothing zoomed: nothing happens
    EXPECT_FALSE(chart.Zoomed());
    EXPECT_EQ(window[0] + window[1] + window[2] + window[3], 0.0);

    const chart::Rect area = chart.ChartRect;
    ASSERT_TRUE(chart.ZoomRect({area.Left + 100, area.Top + 50, area.Left + 250, area.Top + 200}));
    const double zoomed[4] = {
        chart.axisMinimum(chart::AxisKind::Bottom), chart.axisMaximum(chart::AxisKind::Bottom),
        chart.axisMinimum(chart::AxisKind::Left), chart.axisMaximum(chart::AxisKind::Left)};
    press("mnuZoomMode");
    EXPECT_FALSE(chart.Zoomed());
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(window[i], zoomed[i]) << i;

    press("mnuZoomMode");
    EXPECT_TRUE(chart.Zoomed());
    const double pixelX = (zoomed[1] - zoomed[0]) / 150;
    const double pixelY = (zoomed[3] - zoomed[2]) / 150;
    EXPECT_NEAR(chart.axisMinimum(chart::AxisKind::Bottom), zoomed[0], pixelX);
    EXPECT_NEAR(chart.axisMaximum(chart::AxisKind::Bottom), zoomed[1], pixelX);
    EXPECT_NEAR(chart.axisMinimum(chart::AxisKind::Left), zoomed[2], pixelY);
    EXPECT_NEAR(chart.axisMaximum(chart::AxisKind::Left), zoomed[3], pixelY);
    EXPECT_DOUBLE_EQ(window[0], zoomed[0]) << "a re-zoom leaves the window as it was";
}

TEST_F(CommandTest, CountAxisStartsAtTheSmallestCountOrAtZero) {
    start();
    chart::Axis& left = graph().LeftAxis;
    const auto extremes = graph().dataExtremes(chart::AxisKind::Left);
    ASSERT_TRUE(extremes);
    ASSERT_GT(extremes->first, 0.0);
    press("mnuZeroOrg");
    EXPECT_FALSE(left.AutomaticMinimum);
    EXPECT_EQ(left.Minimum, 0.0);
    // As the chart shows it: from zero up to the largest count.
    EXPECT_EQ(graph().axisMinimum(chart::AxisKind::Left), 0.0);
    EXPECT_EQ(graph().axisMaximum(chart::AxisKind::Left), extremes->second);
    const Object prefs = objectOf(com::getProperty(view(), "GDynaPref"));
    EXPECT_FALSE(com::getProperty(prefs.get(), "BackGdSub").toBool());
    press("mnuSubBkGnd");
    EXPECT_TRUE(left.AutomaticMinimum);
    EXPECT_EQ(left.Minimum, extremes->first);
    EXPECT_EQ(graph().axisMinimum(chart::AxisKind::Left), extremes->first);
    EXPECT_TRUE(com::getProperty(prefs.get(), "BackGdSub").toBool());
}

// A spectrum of n points with one peak in its middle.
com::ComPtr<ISpectrumDataset> peakSpectrum(LONG n) {
    com::SafeArray counts(VT_I4, 0, n);
    {
        com::SafeArrayData<LONG> data(counts.get());
        for (LONG c = 0; c < n; ++c) {
            const double d = (c - n / 2.0) / 1.7; // 4 points at half height
            data[std::size_t(c)] = 100 + static_cast<LONG>(1000 * std::exp(-d * d / 2));
        }
    }
    SAFEARRAY* psa = counts.get();
    auto engine =
        com::createInstance<IDataReductionEngine>(std::string("MirlReduce.DataReductionEngine"));
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(engine->CreateSpectrumDataset(280.0, 0.5, n, 1, 10, 1, com::Bstr("raw").get(), &psa,
                                             dataset.put()));
    com::check(dataset->put_Name(com::Bstr("Peak").get()));
    com::check(dataset->put_Visible(VARIANT_TRUE));
    return dataset;
}

class AutoFindTest : public CommandTest {
protected:
    com::ComPtr<ISpectrumDataset> current(LONG points) {
        if (!m_view)
            start();
        auto spec = peakSpectrum(points);
        com::ComPtr<IDatasetCollection> list;
        com::check(m_view->document()->get_Datasets(list.put()));
        com::check(list->Add(spec.get()));
        com::callMethod(view(), "HookupSpec");
        m_view->setCurrentSpectrum(spec.get());
        m_events.clear();
        return spec;
    }
};

TEST_F(AutoFindTest, SearchesFromTwentyTwoPoints) {
    struct Case {
        LONG points;
        bool refused;
    };
    for (const Case c : {Case{21, true}, Case{22, false}}) {
        current(c.points);
        m_modeCalls.clear();
        if (c.refused)
            m_boxes->push(ui::Answer::Ok);
        const std::size_t asked = m_boxes->questions().size();
        press("mnuAutoFind");
        const auto questions = m_boxes->questions();
        ASSERT_EQ(questions.size(), asked + (c.refused ? 1 : 0)) << c.points;
        if (c.refused) {
            EXPECT_EQ(questions.back().text, "The spectrum does not have enough points for this "
                                             "function.  Action aborted.");
            EXPECT_TRUE(m_modeCalls.empty());
            EXPECT_TRUE(m_events.empty());
        } else {
            EXPECT_EQ(m_modeCalls, (std::vector<std::string>{"SetviewMode A"}));
            EXPECT_EQ(m_events, (std::vector<std::string>{"SpectumListChanged(Peak,0)"}));
        }
    }
}

TEST_F(AutoFindTest, FoundPeaksBecomeLabelledAreaPeaks) {
    const auto spec = current(120);
    press("mnuAutoFind");
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_EQ(m_modeCalls, (std::vector<std::string>{"SetviewMode A"}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"SpectumListChanged(Peak,0)"}));
    EXPECT_FALSE(com::getProperty(spec.get(), "IsTemp").toBool());
    const auto groups = itemsOf(spec.get(), "CompositionGroups");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(graphOf(groups[0].get())) << "the background object";
    const auto peaks = itemsOf(groups[0].get(), "Peaks");
    ASSERT_EQ(peaks.size(), 1u);
    IDispatch* pk = peaks[0].get();
    EXPECT_EQ(com::getProperty(pk, "SensitivityFactor").toDouble(), 999.0);
    EXPECT_FALSE(com::getProperty(pk, "IsIncluded").toBool());
    const Object properties = objectOf(com::getProperty(pk, "Properties"));
    const auto item = [&](const char* key) {
        const std::vector<com::Variant> index{com::Variant(key)};
        return com::getProperty(properties.get(), "Item", index);
    };
    EXPECT_EQ(item("AtomID").toString(), "-1:0");
    EXPECT_GT(item("DataBEIdx").toLong(), 60) << "the low-energy edge lies past the centre";
    const auto labels = itemsOf(pk, "Annotations");
    ASSERT_EQ(labels.size(), 1u);
    const Object text = graphOf(labels[0].get());
    ASSERT_TRUE(text);
    EXPECT_TRUE(com::getProperty(text.get(), "evtrack").toBool());
    EXPECT_EQ(com::getProperty(labels[0].get(), "FontName").toString(), "Arial");
    EXPECT_GT(com::getProperty(labels[0].get(), "YOffset").toLong(),
              com::getProperty(labels[0].get(), "YCoord").toLong());
}

struct NameCase {
    const char* text;
    const char* path;
    const char* name;
};

class DocNameTest : public CommandTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DocNameTest, SplitsAtTheFirstColonFromTheThirdCharacter) {
    const NameCase& c = GetParam();
    start();
    ui::Tool& box = tool("mnuDocName");
    box.SetText(c.text);
    m_view->ActiveBar1().OnTextChange.fire(box);
    EXPECT_EQ(com::getProperty(doc().get(), "DocPath").toString(), c.path);
    EXPECT_EQ(com::getProperty(doc().get(), "DocName").toString(), c.name);
}

INSTANTIATE_TEST_SUITE_P(Texts, DocNameTest,
                         ::testing::Values(NameCase{"C:\\data\\a.mdb:Doc 1", "C:\\data\\a.mdb",
                                                    "Doc 1"},
                                           NameCase{"C:\\data\\a.mdb", "C:\\data\\a.mdb", ""},
                                           NameCase{"ab:c:d", "ab", "c:d"},
                                           NameCase{"a:bc", "a:bc", ""}, NameCase{"", "", ""}));

TEST_F(CommandTest, DocDescriptionTakesTheText) {
    start();
    ui::Tool& box = tool("mnuDocDesc");
    box.SetText("Second run");
    m_view->ActiveBar1().OnTextChange.fire(box);
    EXPECT_EQ(com::getProperty(doc().get(), "DocDescription").toString(), "Second run");
}

TEST_F(CommandTest, ColourToolOpensTheLineColourDialogWhateverItsCase) {
    start();
    for (const char* name : {"MnuColor", "mnuCOLOR"}) {
        bool shown = false;
        onNextModal([&](QWidget& modal) {
            shown = modal.objectName() == "frmColor";
            modal.close();
        });
        press(name);
        EXPECT_TRUE(shown) << name;
        EXPECT_FALSE(forms::IsFormLoaded("frmColor"));
    }
}

TEST_F(CommandTest, ExportWritesThePictureWhereTheDialogSays) {
    start();
    holdNoRegion();
    const std::filesystem::path picture = m_folder / "graph.svg";
    m_boxes->pushFile(picture.string());
    press("mnuExport");
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_TRUE(com::getProperty(view(), "CursorVisible").toBool()) << "the cursor shown again";

    std::filesystem::remove(picture);
    m_boxes->pushFile(std::nullopt); // cancelled
    press("mnuExport");
    EXPECT_FALSE(std::filesystem::exists(picture));
}

TEST_F(CommandTest, PrintPreviewsTheChartWithItsMargins) {
    start();
    holdNoRegion();
    bool previewed = false;
    onNextModal([&](QWidget& modal) {
        previewed = modal.objectName() == "TP1";
        modal.close();
    });
    press("MnuPrint");
    EXPECT_TRUE(previewed);
    const chart::Printer& printer = graph().Printer;
    EXPECT_EQ(printer.Detail, 0);
    EXPECT_EQ(printer.MarginLeft + printer.MarginRight, 20);
    EXPECT_EQ(printer.MarginTop + printer.MarginBottom, 12);
    EXPECT_TRUE(com::getProperty(view(), "CursorVisible").toBool());
}

TEST_F(CommandTest, AreaCommandsCloseTheElementListAndCheckTheAreaTool) {
    start();
    for (const char* name : {"MNUDONE", "mnuUnKnown", "Close", "mnuS7", "mnuProcess"}) {
        band("mnuElementList").SetVisible(true);
        tool("mnuArea").SetChecked(false);
        call("AreaProcess", name);
        const bool closes = std::string(name) != "mnuS7" && std::string(name) != "mnuProcess";
        EXPECT_EQ(band("mnuElementList").Visible(), !closes) << name;
        EXPECT_TRUE(tool("mnuArea").Checked()) << name;
    }
}

TEST_F(CommandTest, PeakProcessAsksForAnAreaAndDoesNothingWithoutADocument) {
    start();
    m_boxes->push(ui::Answer::Ok);
    call("PeakProcess", "mnuProcess");
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "You must select an area before using this function.");

    call("PeakProcess", "mnuThirdLine");
    EXPECT_TRUE(tool("mnuPeak").Checked());

    tool("mnuPeak").SetChecked(false);
    com::putProperty(view(), "cdoc", com::Variant(static_cast<IDispatch*>(nullptr)));
    call("PeakProcess", "mnuThirdLine");
    EXPECT_FALSE(tool("mnuPeak").Checked());
}

} // namespace
