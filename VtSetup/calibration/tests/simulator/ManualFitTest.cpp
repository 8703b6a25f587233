// When the automatic search finds fewer than two Au 4f peaks, the detector-width calibration asks
// the operator to fit them in the reduction server's fitting window: here a driver answers the
// window as the operator would (two peaks put into the plot, their centres typed into the peak
// table, a fit and Save), on an instrument that matches the host's configuration and a sample
// whose gold gives a two-hundredth of a clean foil's Au 4f: the search tells neither line from
// the noise, the operator's fit still finds both.
#include "VtSetup/calibration/DetectorWidthTab.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <thread>

namespace {

using namespace calibtest;

QApplication& application() {
    static int argc = 1;
    static char name[] = "veltrosetup_calibration_sim_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv); // Qt's own statics go first at exit
    return *app;
}

void click(QWidget* widget, QPoint at) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// The operator in the fitting window, once it shows: a peak put into the plot for each centre,
// each centre typed into the peak table's Center column, Begin Fit and Save.
class FitWindowOperator {
public:
    explicit FitWindowOperator(std::vector<double> centres) : m_centres(std::move(centres)) {
        QTimer::singleShot(0, [this] { answer(); });
    }
    bool answered = false;
    int peaksPut = 0;

private:
    static QWidget* shownWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FormSpectrumChild" && w->isVisible())
                return w;
        return nullptr;
    }
    void answer() {
        QWidget* window = nullptr;
        for (int i = 0; i < 1000 && !window; ++i) {
            QApplication::processEvents();
            window = shownWindow();
            if (!window)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!window) {
            ADD_FAILURE() << "the fitting window did not show";
            return;
        }
        QApplication::processEvents();
        auto* plot = window->findChild<QWidget*>("PlotPanel");
        auto* table = window->findChild<QTableWidget*>("StringGridPkTable");
        auto* editor = window->findChild<QLineEdit*>("InputEditor");
        auto* fit = window->findChild<QPushButton*>("ButtonFit");
        auto* save = window->findChild<QPushButton*>("BtnSaveFit");
        if (!plot || !table || !editor || !fit || !save) {
            ADD_FAILURE() << "the fitting window lacks its plot, table or buttons";
            return;
        }
        const std::size_t n = m_centres.size();
        for (std::size_t i = 0; i < n; ++i)
            click(plot, QPoint(int(plot->width() * double(i + 1) / double(n + 1)), 30));
        peaksPut = table->rowCount();
        constexpr int CenterColumn = 3;
        for (int row = 0; row < std::min<int>(table->rowCount(), int(n)); ++row) {
            const QRect cell = table->visualRect(table->model()->index(row, CenterColumn));
            click(table->viewport(), cell.center());
            editor->setText(QString::number(m_centres[std::size_t(row)], 'f', 2));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(editor, &enter);
            QApplication::processEvents();
        }
        fit->click();
        QApplication::processEvents();
        answered = true;
        save->click();
    }

    std::vector<double> m_centres;
};

// The shipped foil's Au 4f and background, the gold's lines and step a two-hundredth as strong.
constexpr const char* FaintGold =
    "background 30\n"
    "line Au4f7/2 83.98 300 0.85 lorentz 0.3 step 1.5 doublet Au4f5/2 3.68 9.58:7.54\n";

class ManualFitTest : public CalibrationFixture {
protected:
    ManualFitTest() : CalibrationFixture({}, FaintGold) { application(); }

    vtsetup::TDetectorWidthTab& tab() {
        return *static_cast<vtsetup::TDetectorWidthTab*>(
            m_form->Tab(vtsetup::SetupPage::DetectorWidth));
    }
    static vtsetup::TScanParams unscannedAtResolution2() {
        vtsetup::TScanParams preset;
        preset.cbe = 85.82;
        preset.ww = 20;
        preset.npts = 128;
        preset.nscans = 10; // seconds
        preset.resolution = 1;
        preset.xrayOperate = true;
        preset.xraySpot = XRay400;
        return preset;
    }
    std::vector<std::string> questions() const {
        std::vector<std::string> texts;
        for (const auto& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }
};

constexpr const char* FitYourself =
    "Auto peak search failed to find two peaks. Would you like to try to fit the peaks yourself?";

TEST_F(ManualFitTest, FewerThanTwoFoundPeaksAreHandedToTheOperatorsFit) {
    openForm();
    // No: the measurement gives up, as the calibration's abort.
    m_boxes->push(ui::Answer::No);
    double p7 = 0, p5 = 0;
    EXPECT_ANY_THROW(tab().MeasureAuDoublet(unscannedAtResolution2(), p7, p5));
    ASSERT_EQ(questions(), std::vector<std::string>{FitYourself})
        << "the automatic search found both peaks of the faint doublet";
    EXPECT_TRUE(m_form->abortFlag);
    m_form->abortFlag = false;

    // Yes: the operator's fit in the reduction server's window gives the doublet.
    m_boxes->push(ui::Answer::Yes);
    const FitWindowOperator fitter({83.98, 87.66});
    ASSERT_TRUE(tab().MeasureAuDoublet(unscannedAtResolution2(), p7, p5));
    EXPECT_TRUE(fitter.answered);
    EXPECT_EQ(fitter.peaksPut, 2);
    EXPECT_EQ(questions().size(), 2u);
    EXPECT_NEAR(p7, 83.98, 0.3);
    EXPECT_NEAR(p5 - p7, 3.68, 0.3);
    expectNoUnscriptedBoxes();
}

} // namespace
