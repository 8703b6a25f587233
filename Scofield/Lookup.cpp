/*
 * Keeps the table as a vector of entries plus a map from line name to entry, and answers lookups
 * by position, name and energy. Both loads take the same path: beginReplacement empties
 * everything, append numbers and stores each row, and rebuildLineIndex runs last. Names are
 * matched after NormaliseLineName has brought them to the table's spelling.
 */
#include "Scofield/Lookup.h"

#include "Scofield/DefaultScEntries.h"
#include "Scofield/ScofieldTable.h"
#include "common/Exception.h"

#include <utility>

namespace scofield {

namespace {

// Character classes of the classic "C" locale; bytes of 128 and above are none of them.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
// Lower-casing of the shell: letters of other scripts are left as typed.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

ScEntry::ScEntry(std::string line, int32_t atomicNo, double energy, double sigma, double lbe,
                 double ube, std::string symbol, std::string element, bool isPrincipal,
                 int32_t index)
    : Line(std::move(line)), AtomicNo(atomicNo), Energy(energy), Sigma(sigma), Lbe(lbe), Ube(ube),
      Symbol(std::move(symbol)), Element(std::move(element)), IsPrincipal(isPrincipal),
      Index(index) {}

TScofLookup::TScofLookup() {
    LoadBuiltInTable();
}

void TScofLookup::LoadBuiltInTable() {
    beginReplacement(BuiltinRowCount);
    for (const ScEntry& row : DefaultScEntries())
        append(row);
    rebuildLineIndex();
}

void TScofLookup::LoadFromDatabase(const std::string& path) {
    beginReplacement(DatabaseReserve);
    ReadScofieldTable(path, [this](ScEntry entry) { append(std::move(entry)); });
    // Not reached when reading throws, so a partly read table answers by position and energy but
    // finds no names.
    rebuildLineIndex();
}

const ScEntry& TScofLookup::EntryAt(int32_t position) const {
    if (position < 0 || std::size_t(position) >= m_entries.size())
        throw Exception("Scofield Lookup: index " + std::to_string(position) +
                        " is outside the table of " + std::to_string(m_entries.size()) +
                        " entries");
    return m_entries[std::size_t(position)];
}

bool TScofLookup::FindLine(std::string& name, const ScEntry** found) const {
    // Normalised into a copy, which replaces the caller's text only after a hit.
    std::string normalised = NormaliseLineName(name);
    const auto at = m_lineIndex.find(normalised);
    if (at == m_lineIndex.end() || !found)
        return false;
    *found = at->second;
    name = std::move(normalised);
    return true;
}

void TScofLookup::SelectByBE(double energy, bool principalOnly, TScEntries& result) const {
    result.clear();
    for (const ScEntry& entry : m_entries) {
        // A blank window, like an energy that is no number, compares false.
        const bool inWindow = entry.Lbe <= energy && energy <= entry.Ube;
        if (inWindow && (entry.IsPrincipal || !principalOnly))
            result.push_back(entry);
    }
}

// The index goes first because its pointers refer to the entries. The expected count is only a
// capacity hint.
void TScofLookup::beginReplacement(std::size_t expected) {
    m_lineIndex.clear();
    m_entries.clear();
    m_entries.reserve(expected);
}

void TScofLookup::append(ScEntry entry) {
    // Taken before the push, so the first row gets 0; an Index the row brought along is
    // overwritten.
    entry.Index = int32_t(m_entries.size());
    m_entries.push_back(std::move(entry));
}

// Must follow the last append: a vector that outgrows its capacity moves its entries, which would
// leave earlier pointers dangling.
void TScofLookup::rebuildLineIndex() {
    for (const ScEntry& entry : m_entries)
        m_lineIndex.emplace(entry.Line, &entry); // a repeated name keeps its first entry
}

std::string NormaliseLineName(std::string_view text) {
    std::size_t symbolEnd = 0;
    while (symbolEnd < text.size() && isLetter(text[symbolEnd]))
        ++symbolEnd;
    // "4f7" has no symbol and "Au" no shell, so both come back as they are.
    if (symbolEnd == 0 || symbolEnd == text.size())
        return std::string(text);
    std::size_t shell = symbolEnd;
    while (shell < text.size() && isBlank(text[shell]))
        ++shell;
    if (shell == text.size() || !(isDigit(text[shell]) || lower(text[shell]) == 'a'))
        return std::string(text);

    // For "au 4F7" the symbol ends at 2 and the shell starts at 3, giving "Au", a blank and "4f7".
    // Only the symbol's first letter is raised: "AU4F7" becomes "AU 4f7".
    std::string result(text.substr(0, symbolEnd));
    result[0] = upper(result[0]);
    result += ' ';
    for (const char c : text.substr(shell))
        result += lower(c);
    return result;
}

} // namespace scofield
