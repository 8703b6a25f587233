// Applying a row of the scan list to the view (current spectrum, shown depth-profile group,
// element and cycle, the row mark, the active region, DocStatus), and the scan list's keys:
// Delete, Space and the cycle keys.
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/docpanel/ScanRows.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <optional>
#include <string>

namespace col = viewer::scancol;
using scanrows::RowKind;

namespace {

constexpr const char* DeleteQuestion =
    "Deleting a spectrum will remove it and all changes that have been made to it in this "
    "document.  Is this what you want?";

std::string cycleStatus(int32_t cycle) {
    return "Cycle:" + std::to_string(cycle);
}

// Puts the flags and the chart's repainting back however the change ends.
class ChangeScope {
public:
    ChangeScope(IDispatch* chart, bool& changing, bool& applying)
        : m_chart(chart), m_changing(changing), m_applying(applying) {
        m_changing = true;
        viewctl::put(m_chart, "AutoRepaint", com::Variant(false));
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    ~ChangeScope() {
        m_applying = false;
        if (!m_finished) // a failure on the way: repainting back on, the failure goes on
            viewctl::skipFailure([&] { viewctl::put(m_chart, "AutoRepaint", com::Variant(true)); });
        m_changing = false;
    }
    // The normal end: repainting on and one repaint, failures reaching the caller.
    void finish() {
        m_finished = true;
        viewctl::put(m_chart, "AutoRepaint", com::Variant(true));
        viewctl::call(m_chart, "Repaint");
    }

private:
    IDispatch* m_chart;
    bool m_finished = false;
    bool& m_changing;
    bool& m_applying;
};

// The depth-profile state the view is given for a group or element row.
void showDepthState(IDispatch* view, IEDoc* document, int32_t cycle, LONG group,
                    const std::string& element, LONG position) {
    viewctl::put(view, "ccycle", com::Variant(SHORT(cycle)));
    viewctl::put(view, "CGrpID", com::Variant(group));
    viewctl::put(view, "CElement", com::Variant(element));
    scanrows::setCurrentSpectrum(view, scanrows::spectrumAt(document, position).get());
}

void checkDepthToggle(IDispatch* view, bool checked) {
    viewctl::call(view, "DPList", checked);
}

} // namespace

void DocCtl::changeScanlist(int32_t col, int32_t row) {
    IDispatch* const view = m_cdoc.get();
    if (!view)
        return;
    const auto doc = document();
    if (scanrows::countOf(doc.get()) < 1 || scanrows::isScanning(view) || col == col::In ||
        col == col::Visible || m_changingList)
        return;
    const viewctl::Object chart = scanrows::chartOf(view);
    ChangeScope scope(chart.get(), m_changingList, m_applyingRow);
    grid::Spread& grid = m_Scanlist;
    if (row >= 1) {
        grid.SetActiveCell(grid.ActiveCol(), row);
        m_applyingRow = true;
        const bool vis = scanrows::ticked(grid, col::Visible, row);
        const RowKind kind = scanrows::kindOf(grid, row);
        LONG ix = scanrows::number(grid, col::SpectrumIndex, row);

        // Each spectrum drawn as chosen in the table.
        viewctl::put(scanrows::graphOf(scanrows::spectrumAt(doc.get(), ix).get()).get(), "SVisible",
                     com::Variant(vis));
        const LONG count = scanrows::countOf(doc.get());
        for (LONG p = 1; p <= count; ++p) {
            const viewctl::Object graph =
                scanrows::graphOf(scanrows::spectrumAt(doc.get(), p).get());
            viewctl::put(graph.get(), "Visible", viewctl::get(graph.get(), "SVisible"));
        }

        if (kind == RowKind::Plain) {
            const auto spectrum = scanrows::spectrumAt(doc.get(), ix);
            scanrows::setCurrentSpectrum(view, spectrum.get());
            viewctl::put(scanrows::graphOf(spectrum.get()).get(), "Visible", com::Variant(true));
            viewctl::put(view, "ccycle", com::Variant(SHORT(0)));
            viewctl::put(view, "CGrpID", com::Variant(LONG(0)));
            viewctl::put(view, "CElement", com::Variant(std::string()));
            raiseDocStatus("");
            checkDepthToggle(view, false);
        } else if (kind == RowKind::Element) {
            if (const int32_t groupRow = scanrows::groupRowFrom(grid, grid.ActiveRow())) {
                const int16_t cycle =
                    vb::CInt(com::Variant(scanrows::number(grid, col::CurrentCycle, groupRow)));
                const std::string name = scanrows::text(grid, col::Name, row);
                ix = scanrows::number(grid, col::SpectrumIndex, row);
                const LONG group = scanrows::groupIdOf(scanrows::spectrumAt(doc.get(), ix).get());
                if (!vis)
                    ix = viewer::SetGroupVisible(doc.get(), group, name, false, cycle, true);
                if (ix != 0) {
                    showDepthState(view, doc.get(), cycle, group, name, ix);
                    raiseDocStatus(cycleStatus(cycle));
                    checkDepthToggle(view, true);
                }
            }
        } else if (kind == RowKind::Group) {
            const int32_t elements = scanrows::number(grid, col::ElementCount, row);
            const int16_t cycle =
                vb::CInt(com::Variant(scanrows::number(grid, col::CurrentCycle, row)));
            LONG last = 0;
            LONG group = 0;
            std::string name;
            for (int32_t r = row + 1; r <= row + elements; ++r) {
                name = scanrows::text(grid, col::Name, r);
                const LONG first = scanrows::number(grid, col::SpectrumIndex, r);
                group = scanrows::groupIdOf(scanrows::spectrumAt(doc.get(), first).get());
                last = viewer::SetGroupVisible(doc.get(), group, name, vis, cycle, true);
            }
            if (last != 0) {
                showDepthState(view, doc.get(), cycle, group, name, last);
                checkDepthToggle(view, true);
            }
            raiseDocStatus(cycleStatus(cycle));
        }
        m_applyingRow = false;

        grid.SetCol(col::Kind);
        for (int32_t r = 1; r <= grid.MaxRows(); ++r) {
            grid.SetRow(r);
            grid.SetTypeButtonColor(r == row ? viewer::MarkedButtonColor
                                             : viewer::PlainButtonColor);
        }
        takeActiveRegion(scanrows::text(grid, col::Name, row));
    }
    if (col == col::Kind) {
        const com::Variant title[] = {com::Variant(std::string()), com::Variant(false),
                                      com::Variant(false)};
        com::callMethod(view, "SetChartTitle", title);
        const com::Variant footer[] = {com::Variant(std::string()), com::Variant(false)};
        com::callMethod(view, "SetChartFooter", footer);
    }
    scope.finish();
}

// --- keys

namespace {

// Delete, after the question: a plain row's marked spectrum, an element's spectra of every cycle,
// or the whole group.
void deleteActiveRow(DocCtl& panel) {
    if (MessageBox(DeleteQuestion, "", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    IDispatch* const view = panel.view().get();
    grid::Spread& grid = panel.Scanlist();
    const int32_t active = grid.ActiveRow();
    const LONG ix = scanrows::number(grid, col::SpectrumIndex, active);
    const RowKind kind = scanrows::kindOf(grid, active);
    if (kind == RowKind::Plain) {
        grid.SetCol(col::Kind);
        for (int32_t r = 1; r <= grid.MaxRows(); ++r) {
            grid.SetRow(r);
            if (grid.TypeButtonColor() != viewer::MarkedButtonColor)
                continue;
            const SHORT marked = SHORT(scanrows::number(grid, col::SpectrumIndex, r));
            viewctl::call(view, "DeleteSpectrum", marked);
            viewctl::call(view, "UpdateDocList");
            return;
        }
        return; // no row is marked
    }
    if (kind != RowKind::Element && kind != RowKind::Group)
        return;
    const auto doc = panel.document();
    const auto spectrum = scanrows::spectrumAt(doc.get(), ix);
    const LONG group = scanrows::groupIdOf(spectrum.get());
    const std::string element =
        kind == RowKind::Element ? scanrows::nameOf(spectrum.get()) : std::string("*");
    viewctl::call(view, "DeleteGroup", group, element); // rebuilds the list through its event
    scanrows::repaintChart(view);
}

// Space: opens a closed group, closes an open one.
void toggleActiveGroup(DocCtl& panel, int16_t& keycode) {
    grid::Spread& grid = panel.Scanlist();
    if (grid.ActiveCol() == col::In || grid.ActiveCol() == col::Visible)
        return;
    keycode = 0;
    const int32_t active = grid.ActiveRow();
    const LONG ix = scanrows::number(grid, col::SpectrumIndex, active);
    const int32_t elements = scanrows::number(grid, col::ElementCount, active);
    if (elements < 1)
        return; // not a group row
    const auto doc = panel.document();
    VARIANT_BOOL expanded = VARIANT_FALSE;
    com::check(scanrows::spectrumAt(doc.get(), ix)->get_DStatus(&expanded));
    viewer::Toggle_DP_Branching(grid, doc.get(), int16_t(ix), int16_t(elements), int16_t(active),
                                expanded == VARIANT_FALSE ? 1 : 0);
}

// The cycle a Shift or Ctrl arrow gives, or none when the cycle stays.
std::optional<int32_t> nextCycle(int16_t keycode, int16_t shift, int32_t cycle, int32_t highest) {
    const bool up = keycode == scanrows::KeyUp;
    if (shift == scanrows::ShiftKey) {
        if (up)
            return cycle < highest ? std::optional(cycle + 1) : std::nullopt;
        return cycle >= 2 ? std::optional(cycle - 1) : std::nullopt;
    }
    const int32_t step = vb::CInt(double(highest) / 10); // a half to the even neighbour
    if (up)
        return cycle < highest ? std::optional(std::min(cycle + step, highest)) : std::nullopt;
    return cycle > 1 ? std::optional(std::max(cycle - step, 1)) : std::nullopt;
}

// Shift or Ctrl with Up or Down: steps the shown cycle of the active row's group and applies the
// active row again.
void stepCycle(DocCtl& panel, int16_t& keycode, int16_t shift) {
    grid::Spread& grid = panel.Scanlist();
    if (grid.ActiveCol() == col::In || grid.ActiveCol() == col::Visible)
        return;
    const int16_t key = keycode;
    keycode = 0;
    const int32_t active = grid.ActiveRow();
    const RowKind kind = scanrows::kindOf(grid, active);
    int32_t groupRow = 0;
    if (kind == RowKind::Group)
        groupRow = active;
    else if (kind == RowKind::Element)
        groupRow = scanrows::groupRowFrom(grid, active - 1);
    if (groupRow == 0)
        return; // a plain row, or an element row without its group row
    const int32_t cycle = scanrows::number(grid, col::CurrentCycle, groupRow);
    int32_t highest = 0;
    if (!(key == scanrows::KeyDown && shift == scanrows::ShiftKey)) {
        const LONG first = scanrows::number(grid, col::SpectrumIndex, groupRow + 1);
        const auto doc = panel.document();
        highest = viewer::MaxCycleOfGroup(
            doc.get(), scanrows::groupIdOf(scanrows::spectrumAt(doc.get(), first).get()));
    }
    if (const auto next = nextCycle(key, shift, cycle, highest)) {
        grid.SetRow(groupRow);
        grid.SetCol(col::CurrentCycle);
        grid.SetText(std::to_string(*next));
    }
    panel.Scanlist_CellPicked(grid.ActiveCol(), grid.ActiveRow());
}

} // namespace

void DocCtl::scanlistKeyDown(int16_t& keycode, int16_t& shift) {
    using namespace scanrows;
    if (keycode == KeyDelete && shift == 0) {
        deleteActiveRow(*this);
        return;
    }
    if (keycode == KeySpace && shift == 0) {
        toggleActiveGroup(*this, keycode);
        return;
    }
    if ((keycode == KeyUp || keycode == KeyDown) && (shift == ShiftKey || shift == CtrlKey))
        stepCycle(*this, keycode, shift);
}
