/*
 * Builds a list of a depth profile's cycle files, ordered by cycle number, and walks it with a
 * cursor. The constructor reopens the profile, seeks to the position the loaded header block
 * reports and reads one line. A form feed at the front of that line means embedded sections, which
 * are split out into a private temporary folder; otherwise a folder beside the profile is scanned.
 * Both ways fill m_cycles and m_folder. A caller starts with FirstSubfile and then alternates
 * SubfilePath and NextSubfile until the latter returns false.
 */
#include "DataRed/dosimport/DprSubfiles.h"

#include "DataRed/dosimport/Datafile.h"
#include "common/CaseInsensitivePath.h"
#include "common/Exception.h"
#include "platform/com/CaseInsensitive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace mirl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FirstLineChars = 5119;
// Just the capacity reserved up front; a longer section makes the string grow.
constexpr std::size_t SectionBufferBytes = 20480;
constexpr char FormFeed = '\x0C';
constexpr const char* SubfileKey = "sub_data_file=";

std::string lowerHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// The result -1 for any other character is what ends the number in leadingHex.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The hexadecimal number at the start of text (after blanks); none without a digit or for a
// number beyond 32 bits.
std::optional<uint32_t> leadingHex(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    uint64_t value = 0;
    const std::size_t first = at;
    // The range is tested after each digit, so value is at most 0xFFFFFFFF before the next
    // multiplication and the 64-bit arithmetic cannot wrap. "1F.MRS" stops at the dot with 31;
    // "100000000" has nine digits and is refused at the last.
    for (; at < text.size() && hexDigit(text[at]) >= 0; ++at) {
        value = value * 16 + uint64_t(hexDigit(text[at]));
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (at == first)
        return std::nullopt;
    return uint32_t(value);
}

std::string withoutExtension(const std::string& path) {
    const fs::path p(path);
    return p.has_extension() ? (p.parent_path() / p.stem()).string() : path;
}

bool isHidden(const fs::path& file) {
    const std::string name = file.filename().string();
    return !name.empty() && name.front() == '.';
}

// The length test comes first because size() - 4 would wrap for a shorter name. A bare ".mrs"
// passes here and is dropped by isHidden.
bool hasMrsExtension(const std::string& name) {
    return name.size() >= 4 &&
           com::equalsNoCase(std::string_view(name).substr(name.size() - 4), ".mrs");
}

} // namespace

TDprSubfiles::TDprSubfiles(const DataControlBlock& header, ImportErrorList& errors)
    : m_errors(errors) {
    // The file name and position used below come from the loaded block, so an incomplete one is
    // refused first.
    if (header.Status() != DcbReadComplete)
        throw Exception("TDprSubfiles: DataControlBlock in constructor not loaded");
    const std::string& path = header.FileName();
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file)
        throw Exception("TDprSubfiles: Unable to open file " + path + ".");
    if (file.rdbuf()->pubseekpos(header.FilePosition(), std::ios::in) != header.FilePosition())
        throw Exception("TDprSubfiles: unable to set input file to position");
    std::string line;
    // This read consumes the opening form feed, so process_embedded_mrs starts inside the first
    // section and not with an empty one.
    if (!DcbReadLine(file, FirstLineChars, line) || line.front() != FormFeed) {
        ScanSubfileFolder(path);
    } else {
        try {
            m_temporary = std::make_unique<common::TPrivateTempFolder>("veltro-dpr-");
        } catch (const std::system_error& e) {
            throw Exception(std::string("TDprSubfiles: failed getting temp dir: ") +
                            e.code().message());
        }
        m_folder = m_temporary->path();
        process_embedded_mrs(file);
    }
    // The cursor rests at the end, so SubfilePath is empty and NextSubfile returns false until
    // FirstSubfile is called.
    m_current = m_cycles.end();
}

TDprSubfiles::~TDprSubfiles() = default; // the temporary folder removes what it wrote

bool TDprSubfiles::FirstSubfile() {
    m_current = m_cycles.begin();
    return m_current != m_cycles.end();
}

bool TDprSubfiles::NextSubfile() {
    if (m_current != m_cycles.end())
        ++m_current;
    return m_current != m_cycles.end();
}

std::string TDprSubfiles::SubfilePath() const {
    return m_current == m_cycles.end() ? std::string() : m_current->second.string();
}

std::string TDprSubfiles::Folder() const {
    return (m_folder / "").string();
}

// Cuts the rest of the stream at form feeds, one pass per section. The last section is ended by
// the end of the file, which leaves formFeed false and stops the loop.
void TDprSubfiles::process_embedded_mrs(std::istream& file) {
    std::streambuf* buffer = file.rdbuf();
    bool formFeed = true;
    while (formFeed) {
        std::string section;
        section.reserve(SectionBufferBytes);
        formFeed = false;
        // c stays an int, so that a data byte of 0xFF is not mistaken for the end of the file.
        for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
            if (c == FormFeed) {
                formFeed = true;
                break;
            }
            section.push_back(static_cast<char>(c));
        }
        // Stays 0 when the name is missing or has no number; the section is then still written and
        // listed as cycle 0, next to the error entry.
        uint32_t cycle = 0;
        if (const auto key = section.find(SubfileKey); key == std::string::npos) {
            m_errors.push_back("process_embedded_mrs: unable to find subfile name");
        } else if (const auto number = leadingHex(
                       std::string_view(section).substr(key + std::strlen(SubfileKey)))) {
            cycle = *number;
        } else {
            m_errors.push_back("process_embedded_mrs: unable to parse subfile name");
        }
        const std::string name = lowerHex(cycle) + ".MRS";
        const fs::path target = m_folder / name;
        if (!m_temporary->WriteFile(name, section))
            m_errors.push_back("process_embedded_mrs: unable to open output file " +
                               target.string());
        if (!m_cycles.emplace(cycle, target).second)
            m_errors.push_back("process_embedded_mrs: unable to insert cycle " + lowerHex(cycle) +
                               " into list");
    }
}

void TDprSubfiles::ScanSubfileFolder(const std::string& path) {
    const std::string folderPath = withoutExtension(path);
    const auto folder = common::FindFolderNoCase(folderPath);
    if (!folder)
        throw Exception("Ravude Import: Cannot find expected subdirectory " + folderPath);
    // Takes the folder as found on disk, whose case may differ from that of the profile's path.
    m_folder = *folder;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (hasMrsExtension(name) && !isHidden(it->path()) && it->is_regular_file(typeError))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end()); // the same outcome whatever the folder's order
    // The leading digits alone decide the cycle, so "1f.mrs" is cycle 31. When "01.mrs" and
    // "1.mrs" both exist, the sort puts "01.mrs" first, it takes cycle 1, and the other is
    // reported.
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const auto number = leadingHex(name);
        // leadingHex skips blanks, so a name that starts with one has to be turned away here.
        if (!number || std::isspace(static_cast<unsigned char>(name.front())))
            m_errors.push_back("Unexpected file " + name + " in dpr mrs directory");
        else if (!m_cycles.emplace(*number, file).second)
            m_errors.push_back("Failure inserting " + name + " in list");
    }
}

} // namespace mirl
