/*
 * Loads an ini file into memory when constructed, answers reads from there and keeps writes there
 * until UpdateFile replaces the file. Sections and their entries stand in vectors, which keep the
 * file's order, while maps from lower-case names to vector positions serve the lookups. Vectors
 * and maps must change together, so a removal rebuilds the map concerned. The typed reads and
 * writes convert to and from text and go through ReadString and WriteString, so the checks on
 * names stand in one place.
 */
#include "platform/ini/IniFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

// The name by which sections and keys are found: without regard to letter case.
std::string folded(const std::string& name) {
    std::string key = name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Strips blanks, tabs and CRs from both ends; a text of nothing else becomes empty.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // Some character was found above, so the search from the end cannot fail. For "  ab " first is
    // 2 and last is 3, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A line break would split one entry into two lines in the file, and the next load would read
// something else. The argument what is only the word used in the message.
void refuseLineBreaks(const std::string& text, const char* what) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument(std::string("An ini ") + what + " cannot hold a line break");
}

} // namespace

IniFile::IniFile(std::string fileName) : m_fileName(std::move(fileName)) {
    load();
}

void IniFile::load() {
    std::ifstream in(m_fileName);
    if (!in) {
        // A missing file is an empty one; a file that is there but cannot be read is an error,
        // so that nobody takes it for empty and writes over it.
        std::error_code ec;
        // When the check itself fails, ec is set and nobody knows whether the file exists; that
        // counts as unreadable, not as missing.
        if (std::filesystem::exists(m_fileName, ec) || ec)
            throw std::runtime_error("Cannot read the ini file " + m_fileName);
        return;
    }
    // Points into m_sections, whose elements may move when it grows. Within the loop only
    // findOrAdd adds to it, and its result replaces this pointer at once.
    Section* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        const std::string text = trimmed(line);
        // Blank lines and comments are not kept in memory, so UpdateFile does not write them back.
        if (text.empty() || text[0] == ';')
            continue;
        // "[ Main ]" opens the section "Main". A header that comes again, in whatever letter case,
        // continues the section already there.
        if (text.front() == '[' && text.back() == ']') {
            current = &findOrAdd(trimmed(text.substr(1, text.size() - 2)));
            continue;
        }
        const auto equals = text.find('=');
        // Lines before the first header and lines without "=" are passed over.
        if (!current || equals == std::string::npos)
            continue;
        // The first "=" divides the line: "a=b=c" is the key "a" with the value "b=c".
        const std::string key = trimmed(text.substr(0, equals));
        // The value as it was written: everything after the "=" up to the line's end (and its
        // CRs, which no value ends in), outer blanks included.
        std::string value = line.substr(line.find('=') + 1);
        while (value.ends_with('\r'))
            value.pop_back();
        // The first of several equal keys wins: after "a=1" a later "A=2" in the same section is
        // dropped.
        if (!lookup(current->name, key))
            addEntry(*current, key, value);
    }
    // getline ends the loop at the end of the file and on a read error alike; bad() tells them
    // apart, so that half a file is not taken for the whole.
    if (in.bad())
        throw std::runtime_error("Cannot read the ini file " + m_fileName);
}

// Gives nullptr for an unknown section. The pointer holds only until sections are added or
// removed.
const IniFile::Section* IniFile::find(const std::string& section) const {
    const auto it = m_index.find(folded(section));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}

IniFile::Section& IniFile::findOrAdd(const std::string& section) {
    // The size before the push_back is the position the new section will get. For a known name
    // try_emplace changes nothing, and the section keeps its first spelling.
    const auto [it, added] = m_index.try_emplace(folded(section), m_sections.size());
    if (added)
        m_sections.push_back({section, {}, {}});
    return m_sections[it->second];
}

// nullptr means that the section or the key is absent; a key with an empty value gives a pointer
// to an empty string.
const std::string* IniFile::lookup(const std::string& section, const std::string& key) const {
    const Section* s = find(section);
    if (!s)
        return nullptr;
    const auto it = s->keys.find(folded(key));
    return it == s->keys.end() ? nullptr : &s->entries[it->second].value;
}

// The key must not be in the section yet: emplace would keep the old position while the vector got
// a second entry. Both callers look first.
void IniFile::addEntry(Section& section, const std::string& key, const std::string& value) {
    section.keys.emplace(folded(key), section.entries.size());
    section.entries.push_back({key, value});
}

// Removing an entry moves the later ones down by one, so their stored positions must be built
// anew.
void IniFile::reindex(Section& section) {
    section.keys.clear();
    for (std::size_t i = 0; i < section.entries.size(); ++i)
        section.keys.emplace(folded(section.entries[i].key), i);
}

