// The value a cell holds or a formula yields: nothing, a number, a text, a logical or one of the
// spreadsheet errors, and the failure the workbook raises for a refused operation.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <variant>

namespace sheet {

enum class CellError { Div0, Ref, Name, Value, Num };

using Value = std::variant<std::monostate, double, std::string, bool, CellError>;

// The longest text a formula yields, in characters, as in spreadsheets: a longer one is #VALUE!.
inline constexpr std::size_t MaxTextLength = 32767;

// The characters of a UTF-8 text (its bytes that begin one).
std::size_t TextLength(const std::string& text);

// "#DIV/0!", "#REF!", "#NAME?", "#VALUE!", "#NUM!".
const char* ErrorText(CellError error);

// A number as the General format shows it: up to 15 significant digits, no exponent between
// 1e-9 and 1e15, a point as decimal separator.
std::string GeneralText(double number);

// The text of a value as a formula sees it when joining texts with "&".
std::string ValueText(const Value& value);

// A refused workbook operation: a write to a locked cell of a protected sheet, a row or column
// outside the sheet, a malformed formula or file.
class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sheet
