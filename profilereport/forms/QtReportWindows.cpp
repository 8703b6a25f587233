#include "profilereport/forms/QtReportWindows.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace profilereport {

QtChartOptionsDialog::QtChartOptionsDialog(ChartOptionsForm& options)
    : m_options(options), m_footer(new QLineEdit(this)), m_etchRate(new QLineEdit(this)),
      m_title(new QLineEdit(this)) {
    setWindowTitle(ChartOptionsForm::Caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* boxes = new QFormLayout;
    auto* footerLabel = new QLabel("Chart Footer", this);
    boxes->addRow(footerLabel, m_footer);
    footerLabel->hide();
    m_footer->hide();
    boxes->addRow("Etch Rate (nm/min)", m_etchRate);
    boxes->addRow("Chart Title", m_title);
    layout->addLayout(boxes);

    auto* axisGroup = new QGroupBox("Chart Horiz Axis", this);
    auto* axisLayout = new QHBoxLayout(axisGroup);
    const char* captions[3] = {"Depth", "Etch Time", "Cycle"};
    for (int i = 0; i < 3; ++i) {
        m_axis[i] = new QRadioButton(captions[i], axisGroup);
        axisLayout->addWidget(m_axis[i]);
    }
    layout->addWidget(axisGroup);

    auto* buttons = new QHBoxLayout;
    auto* chartCode = new QPushButton("Edit Chart Format Code", this);
    auto* seriesCode = new QPushButton("Edit Series Format Code", this);
    chartCode->setEnabled(false);
    seriesCode->setEnabled(false);
    auto* proceed = new QPushButton("Continue", this);
    proceed->setDefault(true);
    buttons->addWidget(chartCode);
    buttons->addWidget(seriesCode);
    buttons->addStretch();
    buttons->addWidget(proceed);
    layout->addLayout(buttons);
    connect(proceed, &QPushButton::clicked, this, [this] { accept(); });

    m_footer->setText(QString::fromStdString(options.footerText));
    m_etchRate->setText(QString::fromStdString(options.etchRateText));
    m_title->setText(QString::fromStdString(options.titleText));
    m_axis[options.axis]->setChecked(true);
}

void QtChartOptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_title->selectAll();
    m_etchRate->selectAll();
    m_etchRate->setFocus();
}

void QtChartOptionsDialog::takeBoxes() {
    m_options.etchRateText = m_etchRate->text().toStdString();
    m_options.titleText = m_title->text().toStdString();
    m_options.footerText = m_footer->text().toStdString();
    m_options.axis = m_axis[DpCycle]->isChecked()      ? DpCycle
                     : m_axis[DpEtchTime]->isChecked() ? DpEtchTime
                                                       : DpDepth;
}

// Every way of closing (Continue, the frame, Escape) ends here: the rate decides.
void QtChartOptionsDialog::done(int result) {
    takeBoxes();
    if (!m_options.QueryClose()) {
        m_etchRate->selectAll();
        m_etchRate->setFocus();
        return;
    }
    QDialog::done(result);
}

QtReportLogWindow::QtReportLogWindow(const ReportLog& log) : m_text(new QPlainTextEdit(this)) {
    setWindowTitle(ReportLog::Caption);
    setModal(true);
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setPlainText(QString::fromStdString(log.Text()).replace("\r\n", "\n"));
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    auto* doneButton = new QPushButton("Done", this);
    doneButton->setDefault(true);
    row->addStretch();
    row->addWidget(doneButton);
    layout->addLayout(row);
    connect(doneButton, &QPushButton::clicked, this, [this] { accept(); });
}

namespace {

class QtReportWindows final : public ReportWindows {
public:
    void ShowOptions(ChartOptionsForm& options) override {
        QtChartOptionsDialog dialog(options);
        dialog.exec();
    }
    void ShowLog(const ReportLog& log) override {
        QtReportLogWindow window(log);
        window.exec();
    }
};

} // namespace

void installQtReportWindows() {
    setReportWindows(std::make_shared<QtReportWindows>());
}

} // namespace profilereport
