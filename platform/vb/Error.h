// Run-time errors of the Visual Basic rules: an error number with its source and description,
// the shape of the VB Err object. Errors of the database layer derive from it, so a caller can
// catch either kind as one and read its number. It is a com::Error whose HRESULT is the one a
// Visual Basic component answers for the number, so a member boundary (com::guard) hands the
// number to its caller, who catches com::Error and reads the same number().
#pragma once

#include "platform/com/Error.h"

#include <cstdint>
#include <string>

namespace vb {

// The run-time error numbers the suite's code raises or tests.
inline constexpr int32_t errInvalidProcedureCall = 5;
inline constexpr int32_t errOverflow = 6;
inline constexpr int32_t errSubscriptOutOfRange = 9;
inline constexpr int32_t errDivisionByZero = 11;
inline constexpr int32_t errTypeMismatch = 13;
inline constexpr int32_t errObjectNotSet = 91;
inline constexpr int32_t errNoSuchControl = 340; // "Control array element doesn't exist"
inline constexpr int32_t errInvalidUseOfNull = 94;
inline constexpr int32_t errKeyAlreadyAssociated = 457;

class Error : public com::Error {
public:
    // The description defaults to the run time's own text for the number.
    explicit Error(int32_t number, std::string description = {}, std::string source = {});

    int32_t number() const { return m_number; } // as raised; hr() is com::hresultFromNumber's
    const std::string& description() const { return m_description; }

private:
    int32_t m_number;
    std::string m_description;
};

// The run time's text for an error number ("Overflow", "Invalid use of Null", ...), or
// "Application-defined or object-defined error" for a number it has no text for.
std::string errorText(int32_t number);

} // namespace vb
