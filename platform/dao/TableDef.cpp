#include "platform/dao/TableDef.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"

#include <utility>

namespace dao {

namespace {

// Takes the definition of that name, not yet stored, out of a table's pending list; Jet's
// "item not found" when there is none.
template <typename T>
void erasePending(std::vector<std::shared_ptr<T>>& pending, const std::string& name) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (detail::equalsNoCase((*it)->Name(), name)) {
            pending.erase(it);
            return;
        }
    }
    throw Error(errItemNotFound);
}

constexpr int32_t defaultTextSize = 50;
constexpr int32_t maxTextSize = 255;

void checkNewField(const std::shared_ptr<Field>& field) {
    if (field->isStored())
        throw Error(errAlreadyInCollection);
    if (field->Name().empty())
        throw Error(errInvalidArgument);
    if (!detail::isKnownType(field->info().type))
        throw Error(errInvalidFieldType);
}

class TableFields : public detail::ItemList<Field> {
public:
    TableFields(std::shared_ptr<detail::Connection> connection, std::string table,
                std::shared_ptr<std::vector<std::shared_ptr<Field>>> pending)
        : m_connection(std::move(connection)), m_table(std::move(table)),
          m_pending(std::move(pending)) {}

    std::vector<std::shared_ptr<Field>> items() override {
        if (!m_connection)
            return *m_pending;
        m_connection->checkOpen();
        std::vector<std::shared_ptr<Field>> out;
        for (auto& info : detail::Catalog(*m_connection).table(m_table).fields)
            out.push_back(std::make_shared<Field>(m_connection, m_table, std::move(info)));
        return out;
    }
    // One field by name, without making the others.
    std::shared_ptr<Field> find(std::string_view name) override {
        if (!m_connection)
            return ItemList<Field>::find(name);
        m_connection->checkOpen();
        const detail::TableInfo table = detail::Catalog(*m_connection).table(m_table);
        const detail::FieldInfo* info = table.field(name);
        return info ? std::make_shared<Field>(m_connection, m_table, *info) : nullptr;
    }

    void append(const std::shared_ptr<Field>& field) override {
        checkNewField(field);
        for (const auto& existing : items()) {
            if (detail::equalsNoCase(existing->Name(), field->Name()))
                throw Error(errFieldDefinedTwice);
        }
        if (!m_connection) {
            m_pending->push_back(field);
            return;
        }
        m_connection->checkOpen();
        const detail::FieldInfo stored = detail::storedDefinition(field->info());
        if (stored.autoNumber())
            throw Error(errInvalidOperation); // an AutoNumber key is given when the table is made
        detail::Transaction transaction(*m_connection);
        detail::Catalog catalog(*m_connection);
        catalog.addField(m_table, stored);
        field->attach(m_connection, m_table, *catalog.table(m_table).field(stored.name));
        transaction.commit();
    }

    void remove(const std::string& name) override {
        if (!m_connection) {
            erasePending(*m_pending, name);
            return;
        }
        m_connection->checkOpen();
        detail::Transaction transaction(*m_connection);
        detail::Catalog(*m_connection).dropField(m_table, name);
        transaction.commit();
    }

private:
    std::shared_ptr<detail::Connection> m_connection;
    std::string m_table;
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_pending;
};

class TableIndexes : public detail::ItemList<Index> {
public:
    TableIndexes(std::shared_ptr<detail::Connection> connection, std::string table,
                 std::shared_ptr<std::vector<std::shared_ptr<Index>>> pending)
        : m_connection(std::move(connection)), m_table(std::move(table)),
          m_pending(std::move(pending)) {}

    std::vector<std::shared_ptr<Index>> items() override {
        if (!m_connection)
            return *m_pending;
        m_connection->checkOpen();
        std::vector<std::shared_ptr<Index>> out;
        for (const auto& info : detail::Catalog(*m_connection).table(m_table).indexes)
            out.push_back(std::make_shared<Index>(info));
        return out;
    }

    void append(const std::shared_ptr<Index>& index) override {
        if (index->isStored())
            throw Error(errAlreadyInCollection);
        if (index->Name().empty())
            throw Error(errInvalidArgument);
        const detail::IndexInfo info = index->info();
        if (info.fields.empty())
            throw Error(errNoFieldsDefined);
        for (const auto& existing : items()) {
            if (detail::equalsNoCase(existing->Name(), index->Name()))
                throw Error(errIndexExists);
            if (existing->Primary() && index->Primary())
                throw Error(errPrimaryKeyExists);
        }
        if (!m_connection) {
            m_pending->push_back(index);
            return;
        }
        m_connection->checkOpen();
        detail::Transaction transaction(*m_connection);
        detail::Catalog(*m_connection).createIndex(m_table, info);
        transaction.commit();
        index->markStored();
    }

