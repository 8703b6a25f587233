// Model objects of the reduction server built and read in the document store's tests: an item
// added to a collection of its owner, the first item of such a collection.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <string>

namespace modeltest {

template <typename I> com::ComPtr<I> make(const char* progId) {
    return com::createInstance<I>(std::string(progId));
}

template <typename Owner, typename List, typename Item>
void append(Owner& owner, HRESULT (Owner::*collection)(List**), Item* item) {
    com::ComPtr<List> list;
    com::check((owner.*collection)(list.put()));
    com::check(list->Add(item));
}

template <typename I, typename Owner, typename List>
com::ComPtr<I> first(Owner& owner, HRESULT (Owner::*collection)(List**)) {
    com::ComPtr<List> list;
    com::check((owner.*collection)(list.put()));
    com::ComPtr<I> item;
    if constexpr (requires { list->get_Item(LONG(1), item.put()); })
        com::check(list->get_Item(LONG(1), item.put()));
    else
        com::check(list->get_Item(com::Variant(LONG(1)), item.put()));
    return item;
}

} // namespace modeltest
