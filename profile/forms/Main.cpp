#include "profile/forms/Main.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Activation.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/MousePointer.h"
#include "profile/DatabaseSnapshot.h"
#include "profile/MirlProfileObj.h"
#include "profile/Oleerrorinfo.h"
#include "profile/Preferences.h"
#include "profile/ProfileExports.h"
#include "profile/ProfileStore.h"
#include "profile/ServerCalls.h"
#include "profile/forms/ChartFmtDialog.h"
#include "profile/forms/EmfExportsDlg.h"
#include "profile/forms/ModalRun.h"
#include "profile/forms/OpenFileDlg.h"
#include "profile/forms/ProfileChart.h"
#include "profile/forms/Profilepreview.h"
#include "profile/forms/SpectrumTool.h"
#include "serialize/interfaces/VDataSer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>

namespace profile {

namespace {

constexpr const char* ReportProgId = "MirlProfileReport.Generator";
constexpr LCID SystemDefaultLocale = 2048;

// A hint "short|long": the tool tip and the status line's text.
void setHint(QWidget* widget, const QString& hint) {
    const qsizetype bar = hint.indexOf('|');
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

int cycleOfItem(const QComboBox& box, int index) {
    return index < 0 || index >= box.count() ? 0 : box.itemText(index).toInt();
}

} // namespace

TMainForm::TMainForm(const std::vector<std::string>& argv, const CommandLineParser& parser,
                     QWidget* parent)
    : Form("MainForm", parent) {
    setWindowTitle("XPS Depth Profile Viewer");
    QFont font = this->font();
    font.setPixelSize(14);
    setFont(font);
    resize(1200, 800);
    buildToolBar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SpeedBar);
    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName("Splitter1");
    PageControl1 = new QTabWidget(Splitter1);
    PageControl1->setObjectName("PageControl1");
    DetailSheet = new QWidget;
    DetailSheet->setObjectName("DetailSheet");
    PageControl1->addTab(DetailSheet, "ActiveSpectrum");
    PanelTool = new QWidget(Splitter1);
    PanelTool->setObjectName("PanelTool");
    PanelTool->setMinimumWidth(225);
    Splitter1->addWidget(PageControl1);
    Splitter1->addWidget(PanelTool);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({975, 225});
    layout->addWidget(Splitter1, 1);
    setCentralWidget(central);
    StatusLine = statusBar();
    StatusLine->setObjectName("StatusLine");

    // The spectrum tool panel on the first page, its groups window docked at the right.
    tool = new TSpectrumTool(DetailSheet, PanelTool);
    auto* detail = new QVBoxLayout(DetailSheet);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->addWidget(tool);
    tool->OnIsTemplate = [this](ISpectrumDataset* s) { return matrix.IsTemplate(s); };
    tool->OnSetTemplate = [this](ISpectrumDataset* s) { matrix.SetTemplateSpectrum(s); };
    tool->OnSpectrumChanged = [this](ISpectrumDataset* s) { matrix.NotifySpectrumChanged(s); };
    tool->OnRegionCommitted = [this](ISpectrumDataset* s) { ToolRegionCommitted(s); };
    tool->OnComputeCompTable = [this](ISpectrumDataset* s, TCompTable* t) {
        ToolComputeCompTable(s, t);
    };
    matrix.AddEventHandler(DpEventHandler::bind(this, &TMainForm::OnActiveChanged),
                           TDpManager::ActiveChanged);
    matrix.AddEventHandler(DpEventHandler::bind(this, &TMainForm::OnTemplateChanged),
                           TDpManager::TemplateChanged);
    matrix.AddEventHandler(DpEventHandler::bind(this, &TMainForm::OnSpectrumChanged),
                           TDpManager::SpectrumChanged);
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { AppIdle(); });
    LoadPreferences(tool->GetChart(), [this](const TSeriesColors& c) { tool->SetSeriesColors(c); });
    AppIdle();

    if (parser)
        if (const auto request = parser(argv))
            OpenFromCommandLine(request->file, request->IdNumber, request->isRaw);
}

TMainForm::~TMainForm() = default;

