#include "Viewer/forms/DepthViewForm.h"

#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/tests/DepthProfileSamples.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>

using chart::AxisKind;
using viewerforms::frmDepthView;

namespace {

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool near(QColor a, QColor b, int tolerance = 60) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The topmost row of a column of the plot holding a pixel near the colour; -1 when none.
int topmostRow(const QImage& image, const chart::Rect& plot, int x, QColor colour) {
    for (int y = plot.Top; y < plot.Bottom; ++y)
        if (near(image.pixelColor(x, y), colour))
            return y;
    return -1;
}

int pixelsInPlot(const QImage& image, const chart::Rect& plot, QColor colour) {
    int count = 0;
    for (int y = plot.Top + 1; y < plot.Bottom; ++y)
        for (int x = plot.Left + 1; x < plot.Right; ++x)
            count += near(image.pixelColor(x, y), colour);
    return count;
}

} // namespace

class DepthViewFormTest : public depthtest::DepthProfileServerTest {
protected:
    DepthViewFormTest() {
        formstest::application();
        m_previousAppDir = viewer::AppDir();
        viewer::SetAppDir(m_folder.path().string());
    }
    ~DepthViewFormTest() override {
        delete m_window;
        viewer::SetAppDir(m_previousAppDir);
    }

    frmDepthView& open() {
        m_window = new frmDepthView;
        forms::showModeless(*m_window);
        m_window->resize(800, 600);
        QApplication::processEvents();
        return *m_window;
    }
    // Opens the window as the view does, on the five cycles, cycle 3 current.
    frmDepthView& openOnProfile(int16_t cycle = 3) {
        frmDepthView& window = open();
        window.GHost(m_view);
        window.GScofield(scofield({{"C 1s", 280, 290}, {"O 1s", 525, 535}}));
        window.ShowDepth(m_view, "C 1s", depthtest::ProfileGroup, cycle);
        return window;
    }
    chart::Chart& depthChart() { return m_window->DepthView().chart(); }
    // The window's chart drawn at its size, as the window shows it.
    QImage picture() { return chart::chartImage(depthChart(), m_window->DepthView().size()); }
    // Each series' first y value over the first count of its spectrum (the lowest channel).
    std::vector<double> offsets() {
        std::vector<double> result;
        for (const auto& s : depthChart().SeriesList)
            result.push_back(s.YValues.front() - depthtest::Background);
        return result;
    }
    // The user's settings file (the program folder's is only read).
    static std::filesystem::path settingsFile() { return frmDepthView::settingsFile(); }

    testsupport::TempDir m_folder;
    std::string m_previousAppDir;
    com::ComPtr<IEDoc> m_doc = document(profileRows());
    com::ComPtr<viewertest::FakeDispatch> m_view = viewControl(m_doc);
    frmDepthView* m_window = nullptr;
};

