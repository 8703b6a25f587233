#include "profile/RowKey.h"

#include <cctype>

namespace profile {

namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::string UniqueKey(std::string key, const std::function<bool(std::string_view)>& taken) {
    while (taken(key)) {
        if (key.empty()) {
            key = "2";
            continue;
        }
        std::size_t last = key.size() - 1; // the last character that is no digit
        while (last > 0 && isDigit(key[last]))
            --last;
        if (last == key.size() - 1)
            key += "2";
        else if (isDigit(key[last]))
            key = std::to_string(std::stoll(key) + 1);
        else
            key = key.substr(0, last + 1) + std::to_string(std::stoll(key.substr(last + 1)) + 1);
    }
    return key;
}

} // namespace profile
