// The criterion of a recordset's Find: a Jet expression over the recordset's columns, translated
// once into an SQLite expression whose column names are bound parameters. A row is tested by
// binding its values, so no value ever enters the statement's text.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/detail/Cursor.h"
#include "platform/dao/detail/Statement.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace dao::detail {

class Connection;

class Criterion {
public:
    // Raises the translator's errors, "Syntax error ..." (3075) for a text that is no single
    // expression, and 3070 for a name that is no column of the recordset.
    Criterion(Connection& connection, const std::vector<Column>& columns, std::string text);

    const std::string& text() const { return m_text; }
    // Whether the row meets the criterion: a Null result does not; an unreadable value of a
    // column it names raises that value's error.
    bool matches(const std::vector<com::Variant>& values);

private:
    // Statement parameter index, recordset column and its type.
    struct Binding {
        int index;
        std::size_t column;
        int16_t type;
    };

    std::string m_text;
    std::vector<Binding> m_bindings; // filled while the statement is made
    Statement m_statement;
};

} // namespace dao::detail
