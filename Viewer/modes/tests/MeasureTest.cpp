// Measure of the element list on a real view control holding the sample project: the shared drag
// link marks a region, the form is bound as area or peak mode binds it, and Measure turns the
// region into an area peak of the reduction server or a peak fit drawn on the chart.
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/EndMark.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/FakeModeLogic.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/com/Rounding.h"
#include "platform/registry/TRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using viewctltest::Object;
using viewctltest::objectOf;

constexpr const char* ConfigurationKey = "\\SOFTWARE\\Norvane\\Veltro\\Configuration";
constexpr const char* NoViewer = "You must mark an area before using this function.";
constexpr const char* NoArea = "You must select an area before using this function.";

// The sample's oxygen region: 526 eV to 538 eV by 0.1 eV, channel 0 at 538 eV.
constexpr LONG OxygenPoints = 121;
LONG oxygenChannel(double be) {
    return OxygenPoints - 1 - static_cast<LONG>((be - 526.0) / 0.1 + 0.5);
}

template <typename I> com::ComPtr<I> as(const Object& object) {
    return object ? object.query<I>() : com::ComPtr<I>();
}

com::Variant property(IDispatch* model, const char* name) {
    const Object list = objectOf(com::getProperty(model, "Properties"));
    const std::array index{com::Variant(name)};
    return com::getProperty(list.get(), "Item", index);
}

void setDirtyFalse(const Object& spectrum) {
    const Object list = objectOf(com::getProperty(spectrum.get(), "Properties"));
    ASSERT_TRUE(OmniraGlobals::SetProperty(as<IPropertyList>(list).get(), com::Variant("isDirty"),
                                           com::Variant(false)));
}

bool hasProperty(IDispatch* model, const char* name) {
    try {
        property(model, name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string registryValue(const char* name) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey(ConfigurationKey, true));
    return reg.ReadString(name);
}

void writeRegistryValue(const char* name, const std::string& value) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(ConfigurationKey, true));
    reg.WriteString(name, value);
}

// The area the server gives a copy of the spectrum for these channels.
double serverArea(ISpectrumDataset& spectrum, LONG high, LONG middle, LONG low, LONG endPoints,
                  EnumBackgroundType background) {
    com::ComPtr<ISpectrumDataset> copy;
    com::check(spectrum.Clone(copy.put()));
    com::ComPtr<IPeak> peak;
    com::check(
        copy->AddAreaPeak(low, middle, high, endPoints, background, VARIANT_FALSE, peak.put()));
    double area = 0;
    com::check(peak->get_Area(&area));
    return area;
}

void click(QWidget& widget, QPoint at) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

class MeasureTest : public viewctltest::ViewCtlTest {
protected:
    MeasureTest() {
        site();
        loadSample();
        paint();
    }
    ~MeasureTest() override { m_poll.reset(); }

    Object spectrumNamed(const std::string& name) {
        for (const Object& s : spectra())
            if (com::getProperty(s.get(), "Name").toString() == name)
                return s;
        ADD_FAILURE() << "no spectrum " << name;
        return {};
    }

    // The spectrum made current and marked from highBe to lowBe (displayed energies) with the
    // shared link, then the form bound as the mode of that word binds it.
    void markAndBind(const Object& spectrum, double highBe, double lowBe, const char* kind) {
        m_view->setCurrentSpectrum(as<ISpectrumDataset>(spectrum).get());
        m_link = OmniraGlobals::SharedDlink();
        com::putProperty(m_link.get(), "CSpectrum", com::Variant(spectrum.get()));
        com::putProperty(m_link.get(), "DataX", com::Variant(highBe));
        com::putProperty(m_link.get(), "DataDX", com::Variant(lowBe));
        com::putProperty(m_link.get(), "Visible", com::Variant(true));
        m_mode->addProperty("MarkLink", com::Variant(m_link.get()));
        form().LauchObj = m_mode.get();
        form().Spectrum(as<ISpectrumDataset>(spectrum).get(), view(), kind);
        m_events.clear();
    }

