// The servers' assertion check. MIRL_ASSERTE(cond) evaluates cond and, when it is false, asks the
// user through the message service whether to terminate, continue or break into the debugger.
// Terminating throws AssertionTermination, which no member boundary catches.
#pragma once

#include <string>
#include <utility>

namespace common {

// Raised by the "Yes" (terminate) answer of an assertion box. Deliberately not derived from
// std::exception, so that the catch clauses of member boundaries let it pass and, uncaught, it
// ends the process.
class AssertionTermination {
public:
    explicit AssertionTermination(std::string message) : m_message(std::move(message)) {}
    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

// The source-file text of the messages: __FILE__ relative to the repository's root and without
// its extension ("DataRed/OwnedObject").
std::string sourceName(const char* file);

// Reports a failed condition: "%s @ %s/%d" in the box captioned "_ASSERTE: "; the terminate
// answer throws AssertionTermination("%s failed - %s/%d").
void assertFailed(const char* condition, const char* file, int line);

// The assertion box itself, shared by the checks: shows message with the terminate, continue and
// debug choices under caption. No returns; Cancel breaks into an attached debugger, then
// returns; Yes throws AssertionTermination(terminationMessage).
void reportAssertion(const std::string& caption, const std::string& message,
                     const std::string& terminationMessage);

// The same box, its answer left to the caller: true for the terminate choice (Yes). Cancel breaks
// into an attached debugger and then counts as No; it never ends the process.
bool askToTerminate(const std::string& caption, const std::string& message);

// Whether a debugger is attached to the process.
bool debuggerAttached();

} // namespace common

#define MIRL_ASSERTE(cond)                                                                         \
    (static_cast<bool>(cond) ? void(0) : ::common::assertFailed(#cond, __FILE__, __LINE__))

// An assertion whose reported condition text is given explicitly, for checks whose text must read
// exactly as documented whatever the formatting of the code.
#define MIRL_ASSERTE_TEXT(cond, text)                                                              \
    (static_cast<bool>(cond) ? void(0) : ::common::assertFailed(text, __FILE__, __LINE__))
