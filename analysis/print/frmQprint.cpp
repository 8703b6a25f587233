#include "analysis/print/frmQprint.h"

#include "analysis/print/PrintCommands.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/sheet/qt/SheetView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace analysis {

namespace {

constexpr double TwipsPerInch = 1440;
constexpr int TwipsPerScreenPixel = 15; // at 96 pixels per inch
constexpr std::array<int, 7> LabelWidths{2685, 2265, 1545, 1155, 1125, 1125, 1275}; // twips

int pixels(int twips) {
    return twips / TwipsPerScreenPixel;
}

std::string textOf(IDispatch* object, const char* name) {
    return com::getProperty(object, name).toString();
}
int32_t longOf(IDispatch* object, const char* name) {
    return com::getProperty(object, name).toLong();
}
double doubleOf(IDispatch* object, const char* name) {
    return com::getProperty(object, name).toDouble();
}

// The printer as the page uses it: positions in twips from the top left corner of the printable
// area, converted to the device's pixels.
class QtPagePrinter : public PagePrinter {
public:
    QtPagePrinter(QPrinter& printer, QPainter& painter, const QImage& chart)
        : m_printer(printer), m_painter(painter), m_chart(chart),
          m_scale(printer.resolution() / TwipsPerInch) {
        m_font = QFont("Sans Serif");
        m_font.setPointSizeF(8.25);
    }

    std::vector<std::string> Fonts() const override {
        std::vector<std::string> names;
        for (const QString& family : QFontDatabase::families())
            names.push_back(family.toStdString());
        return names;
    }
    void SetFontName(const std::string& name) override {
        m_font.setFamily(QString::fromStdString(name));
    }
    void SetFixedPitchFont() override {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        m_font.setFamily(fixed.family());
        m_font.setFixedPitch(true);
    }
    void SetFontSize(double points) override { m_font.setPointSizeF(points); }
    void SetFontBold(bool bold) override { m_font.setBold(bold); }
    double CurrentX() const override { return m_x; }
    void SetCurrentX(double x) override { m_x = x; }
    double CurrentY() const override { return m_y; }
    void SetCurrentY(double y) override { m_y = y; }
    double ScaleWidth() const override { return m_printer.width() / m_scale; }
    double TextWidth(const std::string& text) const override {
        return metrics().horizontalAdvance(QString::fromStdString(text)) / m_scale;
    }
    double TextHeight(const std::string&) const override { return metrics().height() / m_scale; }
    void Print(const std::string& text, bool endLine) override {
        m_painter.setFont(m_font);
        const QFontMetricsF fm = metrics();
        m_painter.drawText(QPointF(m_x * m_scale, m_y * m_scale + fm.ascent()),
                           QString::fromStdString(text));
        if (endLine) {
            m_x = 0;
            m_y += fm.height() / m_scale;
        } else {
            m_x += fm.horizontalAdvance(QString::fromStdString(text)) / m_scale;
        }
    }
    void PaintChart(double x, double y) override {
        if (m_chart.isNull())
            return;
        const QSizeF size(m_chart.width() * TwipsPerScreenPixel * m_scale,
                          m_chart.height() * TwipsPerScreenPixel * m_scale);
        m_painter.drawImage(QRectF(QPointF(x * m_scale, y * m_scale), size), m_chart);
    }
    void EndDoc() override { m_painter.end(); }

private:
    QFontMetricsF metrics() const { return QFontMetricsF(m_font, &m_printer); }

    QPrinter& m_printer;
    QPainter& m_painter;
    const QImage& m_chart;
    double m_scale; // device pixels per twip
    QFont m_font;
    double m_x = 0;
    double m_y = 0;
};

} // namespace

SpectrumParameters spectrumParametersOf(IDispatch* spectrum) {
    SpectrumParameters s;
    s.ProjectName = textOf(spectrum, "ProjectName");
    s.Region = textOf(spectrum, "Region");
    s.ExperimentName = textOf(spectrum, "ExperimentName");
    s.Recipe = textOf(spectrum, "Recipe");
    s.Method = textOf(spectrum, "Method");
    s.SOperator = textOf(spectrum, "SOperator");
    s.CenterBE = doubleOf(spectrum, "CenterBE");
    s.LowBe = doubleOf(spectrum, "LowBe");
    s.WindowWidth = doubleOf(spectrum, "WindowWidth");
    s.DBe = doubleOf(spectrum, "DBe");
    s.NScans = longOf(spectrum, "NScans");
    s.SpotSize = longOf(spectrum, "SpotSize");
    s.Resolution = longOf(spectrum, "Resolution");
    s.Cycle = longOf(spectrum, "Cycle");
    s.EndTime = com::getProperty(spectrum, "EndTime").toDate();
    return s;
}

} // namespace analysis

using analysis::pixels;

