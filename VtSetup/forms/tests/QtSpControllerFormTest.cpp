// The set-up form's window over its model: the five pages in order, the chart and the control
// panel following the page, a refused page change, buttons and memos bound to their models, the
// panel's objects drawn over its cells, and the geometry handed back on close.
#include "VtSetup/forms/QtSpControllerForm.h"

#include "VtSetup/forms/QtHwErrorForm.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

using vtsetup::SetupPage;
using vtsetup::TSpControllerForm;

// Makes the one QApplication of the test process on first use; later calls return the same object.
QApplication& setupApplication() {
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "veltrosetup_forms_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = [] { // never destroyed: Qt's own statics go first at exit
        auto* made = new QApplication(argc, argv);
        // Tests close their windows, and closing the last one must not ask the application to
        // quit.
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *app;
}

// Stands in for the DAC tab: a button row, a chart slot 201 high and a log of 120. The button
// writes to the log, and setting busy makes the tab refuse to be left.
class LogTab : public vtsetup::CalibrationTab {
public:
    LogTab() {
        auto buttons = vtsetup::row();
        buttons->add(&start);
        m_layout.add(buttons).add(vtsetup::AcquisitionChartSlot{}, 201).add(&log, 120);
        start.setOnClick([this] { log.add("started"); });
    }
    SetupPage page() const override { return SetupPage::Dac; }
    const vtsetup::PageLayout& layout() const override { return m_layout; }
    bool canLeave() override { return !busy; }

    vtsetup::Button start{"BtnDACStart", "Start"};
    vtsetup::Memo log{"MemoDAC"};
    bool busy = false;

private:
    vtsetup::PageLayout m_layout;
};

// Shows a real window over a form whose only calibration tab is a LogTab. The registry and the
// message service are declared first, so they are in place when the form is constructed.
class QtSpControllerFormTest : public ::testing::Test {
protected:
    QtSpControllerFormTest() {
        setupApplication();
        m_form = std::make_unique<TSpControllerForm>([this](TSpControllerForm&) {
            std::vector<std::unique_ptr<vtsetup::CalibrationTab>> tabs;
            auto tab = std::make_unique<LogTab>();
            // The form owns the tab; this pointer is good only while m_form lives.
            m_tab = tab.get();
            tabs.push_back(std::move(tab));
            return tabs;
        });
        m_window = std::make_unique<vtsetup::QtSpControllerForm>(*m_form);
        // isVisible() is true only for widgets in a shown window, so the visibility checks below
        // depend on this.
        m_window->show();
        QApplication::processEvents();
    }
    ~QtSpControllerFormTest() override {
        // The window goes before the form, because its destructor still clears listeners on the
        // form's models.
        m_window.reset();
        m_form.reset();
    }
    // Climbs from the chart through its parents until it meets one of the tab pages. The result is
    // null when the chart sits on no page.
    QWidget* chartParentPage() const {
        QWidget* chart = m_window->findChild<chart::ChartWidget*>("Chart1");
        for (QWidget* w = chart; w; w = w->parentWidget())
            for (int i = 0; i < m_window->pages()->count(); ++i)
                if (m_window->pages()->widget(i) == w)
                    return w;
        return nullptr;
    }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::unique_ptr<TSpControllerForm> m_form;
    std::unique_ptr<vtsetup::QtSpControllerForm> m_window;
    LogTab* m_tab = nullptr;
};

