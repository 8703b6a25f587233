#include "capture/panel/SignatureFile.h"

#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/globals/RegistryAccess.h"
#include "common/RegularFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace capture::panel::SignatureFile {

namespace fs = std::filesystem;

namespace {

constexpr const char* PathValueName = "Signaturefilepath";
// Far more than any signature's lines: a file beyond it is no signature.
constexpr std::size_t ReadLimit = 1 << 20;

[[noreturn]] void failSave(const fs::path& path, const std::string& why) {
    throw std::runtime_error("The signature could not be saved to " + path.string() + ": " + why);
}

std::string trimmedLine(std::string line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// Writes the lines into a new file and makes sure they reached it.
void writeLines(const fs::path& path, const std::vector<double>& factors) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        failSave(path, std::strerror(errno));
    for (const double factor : factors)
        out << NumberText(factor) << "\r\n";
    out.flush();
    if (!out)
        failSave(path, "the file could not be written completely");
    out.close();
    if (!out)
        failSave(path, "the file could not be closed");
}

} // namespace

std::string PathRefusal(const fs::path& path) {
    if (path.empty())
        return "no path is set";
    if (!path.is_absolute())
        return "it is not a full path";
    for (const fs::path& part : path)
        if (part == "..")
            return "it goes up a folder (..)";
    if (!path.has_filename())
        return "it names no file";
    std::error_code error;
    const fs::file_status folder = fs::status(path.parent_path(), error);
    if (error || !fs::is_directory(folder))
        return "its folder " + path.parent_path().string() + " does not exist";
    const fs::file_status file = fs::symlink_status(path, error);
    if (!error && fs::exists(file)) {
        if (fs::is_symlink(file))
            return "it is a symbolic link";
        if (!fs::is_regular_file(file))
            return "it is not a plain file";
    }
    return {};
}

fs::path DefaultPath() {
    return ProgramFolder() / "sig.txt";
}

fs::path CurrentPath(bool* stored) {
    std::string text;
    try {
        text = OpenMachineKey(GlobalDeclares::ConfigurationKey).Text(PathValueName);
    } catch (const std::exception&) {
        text.clear(); // a failed read counts as empty
    }
    if (stored)
        *stored = !text.empty();
    if (!text.empty())
        return fs::path(text);
    const fs::path path = DefaultPath();
    GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, PathValueName, path.string());
    return path;
}

std::vector<double> Read(const fs::path& path) {
    std::vector<double> factors;
    // A path from the registry: only a plain file of a sensible size is read, never blocking.
    const std::optional<std::string> text = common::RegularFileText(path, ReadLimit);
    if (!text)
        return factors;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string number = trimmedLine(line);
        double value = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
            !std::isfinite(value))
            break;
        factors.push_back(value);
    }
    return factors;
}

std::string NumberText(double value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    std::string written(text, result.ptr);
    if (const auto e = written.find('e'); e != std::string::npos)
        written[e] = 'E';
    return written;
}

void CreateDefault(const fs::path& path) {
    if (const std::string why = PathRefusal(path); !why.empty())
        failSave(path, why);
    std::error_code ignored;
    fs::remove(path, ignored);
    writeLines(path, std::vector<double>(Channels, 1.0));
}

fs::path HistoryPath(const fs::path& path, int k) {
    return fs::path(path.string() + "." + std::to_string(k));
}

int HistoryCount(const fs::path& path) {
    int k = 0;
    std::error_code error;
    while (fs::exists(HistoryPath(path, k + 1), error))
        ++k;
    return k;
}

void Save(const fs::path& path, const std::vector<double>& factors) {
    if (const std::string why = PathRefusal(path); !why.empty())
        failSave(path, why);
    const fs::path fresh = fs::path(path.string() + ".new");
    std::error_code error;
    if (fs::exists(fs::symlink_status(fresh, error)) &&
        !fs::is_regular_file(fs::symlink_status(fresh)))
        failSave(path, fresh.string() + " is in the way");
    try {
        writeLines(fresh, factors);
    } catch (...) {
        fs::remove(fresh, error);
        throw;
    }
    std::optional<fs::path> history;
    if (fs::exists(path, error)) {
        history = HistoryPath(path, HistoryCount(path) + 1); // the lowest free number

        fs::rename(path, *history, error);
        if (error) {
            fs::remove(fresh, error);
            failSave(path, "the current file could not become " + history->string());
        }
    }
    fs::rename(fresh, path, error);
    if (error) {
        const std::string why = error.message();
        if (history)
            fs::rename(*history, path, error); // the current signature back in its place
        fs::remove(fresh, error);
        failSave(path, why);
    }
}

} // namespace capture::panel::SignatureFile