    std::vector<Object> groupsOf(const Object& spectrum) {
        return viewctltest::itemsOf(spectrum.get(), "CompositionGroups");
    }

    // Runs the action on the fitting window of the reduction server once it shows; any other
    // modal box is refused as a failure.
    void whenFitWindowShows(std::function<void(QDialog&)> action) {
        m_poll = std::make_unique<QTimer>();
        QObject::connect(m_poll.get(), &QTimer::timeout, [this, action] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!window)
                return;
            if (window->objectName() != "FormSpectrumChild") {
                ADD_FAILURE() << "unexpected window " << window->objectName().toStdString();
                window->reject();
                return;
            }
            m_poll->stop();
            m_fitWindowShown = true;
            action(*window);
        });
        m_poll->start(1);
    }

    // Adds a peak at the middle of the fitting window's plot and saves the fit.
    static void addPeakAndSave(QDialog& window) {
        QApplication::processEvents();
        auto* plot = window.findChild<QWidget*>("PlotPanel");
        auto* save = window.findChild<QPushButton*>("BtnSaveFit");
        if (!plot || !save) {
            ADD_FAILURE() << "the fitting window has no plot or no save button";
            window.reject();
            return;
        }
        click(*plot, QPoint(plot->width() / 2, 30));
        save->click();
    }

    void expectBox(const std::string& text, const std::string& caption = "") {
        const auto asked = m_boxes->questions();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, text);
        EXPECT_EQ(asked[0].caption, caption);
    }

    static viewer::ElementList& form() { return viewer::elementList(); }

    viewctltest::FakeModeLogic m_modes; // made before the view, which asks for its mode logic
    com::ComPtr<viewertest::FakeDispatch> m_mode = viewertest::FakeDispatch::create();
    Object m_link;
    std::unique_ptr<QTimer> m_poll;
    bool m_fitWindowShown = false;
};

struct AreaCase {
    const char* name;
    double dataX; // the link's ends, displayed energies
    double dataDX;
    int16_t background; // the chosen option
    const char* endPointAvg;
    LONG endPoints;            // what the server is to be given
    std::optional<double> nib; // "Pin Middle Position" on, the nib there
    LONG middle;               // the middle channel the server is to be given

    friend void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }
};

class MeasureAreaTest : public MeasureTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(MeasureAreaTest, AddsAnAreaOverTheMarkedChannelsWithTheServersArea) {
    const AreaCase& c = GetParam();
    if (*c.endPointAvg)
        writeRegistryValue("EndPointAvg", c.endPointAvg);
    const Object oxygen = spectrumNamed("O 1s");
    const auto spectrum = as<ISpectrumDataset>(oxygen);
    const std::size_t before = groupsOf(oxygen).size();
    markAndBind(oxygen, c.dataX, c.dataDX, "Area");
    form().BGck = c.background;
    if (c.nib) {
        form().AddThird = true;
        com::putProperty(m_link.get(), "NibX", com::Variant(*c.nib));
    }
    const LONG high = std::min(oxygenChannel(c.dataX), oxygenChannel(c.dataDX));
    const LONG low = std::max(oxygenChannel(c.dataX), oxygenChannel(c.dataDX));
    const double expectedArea = serverArea(*spectrum, high, c.middle, low, c.endPoints,
                                           static_cast<EnumBackgroundType>(c.background));

    form().MeasureBtn_Click();

