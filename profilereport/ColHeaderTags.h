// The eleven columns of a composition table: tag (header text) by column number and column number
// by tag, the tags compared without regard to letter case.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace profilereport {

class ColHeaderTags {
public:
    static constexpr int Name = 1;
    static constexpr int Line = 2;
    static constexpr int Be = 3;
    static constexpr int Fwhm = 4;
    static constexpr int Height = 5;
    static constexpr int Area = 6;
    static constexpr int CrossSection = 7;
    static constexpr int RelArea = 8;
    static constexpr int AtomPct = 9;
    static constexpr int ScanTime = 10;
    static constexpr int AdjCs = 11;

    // The tag of a column 1 to 11; empty text for any other number.
    std::string colTag(int column) const;
    // The column of a tag; 0 for a text that is no tag.
    int colNum(std::string_view tag) const;
    int count() const { return static_cast<int>(Tags.size()); }

private:
    static constexpr std::array<const char*, 11> Tags{
        "Name",         "Line",    "Be",    "Fwhm",     "Height", "Area",
        "CrossSection", "RelArea", "Atom%", "ScanTime", "AdjCs"};
};

} // namespace profilereport
