#include "platform/sheet/Workbook.h"

#include <algorithm>
#include <cctype>

namespace sheet {

Workbook Workbook::Empty() {
    Workbook book;
    book.sheets.resize(1);
    book.sheets[0].name = "Sheet1";
    return book;
}

std::string NameKey(std::string_view name) {
    std::string key(name);
    std::ranges::transform(key, key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

} // namespace sheet
