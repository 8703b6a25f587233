/*
 * Runs the interactive peak fit through the COM calls PerformPeakFit and EditPeakFit and drives
 * its Qt windows from inside the test. Both calls block while a modal window is open, so a test
 * first registers with whenModalShows what to do in the window, then makes the call, then checks
 * the HRESULT, the returned group and the spectrum's groups. The fixture builds a fresh synthetic
 * spectrum for each test, and onePeakGroup supplies the saved group that the edit tests start
 * from. The last test goes through the registered server library instead of the fixture's own
 * spectrum.
 */
#include "DataRed/FitWindow/DlgConstraints.h"
#include "DataRed/FitWindow/FormSpectrumChild.h"
#include "DataRed/FitWindow/OKBottomDlg.h"
#include "DataRed/FitWindow/QtFitWindowHost.h"
#include "DataRed/FitWindow/SpecWndX.h"
#include "DataRed/FitWindow/tests/FitWindowTestSupport.h"
#include "DataRed/LazyFitWindowHost.h"
#include "DataRed/PkListClone/UniformRandom.h"
#include "DataRed/numeric/EnergyScale.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/testsupport/Shipped.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using fitwindowtest::application;
using fitwindowtest::whenModalShows;
using mirl::testing::datasetWith;
using mirl::testing::longArray;

constexpr LONG Npts = 101;       // 100 eV .. 150 eV by 0.5 eV, channel 0 at 150 eV
constexpr LONG LowBEIndex = 80;  // 110 eV
constexpr LONG MidBEIndex = 20;  // at HighBEIndex: one Shirley segment under both peaks
constexpr LONG HighBEIndex = 20; // 140 eV

std::vector<LONG> twoPeakSpectrum() {
    const mirl::EnergyScale scale{100.0, 0.5, Npts};
    std::vector<LONG> counts(Npts);
    for (LONG c = 0; c < Npts; ++c) {
        const double e = mirl::BeOfIndex(scale, c);
        // The height halves where d is 1, that is 1.25 eV from the centre, so both peaks are 2.5
        // eV wide at half height.
        auto gauss = [e](double centre, double height) {
            const double d = (e - centre) / 1.25;
            return height * std::exp(-std::log(2.0) * d * d);
        };
        const double step = 100.0 + 200.0 / (1.0 + std::exp(-(e - 123.0)));
        counts[static_cast<std::size_t>(c)] =
            static_cast<LONG>(step + gauss(120.0, 1000.0) + gauss(126.0, 600.0));
    }
    return counts;
}

// Sends a press and a release straight to the widget. sendEvent is synchronous, so the widget's
// handlers have run when this returns, including a modal dialog that a handler opens.
void click(QWidget* widget, QPoint at) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt reports the buttons still down after the event, so a release of the left button
        // carries none.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// Asks the window's own chart model for the x pixel, so the click follows the current view and
// plot size. The y of 30 is just a fixed height within the panel.
void clickAtEnergy(TFormSpectrumChild& window, double energy) {
    TSpecWndX* chart = window.Chart();
    click(chart->PlotPanel(), QPoint(chart->Model().PixelOfEnergy(energy), 30));
}

// Keeps a reference to a composition group and fetches its peak list anew on each call, so a test
// sees what an edit changed in a group it already holds.
struct Group {
    com::ComPtr<ICompositionGroup> group;
    LONG peakCount() const {
        com::ComPtr<IPeakList> peaks;
        com::check(group->get_Peaks(peaks.put()));
        LONG n = 0;
        com::check(peaks->get_Count(&n));
        return n;
    }
    // The index counts from 1, unlike the window's own peak list, where Items(1) is the second
    // peak.
    com::ComPtr<IPeak> peak(LONG i) const {
        com::ComPtr<IPeakList> peaks;
        com::check(group->get_Peaks(peaks.put()));
        com::ComPtr<IPeak> p;
        com::check(peaks->get_Item(i, p.put()));
        return p;
    }
};

double beOf(const com::ComPtr<IPeak>& peak) {
    double be = 0;
    com::check(peak->get_Be(&be));
    return be;
}

