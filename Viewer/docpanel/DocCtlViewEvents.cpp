// The view's events: a changed list of spectra rebuilds the scan list and applies the current
// spectrum's row again; a changed current spectrum marks its row; tracking in the depth chart
// finds the element's row and applies it or reports the cycle.
#include "Viewer/ViewLateBound.h"
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/docpanel/ScanRows.h"
#include "platform/com/Dispatch.h"

#include <string>

namespace col = viewer::scancol;
using scanrows::RowKind;

namespace {

using com::sameObject;

// The dataset a row shows (its spectrum index), or null for an index the document lacks.
com::ComPtr<ISpectrumDataset> spectrumOfRow(grid::Spread& grid, IEDoc* doc, int32_t row) {
    const int32_t position = scanrows::number(grid, col::SpectrumIndex, row);
    if (position < 1 || position > scanrows::countOf(doc))
        return {};
    return scanrows::spectrumAt(doc, position);
}

// The row to apply again after a rebuild: the current spectrum's, its group row for an element
// row (0 when that has none), row 1 when no row shows it.
int32_t rowToApply(grid::Spread& grid, IEDoc* doc, IUnknown* current) {
    for (int32_t r = grid.MaxRows(); r >= 1 && current; --r) {
        const auto spectrum = spectrumOfRow(grid, doc, r);
        if (!sameObject(spectrum.get(), current))
            continue;
        if (scanrows::kindOf(grid, r) == RowKind::Element)
            return scanrows::groupRowFrom(grid, r - 1);
        return r;
    }
    return 1;
}

void setHeader(grid::Spread& grid, bool showIn) {
    grid.SetMaxCols(col::Count);
    grid.SetRow(0);
    const std::pair<int32_t, const char*> titles[] = {
        {col::Name, "Scan"},       {col::In, "In"},           {col::Visible, "Visible"},
        {col::XOffset, "Xoffset"}, {col::YOffset, "Yoffset"}, {col::YScale, "YScale"}};
    for (const auto& [column, title] : titles) {
        grid.SetCol(column);
        grid.SetText(title);
    }
    grid.SetCol(col::In);
    grid.SetColHidden(!showIn);
    for (int32_t column = col::State; column <= col::Count; ++column) {
        grid.SetCol(column);
        grid.SetColHidden(true);
    }
    grid.SetMaxRows(0);
}

} // namespace

void DocCtl::CDoc_SpectumListChanged(IEDoc* cdoc, ISpectrumDataset*, int16_t) {
    if (m_applyingRow || scanrows::isScanning(m_cdoc.get()))
        return;
    viewer::ScanListFilling = true;
    try {
        setHeader(m_Scanlist, m_showIn);
        viewer::FillScanList(cdoc, m_Scanlist);
    } catch (...) {
        viewer::ScanListFilling = false;
        throw;
    }
    viewer::ScanListFilling = false;

    const com::ComPtr<IEDoc> doc = document();
    const viewctl::Object current = scanrows::currentSpectrum(m_cdoc.get());
    if (const int32_t row = rowToApply(m_Scanlist, doc.get(), current.get()); row > 0)
        Scanlist_CellPicked(col::Name, row);

    if (!doc || !m_showIn)
        return;
    if (scanrows::countOf(doc.get()) < 1 || m_projectEdited || m_experimentEdited)
        return;
    const auto first = scanrows::spectrumAt(doc.get(), 1);
    setProjectName(viewctl::get(first.get(), "ProjectName").toString());
    setExpName(viewctl::get(first.get(), "ExperimentName").toString());
}

void DocCtl::CDoc_SpectrumChanged(ISpectrumDataset*, ISpectrumDataset* nspec) {
    const com::ComPtr<IEDoc> doc = document();
    if (!doc || m_applyingRow)
        return;
    const LONG count = scanrows::countOf(doc.get());
    com::ComPtr<ISpectrumDataset> found;
    for (LONG p = 1; p <= count && !found; ++p)
        if (const auto spectrum = scanrows::spectrumAt(doc.get(), p);
            sameObject(spectrum.get(), nspec))
            found = spectrum;
    if (!found)
        return;
    LONG r = 0;
    com::check(found->get_DRow(&r));
    m_Scanlist.SetCol(col::Kind);
    for (int32_t row = 1; row <= m_Scanlist.MaxRows(); ++row) {
        m_Scanlist.SetRow(row);
        m_Scanlist.SetTypeButtonColor(row == r ? viewer::MarkedButtonColor
                                               : viewer::PlainButtonColor);
    }
    if (r >= 1 && r <= m_Scanlist.MaxRows())
        takeActiveRegion(scanrows::text(m_Scanlist, col::Name, r));
}

// The view titles its chart before the panel learns of the new current spectrum (a tool's
// result, a row applied after a list change): the title takes the new region now.
void DocCtl::takeActiveRegion(const std::string& region) {
    if (region == m_activeRegion)
        return;
    m_activeRegion = region;
    viewctl::skipFailure([&] {
        const com::Variant title[] = {com::Variant(std::string()), com::Variant(false),
                                      com::Variant(false)};
        com::callMethod(m_cdoc.get(), "SetChartTitle", title);
    });
}

void DocCtl::cdoc_DPTrack(int16_t cycle, std::string& element) {
    if (m_changingList)
        return;
    const LONG group = viewctl::get(m_cdoc.get(), "CGrpID").toLong();
    const com::ComPtr<IEDoc> doc = document();
    if (!doc)
        return;

    com::ComPtr<ISpectrumDataset> tracked;
    const LONG count = scanrows::countOf(doc.get());
    for (LONG p = 1; p <= count && !tracked; ++p) {
        const auto spectrum = scanrows::spectrumAt(doc.get(), p);
        LONG spectrumCycle = 0;
        com::check(spectrum->get_Cycle(&spectrumCycle));
        if (scanrows::groupIdOf(spectrum.get()) == group && spectrumCycle == cycle &&
            com::equalsNoCase(scanrows::nameOf(spectrum.get()), element))
            tracked = spectrum;
    }
    if (!tracked)
        return;

    int32_t e = 0;
    for (int32_t r = 1; r <= m_Scanlist.MaxRows() && e == 0; ++r) {
        if (!com::equalsNoCase(scanrows::text(m_Scanlist, col::Name, r), element))
            continue;
        const auto spectrum = spectrumOfRow(m_Scanlist, doc.get(), r);
        if (spectrum && scanrows::groupIdOf(spectrum.get()) == group)
            e = r;
    }
    if (e == 0)
        return;

    if (m_Scanlist.IsRowHidden(e)) {
        m_Scanlist.SetRow(e);
        m_Scanlist.SetRowHidden(false);
    }
    if (m_Scanlist.ActiveRow() == e) {
        const int16_t highest =
            viewctl::call(m_cdoc.get(), "maxCycle", static_cast<IDispatch*>(tracked.get()))
                .toShort();
        raiseDocStatus("Cycle:" + std::to_string(cycle) + " of " + std::to_string(highest));
    } else {
        m_Scanlist.SetActiveCell(col::Name, e);
        Scanlist_CellPicked(col::Name, e);
    }
    if (const int32_t groupRow = scanrows::groupRowFrom(m_Scanlist, e - 1); groupRow > 0) {
        m_Scanlist.SetRow(groupRow);
        m_Scanlist.SetCol(col::CurrentCycle);
        m_Scanlist.SetText(std::to_string(cycle));
    }
}
