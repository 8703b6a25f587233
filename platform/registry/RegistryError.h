// A failure inside the registry layer, carrying the Win32 result code that the API returns.
#pragma once

#include "platform/com/Types.h"

#include <exception>

class RegistryError : public std::exception {
public:
    explicit RegistryError(LONG code) : m_code(code) {}
    LONG code() const { return m_code; }
    const char* what() const noexcept override { return "registry error"; }

private:
    LONG m_code;
};
