#include "platform/dao/Database.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/Property.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Relation.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Sql.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Text.h"

#include <utility>

namespace dao {

namespace {

using detail::Catalog;
using detail::Connection;

class DatabaseTables : public detail::ItemList<TableDef> {
public:
    explicit DatabaseTables(std::shared_ptr<Connection> connection)
        : m_connection(std::move(connection)) {}

    std::vector<std::shared_ptr<TableDef>> items() override {
        m_connection->checkOpen();
        std::vector<std::shared_ptr<TableDef>> out;
        for (const auto& name : Catalog(*m_connection).tableNames())
            out.push_back(std::make_shared<TableDef>(m_connection, name));
        return out;
    }
    // One table by name, without describing the others.
    std::shared_ptr<TableDef> find(std::string_view name) override {
        m_connection->checkOpen();
        const auto table = Catalog(*m_connection).tableName(name);
        return table ? std::make_shared<TableDef>(m_connection, *table) : nullptr;
    }
    void append(const std::shared_ptr<TableDef>& table) override {
        m_connection->checkOpen();
        if (table->isStored())
            throw Error(errAlreadyInCollection);
        if (Catalog::isInternalName(table->Name()))
            throw Error(errInvalidArgument);
        if (Catalog(*m_connection).tableName(table->Name()))
            throw Error(errTableExists, table->Name());
        detail::Transaction transaction(*m_connection);
        table->store(m_connection);
        transaction.commit();
    }
    void remove(const std::string& name) override {
        m_connection->checkOpen();
        detail::Transaction transaction(*m_connection);
        Catalog(*m_connection).dropTable(name);
        transaction.commit();
    }

private:
    std::shared_ptr<Connection> m_connection;
};

class DatabaseQueries : public detail::ItemList<QueryDef> {
public:
    explicit DatabaseQueries(std::shared_ptr<Connection> connection)
        : m_connection(std::move(connection)) {}

    std::vector<std::shared_ptr<QueryDef>> items() override {
        m_connection->checkOpen();
        std::vector<std::shared_ptr<QueryDef>> out;
        for (auto& [name, sql] : Catalog(*m_connection).queries())
            out.push_back(std::make_shared<QueryDef>(m_connection, name, sql, true));
        return out;
    }
    void append(const std::shared_ptr<QueryDef>& query) override {
        m_connection->checkOpen();
        if (query->Name().empty())
            throw Error(errInvalidOperation);
        for (const auto& [name, sql] : Catalog(*m_connection).queries()) {
            if (detail::equalsNoCase(name, query->Name()))
                throw Error(errObjectExists, query->Name());
        }
        Catalog(*m_connection).putQuery(query->Name(), query->SQL());
    }
    void remove(const std::string& name) override {
        m_connection->checkOpen();
        Catalog(*m_connection).deleteQuery(name);
    }

private:
    std::shared_ptr<Connection> m_connection;
};

class DatabaseRelations : public detail::ItemList<Relation> {
public:
    explicit DatabaseRelations(std::shared_ptr<Connection> connection)
        : m_connection(std::move(connection)) {}

