// The panel's frame: children and layout, the dispatch members (each hands its arguments to the
// C++ member that does the work), the life cycle, the names, locks and region parameters, the
// binding to the view and its events.
#include "Viewer/docpanel/DocCtl.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/docpanel/ScanListUtils.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/CallFault.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/FormObject.h"
#include "platform/forms/Geometry.h"
#include "platform/forms/OleColor.h"
#include "platform/grid/qt/SpreadView.h"
#include "platform/vb/Collection.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <string_view>

namespace {

constexpr OLE_COLOR lockedColor = 0xFFFFC0; // light cyan
constexpr double listRowTwips = 220;
constexpr int lastParameterRow = 4;
constexpr int designPointSize = 8;

std::string textOf(const BSTR* text) {
    return text ? com::toUtf8(*text) : std::string();
}

BSTR bstrOf(const std::string& text) {
    return com::Bstr(text).detach();
}

void setVariant(VARIANT* out, const com::Variant& value) {
    VariantInit(out);
    VariantCopy(out, &value);
}

bool missing(const VARIANT& value) {
    return value.vt == VT_EMPTY || (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND);
}

// An object argument as the interface, or null.
template <typename I> com::ComPtr<I> as(const com::Variant& value) {
    com::ComPtr<I> object;
    if (const viewctl::Object dispatch = viewctl::objectOf(value))
        dispatch->QueryInterface(I::uuid, object.putVoid());
    return object;
}

// Selects the whole text of a box when it gets the focus.
class SelectOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            if (auto* box = qobject_cast<QLineEdit*>(watched))
                box->setSelection(0, int(box->text().size()));
        return QObject::eventFilter(watched, event);
    }
};

QLabel* makeLabel(QWidget& parent, const char* name, const char* caption,
                  const forms::TwipsRect& place, bool rightAligned) {
    auto* label = new QLabel(QString::fromUtf8(caption), &parent);
    label->setObjectName(name);
    if (rightAligned)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    forms::setBoundsTwips(*label, place);
    return label;
}

QLineEdit* makeBox(QWidget& parent, const char* name, const forms::TwipsRect& place, int maxLength,
                   const char* tip) {
    auto* box = new QLineEdit(&parent);
    box->setObjectName(name);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    if (tip)
        box->setToolTip(QString::fromUtf8(tip));
    forms::setBoundsTwips(*box, place);
    return box;
}

template <typename F> void ignoringFailure(F&& step) {
    com::passOverFailure(std::forward<F>(step));
}

} // namespace

