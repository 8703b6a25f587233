// The error that TRegistry raises when a value cannot be read or written as asked.
#pragma once

#include <stdexcept>

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