TEST_F(DepthViewFormTest, FirstStartShowsAllCyclesStaggeredWithCycleOneInFront) {
    frmDepthView& window = open();
    EXPECT_EQ(window.windowTitle(), "Depth Profile Viewer");
    EXPECT_EQ(window.objectName(), "frmDepthView");
    EXPECT_TRUE(window.tool("MNUALL")->isChecked());
    EXPECT_FALSE(window.tool("mnuCurCycle")->isChecked());
    EXPECT_FALSE(window.tool("mnuFCL")->isChecked());
    EXPECT_TRUE(window.tool("mnuStagger")->isChecked());
    EXPECT_EQ(window.tool("mnuOrient")->text(), "Cycle 1 in front");
    EXPECT_EQ(window.separationEntry().text(), "0.05");
    for (const char* name : {"mnuEdit", "MnuCopy", "MnuPrint"})
        EXPECT_TRUE(window.tool(name)) << name;
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

// The program folder's file is the installed default: it is read until the user has settings of
// their own, and a change goes into the user's configuration folder, never into it.
TEST_F(DepthViewFormTest, TheProgramFoldersSettingsAreADefaultTheUsersChangesNeverReach) {
    const std::filesystem::path installed = m_folder.path() / viewer::DepthSettingsFileName;
    viewer::SaveViewSettings(installed, {0.1, false, 0, viewer::CurrentCycleOnly});
    const std::string shipped = fileText(installed);
    const auto written = std::filesystem::last_write_time(installed);
    EXPECT_NE(settingsFile().parent_path(), m_folder.path());
    frmDepthView& window = openOnProfile();
    EXPECT_TRUE(window.tool("mnuCurCycle")->isChecked()) << "the default is read";
    EXPECT_EQ(window.separationEntry().text(), "0.1");

    window.tool("mnuFCL")->trigger();
    EXPECT_NE(fileText(settingsFile()).find("\"View\",1"), std::string::npos);
    EXPECT_EQ(fileText(installed), shipped);
    EXPECT_EQ(std::filesystem::last_write_time(installed), written);
    delete std::exchange(m_window, nullptr);

    // The next start reads the user's own.
    frmDepthView& again = openOnProfile();
    EXPECT_TRUE(again.tool("mnuFCL")->isChecked());
    EXPECT_EQ(fileText(installed), shipped);
}

TEST_F(DepthViewFormTest, ReadsTheSettingsFileAndSavesAViewChange) {
    viewer::SaveViewSettings(settingsFile(), {0.1, false, 0, viewer::CurrentCycleOnly});
    frmDepthView& window = openOnProfile();
    EXPECT_TRUE(window.tool("mnuCurCycle")->isChecked());
    EXPECT_FALSE(window.tool("mnuStagger")->isChecked());
    EXPECT_EQ(window.separationEntry().text(), "0.1");
    EXPECT_EQ(depthChart().SeriesCount(), 1u);

    window.tool("mnuFCL")->trigger();
    EXPECT_EQ(depthChart().SeriesCount(), 3u);
    EXPECT_TRUE(window.tool("mnuFCL")->isChecked());
    EXPECT_FALSE(window.tool("mnuCurCycle")->isChecked());
    EXPECT_NE(fileText(settingsFile()).find("\"View\",1"), std::string::npos);

    window.ToolClick("MNUALL");
    EXPECT_EQ(depthChart().SeriesCount(), 5u);
}

// The one rendering: five cycles, cycle 3 red, the others black, cycle 1 in front. Each curve's
// top at 285 eV lies at its peak plus its offset (u = 1000 counts).
TEST_F(DepthViewFormTest, DrawsTheWaterfallWithTheCurrentCycleInRed) {
    openOnProfile();
    const QImage image = picture();
    const chart::Rect plot = depthChart().ChartRect;
    const QString png = QString::fromStdString((m_folder / "depth.png").string());
    ASSERT_TRUE(image.save(png));
    EXPECT_EQ(QImage(png).size(), image.size());

    const QColor red(255, 0, 0);
    const QColor black(0, 0, 0);
    EXPECT_GT(pixelsInPlot(image, plot, red), 100);
    EXPECT_GT(pixelsInPlot(image, plot, black), 400);
    const int peak = depthChart().CalcPosValue(AxisKind::Bottom, 285.0);
    const auto rowOf = [&](double counts) {
        return depthChart().CalcPosValue(AxisKind::Left, counts);
    };
    EXPECT_NEAR(topmostRow(image, plot, peak, red), rowOf(12000 + 2000), 3);
    EXPECT_NEAR(topmostRow(image, plot, peak, black), rowOf(20000), 3);
    // beside the peak, the flat backgrounds lie one offset step apart, cycle 5 on top
    const int side = depthChart().CalcPosValue(AxisKind::Bottom, 281.0);
    EXPECT_NEAR(topmostRow(image, plot, side, black), rowOf(100 + 4000), 3);
    EXPECT_EQ(depthChart().AxisLabelText(AxisKind::Left, 25000), "25K");
}

TEST_F(DepthViewFormTest, StaggerAndOrientationToggles) {
    frmDepthView& window = openOnProfile();
    EXPECT_EQ(offsets(), (std::vector<double>{4000, 3000, 2000, 1000, 0}));
    window.tool("mnuStagger")->trigger();
    EXPECT_FALSE(window.tool("mnuStagger")->isChecked());
    EXPECT_EQ(offsets(), (std::vector<double>(5, 0)));
    EXPECT_NE(fileText(settingsFile()).find("\"Stagger\",#FALSE#"), std::string::npos);
    window.ToolClick("mnuStagger");
    EXPECT_TRUE(window.tool("mnuStagger")->isChecked());

    window.tool("mnuOrient")->trigger();
    EXPECT_EQ(window.tool("mnuOrient")->text(), "Cycle 1 in Back");
    EXPECT_EQ(window.depth().settings.Orient, 1);
    // cycle 1 drawn first at the top offset now: its peak is the highest
    EXPECT_DOUBLE_EQ(*std::ranges::max_element(depthChart().SeriesList.front().YValues),
                     20000 + 4000);
    EXPECT_NE(fileText(settingsFile()).find("\"Orient\",0"), std::string::npos); // saved later
    window.tool("mnuOrient")->trigger();
    EXPECT_EQ(window.tool("mnuOrient")->text(), "Cycle 1 in Front");
    EXPECT_EQ(window.depth().settings.Orient, 0);
}

TEST_F(DepthViewFormTest, AnInvalidSeparationIsRefusedWithTheMessage) {
    frmDepthView& window = openOnProfile();
    const auto before = depthChart().SeriesList;
    m_boxes->push(ui::Answer::Ok);
    window.separationEntry().setText("1.5");
    window.SeparationCommitted();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "You have entered an invalid value for this field.  The valid ranges are 0 to .99.");
    EXPECT_EQ(window.separationEntry().text(), "0.05");
    ASSERT_EQ(depthChart().SeriesCount(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(depthChart().SeriesList[i].YValues, before[i].YValues);

    window.separationEntry().setText("0.1");
    window.SeparationCommitted();
    EXPECT_EQ(offsets(), (std::vector<double>{8000, 6000, 4000, 2000, 0}));
    EXPECT_NE(fileText(settingsFile()).find("\"Seperation\",0.1"), std::string::npos);
}

TEST_F(DepthViewFormTest, DPTrackRecoloursTheCycles) {
    frmDepthView& window = openOnProfile(1);
    window.DPTrack(4, "C 1s");
    EXPECT_EQ(window.panelText(1), "Cycle:4 of Element:C 1s");
    std::vector<chart::Color> colours;
    for (const auto& s : depthChart().SeriesList)
        colours.push_back(s.Color);
    // cycle 5 drawn first
    EXPECT_EQ(colours, (std::vector<chart::Color>{0, 255, 0, 0, 0}));
    const QImage image = picture();
    const chart::Rect plot = depthChart().ChartRect;
    const int peak = depthChart().CalcPosValue(AxisKind::Bottom, 285.0);
    EXPECT_NEAR(topmostRow(image, plot, peak, QColor(255, 0, 0)),
                depthChart().CalcPosValue(AxisKind::Left, 8000 + 3000), 3);
}

TEST_F(DepthViewFormTest, MouseMoveShowsEnergyCountsAndLines) {
    frmDepthView& window = openOnProfile(1);
    picture(); // lays the chart out at the window's size
    chart::layoutChart(depthChart(), window.DepthView().rect());
    const int x = depthChart().CalcPosValue(AxisKind::Bottom, 284.6);
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), QPointF(x, 100), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window.DepthView(), &move);
    const QString energy = window.panelText(2);
    EXPECT_TRUE(energy.startsWith("284.")) << energy.toStdString();
    EXPECT_TRUE(energy.contains(" , Counts: ")) << energy.toStdString();
    EXPECT_EQ(window.panelText(3), "C 1s  ");
}