DocCtl::DocCtl() {
    QWidget& panel = widget();
    panel.setObjectName("DocCtl");
    QFont small = panel.font(); // the design's 8-point text, so the captions fit their places
    small.setPointSize(designPointSize);
    panel.setFont(small);
    auto* selectOnFocus = new SelectOnFocus(&panel);

    m_PnameLabel = makeLabel(panel, "PnameLabel", "Proj Name:", {60, 135, 840, 255}, true);
    m_ProjNameTxt = makeBox(panel, "ProjNameTxt", {900, 120, 3000, 285}, 35,
                            "Project from which data was loaded.");
    m_Label2 = makeLabel(panel, "Label2", "Exp Name:", {60, 435, 840, 255}, true);
    m_ExpNameTxt = makeBox(panel, "ExpNameTxt", {900, 420, 3000, 285}, 35,
                           "Experiment from which data was loaded");
    m_lblExpDesc = makeLabel(panel, "lblExpDesc", "Exp Desc:", {120, 720, 735, 255}, false);
    m_ExpDescTxt = makeBox(panel, "ExpDescTxt", {900, 720, 3000, 285}, 0, nullptr);
    m_Label1 = makeLabel(panel, "Label1", "Analysis:", {0, 1035, 735, 255}, true);
    m_AnalysisNameTxt = makeBox(panel, "AnalysisNameTxt", {900, 1020, 3000, 285}, 35,
                                "Name associated with this set of reduced data");
    for (QLineEdit* box : {m_ProjNameTxt, m_ExpNameTxt, m_ExpDescTxt})
        box->installEventFilter(selectOnFocus);

    m_Frame1 = new QGroupBox(&panel);
    m_Frame1->setObjectName("Frame1");
    forms::setBoundsTwips(*m_Frame1, {4000, 0, 1995, 1350});
    struct FrameLabel {
        const char* name;
        const char* caption;
        double top;
    };
    for (const FrameLabel& label :
         {FrameLabel{"Label7", "Region:", 150}, FrameLabel{"Label6", "Scn-Sec:", 370},
          FrameLabel{"Label3", "Spot:", 600}, FrameLabel{"Label4", "Res:", 835},
          FrameLabel{"Label5", "eV/Stp:", 1070}})
        makeLabel(*m_Frame1, label.name, label.caption, {50, label.top, 660, 220}, false);
    m_fpList1 = new QListWidget(m_Frame1);
    m_fpList1->setObjectName("fpList1");
    forms::setBoundsTwips(*m_fpList1, {720, 120, 1215, 1005});

    m_ScanlistView = new grid::SpreadView(m_Scanlist, &panel);
    m_ScanlistView->setObjectName("Scanlist");
    QFont listFont = small;
    listFont.setFamily("MS Sans Serif"); // a look-alike where the font is not installed
    m_ScanlistView->setFont(listFont);
    forms::setBoundsTwips(*m_ScanlistView, {60, 1440, 8895, 2745});
    forms::setWidthTwips(panel, 10425);
    forms::setHeightTwips(panel, 4350);

    QObject::connect(m_ProjNameTxt, &QLineEdit::textChanged, m_ProjNameTxt,
                     [this] { ProjNameTxt_Change(); });
    QObject::connect(m_ExpNameTxt, &QLineEdit::textChanged, m_ExpNameTxt,
                     [this] { forms::runHandler([this] { ExpNameTxt_Change(); }); });

    // The grid lives as long as the panel: its handlers need no unsubscription.
    m_Scanlist.ButtonClicked.add([this](int32_t col, int32_t row, int32_t) {
        forms::runHandler([&] { Scanlist_CheckClicked(col, row); });
    });
    m_Scanlist.Change.add([this](int32_t col, int32_t row) {
        forms::runHandler([&] { Scanlist_CellChanged(col, row); });
    });
    m_Scanlist.Click.add([this](int32_t col, int32_t row) {
        forms::runHandler([&] { Scanlist_CellPicked(col, row); });
    });
    m_Scanlist.DblClick.add([this](int32_t col, int32_t row) {
        forms::runHandler([&] { Scanlist_DoubleClicked(col, row); });
    });
    m_Scanlist.LeaveCell.add(
        [this](int32_t col, int32_t row, int32_t newCol, int32_t newRow, bool&) {
            forms::runHandler([&] { Scanlist_LeaveCell(col, row, newCol, newRow); });
        });
    m_Scanlist.KeyDown.add([this](int16_t& keyCode, int16_t& shift) {
        forms::runHandler([&] { scanlistKeyDown(keyCode, shift); });
    });
    m_Scanlist.KeyPress.add(
        [this](int16_t& keyAscii) { forms::runHandler([&] { Scanlist_KeyPress(keyAscii); }); });
    m_Scanlist.KeyUp.add([this](int16_t& keyCode, int16_t& shift) {
        forms::runHandler([&] { Scanlist_KeyUp(keyCode, shift); });
    });
}

// The scan list view goes first, while the grid it watches still exists (the widget, and with
// it the view, may outlive the panel).
DocCtl::~DocCtl() {
    delete m_ScanlistView.data();
}

// --- _DocCtl

