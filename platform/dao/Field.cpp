#include "platform/dao/Field.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Cursor.h"
#include "platform/dao/detail/Values.h"

#include <utility>

namespace dao {

Field::Field(std::string name, int16_t type, int32_t size)
    : m_role(Role::Definition), m_pending(std::make_shared<detail::PropertyVector>()) {
    m_info.name = std::move(name);
    m_info.type = type;
    m_info.size = size;
}

Field::Field(std::shared_ptr<detail::Connection> connection, std::string table,
             detail::FieldInfo info)
    : m_role(Role::TableField), m_info(std::move(info)), m_connection(std::move(connection)),
      m_table(std::move(table)) {}

Field::Field(std::shared_ptr<detail::Cursor> cursor, std::size_t column)
    : m_role(Role::RecordsetField), m_cursor(std::move(cursor)), m_column(column) {}

const detail::FieldInfo& Field::info() const {
    if (m_role == Role::RecordsetField)
        return m_cursor->set->columns[m_column].info;
    return m_info;
}

void Field::checkDefinable() const {
    if (m_role != Role::Definition)
        throw Error(errInvalidOperation);
}

const std::string& Field::Name() const {
    if (m_role == Role::RecordsetField)
        return m_cursor->set->columns[m_column].name;
    return m_info.name;
}

void Field::SetName(const std::string& name) {
    if (m_role == Role::RecordsetField)
        throw Error(errInvalidOperation);
    if (m_role == Role::TableField) {
        m_connection->checkOpen();
        detail::Transaction transaction(*m_connection);
        detail::Catalog(*m_connection).renameField(m_table, m_info.name, name);
        transaction.commit();
    }
    m_info.name = name;
}

int16_t Field::Type() const {
    return info().type;
}

void Field::SetType(int16_t type) {
    checkDefinable();
    m_info.type = type;
}

int32_t Field::Size() const {
    return detail::fieldSize(info().type, info().size);
}

void Field::SetSize(int32_t size) {
    checkDefinable();
    m_info.size = size;
}

int32_t Field::Attributes() const {
    const auto& i = info();
    int32_t attributes = i.attributes;
    if (i.type == dbText || i.type == dbMemo || i.type == dbBinary || i.type == dbLongBinary)
        attributes |= dbVariableField;
    else
        attributes |= dbFixedField;
    if (m_role == Role::RecordsetField && m_cursor->set->columns[m_column].updatable &&
        !i.autoNumber())
        attributes |= dbUpdatableField;
    return attributes;
}

void Field::SetAttributes(int32_t attributes) {
    checkDefinable();
    m_info.attributes = attributes;
}

bool Field::Required() const {
    return info().required;
}

void Field::SetRequired(bool required) {
    if (m_role == Role::RecordsetField)
        throw Error(errInvalidOperation);
    if (m_role == Role::TableField) {
        m_connection->checkOpen();
        detail::Catalog(*m_connection)
            .setFieldRules(m_table, m_info.name, required, m_info.allowZeroLength);
    }
    m_info.required = required;
}

bool Field::AllowZeroLength() const {
    return info().allowZeroLength;
}

void Field::SetAllowZeroLength(bool allow) {
    if (m_role == Role::RecordsetField)
        throw Error(errInvalidOperation);
    if (m_role == Role::TableField) {
        if (!detail::isTextType(m_info.type))
            throw Error(errInvalidOperation);
        m_connection->checkOpen();
        detail::Catalog(*m_connection).setFieldRules(m_table, m_info.name, m_info.required, allow);
    }
    m_info.allowZeroLength = allow;
}

com::Variant Field::DefaultValue() const {
    return info().defaultValue;
}

// The default of a stored field is part of its column; it is given before the field is appended.
void Field::SetDefaultValue(const VARIANT& value) {
    if (m_role == Role::RecordsetField)
        throw Error(errInvalidOperation);
    if (m_role == Role::TableField) {
        detail::FieldInfo changed = m_info;
        changed.defaultValue = value;
        changed = detail::storedDefinition(changed);
        m_connection->checkOpen();
        detail::Transaction transaction(*m_connection);
        detail::Catalog(*m_connection).setFieldDefault(m_table, m_info.name, changed.defaultValue);
        transaction.commit();
        m_info.defaultValue = changed.defaultValue;
        return;
    }
    m_info.defaultValue = value;
}

const std::string& Field::ForeignName() const {
    return info().foreignName;
}

void Field::SetForeignName(const std::string& name) {
    checkDefinable();
    m_info.foreignName = name;
}

int16_t Field::OrdinalPosition() const {
    if (m_role == Role::RecordsetField)
        return static_cast<int16_t>(m_column);
    return m_info.ordinal;
}

std::string Field::SourceTable() const {
    if (m_role == Role::RecordsetField)
        return m_cursor->set->columns[m_column].sourceTable;
    return m_table;
}

std::string Field::SourceField() const {
    if (m_role == Role::RecordsetField)
        return m_cursor->set->columns[m_column].sourceField;
    return m_role == Role::TableField ? m_info.name : std::string();
}

com::Variant Field::Value() const {
    return CurrentValue();
}

const com::Variant& Field::CurrentValue() const {
    if (m_role != Role::RecordsetField)
        throw Error(errInvalidOperation);
    return m_cursor->value(m_column);
}

void Field::SetValue(const VARIANT& value) {
    if (m_role != Role::RecordsetField)
        throw Error(errInvalidOperation);
    m_cursor->assign(m_column, value);
}

dao::Properties Field::Properties() {
    switch (m_role) {
    case Role::TableField:
        return dao::Properties(detail::storedProperties(m_connection, m_table, m_info.name));
    case Role::RecordsetField: {
        const auto& column = m_cursor->set->columns[m_column];
        if (!column.sourceTable.empty())
            return dao::Properties(detail::storedProperties(
                m_cursor->set->connection, column.sourceTable, column.sourceField));
        return dao::Properties(
            detail::pendingProperties(std::make_shared<detail::PropertyVector>()));
    }
    default:
        return dao::Properties(detail::pendingProperties(m_pending));
    }
}

std::shared_ptr<Property> Field::CreateProperty(const std::string& name, int16_t type,
                                                const VARIANT& value) {
    return std::make_shared<Property>(name, type, value);
}

void Field::attach(std::shared_ptr<detail::Connection> connection, std::string table,
                   detail::FieldInfo stored) {
    m_role = Role::TableField;
    m_info = std::move(stored);
    m_connection = std::move(connection);
    m_table = std::move(table);
    if (m_pending)
        detail::storeProperties(m_connection, m_table, m_info.name, *m_pending);
}

} // namespace dao
