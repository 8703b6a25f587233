#include "analysis/print/QuickPrintSettings.h"

#include "common/UserDataFolder.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <strings.h>
#include <system_error>
#include <vector>

namespace analysis {

namespace {

constexpr const char* SettingsName = "QPrint.ini";

constexpr const char* CompanyHeaderKey = "[Company Header]";
constexpr const char* SpectrumDataKey = "[Spectrum Data]";
constexpr const char* SpectrumGraphicKey = "[Spectrum Graphic]";
constexpr const char* SpectrumParmsKey = "[Spectrum Parms]";
constexpr const char* CompanyNameKey = "[Company Name]";
constexpr const char* InfoLine1Key = "[Info Line 1]";
constexpr const char* InfoLine2Key = "[Info Line 2]";

// Reads the fields of the file one after the other: a text between double quotes (a doubled
// quote standing for one) or an unquoted text up to the next comma or line end.
class FieldReader {
public:
    explicit FieldReader(std::string text) : m_text(std::move(text)) {}

    std::optional<std::string> next() {
        skipSeparators();
        if (m_at >= m_text.size())
            return std::nullopt;
        return m_text[m_at] == '"' ? quoted() : unquoted();
    }

private:
    void skipSeparators() {
        while (m_at < m_text.size() && isSeparator(m_text[m_at]))
            ++m_at;
    }
    static bool isSeparator(char c) { return c == ',' || c == '\r' || c == '\n' || c == ' '; }

    std::string quoted() {
        std::string field;
        ++m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c != '"') {
                field += c;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == '"') {
                field += '"';
                ++m_at;
                continue;
            }
            break;
        }
        return field;
    }

    std::string unquoted() {
        const size_t end = m_text.find_first_of(",\r\n", m_at);
        std::string field = m_text.substr(m_at, end == std::string::npos ? end : end - m_at);
        m_at = end == std::string::npos ? m_text.size() : end;
        while (!field.empty() && field.back() == ' ')
            field.pop_back();
        return field;
    }

    std::string m_text;
    size_t m_at = 0;
};

void apply(QuickPrintSettings& settings, const std::string& key, const std::string& value) {
    const bool yes = value == "Yes";
    if (key == CompanyHeaderKey)
        settings.companyHeader = yes;
    else if (key == SpectrumDataKey)
        settings.spectrumData = yes;
    else if (key == SpectrumGraphicKey)
        settings.spectrumGraphic = yes;
    else if (key == SpectrumParmsKey)
        settings.spectrumParms = yes;
    else if (key == CompanyNameKey)
        settings.companyName = value;
    else if (key == InfoLine1Key)
        settings.infoLine1 = value;
    else if (key == InfoLine2Key)
        settings.infoLine2 = value;
}

std::string quote(const std::string& text) {
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += "\"\"";
        else if (c == '\r' || c == '\n')
            field += ' ';
        else
            field += c;
    }
    return field + '"';
}

std::string record(const char* key, const std::string& value) {
    return quote(key) + "," + quote(value) + "\r\n";
}

const char* flag(bool set) {
    return set ? "Yes" : "No";
}

} // namespace

std::filesystem::path quickPrintFile(const std::filesystem::path& programFolder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(programFolder, error)) {
        if (strcasecmp(entry.path().filename().c_str(), SettingsName) == 0)
            return entry.path();
    }
    return programFolder / SettingsName;
}

std::filesystem::path quickPrintFileToRead(const std::filesystem::path& programFolder) {
    const std::filesystem::path own = common::UserConfigFolder() / SettingsName;
    std::error_code error;
    if (std::filesystem::is_regular_file(own, error))
        return own;
    return quickPrintFile(programFolder);
}

std::filesystem::path usersQuickPrintFile() {
    return common::UserSettingsFile(SettingsName);
}

void readQuickPrintSettings(const std::filesystem::path& file, QuickPrintSettings& settings) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    FieldReader reader{std::string(std::istreambuf_iterator<char>(in), {})};
    while (true) {
        const auto key = reader.next();
        const auto value = reader.next();
        if (!key || !value)
            return;
        apply(settings, *key, *value);
    }
}

void writeQuickPrintSettings(const std::filesystem::path& file,
                             const QuickPrintSettings& settings) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << record(CompanyHeaderKey, flag(settings.companyHeader))
        << record(SpectrumDataKey, flag(settings.spectrumData))
        << record(SpectrumGraphicKey, flag(settings.spectrumGraphic))
        << record(SpectrumParmsKey, flag(settings.spectrumParms))
        << record(CompanyNameKey, settings.companyName) << record(InfoLine1Key, settings.infoLine1)
        << record(InfoLine2Key, settings.infoLine2);
    out.close();
    if (!out)
        throw std::runtime_error("The file " + file.string() + " cannot be written");
}

} // namespace analysis
