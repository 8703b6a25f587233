// Errors that no caller can receive: those raised while a control or form handles a Qt event (a
// click, a resize, a timer), including the failure of an event raised from there. Each is shown as
// the run time shows an untrapped error: a message box with an OK button, captioned with the
// application's name, reading "Run-time error 'n':", a blank line and the error's text; then the
// program goes on.
#pragma once

#include "platform/com/Types.h"

#include <exception>

namespace forms {

void reportUntrapped(const std::exception& error);
// A failed HRESULT, with the thread's error information when there is some; nothing for success.
void reportUntrapped(HRESULT hr);

// Reports an error once the event being handled has ended (from the application's event loop),
// for an error raised where a box must not be shown, such as inside a paint.
void reportUntrappedLater(std::exception_ptr error);

// Runs a handler and reports what it throws.
template <typename F> void runHandler(F&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        reportUntrapped(e);
    } catch (...) {
        reportUntrapped(E_UNEXPECTED);
    }
}

} // namespace forms
