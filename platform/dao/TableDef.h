// A table definition: a name, fields, indexes and properties. Made by CreateTableDef and filled
// with fields before it is appended to the database's TableDefs, which creates the table; the
// fields, indexes and properties of a stored table are those of the file, and appending to them
// changes the table at once.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Field.h"
#include "platform/dao/Index.h"
#include "platform/dao/Property.h"
#include "platform/dao/detail/Schema.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {

namespace detail {
class Connection;
}

class TableDef : public std::enable_shared_from_this<TableDef> {
public:
    explicit TableDef(std::string name = {});
    // The definition of a stored table.
    TableDef(std::shared_ptr<detail::Connection> connection, std::string name);

    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name);
    dao::Fields Fields();
    dao::Indexes Indexes();
    dao::Properties Properties();
    std::shared_ptr<Field> CreateField(const std::string& name = {}, int16_t type = 0,
                                       int32_t size = 0);
    std::shared_ptr<Index> CreateIndex(const std::string& name = {});
    std::shared_ptr<Property> CreateProperty(const std::string& name = {}, int16_t type = 0,
                                             const VARIANT& value = com::Variant());
    // The number of rows of a stored table.
    int32_t RecordCount() const;

    bool isStored() const { return m_connection != nullptr; }
    // Creates the table in the file from the definition and makes this its stored definition.
    void store(std::shared_ptr<detail::Connection> connection);

private:
    std::string m_name;
    std::shared_ptr<detail::Connection> m_connection;
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_fields;
    std::shared_ptr<std::vector<std::shared_ptr<Index>>> m_indexes;
    std::shared_ptr<detail::PropertyVector> m_properties;
};

namespace detail {
// The definition of a field as it is stored: the default converted, the sizes completed.
FieldInfo storedDefinition(const FieldInfo& field);
} // namespace detail

} // namespace dao
