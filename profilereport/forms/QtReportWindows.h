// The Qt windows of the report generator: "Chart Options Dialog" (the etch rate, the chart title,
// the horizontal axis; "Continue" closes it once the rate is valid, as does the frame's close
// button; the two format-code buttons are there, disabled, and the footer box is hidden) and
// "Report Generator Progress Log" (its lines and "Done").
#pragma once

#include "profilereport/ReportWindows.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace profilereport {

class QtChartOptionsDialog : public QDialog {
public:
    explicit QtChartOptionsDialog(ChartOptionsForm& options);

    QLineEdit* etchRateBox() const { return m_etchRate; }
    QLineEdit* titleBox() const { return m_title; }
    QRadioButton* axisButton(DpHorizAxisPref pref) const { return m_axis[pref]; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeBoxes();

    ChartOptionsForm& m_options;
    QLineEdit* m_footer;
    QLineEdit* m_etchRate;
    QLineEdit* m_title;
    QRadioButton* m_axis[3];
};

class QtReportLogWindow : public QDialog {
public:
    explicit QtReportLogWindow(const ReportLog& log);
    QPlainTextEdit* textBox() const { return m_text; }

private:
    QPlainTextEdit* m_text;
};

void installQtReportWindows();

} // namespace profilereport