frmQprint::frmQprint(analysis::QuickPrintSettings settings, IDispatch* view, IDispatch* comptbl,
                     std::filesystem::path programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_settings(std::move(settings)), m_programFolder(std::move(programFolder)),
      m_header(new QPlainTextEdit), m_chart(new QLabel), m_bookView(new sheet::SheetView(m_book)) {
    setObjectName("frmQprint");
    setWindowTitle("Form1");
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont arial("Arial");
    arial.setPointSizeF(8.25);
    setFont(arial);

    QFont sansSerif("MS Sans Serif");
    sansSerif.setPointSizeF(8.25);
    m_header->setObjectName("COHeader");
    m_header->setFrameShape(QFrame::NoFrame);
    m_header->setFont(sansSerif);
    m_header->setFixedSize(pixels(11445), pixels(840));

    auto* labels = new QWidget;
    auto* labelRow = new QHBoxLayout(labels);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(0);
    for (size_t i = 0; i < m_labels.size(); ++i) {
        auto* label = new QLabel(labels);
        label->setObjectName(QString("SStatX_%1").arg(i));
        label->setFont(sansSerif);
        label->setFixedSize(pixels(analysis::LabelWidths[i]), pixels(525));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        labelRow->addWidget(label);
        m_labels[i] = label;
    }
    labelRow->addStretch();

    m_chart->setObjectName("SChart");
    auto* chartPanel = new QWidget;
    auto* chartRow = new QHBoxLayout(chartPanel);
    chartRow->setContentsMargins(0, 0, 0, 0);
    chartRow->addWidget(m_chart);
    chartRow->addStretch();
    m_bookView->setObjectName("F1Book1");
    m_bookView->setFixedSize(pixels(11445), pixels(5010));

    auto* splitter = new QSplitter(Qt::Vertical);
    for (QWidget* pane :
         {static_cast<QWidget*>(m_header), labels, chartPanel, static_cast<QWidget*>(m_bookView)})
        splitter->addWidget(pane);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(splitter);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Window);

    auto* print = new QPushButton("&Print", this);
    print->setObjectName("cmdbtn");
    connect(print, &QPushButton::clicked, this, &frmQprint::cmdbtn_Click);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(print, 0, Qt::AlignTop);
    setFixedSize(pixels(15270), pixels(8610));

    load(view, comptbl);
}

// The workbook's view goes first: it refers to the workbook while it is destroyed.
frmQprint::~frmQprint() {
    delete m_bookView;
}

void frmQprint::load(IDispatch* view, IDispatch* comptbl) {
    m_header->setPlainText(QString::fromStdString(
        m_settings.companyName + "\r\n" + m_settings.infoLine1 + "\r\n" + m_settings.infoLine2));
    m_header->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));

    com::ComPtr<IDispatch> spectrum;
    if (view) {
        const com::Variant current = com::getProperty(view, "CSpectrum");
        if (current.vt == VT_DISPATCH)
            spectrum = current.pdispVal;
    }
    if (spectrum)
        m_parameters = analysis::parameterColumns(analysis::spectrumParametersOf(spectrum.get()));
    const analysis::ParameterColumns shown =
        m_parameters ? *m_parameters : analysis::captionColumns();
    for (size_t i = 0; i < m_labels.size(); ++i)
        m_labels[i]->setText(
            QString::fromStdString(analysis::labelText(shown[i])).replace("\r\n", "\n"));

    m_picture.load(QString::fromStdString((m_programFolder / analysis::ChartPictureName).string()));
    m_chart->setPixmap(QPixmap::fromImage(m_picture));
    m_chart->setFixedSize(m_picture.isNull() ? QSize(1, 1) : m_picture.size());

    try {
        m_book.Read((m_programFolder / analysis::TableWorkbookName).string());
    } catch (const std::exception&) {
        // no table workbook: the page has no sheet
    }
    if (comptbl) {
        try {
            m_tableSheet = com::getProperty(comptbl, "pagenum").toLong();
        } catch (const std::exception& e) {
            com::raiseCallFault(e);
            m_tableSheet = 1;
        }
    }
}

analysis::QuickPage frmQprint::page() {
    analysis::QuickPage page;
    page.settings = m_settings;
    page.parameters = m_parameters;
    if (!m_picture.isNull()) {
        page.chartWidth = m_picture.width() * analysis::TwipsPerScreenPixel;
        page.chartHeight = m_picture.height() * analysis::TwipsPerScreenPixel;
    }
    if (m_settings.spectrumData && m_tableSheet >= 1 && m_tableSheet <= m_book.NumSheets())
        page.sheetLines = analysis::sheetLines(m_book, m_tableSheet);
    return page;
}

void frmQprint::cmdbtn_Click() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printOn(printer);
}

void frmQprint::printOn(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    analysis::QtPagePrinter pagePrinter(printer, painter, m_picture);
    analysis::printQuickPage(pagePrinter, page());
}