void TMainForm::buildToolBar() {
    SpeedBar = new QWidget(this);
    SpeedBar->setObjectName("SpeedBar");
    SpeedBar->setFixedHeight(41);
    auto* bar = new QHBoxLayout(SpeedBar);
    bar->setContentsMargins(4, 2, 4, 2);
    const auto button = [&](const char* name, const QString& text, const QString& hint,
                            QStyle::StandardPixmap picture, auto handler) {
        auto* b = new QToolButton(SpeedBar);
        b->setObjectName(name);
        if (picture != QStyle::SP_CustomBase) {
            b->setIcon(style()->standardIcon(picture));
            b->setIconSize(QSize(24, 24));
        } else {
            b->setText(text);
        }
        b->setAutoRaise(true);
        setHint(b, hint);
        connect(b, &QToolButton::clicked, this,
                [this, handler] { forms::runHandler([&] { handler(this); }); });
        bar->addWidget(b);
        return b;
    };
    SpeedButtonFileOpen = button("SpeedButtonFileOpen", {}, "Open|Open",
                                 QStyle::SP_DialogOpenButton, [](TMainForm* w) { w->FileOpen(); });
    SpeedButtonFileSave = button("SpeedButtonFileSave", {}, "Save|Save",
                                 QStyle::SP_DialogSaveButton, [](TMainForm* w) { w->FileSave(); });
    SpeedButtonFileSaveAs = button("SpeedButtonFileSaveAs", {}, "Save As|Save As",
                                   QStyle::SP_DriveFDIcon, [](TMainForm* w) { w->FileSaveAs(); });
    cmdFormatChart =
        button("cmdFormatChart", {}, "Format the Active Spectrum Chart",
               QStyle::SP_FileDialogDetailedView, [](TMainForm* w) { w->cmdFormatChartClick(); });
    cmdExportGraphs =
        button("cmdExportGraphs", {}, "Export graphs for this element series",
               QStyle::SP_DialogApplyButton, [](TMainForm* w) { w->cmdExportGraphsClick(); });
    ComboBoxElems = new QComboBox(SpeedBar);
    ComboBoxElems->setObjectName("ComboBoxElems");
    ComboBoxElems->setMinimumWidth(120);
    setHint(ComboBoxElems, "Select Active Element");
    bar->addWidget(ComboBoxElems);
    ComboBoxCycle = new QComboBox(SpeedBar);
    ComboBoxCycle->setObjectName("ComboBoxCycle");
    ComboBoxCycle->setMinimumWidth(70);
    setHint(ComboBoxCycle, "Select Active Cycle");
    bar->addWidget(ComboBoxCycle);
    connect(ComboBoxElems, &QComboBox::activated, this,
            [this](int) { forms::runHandler([this] { ComboBoxElemsChange(); }); });
    connect(ComboBoxCycle, &QComboBox::activated, this,
            [this](int) { forms::runHandler([this] { ComboBoxCycleChange(); }); });
    btnTemplate =
        button("btnTemplate", {}, "Go to template|Go to template cycle for active element",
               QStyle::SP_ArrowBack, [](TMainForm* w) { w->btnTemplateClick(); });
    SpeedButtonZoom =
        button("SpeedButtonZoom", "Zoom", "Zoom and Pan Mode", QStyle::SP_FileDialogContentsView,
               [](TMainForm* w) { w->SpeedButtonZoomClick(0); });
    SpeedButtonAreaMode =
        button("SpeedButtonAreaMode", "Area", "Area Peak Mode", QStyle::SP_CustomBase,
               [](TMainForm* w) { w->SpeedButtonZoomClick(1); });
    SpeedButtonPeakMode =
        button("SpeedButtonPeakMode", "Peak", "Peak Fit Mode", QStyle::SP_CustomBase,
               [](TMainForm* w) { w->SpeedButtonZoomClick(2); });
    for (QToolButton* b : {SpeedButtonZoom, SpeedButtonAreaMode, SpeedButtonPeakMode})
        b->setCheckable(true);
    SpeedButtonPropagate =
        button("SpeedButtonPropagate", "Propagate",
               "Propagate results from active spectrum to all others of its element",
               QStyle::SP_CustomBase, [](TMainForm* w) { w->SpeedButtonPropagateClick(); });
    QFont larger = SpeedButtonPropagate->font();
    larger.setPixelSize(15);
    SpeedButtonPropagate->setFont(larger);
    SpeedButtonRecalculate =
        button("SpeedButtonRecalculate", "Make report", "Recalculate area and composition profiles",
               QStyle::SP_CustomBase, [](TMainForm* w) { w->SpeedButtonRecalculateClick(); });
    BtnPreview = button("BtnPreview", "Preview...", "Recalculate area and composition profiles",
                        QStyle::SP_CustomBase, [](TMainForm* w) { w->BtnPreviewClick(); });
    bar->addStretch(1);
    SpeedButtonFileSaveAs->setEnabled(false);
    cmdFormatChart->setEnabled(false);
    cmdExportGraphs->setEnabled(false);
}

