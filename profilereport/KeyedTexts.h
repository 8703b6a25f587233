// An ordered collection of texts keyed without regard to letter case, each with a number: the row
// keys of a composition table (key to row) and the report's tags (every key met, in order).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace profilereport {

class KeyedTexts {
public:
    bool Has(std::string_view key) const { return find(key) != nullptr; }
    // The number entered with the key; 0 when the key is not there.
    int NumberOf(std::string_view key) const {
        const auto* entry = find(key);
        return entry ? entry->second : 0;
    }
    // Adds the key; false (nothing added) when the key is there already.
    bool Add(std::string key, int number = 0);
    std::size_t size() const { return m_entries.size(); }
    const std::string& KeyAt(std::size_t i) const { return m_entries.at(i).first; }

private:
    const std::pair<std::string, int>* find(std::string_view key) const;

    std::vector<std::pair<std::string, int>> m_entries;
};

} // namespace profilereport
