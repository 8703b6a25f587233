// How the engine's field types are kept in SQLite and how values cross over: declared column
// types ("TEXT(255)", "BIT", ...), conversion of an assigned value to a field's type, binding
// and reading of values, dates as "yyyy-mm-dd hh:mm:ss" texts, and DEFAULT literals.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/detail/Statement.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dao::detail {

// The declared SQLite column type of a field type (size for Text and Binary).
std::string declaredType(int16_t type, int32_t size);
// The field type and size of a declared column type; any declaration SQLite accepts maps to the
// nearest field type by its affinity.
void typeFromDeclared(std::string_view declared, int16_t& type, int32_t& size);
bool isKnownType(int16_t type);
bool isTextType(int16_t type);   // Text and Memo
bool isBinaryType(int16_t type); // Binary and LongBinary
// The engine's Size of a field: the fixed width of numbers, the length of Text and Binary.
int32_t fieldSize(int16_t type, int32_t declaredSize);

// Converts a value assigned to a field into the field's type. Empty and Null give Null. Text that
// is no number fails with "Data type conversion error."; a number out of the field's range with
// "Numeric field overflow.": Byte 0 to 255, Integer and Long their widths, Currency its 64 bits
// of ten-thousandths, Single its finite range, a date 1 January 100 to 31 December 9999, and
// no field an infinity or NaN. Binary fields take a packed text (a BSTR of any byte length) or
// an array of bytes and keep the bytes exactly.
com::Variant coerce(const VARIANT& value, int16_t type);

// Binds a value (already converted to the type) for a field of the type; type 0 binds by the
// value's own type, refusing an infinity, NaN or a date out of range as coerce does.
void bindValue(Statement& statement, int index, const VARIANT& value, int16_t type);
// Reads a column as a value of the field type; type 0 reads by the stored value's class.
// A Boolean column is never Null. A stored value that does not fit a numeric or date field (the
// file may have been written by another program) fails as coerce does, and a text or bytes
// that are no number or date with "Data type conversion error.".
com::Variant readValue(const Statement& statement, int column, int16_t type);
// Reads into `out` (which holds nothing owned) the value readValue gives for the commonest cells:
// a Null, a whole number of a Long or Yes/No field, a real of a Double field, a text of a text
// field, each stored as such and within its field's range (storedAsIs, in StatementCell.h). False,
// leaving `out` as it was, for every other cell. Takes the cell from the statement once (a text
// then reads its bytes).
bool readStoredAsIs(const Statement& statement, int column, int16_t type, VARIANT& out);

// What a statement may not store in a field of the type, as SQL conditions over an expression
// of the value (for the engine's triggers): a value that reading it as the type would refuse
// with "Data type conversion error." (a text or bytes in a number field, a text that is no date)
// and one that reading it would refuse with "Numeric field overflow." (out of the range coerce
// keeps, rounded as coerce rounds). Empty for the types that take any value.
struct StoredValueCheck {
    int32_t error;
    std::string condition;
};
std::vector<StoredValueCheck> storedValueChecks(const std::string& value, int16_t type);

// Dates: OLE date serials as sortable texts, to the millisecond; a serial out of the engine's
// range fails with "Numeric field overflow.".
std::string dateText(double oleDate);
bool parseDateText(std::string_view text, double& oleDate);

// The SQLite literal of a (converted) value, for DEFAULT clauses; "NULL" for Null.
std::string sqlLiteral(const VARIANT& value, int16_t type);
// The value of a DEFAULT literal as written by sqlLiteral; Empty for none.
com::Variant parseSqlLiteral(std::string_view literal, int16_t type);

// A BSTR holding exactly these bytes, and the bytes of a BSTR.
com::Variant bytesVariant(std::span<const uint8_t> bytes);
std::vector<uint8_t> bstrBytes(BSTR b);
std::string utf8Of(const VARIANT& value); // of a BSTR value

} // namespace dao::detail