// ---- Loading -----------------------------------------------------------------------------------

bool TMainForm::confirmUpdate(const std::string& path) {
    bool changes = false;
    try {
        changes = ScanWouldChange(path);
    } catch (const std::exception&) {
        return true; // the open itself reports what is wrong with the file
    }
    if (!changes)
        return true;
    ui::Question q;
    q.text = UpdateQuestion(path);
    q.buttons = ui::Buttons::YesNo;
    q.icon = ui::Icon::Question;
    return ui::service()->ask(q) == ui::Answer::Yes;
}

void TMainForm::OpenFromCommandLine(const std::string& path, int32_t id, bool isRaw) {
    const auto index = com::createInstance<_MdbIndex>("VDataSer.MdbIndex");
    std::shared_ptr<dao::Database> db;
    HRESULT opened = S_OK;
    try {
        const auto workspace = SharedWorkspace();
        if (!workspace)
            throw com::Error(E_POINTER, "No workgroup workspace");
        db = dao::fromAutomation<dao::Workspace>(workspace.get())->OpenDatabase(path);
    } catch (const com::Error& e) {
        opened = e.hr();
    }
    PROFILE_HRCHECK(opened, "this->OpenDatabase(Name, Options, ReadOnly, Connect, "
                            "(Dao_tlb::DatabasePtr*)&ppDb)");
    if (db && !confirmUpdate(path))
        return;
    const HRESULT scanned = index->ScanFile(com::Bstr(path).get());
    if (FAILED(PROFILE_HRCHECK(scanned, "index.ScanFile(&path)")))
        return;
    com::ComPtr<IDispatch> unit;
    HRESULT found = E_FAIL;
    if (isRaw) {
        com::ComPtr<_MdbRawDataUnit> raw;
        found = index->LookupRawDatasetUnitById(id, raw.put());
        if (raw)
            raw->QueryInterface(IDispatch::uuid, unit.putVoid());
    } else {
        com::ComPtr<_MdbDatesetUnit> reduced;
        found = index->LookupDatasetUnitById(id, reduced.put());
        if (reduced)
            reduced->QueryInterface(IDispatch::uuid, unit.putVoid());
    }
    if (FAILED(found) || !unit) {
        static_cast<void>(com::takeErrorInfo()); // no such unit: nothing opened, nothing said
        return;
    }
    const ui::WaitCursor busy;
    ShowProfile(LoadFromMdb(path, unit.get()), path);
    if (db)
        db->Close();
}

void TMainForm::FileOpen() {
    TVezoOpenDlg dialog(nullptr);
    if (!sourceDb.empty())
        dialog.SetInitialDir(std::filesystem::path(sourceDb).parent_path().string());
    if (dialog.Execute())
        OpenProfile(dialog.FileName(), dialog.DocSpec.UnitRef.get());
}

bool TMainForm::OpenProfile(const std::string& path, IUnknown* unit) {
    const ui::WaitCursor busy;
    if (!unit)
        throw Exception("LoadFromMdb: invalid unit as argument");
    const UnitKind kind = ClassifyUnit(unit);
    if (kind == UnitKind::Neither)
        throw Exception("unexpected object passed to LoadFromMdb");
    if (!confirmUpdate(path))
        return false;
    const auto resolved = ResolveUnit(path, kind, UnitId(unit));
    ShowProfile(LoadFromMdb(path, resolved.get()), path);
    return true;
}

