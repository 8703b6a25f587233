// The progress log of the report generator ("Report Generator Progress Log"): the lines of the
// current report as the window shows them, mirrored into "ReportGen.log" in the user's data
// folder. The file is made anew (with a "Log started at " line) when the log is first made in a
// process; later reports append to it.
#pragma once

#include <filesystem>
#include <string>

namespace profilereport {

class ReportLog {
public:
    static constexpr const char* Caption = "Report Generator Progress Log";

    // Creates the file; its failure leaves the constructor.
    explicit ReportLog(std::filesystem::path file);

    // The entry goes into the window's text (with CR LF) and onto a line of the file; a failing
    // file append is passed over.
    void AddLine(const std::string& line);
    // Empties the window's text; the file keeps its lines.
    void Clear() { m_text.clear(); }

    const std::string& Text() const { return m_text; }
    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::string m_text;
};

} // namespace profilereport
