// The table's children, its life cycle, the program database and the column layout, the view's
// events, reloads and the frame of every sheet rebuild.
#include "Viewer/comptbl/Comptbl.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/store/ProgramDatabase.h"
#include "platform/com/Bstr.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"
#include "platform/com/WeakRef.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/sheet/qt/SheetView.h"
#include "platform/ui/ToolBarLayout.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <array>

using viewctl::Object;

namespace {

constexpr const char* LayoutTable = viewer::CompTblNamesTable;
constexpr std::size_t MostLayoutRows = 90;
constexpr int SheetCount = 3;
constexpr uint32_t Black = 0;
constexpr uint32_t Yellow = 65535;

const ui::ToolBarLayout& barLayout() {
    static const ui::ToolBarLayout layout{{ui::band(
        "MnuComp", "Composition",
        {ui::textBox("mnuShift", "BE Shift:", "Binding-energy shift of the current spectrum"),
         ui::button("mnuCpySel", "Copy", "Copy the selected cells to the clip board"),
         ui::button("miCopy", "Copy To Excel", "Copy the current sheet to Excel"),
         ui::button("mnuDesigner", "Designer", "Open an editable copy of the workbook"),
         ui::button("mnuSave", "Save", "Save the workbook"),
         ui::button("SaveAs", "Save As", "Save the workbook as"),
         ui::button("mnuPrintPreview", "Print Preview", "Preview the printed sheet"),
         ui::button("printsetup", "Print Setup", "Choose the printer")})}};
    return layout;
}

const std::vector<ui::MenuItemLayout>& popupItems() {
    static const std::vector<ui::MenuItemLayout> items{
        {"mnuRemove", "Remove"}, {"mnuRefresh", "Refresh"}, {"mnuColWidths", "Save Column Widths"}};
    return items;
}

template <typename I> com::ComPtr<I> as(IDispatch* object) {
    com::ComPtr<I> typed;
    if (object)
        object->QueryInterface(I::uuid, typed.putVoid());
    return typed;
}

template <typename T> void emptyFromLast(std::vector<T>& items) {
    while (!items.empty())
        items.pop_back();
}

Comptbl::LayoutRow layoutRowOf(dao::Recordset& rs) {
    const auto fields = rs.Fields().Items();
    Comptbl::LayoutRow row;
    if (fields.size() < 6)
        return row;
    row.column = vb::CLng(fields[1]->Value());
    const com::Variant caption = fields[2]->Value();
    row.caption = vb::IsNull(caption) ? std::string() : vb::CStr(caption);
    row.visible = vb::CBool(fields[3]->Value());
    const com::Variant width = fields[4]->Value();
    if (!vb::IsNull(width))
        row.width = vb::CLng(width);
    row.sheet = static_cast<int16_t>(vb::CLng(fields[5]->Value()));
    return row;
}

bool columnExists(const sheet::F1Book& book, const Comptbl::LayoutRow& row) {
    return row.column >= 1 && row.column <= book.MaxCol() && row.sheet >= 1 &&
           row.sheet <= book.NumSheets();
}

// The workbook as an automation object, for the hosts that export and print it: the current
// sheet, its size and used extent, cells, columns and files. It keeps the table alive.
class WorkbookObject : public com::ObjectRoot, public IDispatch {
public:
    using Interfaces = com::InterfaceList<IDispatch>;
    static com::ModuleLock& moduleLock() { return viewer::mirlViewerLock(); }

