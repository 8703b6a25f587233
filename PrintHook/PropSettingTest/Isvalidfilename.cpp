#include "PrintHook/PropSettingTest/Isvalidfilename.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace {

constexpr std::size_t maxPathLength = 260;
constexpr std::string_view reservedCharacters = "*:<>?|\\/";
// The characters below this code are control characters, refused in every file name.
constexpr unsigned char lowestCharacter = 32;
constexpr std::array<std::string_view, 23> deviceNames = {
    "CLOCK$", "AUX",  "CON",  "NUL",  "PRN",  "COM1", "COM2", "COM3",
    "COM4",   "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",
    "LPT3",   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
constexpr char separator = std::filesystem::path::preferred_separator;

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool dotsOnly(std::string_view text) {
    return !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
}

bool fail(std::string& message, const char* why) {
    message = why;
    return false;
}

// Creates and deletes the file, making its folder first when it is missing.
bool proveByCreating(const std::filesystem::path& file) {
    const auto tryCreate = [&] {
        std::ofstream probe(file, std::ios::out | std::ios::app);
        return probe.is_open();
    };
    bool created = tryCreate();
    if (!created && file.has_parent_path()) {
        std::error_code ec;
        if (!std::filesystem::exists(file.parent_path(), ec)) {
            std::filesystem::create_directories(file.parent_path(), ec);
            created = !ec && tryCreate();
        }
    }
    if (created)
        std::filesystem::remove(file);
    return created;
}

} // namespace

StringVector SplitAtDelimiters(std::string_view text, std::string_view delimiters) {
    StringVector tokens;
    std::size_t start = 0;
    bool inToken = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool delimiter = delimiters.find(text[i]) != std::string_view::npos;
        if (!inToken) {
            inToken = !delimiter;
            start = i;
        } else if (delimiter) {
            if (i > start)
                tokens.emplace_back(text.substr(start, i - start));
            inToken = false;
            start = i;
        }
    }
    if (start < text.size())
        tokens.emplace_back(text.substr(start));
    return tokens;
}

bool IsValidPathToken(const std::string& token, std::string& message) {
    for (const char c : token) {
        if (reservedCharacters.find(c) != std::string_view::npos ||
            (static_cast<unsigned char>(c) < lowestCharacter))
            return fail(message, "File name contains invalid character");
    }
    if (dotsOnly(token))
        return fail(message, "file or directory name is all dots");
    for (const auto device : deviceNames) {
        if (equalsNoCase(token, device))
            return fail(message, "File name contains reserved device name");
    }
    return true;
}

bool IsValidFileName(const std::string& fileName, std::string& message) {
    message.clear();
    try {
        std::error_code ec;
        if (!fileName.empty() && std::filesystem::exists(fileName, ec))
            return true;
        if (fileName.empty())
            return fail(message, "Empty file name");
        if (fileName.size() > maxPathLength)
            return fail(message, "File name too long");
        const std::string::size_type last = fileName.rfind(separator);
        const std::string folder =
            last == std::string::npos ? std::string() : fileName.substr(0, last + 1);
        const std::string name = fileName.substr(folder.size());
        if (name.empty())
            return fail(message, "No file part of path specification");
        // A folder of dots only ("." or "..") would lead out of the folder the name is made in.
        for (const auto& component : SplitAtDelimiters(folder, std::string(1, separator))) {
            if (dotsOnly(component))
                return fail(message, "file or directory name is all dots");
        }
        const std::string candidate = folder + separator + name;
        for (const auto& token : SplitAtDelimiters(candidate, std::string(1, separator) + ".")) {
            if (!IsValidPathToken(token, message))
                return false;
        }
        return proveByCreating(fileName);
    } catch (const std::exception& e) {
        message = std::string("Exception: ") + e.what();
        return false;
    }
}
