#include "profile/forms/ChartFmtDialog.h"

#include "platform/chart/qt/ChartEditorDialog.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/ui/MessageService.h"
#include "profile/forms/ModalRun.h"

#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <cstdio>

namespace profile {

// A row's line sample: a white box with a line of the row's colour across its middle.
class TColorSample : public QWidget {
public:
    explicit TColorSample(QWidget* parent) : QWidget(parent) {}
    chart::Color color = chart::clBlack;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::gray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.fillRect(QRect(0, height() / 2 - 1, width(), 2), chart::toQColor(color));
    }
};

namespace {

const char* const RowCaptions[4] = {"Data:", "Background:", "Peaks:", "Composite:"};
const char* const EditNames[4] = {"edtColorData", "edtColorBck", "edtColorPeaks", "edtColorComp"};
const char* const ShapeNames[4] = {"shDataLine", "shBckgroundLine", "shPeakLine", "shCompLine"};
const char* const PickNames[4] = {"cmdPickDataColor", "cmdPickBckColor", "cmdPickPeakColor",
                                  "cmdPickCompColor"};
const chart::Color ConstructionColors[4] = {0, 65535, 16711680, 128};
const int RowTops[4] = {21, 60, 100, 139};

} // namespace

TChartFmtDlg::TChartFmtDlg(QWidget* owner, chart::Chart* chart) : QDialog(owner), FChart(chart) {
    setObjectName("ChartFmtDlg");
    setWindowTitle("Chart Format Options");
    setFixedSize(425, 314);
    auto* group = new QGroupBox("Series Colors:", this);
    group->setObjectName("GroupBox1");
    group->setGeometry(8, 16, 401, 177);
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(RowCaptions[i], group);
        label->setGeometry(8, RowTops[i] + 4, 100, 18);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        TColorRow& row = FRows[static_cast<std::size_t>(i)];
        row.Shape = new TColorSample(group);
        row.Shape->setObjectName(ShapeNames[i]);
        row.Shape->setGeometry(120, RowTops[i], 65, 25);
        row.Edit = new QLineEdit(group);
        row.Edit->setObjectName(EditNames[i]);
        row.Edit->setGeometry(208, RowTops[i], 80, 24);
        row.PickButton = new QToolButton(group);
        row.PickButton->setObjectName(PickNames[i]);
        row.PickButton->setText("...");
        row.PickButton->setToolTip("Open Color Picker Dialog");
        row.PickButton->setGeometry(312, RowTops[i], 23, 22);
        connect(row.Edit, &QLineEdit::editingFinished, this, [this, i] { edtColorDataExit(i); });
        connect(row.PickButton, &QToolButton::clicked, this, [this, i] { cmdPickColorClick(i); });
        SetColor(i, ConstructionColors[i]);
    }
    cmdAdvFormat = new QToolButton(this);
    cmdAdvFormat->setObjectName("cmdAdvFormat");
    cmdAdvFormat->setText("Advanced Format...");
    cmdAdvFormat->setGeometry(16, 208, 177, 41);
    cmdAdvFormat->setEnabled(FChart != nullptr);
    connect(cmdAdvFormat, &QToolButton::clicked, this, [this] { cmdAdvFormatClick(); });
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setGeometry(124, 271, 75, 25);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelBtn");
    cancel->setGeometry(223, 271, 75, 25);
    auto* help = new QPushButton("Help", this);
    help->setObjectName("HelpBtn");
    help->setGeometry(321, 271, 75, 25);
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
}

std::string TChartFmtDlg::ColorText(chart::Color color) {
    char text[16];
    std::snprintf(text, sizeof(text), "#%08x", static_cast<unsigned>(color));
    return text;
}

std::optional<chart::Color> TChartFmtDlg::ParseColorText(const std::string& text) {
    unsigned value = 0;
    if (std::sscanf(text.c_str(), "#%x", &value) == 1)
        return static_cast<chart::Color>(value);
    if (std::sscanf(text.c_str(), "%x", &value) == 1)
        return static_cast<chart::Color>(value);
    return std::nullopt;
}

void TChartFmtDlg::SetColor(int index, chart::Color color) {
    TColorRow& row = FRows.at(static_cast<std::size_t>(index));
    row.Shape->color = color;
    row.Shape->update();
    row.Edit->setText(QString::fromStdString(ColorText(color)));
}

chart::Color TChartFmtDlg::GetColor(int index) const {
    return FRows.at(static_cast<std::size_t>(index)).Shape->color;
}

void TChartFmtDlg::edtColorDataExit(int index) {
    TColorRow& row = FRows.at(static_cast<std::size_t>(index));
    const std::string text = row.Edit->text().toStdString();
    if (const auto color = ParseColorText(text)) {
        row.Shape->color = *color;
        row.Shape->update();
        return;
    }
    ui::Question box;
    box.text = "Invalid color: " + text;
    box.icon = ui::Icon::Error;
    box.buttons = ui::Buttons::Ok;
    ui::service()->ask(box);
}

void TChartFmtDlg::cmdPickColorClick(int index) {
    const QColor chosen = QColorDialog::getColor(chart::toQColor(GetColor(index)), this);
    if (chosen.isValid())
        SetColor(index, chart::fromQColor(chosen));
}

void TChartFmtDlg::cmdAdvFormatClick() {
    if (FChart)
        chart::runChartEditor(*FChart, -1, this);
}

} // namespace profile