    WorkbookObject(com::ComPtr<IDispatch> owner, sheet::F1Book& book)
        : m_owner(std::move(owner)), m_book(book) {}

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            const std::string wanted = com::toUtf8(std::u16string_view(names[i]));
            const auto at = std::find_if(Members.begin(), Members.end(), [&](const char* m) {
                return com::equalsNoCase(wanted, m);
            });
            ids[i] = at == Members.end() ? DISPID_UNKNOWN
                                         : static_cast<DISPID>(at - Members.begin() + 1);
            if (at == Members.end())
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT*) override {
        DISPPARAMS none{};
        DISPPARAMS& p = params ? *params : none;
        const HRESULT hr = com::guard(IID_IDispatch, GUID_NULL, [&] {
            const auto arg = [&](UINT i) { return com::Variant(p.rgvarg[p.cArgs - 1 - i]); };
            const auto argCount = [&](UINT n) {
                if (p.cArgs != n)
                    throw com::Error(DISP_E_BADPARAMCOUNT, "Wrong number of arguments.");
            };
            const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
            com::Variant answer;
            switch (id) {
            case 1: // Sheet
                if (put) {
                    argCount(1);
                    m_book.SetSheet(vb::CLng(arg(0)));
                } else {
                    answer = com::Variant(LONG{m_book.Sheet()});
                }
                break;
            case 2:
                answer = com::Variant(LONG{m_book.NumSheets()});
                break;
            case 3:
                argCount(1);
                answer = com::Variant(m_book.SheetName(vb::CLng(arg(0))));
                break;
            case 4:
                answer = com::Variant(LONG{m_book.MaxRow()});
                break;
            case 5:
                answer = com::Variant(LONG{m_book.MaxCol()});
                break;
            case 6:
                answer = com::Variant(LONG{m_book.LastRow()});
                break;
            case 7:
                answer = com::Variant(LONG{m_book.LastCol()});
                break;
            case 8:
                argCount(2);
                answer = com::Variant(m_book.TextRC(vb::CLng(arg(0)), vb::CLng(arg(1))));
                break;
            case 9:
                argCount(2);
                answer = com::Variant(m_book.NumberRC(vb::CLng(arg(0)), vb::CLng(arg(1))));
                break;
            case 10:
                argCount(2);
                answer = com::Variant(m_book.FormulaRC(vb::CLng(arg(0)), vb::CLng(arg(1))));
                break;
            case 11:
                argCount(2);
                answer = com::Variant(m_book.EntryRC(vb::CLng(arg(0)), vb::CLng(arg(1))));
                break;
            case 12:
                argCount(1);
                answer = com::Variant(LONG{m_book.ColWidth(vb::CLng(arg(0)))});
                break;
            case 13:
                argCount(1);
                answer = com::Variant(m_book.ColHidden(vb::CLng(arg(0))));
                break;
            case 14: // WriteEx (path, type)
                argCount(2);
                m_book.WriteEx(vb::CStr(arg(0)), static_cast<sheet::FileType>(vb::CLng(arg(1))));
                break;
            default:
                return DISP_E_MEMBERNOTFOUND;
            }
            if (result)
                *result = answer.detach();
            return S_OK;
        });
        return FAILED(hr) && hr != DISP_E_MEMBERNOTFOUND && hr != DISP_E_BADPARAMCOUNT
                   ? com::invokeFailure(hr, excepInfo)
                   : hr;
    }

private:
    static constexpr std::array<const char*, 14> Members{
        "Sheet",  "NumSheets", "SheetName", "MaxRow",  "MaxCol",   "LastRow",   "LastCol",
        "TextRC", "NumberRC",  "FormulaRC", "EntryRC", "ColWidth", "ColHidden", "WriteEx"};

    com::ComPtr<IDispatch> m_owner;
    sheet::F1Book& m_book;
};

} // namespace

Comptbl::Comptbl() {
    QWidget& frame = widget();
    frame.setObjectName("Comptbl");
    m_comptable.SetNumSheets(SheetCount);
    m_comptableView = new sheet::SheetView(m_comptable, &frame);
    m_comptableView->setObjectName("comptable");
    m_activeBar1 = new ui::QtToolBar(barLayout(), &frame);
    m_activeBar1->setObjectName("ActiveBar1");
    m_pop1 = new ui::QtPopupMenu(popupItems(), &frame);
    m_pop1->setObjectName("Pop1");
}

// The view goes first: it still speaks to the workbook while it is destroyed, and the widget
// may outlive this object or die with it.
Comptbl::~Comptbl() {
    delete m_comptableView.data();
}