HRESULT DocCtl::get_cdocin(IDispatch** pVal) {
    return guarded([&] {
        *pVal = com::ComPtr<IDispatch>(cdocin).detach();
        return S_OK;
    });
}
HRESULT DocCtl::putref_cdocin(IDispatch* newVal) {
    return guarded([&] {
        cdocin = newVal;
        return S_OK;
    });
}
HRESULT DocCtl::get_DefaultDataDir(BSTR* pVal) {
    return guarded([&] {
        *pVal = bstrOf(DefaultDataDir);
        return S_OK;
    });
}
HRESULT DocCtl::put_DefaultDataDir(BSTR newVal) {
    return guarded([&] {
        DefaultDataDir = com::toUtf8(newVal);
        return S_OK;
    });
}
HRESULT DocCtl::get_LastRunDateTxt(BSTR* pVal) {
    return guarded([&] {
        *pVal = bstrOf(LastRunDateTxt);
        return S_OK;
    });
}
HRESULT DocCtl::put_LastRunDateTxt(BSTR newVal) {
    return guarded([&] {
        LastRunDateTxt = com::toUtf8(newVal);
        return S_OK;
    });
}
HRESULT DocCtl::get_DocMode(VARIANT* pVal) {
    return guarded([&] {
        setVariant(pVal, com::Variant(m_docMode));
        return S_OK;
    });
}
HRESULT DocCtl::put_DocMode(VARIANT newVal) {
    return guarded([&] {
        setDocMode(vb::CStr(newVal));
        return S_OK;
    });
}
HRESULT DocCtl::killAProject(BSTR* docpath, BSTR* Project, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        killProject(textOf(docpath), textOf(Project));
        return S_OK;
    });
}
HRESULT DocCtl::KillAnExperiment(BSTR* docpath, BSTR* Project, BSTR* Experiment, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        killExperiment(textOf(docpath), textOf(Project), textOf(Experiment));
        return S_OK;
    });
}
HRESULT DocCtl::SaveCurrentDoc(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        saveCurrentDoc();
        return S_OK;
    });
}
HRESULT DocCtl::get_IsEmpty(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = toVariantBool(isEmpty());
        return S_OK;
    });
}
HRESULT DocCtl::get_IsDirty(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = toVariantBool(isDirty());
        return S_OK;
    });
}
HRESULT DocCtl::PrevCurDocExist(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = toVariantBool(prevCurDocExist());
        return S_OK;
    });
}
HRESULT DocCtl::CurDocExist(LONG* pVal) {
    return guarded([&] {
        *pVal = curDocExist();
        return S_OK;
    });
}
HRESULT DocCtl::KillCurrentDoc() {
    return guarded([&] {
        killCurrentDoc();
        return S_OK;
    });
}
HRESULT DocCtl::CloseDocPolitely() {
    return guarded([&] {
        closeDocPolitely();
        return S_OK;
    });
}
HRESULT DocCtl::CloseDoc() {
    return guarded([&] {
        closeDoc();
        return S_OK;
    });
}
HRESULT DocCtl::Scanlist_KeyDown(SHORT* keycode, SHORT* Shift) {
    return guarded([&] {
        int16_t code = keycode ? *keycode : 0;
        int16_t shift = Shift ? *Shift : 0;
        scanlistKeyDown(code, shift);
        if (keycode)
            *keycode = code;
        if (Shift)
            *Shift = shift;
        return S_OK;
    });
}
HRESULT DocCtl::get_ProjectName(VARIANT* pVal) {
    return guarded([&] {
        setVariant(pVal, com::Variant(projectName()));
        return S_OK;
    });
}
HRESULT DocCtl::put_ProjectName(VARIANT newVal) {
    return guarded([&] {
        setProjectName(vb::CStr(newVal));
        return S_OK;
    });
}
HRESULT DocCtl::get_Expname(VARIANT* pVal) {
    return guarded([&] {
        setVariant(pVal, com::Variant(expName()));
        return S_OK;
    });
}
HRESULT DocCtl::put_Expname(VARIANT newVal) {
    return guarded([&] {
        setExpName(vb::CStr(newVal));
        return S_OK;
    });
}
HRESULT DocCtl::get_ScriptCopyID(LONG* pVal) {
    return guarded([&] {
        *pVal = scriptCopyID();
        return S_OK;
    });
}
HRESULT DocCtl::put_ScriptCopyID(LONG newVal) {
    return guarded([&] {
        setScriptCopyID(newVal);
        return S_OK;
    });
}
HRESULT DocCtl::get_ShowIn(VARIANT* pVal) {
    return guarded([&] {
        setVariant(pVal, com::Variant(m_showIn));
        return S_OK;
    });
}
HRESULT DocCtl::put_ShowIn(VARIANT newVal) {
    return guarded([&] {
        m_showIn = vb::CBool(newVal);
        return S_OK;
    });
}
HRESULT DocCtl::put_miParent(IDispatch* newVal) {
    return guarded([&] {
        // The host form, or none: any other object is a type mismatch.
        if (newVal && !forms::isFormObject(newVal))
            throw vb::Error(vb::errTypeMismatch);
        m_parent.reset(newVal);
        return S_OK;
    });
}
HRESULT DocCtl::get_miOmnira(IDispatch** pVal) {
    return guarded([&] {
        *pVal = com::ComPtr<IDispatch>(m_cdoc).detach();
        return S_OK;
    });
}
HRESULT DocCtl::put_miOmnira(IDispatch* newVal) {
    return guarded([&] {
        SetViewer(newVal);
        return S_OK;
    });
}
HRESULT DocCtl::loadDoc(BSTR* dbname, BSTR* ProjName, BSTR* Expname, BSTR*, VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = toVariantBool(loadDocument(textOf(dbname), textOf(ProjName), textOf(Expname)));
        return S_OK;
    });
}
HRESULT DocCtl::NewDoc(BSTR* dbpath, BSTR* Project, BSTR* Experiment, BSTR* comment,
                       VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        newDoc(textOf(dbpath), textOf(Project), textOf(Experiment), textOf(comment));
        return S_OK;
    });
}
HRESULT DocCtl::get_ExpDesc(VARIANT* pVal) {
    return guarded([&] {
        setVariant(pVal, com::Variant(m_ExpDescTxt->text().toStdString()));
        return S_OK;
    });
}
HRESULT DocCtl::put_ExpDesc(VARIANT newVal) {
    return guarded([&] {
        m_ExpDescTxt->setText(QString::fromStdString(vb::CStr(newVal)));
        return S_OK;
    });
}
HRESULT DocCtl::LockProjTxt(VARIANT_BOOL* Value) {
    return guarded([&] {
        lock(*m_ProjNameTxt, Value && *Value);
        return S_OK;
    });
}
HRESULT DocCtl::LockExptTxt(VARIANT_BOOL* Value) {
    return guarded([&] {
        lock(*m_ExpNameTxt, Value && *Value);
        return S_OK;
    });
}
HRESULT DocCtl::LockExpDesc(VARIANT_BOOL* Value) {
    return guarded([&] {
        lock(*m_ExpDescTxt, Value && *Value);
        return S_OK;
    });
}
HRESULT DocCtl::LockAnalysisTxt(VARIANT_BOOL* Value) {
    return guarded([&] {
        lock(*m_AnalysisNameTxt, Value && *Value);
        return S_OK;
    });
}
HRESULT DocCtl::JustForTestingShouldGoAway(IDispatch** db, IDispatch** mdbUnit,
                                           VARIANT_BOOL* replace) {
    return guarded([&] {
        bool value = replace && *replace;
        justForTestingShouldGoAway(db ? *db : nullptr, mdbUnit ? *mdbUnit : nullptr, value);
        if (replace)
            *replace = toVariantBool(value);
        return S_OK;
    });
}
HRESULT DocCtl::DorviSaveCurrentDoc(VARIANT saveAs, LONG* pVal) {
    return guarded([&] {
        *pVal = dorviSaveCurrentDoc(!missing(saveAs) && vb::CBool(saveAs));
        return S_OK;
    });
}
HRESULT DocCtl::DorviSaveCurrentDocAs(LONG* pVal) {
    return guarded([&] {
        *pVal = dorviSaveCurrentDoc(true);
        return S_OK;
    });
}
HRESULT DocCtl::RegionPram(BSTR* ParmText) {
    return guarded([&] {
        regionPram(textOf(ParmText));
        return S_OK;
    });
}
HRESULT DocCtl::ParmDisplay(VARIANT_BOOL* state) {
    return guarded([&] {
        parmDisplay(state && *state);
        return S_OK;
    });
}
HRESULT DocCtl::ChangeScanlist(LONG Col, LONG Row) {
    return guarded([&] {
        changeScanlist(Col, Row);
        return S_OK;
    });
}
HRESULT DocCtl::get_ActiveRegion(BSTR* pVal) {
    return guarded([&] {
        *pVal = bstrOf(m_activeRegion);
        return S_OK;
    });
}
HRESULT DocCtl::put_ActiveRegion(BSTR newVal) {
    return guarded([&] {
        m_activeRegion = com::toUtf8(newVal);
        return S_OK;
    });
}
HRESULT DocCtl::NumRowsScanlist(SHORT* pVal) {
    return guarded([&] {
        *pVal = vb::CInt(double(m_Scanlist.MaxRows()));
        return S_OK;
    });
}

