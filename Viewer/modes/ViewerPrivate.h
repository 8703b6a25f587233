// The routines of the interaction modes that build and dismantle graph objects and element line
// markers. The element table is the view's scofield: a two-dimensional array (column, row) with
// 0 line name, 1 atomic number, 2 line binding energy, 3 cross-section, 6 element symbol and
// 7 element name.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>

namespace ViewerPrivate {

// Appends to the marker set's MarkCol a MarkDef for every line of the element assigned to the
// peak (its "AtomID", "-1:..." for none) whose energy lies within the X range of the spectrum's
// series, bounds included. Stops silently at the first failure; markers added before stay.
void AddAtomMarkers(ISpectrumDataset* spectrum, IPeak* peak, const VARIANT& table,
                    IDispatch* markerSet, double be);

// Appends a MarkDef (idx 0) for every line whose element symbol or name equals the name without
// regard to case, whatever its energy. Stops silently at the first failure.
void AddLineMarkers(const VARIANT& table, IDispatch* markerSet, const std::string& name);

// A new annotation linked both ways with a new chart text bound to the chart, in the default
// text style (Arial 8, centred, black). Failures of the linking reach the caller; later ones are
// skipped. The annotation is in no collection yet.
com::ComPtr<IAnnotation> CreateAnnotation(ISpectrumDataset* spectrum, IDispatch* parent,
                                          int16_t parenttype, IDispatch* chart, double be, double y,
                                          double xOffset, double yOffset, IDispatch* viewer,
                                          const std::string& caption = {});

// Takes the group off the chart: its peaks' series and graph objects, its background and
// composite series and graph object, and its peaks' annotations. Unless keep holds, the peaks
// leave the group and the group leaves its spectrum. Stops silently at the first failure.
void RemoveCompGroup(ICompositionGroup* group, bool keep);

} // namespace ViewerPrivate