sheet::SheetView& Comptbl::comptableView() const {
    return *m_comptableView;
}

// --- _Comptbl

HRESULT Comptbl::get_OProgramdb(IDispatch** pVal) {
    return guarded([&] {
        *pVal = com::ComPtr<IDispatch>(OProgramdb).detach();
        return S_OK;
    });
}
HRESULT Comptbl::putref_OProgramdb(IDispatch* newVal) {
    return guarded([&] {
        OProgramdb = newVal;
        return S_OK;
    });
}
HRESULT Comptbl::get_cdoc(IDispatch** pVal) {
    return guarded([&] {
        *pVal = com::ComPtr<IDispatch>(m_cdoc).detach();
        return S_OK;
    });
}
HRESULT Comptbl::putref_cdoc(IDispatch* newVal) {
    return guarded([&] {
        SetViewer(newVal);
        return S_OK;
    });
}
HRESULT Comptbl::RedrawAreas() {
    return guarded([&] {
        redrawAreas();
        return S_OK;
    });
}
HRESULT Comptbl::RedrawPeaks() {
    return guarded([&] {
        redrawPeaks();
        return S_OK;
    });
}
HRESULT Comptbl::RedrawComposit() {
    return guarded([&] {
        redrawComposit();
        return S_OK;
    });
}
HRESULT Comptbl::CDoc_SpectumListChanged(IDispatch** cdoc, IDispatch** curspec, SHORT*) {
    return guarded([&] {
        reload(as<IEDoc>(cdoc ? *cdoc : nullptr).get(),
               as<ISpectrumDataset>(curspec ? *curspec : nullptr).get());
        return S_OK;
    });
}
HRESULT Comptbl::CheckChemIDBoundries() {
    return guarded([&] {
        checkChemIDBoundries();
        return S_OK;
    });
}
HRESULT Comptbl::RecalAreas() {
    return guarded([&] {
        recalAreas();
        return S_OK;
    });
}
HRESULT Comptbl::ResortAreas() {
    return guarded([&] {
        resortAreas();
        return S_OK;
    });
}

namespace {
template <typename F> HRESULT text(BSTR* pVal, F&& build) {
    *pVal = com::Bstr(build()).detach();
    return S_OK;
}
std::string str(BSTR b) {
    return b ? com::toUtf8(b) : std::string();
}
} // namespace

