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

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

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
        if (std::filesystem::exists(m_fileName, ec) || ec)
            throw std::runtime_error("Cannot read the ini file " + m_fileName);
        return;
    }
    Section* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text.front() == '[' && text.back() == ']') {
            current = &findOrAdd(trimmed(text.substr(1, text.size() - 2)));
            continue;
        }
        const auto equals = text.find('=');
        if (!current || equals == std::string::npos)
            continue;
        const std::string key = trimmed(text.substr(0, equals));
        // The value as it was written: everything after the "=" up to the line's end (and its
        // CR), outer blanks included.
        std::string value = line.substr(line.find('=') + 1);
        if (value.ends_with('\r'))
            value.pop_back();
        if (!lookup(current->name, key))
            current->entries.push_back({key, value});
    }
    if (in.bad())
        throw std::runtime_error("Cannot read the ini file " + m_fileName);
}

const IniFile::Section* IniFile::find(const std::string& section) const {
    for (const auto& s : m_sections) {
        if (equalsNoCase(s.name, section))
            return &s;
    }
    return nullptr;
}

IniFile::Section& IniFile::findOrAdd(const std::string& section) {
    for (auto& s : m_sections) {
        if (equalsNoCase(s.name, section))
            return s;
    }
    m_sections.push_back({section, {}});
    return m_sections.back();
}

const std::string* IniFile::lookup(const std::string& section, const std::string& key) const {
    const Section* s = find(section);
    if (!s)
        return nullptr;
    for (const auto& e : s->entries) {
        if (equalsNoCase(e.key, key))
            return &e.value;
    }
    return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const std::string* value = lookup(section, key);
    return value ? *value : defaultValue;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    refuseLineBreaks(section, "section");
    refuseLineBreaks(key, "key");
    refuseLineBreaks(value, "value");
    if (section.find(']') != std::string::npos || trimmed(section) != section)
        throw std::invalid_argument("An ini section name cannot hold \"]\" or outer blanks");
    if (key.empty() || key.find('=') != std::string::npos || key[0] == '[' || key[0] == ';' ||
        trimmed(key) != key)
        throw std::invalid_argument("An ini key cannot be empty, hold \"=\", begin with \"[\" or "
                                    "\";\", or have outer blanks");
    Section& s = findOrAdd(section);
    for (auto& e : s.entries) {
        if (equalsNoCase(e.key, key)) {
            e.value = value;
            return;
        }
    }
    s.entries.push_back({key, value});
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t defaultValue) const {
    const std::string text = trimmed(ReadString(section, key, {}));
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
    return ec == std::errc() && end == last && first != last ? value : defaultValue;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

bool IniFile::ReadBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

double IniFile::ReadFloat(const std::string& section, const std::string& key,
                          double defaultValue) const {
    const std::string text = trimmed(ReadString(section, key, {}));
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value
                                                                                  : defaultValue;
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    char buffer[32];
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

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (const Section* s = find(section)) {
        for (const auto& e : s->entries)
            keys.push_back(e.key);
    }
    return keys;
}

void IniFile::EraseSection(const std::string& section) {
    std::erase_if(m_sections, [&](const Section& s) { return equalsNoCase(s.name, section); });
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    for (auto& s : m_sections) {
        if (equalsNoCase(s.name, section))
            std::erase_if(s.entries, [&](const Entry& e) { return equalsNoCase(e.key, key); });
    }
}

void IniFile::Clear() {
    m_sections.clear();
}

void IniFile::UpdateFile() const {
    const std::string temporary = m_fileName + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& s : m_sections) {
            out << '[' << s.name << "]\n";
            for (const auto& e : s.entries)
                out << e.key << '=' << e.value << '\n';
            out << '\n';
        }
        out.flush();
        if (!out)
            throw std::runtime_error("Cannot write the ini file " + m_fileName);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, m_fileName, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("Cannot write the ini file " + m_fileName);
    }
}
