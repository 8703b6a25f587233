#include "common/CFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace common {

namespace {

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The calling thread runs in the "C" locale while the object lives.
class InCLocale {
public:
    InCLocale() : m_previous(uselocale(cLocale())) {}
    ~InCLocale() { uselocale(m_previous); }
    InCLocale(const InCLocale&) = delete;
    InCLocale& operator=(const InCLocale&) = delete;

private:
    locale_t m_previous;
};

} // namespace

std::string cformat(const char* format, ...) {
    const InCLocale c;
    va_list args;
    va_start(args, format);
    char buffer[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string text;
    if (n >= 0 && std::size_t(n) < sizeof buffer) {
        text.assign(buffer, std::size_t(n));
    } else if (n >= 0) {
        text.resize(std::size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(std::size_t(n));
    }
    va_end(copy);
    return text;
}

int cscanf(const char* text, const char* format, ...) {
    const InCLocale c;
    va_list args;
    va_start(args, format);
    const int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}

} // namespace common