    const auto groups = groupsOf(oxygen);
    ASSERT_EQ(groups.size(), before + 1);
    const Object group = groups.back();
    EXPECT_EQ(com::getProperty(group.get(), "HighBEIndex").toLong(), high);
    EXPECT_EQ(com::getProperty(group.get(), "LowBEIndex").toLong(), low);
    EXPECT_EQ(com::getProperty(group.get(), "BackgroundType").toLong(), c.background);
    EXPECT_EQ(static_cast<bool>(viewctltest::graphOf(group.get())), c.background != 0);
    const auto peaks = viewctltest::itemsOf(group.get(), "Peaks");
    ASSERT_EQ(peaks.size(), 1u);
    const Object peak = peaks[0];
    EXPECT_DOUBLE_EQ(com::getProperty(peak.get(), "Area").toDouble(), expectedArea);
    EXPECT_FALSE(com::getProperty(peak.get(), "IsIncluded").toBool());
    EXPECT_EQ(com::getProperty(peak.get(), "SensitivityFactor").toDouble(), 999.0);
    EXPECT_EQ(property(peak.get(), "DataBEIdx").toLong(), high);
    EXPECT_EQ(property(peak.get(), "AtomID").toString(), "-1:0");
    EXPECT_EQ(com::getProperty(peak.get(), "DisplayName").toString(), "");
    EXPECT_TRUE(viewctltest::graphOf(peak.get()));

    // Its text, 5 % above the curve at the peak.
    const auto notes = viewctltest::itemsOf(peak.get(), "Annotations");
    ASSERT_EQ(notes.size(), 1u);
    const Object note = notes[0];
    EXPECT_EQ(note.get(), form().anot.get());
    EXPECT_EQ(com::getProperty(note.get(), "Caption").toString(), "");
    EXPECT_TRUE(viewctltest::graphOf(note.get()));
    const double be = com::getProperty(peak.get(), "Be").toDouble();
    LONG channel = 0;
    com::check(spectrum->IndexofBE(be, &channel));
    LONG count = 0;
    com::check(spectrum->get_TDPoint(channel, &count));
    EXPECT_EQ(com::getProperty(note.get(), "YCoord").toLong(), count);
    EXPECT_EQ(com::getProperty(note.get(), "YOffset").toLong(),
              static_cast<LONG>(com::roundHalfEven(count * 1.05)));

    EXPECT_EQ(Object(form().pk().get()).get(), peak.get());
    EXPECT_TRUE(form().UndoBtnEnabled);
    // The lines of the area's energy are offered; no line is assigned yet.
    EXPECT_TRUE(std::any_of(form().ESelectBtn.begin(), form().ESelectBtn.end(),
                            [](const auto& b) { return b.Visible && b.Caption == "O 1s - 532"; }));
    EXPECT_EQ(form().txtOffset, "0");
    EXPECT_TRUE(property(oxygen.get(), "isDirty").toBool());
    EXPECT_FALSE(com::getProperty(oxygen.get(), "IsTemp").toBool());
    EXPECT_TRUE(com::getProperty(view(), "DocDirty").toBool());
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectrumChanged(O 1s,O 1s)"});
    EXPECT_EQ(registryValue("EndPointAvg"), *c.endPointAvg ? c.endPointAvg : "1");
}

// Channel 60 is 532 eV, 80 is 530 eV, 100 is 528 eV.
INSTANTIATE_TEST_SUITE_P(
    Measure, MeasureAreaTest,
    ::testing::Values(AreaCase{"Shirley", 532.0, 528.0, 2, "", 1, std::nullopt, 100},
                      AreaCase{"EndsSwapped", 528.0, 532.0, 2, "", 1, std::nullopt, 100},
                      AreaCase{"Linear", 532.0, 528.0, 1, "", 1, std::nullopt, 100},
                      AreaCase{"NoBackground", 532.0, 528.0, 0, "", 1, std::nullopt, 100},
                      AreaCase{"ThreeEndPoints", 532.0, 528.0, 2, "3", 3, std::nullopt, 100},
                      AreaCase{"PinnedNib", 532.0, 528.0, 2, "", 1, 530.0, 80},
                      // Channels 61 and 100: the nib outside gives the mean 80.5, to the even 80.
                      AreaCase{"NibOutside", 531.9, 528.0, 2, "", 1, 537.0, 80}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MeasureTest, NoBackgroundLeavesYellowMeasuredMarksThatABackgroundRemoves) {
    const Object oxygen = spectrumNamed("O 1s");
    markAndBind(oxygen, 532.0, 528.0, "Area");
    form().BGck = 0;
    form().MeasureBtn_Click();

    const Object marks = viewer::viewerState().SharedEndMarks;
    ASSERT_TRUE(marks);
    const auto& held = dynamic_cast<viewer::EndMark&>(*marks.get()).marks();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]->Be, 532.0);
    EXPECT_EQ(held[1]->Be, 528.0);
    for (const auto& mark : held) {
        EXPECT_EQ(mark->Color, 65535);
        EXPECT_TRUE(mark->Measured);
    }

    form().BGck = 1;
    form().MeasureBtn_Click();
    EXPECT_TRUE(held.empty());
}