void TMainForm::ShowProfile(const com::ComPtr<IEDoc>& doc, const std::string& path) {
    matrix.Bind(doc.get());
    ComboBoxCycle->clear();
    ComboBoxElems->clear();
    for (const std::string& name : matrix.ElemNames())
        ComboBoxElems->addItem(QString::fromStdString(name));
    for (int32_t i = 1; i <= matrix.GetMaxCycleCount(); ++i)
        ComboBoxCycle->addItem(QString::number(i));
    RemoveProfileTabs();
    for (const std::string& name : matrix.ElemNames())
        AddProfileTab(name);
    const DpMemberRef ref = matrix.GetActiveSpectrumRef();
    matrix.SetActiveSpectrum(ref.name, ref.cycle);
    modified = false;
    sourceDb = path;
}

// ---- Saving ------------------------------------------------------------------------------------

namespace {

// The label query; none when cancelled.
std::optional<std::string> askLabel(const std::string& proposed) {
    ui::InputQuestion q;
    q.title = "Save reduced data";
    q.prompt = "Please enter a label to identify this set of reduced data";
    q.defaultText = proposed;
    return ui::service()->inputBox(q);
}

// Asks until a label that is not empty is given; none when cancelled.
std::optional<std::string> askNonEmptyLabel(std::string proposed) {
    for (;;) {
        const auto label = askLabel(proposed);
        if (!label || !label->empty())
            return label;
        proposed = DefaultLabel();
    }
}

} // namespace

void TMainForm::FileSave() {
    std::error_code error;
    if (sourceDb.empty() || !std::filesystem::is_regular_file(sourceDb, error)) {
        MessageBox("Source database '" + sourceDb + "' is not available", "",
                   MB_OK | MB_ICONWARNING);
        return;
    }
    IEDoc* doc = matrix.Document();
    if (!doc)
        return;
    try {
        std::string name = readText(doc, &IEDoc::get_DocName);
        if (name.empty()) {
            const auto label = askNonEmptyLabel(DefaultLabel());
            if (!label)
                return;
            name = *label;
        }
        writeText(doc, &IEDoc::put_DocName, name);
        SaveToMdb(sourceDb, doc, true);
        modified = false;
    } catch (const std::exception& e) {
        MessageBox(e.what(), "", MB_OK | MB_ICONWARNING);
    }
}

void TMainForm::FileSaveAs() {
    IEDoc* doc = matrix.Document();
    if (!doc)
        return;
    try {
        const std::string previous = readText(doc, &IEDoc::get_DocName);
        const auto label = askNonEmptyLabel(previous.empty() ? DefaultLabel() : previous);
        if (!label)
            return;
        writeText(doc, &IEDoc::put_DocName, *label);
        try {
            SaveToMdb(sourceDb, doc, false);
        } catch (...) {
            writeText(doc, &IEDoc::put_DocName, previous); // the label stays the saved one
            throw;
        }
        modified = false;
    } catch (const std::exception& e) {
        MessageBox(e.what(), "", MB_OK | MB_ICONWARNING);
    }
}

// ---- The window's state ------------------------------------------------------------------------

