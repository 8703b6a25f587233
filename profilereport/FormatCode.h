// The texts of the two chart format macros: "ChartFmt.txt" and "SeriesFmt.txt" in the report
// generator's folder, or the built-in texts, and the search for the Sub that a text declares.
// The texts are kept and edited only: no macro is ever run. The charts get the built-in
// formatting, which the generator applies itself (Generator::DefaultFormatChart and
// DefaultFormatSeries do what the built-in macros do).
#pragma once

#include <filesystem>
#include <string>

namespace profilereport {

enum class FormatKind { Chart = 1, Series = 2 };

// The folder of the generator's files (the log and the macro texts): the folder of the library
// that holds this code, unless one was set (tests).
std::filesystem::path ReportFolder();
void SetReportFolder(std::filesystem::path folder);

std::filesystem::path ChartFormatFile();
std::filesystem::path SeriesFormatFile();
// The whole file as text; empty text when the path is empty, the file missing or unreadable.
std::string ReadFormatCode(FormatKind kind);
// Creates or overwrites the file; errors go to the caller.
void WriteFormatCode(FormatKind kind, const std::string& text);

// The built-in macro texts, lines ending with CR LF.
const std::string& DefaultChartCode();
const std::string& DefaultSeriesCode();

// The name of the Sub that the first line of the text declares with one argument of the type
// ("Public Sub FormatChart(ch As Chart)" + CR LF gives "FormatChart"); empty text otherwise.
std::string FindSubSignature(const std::string& code, const std::string& typeName);
inline std::string ChartSubName(const std::string& code) {
    return FindSubSignature(code, "Chart");
}
inline std::string SeriesSubName(const std::string& code) {
    return FindSubSignature(code, "Series");
}

// The text of a macro window ("Chart Format Code Edit Window", "Series Format Code Edit
// Window"): filled from its file when that holds text, else the built-in text; "Default" and
// "Save" as the window's buttons.
class FormatCodeWindow {
public:
    explicit FormatCodeWindow(FormatKind kind);
    std::string code;
    void Default();
    // Writes a non-empty text into the file; a failure is told in a box.
    void Save();
    // The text when it is not empty, else the built-in text.
    std::string getCode() const;

private:
    FormatKind m_kind;
};

} // namespace profilereport