class InteractiveFitTest : public mirl::testing::ServerTest {
protected:
    // The window host is shared by the whole process and one test below replaces it, so it is
    // installed again before each test. The random generator is reset as well, so that a fit does
    // not depend on which tests ran earlier.
    void SetUp() override {
        application();
        mirl::installQtFitWindow();
        PKFIT::ResetRandomGenerator();
        spectrum = datasetWith(twoPeakSpectrum());
        com::check(spectrum->put_Name(com::Bstr("C 1s").get()));
    }

    // Starts a new fit; the output pointer must be null on entry. Energy falls as the channel
    // rises, so the low-energy end of the display is the highest index: the defaults 100 and 0
    // show the whole spectrum, 100 eV to 150 eV.
    HRESULT perform(ICompositionGroup** value, LONG displayLow = Npts - 1, LONG displayHigh = 0,
                    LONG lowCounts = 0, LONG highCounts = 1500) {
        return spectrum->PerformPeakFit(LowBEIndex, MidBEIndex, HighBEIndex, 2, BckShirley,
                                        VARIANT_FALSE, displayLow, displayHigh, lowCounts,
                                        highCounts, value);
    }
    // Edits the group that the pointer already holds, with the same region and display as a
    // default new fit. On S_OK the call has taken over the caller's reference and handed one back;
    // on S_FALSE the pointer is unchanged.
    HRESULT edit(ICompositionGroup** value) {
        return spectrum->EditPeakFit(LowBEIndex, MidBEIndex, HighBEIndex, 2, BckShirley,
                                     VARIANT_FALSE, Npts - 1, 0, 0, 1500, value);
    }
    LONG groupCount() const {
        com::ComPtr<ICompositionGroupCollection> groups;
        com::check(spectrum->get_CompositionGroups(groups.put()));
        LONG n = 0;
        com::check(groups->get_Count(&n));
        return n;
    }
    // A group of one peak at `energy`, made through the window on `on` (this test's spectrum by
    // default).
    Group onePeakGroup(ISpectrumDataset* on = nullptr, double energy = 120.0) {
        on = on ? on : spectrum.get();
        // Must be registered before PerformPeakFit below, which does not return until the window
        // closes. Pending events are processed first so that the chart has its final layout when
        // the energy is turned into a pixel.
        whenModalShows<TFormSpectrumChild>([energy](TFormSpectrumChild& window) {
            QApplication::processEvents();
            clickAtEnergy(window, energy);
            window.BtnSaveFit->click();
        });
        Group g;
        // An ASSERT cannot be used in a function that returns a value, so a failed fit still
        // returns, with an empty group. Tests that depend on the group check it themselves.
        EXPECT_EQ(on->PerformPeakFit(LowBEIndex, MidBEIndex, HighBEIndex, 2, BckShirley,
                                     VARIANT_FALSE, Npts - 1, 0, 0, 1500, g.group.put()),
                  S_OK);
        return g;
    }

    com::ComPtr<ISpectrumDataset> spectrum;
};

// The two calls want opposite things of the pointer: a new fit refuses one that already holds a
// group, an edit refuses one that holds none. No window action is registered for the refused
// calls, so they have to return before a window opens.
TEST_F(InteractiveFitTest, PointerChecksComeFirst) {
    EXPECT_EQ(
        spectrum->PerformPeakFit(80, 50, 20, 2, BckShirley, VARIANT_FALSE, 100, 0, 0, 10, nullptr),
        E_POINTER);
    com::ComPtr<ICompositionGroup> none;
    EXPECT_EQ(edit(none.put()), E_POINTER);
    Group g = onePeakGroup();
    ICompositionGroup* held = g.group.get();
    EXPECT_EQ(perform(&held), E_POINTER);
}