void TMainForm::AppIdle() {
    const bool shown = tool && tool->IsBound();
    const bool bound = matrix.IsBound();
    SpeedButtonFileOpen->setEnabled(true);
    SpeedButtonFileSave->setEnabled(shown && modified);
    SpeedButtonFileSaveAs->setEnabled(shown && modified);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ComboBoxElems, ComboBoxCycle, SpeedButtonZoom,
                                         SpeedButtonAreaMode, SpeedButtonPeakMode, cmdExportGraphs,
                                         cmdFormatChart, SpeedButtonRecalculate, BtnPreview})
        w->setEnabled(shown);
    SpeedButtonPropagate->setEnabled(bound);
    const int mode = shown ? tool->GetMode() : -1;
    SpeedButtonZoom->setChecked(mode == 0);
    SpeedButtonAreaMode->setChecked(mode == 1);
    SpeedButtonPeakMode->setChecked(mode == 2);
    QString caption = "Propagate";
    if (bound)
        caption = QString::fromStdString("Propagate " + matrix.GetActiveSpectrumRef().name);
    bool resized = false;
    if (SpeedButtonPropagate->text() != caption) {
        SpeedButtonPropagate->setText(caption);
        resized = true;
    }
    const bool bold = !matrix.IsPropagated(SelectedElementName());
    if (SpeedButtonPropagate->font().bold() != bold) {
        QFont f = SpeedButtonPropagate->font();
        f.setBold(bold);
        SpeedButtonPropagate->setFont(f);
        resized = true;
    }
    if (resized) {
        SpeedButtonPropagate->setMinimumWidth(SpeedButtonPropagate->sizeHint().width());
        SpeedButtonPropagate->updateGeometry();
        SpeedBar->layout()->activate();
    }
}

std::string TMainForm::SelectedElementName() const {
    if (ComboBoxElems->count() == 0)
        return {};
    const int index = ComboBoxElems->currentIndex() < 0 ? 0 : ComboBoxElems->currentIndex();
    return ComboBoxElems->itemText(index).toStdString();
}

