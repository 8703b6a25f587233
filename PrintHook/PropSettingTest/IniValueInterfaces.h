// The value holders of a chart setting's properties: each keeps one value with its doModify flag
// (apply the value when the setting is written to a chart), the ini section and key it is stored
// under, and the default a read yields when the key is missing. A property takes two entries of
// its section: the value under its key, the flag under the key followed by "_doModify".
#pragma once

#include "platform/ini/IniFile.h"

#include <cstdint>
#include <string>
#include <utility>

namespace PH_PropSettings {

template <typename T> struct QProp {
    T prop{};
    bool doModify = false;
};

// How a kind of value goes to and from the ini store.
template <typename T> struct IniKind;

template <> struct IniKind<bool> {
    static bool read(const IniFile& ini, const std::string& s, const std::string& k, bool d) {
        return ini.ReadBool(s, k, d);
    }
    static void write(IniFile& ini, const std::string& s, const std::string& k, bool v) {
        ini.WriteBool(s, k, v);
    }
};

template <> struct IniKind<int32_t> {
    static int32_t read(const IniFile& ini, const std::string& s, const std::string& k, int32_t d) {
        return ini.ReadInteger(s, k, d);
    }
    static void write(IniFile& ini, const std::string& s, const std::string& k, int32_t v) {
        ini.WriteInteger(s, k, v);
    }
};

template <> struct IniKind<double> {
    static double read(const IniFile& ini, const std::string& s, const std::string& k, double d) {
        return ini.ReadFloat(s, k, d);
    }
    static void write(IniFile& ini, const std::string& s, const std::string& k, double v) {
        ini.WriteFloat(s, k, v);
    }
};

// Texts may hold line breaks (a title of several lines): they are stored escaped on one line,
// "\n" and "\r" for the breaks and "\\" for a backslash, and restored on reading.
std::string escapeIniText(const std::string& text);
std::string unescapeIniText(const std::string& text);

template <> struct IniKind<std::string> {
    static std::string read(const IniFile& ini, const std::string& s, const std::string& k,
                            const std::string& d) {
        return ini.ValueExists(s, k) ? unescapeIniText(ini.ReadString(s, k, {})) : d;
    }
    static void write(IniFile& ini, const std::string& s, const std::string& k,
                      const std::string& v) {
        ini.WriteString(s, k, escapeIniText(v));
    }
};

template <typename T> class TIniInterface {
public:
    TIniInterface(std::string section, std::string key, T defaultValue)
        : m_section(std::move(section)), m_key(std::move(key)), m_default(std::move(defaultValue)) {
    }

    const std::string& section() const { return m_section; }
    const std::string& key() const { return m_key; }
    std::string doModifyKey() const { return m_key + "_doModify"; }

    // The value first, then its flag.
    void WriteToIniFile(IniFile& ini) const {
        IniKind<T>::write(ini, m_section, m_key, m_value.prop);
        ini.WriteBool(m_section, doModifyKey(), m_value.doModify);
    }
    void ReadFromIniFile(const IniFile& ini) {
        m_value.prop = IniKind<T>::read(ini, m_section, m_key, m_default);
        m_value.doModify = ini.ReadBool(m_section, doModifyKey(), false);
    }

    QProp<T> m_value;

private:
    std::string m_section;
    std::string m_key;
    T m_default;
};

using TIniBoolInterface = TIniInterface<bool>;
using TIniIntegerInterface = TIniInterface<int32_t>;
using TIniFloatInterface = TIniInterface<double>;
using TIniStringInterface = TIniInterface<std::string>;

} // namespace PH_PropSettings