TEST_F(InteractiveFitTest, BadRegionOrDisplayIsRefusedBeforeAnyWindowOpens) {
    struct Case {
        LONG displayLow, displayHigh, lowCounts, highCounts;
        bool withText;
    };
    // The region covers channels 20 to 80, a span of 60. The first display spans only 50 and is
    // refused without a text, as is the empty count range. The last three span 70, 105 and 80,
    // which is wide enough, but miss part of the region or leave channels 0 to 100, and those
    // refusals explain themselves in the error info.
    const Case cases[] = {
        {50, 0, 0, 1500, false},     // narrower than the region
        {100, 0, 1500, 1500, false}, // empty count range
        {100, 30, 0, 2000, true},    // display starts inside the region
        {110, 5, 0, 2000, true},     // display past the last channel
        {75, -5, 0, 2000, true},     // display before channel 0 and short of the region
    };
    for (const auto& c : cases) {
        com::ComPtr<ICompositionGroup> g;
        EXPECT_EQ(perform(g.put(), c.displayLow, c.displayHigh, c.lowCounts, c.highCounts),
                  E_INVALIDARG)
            << c.displayLow << " " << c.displayHigh;
        const auto info = com::takeErrorInfo();
        EXPECT_EQ(info.description.find("display range") != std::string::npos, c.withText);
        EXPECT_FALSE(g);
    }
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(InteractiveFitTest, EditAddsATiedPeakFitsAndWritesTheGroupBack) {
    Group g = onePeakGroup();
    ASSERT_TRUE(g.group);
    ASSERT_EQ(g.peakCount(), 1);
    EXPECT_EQ(groupCount(), 1);
    // The place where the first window closed; the edit's window has to open with the same
    // position and size.
    const mirl::TFitWindowRect rect = mirl::LastFitWindowRect();
    EXPECT_GT(rect.Width, 0);

    QRect opened;
    whenModalShows<TFormSpectrumChild>([&](TFormSpectrumChild& window) {
        QApplication::processEvents();
        opened = QRect(window.x(), window.y(), window.width(), window.height());
        ASSERT_EQ(window.FPklist()->Count(), 1); // the group's peak
        EXPECT_TRUE(window.PanelPkTable->isVisible());
        clickAtEnergy(window, 126.0);
        ASSERT_EQ(window.FPklist()->Count(), 2);
        // Tie the new peak's width to the loaded one through the state list.
        window.StringGridPkTableSelectCell(4, 2);
        // Registered ahead of the click on the list, because that click opens this dialog and
        // waits for it. Master index 0 is the peak loaded from the group.
        whenModalShows<TDlgConstraints>([](TDlgConstraints& d) {
            d.CBMasterPeak->setCurrentIndex(0);
            d.ButtonOK->click();
        });
        QListWidget* list = window.ListBoxCns;
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list widget. Item 2 is the tied state, which the check below reads back as 2.
        click(list->viewport(), list->visualItemRect(list->item(2)).center());
        EXPECT_EQ(window.FPklist()->Items(1)->ConstraintState(PKFIT::ptWidth), 2);
        window.ButtonFit->click();
        EXPECT_EQ(window.Session().State(), TFitWindowState::DisplayingPeaks);
        window.BtnSaveFit->click();
    });
    ICompositionGroup* value = g.group.get();
    // The edit takes over one reference, so one is added for it and g keeps its own. The pointer
    // that comes back is attached below without another AddRef.
    value->AddRef();
    EXPECT_EQ(edit(&value), S_OK);
    const auto after = com::ComPtr<ICompositionGroup>::attach(value);
    EXPECT_EQ(after.get(), g.group.get()); // refilled in place
    EXPECT_EQ(opened, QRect(rect.Left, rect.Top, rect.Width, rect.Height));
    EXPECT_EQ(groupCount(), 1);
    ASSERT_EQ(g.peakCount(), 2);
    // Half an eV is one channel of this spectrum.
    EXPECT_NEAR(beOf(g.peak(1)), 120.0, 0.5);
    EXPECT_NEAR(beOf(g.peak(2)), 126.0, 0.5);
    double chi = 0;
    com::check(g.group->get_Chisquare(&chi));
    EXPECT_GT(chi, 0.0);
    // The second peak's width follows the first's.
    com::ComPtr<IPeakFitConstraintCollection> constraints;
    com::check(g.peak(2)->get_Constraints(constraints.put()));
    LONG n = 0;
    com::check(constraints->get_Count(&n));
    bool tied = false;
    for (LONG i = 1; i <= n; ++i) {
        com::ComPtr<IPeakFitConstraint> c;
        com::check(constraints->get_Item(com::Variant(i), c.put()));
        EnumPkParamTypes param{};
        com::check(c->get_PkParam(&param));
        com::ComPtr<IPeak> master;
        com::check(c->get_MasterPeak(master.put()));
        // Compares interface pointers, which works as long as the group returns the same object
        // each time its first peak is asked for.
        if (param == PkFwhm && master.get() == g.peak(1).get())
            tied = true;
    }
    EXPECT_TRUE(tied);
}

// The peak added in the window must stay there: after the cancel the group still has one peak at
// the same energy and the counts are the same.
TEST_F(InteractiveFitTest, CancelledEditLeavesGroupAndSpectrumAsTheyWere) {
    Group g = onePeakGroup();
    const auto countsBefore = mirl::testing::countsOf(spectrum.get());
    const double beBefore = beOf(g.peak(1));
    whenModalShows<TFormSpectrumChild>([](TFormSpectrumChild& window) {
        QApplication::processEvents();
        clickAtEnergy(window, 126.0);
        window.ButtonCancelTable->click();
    });
    // No AddRef here, since a cancelled edit leaves the reference with its holder.
    ICompositionGroup* value = g.group.get();
    EXPECT_EQ(edit(&value), S_FALSE);
    EXPECT_EQ(value, g.group.get());
    EXPECT_EQ(g.peakCount(), 1);
    EXPECT_DOUBLE_EQ(beOf(g.peak(1)), beBefore);
    EXPECT_EQ(mirl::testing::countsOf(spectrum.get()), countsBefore);
    EXPECT_EQ(groupCount(), 1);
}

// A spectrum on another scale: 200 eV .. 250 eV.
com::ComPtr<ISpectrumDataset> shiftedSpectrum() {
    // The counts are the same as in the fixture's spectrum, so the peaks lie at 220 and 226 eV on
    // this scale. The array object has to outlive the call, because psa only borrows its pointer.
    auto array = mirl::testing::longArray(twoPeakSpectrum());
    SAFEARRAY* psa = array.get();
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(mirl::testing::createEngine()->CreateSpectrumDataset(
        200.0, 0.5, Npts, 1, 10, 1, com::Bstr("raw").get(), &psa, dataset.put()));
    return dataset;
}

// A group that belongs to a different spectrum serves only as a starting point: its peak is loaded
// into the window, but saving creates a group under the edited spectrum and leaves the source
// group alone.
TEST_F(InteractiveFitTest, EditOfAnotherSpectrumsGroupAddsANewGroupHere) {
    const auto other = datasetWith(twoPeakSpectrum());
    Group theirs = onePeakGroup(other.get());
    whenModalShows<TFormSpectrumChild>([](TFormSpectrumChild& window) {
        QApplication::processEvents();
        EXPECT_EQ(window.FPklist()->Count(), 1);
        window.BtnSaveFit->click();
    });
    ICompositionGroup* value = theirs.group.get();
    value->AddRef(); // the call takes this reference over
    EXPECT_EQ(edit(&value), S_OK);
    Group ours{com::ComPtr<ICompositionGroup>::attach(value)};
    ASSERT_TRUE(ours.group);
    EXPECT_NE(ours.group.get(), theirs.group.get());
    com::ComPtr<ISpectrumDataset> parent;
    com::check(ours.group->get_Parent(parent.put()));
    EXPECT_EQ(parent.get(), spectrum.get());
    EXPECT_EQ(groupCount(), 1);
    EXPECT_EQ(theirs.peakCount(), 1);
    EXPECT_EQ(ours.peakCount(), 1);
}

TEST_F(InteractiveFitTest, AbandonedLoadLeavesTheGroupAsItWas) {
    const auto other = shiftedSpectrum();
    // On the other scale the region runs from 210 to 240 eV, so a peak at 220 is valid there. Here
    // the same channels mean 110 to 140 eV, and loading the peak has to complain.
    Group theirs = onePeakGroup(other.get(), 220.0); // outside this spectrum's region
    QString listed;
    // The complaint comes in a dialog of its own. Cancelling it ends the edit with S_FALSE, and no
    // action is registered for the fit window because none should open.
    whenModalShows<TOKBottomDlg>([&](TOKBottomDlg& dialog) {
        listed = dialog.Memo1->toPlainText();
        dialog.CancelBtn->click();
    });
    ICompositionGroup* value = theirs.group.get();
    EXPECT_EQ(edit(&value), S_FALSE);
    EXPECT_EQ(value, theirs.group.get());
    EXPECT_TRUE(listed.startsWith("Peak 'Pk01' has invalid mean: 220.")) << listed.toStdString();
    EXPECT_EQ(groupCount(), 0);
    EXPECT_EQ(theirs.peakCount(), 1);
}

// Unlike a cancelled edit, which returns S_FALSE, a cancelled new fit returns S_OK with a null
// group, so a caller has to test the pointer as well as the result.
TEST_F(InteractiveFitTest, CancelledNewFitGivesNoGroup) {
    whenModalShows<TFormSpectrumChild>([](TFormSpectrumChild& window) { window.reject(); });
    com::ComPtr<ICompositionGroup> g;
    EXPECT_EQ(perform(g.put()), S_OK);
    EXPECT_FALSE(g);
    EXPECT_EQ(groupCount(), 0);
}

// Accepting the window before a peak is placed turns into a COM error with a text, and the output
// pointer stays null.
TEST_F(InteractiveFitTest, SavingWithoutPeaksFails) {
    whenModalShows<TFormSpectrumChild>([](TFormSpectrumChild& window) { window.accept(); });
    com::ComPtr<ICompositionGroup> g;
    EXPECT_EQ(perform(g.put()), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "PerformPeakFit: No peaks");
    EXPECT_FALSE(g);
}

// The server as its clients meet it: created from its registered file, whose hook loads the
// window library when the fit first shows the window (here the library this test links: the one
// copy in the process) and shows the window through it.
TEST_F(InteractiveFitTest, ServerFromItsFileShowsTheWindowThroughItsOnDemandHost) {
    // The host set by the fixture has to go first, so that the one found after registration can
    // only come from the library's own hook.
    mirl::setFitWindowHost(nullptr);
    testsupport::registerServers({"libMirlReduce.so"});
    // The cast gives null for a missing host as well as for one of another type, so both cases
    // stop the test here.
    ASSERT_TRUE(dynamic_cast<mirl::TLazyFitWindowHost*>(mirl::fitWindowHost().get()))
        << "loading libMirlReduce.so installed no on-demand window host (was it loaded before?)";
    auto engine = com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
    auto counts = longArray(twoPeakSpectrum());
    SAFEARRAY* psa = counts.get();
    com::ComPtr<ISpectrumDataset> fromFile;
    ASSERT_EQ(engine->CreateSpectrumDataset(100.0, 0.5, Npts, 1, 10, 1, com::Bstr("raw").get(),
                                            &psa, fromFile.put()),
              S_OK);

    Group g = onePeakGroup(fromFile.get());
    ASSERT_TRUE(g.group);
    ASSERT_EQ(g.peakCount(), 1);
    EXPECT_NEAR(beOf(g.peak(1)), 120.0, 0.5);
    // Fetched again because showing the window has replaced the on-demand host with the real Qt
    // one.
    const auto host = mirl::fitWindowHost();
    EXPECT_TRUE(dynamic_cast<mirl::TQtFitWindowHost*>(host.get()));
    // Both sides name the file the code was loaded from. Equal names show that the window came
    // from the library this test links and not from a second copy.
    EXPECT_EQ(testsupport::classFileOf(host.get()),
              testsupport::fileOf(reinterpret_cast<const void*>(&mirl::installQtFitWindow)));
}

} // namespace