void TMainForm::SelectElementItem(const std::string& name) {
    const int index = ComboBoxElems->findText(QString::fromStdString(name),
                                              Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ComboBoxElems->setCurrentIndex(index);
}

void TMainForm::FillCycleBox(const std::string& name) {
    const TDpManager::cycle_map* cycles = nullptr;
    matrix.GetCycles(name, &cycles);
    if (!cycles)
        return;
    ComboBoxCycle->clear();
    for (const auto& entry : *cycles)
        ComboBoxCycle->addItem(QString::number(entry.first));
}

void TMainForm::SelectCycleItem(int32_t cycle) {
    for (int i = 0; i < ComboBoxCycle->count(); ++i)
        if (cycleOfItem(*ComboBoxCycle, i) == cycle) {
            ComboBoxCycle->setCurrentIndex(i);
            return;
        }
}

void TMainForm::OnActiveChanged(TDpManager& m, const DpMemberRef& ref) {
    const auto spectrum = m.GetSpectrum(ref.name, ref.cycle);
    tool->SetSpectrum(spectrum.get());
    SelectElementItem(ref.name);
    FillCycleBox(ref.name);
    SelectCycleItem(ref.cycle);
    RefreshProfileTabs();
}

void TMainForm::OnTemplateChanged(TDpManager&, const DpMemberRef&) {
    RefreshProfileTabs();
}

void TMainForm::OnSpectrumChanged(TDpManager&, const DpMemberRef&) {
    modified = true;
}

void TMainForm::ToolRegionCommitted(ISpectrumDataset*) {
    matrix.SelectFittedTemplate(SelectedElementName());
}

void TMainForm::ToolComputeCompTable(ISpectrumDataset* spectrum, TCompTable* table) {
    matrix.GetCompTable(matrix.GetMemberRef(spectrum).cycle, *table);
}

// ---- The element pages -------------------------------------------------------------------------

TProfileChart* TMainForm::ProfilePage(const std::string& name) const {
    for (int i = 1; i < PageControl1->count(); ++i)
        if (auto* page = dynamic_cast<TProfileChart*>(PageControl1->widget(i));
            page && page->ElemName() == name)
            return page;
    return nullptr;
}

void TMainForm::RemoveProfileTabs() {
    for (int i = PageControl1->count() - 1; i >= 1; --i) {
        QWidget* page = PageControl1->widget(i);
        PageControl1->removeTab(i);
        delete page;
    }
}

void TMainForm::AddProfileTab(const std::string& name) {
    auto* page = new TProfileChart(PageControl1, name);
    const TDpManager::cycle_map* cycles = nullptr;
    matrix.GetCycles(name, &cycles);
    if (cycles)
        for (const auto& [cycle, spectrum] : *cycles)
            page->AddCycleSeries(spectrum.get(), cycle);
    PageControl1->addTab(page, QString::fromStdString(name));
}

void TMainForm::RefreshProfileTabs() {
    const std::string selected = SelectedElementName();
    for (int i = PageControl1->count() - 1; i >= 1; --i) {
        auto* page = dynamic_cast<TProfileChart*>(PageControl1->widget(i));
        if (!page)
            continue;
        try {
            std::set<int32_t> failed;
            for (const auto& entry : matrix.FailedCycles(page->ElemName()))
                failed.insert(entry.first);
            if (page->ElemName() == selected)
                page->HighlightCycles(matrix.GetTemplateRef(selected).cycle,
                                      matrix.GetActiveSpectrumRef().cycle, failed);
            else
                page->HighlightCycles(matrix.GetTemplateRef(page->ElemName()).cycle, 0, failed);
        } catch (const std::exception&) {
            // This page keeps its marks; the next one is done all the same.
        }
    }
}

// ---- The commands ------------------------------------------------------------------------------

void TMainForm::ComboBoxElemsChange() {
    const DpMemberRef active = matrix.GetActiveSpectrumRef();
    if (ComboBoxElems->currentIndex() >= 0 &&
        ComboBoxElems->currentText().toStdString() == active.name)
        return;
    try {
        matrix.SetActiveSpectrum(SelectedElementName(), active.cycle);
        ComboBoxCycle->setFocus();
    } catch (const std::exception& e) {
        MessageBox(e.what(), "", MB_OK);
    }
}

void TMainForm::ComboBoxCycleChange() {
    const DpMemberRef active = matrix.GetActiveSpectrumRef();
    const int index = ComboBoxCycle->currentIndex();
    if (index >= 0 && cycleOfItem(*ComboBoxCycle, index) == active.cycle)
        return;
    try {
        matrix.SetActiveSpectrum(active.name, cycleOfItem(*ComboBoxCycle, index < 0 ? 0 : index));
    } catch (const std::exception& e) {
        MessageBox(e.what(), "", MB_OK);
    }
}

void TMainForm::SpeedButtonZoomClick(int tag) {
    if (tool)
        tool->SetMode(tag);
}

void TMainForm::SpeedButtonPropagateClick() {
    if (!matrix.IsBound())
        return;
    const DpMemberRef active = matrix.GetActiveSpectrumRef();
    const std::vector<std::string> failures = matrix.PropagateFit(active.name);
    // The cycles are rebuilt: the profile has changed, and the panel and pages show it.
    modified = true;
    try {
        tool->SetSpectrum(matrix.GetSpectrum(active.name, active.cycle).get());
    } catch (const std::exception&) {
        // An active cycle the element lacks: the panel keeps what it shows.
    }
    RefreshProfileTabs();
    if (!failures.empty()) {
        std::string text = "The fit of " + active.name + " could not be propagated to every cycle:";
        for (const std::string& line : failures)
            text += "\n" + line;
        MessageBox(text, "", MB_OK | MB_ICONWARNING);
    }
}

void TMainForm::btnTemplateClick() {
    try {
        matrix.ActivateTemplate();
    } catch (const std::exception& e) {
        MessageBox(e.what(), "", MB_OK | MB_ICONERROR);
    }
}

void TMainForm::BtnPreviewClick() {
    TProfilePreview preview(this);
    preview.ShowProfile(&matrix);
    RunModal(preview);
}

void TMainForm::cmdExportGraphsClick() {
    TFormChartExportsDlg dialog(nullptr);
    dialog.SetBaseName(matrix.GetActiveSpectrumRef().name);
    if (RunModal(dialog) == mrOk)
        ExportGraphs(dialog.GetDirName(), dialog.GetBaseName(), dialog.GetDataExport());
}

void TMainForm::ExportGraphs(const std::string& folder, const std::string& base, bool withText) {
    const DpMemberRef ref = matrix.GetActiveSpectrumRef();
    const TDpManager::cycle_map* cycles = nullptr;
    matrix.GetCycles(ref.name, &cycles);
    std::vector<int32_t> numbers;
    if (cycles)
        for (const auto& entry : *cycles)
            numbers.push_back(entry.first);
    try {
        for (const int32_t cycle : numbers) {
            matrix.SetActiveSpectrum(ref.name, cycle);
            const QSize size =
                tool->ChartView().size().isEmpty() ? QSize(800, 600) : tool->ChartView().size();
            for (const char* kind : {"svg", "png"}) {
                const std::string path = ExportFileName(folder, base, cycle, kind);
                const QString file = QString::fromStdString(path);
                const bool written = std::string(kind) == "svg"
                                         ? chart::exportSvg(tool->GetChart(), file, size)
                                         : chart::exportPng(tool->GetChart(), file, size);
                if (!written)
                    throw Exception("Unable to write the chart picture " + path);
            }
            if (withText) {
                try {
                    ExportData(matrix.GetSpectrum(ref.name, cycle).get(),
                               ExportFileName(folder, base, cycle, "txt"));
                } catch (const std::exception& e) {
                    MessageBox(e.what(), "", MB_OK);
                }
            }
        }
    } catch (const std::exception& e) {
        MessageBox(e.what(), "", MB_OK);
    }
    matrix.SetActiveSpectrum(ref.name, ref.cycle);
}

void TMainForm::cmdFormatChartClick() {
    TChartFmtDlg dialog(nullptr, &tool->GetChart());
    const TSeriesColors colors = tool->GetSeriesColors();
    dialog.SetColor(0, colors.Data);
    dialog.SetColor(1, colors.Background);
    dialog.SetColor(2, colors.Peak);
    dialog.SetColor(3, colors.Composite);
    if (RunModal(dialog) != mrOk)
        return;
    TSeriesColors chosen;
    chosen.Data = dialog.GetColor(0);
    chosen.Background = dialog.GetColor(1);
    chosen.Peak = dialog.GetColor(2);
    chosen.Composite = dialog.GetColor(3);
    tool->SetSeriesColors(chosen);
}

void TMainForm::SpeedButtonRecalculateClick() {
    CLSID clsid{};
    const std::u16string progId = com::toUtf16(ReportProgId);
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) {
        MessageBox(
            "Unable to create ActiveX Object 'MirlProfileReport.Generator'. Please be sure it is "
            "installed and registered",
            "", MB_OK | MB_ICONERROR);
        return;
    }
    com::ComPtr<IDispatch> generator;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IDispatch::uuid, generator.putVoid())) ||
        !generator) {
        static_cast<void>(com::takeErrorInfo());
        return;
    }
    com::ComPtr<MirlProfileObj> profile;
    try {
        profile = MirlProfileObj::create();
        profile->Matrix().Bind(matrix.Document());
    } catch (const std::exception&) {
        return;
    }
    static DISPID executeId = DISPID_UNKNOWN;
    if (executeId == DISPID_UNKNOWN) {
        std::u16string name = u"Execute";
        LPOLESTR names[] = {name.data()};
        com::check(generator->GetIDsOfNames(IID_NULL, names, 1, SystemDefaultLocale, &executeId));
    }
    IDispatch* argument = profile.get();
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH | VT_BYREF;
    arg.ppdispVal = &argument;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    com::Variant result;
    const HRESULT hr = generator->Invoke(executeId, IID_NULL, SystemDefaultLocale, DISPATCH_METHOD,
                                         &params, &result, nullptr, nullptr);
    profile.reset();
    OleCheckErrorInfo(hr, generator.get(), clsid);
    generator.reset();
    CoFreeUnusedLibraries();
}

// ---- Closing -----------------------------------------------------------------------------------

bool TMainForm::QueryUnload(forms::UnloadMode) {
    if (mirlProfileLock().count() == 0)
        return false;
    ui::Question q;
    q.text = "The automation server is still in use by other programs. Do you want to close it "
             "anyway?";
    q.buttons = ui::Buttons::YesNo;
    q.icon = ui::Icon::Warning;
    q.defaultButton = ui::DefaultButton::Second;
    q.modality = ui::Modality::Task;
    return ui::service()->ask(q) != ui::Answer::Yes;
}

bool TMainForm::Unload() {
    if (!m_preferencesSaved) {
        m_preferencesSaved = true;
        SavePreferences(tool->GetChart(), tool->GetSeriesColors());
    }
    return false;
}

} // namespace profile
