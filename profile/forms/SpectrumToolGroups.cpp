// TSpectrumTool: the groups window's side of the panel: committing a marked region into an area
// group or a peak fit, the group pages and their grids, selection, deletion, the template box,
// the background and end-point controls, atomic percentages and the edits of the grid cells.
#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "profile/ServerCalls.h"
#include "profile/SpectrumUtilities.h"
#include "profile/forms/GridForm.h"
#include "profile/forms/LineDlg.h"
#include "profile/forms/SpectrumTool.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

namespace profile {

namespace {

// A real number in its shortest form of up to 15 digits, always with a decimal point, so that the
// grid shows it with two decimals (whole numbers, such as counts, are entered as integers).
std::string numberText(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.15g", value);
    std::string s = text;
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

const char* backgroundTypeName(LONG type) {
    switch (type) {
    case 0:
        return "None";
    case 1:
        return "Linear";
    default:
        return "Shirley";
    }
}

const char* backgroundButtonCaption(int type) {
    switch (type) {
    case 0:
        return "No Bkg";
    case 1:
        return "Linear Bkg";
    default:
        return "Shirley Bkg";
    }
}

TGridTabSheet* groupPage(QTabWidget& pages, int index) {
    return dynamic_cast<TGridTabSheet*>(pages.widget(index));
}

} // namespace

void TSpectrumTool::FireSpectrumChanged() {
    if (OnSpectrumChanged)
        OnSpectrumChanged(m_sp.get());
}

void TSpectrumTool::NextClick() {
    if (!CommitRegion())
        return;
    if (OnRegionCommitted)
        OnRegionCommitted(m_sp.get());
    FGridForm->ChkBxTemplate->setChecked(OnIsTemplate && OnIsTemplate(m_sp.get()));
}

bool TSpectrumTool::CommitRegion() {
    chart::Series* selection = SelectionSeries();
    if (!selection || !m_sp || selection->Count() == 0)
        return false;
    const LONG ilbe = channelOfBe(selection->MinValue(true));
    const LONG ihbe = channelOfBe(selection->MaxValue(true));
    PROFILE_ASSERT(n_epa >= 0, "n_epa>=0");
    const auto type = static_cast<EnumBackgroundType>(FGridForm->BckTag);
    if (FMode == 1) {
        com::ComPtr<IPeak> pk;
        com::check(PROFILE_HRCHECK(
            m_sp->AddAreaPeak(ilbe, ihbe, ihbe, n_epa, type, VARIANT_FALSE, pk.put()),
            "m_sp->AddAreaPeak(ilbe, ihbe, ihbe, n_epa, bt, false, (IPeakPtr*) &pk)"));
        static_cast<void>(pk->put_SensitivityFactor(999.0)); // not tested
        const auto cg = readObject(pk.get(), &IPeak::get_Parent);
        InheritNames(cg.get());
        AskLineNames(cg.get());
        FireSpectrumChanged();
        if (FSelGroup) {
            PROFILE_ASSERT(cg, "cg.IsBound()");
            ReplaceSelectedGroup(cg.get(), true);
        } else {
            AddGroupView(cg.get());
            FireSpectrumChanged();
        }
        return true;
    }
    if (FMode == 2) {
        chart::Chart& c = GetChart();
        const LONG lowIdx = channelOfBe(c.axisMinimum(chart::AxisKind::Bottom));
        const LONG highIdx = channelOfBe(c.axisMaximum(chart::AxisKind::Bottom));
        const auto lowCounts = static_cast<LONG>(c.axisMinimum(chart::AxisKind::Left));
        const auto highCounts = static_cast<LONG>(c.axisMaximum(chart::AxisKind::Left));
        com::ComPtr<ICompositionGroup> cg;
        if (FSelGroup && read(FSelGroup.get(), &ICompositionGroup::get_WasFitted)) {
            cg = FSelGroup;
            ICompositionGroup* value = cg.detach();
            const HRESULT hr = m_sp->EditPeakFit(ilbe, ihbe, ihbe, n_epa, type, VARIANT_FALSE,
                                                 lowIdx, highIdx, lowCounts, highCounts, &value);
            cg = com::ComPtr<ICompositionGroup>::attach(value);
            if (FAILED(hr))
                static_cast<void>(com::takeErrorInfo()); // only whether a group came back counts
            FireSpectrumChanged();
        } else {
            const HRESULT hr =
                m_sp->PerformPeakFit(ilbe, ihbe, ihbe, n_epa, type, VARIANT_FALSE, lowIdx, highIdx,
                                     lowCounts, highCounts, cg.put());
            if (FAILED(hr))
                static_cast<void>(com::takeErrorInfo());
        }
        if (!cg)
            return false;
        InheritNames(cg.get());
        AskLineNames(cg.get());
        if (FSelGroup) {
            ReplaceSelectedGroup(cg.get(), cg.get() != FSelGroup.get());
            FireSpectrumChanged();
        } else {
            AddGroupView(cg.get());
            FireSpectrumChanged();
        }
        return true;
    }
    return false;
}

// The selected group's page now shows the replacement, drawn anew; the old group leaves the
// spectrum unless it is the replacement itself.
void TSpectrumTool::ReplaceSelectedGroup(ICompositionGroup* replacement, bool removeOld) {
    const com::ComPtr<ICompositionGroup> old = FSelGroup;
    RemoveGroupSeries(old.get());
    FillGroupGrid(FindGroupGrid(old.get()), replacement);
    DrawGroup(replacement);
    if (removeOld) {
        const auto groups = groupsOf(m_sp.get());
        com::check(groups->Remove(old.get()));
    }
    SelectGroup(replacement);
}

void TSpectrumTool::InheritNames(ICompositionGroup* cg, bool carryOver) {
    if (carryOver && FSelGroup && FSelGroup.get() != cg) {
        const bool selectedFitted = read(FSelGroup.get(), &ICompositionGroup::get_WasFitted);
        const bool newFitted = read(cg, &ICompositionGroup::get_WasFitted);
        const auto from = peaksOf(FSelGroup.get());
        const auto to = peaksOf(cg);
        LONG pairs = 0;
        if (!selectedFitted && !newFitted)
            pairs = 1;
        else if (selectedFitted && newFitted && countOf(from.get()) == countOf(to.get()))
            pairs = countOf(to.get());
        for (LONG i = 1; i <= pairs; ++i) {
            const auto source = peakAt(from.get(), i);
            const auto target = peakAt(to.get(), i);
            if (!readText(source.get(), &IPeak::get_ChemicalID).empty())
                TransferLineAssignment(source.get(), target.get(), *FLookup);
            const std::string name = readText(source.get(), &IPeak::get_DisplayName);
            if (!name.empty())
                static_cast<void>(target->put_DisplayName(com::Bstr(name).get())); // not tested
        }
    }
    const std::string name = ElementLineName();
    if (name.empty())
        return;
    const auto peaks = peaksOf(cg);
    const LONG n = countOf(peaks.get());
    for (LONG i = 1; i <= n; ++i) {
        const auto peak = peakAt(peaks.get(), i);
        if (readText(peak.get(), &IPeak::get_ChemicalID).empty())
            AssignLine(peak.get(), name, *FLookup);
        if (readText(peak.get(), &IPeak::get_DisplayName).empty())
            static_cast<void>(peak->put_DisplayName(com::Bstr(name).get()));
    }
}

std::string TSpectrumTool::ElementLineName() const {
    if (!m_sp)
        return {};
    std::string name = readText(m_sp.get(), &ISpectrumDataset::get_Name);
    const scofield::ScEntry* entry = nullptr;
    return FLookup->FindLine(name, &entry) ? name : std::string();
}

void TSpectrumTool::AskLineNames(ICompositionGroup* group) {
    TLineNameForm dialog(this, FLookup, group);
    dialog.Execute();
}

void TSpectrumTool::AddGroupView(ICompositionGroup* group) {
    FCompTable = TCompTable{};
    DrawGroup(group);
    AddGroupPage(group);
}

void TSpectrumTool::AddGroupPage(ICompositionGroup* group) {
    QTabWidget& pages = *FGridForm->PageControl1;
    auto* page = new TGridTabSheet;
    auto* grid = new TSpreadGrid(page);
    page->FGrid = grid;
    page->layout()->addWidget(grid);
    TSpreadGrid* pattern = FGridForm->GridNew;
    grid->SetRowCount(pattern->RowCount());
    grid->SetColCount(pattern->ColCount());
    grid->OnCanEditCell = pattern->OnCanEditCell;
    grid->setColumnWidth(0, pattern->columnWidth(0));
    for (int r = 0; r < pattern->RowCount(); ++r) {
        grid->setRowHeight(r, pattern->rowHeight(r));
        grid->SetCell(r, 0, pattern->Entry(r, 0));
    }
    grid->OnCellValidate = [this, grid](int col, int row, std::string& value, bool& valid) {
        CellValidate(*grid, col, row, value, valid);
    };
    FillGroupGrid(grid, group);
    const QString caption = QString::number(pages.count());
    pages.blockSignals(true); // the page-change handler does not run for this
    pages.addTab(page, caption);
    SelectGroup(group);
    pages.setCurrentWidget(page);
    pages.blockSignals(false);
}

void TSpectrumTool::FillGroupGrid(TSpreadGrid* grid, ICompositionGroup* group) {
    PROFILE_ASSERT(grid != nullptr, "ss!=NULL");
    if (!grid)
        return;
    const auto peaks = peaksOf(group);
    const LONG n = countOf(peaks.get());
    const auto parent = readObject(group, &ICompositionGroup::get_Parent);
    const LONG scans = parent ? read(parent.get(), &ISpectrumDataset::get_NScans) : 1;
    const LONG ends = read(group, &ICompositionGroup::get_NumEndPtsAveraged);
    const LONG type = read(group, &ICompositionGroup::get_BackgroundType);
    if (grid->ColCount() != n + 1)
        grid->SetColCount(static_cast<int>(n + 1));
    for (LONG j = 1; j <= n; ++j) {
        const auto peak = peakAt(peaks.get(), j);
        IPeak* p = peak.get();
        const int col = static_cast<int>(j);
        grid->setColumnWidth(col, TGridForm::ColumnWidth);
        std::string atomPct;
        for (const TCompTableEntry& entry : FCompTable.entries)
            if (entry.peak.get() == p) {
                atomPct = numberText(entry.atomPct);
                break;
            }
        const std::string rows[14] = {
            std::to_string(j),
            std::to_string(2 * ends + 1),
            backgroundTypeName(type),
            readText(p, &IPeak::get_DisplayName),
            LineLabel(p, *FLookup),
            numberText(read(p, &IPeak::get_Be)),
            numberText(read(p, &IPeak::get_Fwhm)),
            numberText(read(p, &IPeak::get_Height)),
            numberText(read(p, &IPeak::get_SensitivityFactor)),
            numberText(EnergyCorrectionFactor(p)),
            std::to_string(scans),
            numberText(read(p, &IPeak::get_Area)),
            "=" + TSpreadGrid::CellName(11, col) + "/" + TSpreadGrid::CellName(8, col) + "/" +
                TSpreadGrid::CellName(9, col) + "/" + TSpreadGrid::CellName(10, col),
            atomPct,
        };
        for (int r = 0; r < 14; ++r)
            grid->SetCell(r, col, rows[r]);
    }
    grid->Tag = Identity(group);
    FGridForm->Button1->setFocus();
}

TSpreadGrid* TSpectrumTool::FindGroupGrid(ICompositionGroup* group) const {
    QTabWidget& pages = *FGridForm->PageControl1;
    for (int i = 1; i < pages.count(); ++i)
        if (TGridTabSheet* page = groupPage(pages, i);
            page && page->FGrid && page->FGrid->Tag == Identity(group))
            return page->FGrid;
    return nullptr;
}

void TSpectrumTool::RemoveGroupPage(ICompositionGroup* group) {
    QTabWidget& pages = *FGridForm->PageControl1;
    pages.blockSignals(true);
    for (int i = pages.count() - 1; i >= 1; --i) {
        TGridTabSheet* page = groupPage(pages, i);
        if (page && page->FGrid && page->FGrid->Tag == Identity(group)) {
            pages.removeTab(i);
            delete page;
        }
    }
    for (int i = 1; i < pages.count(); ++i)
        pages.setTabText(i, QString::number(i));
    pages.blockSignals(false);
}

void TSpectrumTool::SelectGroup(ICompositionGroup* g) {
    if (FSelGroup)
        ShowGroupSeries(FSelGroup.get(), true);
    if (g && g != FSelGroup.get()) {
        if (SelectionSeries()) {
            ClearDrag();
        }
        FSelGroup = g;
    } else if (!g) {
        ClearDrag();
    }
}

com::ComPtr<ICompositionGroup> TSpectrumTool::FindGroupByKey(uintptr_t key) const {
    if (!m_sp)
        return {};
    const auto groups = groupsOf(m_sp.get());
    const LONG n = countOf(groups.get());
    for (LONG i = 1; i <= n; ++i) {
        const auto group = groupAt(groups.get(), i);
        if (Identity(group.get()) == key)
            return group;
    }
    return {};
}

void TSpectrumTool::DeleteGroup(ICompositionGroup* g) {
    const com::ComPtr<ICompositionGroup> held(g);
    FCompTable = TCompTable{};
    ClearDrag();
    RemoveGroupSeries(g);
    RemoveGroupPage(g);
    com::check(groupsOf(m_sp.get())->Remove(g));
    FireSpectrumChanged();
}

void TSpectrumTool::DeleteClick() {
    if (FSelGroup)
        DeleteGroup(FSelGroup.get());
}

void TSpectrumTool::PageChange() {
    QTabWidget& pages = *FGridForm->PageControl1;
    if (pages.currentIndex() <= 0) {
        SelectGroup(nullptr);
        return;
    }
    TGridTabSheet* page = groupPage(pages, pages.currentIndex());
    PROFILE_ASSERT(page, "tgs");
    if (!page || !page->FGrid)
        return;
    SelectGroup(FindGroupByKey(page->FGrid->Tag).get());
}

void TSpectrumTool::TemplateClick() {
    if (FGridForm->ChkBxTemplate->isChecked() && OnSetTemplate)
        OnSetTemplate(m_sp.get());
    FGridForm->ChkBxTemplate->setChecked(OnIsTemplate && OnIsTemplate(m_sp.get()));
}

void TSpectrumTool::BckButtonClick() {
    int type = (FGridForm->BckTag + 1) % 3;
    if (type == 0)
        type = 1;
    FGridForm->BtnBck->setText(backgroundButtonCaption(type));
    FGridForm->BckTag = type;
    FGridForm->Button1->setFocus();
    FDrag.BckType = type;
    bt = type;
}

void TSpectrumTool::EndPointsChange() {
    n_epa = (FGridForm->SpinEndPt->value() - 1) / 2;
    FGridForm->Button1->setFocus();
    FDrag.EndPts = n_epa;
}

void TSpectrumTool::AtomPercentClick() {
    if (!OnComputeCompTable)
        return;
    OnComputeCompTable(m_sp.get(), &FCompTable);
    if (FSelGroup)
        FillGroupGrid(FindGroupGrid(FSelGroup.get()), FSelGroup.get());
    if (!FCompTable.problems.empty()) {
        std::string text = "Some peaks could not be quantified:";
        for (const std::string& problem : FCompTable.problems)
            text += "\n" + problem;
        MessageBox(text, "", MB_OK | MB_ICONWARNING);
    }
}

void TSpectrumTool::CellValidate(TSpreadGrid& grid, int col, int row, std::string& value,
                                 bool& valid) {
    const auto group = FindGroupByKey(grid.Tag);
    if (!group)
        return;
    const auto peak = peakAt(peaksOf(group.get()).get(), col);
    switch (row) {
    case 3:
        static_cast<void>(peak->put_DisplayName(com::Bstr(value).get())); // not tested
        break;
    case 4: {
        const scofield::ScEntry* entry = nullptr;
        if (FLookup->FindLine(value, &entry) && entry) {
            AssignLine(peak.get(), value, *FLookup);
            grid.SetCell(8, col, numberText(entry->Sigma));
        } else {
            static_cast<void>(peak->put_ChemicalID(com::Bstr("-").get()));
            grid.SetCell(8, col, "999.0");
            static_cast<void>(peak->put_SensitivityFactor(999.0));
            CreateProperty(XpsLineProperty, value,
                           readObject(peak.get(), &IPeak::get_Properties).get());
            CreateProperty(XpsLineProperty, value,
                           readObject(group.get(), &ICompositionGroup::get_Properties).get());
        }
        break;
    }
    case 8: {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || !end || *end != '\0') {
            MessageBox("Invalid number " + value, "", MB_OK | MB_ICONWARNING);
            valid = false;
            return;
        }
        if (number > 0)
            static_cast<void>(peak->put_SensitivityFactor(number));
        else
            MessageBox("Sensitivity factor must be a positive number", "", MB_OK | MB_ICONWARNING);
        break;
    }
    default:
        valid = false;
        return;
    }
    static_cast<void>(com::takeErrorInfo()); // the writes above are not tested
    grid.Recalc();
    FCompTable = TCompTable{};
    FireSpectrumChanged();
}

} // namespace profile
