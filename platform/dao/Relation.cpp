#include "platform/dao/Relation.h"

#include "platform/dao/Error.h"
#include "platform/dao/detail/Text.h"

#include <utility>

namespace dao {

namespace {

class RelationFields : public detail::ItemList<Field> {
public:
    RelationFields(std::shared_ptr<std::vector<std::shared_ptr<Field>>> fields, bool stored)
        : m_fields(std::move(fields)), m_stored(stored) {}

    std::vector<std::shared_ptr<Field>> items() override { return *m_fields; }
    void append(const std::shared_ptr<Field>& field) override {
        if (m_stored)
            throw Error(errInvalidOperation);
        for (const auto& f : *m_fields) {
            if (detail::equalsNoCase(f->Name(), field->Name()))
                throw Error(errFieldDefinedTwice);
        }
        m_fields->push_back(field);
    }

private:
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_fields;
    bool m_stored;
};

} // namespace

Relation::Relation(std::string name, std::string table, std::string foreignTable,
                   int32_t attributes)
    : m_fields(std::make_shared<std::vector<std::shared_ptr<Field>>>()) {
    m_info.name = std::move(name);
    m_info.table = std::move(table);
    m_info.foreignTable = std::move(foreignTable);
    m_info.attributes = attributes;
}

Relation::Relation(const detail::RelationInfo& stored)
    : Relation(stored.name, stored.table, stored.foreignTable, stored.attributes) {
    m_stored = true;
    for (const auto& [field, foreign] : stored.fields) {
        auto f = std::make_shared<Field>(field);
        f->SetForeignName(foreign);
        m_fields->push_back(std::move(f));
    }
}

void Relation::checkDefinable() const {
    if (m_stored)
        throw Error(errInvalidOperation);
}

void Relation::SetName(const std::string& name) {
    checkDefinable();
    m_info.name = name;
}

void Relation::SetTable(const std::string& table) {
    checkDefinable();
    m_info.table = table;
}

void Relation::SetForeignTable(const std::string& table) {
    checkDefinable();
    m_info.foreignTable = table;
}

void Relation::SetAttributes(int32_t attributes) {
    checkDefinable();
    m_info.attributes = attributes;
}

dao::Fields Relation::Fields() {
    return dao::Fields(std::make_shared<RelationFields>(m_fields, m_stored));
}

std::shared_ptr<Field> Relation::CreateField(const std::string& name, int16_t type, int32_t size) {
    return std::make_shared<Field>(name, type, size);
}

detail::RelationInfo Relation::info() const {
    detail::RelationInfo info = m_info;
    info.fields.clear();
    for (const auto& f : *m_fields)
        info.fields.emplace_back(f->Name(),
                                 f->ForeignName().empty() ? f->Name() : f->ForeignName());
    return info;
}

} // namespace dao
