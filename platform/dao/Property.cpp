#include "platform/dao/Property.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"

#include <utility>

namespace dao {

namespace {

com::Variant converted(const VARIANT& value, int16_t type) {
    if (value.vt == VT_NULL)
        throw Error(errNullProperty);
    if (!detail::isKnownType(type))
        return com::Variant(value);
    com::Variant v = detail::coerce(value, type);
    if (v.vt == VT_NULL)
        throw Error(errNullProperty);
    return v;
}

detail::PropertyInfo infoOf(const Property& p) {
    detail::PropertyInfo info;
    info.name = p.Name();
    info.type = p.Type();
    info.value = p.Value();
    return info;
}

class StoredProperties : public detail::ItemList<Property> {
public:
    StoredProperties(std::shared_ptr<detail::Connection> connection, std::string table,
                     std::string field)
        : m_connection(std::move(connection)), m_table(std::move(table)),
          m_field(std::move(field)) {}

    std::vector<std::shared_ptr<Property>> items() override {
        m_connection->checkOpen();
        std::vector<std::shared_ptr<Property>> out;
        for (const auto& info : detail::Catalog(*m_connection).properties(m_table, m_field)) {
            auto p = std::make_shared<Property>(info.name, info.type, info.value);
            p->attach(m_connection, m_table, m_field);
            out.push_back(std::move(p));
        }
        return out;
    }
    void append(const std::shared_ptr<Property>& p) override {
        m_connection->checkOpen();
        if (p->attached())
            throw Error(errAlreadyInCollection);
        detail::Catalog(*m_connection).addProperty(m_table, m_field, infoOf(*p));
        p->attach(m_connection, m_table, m_field);
    }
    void remove(const std::string& name) override {
        m_connection->checkOpen();
        detail::Catalog(*m_connection).deleteProperty(m_table, m_field, name);
    }
    int32_t notFound() const override { return errPropertyNotFound; }

private:
    std::shared_ptr<detail::Connection> m_connection;
    std::string m_table;
    std::string m_field;
};

class PendingProperties : public detail::ItemList<Property> {
public:
    explicit PendingProperties(std::shared_ptr<detail::PropertyVector> properties)
        : m_properties(std::move(properties)) {}

    std::vector<std::shared_ptr<Property>> items() override { return *m_properties; }
    void append(const std::shared_ptr<Property>& p) override {
        for (const auto& existing : *m_properties) {
            if (detail::equalsNoCase(existing->Name(), p->Name()))
                throw Error(errAlreadyInCollection);
        }
        m_properties->push_back(p);
    }
    void remove(const std::string& name) override {
        for (auto it = m_properties->begin(); it != m_properties->end(); ++it) {
            if (detail::equalsNoCase((*it)->Name(), name)) {
                m_properties->erase(it);
                return;
            }
        }
        throw Error(errPropertyNotFound);
    }
    int32_t notFound() const override { return errPropertyNotFound; }

private:
    std::shared_ptr<detail::PropertyVector> m_properties;
};

} // namespace

Property::Property(std::string name, int16_t type, const VARIANT& value)
    : m_name(std::move(name)), m_type(type) {
    if (value.vt != VT_EMPTY)
        m_value = converted(value, type);
}

void Property::SetName(const std::string& name) {
    if (attached())
        throw Error(errInvalidOperation);
    m_name = name;
}

void Property::SetType(int16_t type) {
    if (attached())
        throw Error(errInvalidOperation);
    m_type = type;
}

void Property::SetValue(const VARIANT& value) {
    com::Variant v = converted(value, m_type);
    if (attached()) {
        m_connection->checkOpen();
        detail::PropertyInfo info;
        info.name = m_name;
        info.type = m_type;
        info.value = v;
        detail::Catalog(*m_connection).setProperty(m_table, m_field, info);
    }
    m_value = std::move(v);
}

void Property::attach(std::shared_ptr<detail::Connection> connection, std::string table,
                      std::string field) {
    m_connection = std::move(connection);
    m_table = std::move(table);
    m_field = std::move(field);
}

namespace detail {

std::shared_ptr<ItemList<Property>> storedProperties(std::shared_ptr<Connection> connection,
                                                     std::string table, std::string field) {
    return std::make_shared<StoredProperties>(std::move(connection), std::move(table),
                                              std::move(field));
}

std::shared_ptr<ItemList<Property>> pendingProperties(std::shared_ptr<PropertyVector> properties) {
    return std::make_shared<PendingProperties>(std::move(properties));
}

void storeProperties(const std::shared_ptr<Connection>& connection, const std::string& table,
                     const std::string& field, PropertyVector& properties) {
    Catalog catalog(*connection);
    for (auto& p : properties) {
        catalog.addProperty(table, field, infoOf(*p));
        p->attach(connection, table, field);
    }
    properties.clear();
}

} // namespace detail

} // namespace dao