TEST_F(MeasureTest, SecondPressReplacesTheAreaOfTheFirst) {
    const Object oxygen = spectrumNamed("O 1s");
    const std::size_t before = groupsOf(oxygen).size();
    markAndBind(oxygen, 532.0, 528.0, "Area");
    form().MeasureBtn_Click();
    const auto first = form().pk();
    form().MeasureBtn_Click();

    const auto groups = groupsOf(oxygen);
    ASSERT_EQ(groups.size(), before + 1);
    const Object peak = viewctltest::itemsOf(groups.back().get(), "Peaks").at(0);
    EXPECT_EQ(peak.get(), Object(form().pk().get()).get());
    EXPECT_NE(Object(first.get()).get(), peak.get());
}

TEST_F(MeasureTest, AnIsDirtyAlreadyFalseStaysFalseAfterAnArea) {
    const Object oxygen = spectrumNamed("O 1s");
    setDirtyFalse(oxygen);
    markAndBind(oxygen, 532.0, 528.0, "Area");
    form().MeasureBtn_Click();
    EXPECT_FALSE(property(oxygen.get(), "isDirty").toBool());
}

TEST_F(MeasureTest, WithoutAViewerNothingIsMeasured) {
    m_boxes->push(ui::Answer::Ok);
    form().MeasureBtn_Click();
    expectBox(NoViewer);
}

// What takes the region away before Measure is pressed.
enum class Missing { CurrentSpectrum, DragLink, VisibleLink };

struct RefusalCase {
    const char* name;
    Missing missing;

    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class MeasureRefusalTest : public MeasureTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void takeAway(Missing missing) {
        switch (missing) {
        case Missing::CurrentSpectrum:
            m_view->setCurrentSpectrum(nullptr);
            break;
        case Missing::DragLink:
            m_mode->addProperty("MarkLink", com::Variant(static_cast<IDispatch*>(nullptr)));
            break;
        case Missing::VisibleLink:
            com::putProperty(m_link.get(), "Visible", com::Variant(false));
            break;
        }
    }
};

TEST_P(MeasureRefusalTest, AsksForAnAreaAndMeasuresNothing) {
    const Object oxygen = spectrumNamed("O 1s");
    const std::size_t before = groupsOf(oxygen).size();
    markAndBind(oxygen, 532.0, 528.0, "Area");
    takeAway(GetParam().missing);
    m_boxes->push(ui::Answer::Ok);
    form().MeasureBtn_Click();
    expectBox(NoArea);
    EXPECT_EQ(groupsOf(oxygen).size(), before);
    EXPECT_FALSE(form().UndoBtnEnabled);
}

INSTANTIATE_TEST_SUITE_P(Measure, MeasureRefusalTest,
                         ::testing::Values(RefusalCase{"NoCurrentSpectrum",
                                                       Missing::CurrentSpectrum},
                                           RefusalCase{"NoDragLink", Missing::DragLink},
                                           RefusalCase{"HiddenDragLink", Missing::VisibleLink}),
                         [](const auto& p) { return std::string(p.param.name); });

