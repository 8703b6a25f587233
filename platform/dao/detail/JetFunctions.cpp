// The SQL functions that translated Jet statements call for the operators SQLite lacks or
// reads differently: integer division "\", "Mod" and the text concatenation "&".
#include "platform/dao/detail/Connection.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <string>

namespace dao::detail {

namespace {

// The operand of "\" and "Mod": a number rounded to a whole one, halves to even, as VB rounds.
bool wholeOperand(sqlite3_value* value, int64_t& out) {
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
        out = sqlite3_value_int64(value);
        return true;
    case SQLITE_FLOAT: {
        const double d = vb::roundHalfEven(sqlite3_value_double(value));
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    default:
        return false;
    }
}

bool anyNull(sqlite3_value** argv) {
    return sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL;
}

void integerOperation(sqlite3_context* context, sqlite3_value** argv, bool remainder) {
    if (anyNull(argv)) {
        sqlite3_result_null(context);
        return;
    }
    int64_t a = 0;
    int64_t b = 0;
    if (!wholeOperand(argv[0], a) || !wholeOperand(argv[1], b)) {
        sqlite3_result_error(context, "dao:3464:", -1);
        return;
    }
    if (b == 0) {
        sqlite3_result_error(context, "dao:11:", -1);
        return;
    }
    if (a == std::numeric_limits<int64_t>::min() && b == -1) {
        sqlite3_result_error(context, "dao:6:", -1);
        return;
    }
    sqlite3_result_int64(context, remainder ? a % b : a / b);
}

void intDiv(sqlite3_context* context, int, sqlite3_value** argv) {
    integerOperation(context, argv, false);
}

void mod(sqlite3_context* context, int, sqlite3_value** argv) {
    integerOperation(context, argv, true);
}

// The text of an operand of "&": numbers as VB writes them, Null as the empty text.
std::string concatOperand(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return vb::CStr(sqlite3_value_double(value));
    default: {
        const auto* text = sqlite3_value_text(value);
        return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_value_bytes(value))
                    : std::string();
    }
    }
}

// Null & Null is Null; otherwise a Null operand counts as the empty text.
void concat(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL && sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::string text = concatOperand(argv[0]) + concatOperand(argv[1]);
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

void registerJetFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "jet_intdiv", 2, flags, nullptr, intDiv, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "jet_mod", 2, flags, nullptr, mod, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_concat", 2, flags, nullptr, concat, nullptr, nullptr,
                               nullptr);
}

} // namespace dao::detail