// Renews the positions of the sections only; each section carries its own key map with it when it
// moves.
void IniFile::reindex() {
    m_index.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_index.emplace(folded(m_sections[i].name), i);
}

// The default stands in for an absent key only, not for an empty value. Blanks are kept: the line
// "a = 5" gives " 5".
std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const std::string* value = lookup(section, key);
    return value ? *value : defaultValue;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // All checks come before findOrAdd, so a refused call leaves no new empty section behind.
    refuseLineBreaks(section, "section");
    refuseLineBreaks(key, "key");
    refuseLineBreaks(value, "value");
    if (section.find(']') != std::string::npos || trimmed(section) != section)
        throw std::invalid_argument("An ini section name cannot hold \"]\" or outer blanks");
    // Such keys would not survive a reload: "a=b" with the value "c" would come back as the key
    // "a", and a line that begins with ";" would be skipped.
    if (key.empty() || key.find('=') != std::string::npos || key[0] == '[' || key[0] == ';' ||
        trimmed(key) != key)
        throw std::invalid_argument("An ini key cannot be empty, hold \"=\", begin with \"[\" or "
                                    "\";\", or have outer blanks");
    Section& s = findOrAdd(section);
    // An existing key keeps its place and its spelling; only the value changes.
    if (const auto it = s.keys.find(folded(key)); it != s.keys.end())
        s.entries[it->second].value = value;
    else
        addEntry(s, key, value);
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t defaultValue) const {
    const std::string text = trimmed(ReadString(section, key, {}));
    // "0x1F" is read as 31. A bare "0x" is too short for this, is tried as decimal, stops at the
    // "x" and gives the default.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // from_chars does not accept the "0x" prefix itself, so it is stepped over.
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
    // The whole text must be a number within int32_t: "12abc" and 2147483648 both give the
    // default.
    return ec == std::errc() && end == last && first != last ? value : defaultValue;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

bool IniFile::ReadBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
    // Any number but 0 is true. A word such as "True" is no integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

double IniFile::ReadFloat(const std::string& section, const std::string& key,
                          double defaultValue) const {
    const std::string text = trimmed(ReadString(section, key, {}));
    double value = 0;
    // from_chars ignores the locale, so the decimal sign is always a point; "0,5" stops at the
    // comma and gives the default.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value
                                                                                  : defaultValue;
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    char buffer[32];
    // Without a precision to_chars writes the shortest text that reads back as the same double, 24
    // characters at most, so the buffer is large enough.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    WriteString(section, key, std::string(buffer, ec == std::errc() ? end : buffer));
}

bool IniFile::SectionExists(const std::string& section) const {
    return find(section) != nullptr;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return lookup(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& s : m_sections)
        names.push_back(s.name);
    return names;
}

// An unknown section gives the same empty list as one without keys; SectionExists tells them
// apart.
std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (const Section* s = find(section)) {
        for (const auto& e : s->entries)
            keys.push_back(e.key);
    }
    return keys;
}

void IniFile::EraseSection(const std::string& section) {
    const auto it = m_index.find(folded(section));
    if (it == m_index.end())
        return;
    // Sections after the erased one move down: with 1 of 0 to 2 removed, the former 2 is now 1,
    // and the index must follow.
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    const auto s = m_index.find(folded(section));
    if (s == m_index.end())
        return;
    Section& found = m_sections[s->second];
    const auto it = found.keys.find(folded(key));
    if (it == found.keys.end())
        return;
    // Only this section's key map needs renewing. The section itself stays, even when its last key
    // goes.
    found.entries.erase(found.entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex(found);
}

// Empties the memory only; the file keeps its content until UpdateFile.
void IniFile::Clear() {
    m_sections.clear();
    m_index.clear();
}

void IniFile::UpdateFile() const {
    // The text goes to a second file in the same folder and takes the real name only when
    // complete, so a failed write leaves the old file as it was.
    const std::string temporary = m_fileName + ".tmp";
    {
        // The inner block closes the stream before the rename, since Windows may refuse to rename
        // a file that is open.
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& s : m_sections) {
            out << '[' << s.name << "]\n";
            for (const auto& e : s.entries)
                out << e.key << '=' << e.value << '\n';
            out << '\n';
        }
        // Output is buffered, so an error such as a full disk may show only once the buffer is
        // flushed; the check must come after it.
        out.flush();
        if (!out)
            throw std::runtime_error("Cannot write the ini file " + m_fileName);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, m_fileName, ec);
    if (ec) {
        // Passing ec keeps a failed removal from throwing, so the caller still gets the error
        // below.
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("Cannot write the ini file " + m_fileName);
    }
}
