// The scan list's events: picking, leaving and double-clicking cells, the blank and Space keys,
// the In and Visible check boxes and the edits of names, offsets and scales; ApplyScanRow, the
// guarded way a row is applied after a move or a click.
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/docpanel/ScanRows.h"
#include "Viewer/graph/GraphChart.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <string>

namespace col = viewer::scancol;
using scanrows::RowKind;

namespace {

constexpr const char* NotANumber = "You must enter a valid number in this field.  Action aborted";

// A step of the check-box handler: a failure is passed over and the handler goes on.
template <typename F> void step(F&& body) {
    viewctl::skipFailure(std::forward<F>(body));
}

bool isNumeric(const std::string& text) {
    if (text.empty())
        return false;
    try {
        vb::CDbl(com::Variant(text));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The chart rebuilt without one element of a group: its spectra hidden, every other visible
// spectrum drawn again on series of its own.
void redrawWithoutElement(IDispatch* view, IEDoc* doc, LONG group, const std::string& element) {
    step([&] {
        viewer::ResetReservedSeries(scanrows::chartOf(view).get(), viewer::OnFailure::SkipStep);
    });
    LONG count = 0;
    step([&] { count = scanrows::countOf(doc); });
    for (LONG p = 1; p <= count; ++p) {
        com::ComPtr<ISpectrumDataset> spectrum;
        step([&] { spectrum = scanrows::spectrumAt(doc, p); });
        if (!spectrum)
            continue;
        step([&] {
            if (scanrows::groupIdOf(spectrum.get()) != group ||
                !com::equalsNoCase(scanrows::nameOf(spectrum.get()), element))
                return;
            com::check(spectrum->put_Visible(VARIANT_FALSE));
            viewctl::put(scanrows::graphOf(spectrum.get()).get(), "SVisible", com::Variant(false));
        });
        step([&] {
            for (const viewctl::Object& cg :
                 viewctl::itemsOf(spectrum.get(), "CompositionGroups")) {
                for (const viewctl::Object& peak : viewctl::itemsOf(cg.get(), "Peaks"))
                    step([&] {
                        viewctl::putNothing(viewctl::graphOf(peak.get()).get(), "lseries");
                    });
                step([&] { viewctl::putNothing(viewctl::graphOf(cg.get()).get(), "lseries"); });
            }
        });
        step([&] {
            const viewctl::Object graph = scanrows::graphOf(spectrum.get());
            viewctl::putNothing(graph.get(), "lseries");
            viewctl::call(graph.get(), "DataUpdate");
        });
    }
}

using FieldSetter = HRESULT (ISpectrumDataset::*)(double);

FieldSetter fieldOf(int32_t column) {
    switch (column) {
    case col::XOffset:
        return &ISpectrumDataset::put_XShift;
    case col::YOffset:
        return &ISpectrumDataset::put_YOffset;
    default:
        return &ISpectrumDataset::put_YScale;
    }
}

void redraw(ISpectrumDataset* spectrum) {
    viewctl::call(scanrows::graphOf(spectrum).get(), "DataUpdate");
}

bool isVisible(ISpectrumDataset* spectrum) {
    VARIANT_BOOL visible = VARIANT_FALSE;
    com::check(spectrum->get_Visible(&visible));
    return visible != VARIANT_FALSE;
}

} // namespace

void DocCtl::ApplyScanRow(int32_t row) {
    if (m_applyScanRowBusy)
        return;
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(m_applyScanRowBusy);
    Scanlist_CellPicked(col::Kind, row);
}

void DocCtl::Scanlist_CellPicked(int32_t col, int32_t row) {
    changeScanlist(col, row);
}

void DocCtl::Scanlist_DoubleClicked(int32_t, int32_t) {
    int16_t keycode = scanrows::KeySpace;
    int16_t shift = 0;
    scanlistKeyDown(keycode, shift);
}

void DocCtl::Scanlist_LeaveCell(int32_t, int32_t row, int32_t newCol, int32_t newRow) {
    if (!scanrows::isScanning(m_cdoc.get()) && newRow != row && newCol != col::Visible)
        ApplyScanRow(newRow);
}

void DocCtl::Scanlist_KeyPress(int16_t& keyAscii) {
    const int32_t active = m_Scanlist.ActiveCol();
    if (active != col::In && active != col::Visible && keyAscii == scanrows::KeySpace)
        keyAscii = 0;
}

void DocCtl::Scanlist_KeyUp(int16_t& keyCode, int16_t& shift) {
    if (keyCode == scanrows::KeySpace && shift == 0)
        keyCode = 0;
}

void DocCtl::Scanlist_CheckClicked(int32_t col, int32_t row) {
    grid::Spread& grid = m_Scanlist;
    grid.SetEditMode(false);
    IDispatch* const view = m_cdoc.get();
    if (viewer::ScanListFilling)
        return;
    bool scanning = false;
    step([&] { scanning = scanrows::isScanning(view); });
    if (scanning)
        return;
    bool ticked = false;
    step([&] { ticked = scanrows::ticked(grid, col, row); });
    QCoreApplication::processEvents(); // the grid's own events may run here
    LONG ix = 0;
    step([&] { ix = scanrows::number(grid, col::SpectrumIndex, row); });
    RowKind kind = RowKind::Other;
    step([&] { kind = scanrows::kindOf(grid, row); });
    com::ComPtr<IEDoc> doc;
    step([&] { doc = document(); });

    // The element and group of an element row.
    std::string element;
    LONG group = 0;
    if (kind == RowKind::Element) {
        step([&] { element = scanrows::text(grid, col::Name, row); });
        step([&] { group = scanrows::groupIdOf(scanrows::spectrumAt(doc.get(), ix).get()); });
    }

    if (col == col::Visible && kind == RowKind::Element) {
        if (ticked)
            step([&] { viewer::SetGroupVisible(doc.get(), group, element, true); });
        else
            redrawWithoutElement(view, doc.get(), group, element);
    } else if (col == col::In && kind == RowKind::Plain) {
        step(
            [&] { scanrows::setCurrentSpectrum(view, scanrows::spectrumAt(doc.get(), ix).get()); });
        step([&] { viewctl::put(view, "IsTemp", com::Variant(!ticked)); });
        step([&] { scanrows::repaintChart(view); });
    } else if (col == col::In && kind == RowKind::Element) {
        step([&] {
            scanrows::forEachOfGroup(doc.get(), group, &element, [&](ISpectrumDataset* s) {
                step([&] { com::check(s->put_IsTemp(ticked ? VARIANT_FALSE : VARIANT_TRUE)); });
            });
        });
        step([&] {
            const auto current = scanrows::currentSpectrum(view).query<ISpectrumDataset>();
            CDoc_SpectumListChanged(doc.get(), current.get(), 0);
        });
    }
    // The In box of a group row changes nothing but the box: the row holds no element name.

    step([&] {
        grid.SetRow(row);
        grid.SetCol(col);
        ApplyScanRow(row);
    });
}

void DocCtl::Scanlist_CellChanged(int32_t col, int32_t row) {
    grid::Spread& grid = m_Scanlist;
    IDispatch* const view = m_cdoc.get();
    if (col == col::Name) {
        const std::string name = scanrows::text(grid, col, row);
        const auto current = scanrows::currentSpectrum(view).query<ISpectrumDataset>();
        if (!current)
            return;
        const com::Bstr text(name);
        com::check(current->put_Region(text.get()));
        com::check(current->put_Name(text.get()));
        return;
    }
    if (col != col::XOffset && col != col::YOffset && col != col::YScale)
        return;
    grid.SetCol(col);
    grid.SetRow(row);
    const std::string entered = grid.Text();
    if (!isNumeric(entered)) {
        MessageBox(NotANumber, "", MB_OK);
        grid.SetValue("0");
        return;
    }
    const LONG ix = scanrows::number(grid, col::SpectrumIndex, row);
    if (ix == 0)
        return;
    const double value = vb::CDbl(com::Variant(entered));
    const FieldSetter setField = fieldOf(col);
    const auto doc = document();
    const auto spectrum = scanrows::spectrumAt(doc.get(), ix);
    switch (scanrows::kindOf(grid, row)) {
    case RowKind::Plain:
        com::check((spectrum.get()->*setField)(value));
        redraw(spectrum.get());
        break;
    case RowKind::Element: {
        const std::string name = scanrows::nameOf(spectrum.get());
        scanrows::forEachOfGroup(doc.get(), scanrows::groupIdOf(spectrum.get()), &name,
                                 [&](ISpectrumDataset* s) {
                                     com::check((s->*setField)(value));
                                     if (isVisible(s))
                                         redraw(s);
                                 });
        break;
    }
    case RowKind::Group:
        scanrows::forEachOfGroup(doc.get(), scanrows::groupIdOf(spectrum.get()), nullptr,
                                 [&](ISpectrumDataset* s) {
                                     com::check((s->*setField)(value));
                                     redraw(s);
                                 });
        break;
    case RowKind::Other:
        return;
    }
    scanrows::repaintChart(view);
}
