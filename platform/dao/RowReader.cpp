#include "platform/dao/RowReader.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Cursor.h"
#include "platform/dao/detail/Sql.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"
#include "platform/vb/Conversions.h"

#include <sqlite3.h>
#include <string>

namespace dao {

namespace {

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Runs a conversion; false where it refuses the value.
template <typename T, typename Convert> bool tryConvert(T& out, Convert convert) {
    try {
        out = convert();
        return true;
    } catch (const com::Error&) {
        return false;
    }
}

} // namespace

RowReader::RowReader(Database& db, const std::string& sql) : m_connection(db.connection()) {
    m_connection->checkOpen();
    const JetTranslation t = detail::translate(*m_connection, sql);
    if (t.kind != JetTranslation::Kind::Select)
        throw Error(errInvalidOperation);
    if (!t.parameters.empty())
        throw Error(errTooFewParameters, std::to_string(t.parameters.size()));
    m_statement = std::make_unique<detail::Statement>(*m_connection, t.sql);
    // Described after the first step, as a recordset's columns are: a kept statement is
    // compiled again there when the layout changed since.
    m_row = m_statement->step();
    m_columns = detail::describeColumns(*m_connection, *m_statement, 0, nullptr);
}

RowReader::~RowReader() = default;

bool RowReader::next() {
    if (m_started && m_row)
        m_row = m_statement->step();
    m_started = true;
    m_cellColumn = detail::Columns::none;
    return m_row;
}

std::size_t RowReader::column(std::string_view name) const {
    const std::size_t c = m_columns.find(name);
    if (c == detail::Columns::none)
        throw Error(errItemNotFound);
    return c;
}

inline void RowReader::checkRow() const {
    if (!m_started || !m_row)
        throw Error(errNoCurrentRecord);
}

inline const detail::Statement::Cell& RowReader::cell(std::size_t column) const {
    checkRow();
    if (column != m_cellColumn) {
        m_cell = m_statement->cell(static_cast<int>(column));
        m_cellColumn = column;
    }
    return m_cell;
}

com::Variant RowReader::value(std::size_t column) const {
    checkRow();
    try {
        return detail::readValue(*m_statement, static_cast<int>(column),
                                 m_columns[column].info.type);
    } catch (const Error& e) {
        // As a recordset raises a stored value that does not fit its field.
        throw Error(e.number());
    }
}

bool RowReader::isNull(std::size_t column) const {
    const detail::Statement::Cell& stored = cell(column);
    const int16_t type = m_columns[column].info.type;
    if (stored.type() == SQLITE_NULL)
        return type != dbBoolean;
    if (detail::storedAsIs(stored, type))
        return false;
    return value(column).vt == VT_NULL;
}

bool RowReader::tryLong(std::size_t column, int32_t& out) const {
    if (m_columns[column].info.type == dbLong) {
        const detail::Statement::Cell& stored = cell(column);
        if (detail::storedAsIs(stored, dbLong)) {
            out = static_cast<int32_t>(stored.integer());
            return true;
        }
    }
    const com::Variant v = value(column);
    return tryConvert(out, [&] { return vb::CLng(v); });
}

bool RowReader::tryDouble(std::size_t column, double& out) const {
    if (m_columns[column].info.type == dbDouble) {
        const detail::Statement::Cell& stored = cell(column);
        if (detail::storedAsIs(stored, dbDouble)) {
            out = stored.real();
            return true;
        }
    }
    const com::Variant v = value(column);
    return tryConvert(out, [&] { return vb::CDbl(v); });
}

int32_t RowReader::toLong(std::size_t column) const {
    int32_t out = 0;
    if (!tryLong(column, out))
        return vb::CLng(value(column));
    return out;
}

double RowReader::toDouble(std::size_t column) const {
    double out = 0.0;
    if (!tryDouble(column, out))
        return vb::CDbl(value(column));
    return out;
}

std::string RowReader::toText(std::size_t column) const {
    const int16_t type = m_columns[column].info.type;
    if (type == dbText || type == dbMemo) {
        const detail::Statement::Cell& stored = cell(column);
        if (stored.type() == SQLITE_TEXT) {
            const std::string_view text = stored.text();
            if (isAscii(text))
                return std::string(text);
        }
    }
    return vb::CStr(value(column));
}

} // namespace dao
