/*
 * Reads a data file into its non-empty lines of words, each with its number in the file, so that
 * parseNumber and callers that reject an entry through fail can throw a FileError that points at
 * the spot.
 */
#include "sim/spectrometer/TextFile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace simspec {

std::vector<TextLine> readTextLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        throw FileError(path.string() + ": cannot be read");
    std::vector<TextLine> lines;
    std::string text;
    // Blank and comment lines are counted too, so the number is the one a text editor shows.
    for (int number = 1; std::getline(in, text); ++number) {
        if (const auto hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        TextLine line{number, {}};
        for (std::string word; words >> word;)
            line.words.push_back(word);
        if (!line.words.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

double parseNumber(const std::filesystem::path& path, const TextLine& line, const std::string& word,
                   const std::string& what) {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" gives 12 and only the end
    // test refuses it; it also accepts "inf" and "nan", hence isfinite.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        fail(path, line, what + " is not a number: '" + word + "'");
    return value;
}

void fail(const std::filesystem::path& path, const TextLine& line, const std::string& message) {
    throw FileError(path.string() + ":" + std::to_string(line.number) + ": " + message);
}

} // namespace simspec