    std::vector<std::shared_ptr<Relation>> items() override {
        m_connection->checkOpen();
        std::vector<std::shared_ptr<Relation>> out;
        for (const auto& info : Catalog(*m_connection).relations())
            out.push_back(std::make_shared<Relation>(info));
        return out;
    }
    void append(const std::shared_ptr<Relation>& relation) override {
        m_connection->checkOpen();
        if (relation->isStored())
            throw Error(errAlreadyInCollection);
        detail::Transaction transaction(*m_connection);
        Catalog(*m_connection).createRelation(relation->info());
        transaction.commit();
        relation->markStored();
    }
    void remove(const std::string& name) override {
        m_connection->checkOpen();
        detail::Transaction transaction(*m_connection);
        Catalog(*m_connection).dropRelation(name);
        transaction.commit();
    }

private:
    std::shared_ptr<Connection> m_connection;
};

} // namespace

Database::Database(std::shared_ptr<detail::Connection> connection)
    : m_connection(std::move(connection)) {}

const std::string& Database::Name() const {
    return m_connection->path();
}

bool Database::Updatable() const {
    return !m_connection->readOnly();
}

void Database::Execute(const std::string& sql, int32_t /*options*/) {
    m_connection->checkOpen();
    const JetTranslation t = detail::translate(*m_connection, sql);
    if (t.kind == JetTranslation::Kind::Select)
        throw Error(errCannotExecuteSelect);
    if (!t.parameters.empty())
        throw Error(errTooFewParameters, std::to_string(t.parameters.size()));
    const detail::ExecutedSql executed = detail::executedSql(*m_connection, t);
    if (detail::selectsNoRow(*m_connection, executed, t, {})) {
        m_connection->recordsAffected = 0;
        return;
    }
    detail::Statement s(*m_connection, executed.sql);
    s.step();
    m_connection->recordsAffected = static_cast<int32_t>(m_connection->changes());
}

int32_t Database::RecordsAffected() const {
    return m_connection->recordsAffected;
}

bool Database::HasLayoutMark(const std::string& mark) {
    m_connection->checkOpen();
    return m_connection->hasLayoutMark(mark);
}

void Database::MarkLayout(const std::string& mark) {
    m_connection->checkOpen();
    m_connection->markLayout(mark);
}

bool Database::KeepConditionIndex(const std::string& table, const std::string& name,
                                  const std::string& field, const std::string& condition) {
    m_connection->checkOpen();
    if (m_connection->readOnly())
        return false;
    Catalog catalog(*m_connection);
    const auto stored = catalog.tableName(table);
    if (!stored)
        throw Error(errItemNotFound);
    // The condition as the statements that name it are translated, so that SQLite sees the
    // same expression in both.
    const std::string select = "SELECT * FROM [" + *stored + "] WHERE ";
    const JetTranslation t = detail::translate(*m_connection, select + condition);
    const std::size_t where = t.sql.find(" WHERE ");
    if (t.kind != JetTranslation::Kind::Select || !t.parameters.empty() ||
        where == std::string::npos)
        throw Error(errInvalidOperation);
    return catalog.keepConditionIndex(*stored, name, field, t.sql.substr(where + 7));
}

std::shared_ptr<Recordset> Database::OpenRecordset(const std::string& source, int32_t type,
                                                   int32_t options) {
    m_connection->checkOpen();
    Catalog catalog(*m_connection);
    if (const auto table = catalog.tableName(source)) {
        if (type == 0 || type == dbOpenTable)
            return Recordset::openTable(m_connection, *table, dbOpenTable, options);
        const JetTranslation t = detail::translate(*m_connection, "SELECT * FROM [" + *table + "]");
        return Recordset::openQuery(m_connection, *table, t, {}, type, options);
    }
    if (type == dbOpenTable)
        throw Error(errInvalidOperation);
    for (const auto& [name, sql] : catalog.queries()) {
        if (detail::equalsNoCase(name, source))
            return QueryDef(m_connection, name, sql, true).OpenRecordset(type, options);
    }
    const JetTranslation t = detail::translate(*m_connection, source);
    return Recordset::openQuery(m_connection, source, t, {}, type, options);
}

std::shared_ptr<QueryDef> Database::CreateQueryDef(const std::string& name,
                                                   const std::string& sql) {
    m_connection->checkOpen();
    auto query = std::make_shared<QueryDef>(m_connection, name, "", false);
    if (!sql.empty())
        query->SetSQL(sql);
    if (!name.empty()) {
        QueryDefs().Append(query);
        query = std::make_shared<QueryDef>(m_connection, name, sql, true);
    }
    return query;
}

std::shared_ptr<TableDef> Database::CreateTableDef(const std::string& name) {
    return std::make_shared<TableDef>(name);
}

std::shared_ptr<Relation> Database::CreateRelation(const std::string& name,
                                                   const std::string& table,
                                                   const std::string& foreignTable,
                                                   int32_t attributes) {
    return std::make_shared<Relation>(name, table, foreignTable, attributes);
}

std::shared_ptr<Property> Database::CreateProperty(const std::string& name, int16_t type,
                                                   const VARIANT& value) {
    return std::make_shared<Property>(name, type, value);
}

dao::TableDefs Database::TableDefs() {
    return dao::TableDefs(std::make_shared<DatabaseTables>(m_connection));
}

dao::QueryDefs Database::QueryDefs() {
    return dao::QueryDefs(std::make_shared<DatabaseQueries>(m_connection));
}

dao::Relations Database::Relations() {
    return dao::Relations(std::make_shared<DatabaseRelations>(m_connection));
}

dao::Properties Database::Properties() {
    return dao::Properties(detail::storedProperties(m_connection, "", ""));
}

void Database::BeginTrans() {
    m_connection->beginTrans();
}
void Database::CommitTrans() {
    m_connection->commitTrans();
}
void Database::Rollback() {
    m_connection->rollback();
}
void Database::Close() {
    m_connection->close();
}

} // namespace dao
