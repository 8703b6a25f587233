#include "profilereport/ColHeaderTags.h"

#include "platform/com/CaseInsensitive.h"

namespace profilereport {

std::string ColHeaderTags::colTag(int column) const {
    if (column < 1 || column > count())
        return {};
    return Tags[static_cast<std::size_t>(column - 1)];
}

int ColHeaderTags::colNum(std::string_view tag) const {
    for (std::size_t i = 0; i < Tags.size(); ++i)
        if (com::equalsNoCase(tag, Tags[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace profilereport
