// What the scan list's handlers share: the rows of the grid read through its cell cursor (row
// kind, names, numbers, check boxes), the nearest group row above a row, and the steps on the
// bound view and its document reached by member name. Used by DocCtlScanEvents.cpp and
// DocCtlScanChanges.cpp only.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/docpanel/ScanListUtils.h"
#include "platform/com/Bstr.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/grid/Spread.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <array>
#include <cstdint>
#include <string>

namespace scanrows {

enum class RowKind { Plain, Group, Element, Other };

inline constexpr int16_t KeySpace = 32;
inline constexpr int16_t KeyUp = 38;
inline constexpr int16_t KeyDown = 40;
inline constexpr int16_t KeyDelete = 46;
inline constexpr int16_t ShiftKey = 1;
inline constexpr int16_t CtrlKey = 2;

// The text of a cell, through the cursor.
inline std::string text(grid::Spread& grid, int32_t col, int32_t row) {
    grid.SetRow(row);
    grid.SetCol(col);
    return grid.Text();
}

// A cell's number; an empty cell counts as 0.
inline int32_t number(grid::Spread& grid, int32_t col, int32_t row) {
    const std::string value = text(grid, col, row);
    return value.empty() ? 0 : vb::CLng(com::Variant(value));
}

// A check box read as a Boolean.
inline bool ticked(grid::Spread& grid, int32_t col, int32_t row) {
    const std::string value = text(grid, col, row);
    return !value.empty() && vb::CBool(com::Variant(value));
}

// The kind by the first two characters of the kind button's caption.
inline RowKind kindOf(grid::Spread& grid, int32_t row) {
    grid.SetRow(row);
    grid.SetCol(viewer::scancol::Kind);
    const std::string caption = grid.TypeButtonText();
    if (caption.empty())
        return RowKind::Plain;
    const std::string head = caption.substr(0, 2);
    if (com::equalsNoCase(head, "DP"))
        return RowKind::Group;
    if (com::equalsNoCase(head, "EL"))
        return RowKind::Element;
    return RowKind::Other;
}

// The nearest group row from `from` upward; 0 when there is none.
inline int32_t groupRowFrom(grid::Spread& grid, int32_t from) {
    for (int32_t r = from; r >= 1; --r)
        if (kindOf(grid, r) == RowKind::Group)
            return r;
    return 0;
}

// --- the document

inline LONG countOf(IEDoc* document) {
    if (!document)
        return 0;
    com::ComPtr<IDatasetCollection> datasets;
    com::check(document->get_Datasets(datasets.put()));
    LONG count = 0;
    com::check(datasets->get_Count(&count));
    return count;
}

inline com::ComPtr<ISpectrumDataset> spectrumAt(IEDoc* document, LONG position) {
    if (!document)
        throw vb::Error(vb::errObjectNotSet);
    com::ComPtr<IDatasetCollection> datasets;
    com::check(document->get_Datasets(datasets.put()));
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(datasets->get_Item(com::Variant(position), spectrum.put()));
    return spectrum;
}

inline LONG groupIdOf(ISpectrumDataset* spectrum) {
    LONG group = 0;
    com::check(spectrum->get_GroupID(&group));
    return group;
}

inline std::string nameOf(ISpectrumDataset* spectrum) {
    com::Bstr name;
    com::check(spectrum->get_Name(&name));
    return name.str();
}

// The spectrum's graph object; failing when it has none, as the run time does.
inline viewctl::Object graphOf(ISpectrumDataset* spectrum) {
    com::ComPtr<IDispatch> graph;
    com::check(spectrum->get_ObjectRef(graph.put()));
    if (!graph)
        throw vb::Error(vb::errObjectNotSet);
    return graph;
}

// Calls visit(spectrum) for every spectrum of the group, of the element when one is given
// (names without regard to case).
template <typename F>
void forEachOfGroup(IEDoc* document, LONG group, const std::string* element, F&& visit) {
    const LONG count = countOf(document);
    for (LONG p = 1; p <= count; ++p) {
        const auto spectrum = spectrumAt(document, p);
        if (groupIdOf(spectrum.get()) != group)
            continue;
        if (element && !com::equalsNoCase(nameOf(spectrum.get()), *element))
            continue;
        visit(spectrum.get());
    }
}

// --- the view

inline bool isScanning(IDispatch* view) {
    return viewctl::get(view, "IsScanning").toBool();
}

inline viewctl::Object chartOf(IDispatch* view) {
    return viewctl::member(view, "miGSControl");
}

inline void repaintChart(IDispatch* view) {
    viewctl::call(chartOf(view).get(), "Repaint");
}

inline void setCurrentSpectrum(IDispatch* view, ISpectrumDataset* spectrum) {
    viewctl::put(view, "CSpectrum", com::Variant(static_cast<IDispatch*>(spectrum)));
}

inline viewctl::Object currentSpectrum(IDispatch* view) {
    return viewctl::member(view, "CSpectrum");
}

} // namespace scanrows
