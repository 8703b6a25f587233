#include "profilereport/KeyedTexts.h"

#include "platform/com/CaseInsensitive.h"

namespace profilereport {

bool KeyedTexts::Add(std::string key, int number) {
    if (Has(key))
        return false;
    m_entries.emplace_back(std::move(key), number);
    return true;
}

const std::pair<std::string, int>* KeyedTexts::find(std::string_view key) const {
    for (const auto& entry : m_entries)
        if (com::equalsNoCase(entry.first, key))
            return &entry;
    return nullptr;
}

} // namespace profilereport
