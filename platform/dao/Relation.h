// A relation between the key of a table and the matching field of a foreign table, with its
// attributes (integrity enforced unless dbRelationDontEnforce; cascade updates and deletes).
// Made by CreateRelation and given its fields before it is appended to Relations; from then
// on every write to either table obeys it: a foreign row needs a matching key or Null.
#pragma once

#include "platform/dao/Collection.h"
#include "platform/dao/Field.h"
#include "platform/dao/detail/Schema.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {

class Relation {
public:
    Relation(std::string name, std::string table, std::string foreignTable, int32_t attributes);
    explicit Relation(const detail::RelationInfo& stored);

    const std::string& Name() const { return m_info.name; }
    void SetName(const std::string& name);
    const std::string& Table() const { return m_info.table; }
    void SetTable(const std::string& table);
    const std::string& ForeignTable() const { return m_info.foreignTable; }
    void SetForeignTable(const std::string& table);
    int32_t Attributes() const { return m_info.attributes; }
    void SetAttributes(int32_t attributes);
    dao::Fields Fields();
    std::shared_ptr<Field> CreateField(const std::string& name = {}, int16_t type = 0,
                                       int32_t size = 0);

    detail::RelationInfo info() const;
    bool isStored() const { return m_stored; }
    void markStored() { m_stored = true; }

private:
    void checkDefinable() const;

    detail::RelationInfo m_info;
    bool m_stored = false;
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_fields;
};

} // namespace dao
