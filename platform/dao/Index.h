// An index of a table definition: its name, its fields, and whether it is the primary key and
// unique. Made by CreateIndex; appended to a stored table's Indexes it is built at once.
#pragma once

#include "platform/dao/Collection.h"
#include "platform/dao/Field.h"
#include "platform/dao/detail/Schema.h"

#include <memory>
#include <string>
#include <vector>

namespace dao {

class Index {
public:
    explicit Index(std::string name = {});
    explicit Index(const detail::IndexInfo& stored); // an index of a stored table

    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name);
    bool Primary() const { return m_primary; }
    void SetPrimary(bool primary);
    bool Unique() const { return m_unique || m_primary; }
    void SetUnique(bool unique);
    dao::Fields Fields();
    std::shared_ptr<Field> CreateField(const std::string& name = {}, int16_t type = 0,
                                       int32_t size = 0);

    detail::IndexInfo info() const;
    bool isStored() const { return m_stored; }
    void markStored() { m_stored = true; }

private:
    void checkDefinable() const;

    std::string m_name;
    bool m_primary = false;
    bool m_unique = false;
    bool m_stored = false;
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_fields;
};

} // namespace dao
