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
#include "platform/com/Variant.h"

#include <string>

namespace profile {

// A scalar property: (object->*get)(&value).
template <typename I, typename T> T read(I* object, HRESULT (I::*get)(T*)) {
    T value{};
    com::check((object->*get)(&value));
    return value;
}

// A text property as UTF-8.
template <typename I> std::string readText(I* object, HRESULT (I::*get)(BSTR*)) {
    com::Bstr value;
    com::check((object->*get)(&value));
    return value.str();
}

template <typename I> void writeText(I* object, HRESULT (I::*put)(BSTR), const std::string& text) {
    com::check((object->*put)(com::Bstr(text).get()));
}

// An object property; empty when the object has none.
template <typename R, typename I> com::ComPtr<R> readObject(I* object, HRESULT (I::*get)(R**)) {
    com::ComPtr<R> value;
    com::check((object->*get)(value.put()));
    return value;
}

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
