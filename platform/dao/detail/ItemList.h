// What a collection view stands on: the members of one collection of one object, read afresh
// for every access (so a collection of the database file always shows the file), with the
// collection's Append and Delete.
#pragma once

#include "platform/dao/Error.h"
#include "platform/dao/detail/Text.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dao::detail {

template <typename T> class ItemList {
public:
    virtual ~ItemList() = default;
    virtual std::vector<std::shared_ptr<T>> items() = 0;
    // The member of that name (letter case ignored), none when there is none.
    virtual std::shared_ptr<T> find(std::string_view name) {
        for (auto& item : items()) {
            if (equalsNoCase(item->Name(), name))
                return item;
        }
        return nullptr;
    }
    virtual void append(const std::shared_ptr<T>& /*item*/) { throw Error(errInvalidOperation); }
    virtual void remove(const std::string& /*name*/) { throw Error(errInvalidOperation); }
    // The error of a lookup by a name the collection does not hold.
    virtual int32_t notFound() const { return errItemNotFound; }
};

} // namespace dao::detail
