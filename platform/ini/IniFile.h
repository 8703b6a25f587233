// An ini file held in memory, as the typed ini store of the suite's settings uses it: sections of
// keys with text values, both found without regard to letter case and kept in the order they
// were first written. The file is read when the object is made (a missing file is an empty one;
// one that exists but cannot be read throws std::runtime_error, so it is never taken for empty
// and written over) and written by UpdateFile only, whole, through a temporary file beside it, so
// a failure leaves the old file as it was. Values read back exactly as they were written, outer
// blanks included. Values are single lines: a value with a line break is refused, so that callers
// that store texts of several lines escape them first.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class IniFile {
public:
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // std::invalid_argument for a section, key or value holding a line break, or a section
    // holding "]" or a key holding "=" or starting with "[" or ";".
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // The default when the key is missing or its text is no whole number (decimal, or hexadecimal
    // after "0x").
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t defaultValue) const;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // Stored as the integer 1 or 0; any other whole number reads as true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Written with a point as decimal separator and enough digits to read back the same double.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;
    void WriteFloat(const std::string& section, const std::string& key, double value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const; // its keys
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);
    void Clear();

    // Writes the whole file; std::runtime_error when it cannot be written.
    void UpdateFile() const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    // Sections and keys are found through indexes by their lower-case names, so that reading
    // a file and every lookup take time in proportion to the names alone.
    using Index = std::unordered_map<std::string, std::size_t>;
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        Index keys; // position in entries
    };

    const Section* find(const std::string& section) const;
    Section& findOrAdd(const std::string& section);
    const std::string* lookup(const std::string& section, const std::string& key) const;
    static void addEntry(Section& section, const std::string& key, const std::string& value);
    static void reindex(Section& section);
    void reindex();
    void load();

    std::string m_fileName;
    std::vector<Section> m_sections;
    Index m_index; // position in m_sections
};
