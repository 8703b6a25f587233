// What the executor's files share: error numbers and texts as the run time reports them, the
// fields of a recipe row, late-bound puts that a step may pass over, text comparisons without
// regard to case and the run time's rounding. Internal to the executor.
#pragma once

#include "capture/globals/TimeConvFunc.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/vb/Error.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace dao {
class Recordset;
}

namespace capture::run::support {

inline constexpr double SecondsPerDay = 86400;

// Raises "Object variable or With block variable not set" (91) for a missing object.
template <typename P> void requireController(const P& controller) {
    if (!controller)
        throw vb::Error(vb::errObjectNotSet);
}

// The error's number and description as VB's Err object gives them (0 and the exception's text
// for an exception of no automation kind).
int32_t errorNumber(const std::exception& e);
std::string errorDescription(const std::exception& e);
// A message box of a routine's own failure report: prefix + number + "; " + description.
void reportFailure(const std::string& prefix, const std::exception& e);

// A field of the current row: its value, its text (Null and Empty as the empty text), and the
// text of a field the recordset may not have (missing: the empty text).
com::Variant fieldValue(dao::Recordset& rs, const std::string& name);
std::string fieldText(dao::Recordset& rs, const std::string& name);
std::string optionalFieldText(dao::Recordset& rs, const std::string& name);
// The row's Sort written as a number, as every message quotes its line.
std::string lineOf(dao::Recordset& rs);

bool same(const std::string& a, const std::string& b);
std::string upper(std::string text);
// Whether b occurs in a, without regard to case (InStr with vbTextCompare > 0).
bool containsNoCase(const std::string& a, const std::string& b);

// A text as a number, as CDbl reads it; none when it is no number.
bool isNumber(const std::string& text);
double numberOf(const std::string& text);
// Whether a number text reads as a finite number (not "1e400").
bool isFinite(const std::string& text);

// Late-bound members of the view and document controls.
void put(IDispatch* object, const std::string& name, const com::Variant& value);
com::Variant get(IDispatch* object, const std::string& name);
com::Variant call(IDispatch* object, const std::string& name,
                  std::initializer_list<com::Variant> args = {});
// An object property as an interface pointer of the object's own; null when it is Nothing.
com::ComPtr<IDispatch> objectOf(const com::Variant& value);
// The spectra of the view control's document, in order; none without a document.
std::vector<com::ComPtr<IDispatch>> documentSpectra(IDispatch* view);

} // namespace capture::run::support
