// Run-time errors of the Visual Basic rules: an error number with its source and description,
// the shape of the VB Err object. Errors of the database layer derive from it, so a caller can
// catch either kind as one and read its number.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vb {

// The run-time error numbers the suite's code raises or tests.
inline constexpr int32_t errInvalidProcedureCall = 5;
inline constexpr int32_t errOverflow = 6;
inline constexpr int32_t errSubscriptOutOfRange = 9;
inline constexpr int32_t errDivisionByZero = 11;
inline constexpr int32_t errTypeMismatch = 13;
inline constexpr int32_t errInvalidUseOfNull = 94;
inline constexpr int32_t errKeyAlreadyAssociated = 457;

class Error : public std::runtime_error {
public:
    // The description defaults to the run time's own text for the number.
    explicit Error(int32_t number, std::string description = {}, std::string source = {});

    int32_t number() const { return m_number; }
    const std::string& description() const { return m_description; }
    const std::string& source() const { return m_source; }

private:
    int32_t m_number;
    std::string m_description;
    std::string m_source;
};

// The run time's text for an error number ("Overflow", "Invalid use of Null", ...), or
// "Application-defined or object-defined error" for a number it has no text for.
std::string errorText(int32_t number);

} // namespace vb