struct BadAreaCase {
    const char* name;
    double dataDX;
    int16_t background;

    friend void PrintTo(const BadAreaCase& c, std::ostream* os) { *os << c.name; }
};

class MeasureBadAreaTest : public MeasureTest, public ::testing::WithParamInterface<BadAreaCase> {};

TEST_P(MeasureBadAreaTest, TheServersRefusalIsShownAndNoAreaAdded) {
    const Object oxygen = spectrumNamed("O 1s");
    const std::size_t before = groupsOf(oxygen).size();
    markAndBind(oxygen, 532.0, GetParam().dataDX, "Area");
    form().BGck = GetParam().background;
    m_boxes->push(ui::Answer::Ok);
    form().MeasureBtn_Click();

    const auto asked = m_boxes->questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "MeasureArea()");
    EXPECT_EQ(asked[0].icon, ui::Icon::Exclamation);
    EXPECT_FALSE(asked[0].text.empty());
    EXPECT_EQ(groupsOf(oxygen).size(), before);
    EXPECT_FALSE(form().pk());
}

INSTANTIATE_TEST_SUITE_P(Measure, MeasureBadAreaTest,
                         ::testing::Values(BadAreaCase{"LowEndBeyondTheSpectrum", 520.0, 2},
                                           BadAreaCase{"NoBackgroundChosen", 528.0, -1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MeasureTest, PeakModeFitsTheMarkedRegionIntoANewGroup) {
    const Object carbon = spectrumNamed("C 1s");
    const auto spectrum = as<ISpectrumDataset>(carbon);
    setDirtyFalse(carbon);
    const std::size_t before = groupsOf(carbon).size();
    markAndBind(carbon, 287.5, 285.5, "Peak");
    whenFitWindowShows(addPeakAndSave);
    form().MeasureBtn_Click();
    EXPECT_TRUE(m_fitWindowShown);

    const auto groups = groupsOf(carbon);
    ASSERT_EQ(groups.size(), before + 1);
    const Object group = groups.back();
    EXPECT_TRUE(com::getProperty(group.get(), "WasFitted").toBool());
    EXPECT_EQ(com::getProperty(group.get(), "HighBEIndex").toLong(), 85);
    EXPECT_EQ(com::getProperty(group.get(), "LowBEIndex").toLong(), 105);
    EXPECT_TRUE(viewctltest::graphOf(group.get()));
    const auto peaks = viewctltest::itemsOf(group.get(), "Peaks");
    ASSERT_FALSE(peaks.empty());
    for (const Object& peak : peaks) {
        EXPECT_TRUE(viewctltest::graphOf(peak.get()));
        EXPECT_FALSE(com::getProperty(peak.get(), "IsIncluded").toBool());
        EXPECT_TRUE(com::getProperty(peak.get(), "Visible").toBool());
        LONG channel = 0;
        com::check(spectrum->TIndexofBE(com::getProperty(peak.get(), "Be").toDouble(), &channel));
        EXPECT_EQ(property(peak.get(), "DataBEIdx").toLong(), channel);
        EXPECT_EQ(property(peak.get(), "AtomID").toString(), "-1:0");
        const auto notes = viewctltest::itemsOf(peak.get(), "Annotations");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(com::getProperty(notes[0].get(), "Caption").toString(),
                  com::getProperty(peak.get(), "DisplayName").toString());
        EXPECT_TRUE(com::getProperty(notes[0].get(), "Visible").toBool());
    }
    EXPECT_EQ(Object(form().pk().get()).get(), peaks.front().get());
    EXPECT_TRUE(form().UndoBtnEnabled);
    EXPECT_TRUE(property(carbon.get(), "isDirty").toBool());
    EXPECT_TRUE(com::getProperty(view(), "DocDirty").toBool());
}

TEST_F(MeasureTest, ACancelledFitChangesNothingAndSaysNothing) {
    const Object carbon = spectrumNamed("C 1s");
    const std::size_t before = groupsOf(carbon).size();
    markAndBind(carbon, 287.5, 285.5, "Peak");
    whenFitWindowShows([](QDialog& window) { window.reject(); });
    form().MeasureBtn_Click();

    EXPECT_TRUE(m_fitWindowShown);
    EXPECT_EQ(groupsOf(carbon).size(), before);
    EXPECT_FALSE(form().pk());
    EXPECT_FALSE(form().UndoBtnEnabled);
    EXPECT_FALSE(hasProperty(carbon.get(), "isDirty"));
}

TEST_F(MeasureTest, AFitOnALockedSpectrumIsTooSmallToBeMeasured) {
    const Object carbon = spectrumNamed("C 1s");
    const std::size_t before = groupsOf(carbon).size();
    markAndBind(carbon, 287.5, 285.5, "Peak");
    // A locked spectrum refuses to be marked as kept, one of the closing steps.
    com::check(as<ISpectrumDataset>(carbon)->put_Locked(VARIANT_TRUE));
    whenFitWindowShows(addPeakAndSave);
    m_boxes->push(ui::Answer::Ok);
    form().MeasureBtn_Click();

    expectBox("The area is too small to be measured.");
    EXPECT_EQ(groupsOf(carbon).size(), before + 1);
    EXPECT_FALSE(com::getProperty(view(), "DocDirty").toBool()); // the finish is skipped
}

TEST_F(MeasureTest, ACancelledRefitKeepsTheSelectedGroupAndDrawsItAgain) {
    const Object carbon = spectrumNamed("C 1s");
    const auto groups = groupsOf(carbon);
    ASSERT_EQ(groups.size(), 1u);
    const Object fitted = groups[0];
    const auto peaks = viewctltest::itemsOf(fitted.get(), "Peaks");
    // The whole fitted region: channels 8 (295.2 eV) to 152 (280.8 eV).
    markAndBind(carbon, 295.2, 280.8, "Peak");
    form().setPk(as<IPeak>(peaks[1]).get());
    whenFitWindowShows([](QDialog& window) { window.reject(); });
    form().MeasureBtn_Click();

    EXPECT_TRUE(m_fitWindowShown);
    const auto after = groupsOf(carbon);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].get(), fitted.get());
    EXPECT_TRUE(viewctltest::graphOf(fitted.get()));
    for (const Object& peak : viewctltest::itemsOf(fitted.get(), "Peaks")) {
        EXPECT_TRUE(viewctltest::graphOf(peak.get()));
        const auto notes = viewctltest::itemsOf(peak.get(), "Annotations");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(com::getProperty(notes[0].get(), "Caption").toString(),
                  com::getProperty(peak.get(), "DisplayName").toString());
    }
    EXPECT_EQ(Object(form().pk().get()).get(), peaks[0].get());
    EXPECT_TRUE(form().UndoBtnEnabled);
}

