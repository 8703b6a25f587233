#include "platform/dao/QueryDef.h"

#include "platform/dao/Error.h"
#include "platform/dao/Parameter.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Sql.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Values.h"

#include <utility>

namespace dao {

namespace {

class QueryParameters : public detail::ItemList<Parameter> {
public:
    explicit QueryParameters(std::shared_ptr<QueryDef> query) : m_query(std::move(query)) {}
    std::vector<std::shared_ptr<Parameter>> items() override {
        std::vector<std::shared_ptr<Parameter>> out;
        for (std::size_t i = 0; i < m_query->translation().parameters.size(); ++i)
            out.push_back(std::make_shared<Parameter>(m_query, i));
        return out;
    }

private:
    std::shared_ptr<QueryDef> m_query;
};

} // namespace

QueryDef::QueryDef(std::shared_ptr<detail::Connection> connection, std::string name,
                   std::string sql, bool stored)
    : m_connection(std::move(connection)), m_name(std::move(name)), m_sql(std::move(sql)),
      m_stored(stored) {}

QueryDef::~QueryDef() = default;

void QueryDef::SetSQL(const std::string& sql) {
    m_connection->checkOpen();
    JetTranslation translated = detail::translate(*m_connection, sql);
    if (m_stored)
        detail::Catalog(*m_connection).putQuery(m_name, sql);
    m_sql = sql;
    m_translation = std::move(translated);
    m_values.assign(m_translation->parameters.size(), com::Variant());
    m_executed.reset();
    m_statement.reset();
}

const JetTranslation& QueryDef::translation() {
    if (!m_translation) {
        m_translation = detail::translate(*m_connection, m_sql);
        m_values.assign(m_translation->parameters.size(), com::Variant());
    }
    return *m_translation;
}

dao::Parameters QueryDef::Parameters() {
    m_connection->checkOpen();
    translation();
    return dao::Parameters(std::make_shared<QueryParameters>(shared_from_this()));
}

com::Variant QueryDef::value(std::size_t index) {
    translation();
    return index < m_values.size() ? m_values[index] : com::Variant();
}

void QueryDef::setValue(std::size_t index, const VARIANT& value) {
    const auto& t = translation();
    if (index >= m_values.size())
        throw Error(errItemNotFound);
    const int16_t type = t.parameters[index].type;
    // A Null stays Null; Empty counts as a value not given.
    m_values[index] = detail::isKnownType(type) && value.vt != VT_NULL && value.vt != VT_EMPTY
                          ? detail::coerce(value, type)
                          : com::Variant(value);
}

void QueryDef::Execute(int32_t /*options*/) {
    m_connection->checkOpen();
    const auto& t = translation();
    if (t.kind == JetTranslation::Kind::Select)
        throw Error(errCannotExecuteSelect);
    std::size_t unset = 0;
    for (const auto& v : m_values)
        unset += v.vt == VT_EMPTY ? 1 : 0;
    if (unset)
        throw Error(errTooFewParameters, std::to_string(unset));
    if (!m_executed)
        m_executed = std::make_unique<detail::ExecutedSql>(detail::executedSql(*m_connection, t));
    if (detail::selectsNoRow(*m_connection, *m_executed, t, m_values)) {
        m_recordsAffected = 0;
        m_connection->recordsAffected = 0;
        return;
    }
    if (!m_statement)
        m_statement = std::make_unique<detail::Statement>(*m_connection, m_executed->sql);
    m_statement->reset();
    detail::bindParameters(*m_statement, t, m_values);
    m_statement->step();
    m_statement->reset();
    m_recordsAffected = static_cast<int32_t>(m_connection->changes());
    m_connection->recordsAffected = m_recordsAffected;
}

std::shared_ptr<Recordset> QueryDef::OpenRecordset(int32_t type, int32_t options) {
    m_connection->checkOpen();
    return Recordset::openQuery(m_connection, m_name, translation(), m_values, type, options);
}

} // namespace dao
