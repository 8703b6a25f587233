#include "platform/sheet/CellRef.h"

#include <cctype>

namespace sheet {

std::string ColumnLetters(int col) {
    std::string letters;
    for (; col > 0; col = (col - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (col - 1) % 26));
    }
    return letters;
}

std::optional<CellRef> ParseCellRef(std::string_view text) {
    CellRef ref;
    size_t i = 0;
    const auto fixed = [&] {
        if (i < text.size() && text[i] == '$') {
            ++i;
            return true;
        }
        return false;
    };
    ref.absCol = fixed();
    int col = 0;
    const size_t letters = i;
    for (; i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); ++i) {
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        if (i - letters >= 3) {
            return std::nullopt;
        }
    }
    if (i == letters || col > MaxRefColumn) {
        return std::nullopt;
    }
    ref.absRow = fixed();
    const size_t digits = i;
    long row = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        row = row * 10 + (text[i] - '0');
        if (row > 1048576) {
            return std::nullopt;
        }
    }
    if (i == digits || i != text.size() || row < 1) {
        return std::nullopt;
    }
    ref.row = static_cast<int>(row);
    ref.col = col;
    return ref;
}

std::string CellRefText(const CellRef& ref) {
    return (ref.absCol ? "$" : "") + ColumnLetters(ref.col) + (ref.absRow ? "$" : "") +
           std::to_string(ref.row);
}

std::string AreaText(const Area& area) {
    const std::string first = ColumnLetters(area.c1) + std::to_string(area.r1);
    if (area.r1 == area.r2 && area.c1 == area.c2) {
        return first;
    }
    return first + ":" + ColumnLetters(area.c2) + std::to_string(area.r2);
}

} // namespace sheet