// What a peak is assigned to, as the composition table and the save read it; a peak without an
// "AtomID" has none assigned, as one with "-1:0".
std::string assignmentOf(const Object& peak) {
    std::string text = com::getProperty(peak.get(), "ChemicalID").toString();
    for (const char* member : {"SensitivityFactor", "SensFactorExp", "IsIncluded"})
        text += "|" + com::getProperty(peak.get(), member).toString();
    for (const char* key : {"AtomID", "XPSLine", "CrossSec"}) {
        const std::string none = std::string(key) == "AtomID" ? "-1:0" : "-";
        text += std::string("|") + key + "=" +
                (hasProperty(peak.get(), key) ? property(peak.get(), key).toString() : none);
    }
    return text;
}

// A refit moves and reshapes the peaks; what they were assigned to stays: line, chemical ID,
// cross-section and inclusion, whether the window saves the fit or is cancelled.
TEST_F(MeasureTest, ARefitKeepsWhatItsPeaksWereAssignedTo) {
    const Object carbon = spectrumNamed("C 1s");
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        const auto peaks = viewctltest::itemsOf(groupsOf(carbon)[0].get(), "Peaks");
        ASSERT_EQ(peaks.size(), 3u);
        // One peak given a line as the element list gives it, one left out of the composition.
        const auto assigned = as<IPeak>(peaks[1]);
        com::check(assigned->put_ChemicalID(com::Bstr("57").get()));
        com::check(assigned->put_SensitivityFactor(1.0));
        com::check(assigned->put_SensFactorExp(0.6));
        com::check(assigned->put_IsIncluded(VARIANT_TRUE));
        const auto properties =
            as<IPropertyList>(objectOf(com::getProperty(assigned.get(), "Properties")));
        for (const auto& [key, value] :
             {std::pair{"AtomID", com::Variant("6:284.5")},
              std::pair{"XPSLine", com::Variant("C 1s")}, std::pair{"CrossSec", com::Variant(1.0)}})
            ASSERT_TRUE(OmniraGlobals::SetProperty(properties.get(), com::Variant(key), value));
        com::check(as<IPeak>(peaks[2])->put_IsIncluded(VARIANT_FALSE));
        std::map<std::string, std::string> before;
        for (const Object& peak : peaks)
            before[com::getProperty(peak.get(), "DisplayName").toString()] = assignmentOf(peak);

        markAndBind(carbon, 295.2, 280.8, "Peak");
        form().setPk(assigned.get());
        whenFitWindowShows([save](QDialog& window) {
            QApplication::processEvents();
            auto* button = window.findChild<QPushButton*>("BtnSaveFit");
            if (save && button)
                button->click();
            else
                window.reject();
        });
        form().MeasureBtn_Click();
        ASSERT_TRUE(m_fitWindowShown);
        m_fitWindowShown = false;

        const auto after = groupsOf(carbon);
        ASSERT_EQ(after.size(), 1u);
        std::map<std::string, std::string> refitted;
        for (const Object& peak : viewctltest::itemsOf(after[0].get(), "Peaks"))
            refitted[com::getProperty(peak.get(), "DisplayName").toString()] = assignmentOf(peak);
        EXPECT_EQ(refitted, before);
    }
}

