#include "platform/dao/Index.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Text.h"

#include <utility>

namespace dao {

namespace {

class IndexFields : public detail::ItemList<Field> {
public:
    IndexFields(std::shared_ptr<std::vector<std::shared_ptr<Field>>> fields, bool stored)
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
    void remove(const std::string& name) override {
        if (m_stored)
            throw Error(errInvalidOperation);
        for (auto it = m_fields->begin(); it != m_fields->end(); ++it) {
            if (detail::equalsNoCase((*it)->Name(), name)) {
                m_fields->erase(it);
                return;
            }
        }
        throw Error(errItemNotFound);
    }

private:
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_fields;
    bool m_stored;
};

} // namespace

Index::Index(std::string name)
    : m_name(std::move(name)), m_fields(std::make_shared<std::vector<std::shared_ptr<Field>>>()) {}

Index::Index(const detail::IndexInfo& stored) : Index(stored.name) {
    m_primary = stored.primary;
    m_unique = stored.unique;
    m_stored = true;
    for (const auto& f : stored.fields) {
        auto field = std::make_shared<Field>(f.name);
        if (f.descending)
            field->SetAttributes(dbDescending);
        m_fields->push_back(std::move(field));
    }
}

void Index::checkDefinable() const {
    if (m_stored)
        throw Error(errInvalidOperation);
}

void Index::SetName(const std::string& name) {
    checkDefinable();
    m_name = name;
}

void Index::SetPrimary(bool primary) {
    checkDefinable();
    m_primary = primary;
}

void Index::SetUnique(bool unique) {
    checkDefinable();
    m_unique = unique;
}

dao::Fields Index::Fields() {
    return dao::Fields(std::make_shared<IndexFields>(m_fields, m_stored));
}

std::shared_ptr<Field> Index::CreateField(const std::string& name, int16_t type, int32_t size) {
    return std::make_shared<Field>(name, type, size);
}

detail::IndexInfo Index::info() const {
    detail::IndexInfo info;
    info.name = m_name;
    info.primary = m_primary;
    info.unique = m_unique || m_primary;
    for (const auto& f : *m_fields)
        info.fields.push_back({f->Name(), (f->info().attributes & dbDescending) != 0});
    return info;
}

} // namespace dao