TEST_F(DepthViewFormTest, CopyPutsTheChartOnAWhitePanelOnTheClipboard) {
    frmDepthView& window = openOnProfile();
    depthChart().Panel.Color = chart::clSilver;
    window.ToolClick("mnucopy");
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), window.DepthView().size());
    EXPECT_EQ(copied.pixelColor(copied.width() / 2, 2), QColor(255, 255, 255));
    EXPECT_GT(pixelsInPlot(copied, depthChart().ChartRect, QColor(255, 0, 0)), 100);
    EXPECT_EQ(depthChart().Panel.Color, chart::clSilver);
}

TEST_F(DepthViewFormTest, PrintPaintsTheChartOnThePrinterTheDialogChose) {
    frmDepthView& window = openOnProfile();
    window.PrintDialog = [](QPrinter&) { return false; };
    window.ToolClick("MnuPrint");
    const auto pdf = m_folder / "printed.pdf";
    EXPECT_FALSE(std::filesystem::exists(pdf));
    window.PrintDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    };
    window.ToolClick("MnuPrint");
    QFile file(QString::fromStdString(pdf.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

TEST_F(DepthViewFormTest, EditOpensTheThreeDViewPropertiesOnTheChart) {
    frmDepthView& window = openOnProfile();
    window.ToolClick("mnuEdit");
    QWidget* properties = forms::Forms::find("frm3D");
    ASSERT_TRUE(properties);
    EXPECT_TRUE(properties->isVisible());
    properties->close();
}

TEST_F(DepthViewFormTest, MarkersFollowTheViewChartAndShowAsBlackLines) {
    frmDepthView& window = openOnProfile();
    auto viewModel = std::make_shared<chart::Chart>();
    viewModel->LeftAxis.Automatic = viewModel->LeftAxis.AutomaticMaximum = false;
    viewModel->LeftAxis.Maximum = 10000;
    auto link = viewertest::FakeDispatch::create({"DataX", "DataDX"});
    link->addProperty("DataX", com::Variant(282.0));
    link->addProperty("DataDX", com::Variant(288.0));
    auto mode = viewertest::FakeDispatch::create({"MarkLink"});
    mode->addProperty("MarkLink", com::Variant(static_cast<IDispatch*>(link.get())));
    com::ComPtr<IDatasetCollection> datasets;
    com::check(m_doc->get_Datasets(datasets.put()));
    com::ComPtr<ISpectrumDataset> current;
    com::check(datasets->get_Item(com::Variant(LONG(3)), current.put()));
    m_view->addProperty("CSpectrum", com::Variant(static_cast<IDispatch*>(current.get())));
    window.LauchObj(mode);
    window.GSControl(chart::createChartControl(viewModel));
    window.ViewerCtl(m_view);

    viewModel->OnAfterDraw.fire(); // the view's chart was drawn
    EXPECT_DOUBLE_EQ(window.depth().DataX, 282.0);
    EXPECT_DOUBLE_EQ(window.depth().DataDX, 288.0);
    const QImage image = picture();
    const chart::Rect plot = depthChart().ChartRect;
    for (const double be : {282.0, 288.0}) {
        const int x = depthChart().CalcPosValue(AxisKind::Bottom, be);
        EXPECT_NEAR(topmostRow(image, plot, x, Qt::black),
                    depthChart().CalcPosValue(AxisKind::Left, 10000), 2)
            << be;
    }
    window.GSControl(nullptr); // unhooked: a later drawing changes nothing
    link->addProperty("DataX", com::Variant(283.0));
    viewModel->OnAfterDraw.fire();
    EXPECT_DOUBLE_EQ(window.depth().DataX, 282.0);
}

TEST_F(DepthViewFormTest, ResizeFillsTheWindowAboveTheStatusBar) {
    frmDepthView& window = open();
    window.resize(600, 400);
    QApplication::processEvents();
    const QSize chart = window.DepthView().size();
    EXPECT_EQ(chart.width(), 600);
    EXPECT_LT(chart.height(), 400);
    EXPECT_GT(chart.height(), 300);
    EXPECT_EQ(window.DepthView().x(), 0);
    window.resize(60, 60); // under 1000 twips
    QApplication::processEvents();
    EXPECT_EQ(window.DepthView().size(), chart);
}

TEST_F(DepthViewFormTest, UnloadDropsTheHost) {
    frmDepthView& window = openOnProfile();
    EXPECT_TRUE(window.GHost());
    EXPECT_TRUE(window.unload());
    EXPECT_FALSE(window.GHost());
}
