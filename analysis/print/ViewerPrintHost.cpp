#include "analysis/print/ViewerPrintHost.h"

#include "analysis/print/CmptblPrintDialog.h"
#include "analysis/print/ReportPrinter.h"
#include "analysis/print/frmSelectTemplate.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/sheet/F1Book.h"

#include <QBuffer>
#include <QImage>
#include <array>

namespace analysis {

namespace {

using Object = com::ComPtr<IDispatch>;

const QSize ChartPictureSize(640, 420); // pixels: at its own size it fits the width of a page
constexpr chart::Color White = 0xFFFFFF;

template <typename... A> com::Variant call(IDispatch* object, const char* name, A&&... args) {
    const std::array<com::Variant, sizeof...(A)> list{com::Variant(std::forward<A>(args))...};
    return com::callMethod(object, name, list);
}

Object objectOf(const com::Variant& value) {
    Object object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    return object;
}

Object member(IDispatch* object, const char* name) {
    return objectOf(com::getProperty(object, name));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " ") + line;
    return text;
}

// The print hook of this library: prints the active region at once, asking for the printer.
class RegionPrintHook : public PrintHook {
public:
    explicit RegionPrintHook(QWidget* parent) : m_parent(parent) {}
    void Run(PrintHost& host) override {
        ReportPrinter(m_parent).output({host.CaptureRegion()}, ReportLayout{}, false);
    }

private:
    QPointer<QWidget> m_parent;
};

} // namespace

ViewerPrintHost::ViewerPrintHost(IDispatch* view, IDispatch* docPanel, IDispatch* comptbl,
                                 std::filesystem::path programFolder, QWidget* parent)
    : m_view(view), m_docPanel(docPanel), m_comptbl(comptbl),
      m_programFolder(std::move(programFolder)), m_parent(parent) {}

ViewerPrintHost::~ViewerPrintHost() = default;

bool ViewerPrintHost::CursorVisible() {
    return com::getProperty(m_view.get(), "CursorVisible").toBool();
}

void ViewerPrintHost::SetCursorVisible(bool visible) {
    com::putProperty(m_view.get(), "CursorVisible", com::Variant(visible));
}

void ViewerPrintHost::ApplyChartSpecialSetting(int32_t role) {
    call(m_view.get(), "ApplyChartSpecialSetting", LONG{role});
}

void ViewerPrintHost::Repaint() {
    call(m_view.get(), "Repaint");
}

void ViewerPrintHost::RefreshTitleAndFooter() {
    call(m_view.get(), "SetChartTitle", com::Variant(""), false, false);
    call(m_view.get(), "SetChartFooter", com::Variant(""), false);
}

GroupFits ViewerPrintHost::CurrentGroupFits() {
    GroupFits fits;
    const Object spectrum = member(m_view.get(), "CSpectrum");
    if (!spectrum)
        return fits;
    const Object groups = member(spectrum.get(), "CompositionGroups");
    const LONG count = groups ? com::getProperty(groups.get(), "Count").toLong() : 0;
    for (LONG i = 1; i <= count; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        const Object group = objectOf(com::getProperty(groups.get(), "Item", index));
        if (!group)
            continue;
        if (com::getProperty(group.get(), "WasFitted").toBool())
            fits.anyFitted = true;
        else
            fits.anyNotFitted = true;
    }
    return fits;
}

namespace {

std::shared_ptr<chart::Chart> chartOfView(IDispatch* view) {
    const Object control = member(view, "miGSControl");
    const auto chart = control ? chart::chartOf(control.query<ITChart>().get()) : nullptr;
    if (!chart)
        throw std::runtime_error("The view has no chart");
    return chart;
}

} // namespace

void ViewerPrintHost::WriteChartPicture(const std::filesystem::path& path) {
    const auto chart = chartOfView(m_view.get());
    const chart::Color panel = chart->Panel.Color;
    chart->Panel.Color = White;
    const QImage picture = chart::chartImage(*chart, ChartPictureSize);
    chart->Panel.Color = panel;
    Repaint();
    if (!picture.save(QString::fromStdString(path.string()), "PNG"))
        throw std::runtime_error("The chart picture cannot be written");
}

int32_t ViewerPrintHost::NumRowsScanlist() {
    return call(m_docPanel.get(), "NumRowsScanlist").toLong();
}

void ViewerPrintHost::ChangeScanlist(int32_t col, int32_t row) {
    call(m_docPanel.get(), "ChangeScanlist", LONG{col}, LONG{row});
}

int16_t ViewerPrintHost::TablePage() {
    return com::getProperty(m_comptbl.get(), "pagenum").toShort();
}

void ViewerPrintHost::SetTablePage(int16_t page) {
    com::putProperty(m_comptbl.get(), "pagenum", com::Variant(SHORT{page}));
}

void ViewerPrintHost::WriteTableWorkbook(const std::filesystem::path& path) {
    // The workbook's own file, which the quick print preview reads back.
    const Object book = member(m_comptbl.get(), "Comptbl");
    call(book.get(), "WriteEx", com::Variant(path.string()),
         LONG{static_cast<int32_t>(sheet::FileType::Native)});
}

ReportEntry ViewerPrintHost::CaptureRegion() {
    ReportEntry entry;
    const auto chart = chartOfView(m_view.get());
    entry.title = joined(chart->Header.Text);
    entry.footer = joined(chart->Footer.Text);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    chart::chartImage(*chart, ChartPictureSize).save(&buffer, "PNG");
    entry.chartPicture.assign(png.begin(), png.end());

    const Object book = member(m_comptbl.get(), "Comptbl");
    const LONG sheetNumber = call(book.get(), "Sheet").toLong();
    entry.tableName = call(book.get(), "SheetName", LONG{sheetNumber}).toString();
    const LONG rows = call(book.get(), "LastRow").toLong();
    const LONG cols = call(book.get(), "LastCol").toLong();
    std::vector<LONG> shown;
    for (LONG col = 1; col <= cols; ++col)
        if (!call(book.get(), "ColHidden", LONG{col}).toBool())
            shown.push_back(col);
    for (LONG row = 1; row <= rows; ++row) {
        std::vector<std::string> cells;
        for (const LONG col : shown)
            cells.push_back(call(book.get(), "TextRC", LONG{row}, LONG{col}).toString());
        entry.table.push_back(std::move(cells));
    }
    return entry;
}

bool ViewerPrintHost::ChooseCompositionTable(bool peakTablePreselected) {
    if (!m_tableDialog)
        m_tableDialog = std::make_unique<CmptblPrintDialog>(m_parent);
    return m_tableDialog->ask(peakTablePreselected);
}

TemplateChoice ViewerPrintHost::ChooseTemplate(const std::string& name, const std::string& folder) {
    frmSelectTemplate form(standardTemplateFolder(m_programFolder), m_parent);
    form.LoadTempName(name, folder);
    form.exec();
    return {form.TemplateName(), form.TemplatePath()};
}

std::unique_ptr<PrintHook> ViewerPrintHost::CreatePrintHook() {
    return std::make_unique<RegionPrintHook>(m_parent);
}

} // namespace analysis
