// The framework exception: a message and a help context. Server members catch it (and its
// descendants) at their boundary and report it as error information.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, int helpContext = 0)
        : std::runtime_error(message), m_helpContext(helpContext) {}

    std::string Message() const { return what(); }
    int HelpContext() const { return m_helpContext; }

private:
    int m_helpContext;
};
