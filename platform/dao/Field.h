// A field: of a table definition (name, type, size and the settings Required, AllowZeroLength,
// DefaultValue, with properties such as "Description"), of an index or relation (a name, and the
// foreign name in a relation), or of a recordset, where Value reads and assigns the current row.
// Made by CreateField; a field appended to a stored table changes the table at once.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Property.h"
#include "platform/dao/detail/Schema.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dao {

namespace detail {
class Connection;
struct Cursor;
} // namespace detail

class Field {
public:
    // A field definition not yet appended.
    explicit Field(std::string name = {}, int16_t type = 0, int32_t size = 0);
    // A field of a stored table.
    Field(std::shared_ptr<detail::Connection> connection, std::string table,
          detail::FieldInfo info);
    // A field of a recordset.
    Field(std::shared_ptr<detail::Cursor> cursor, std::size_t column);

    const std::string& Name() const;
    void SetName(const std::string& name);
    int16_t Type() const;
    void SetType(int16_t type);
    int32_t Size() const;
    void SetSize(int32_t size);
    int32_t Attributes() const;
    void SetAttributes(int32_t attributes);
    bool Required() const;
    void SetRequired(bool required);
    bool AllowZeroLength() const;
    void SetAllowZeroLength(bool allow);
    // Empty when the field has no default value. Set on a stored table's field it applies to the
    // rows added from then on.
    com::Variant DefaultValue() const;
    void SetDefaultValue(const VARIANT& value);
    const std::string& ForeignName() const;
    void SetForeignName(const std::string& name);
    int16_t OrdinalPosition() const;
    // The table and field a recordset field comes from; empty for an expression.
    std::string SourceTable() const;
    std::string SourceField() const;

    // Recordset fields: the current row's value (Null when empty; Yes/No fields never are), and
    // assignment during AddNew or Edit, converted to the field's type.
    com::Variant Value() const;
    // The same value without a copy: valid until the recordset moves, changes or closes.
    const com::Variant& CurrentValue() const;
    void SetValue(const VARIANT& value);

    dao::Properties Properties();
    std::shared_ptr<Property> CreateProperty(const std::string& name = {}, int16_t type = 0,
                                             const VARIANT& value = com::Variant());

    // The definition as it stands.
    const detail::FieldInfo& info() const;
    bool isStored() const { return m_role == Role::TableField; }
    // Makes a definition the field of a stored table, as stored, and stores its properties.
    void attach(std::shared_ptr<detail::Connection> connection, std::string table,
                detail::FieldInfo stored);

private:
    enum class Role { Definition, TableField, RecordsetField };
    void checkDefinable() const;

    Role m_role;
    detail::FieldInfo m_info;
    std::shared_ptr<detail::Connection> m_connection;
    std::string m_table;
    std::shared_ptr<detail::Cursor> m_cursor;
    std::size_t m_column = 0;
    std::shared_ptr<detail::PropertyVector> m_pending;
};

} // namespace dao
