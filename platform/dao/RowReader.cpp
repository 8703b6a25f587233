#include "platform/dao/RowReader.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Cursor.h"
#include "platform/dao/detail/Sql.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/StatementCell.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"
#include "platform/vb/Conversions.h"

#include <cstdint>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace dao {

namespace {

// Eight bytes at a time: a byte of 0x80 or above has its top bit set.
bool isAscii(std::string_view text) {
    constexpr uint64_t topBits = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & topBits)
            return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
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
    m_types.reserve(m_columns.size());
    for (const detail::Column& c : m_columns)
        m_types.push_back(c.info.type);
    m_texts.resize(m_columns.size());
}

RowReader::~RowReader() = default;

bool RowReader::next() {
    if (m_started && m_row)
        m_row = m_statement->step();
    m_started = true;
    m_current = m_row;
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
    if (!m_current)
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
        return detail::readValue(*m_statement, static_cast<int>(column), m_types[column]);
    } catch (const Error& e) {
        // As a recordset raises a stored value that does not fit its field.
        throw Error(e.number());
    }
}

// The values stored as they read take these roads, inline; every other value takes the
// field's value and its conversion, out of the way.

inline bool RowReader::storedLong(std::size_t column, int32_t& out) const {
    if (m_types[column] != dbLong)
        return false;
    const detail::Statement::Cell& stored = cell(column);
    if (!detail::storedAsIs(stored, dbLong))
        return false;
    out = static_cast<int32_t>(stored.integer());
    return true;
}

inline bool RowReader::storedDouble(std::size_t column, double& out) const {
    if (m_types[column] != dbDouble)
        return false;
    const detail::Statement::Cell& stored = cell(column);
    if (!detail::storedAsIs(stored, dbDouble))
        return false;
    out = stored.real();
    return true;
}

bool RowReader::isNull(std::size_t column) const {
    const detail::Statement::Cell& stored = cell(column);
    const int16_t type = m_types[column];
    if (stored.type() == SQLITE_NULL)
        return type != dbBoolean;
    if (detail::storedAsIs(stored, type))
        return false;
    return convertedIsNull(column);
}

bool RowReader::tryLong(std::size_t column, int32_t& out) const {
    return storedLong(column, out) || convertedLong(column, out);
}

bool RowReader::tryDouble(std::size_t column, double& out) const {
    return storedDouble(column, out) || convertedDouble(column, out);
}

int32_t RowReader::toLong(std::size_t column) const {
    int32_t out = 0;
    if (storedLong(column, out))
        return out;
    return vb::CLng(value(column));
}

double RowReader::toDouble(std::size_t column) const {
    double out = 0.0;
    if (storedDouble(column, out))
        return out;
    return vb::CDbl(value(column));
}

std::string RowReader::toText(std::size_t column) const {
    return std::string(textView(column));
}

std::string_view RowReader::textView(std::size_t column) const {
    const int16_t type = m_types[column];
    if (type == dbText || type == dbMemo) {
        const detail::Statement::Cell& stored = cell(column);
        if (stored.type() == SQLITE_TEXT) {
            const std::string_view text = stored.text();
            if (isAscii(text))
                return text;
        }
    }
    return convertedText(column);
}

[[gnu::noinline]] bool RowReader::convertedIsNull(std::size_t column) const {
    return value(column).vt == VT_NULL;
}

[[gnu::noinline]] bool RowReader::convertedLong(std::size_t column, int32_t& out) const {
    const com::Variant v = value(column);
    return tryConvert(out, [&] { return vb::CLng(v); });
}

[[gnu::noinline]] bool RowReader::convertedDouble(std::size_t column, double& out) const {
    const com::Variant v = value(column);
    return tryConvert(out, [&] { return vb::CDbl(v); });
}

[[gnu::noinline]] std::string_view RowReader::convertedText(std::size_t column) const {
    std::string& converted = m_texts[column];
    converted = vb::CStr(value(column));
    return converted;
}

} // namespace dao