HRESULT Comptbl::CellAddr(LONG R, LONG Col, BSTR* pVal) {
    return guarded([&] { return text(pVal, [&] { return cellAddr(R, Col); }); });
}
HRESULT Comptbl::GenerateScannedNormAreaFormula(LONG Row, LONG colArea, LONG colScofield,
                                                LONG colDbe, LONG colDwell, LONG colDetWidth,
                                                LONG colNScans, LONG colBe, LONG colShift,
                                                LONG colexp, BSTR* pVal) {
    return guarded([&] {
        return text(pVal, [&] {
            return generateScannedNormAreaFormula(Row, colArea, colScofield, colDbe, colDwell,
                                                  colDetWidth, colNScans, colBe, colShift, colexp);
        });
    });
}
HRESULT Comptbl::GenerateNormAreaFormula(LONG Row, LONG colArea, LONG colDbe, LONG colDwell,
                                         LONG colDetWidth, LONG colNScans, LONG colsen,
                                         BSTR* pVal) {
    return guarded([&] {
        return text(pVal, [&] {
            return generateNormAreaFormula(Row, colArea, colDbe, colDwell, colDetWidth, colNScans,
                                           colsen);
        });
    });
}
HRESULT Comptbl::GenerateSenFormula(LONG Row, LONG colCrossSec, LONG colSrcEnergy, LONG coladjbe,
                                    LONG colexp, BSTR* pVal) {
    return guarded([&] {
        return text(pVal, [&] {
            return generateSenFormula(Row, colCrossSec, colSrcEnergy, coladjbe, colexp);
        });
    });
}
HRESULT Comptbl::GenerateUnscannedNormAreaFormula(LONG Row, LONG colArea, LONG colScofield,
                                                  LONG colAccumTime, LONG colBe, LONG colShift,
                                                  LONG colexp, BSTR* pVal) {
    return guarded([&] {
        return text(pVal, [&] {
            return generateUnscannedNormAreaFormula(Row, colArea, colScofield, colAccumTime, colBe,
                                                    colShift, colexp);
        });
    });
}
HRESULT Comptbl::generateAtomPctFormula(LONG Row, LONG colNormArea, BSTR refNormAreaCol,
                                        BSTR* pVal) {
    return guarded([&] {
        return text(pVal,
                    [&] { return generateAtomPctFormula(Row, colNormArea, str(refNormAreaCol)); });
    });
}
HRESULT Comptbl::generateGrpPctFormula(LONG Row, LONG colNormArea, BSTR refNormAreaCol,
                                       BSTR* pVal) {
    return guarded([&] {
        return text(pVal,
                    [&] { return generateGrpPctFormula(Row, colNormArea, str(refNormAreaCol)); });
    });
}
HRESULT Comptbl::celladdrAbs(LONG R, LONG Col, BSTR* pVal) {
    return guarded([&] { return text(pVal, [&] { return cellAddrAbs(R, Col); }); });
}
HRESULT Comptbl::put_programdb(IDispatch* newVal) {
    return guarded([&] {
        setProgramdb(newVal);
        return S_OK;
    });
}
HRESULT Comptbl::get_Comptbl(IDispatch** pVal) {
    return guarded([&] {
        auto book =
            com::ComObject<WorkbookObject>::create(com::ComPtr<IDispatch>(dispatch()), m_comptable);
        *pVal = com::ComPtr<IDispatch>(book).detach();
        return S_OK;
    });
}
HRESULT Comptbl::get_pagenum(SHORT* pVal) {
    return guarded([&] {
        *pVal = static_cast<SHORT>(m_comptable.Sheet());
        return S_OK;
    });
}
HRESULT Comptbl::put_pagenum(SHORT newVal) {
    return guarded([&] {
        m_comptable.SetSheet(newVal);
        return S_OK;
    });
}
HRESULT Comptbl::RedrawComptable() {
    return guarded([&] {
        redrawComptable();
        return S_OK;
    });
}
HRESULT Comptbl::OpenClonedSS() {
    return guarded([&] {
        openClonedSS();
        return S_OK;
    });
}
HRESULT Comptbl::copySelection() {
    return guarded([&] {
        copySelectionToClipboard();
        return S_OK;
    });
}

// --- life cycle

void Comptbl::Initialize() {
    viewer::ViewerState& state = viewer::viewerState();
    state.GComptbl = dispatch();
    // The weak reference resolves while this table lives.
    state.comptblSetViewer = [self = com::WeakRef<IDispatch>(dispatch()), this](IDispatch* view) {
        if (self.get())
            SetViewer(view);
    };
    connectCommands();
}

void Comptbl::Resize() {
    viewctl::skipFailure([&] {
        const QSize inner = widget().contentsRect().size();
        const int barHeight = m_activeBar1->sizeHint().height();
        m_activeBar1->setGeometry(0, 0, inner.width(), barHeight);
        m_comptableView->setGeometry(0, barHeight, inner.width(),
                                     std::max(0, inner.height() - barHeight));
    });
}

void Comptbl::Terminate() {
    m_viewConnection = {};
    m_viewSink = nullptr;
    m_cdoc = nullptr;
    viewer::ViewerState& state = viewer::viewerState();
    if (state.GComptbl.get() == dispatch()) {
        state.GComptbl = nullptr;
        state.comptblSetViewer = nullptr;
    }
}

// --- the view

void Comptbl::SetViewer(IDispatch* viewer) {
    m_viewConnection = {};
    m_cdoc = viewer;
    if (m_cdoc)
        bindViewEvents();
}

