// Reads and writes of the reduction server's objects as the viewer makes them: a failed call
// becomes com::Error with the server's own error text (com::check), so the command that made the
// call ends with that text. Also the viewer's assertion check, whose terminate answer ends the
// current command rather than the process.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: the templates below call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Property.h"
#include "platform/com/Variant.h"

#include <string>

namespace profile {

// The property reads and writes of every automation client, under the names the viewer uses.
using com::read;
using com::readObject;
using com::readText;
using com::writeText;

// Item n (from 1) of a collection indexed by a VARIANT.
template <typename R, typename C> com::ComPtr<R> itemAt(C* collection, LONG n) {
    com::ComPtr<R> item;
    com::check(collection->get_Item(com::Variant(n), item.put()));
    return item;
}

// The collections of the model, by their owner.
com::ComPtr<ICompositionGroupCollection> groupsOf(ISpectrumDataset* spectrum);
com::ComPtr<IPeakList> peaksOf(ICompositionGroup* group);
com::ComPtr<IPeakFitConstraintCollection> constraintsOf(IPeak* peak);
LONG countOf(ICompositionGroupCollection* groups);
LONG countOf(IPeakList* peaks);
LONG countOf(IPeakFitConstraintCollection* constraints);
LONG countOf(IPropertyList* properties);
com::ComPtr<ICompositionGroup> groupAt(ICompositionGroupCollection* groups, LONG n);
com::ComPtr<IPeak> peakAt(IPeakList* peaks, LONG n);
com::ComPtr<IPeakFitConstraint> constraintAt(IPeakFitConstraintCollection* constraints, LONG n);

// The viewer's assertion: a false condition asks in the box captioned "_ASSERTE: " with
// "%s @ %s/%d"; Yes raises com::Error E_FAIL "%s failed - %s/%d" (the current command ends), No
// and Cancel go on.
void assertCheck(bool condition, const char* text, const char* file, int line);

// The check of a tested call the viewer goes on from: a failure asks in the box captioned
// "HRCHECK: "; Yes raises the report as com::Error with the code, No and Cancel return the code.
HRESULT hrCheck(HRESULT hr, const char* text, const char* file, int line);

} // namespace profile

#define PROFILE_ASSERT(cond, text)                                                                 \
    ::profile::assertCheck(static_cast<bool>(cond), text, __FILE__, __LINE__)
#define PROFILE_HRCHECK(call, text) ::profile::hrCheck((call), text, __FILE__, __LINE__)
