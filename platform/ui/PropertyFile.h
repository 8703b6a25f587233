// The host's file of property bags: one bag per control, named by the control's name in the host
// (compared without regard to letter case). The text form, in UTF-8:
//
//   ; a comment line (also "#"); blank lines are ignored
//   [DocCtl1]
//   ShowIn = Boolean True
//   Caption = String "Current  Source File"
//   Left = Long 360
//   Ratio = Double 0.25
//
// A value line is "name = type value" with the type one of Boolean (True/False), Integer, Long,
// Byte, Single, Double, Currency, Date (the date's serial number), Null (no value) and String (in
// double quotes; \" \\ \n \r \t inside). Numbers are written so that reading gives them back
// exactly. Bags and names keep the order in which they were first written.
#pragma once

#include "platform/ui/PropertyBag.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class PropertyFile {
public:
    // The bag of a control, made empty when the file has none.
    PropertyBag& bag(std::string_view control);
    // The bag of a control, null when the file has none.
    const PropertyBag* find(std::string_view control) const;
    const std::vector<std::pair<std::string, PropertyBag>>& bags() const { return m_bags; }

    std::string text() const;
    // Throws vb::Error 321 (invalid file format) naming the line for a line it cannot read.
    static PropertyFile parse(std::string_view text);

    // Throws vb::Error 53 (file not found) for a file that does not exist, 321 as parse.
    static PropertyFile load(const std::filesystem::path& path);
    // Writes the whole file anew; throws vb::Error 75 (path/file access error) when it cannot.
    void save(const std::filesystem::path& path) const;

private:
    std::vector<std::pair<std::string, PropertyBag>> m_bags;
};

} // namespace ui
