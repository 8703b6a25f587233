#include "analysis/print/ReportLayout.h"

#include "platform/ini/IniFile.h"

#include <algorithm>
#include <strings.h>

namespace analysis {

namespace {

constexpr const char* Section = "Layout";

bool sameText(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

ReportLayout readReportLayout(const std::string& templatePath) {
    ReportLayout layout;
    if (templatePath.empty())
        return layout;
    try {
        const IniFile file(templatePath);
        layout.landscape =
            !sameText(file.ReadString(Section, "Orientation", "Landscape"), "Portrait");
        layout.regionsPerPage = std::clamp(file.ReadInteger(Section, "RegionsPerPage", 1), 1,
                                           ReportLayout::MaxRegionsPerPage);
        layout.showTable = !sameText(file.ReadString(Section, "Table", "Yes"), "No");
        layout.title = file.ReadString(Section, "Title", "");
    } catch (const std::exception&) {
        return ReportLayout{}; // an unreadable template prints with the default layout
    }
    return layout;
}

void writeReportLayout(const std::string& templatePath, const ReportLayout& layout) {
    IniFile file(templatePath);
    file.Clear();
    file.WriteString(Section, "Orientation", layout.landscape ? "Landscape" : "Portrait");
    file.WriteInteger(Section, "RegionsPerPage", layout.regionsPerPage);
    file.WriteString(Section, "Table", layout.showTable ? "Yes" : "No");
    file.WriteString(Section, "Title", layout.title);
    file.UpdateFile();
}

} // namespace analysis