// --- life cycle

void DocCtl::Initialize() {
    viewer::ViewerState& state = viewer::viewerState();
    state.gSpectrumObjects = com::ComPtr<IDispatch>(vb::NewCollection());
    state.GDocCtl = dispatch();
    state.docCtlSetViewer = [panel = com::WeakRef<IDispatch>(dispatch())](IDispatch* view) {
        if (const com::ComPtr<IDispatch> self = panel.get())
            static_cast<DocCtl*>(static_cast<_DocCtl*>(self.get()))->SetViewer(view);
    };
    m_ScanlistView->setEnabled(false);
    lock(*m_AnalysisNameTxt, true);
}

void DocCtl::ReadProperties(const ui::PropertyBag& bag) {
    m_showIn = vb::CBool(bag.ReadProperty("ShowIn", com::Variant(false)));
    layout();
}

void DocCtl::WriteProperties(ui::PropertyBag& bag) {
    bag.WriteProperty("ShowIn", com::Variant(m_showIn), com::Variant(false));
}

void DocCtl::Resize() {
    layout();
}

// The view is cleared and every binding let go. The library's panel, its hook and its spectrum
// objects go too while they are this panel's (another panel may have taken them since).
void DocCtl::Terminate() {
    if (m_cdoc)
        ignoringFailure([&] { viewctl::call(m_cdoc.get(), "Clear"); });
    m_viewConnection = {};
    m_viewSink = nullptr;
    m_cdoc = nullptr;
    m_parent.reset(nullptr);
    viewer::ViewerState& state = viewer::viewerState();
    if (state.GDocCtl.get() == dispatch()) {
        state.gSpectrumObjects = nullptr;
        state.GDocCtl = nullptr;
        state.docCtlSetViewer = nullptr;
    }
}