    void remove(const std::string& name) override {
        if (!m_connection) {
            erasePending(*m_pending, name);
            return;
        }
        m_connection->checkOpen();
        detail::Transaction transaction(*m_connection);
        detail::Catalog(*m_connection).dropIndex(m_table, name);
        transaction.commit();
    }

private:
    std::shared_ptr<detail::Connection> m_connection;
    std::string m_table;
    std::shared_ptr<std::vector<std::shared_ptr<Index>>> m_pending;
};

} // namespace

namespace detail {

FieldInfo storedDefinition(const FieldInfo& field) {
    FieldInfo f = field;
    if (f.autoNumber() && f.type != dbLong)
        throw Error(errInvalidFieldType);
    if (f.type == dbText || f.type == dbBinary) {
        if (f.size <= 0)
            f.size = f.type == dbText ? defaultTextSize : maxTextSize;
        if (f.size > maxTextSize)
            throw Error(errInvalidArgument);
    } else {
        f.size = 0;
    }
    if (!isTextType(f.type))
        f.allowZeroLength = false;
    if (f.autoNumber())
        f.required = false;
    com::Variant value = f.defaultValue;
    // A text default may be written as a quoted literal, "Unknown Project".
    if (isTextType(f.type) && value.vt == VT_BSTR) {
        const std::string text = utf8Of(value);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            std::string inner;
            for (std::size_t i = 1; i + 1 < text.size(); ++i) {
                inner += text[i];
                if (text[i] == '"' && text[i + 1] == '"')
                    ++i;
            }
            value = com::Variant(inner);
        }
    }
    f.defaultValue = value.vt == VT_EMPTY ? com::Variant() : coerce(value, f.type);
    if (f.defaultValue.vt == VT_NULL)
        f.defaultValue = com::Variant();
    return f;
}

} // namespace detail

TableDef::TableDef(std::string name)
    : m_name(std::move(name)), m_fields(std::make_shared<std::vector<std::shared_ptr<Field>>>()),
      m_indexes(std::make_shared<std::vector<std::shared_ptr<Index>>>()),
      m_properties(std::make_shared<detail::PropertyVector>()) {}

TableDef::TableDef(std::shared_ptr<detail::Connection> connection, std::string name)
    : TableDef(std::move(name)) {
    m_connection = std::move(connection);
}

void TableDef::SetName(const std::string& name) {
    if (isStored())
        throw Error(errInvalidOperation);
    m_name = name;
}

dao::Fields TableDef::Fields() {
    return dao::Fields(std::make_shared<TableFields>(m_connection, m_name, m_fields));
}

dao::Indexes TableDef::Indexes() {
    return dao::Indexes(std::make_shared<TableIndexes>(m_connection, m_name, m_indexes));
}

dao::Properties TableDef::Properties() {
    if (isStored())
        return dao::Properties(detail::storedProperties(m_connection, m_name, ""));
    return dao::Properties(detail::pendingProperties(m_properties));
}

std::shared_ptr<Field> TableDef::CreateField(const std::string& name, int16_t type, int32_t size) {
    return std::make_shared<Field>(name, type, size);
}

std::shared_ptr<Index> TableDef::CreateIndex(const std::string& name) {
    return std::make_shared<Index>(name);
}

std::shared_ptr<Property> TableDef::CreateProperty(const std::string& name, int16_t type,
                                                   const VARIANT& value) {
    return std::make_shared<Property>(name, type, value);
}

int32_t TableDef::RecordCount() const {
    if (!isStored())
        return 0;
    m_connection->checkOpen();
    detail::Statement s(*m_connection, "SELECT count(*) FROM " + detail::quoteIdentifier(m_name));
    return s.step() ? static_cast<int32_t>(s.columnInt(0)) : 0;
}

void TableDef::store(std::shared_ptr<detail::Connection> connection) {
    if (isStored())
        throw Error(errAlreadyInCollection);
    if (m_name.empty())
        throw Error(errInvalidArgument);
    if (m_fields->empty())
        throw Error(errNoFieldsDefined);
    detail::TableInfo table;
    table.name = m_name;
    int autoNumbers = 0;
    for (const auto& f : *m_fields) {
        table.fields.push_back(detail::storedDefinition(f->info()));
        autoNumbers += table.fields.back().autoNumber() ? 1 : 0;
    }
    if (autoNumbers > 1)
        throw Error(errInvalidOperation);
    for (const auto& index : *m_indexes)
        table.indexes.push_back(index->info());
    detail::Catalog catalog(*connection);
    catalog.createTable(table);
    m_connection = std::move(connection);
    const detail::TableInfo stored = catalog.table(m_name);
    m_name = stored.name;
    for (const auto& f : *m_fields)
        f->attach(m_connection, m_name, *stored.field(f->Name()));
    for (const auto& index : *m_indexes)
        index->markStored();
    detail::storeProperties(m_connection, m_name, "", *m_properties);
    m_fields->clear();
    m_indexes->clear();
}

} // namespace dao
