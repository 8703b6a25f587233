// Feeds arbitrary bytes to the ini reader: every key of every section is read as each kind of
// value and found again in other letters; then the file is written and read back, which must give
// the same sections, keys and values. A crash, a sanitizer report, a hang or a difference is a
// finding.
#include "FuzzFolder.h"
#include "platform/ini/IniFile.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Contents =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

[[noreturn]] void finding(const char* what, const std::string& name) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, name.c_str());
    std::abort();
}

Contents contentsOf(const IniFile& ini) {
    Contents contents;
    for (const std::string& section : ini.ReadSections()) {
        if (!ini.SectionExists(upper(section)))
            finding("a section is not found in capitals", section);
        auto& keys =
            contents.emplace_back(section, std::vector<std::pair<std::string, std::string>>{})
                .second;
        for (const std::string& key : ini.ReadSection(section)) {
            if (!ini.ValueExists(upper(section), upper(key)))
                finding("a key is not found in capitals", key);
            keys.emplace_back(key, ini.ReadString(section, key, {}));
            static_cast<void>(ini.ReadInteger(section, key, 0));
            static_cast<void>(ini.ReadFloat(section, key, 0));
            static_cast<void>(ini.ReadBool(section, key, false));
        }
    }
    return contents;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeFile("input.ini", data, size);
    const IniFile ini(path);
    const Contents read = contentsOf(ini);
    ini.UpdateFile();
    if (contentsOf(IniFile(path)) != read)
        finding("the file written does not read back the same", path);
    return 0;
}