// The texts a paint of the chart draws, each drawn again alone as the screen's painter draws it
// (turned about its point, its baseline one ascent below) to find the pixels its glyphs cover.
class InkCanvas final : public chart::Canvas {
public:
    explicit InkCanvas(QSize size) : m_size(size) {}
    struct Text {
        std::string text;
        QRect ink;
    };
    void Line(const chart::Pen&, int32_t, int32_t, int32_t, int32_t) override {}
    void ClipRectangle(const chart::Rect&) override {}
    void UnClipRectangle() override {}
    void TextOut(const chart::ChartFont& font, int32_t x, int32_t y, const std::string& text,
                 int32_t angle) override {
        QImage image(m_size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            const QFont qfont = chart::toQFont(font);
            painter.translate(x, y);
            painter.rotate(-angle);
            painter.setFont(qfont);
            painter.setPen(Qt::black);
            painter.drawText(0, QFontMetrics(qfont, &image).ascent(), QString::fromStdString(text));
        }
        QRect ink;
        for (int row = 0; row < image.height(); ++row)
            for (int column = 0; column < image.width(); ++column)
                if (qAlpha(image.pixel(column, row)) != 0)
                    ink |= QRect(column, row, 1, 1);
        texts.push_back({text, ink});
    }
    std::pair<int32_t, int32_t> TextExtent(const chart::ChartFont& font,
                                           const std::string& text) override {
        const QImage device(1, 1, QImage::Format_ARGB32);
        const QFontMetrics metrics(chart::toQFont(font), &device);
        return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
    }
    std::vector<Text> texts;

private:
    QSize m_size;
};

