// What the view and its modes share about the document they draw: the smaller of two field
// values, the hit test of annotation texts and the purge routines that take spectra and
// composition groups off the chart and out of the document.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace Defaults {

// The first when it is less than the second, else the second (a tie or a Null gives the second),
// compared as the run time's text comparison mode does: numbers as numbers, texts without regard
// to case.
com::Variant MinOf(const VARIANT& first, const VARIANT& second);

// The annotation text (its Gtext) under the mouse at pixel (x, y) within the hot spot
// (GHotspot), searching the document's texts, then those of its visible spectra and their peaks;
// hf gets 1 for a text point and 0 for an anchor. Null when nothing is hit (hf unchanged).
com::ComPtr<IDispatch> HitTestAnnotation(IEDoc* doc, int16_t x, int16_t y, int16_t& hf);

// Takes a spectrum off the view's chart and out of its document: its graph object, its
// annotations, the peaks of its groups with their annotations, then the spectrum itself. A
// failure shows its message and ends the routine.
void PurgeSpectrum(ISpectrumDataset* spec, IDispatch* view);

// Removes every composition group of a spectrum with its peaks, their annotations and their
// series on the chart; the third argument is not used.
void PurgeCompositionGroups(IDispatch* chart, ISpectrumDataset* spec, const VARIANT& unused = {});

} // namespace Defaults
