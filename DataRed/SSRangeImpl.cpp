#include "DataRed/SSRangeImpl.h"

#include "DataRed/MemberHelpers.h"
#include "DataRed/numeric/functions.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mirl {

namespace {

constexpr const char* RowMessage =
    "SSRange row must be 1 or more and range must not exceed 16,384 rows";
constexpr const char* ColumnMessage = "SSRange columns must be between 1 and 256";
constexpr const char* HeightMessage =
    "SSRange height must be 1 or more and range must not exceed 16,384 rows";
constexpr const char* WidthMessage =
    "SSRange width must be 1 or more and range must not exceed 256 columns";
constexpr const char* ReferenceMessage = "SSRange attempt to set to invalid reference";

constexpr const char* InvalidReference = "#VALUE";

// A block of `count` cells from `first` stays within a sheet of `size` cells.
bool fitsSheet(int64_t first, int64_t count, int64_t size) {
    return first >= 1 && count >= 1 && first + count - 1 <= size;
}

// Column letters of a 1-based column of at most 256: "A" for 1, "Z" for 26, "AA" for 27.
std::string columnLetters(int64_t column) {
    const int64_t q = (column - 1) / 26;
    const int64_t r = (column - 1) % 26;
    std::string letters;
    if (q != 0)
        letters += char(64 + q);
    letters += char(65 + r);
    return letters;
}

std::string cellText(int64_t row, int64_t column, bool rowAbsolute, bool columnAbsolute) {
    std::string text = columnAbsolute ? "$" : "";
    text += columnLetters(column);
    if (rowAbsolute)
        text += '$';
    return text + std::to_string(row);
}

struct Cell {
    LONG row = 0;
    LONG column = 0;
};

bool isDigits(std::string_view text) {
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// One or two letters, without regard to case: A = 1, AA = 27, IV = 256, ZZ = 702.
std::optional<LONG> columnOfLetters(std::string_view letters) {
    if (letters.empty() || letters.size() > 2)
        return std::nullopt;
    LONG column = 0;
    for (const char c : letters) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return std::nullopt;
        column = column * 26 + (std::toupper(static_cast<unsigned char>(c)) - 64);
    }
    return column;
}

// One cell such as "B2", "$B$2" or "b$2"; the "$" markers are ignored.
std::optional<Cell> ParseCell(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    if (text.front() == '$')
        text.remove_prefix(1);
    std::string_view letters;
    std::string_view digits;
    if (const auto dollar = text.find('$'); dollar != std::string_view::npos) {
        letters = text.substr(0, dollar);
        digits = text.substr(dollar + 1);
    } else {
        const auto firstDigit = text.find_first_of("0123456789");
        if (firstDigit == std::string_view::npos)
            return std::nullopt;
        letters = text.substr(0, firstDigit);
        digits = text.substr(firstDigit);
    }
    const auto column = columnOfLetters(letters);
    if (!column || !isDigits(digits))
        return std::nullopt;
    return Cell{numeric::atol(std::string(digits).c_str()), *column};
}

// The cell texts of a reference, split at runs of ":".
std::vector<std::string_view> cellTokens(std::string_view reference) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (start < reference.size()) {
        const auto end = std::min(reference.find(':', start), reference.size());
        if (end > start)
            tokens.push_back(reference.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

struct Block {
    Cell first;
    LONG height = 1;
    LONG width = 1;
    std::string worksheet;
};

std::optional<Block> parseReference(std::string_view text) {
    Block block;
    if (const auto bang = text.rfind('!'); bang != std::string_view::npos && bang != 0) {
        block.worksheet = std::string(text.substr(0, bang));
        text.remove_prefix(bang + 1);
    }
    if (!text.empty() && text.front() == ':')
        return std::nullopt;
    const auto tokens = cellTokens(text);
    if (tokens.empty() || tokens.size() > 2)
        return std::nullopt;
    const auto first = ParseCell(tokens.front());
    const auto last = ParseCell(tokens.back());
    if (!first || !last || last->row < first->row || last->column < first->column)
        return std::nullopt;
    block.first = *first;
    block.height = LONG(int64_t(last->row) - first->row + 1);
    block.width = LONG(int64_t(last->column) - first->column + 1);
    return block;
}

} // namespace

std::string MakeReference(LONG row, LONG column, LONG rowOffset, LONG columnOffset, LONG height,
                          LONG width, bool rowAbsolute, bool columnAbsolute) {
    const int64_t r = int64_t(row) + rowOffset;
    const int64_t c = int64_t(column) + columnOffset;
    // The whole block, its last cell included, must lie on the sheet.
    if (!fitsSheet(r, height, SSMaxRows) || !fitsSheet(c, width, SSMaxColumns))
        return InvalidReference;
    std::string text = cellText(r, c, rowAbsolute, columnAbsolute);
    if (height > 1 || width > 1)
        text += ':' + cellText(r + height - 1, c + width - 1, rowAbsolute, columnAbsolute);
    return text;
}

std::string TSSRangeImpl::reference(bool absolute) const {
    const std::string text =
        MakeReference(m_Row, m_Col, 0, 0, m_Height, m_Width, absolute, absolute);
    const std::string worksheet = com::toUtf8(m_Worksheet.get());
    return worksheet.empty() ? text : worksheet + "!" + text;
}

HRESULT TSSRangeImpl::get_Row(LONG* pVal) {
    return getValue(pVal, m_Row);
}
HRESULT TSSRangeImpl::put_Row(LONG newVal) {
    if (!fitsSheet(newVal, m_Height, SSMaxRows))
        return error(RowMessage);
    return putValue(m_Row, newVal);
}

HRESULT TSSRangeImpl::get_Col(LONG* pVal) {
    return getValue(pVal, m_Col);
}
HRESULT TSSRangeImpl::put_Col(LONG newVal) {
    if (newVal < 1 || newVal > SSMaxColumns)
        return error(ColumnMessage);
    return putValue(m_Col, newVal);
}

HRESULT TSSRangeImpl::get_Height(LONG* pVal) {
    return getValue(pVal, m_Height);
}
HRESULT TSSRangeImpl::put_Height(LONG newVal) {
    if (newVal < 1 || !fitsSheet(m_Row, newVal, SSMaxRows))
        return error(HeightMessage);
    return putValue(m_Height, newVal);
}

HRESULT TSSRangeImpl::get_Width(LONG* pVal) {
    return getValue(pVal, m_Width);
}
HRESULT TSSRangeImpl::put_Width(LONG newVal) {
    if (newVal < 1 || !fitsSheet(m_Col, newVal, SSMaxColumns))
        return error(WidthMessage);
    return putValue(m_Width, newVal);
}

HRESULT TSSRangeImpl::get_WorksheetRef(BSTR* pVal) {
    return getText(pVal, m_Worksheet);
}
HRESULT TSSRangeImpl::put_WorksheetRef(BSTR newVal) {
    return putText(m_Worksheet, newVal);
}

HRESULT TSSRangeImpl::get_RelReference(BSTR* pVal) {
    return guarded([&] { return getText(pVal, com::Bstr(reference(false))); });
}

HRESULT TSSRangeImpl::get_AbsReference(BSTR* pVal) {
    return guarded([&] { return getText(pVal, com::Bstr(reference(true))); });
}
HRESULT TSSRangeImpl::put_AbsReference(BSTR newVal) {
    return guarded([&] {
        const auto block = parseReference(com::toUtf8(newVal));
        if (!block)
            return error(ReferenceMessage);
        m_Row = block->first.row;
        m_Col = block->first.column;
        m_Height = block->height;
        m_Width = block->width;
        m_Worksheet = com::Bstr(block->worksheet);
        return S_OK;
    });
}

HRESULT TSSRangeImpl::Offset(LONG Row, LONG Col, LONG Rowoffset, LONG Coloffset, LONG Height,
                             LONG Width, VARIANT_BOOL RowAbs, VARIANT_BOOL ColAbs, BSTR* pVal) {
    return guarded([&] {
        const std::string text = MakeReference(Row, Col, Rowoffset, Coloffset, Height, Width,
                                               RowAbs != VARIANT_FALSE, ColAbs != VARIANT_FALSE);
        return getText(pVal, com::Bstr(text));
    });
}

} // namespace mirl
