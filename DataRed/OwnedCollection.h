// The collections of the reduction server (common/OwnedCollection.h), whose enumerators hold the
// server's lock count.
#pragma once

#include "DataRed/OwnedObject.h"
#include "common/OwnedCollection.h"

namespace mirl {

using common::alreadyBelongsMessage;
using common::CollectionTexts;
using common::NotInCollectionMessage;
using common::sameName;
using common::withParentMessage;

template <typename ItemI> using TOwnedCollection = common::TOwnedCollection<ItemI, &mirlReduceLock>;

} // namespace mirl
