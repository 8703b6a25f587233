// Steps whose failure is passed over, and the failures that are never passed over: a call by name
// refused for how it was made is a fault of the caller.
#pragma once

#include "platform/com/Error.h"
#include "platform/com/Types.h"

#include <exception>

namespace com {

// Whether a failed call by name was refused for how it was made: a name the object does not have,
// a member of another kind, arguments too many, too few or named.
bool isCallFault(HRESULT hr);
bool isCallFault(const std::exception& error);

// For a handler that passes over the error it is handling: raises that error again when it is a
// call fault. Only to be called inside the catch block of the error.
void raiseCallFault(const std::exception& error);

// Runs a step whose failure is passed over, so that the next step runs; a call fault
// (isCallFault) is raised all the same. The passed-over failure leaves no error information
// behind for a later reader. True when the step succeeded.
template <typename F> bool passOverFailure(F&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        if (isCallFault(error))
            throw;
        takeErrorInfo();
        return false;
    }
}

} // namespace com
