#include "common/OwnedCollection.h"

#include <cstdio>

namespace common {

std::string withParentMessage(const CollectionTexts& texts) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "You cannot add a %s with a parent to a %s's collection of %ss.", texts.item,
                  texts.parent, texts.item);
    return buffer;
}

std::string alreadyBelongsMessage(const CollectionTexts& texts) {
    return std::string(texts.item) + " already belongs to the collection";
}

bool sameName(BSTR a, BSTR b) {
    if (!a || !b)
        return a == b;
    return com::view(a) == com::view(b);
}

} // namespace common