void Comptbl::bindViewEvents() {
    if (!m_viewSink) {
        m_viewSink = com::EventSink::create(__ViewCtl::info());
        m_viewSink->on("AddAreaPeak", [this](com::EventArgs& args) {
            if (auto peak = as<IPeak>(viewctl::objectOf(args[0]).get()))
                AreaPeaks.push_back(std::move(peak));
            redrawAreas();
        });
        m_viewSink->on("CompGroupAdded", [this](com::EventArgs& args) {
            if (auto group = as<ICompositionGroup>(viewctl::objectOf(args[0]).get()))
                FittedGroups.push_back(std::move(group));
            redrawPeaks();
        });
        m_viewSink->on("CompsRemoved", [this](com::EventArgs&) {
            emptyFromLast(FittedGroups);
            redrawPeaks();
        });
        m_viewSink->on("AreasRemoved", [this](com::EventArgs&) { emptyFromLast(AreaPeaks); });
        m_viewSink->on("SpectrumChanged", [this](com::EventArgs& args) {
            const Object next = viewctl::objectOf(args[1]);
            if (!next) {
                redrawComptable();
                return;
            }
            const Object doc = viewctl::member(next.get(), "Parent");
            reload(as<IEDoc>(doc.get()).get(), as<ISpectrumDataset>(next.get()).get());
        });
        m_viewSink->on("SpectumListChanged", [this](com::EventArgs& args) {
            reload(as<IEDoc>(viewctl::objectOf(args[0]).get()).get(),
                   as<ISpectrumDataset>(viewctl::objectOf(args[1]).get()).get());
        });
    }
    // An object without the view's events is followed no further than its members.
    viewctl::skipFailure([&] { m_viewConnection = m_viewSink->advise(m_cdoc.get()); });
}

// --- the program database and the column layout

void Comptbl::setProgramdb(IDispatch* database) {
    OProgramdb = database;
    ColumnLayout.clear();
    if (const auto db = dao::fromAutomation<dao::Database>(database)) {
        const auto rs = db->OpenRecordset(LayoutTable);
        for (; !rs->Eof() && ColumnLayout.size() < MostLayoutRows; rs->MoveNext())
            ColumnLayout.push_back(layoutRowOf(*rs));
        rs->Close();
    }

    std::array<int, SheetCount + 1> lastColumn{};
    for (const LayoutRow& row : ColumnLayout) {
        if (!columnExists(m_comptable, row))
            continue;
        lastColumn[row.sheet] = std::max(lastColumn[row.sheet], row.column);
        m_comptable.SetSheet(row.sheet);
        m_comptable.SetTextRC(1, row.column, row.caption);
        m_comptable.SetColText(row.column, "");
        m_comptable.SetColHidden(row.column, !row.visible);
        if (row.visible && row.width)
            m_comptable.SetColWidth(row.column, *row.width);
    }
    for (int s = SheetCount; s >= 1; --s) {
        m_comptable.SetSheet(s);
        if (lastColumn[s] > 0)
            viewctl::skipFailure([&] { m_comptable.SetMaxCol(lastColumn[s]); });
    }

    AreaPeaks.clear();
    FittedGroups.clear();
    PeakRows.clear();
    m_comptable.SetSheet(1);
    m_comptable.SetSheetName(1, "Areas");
    m_comptable.SetSheetName(2, "Peaks");
    m_comptable.SetSheetName(3, "Composition");
}

// --- reloads

namespace {
// RedrawBusy for the time of a full rebuild, cleared also when the rebuild fails.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};
} // namespace

