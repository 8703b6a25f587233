#include "platform/vb/Error.h"

#include <utility>

namespace vb {

namespace {

std::string describe(int32_t number, std::string description) {
    return description.empty() ? errorText(number) : std::move(description);
}

} // namespace

Error::Error(int32_t number, std::string description, std::string source)
    : com::Error(com::hresultFromNumber(number), describe(number, description), std::move(source)),
      m_number(number), m_description(describe(number, std::move(description))) {}

std::string errorText(int32_t number) {
    switch (number) {
    case errInvalidProcedureCall:
        return "Invalid procedure call or argument";
    case errOverflow:
        return "Overflow";
    case errSubscriptOutOfRange:
        return "Subscript out of range";
    case errDivisionByZero:
        return "Division by zero";
    case errTypeMismatch:
        return "Type mismatch";
    case errObjectNotSet:
        return "Object variable or With block variable not set";
    case errInvalidUseOfNull:
        return "Invalid use of Null";
    case errKeyAlreadyAssociated:
        return "This key is already associated with an element of this collection";
    default:
        return "Application-defined or object-defined error";
    }
}

} // namespace vb
