/*
 * Turns a Jet criterion into one SQLite SELECT of a single parenthesised expression and tests rows
 * against it. The constructor has the text translated, checks that the result is still one
 * expression, and records which column feeds each parameter. Each call to matches then rebinds
 * those parameters from a row's values and steps the same prepared statement, so the row's values
 * must be in the order of the columns given at construction.
 */
#include "platform/dao/detail/Criterion.h"

#include "platform/dao/Error.h"
#include "platform/dao/detail/Sql.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"

#include <cctype>
#include <optional>
#include <sqlite3.h>

namespace dao::detail {

namespace {

const std::string selectPrefix = "SELECT ";

// The end of a quoted name or literal that opens at `i`, or `i` itself when none opens there.
std::size_t skipQuoted(const std::string& sql, std::size_t i) {
    const char open = sql[i];
    const char close = open == '[' ? ']' : open;
    if (open != '\'' && open != '"' && open != '`' && open != '[')
        return i;
    for (std::size_t j = i + 1; j < sql.size(); ++j) {
        if (sql[j] != close)
            continue;
        // Only quotes double: 'it''s' is one literal, while a bracketed name ends at its first ].
        if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
            ++j; // a doubled quote stands for itself
            continue;
        }
        return j;
    }
    // An unclosed quote runs to the end of the text, so the caller copies the rest unexamined.
    return sql.size() - 1;
}

// The translated "SELECT (expression)" checked to hold one parenthesised expression, with its
// parameters compared without regard to case as Jet compares texts.
std::string expressionOf(const std::string& sql, const std::string& criterion) {
    const auto fail = [&] {
        return Error(errSyntax, "Syntax error (missing operator)", criterion);
    };
    if (sql.rfind(selectPrefix, 0) != 0 || sql.size() <= selectPrefix.size() ||
        sql[selectPrefix.size()] != '(' || sql.back() != ')')
        throw fail();
    std::string out;
    int depth = 0;
    for (std::size_t i = selectPrefix.size(); i < sql.size(); ++i) {
        const std::size_t end = skipQuoted(sql, i);
        if (end != i) {
            out.append(sql, i, end - i + 1);
            i = end;
            continue;
        }
        const char c = sql[i];
        // The outer parenthesis may close only at the last character. A criterion "1) OR (2" would
        // arrive as "(1) OR (2)", where depth falls to 0 after the 1, and is refused.
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0 && i + 1 != sql.size())
            throw fail();
        if (c == ':' && i + 2 < sql.size() && sql[i + 1] == 'p' &&
            std::isdigit(static_cast<unsigned char>(sql[i + 2]))) {
            std::size_t j = i + 2;
            while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])))
                ++j;
            // For example, :p12 becomes (:p12 COLLATE NOCASE); i then stops on the last digit
            // because the loop advances it.
            out += "(" + sql.substr(i, j - i) + " COLLATE NOCASE)";
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

std::optional<std::size_t> columnNamed(const std::vector<Column>& columns,
                                       const std::string& name) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (equalsNoCase(columns[c].name, name))
            return c;
    }
    return std::nullopt;
}

Statement prepare(Connection& connection, const std::string& criterion,
                  JetTranslation& translation) {
    translation = translate(connection, selectPrefix + "(" + criterion + ")");
    if (translation.kind != JetTranslation::Kind::Select)
        throw Error(errSyntax, "Syntax error (missing operator)", criterion);
    Statement statement(connection, selectPrefix + expressionOf(translation.sql, criterion));
    if (!statement.isReadOnly() || statement.columnCount() != 1)
        throw Error(errSyntax, "Syntax error (missing operator)", criterion);
    return statement;
}

} // namespace

// The members are initialised in the order they are declared, so m_text and m_bindings must stay
// ahead of m_statement, whose initialiser reads the one and fills the other.
Criterion::Criterion(Connection& connection, const std::vector<Column>& columns, std::string text)
    : m_text(std::move(text)), m_statement([&] {
          JetTranslation translation;
          Statement s = prepare(connection, m_text, translation);
          for (const auto& p : translation.parameters) {
              const auto column = columnNamed(columns, p.name);
              if (!column)
                  throw Error(errUnknownName, p.name);
              m_bindings.push_back(
                  {s.parameterIndex(p.placeholder), *column, columns[*column].info.type});
          }
          return s;
      }()) {}

bool Criterion::matches(const std::vector<com::Variant>& values) {
    // SQLite refuses to bind to a statement that has been stepped, so the previous row's run is
    // reset first.
    m_statement.reset();
    for (const Binding& b : m_bindings) {
        const com::Variant& value = values[b.column];
        if (value.vt == VT_ERROR)
            throw Error(static_cast<int32_t>(value.scode));
        if (b.index > 0)
            bindValue(m_statement, b.index, value, b.type);
    }
    if (!m_statement.step())
        return false;
    // Any nonzero number matches, -1 as well as 1; Null, text and blob results do not.
    switch (m_statement.columnType(0)) {
    case SQLITE_INTEGER:
        return m_statement.columnInt(0) != 0;
    case SQLITE_FLOAT:
        return m_statement.columnDouble(0) != 0.0;
    default:
        return false;
    }
}

} // namespace dao::detail