void Comptbl::reload(IEDoc* cdoc, ISpectrumDataset* curspec) {
    if (!cdoc)
        return;
    const BusyScope busy(RedrawBusy);
    emptyFromLast(AreaPeaks);
    emptyFromLast(FittedGroups);
    emptyFromLast(PeakRows);
    if (curspec) {
        IDispatch* dataset = curspec;
        viewctl::skipFailure([&] {
            m_activeBar1->Bands("MnuComp")
                .Tools("mnuShift")
                .SetText(vb::CStr(viewctl::get(dataset, "BEShift").toDouble()));
        });
        for (const Object& group : viewctl::itemsOf(dataset, "CompositionGroups")) {
            if (viewctl::get(group.get(), "WasFitted").toBool()) {
                if (auto fitted = as<ICompositionGroup>(group.get()))
                    FittedGroups.push_back(std::move(fitted));
                continue;
            }
            for (const Object& peak : viewctl::itemsOf(group.get(), "Peaks"))
                if (auto area = as<IPeak>(peak.get()))
                    AreaPeaks.push_back(std::move(area));
        }
    }
    redrawAreas();
    redrawPeaks();
    redrawComposit();
}

void Comptbl::redrawComptable() {
    const BusyScope busy(RedrawBusy);
    redrawAreas();
    redrawComposit();
    redrawPeaks();
}

// --- the frame of every rebuild

namespace {

void setProtection(sheet::F1Book& book, bool on) {
    for (int s = 1; s <= SheetCount; ++s) {
        book.SetSheet(s);
        book.SetEnableProtection(on);
    }
}

void formatHeader(sheet::F1Book& book) {
    const int lastCol = book.MaxCol();
    if (lastCol < 1)
        return;
    book.SetSelection(1, 1, 1, lastCol);
    book.SetFont("Courier", 9, true, false, false, false, Black, false, false);
    viewctl::skipFailure([&] { book.SetBorder(1, 1, 1, Black); });
    viewctl::skipFailure([&] { book.SetPattern(1, Yellow, Yellow); });
}

} // namespace

void Comptbl::rebuild(int16_t sheet) {
    sheet::F1Book& book = m_comptable;
    // Protection on again and the remembered sheet current, however the rebuild ends.
    // The Areas sheet is marked in the sheet grouping while it is rebuilt.
    struct Restore {
        sheet::F1Book& book;
        int sheet;
        bool grouped;
        ~Restore() {
            viewctl::skipFailure([&] {
                setProtection(book, true);
                book.SetSheet(sheet);
            });
            if (grouped)
                viewctl::skipFailure([&] { book.SetSheetSelected(1, false); });
        }
    } restore{book, book.Sheet(), sheet == 1};
    setProtection(book, false);
    if (restore.grouped)
        book.SetSheetSelected(1, true);
    book.SetSheet(sheet);
    const std::string selection = book.Selection();

    if (book.MaxRow() >= 2 && book.MaxCol() >= 1) {
        book.SetSelection(2, 1, book.MaxRow(), book.MaxCol());
        book.EditClear(sheet::ClearType::All);
    }
    viewctl::skipFailure([&] { formatHeader(book); });
    viewctl::skipFailure([&] { book.SetSelection(selection); });
    book.SetActiveCell(1, 1);
    if (sheet == 3)
        book.SetSheetName(3, "Composition");

    for (const LayoutRow& row : ColumnLayout) {
        if (row.sheet != sheet || !columnExists(book, row))
            continue;
        book.SetTextRC(1, row.column, row.caption);
        book.SetColText(row.column, "");
        book.SetColHidden(row.column, !row.visible);
        if (sheet != 1 && row.visible && row.width)
            book.SetColWidthAuto(1, row.column, 1, row.column, false);
    }

    writeRows(sheet);
    fitColumnsToContents();
}

// Every shown column at least as wide as the widest text it shows, its header's included, so
// that no number or caption is cut; a column set wider keeps its width.
void Comptbl::fitColumnsToContents() {
    sheet::F1Book& book = m_comptable;
    const int lastRow = book.MaxRow();
    for (int col = 1; col <= book.MaxCol(); ++col) {
        if (book.ColHidden(col))
            continue;
        const int before = book.ColWidth(col);
        book.SetColWidthAuto(1, col, lastRow, col, false);
        if (book.ColWidth(col) < before)
            book.SetColWidth(col, before);
    }
}
