#include "platform/dao/detail/Statement.h"

#include "platform/dao/detail/Connection.h"

#include <cassert>
#include <sqlite3.h>
#include <utility>

namespace dao::detail {

namespace {

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

} // namespace

Statement::Statement(Connection& connection, std::string_view sql)
    : m_connection(&connection), m_sql(sql) {
    connection.checkOpen();
    if ((m_stmt = connection.takePrepared(m_sql)))
        return;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), m_sql.data(),
                                      static_cast<int>(m_sql.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        connection.fail(rc, m_sql);
}

Statement::Statement(Statement&& other) noexcept
    : m_connection(other.m_connection), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_sql(std::move(other.m_sql)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (m_stmt)
            m_connection->keepPrepared(std::move(m_sql), std::exchange(m_stmt, nullptr));
        m_connection = other.m_connection;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
    }
    return *this;
}

Statement::~Statement() {
    if (m_stmt)
        m_connection->keepPrepared(std::move(m_sql), m_stmt);
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        m_connection->fail(rc, m_sql);
}

bool Statement::step() {
    if (!m_connection->isOpen())
        m_connection->checkOpen();
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own error code carries the extended code of the failure.
    const int code = sqlite3_extended_errcode(m_connection->handle());
    sqlite3_reset(m_stmt);
    m_connection->fail(code == SQLITE_OK ? rc : code, m_sql);
}

void Statement::reset() {
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::parameterCount() const {
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

int Statement::parameterIndex(const std::string& name) const {
    return m_stmt ? sqlite3_bind_parameter_index(m_stmt, name.c_str()) : 0;
}

void Statement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
}
void Statement::bindInt(int index, int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
}
void Statement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value));
}
void Statement::bindText(int index, std::string_view value) {
    check(sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}
void Statement::bindBlob(int index, std::span<const uint8_t> value) {
    static const uint8_t none = 0;
    check(sqlite3_bind_blob64(m_stmt, index, value.empty() ? &none : value.data(), value.size(),
                              SQLITE_TRANSIENT));
}

int Statement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

std::string_view Statement::Cell::text() const {
    assert(m_type == SQLITE_TEXT);
    if (m_type != SQLITE_TEXT)
        return {};
    const auto* data = sqlite3_column_text(m_stmt, m_column);
    if (!data)
        return {};
    // The text is UTF-8 now: its length is read from the cell without converting it again.
    return {reinterpret_cast<const char*>(data), std::size_t(sqlite3_value_bytes(m_value))};
}

int Statement::columnType(int column) const {
    return sqlite3_column_type(m_stmt, column);
}
int64_t Statement::columnInt(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}
double Statement::columnDouble(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

std::string Statement::columnText(int column) const {
    const auto* data = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

std::string_view Statement::columnTextView(int column) const {
    const auto* data = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string_view(reinterpret_cast<const char*>(data), std::size_t(size))
                : std::string_view();
}

std::span<const uint8_t> Statement::columnBlob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>();
}

std::string Statement::columnName(int column) const {
    return text(sqlite3_column_name(m_stmt, column));
}
std::string Statement::columnDeclaredType(int column) const {
    return text(sqlite3_column_decltype(m_stmt, column));
}
std::string Statement::columnTable(int column) const {
    return text(sqlite3_column_table_name(m_stmt, column));
}
std::string Statement::columnOrigin(int column) const {
    return text(sqlite3_column_origin_name(m_stmt, column));
}

bool Statement::isReadOnly() const {
    return !m_stmt || sqlite3_stmt_readonly(m_stmt) != 0;
}

} // namespace dao::detail
