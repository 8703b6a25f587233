#include "Viewer/ViewLateBound.h"
#include "Viewer/comptbl/Comptbl.h"
#include "Viewer/store/ProgramDatabase.h"
#include "Viewer/store/ScofieldTable.h"
#include "common/PrivateTempFolder.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ErrorReport.h"
#include "platform/sheet/qt/SheetView.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageService.h"
#include "platform/uiqt/QtKeys.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace {

constexpr int AreasSheet = 1;
constexpr int PeaksSheet = 2;

constexpr uint32_t Red = 255;
constexpr uint32_t BlackColour = 0;
constexpr uint32_t White = 16777215;

constexpr int16_t KeyDelete = 46;
constexpr int16_t KeyC = 67;
constexpr int16_t KeyV = 86;
constexpr int16_t CtrlMask = 2;

constexpr double NoLineCrossSection = 999;
constexpr int32_t dbOpenDynaset = 2;

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The number a text stands for, as the run time's IsNumeric and Val read it.
std::optional<double> numberOf(const std::string& text) {
    if (text.find_first_not_of(" \t") == std::string::npos)
        return std::nullopt;
    try {
        return vb::CDbl(com::Variant(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The member an object index names: item (index - 1) of the rows, counted from 1.
template <typename T>
T* memberAt(const std::vector<com::ComPtr<T>>& rows, const std::optional<double>& objIndex) {
    if (!objIndex)
        return nullptr;
    const auto position = static_cast<long>(*objIndex) - 2;
    if (position < 0 || position >= static_cast<long>(rows.size()))
        return nullptr;
    return rows[static_cast<std::size_t>(position)].get();
}

double beOf(IPeak* peak) {
    double be = 0;
    com::check(peak->get_Be(&be));
    return be;
}

// The binding-energy window and cross-section of the first record of the view's Scofield table
// whose line name is the text. A blank cross-section is an unreadable one (999); a blank end of
// the window leaves the window unknown.
struct Line {
    double crossSection = 0;
    std::optional<double> low;
    std::optional<double> high;
    std::string name;
};
std::optional<double> numberOrBlank(const com::Variant& cell) {
    if (cell.isNull() || cell.isEmpty())
        return std::nullopt;
    return vb::CDbl(cell);
}
std::optional<Line> findLine(const viewer::ScofieldRows& table, const std::string& name) {
    using namespace viewer::scofield;
    for (int32_t row = table.first(); row <= table.last(); ++row)
        if (vb::CStr(table.cell(LineName, row)) == name)
            return Line{numberOrBlank(table.cell(CrossSection, row)).value_or(NoLineCrossSection),
                        numberOrBlank(table.cell(WindowLow, row)),
                        numberOrBlank(table.cell(WindowHigh, row)), name};
    return std::nullopt;
}

// Whether the energy lies outside the line's window; without a whole window there is no bound to
// check.
bool outsideWindow(const Line& line, double be) {
    return line.low && line.high && (be < *line.low || be > *line.high);
}

// The line of the view's Scofield table; none without a view, a table or a match.
std::optional<Line> scofieldLine(IDispatch* view, const std::string& name) {
    if (!view)
        return std::nullopt;
    const com::Variant table = viewctl::get(view, "scofield");
    try {
        return findLine(viewer::ScofieldRows(table), name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void setFirstCaption(IPeak* peak, const std::string& caption) {
    const auto annotations = viewctl::itemsOf(peak, "Annotations");
    if (!annotations.empty())
        viewctl::put(annotations.front().get(), "Caption", com::Variant(caption));
}

void inform(const std::string& text, const std::string& caption, ui::Icon icon) {
    ui::Question question;
    question.caption = caption;
    question.text = text;
    question.icon = icon;
    ui::service()->ask(question);
}

// A write to cells a protected sheet keeps locked.
template <typename F> void unprotected(sheet::F1Book& book, F&& write) {
    const bool wasProtected = book.EnableProtection();
    book.SetEnableProtection(false);
    try {
        write();
    } catch (...) {
        book.SetEnableProtection(wasProtected);
        throw;
    }
    book.SetEnableProtection(wasProtected);
}

// The body may move the selection; the user's selection and active cell come back.
template <typename F> void selectionKept(sheet::F1Book& book, F&& body) {
    const sheet::Area selection = book.SelectionArea();
    const int activeRow = book.Row();
    const int activeCol = book.Col();
    body();
    book.SetActiveCell(activeRow, activeCol);
    book.SetSelection(selection.r1, selection.c1, selection.r2, selection.c2);
}

template <typename F> void onCell(sheet::F1Book& book, int row, int col, F&& format) {
    selectionKept(book, [&] {
        book.SetSelection(row, col, row, col);
        format();
    });
}

// The used cells of the current sheet drawn on the page: the visible columns at their widths,
// scaled to the page when asked or by the print scale.
void paintSheet(const sheet::F1Book& book, const Comptbl::PrintSettings& settings,
                QPainter& painter, const QRect& page) {
    const int rows = book.LastRow();
    const int cols = book.LastCol();
    if (rows == 0 || cols == 0)
        return;
    const QFontMetrics metrics(painter.font());
    const int charWidth = metrics.horizontalAdvance('0');
    const int rowHeight = metrics.height() * 3 / 2;
    std::vector<int> widths;
    int total = 0;
    for (int c = 1; c <= cols; ++c) {
        const int width = book.ColHidden(c) ? 0 : book.ColWidth(c) * charWidth / 256;
        widths.push_back(width);
        total += width;
    }
    const double fit = std::min(page.width() / double(std::max(total, 1)),
                                page.height() / double(rowHeight * rows));
    const double scale = settings.fitToPage ? fit : settings.scale / 100.0;
    painter.save();
    painter.translate(page.topLeft());
    painter.scale(scale, scale);
    for (int r = 1; r <= rows; ++r) {
        int x = 0;
        for (int c = 1; c <= cols; ++c) {
            const int width = widths[static_cast<std::size_t>(c - 1)];
            if (width == 0)
                continue;
            const QRect cell(x, (r - 1) * rowHeight, width, rowHeight);
            if (settings.gridLines)
                painter.drawRect(cell);
            painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::fromStdString(book.TextRC(r, c)));
            x += width;
        }
    }
    painter.restore();
}

} // namespace

// Each handler runs from a Qt event: what it raises is reported as a run-time error.
void Comptbl::connectCommands() {
    m_commandEvents.clear();
    if (m_activeBar1) {
        m_commandEvents.push_back(m_activeBar1->OnClick.subscribe(
            [this](ui::Tool& tool) { forms::runHandler([&] { toolClick(tool.Name()); }); }));
        m_commandEvents.push_back(m_activeBar1->OnTextChange.subscribe([this](ui::Tool& tool) {
            if (lower(tool.Name()) == "mnushift")
                forms::runHandler([&] { shiftChanged(tool.Text()); });
        }));
    }
    if (m_pop1)
        m_commandEvents.push_back(m_pop1->OnClick.subscribe(
            [this](int16_t index) { forms::runHandler([&] { popupClick(index); }); }));
    if (!m_comptableView)
        return;
    sheet::SheetView& view = *m_comptableView;
    view.SetEndEditHandler(
        [this](std::string& entry, bool&) { forms::runHandler([&] { endEdit(entry); }); });
    view.SetSelChangeHandler([this] { forms::runHandler([&] { selChange(); }); });
    view.SetKeyDownHandler([this](QKeyEvent* event) {
        int16_t keyCode = ui::keyCodeFromQt(event->key());
        int16_t shift = ui::shiftFromQt(event->modifiers());
        forms::runHandler([&] { keyDown(keyCode, shift); });
        return keyCode == 0 && shift == 0;
    });
    QObject::connect(&view, &sheet::SheetView::RClick, &view, [this](int, int) {
        if (m_pop1)
            m_pop1->Show(-1, -1);
    });
}

void Comptbl::toolClick(const std::string& tool) {
    const std::string name = lower(tool);
    if (name == "mnudesigner") {
        openClonedSS();
    } else if (name == "mnucpysel") {
        copySelectionToClipboard();
    } else if (name == "micopy") {
        // The current sheet's used cells in Excel's form; the user's selection stays.
        selectionKept(m_comptable, [&] { m_xlClipboard.CopySheet(m_comptable); });
    } else if (name == "mnusave" || name == "saveas") {
        ui::CommonDialog dialog;
        dialog.DialogTitle = name == "saveas" ? "Vezo Save As Dialog" : "Save Excel Sheet";
        dialog.FileName = name == "saveas" ? "" : "Comptable.Xls";
        dialog.Filter = "Excel Workbook (*.xlsx)|*.xlsx";
        dialog.DefaultExt = "xlsx";
        dialog.Flags = ui::cdlOFNOverwritePrompt;
        if (!dialog.ShowSave())
            return;
        std::error_code ignored;
        std::filesystem::remove(dialog.FileName, ignored);
        try {
            m_comptable.WriteEx(dialog.FileName, sheet::FileType::Excel);
        } catch (const std::exception&) {
            // a failed write leaves no file; the user sees the missing file
        }
    } else if (name == "mnuprintpreview") {
        printPreview();
    } else if (name == "printsetup") {
        printerSetup();
    }
}

void Comptbl::openClonedSS() {
    delete m_designer.window.data(); // the old copy's window goes before the copy is replaced
    // The copy goes through a file in a folder made new for it (mode 0700, a name no one else
    // holds) and removed with the file afterwards.
    const common::TPrivateTempFolder folder("veltro-comptbl-");
    const std::filesystem::path file = folder.path() / "copy.vts";
    struct Removed {
        const std::filesystem::path& file;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } const removed{file};
    m_comptable.Write(file.string(), sheet::FileType::Native);
    m_f1bookCopy.Read(file.string());
    const int current = m_f1bookCopy.Sheet();
    for (int s = 1; s <= m_f1bookCopy.NumSheets(); ++s) {
        m_f1bookCopy.SetSheet(s);
        m_f1bookCopy.SetEnableProtection(false);
    }
    m_f1bookCopy.SetSheet(current);

    // No workbook designer here: the copy opens, editable, in a window of its own.
    auto* window = new QWidget(&widget(), Qt::Window);
    window->setObjectName("f1bookCopy");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("Composition table (copy)");
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new sheet::SheetView(m_f1bookCopy, window));
    window->resize(800, 500);
    window->show();
    m_designer.window = window;
}

void Comptbl::copySelectionToClipboard() {
    try {
        m_comptable.ClearClipboard();
        m_comptable.EditCopy();
    } catch (const std::exception& e) {
        // The workbook's selection is always one rectangle, so only other failures arrive here.
        inform(std::string("Error Copying Cells: ") + e.what(), "", ui::Icon::None);
    }
}

void Comptbl::shiftChanged(const std::string& text) {
    ui::Tool* field = m_activeBar1 ? m_activeBar1->findTool("mnuShift") : nullptr;
    const auto show = [field](const std::string& value) {
        if (field)
            field->SetText(value);
    };
    const std::optional<double> shift = text.empty() ? std::optional<double>(0) : numberOf(text);
    if (!shift) {
        inform("You may only enter numeric values in this field.", "", ui::Icon::None);
        show("0");
        return;
    }
    if (text.empty())
        show("0");
    if (!m_cdoc)
        return show("0");
    const viewctl::Object spectrum = viewctl::member(m_cdoc.get(), "CSpectrum");
    if (!spectrum)
        return show("0");
    viewctl::put(m_cdoc.get(), "BeShift", com::Variant(*shift));
    reloadFromView();
}

void Comptbl::reloadFromView() {
    if (!m_cdoc)
        return;
    com::ComPtr<IEDoc> doc;
    com::ComPtr<ISpectrumDataset> spectrum;
    if (const viewctl::Object d = viewctl::member(m_cdoc.get(), "cdoc"))
        d->QueryInterface(IEDoc::uuid, doc.putVoid());
    if (const viewctl::Object s = viewctl::member(m_cdoc.get(), "CSpectrum"))
        s->QueryInterface(ISpectrumDataset::uuid, spectrum.putVoid());
    reload(doc.get(), spectrum.get());
}

void Comptbl::selChange() {
    if (RedrawBusy || m_selBusy)
        return;
    m_selBusy = true;
    try {
        const int row = m_comptable.Row();
        if (row > 1) {
            const std::string text = m_comptable.TextRC(row, CFObjindex);
            const std::optional<double> objIndex = numberOf(text);
            const int current = m_comptable.Sheet();
            if (text.empty()) {
                if (m_cdoc)
                    viewctl::call(m_cdoc.get(), "ResetElementList");
            } else if (objIndex && *objIndex > 1 && m_cdoc) {
                IPeak* peak = nullptr;
                if (current == AreasSheet && AreaPeaks.size() >= std::size_t(row - 1))
                    peak = memberAt(AreaPeaks, objIndex);
                else if (current == PeaksSheet && PeakRows.size() >= std::size_t(row - 1))
                    peak = memberAt(PeakRows, objIndex);
                if (peak)
                    viewctl::put(m_cdoc.get(), "CurrentPeak",
                                 com::Variant(static_cast<IDispatch*>(peak)));
            }
        }
    } catch (...) {
        m_selBusy = false;
        throw;
    }
    m_selBusy = false;
}

void Comptbl::endEdit(std::string& entry) {
    if (m_editBusy)
        return;
    m_editBusy = true;
    const int sheetNo = m_comptable.Sheet();
    const int col = m_comptable.Col();
    const int row = m_comptable.Row();
    const std::string oldText = m_comptable.Text();
    const auto finish = [&] {
        m_comptable.SetCol(col);
        m_editBusy = false;
        if (m_comptableView)
            m_comptableView->Table()->setFocus();
    };
    try {
        if (sheetNo == AreasSheet || sheetNo == PeaksSheet) {
            const auto& rows = sheetNo == AreasSheet ? AreaPeaks : PeakRows;
            if (row > static_cast<int>(rows.size()) + 1) {
                m_editBusy = false;
                return;
            }
            if (IPeak* peak = memberAt(rows, numberOf(m_comptable.TextRC(row, CFObjindex))))
                editPeak(*peak, sheetNo, row, col, oldText, entry);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void Comptbl::editPeak(IPeak& peak, int sheetNo, int row, int col, const std::string& oldText,
                       std::string& entry) {
    const bool areas = sheetNo == AreasSheet;
    switch (col) {
    case cfInc: {
        const std::string mark = lower(entry);
        bool include = mark == "*" || mark == "y";
        double crossSection = 0;
        com::check(peak.get_SensitivityFactor(&crossSection));
        if (include && crossSection == NoLineCrossSection) {
            inform(areas ? "No XPS line has been assigned to this area."
                         : "No XPS line has been assigned to this peak.",
                   "Message", ui::Icon::Information);
            include = false;
        }
        com::check(peak.put_IsIncluded(include ? VARIANT_TRUE : VARIANT_FALSE));
        reloadFromView();
        m_comptable.SetSheet(sheetNo);
        break;
    }
    case cfXPSLine:
        if (areas)
            setFirstCaption(&peak, entry);
        break;
    case cfPeakID:
        if (!areas) {
            setFirstCaption(&peak, entry);
            com::check(peak.put_DisplayName(com::Bstr(entry).get()));
            if (m_cdoc)
                viewctl::skipFailure([&] { viewctl::call(m_cdoc.get(), "Repaint"); });
        }
        break;
    case cfexp:
        if (const std::optional<double> exponent = numberOf(entry))
            setSpectrumExponent(*exponent);
        break;
    case cfChemID:
        editChemID(peak, row, oldText, entry);
        break;
    default:
        break;
    }
    // The document is changed: the view's analysis waits to be saved.
    if (m_cdoc)
        viewctl::skipFailure([&] { viewctl::put(m_cdoc.get(), "DocDirty", com::Variant(true)); });
}

void Comptbl::setSpectrumExponent(double exponent) {
    if (!m_cdoc)
        return;
    com::ComPtr<ISpectrumDataset> spectrum;
    if (const viewctl::Object s = viewctl::member(m_cdoc.get(), "CSpectrum"))
        s->QueryInterface(ISpectrumDataset::uuid, spectrum.putVoid());
    if (!spectrum)
        return;
    com::check(spectrum->put_SensFactorExp(exponent));
    com::ComPtr<IPropertyList> list;
    if (const viewctl::Object p = viewctl::member(spectrum.get(), "Properties"))
        p->QueryInterface(IPropertyList::uuid, list.putVoid());
    if (!list)
        return;
    const com::Variant name("isDirty");
    if (FAILED(list->put_Item(name, com::Variant(true))))
        com::check(list->Add(com::Bstr("isDirty").get(), com::Variant(true)));
}

void Comptbl::editChemID(IPeak& peak, int row, const std::string& oldText, std::string& entry) {
    const std::optional<Line> line = scofieldLine(m_cdoc.get(), entry);
    if (!line) {
        inform("The Chemical Id you have entered is not recognized", "", ui::Icon::None);
        entry = oldText;
        return;
    }
    const bool outside = outsideWindow(*line, beOf(&peak));
    unprotected(m_comptable, [&] {
        m_comptable.SetNumberRC(row, CFSenitivity, line->crossSection);
        m_comptable.SetTextRC(row, cfXPSLine, line->name);
        onCell(m_comptable, row, CFadjedBe,
               [&] { m_comptable.SetFontColor(outside ? Red : BlackColour); });
    });
    setFirstCaption(&peak, entry);
}

void Comptbl::popupClick(int16_t index) {
    const int current = m_comptable.Sheet();
    if (index == 2)
        return storeColumnWidths();
    if (current == AreasSheet) {
        if (index == 0) {
            const std::optional<double> objIndex =
                numberOf(m_comptable.TextRC(m_comptable.Row(), CFObjindex));
            if (IPeak* peak = memberAt(AreaPeaks, objIndex); peak && m_cdoc) {
                viewctl::call(m_cdoc.get(), "AreaRemoved", static_cast<IDispatch*>(peak));
                viewctl::skipFailure([&] { viewctl::call(m_cdoc.get(), "Repaint"); });
            }
        }
        if (index == 0 || index == 1) {
            reloadFromView();
            m_comptable.SetSheet(AreasSheet);
        }
    } else if (current == PeaksSheet) {
        if (index == 0) {
            const int row = m_comptable.Row();
            // Block k (from 1) holds the rows of member k of FittedGroups.
            for (std::size_t k = 1; k < GroupBlocks.size(); ++k) {
                const auto [first, count] = GroupBlocks[k];
                if (row < first || row >= first + count || k > FittedGroups.size())
                    continue;
                const com::ComPtr<ICompositionGroup> group = FittedGroups[k - 1];
                if (m_cdoc)
                    viewctl::call(m_cdoc.get(), "CompRemoved",
                                  static_cast<IDispatch*>(group.get()));
                FittedGroups.erase(FittedGroups.begin() + static_cast<std::ptrdiff_t>(k - 1));
                reloadFromView();
                m_comptable.SetSheet(PeaksSheet);
                return;
            }
        } else if (index == 1) {
            reloadFromView();
        }
    }
}

void Comptbl::keyDown(int16_t& keyCode, int16_t& shift) {
    try {
        if (keyCode == KeyDelete && shift == 0) {
            popupClick(0);
        } else if (keyCode == KeyC && shift == CtrlMask) {
            ClipText = m_comptable.Clip();
            keyCode = 0;
            shift = 0;
        } else if (keyCode == KeyV && shift == CtrlMask) {
            keyCode = 0;
            shift = 0;
            if (!ClipText.empty())
                m_comptable.SetClip(ClipText);
        }
    } catch (const std::exception&) {
        // key errors are passed over
    }
}

void Comptbl::storeColumnWidths() {
    const auto db = dao::fromAutomation<dao::Database>(OProgramdb.get());
    if (!db)
        return;
    const auto rs = db->OpenRecordset(viewer::CompTblNamesQuery, dbOpenDynaset);
    if (!(rs->Bof() && rs->Eof())) {
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
            const int col = vb::CLng(rs->Fields()("colnumber")->Value());
            rs->Edit();
            rs->Fields()("width")->SetValue(com::Variant(LONG(m_comptable.ColWidth(col))));
            rs->Update();
        }
    }
    rs->Close();
}

void Comptbl::printPreview() {
    // A program database without the printer query leaves the settings as they are.
    viewctl::skipFailure([&] { readPrintSettings(); });
    printSettings.headings = false;
    printSettings.gridLines = false;
    printSettings.header.clear();

    const int lastRow = std::max(m_comptable.LastRow(), 1);
    const int lastCol = std::max(m_comptable.LastCol(), 1);
    unprotected(m_comptable, [&] {
        // Every cell is selected to take the print font; the user's selection comes back after.
        const sheet::Area selected = m_comptable.SelectionArea();
        const int row = m_comptable.Row();
        const int col = m_comptable.Col();
        m_comptable.SetSelection(1, 1, lastRow, lastCol);
        const sheet::CellFont font = m_comptable.GetFont();
        m_comptable.SetFont(font.name, 12, font.bold, font.italic, font.underline, font.strikeout,
                            font.color, font.outline, font.shadow);
        m_comptable.SetActiveCell(row, col);
        m_comptable.SetSelection(selected.r1, selected.c1, selected.r2, selected.c2);
        // The print font stays on the sheet: the columns take its room, on the page and on screen.
        fitColumnsToContents();
    });
    const int current = m_comptable.Sheet();
    const bool hideInclusion = current == AreasSheet || current == PeaksSheet;
    if (hideInclusion)
        m_comptable.SetColHidden(cfInc, true);
    QApplication::processEvents();
    try {
        if (showPrintPreview) {
            showPrintPreview();
        } else {
            QPrinter& printer = this->printer();
            printer.setPageOrientation(printSettings.landscape ? QPageLayout::Landscape
                                                               : QPageLayout::Portrait);
            printer.setPageMargins(
                QMarginsF(printSettings.leftMargin, 0.5, printSettings.rightMargin, 0.5),
                QPageLayout::Inch);
            QPrintPreviewDialog preview(&printer, &widget());
            QObject::connect(
                &preview, &QPrintPreviewDialog::paintRequested, [this](QPrinter* target) {
                    QPainter painter(target);
                    paintSheet(m_comptable, printSettings, painter, painter.viewport());
                });
            preview.exec();
        }
    } catch (...) {
        if (hideInclusion)
            m_comptable.SetColHidden(cfInc, false);
        throw;
    }
    if (hideInclusion)
        m_comptable.SetColHidden(cfInc, false);
}

void Comptbl::readPrintSettings() {
    const auto db = dao::fromAutomation<dao::Database>(OProgramdb.get());
    if (!db)
        return;
    const auto rs = db->OpenRecordset(viewer::PrinterQuery, dbOpenDynaset);
    if (!(rs->Bof() && rs->Eof())) {
        rs->MoveFirst();
        const auto field = [&](const char* name) { return rs->Fields()(name)->Value(); };
        printSettings.landscape = vb::CDbl(field("portrait")) != 0; // the field holds landscape
        printSettings.scale = vb::CDbl(field("Scale"));
        printSettings.leftMargin = vb::CDbl(field("LeftMargin"));
        printSettings.rightMargin = vb::CDbl(field("RightMargin"));
        printSettings.fitToPage = vb::CDbl(field("fittopage")) != 0;
    }
    rs->Close();
}

QPrinter& Comptbl::printer() {
    if (!m_printer)
        m_printer = std::make_shared<QPrinter>();
    return *m_printer;
}

void Comptbl::printerSetup() {
    if (showPrinterSetup)
        return showPrinterSetup();
    QPrintDialog dialog(&printer(), &widget());
    dialog.exec();
}

void Comptbl::checkChemIDBoundries() {
    const int current = m_comptable.Sheet();
    m_comptable.SetSheet(AreasSheet);
    const auto restore = [&] { m_comptable.SetSheet(current); };
    try {
        const int last = static_cast<int>(AreaPeaks.size()) + 1;
        for (int row = 2; row <= last; ++row) {
            const std::string chemId = m_comptable.TextRC(row, cfChemID);
            if (chemId.empty())
                continue;
            const std::optional<Line> line = scofieldLine(m_cdoc.get(), chemId);
            IPeak* peak = memberAt(AreaPeaks, numberOf(m_comptable.TextRC(row, CFObjindex)));
            const bool inside = line && peak && !outsideWindow(*line, beOf(peak));
            const uint32_t colour = inside ? White : Red;
            unprotected(m_comptable, [&] {
                onCell(m_comptable, row, cfChemID,
                       [&] { m_comptable.SetPattern(1, colour, colour); });
            });
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