// A refit of the tallest peak gives it a new label above its top, higher than the left axis
// goes: every label the view's chart draws then covers only pixels of the plot, whose edge
// clips them.
TEST_F(MeasureTest, ARefitOfTheTallestPeakKeepsEveryLabelInsideThePlot) {
    const Object carbon = spectrumNamed("C 1s");
    const auto peaks = viewctltest::itemsOf(groupsOf(carbon)[0].get(), "Peaks");
    const auto tallest = std::ranges::max_element(peaks, {}, [](const Object& peak) {
        return com::getProperty(peak.get(), "Height").toDouble();
    });
    markAndBind(carbon, 295.2, 280.8, "Peak");
    form().setPk(as<IPeak>(*tallest).get());
    whenFitWindowShows([](QDialog& window) {
        QApplication::processEvents();
        auto* button = window.findChild<QPushButton*>("BtnSaveFit");
        if (button)
            button->click();
        else
            window.reject();
    });
    form().MeasureBtn_Click();
    ASSERT_TRUE(m_fitWindowShown);
    paint();

    std::vector<std::string> captions;
    for (const Object& peak : viewctltest::itemsOf(groupsOf(carbon)[0].get(), "Peaks"))
        for (const Object& note : viewctltest::itemsOf(peak.get(), "Annotations"))
            captions.push_back(com::getProperty(note.get(), "Caption").toString());
    ASSERT_EQ(captions.size(), 3u);
    const QRect plot(QPoint(graph().axisPosition(chart::AxisKind::Left),
                            graph().axisPosition(chart::AxisKind::Top)),
                     QPoint(graph().axisPosition(chart::AxisKind::Right),
                            graph().axisPosition(chart::AxisKind::Bottom)));
    InkCanvas canvas(m_view->graph1().size());
    {
        const chart::Chart::CanvasScope scope(graph(), canvas);
        graph().OnAfterPaint.fire(canvas);
    }
    for (const std::string& caption : captions) {
        const auto drawn = std::ranges::find(canvas.texts, caption, &InkCanvas::Text::text);
        ASSERT_NE(drawn, canvas.texts.end()) << caption;
        ASSERT_FALSE(drawn->ink.isEmpty()) << caption;
        EXPECT_TRUE(plot.contains(drawn->ink))
            << caption << " covers " << drawn->ink.left() << "," << drawn->ink.top() << " to "
            << drawn->ink.right() << "," << drawn->ink.bottom() << ", the plot " << plot.left()
            << "," << plot.top() << " to " << plot.right() << "," << plot.bottom();
    }
}

TEST_F(MeasureTest, EveryCycleOfADepthProfileGetsTheOneNewArea) {
    const Object carbon = spectrumNamed("C 1s");
    const auto first = as<ISpectrumDataset>(carbon);
    com::check(first->put_Method(com::Bstr("Depth Profile").get()));
    std::vector<com::ComPtr<ISpectrumDataset>> cycles{first};
    const Object datasets = objectOf(com::getProperty(doc().get(), "Datasets"));
    for (int i = 0; i < 2; ++i) {
        com::ComPtr<ISpectrumDataset> cycle;
        com::check(first->Clone(cycle.put()));
        com::check(cycle->put_Method(com::Bstr("Depth Profile").get()));
        com::callMethod(datasets.get(), "Add", std::array{com::Variant(cycle.get())});
        cycles.push_back(cycle);
    }
    markAndBind(carbon, 287.5, 285.5, "Area");
    form().MeasureBtn_Click();

    for (const auto& cycle : cycles) {
        const auto groups = groupsOf(Object(cycle.get()));
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_FALSE(com::getProperty(groups[0].get(), "WasFitted").toBool());
        EXPECT_EQ(com::getProperty(groups[0].get(), "HighBEIndex").toLong(), 85);
        EXPECT_EQ(com::getProperty(groups[0].get(), "LowBEIndex").toLong(), 105);
        EXPECT_FALSE(com::getProperty(Object(cycle.get()).get(), "IsTemp").toBool());
    }
}

} // namespace
