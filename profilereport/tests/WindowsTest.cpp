// The Qt windows of the report: the options dialog keeps itself open on an invalid etch rate and
// saves the options when it closes; the log window shows the report's lines.
#include "platform/forms/tests/TestApplication.h"
#include "profilereport/forms/QtReportWindows.h"
#include "profilereport/tests/ReportFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace reporttest {
namespace {

// The order of the bases matters: the application is constructed before the report fixture and
// destroyed after it, and Qt needs it before any widget is made. The dialogs are locals of the
// tests, so they are gone before both.
class ReportWindowsTest : public formstest::WithApplication, public ReportTest {};

// Searches all nested children and returns the first button with exactly this text, or adds a
// failure and returns null.
QPushButton* button(QWidget& window, const QString& text) {
    for (auto* b : window.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

TEST_F(ReportWindowsTest, TheOptionsDialogClosesOnlyWithAValidRate) {
    // Saved before the form and the dialog are made, since their starting values come from these
    // settings. The stored 1 stands for the etch time axis, as the checked button shows.
    profilereport::SaveSetting("Parameters", "ChartTitle", "Oxide");
    profilereport::SaveSetting("Parameters", "ChartHorizAxisParam", "1");
    profilereport::ChartOptionsForm options;
    profilereport::QtChartOptionsDialog dialog(options);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Chart Options Dialog");
    // No rate was saved, so the box shows the default.
    EXPECT_EQ(dialog.etchRateBox()->text(), "0.0");
    EXPECT_EQ(dialog.titleBox()->text(), "Oxide");
    EXPECT_TRUE(dialog.axisButton(profilereport::DpEtchTime)->isChecked());
    EXPECT_FALSE(button(dialog, "Edit Chart Format Code")->isEnabled());
    EXPECT_FALSE(button(dialog, "Edit Series Format Code")->isEnabled());
    dialog.show();
    dialog.etchRateBox()->setText("-1");
    // The answer must be waiting before the click, because the message box opens and is answered
    // within it.
    boxes().push(ui::Answer::Ok);
    button(dialog, "Continue")->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes().questions().size(), 1u);
    EXPECT_EQ(boxes().questions()[0].text, "Invalid etch rate");
    dialog.etchRateBox()->setText("2.5");
    dialog.axisButton(profilereport::DpCycle)->setChecked(true);
    button(dialog, "Continue")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(options.EtchRate(), 2.5);
    EXPECT_EQ(options.ChartAxisPref(), profilereport::DpCycle);
    // The accepted close has written the settings: the axis went from 1 to 2, the number stored
    // for the cycle axis.
    EXPECT_EQ(profilereport::GetSetting("Parameters", "EtchRate", ""), "2.5");
    EXPECT_EQ(profilereport::GetSetting("Parameters", "ChartHorizAxisParam", ""), "2");
}

TEST_F(ReportWindowsTest, TheLogWindowShowsTheReportsLines) {
    profilereport::ReportLog log(folder() / "ReportGen.log");
    log.Clear();
    log.AddLine("Excel Launched.");
    log.AddLine("Done generating report");
    profilereport::QtReportLogWindow window(log);
    EXPECT_EQ(window.windowTitle().toStdString(), "Report Generator Progress Log");
    // Each added line ends with a newline, the last one too, hence the one at the end of the text.
    EXPECT_EQ(window.textBox()->toPlainText().toStdString(),
              "Excel Launched.\nDone generating report\n");
    window.show();
    button(window, "Done")->click();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace reporttest
