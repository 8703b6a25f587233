// The page layout of a report template: the analysis program's templates are small text files in
// the Templates folder of the program folder (the names the template choice lists, "L1S1.fr3" and
// the others), each a [Layout] section of an ini file. The print queue reads the layout of its
// template when it outputs; a missing file or key gives the default layout.
#pragma once

#include <string>

namespace analysis {

// [Layout]
// Orientation=Landscape | Portrait
// RegionsPerPage=1..6   how many regions share one page
// Table=Yes | No        whether a region's composition table page is printed under its chart
// Title=<text>          printed at the top of every page, empty for none
struct ReportLayout {
    bool landscape = true;
    int regionsPerPage = 1;
    bool showTable = true;
    std::string title;

    static constexpr int MaxRegionsPerPage = 6;
};

// The layout a template file holds; the default layout for a missing or unreadable file.
ReportLayout readReportLayout(const std::string& templatePath);
// Writes a layout as a template file; std::runtime_error when it cannot be written.
void writeReportLayout(const std::string& templatePath, const ReportLayout& layout);

} // namespace analysis
