// A user-defined property of the database, a table or a field ("Description", the schema
// version, ...): name, type and value. Made by CreateProperty and stored by appending it to the
// owner's Properties; a stored property's new Value is written at once.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/detail/ItemList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {

namespace detail {
class Connection;
}

class Property {
public:
    Property(std::string name, int16_t type, const VARIANT& value);

    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name);
    int16_t Type() const { return m_type; }
    void SetType(int16_t type);
    const com::Variant& Value() const { return m_value; }
    // Converts to the property's type; Null is refused.
    void SetValue(const VARIANT& value);

    // The property as stored for the owner (table and field empty for the database).
    void attach(std::shared_ptr<detail::Connection> connection, std::string table,
                std::string field);
    bool attached() const { return m_connection != nullptr; }

private:
    std::string m_name;
    int16_t m_type;
    com::Variant m_value;
    std::shared_ptr<detail::Connection> m_connection;
    std::string m_table;
    std::string m_field;
};

namespace detail {

using PropertyVector = std::vector<std::shared_ptr<Property>>;

// The Properties of an object in the file, and of one not appended yet.
std::shared_ptr<ItemList<Property>> storedProperties(std::shared_ptr<Connection> connection,
                                                     std::string table, std::string field);
std::shared_ptr<ItemList<Property>> pendingProperties(std::shared_ptr<PropertyVector> properties);
// Stores the properties collected before their owner was appended.
void storeProperties(const std::shared_ptr<Connection>& connection, const std::string& table,
                     const std::string& field, PropertyVector& properties);

} // namespace detail

} // namespace dao