// The scan list keeps its design width; it moves to the left edge, below the analysis box, and
// fills the panel's height. A step that fails (a panel too short) is passed over.
void DocCtl::layout() {
    if (!m_ScanlistView)
        return;
    grid::SpreadView& list = *m_ScanlistView;
    ignoringFailure([&] { forms::setLeftTwips(list, 0); });
    const forms::TwipsRect box = forms::boundsTwips(*m_AnalysisNameTxt);
    const double top = box.top + box.height + 50;
    ignoringFailure([&] { forms::setTopTwips(list, top); });
    ignoringFailure(
        [&] { forms::setHeightTwips(list, forms::scaleHeightTwips(widget()) - top - 5); });
}

// --- binding to the view

void DocCtl::SetViewer(IDispatch* viewer) {
    com::ComPtr<IDispatch> bound;
    if (viewer) {
        com::ComPtr<_ViewCtl> view;
        if (FAILED(viewer->QueryInterface(_ViewCtl::uuid, view.putVoid())) || !view)
            throw vb::Error(13);
        bound = viewer;
    }
    m_viewConnection = {};
    m_viewSink = nullptr;
    m_cdoc = bound;
    if (m_cdoc)
        bindViewEvents();
}

void DocCtl::bindViewEvents() {
    m_viewSink = com::EventSink::create(__ViewCtl::info());
    m_viewSink->on("SpectumListChanged", [this](com::EventArgs& args) {
        CDoc_SpectumListChanged(as<IEDoc>(args[0]).get(), as<ISpectrumDataset>(args[1]).get(),
                                args[2].toShort());
    });
    m_viewSink->on("SpectrumChanged", [this](com::EventArgs& args) {
        CDoc_SpectrumChanged(as<ISpectrumDataset>(args[0]).get(),
                             as<ISpectrumDataset>(args[1]).get());
    });
    m_viewSink->on("DPTrack", [this](com::EventArgs& args) {
        std::string element = args[1].toString();
        const std::string before = element;
        cdoc_DPTrack(args[0].toShort(), element);
        if (element != before)
            args.answer(1, com::Variant(element));
    });
    m_viewConnection = m_viewSink->advise(m_cdoc.get());
}

