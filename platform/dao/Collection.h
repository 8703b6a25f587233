// A collection of the object model (TableDefs, Fields, Indexes, Relations, Properties, QueryDefs,
// Parameters): Count, lookup by 0-based position or by name without regard to letter case,
// Append and Delete. A lookup of a name that is not there raises the engine's error for a
// missing item, which callers use to test whether an object exists.
#pragma once

#include "platform/dao/Error.h"
#include "platform/dao/detail/ItemList.h"
#include "platform/dao/detail/Text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dao {

template <typename T> class Collection {
public:
    explicit Collection(std::shared_ptr<detail::ItemList<T>> list) : m_list(std::move(list)) {}

    int32_t Count() const { return static_cast<int32_t>(m_list->items().size()); }

    std::shared_ptr<T> operator()(std::string_view name) const { return Item(name); }
    std::shared_ptr<T> operator()(int32_t index) const { return Item(index); }

    std::shared_ptr<T> Item(std::string_view name) const {
        if (auto item = m_list->find(name))
            return item;
        throw Error(m_list->notFound());
    }
    std::shared_ptr<T> Item(int32_t index) const {
        auto items = m_list->items();
        if (index < 0 || index >= static_cast<int32_t>(items.size()))
            throw Error(m_list->notFound());
        return items[static_cast<std::size_t>(index)];
    }
    // Whether the collection holds an object of the name; the same test as catching the
    // lookup's error.
    bool Contains(std::string_view name) const { return m_list->find(name) != nullptr; }

    void Append(const std::shared_ptr<T>& item) {
        if (!item)
            throw Error(errObjectInvalid);
        m_list->append(item);
    }
    void Delete(std::string_view name) { m_list->remove(std::string(name)); }
    void Refresh() {}

    std::vector<std::shared_ptr<T>> Items() const { return m_list->items(); }

private:
    std::shared_ptr<detail::ItemList<T>> m_list;
};

class Field;
class Index;
class Parameter;
class Property;
class QueryDef;
class Relation;
class TableDef;

using Fields = Collection<Field>;
using Indexes = Collection<Index>;
using Parameters = Collection<Parameter>;
using Properties = Collection<Property>;
using QueryDefs = Collection<QueryDef>;
using Relations = Collection<Relation>;
using TableDefs = Collection<TableDef>;

} // namespace dao
