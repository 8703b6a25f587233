// A query definition: a Jet statement with its parameters, stored in the database under its
// name or, made with the empty name, held only by its creator. Execute runs an action
// statement; OpenRecordset opens a SELECT. The translated statement is prepared once and run
// again with new parameter values.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"
#include "platform/dao/JetSql.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dao {

namespace detail {
class Connection;
class Statement;
struct ExecutedSql;
} // namespace detail

class Parameter;
class Recordset;

class QueryDef : public std::enable_shared_from_this<QueryDef> {
public:
    QueryDef(std::shared_ptr<detail::Connection> connection, std::string name, std::string sql,
             bool stored);
    ~QueryDef();

    const std::string& Name() const { return m_name; }
    const std::string& SQL() const { return m_sql; }
    void SetSQL(const std::string& sql);
    dao::Parameters Parameters();
    void Execute(int32_t options = 0);
    std::shared_ptr<Recordset> OpenRecordset(int32_t type = 0, int32_t options = 0);
    int32_t RecordsAffected() const { return m_recordsAffected; }
    void Close() {}

    // Used by Parameter.
    const JetTranslation& translation();
    com::Variant value(std::size_t index);
    void setValue(std::size_t index, const VARIANT& value);

private:
    std::shared_ptr<detail::Connection> m_connection;
    std::string m_name;
    std::string m_sql;
    bool m_stored;
    std::optional<JetTranslation> m_translation;
    std::vector<com::Variant> m_values;
    std::unique_ptr<detail::ExecutedSql> m_executed; // with m_statement, of the current text
    std::unique_ptr<detail::Statement> m_statement;
    int32_t m_recordsAffected = 0;
};

} // namespace dao