com::ComPtr<IEDoc> DocCtl::document() const {
    if (!m_cdoc)
        return {};
    return as<IEDoc>(viewctl::get(m_cdoc.get(), "cdoc"));
}

void DocCtl::raiseDocStatus(const std::string& msg) {
    com::TextArgument text(msg);
    forms::reportUntrapped(raise<__DocCtl>().DocStatus(text.ref()));
}

// --- names, locks, region parameters

void DocCtl::setDocMode(const std::string& mode) {
    m_docMode = mode;
    if (!m_cdoc)
        throw vb::Error(91);
    viewctl::put(m_cdoc.get(), "docPrefix", com::Variant(mode));
}

std::string DocCtl::projectName() const {
    return m_ProjNameTxt->text().toStdString();
}

std::string DocCtl::expName() const {
    return m_ExpNameTxt->text().toStdString();
}

// The box's handler runs inside the write, with its guard up, and its failure reaches the
// caller.
void DocCtl::setProjectName(const std::string& name) {
    m_settingProject = true;
    {
        const QSignalBlocker quiet(m_ProjNameTxt);
        m_ProjNameTxt->setText(QString::fromStdString(name));
    }
    ProjNameTxt_Change();
    m_settingProject = false;
}

void DocCtl::setExpName(const std::string& name) {
    m_settingExperiment = true;
    try {
        {
            const QSignalBlocker quiet(m_ExpNameTxt);
            m_ExpNameTxt->setText(QString::fromStdString(name));
        }
        ExpNameTxt_Change();
    } catch (...) {
        m_settingExperiment = false;
        throw;
    }
    m_settingExperiment = false;
}

void DocCtl::ProjNameTxt_Change() {
    if (!m_settingProject)
        m_projectEdited = true;
    ignoringFailure([&] {
        const com::ComPtr<IEDoc> doc = document();
        if (!doc)
            return;
        com::Bstr path;
        if (SUCCEEDED(doc->get_DocPath(&path)) && path.length() == 0)
            doc->put_DocPath(com::Bstr(DefaultDataDir).get());
        viewctl::put(m_cdoc.get(), "ProjectName", com::Variant(projectName()));
    });
}

void DocCtl::ExpNameTxt_Change() {
    if (m_cdoc)
        viewctl::put(m_cdoc.get(), "ExperimentName", com::Variant(expName()));
    if (!m_settingExperiment)
        m_experimentEdited = true;
}

bool DocCtl::isEmpty() const {
    const com::ComPtr<IEDoc> doc = document();
    if (!doc)
        return true;
    return viewctl::countOf(viewctl::member(doc.get(), "Datasets").get()) <= 0;
}

bool DocCtl::isDirty() const {
    if (!m_cdoc)
        throw vb::Error(91);
    const com::ComPtr<IEDoc> doc = document();
    VARIANT_BOOL dirty = VARIANT_FALSE;
    if (doc)
        com::check(doc->get_IsDirty(&dirty));
    return dirty != VARIANT_FALSE;
}

void DocCtl::lock(QLineEdit& box, bool locked) {
    box.setReadOnly(locked);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base,
                     forms::colorFromOle(locked ? lockedColor : forms::vbWindowBackground));
    box.setPalette(palette);
}

// One line per row from row 0; what follows the last line break goes to row 4.
void DocCtl::regionPram(const std::string& parmText) {
    if (parmText.empty())
        return;
    QListWidget& list = *m_fpList1;
    list.clear();
    const int rowPixels = int(listRowTwips / forms::twipsPerPixelY(&list) + 0.5);
    const auto addAt = [&](int index, const std::string& text) {
        while (list.count() < index)
            list.addItem(QString());
        list.insertItem(index, QString::fromStdString(text));
        for (int i = 0; i < list.count(); ++i)
            list.item(i)->setSizeHint(QSize(list.item(i)->sizeHint().width(), rowPixels));
    };
    std::string_view rest = parmText;
    int index = 0;
    for (auto pair = rest.find("\r\n"); pair != std::string_view::npos; pair = rest.find("\r\n")) {
        addAt(index++, std::string(rest.substr(0, pair)));
        rest.remove_prefix(pair + 2);
    }
    addAt(lastParameterRow, std::string(rest));
}

void DocCtl::parmDisplay(bool shown) {
    m_Frame1->setVisible(shown);
}