TEST_F(QtSpControllerFormTest, TheFivePagesFollowTheirRules) {
    QTabWidget& pages = *m_window->pages();
    ASSERT_EQ(pages.count(), 5);
    const char* captions[] = {"Acquisition", "Configuration", "DetectorWidth", "DAC", "V1 Curves"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pages.tabText(i).toStdString(), captions[i]);
    EXPECT_EQ(m_window->windowTitle().toStdString(), "Veltro Spectrometer Setup");
    EXPECT_EQ(chartParentPage(), pages.widget(0));

    // Changing the tab takes the same path as a user's click: currentChanged, pageChanging, then
    // ShowPage on the form.
    pages.setCurrentIndex(3);
    EXPECT_EQ(m_form->ActivePage(), SetupPage::Dac);
    EXPECT_EQ(chartParentPage(), pages.widget(3)) << "the chart sits on the DAC page";
    pages.setCurrentIndex(1);
    EXPECT_EQ(chartParentPage(), pages.widget(3)) << "the configuration page leaves it there";
    // V1 Curves is the page that hides the control panel; going back to the first page must bring
    // it back.
    pages.setCurrentIndex(4);
    EXPECT_FALSE(m_window->controlPanel()->isVisible());
    pages.setCurrentIndex(0);
    EXPECT_TRUE(m_window->controlPanel()->isVisible());

    // Busy does not hinder entering the DAC page, only leaving it. The move to index 2 is refused,
    // and the window returns to 3, the last accepted page.
    m_tab->busy = true;
    pages.setCurrentIndex(3);
    pages.setCurrentIndex(2);
    EXPECT_EQ(pages.currentIndex(), 3) << "the busy tab cannot be left";
    EXPECT_EQ(m_form->ActivePage(), SetupPage::Dac);
}

TEST_F(QtSpControllerFormTest, ButtonsAndMemosShowTheirModels) {
    auto* start = m_window->findChild<QPushButton*>("BtnDACStart");
    auto* log = m_window->findChild<QPlainTextEdit*>("MemoDAC");
    ASSERT_TRUE(start && log);
    // The click runs the model's handler, which adds a line to the log model, whose listener then
    // refills the text widget.
    start->click();
    EXPECT_EQ(log->toPlainText().toStdString(), "started");
    // The other direction: a change made on the model alone has to reach the widget.
    m_tab->start.setCaption("Abort");
    EXPECT_EQ(start->text().toStdString(), "Abort");
    auto* commit = m_window->findChild<QPushButton*>("BtnCfgCommit");
    ASSERT_TRUE(commit);
    EXPECT_FALSE(commit->isEnabled());
}

TEST_F(QtSpControllerFormTest, ThePanelsObjectsAreDrawnOverItsCells) {
    auto* scanned = m_window->findChild<QCheckBox*>("CB_Scanned");
    auto* accumulate = m_window->findChild<QPushButton*>("BT_Accumulate");
    ASSERT_TRUE(scanned && accumulate);
    EXPECT_EQ(accumulate->text().toStdString(), "Start Accumulation");
    // The object exists from the start but is hidden, so it is found and only its visibility is
    // tested.
    EXPECT_FALSE(m_window->findChild<QCheckBox*>("CB_Pause")->isVisible());
    scanned->click();
    // The click on the check box must arrive in the form's model as the value 1.
    EXPECT_EQ(m_form->PanelObjectValue(vtsetup::panel::CB_Scanned), 1);
    accumulate->click(); // no spectrometer: the panel says so
    ASSERT_FALSE(m_boxes->questions().empty());
    EXPECT_EQ(m_boxes->questions().back().text, "Spectrometer not available");
}

// Follows the size from the window through closeEvent into FormGeometry and on to the registry
// text that FormClose writes.
TEST_F(QtSpControllerFormTest, ClosingHandsTheGeometryBackAndSavesIt) {
    m_window->resize(1000, 700);
    m_window->close();
    EXPECT_EQ(m_form->FormGeometry.width, 1000);
    EXPECT_EQ(m_form->FormGeometry.height, 700);
    reg::Key key;
    std::string text;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, "Software\\Norvane\\VeltroSetup"), ERROR_SUCCESS);
    reg::getString(key.get(), "FormPosition", &text);
    // The text is left, top, width, height. The search starts at the comma before the width, so
    // the window's position does not matter.
    EXPECT_NE(text.find(",1000,700"), std::string::npos) << text;
}

TEST_F(QtSpControllerFormTest, TheHardwareErrorFormShowsItsAdvice) {
    vtsetup::THwErrorForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "XPS Hardware Error Warning Form");
    EXPECT_EQ(form.size(), QSize(604, 332));
    auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
    ASSERT_TRUE(memo);
    // A block is a paragraph, so this counts the lines of the advice, blank ones included, however
    // they wrap.
    EXPECT_EQ(memo->document()->blockCount(), 9);
    auto* title = form.findChild<QLabel*>("Label1");
    EXPECT_EQ(title->text().toStdString(), "Hardware Driver Connection Error");
}

} // namespace
