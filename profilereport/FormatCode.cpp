#include "profilereport/FormatCode.h"

#include "platform/com/ModuleFile.h"
#include "platform/ui/MessageService.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>

namespace profilereport {

namespace {

std::filesystem::path& folderSetting() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path fileOf(FormatKind kind) {
    return kind == FormatKind::Chart ? ChartFormatFile() : SeriesFormatFile();
}

std::string joinLines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

} // namespace

std::filesystem::path ReportFolder() {
    if (!folderSetting().empty())
        return folderSetting();
    const std::filesystem::path library =
        com::moduleFileOf(reinterpret_cast<const void*>(&ReportFolder));
    return library.empty() ? std::filesystem::current_path() : library.parent_path();
}

void SetReportFolder(std::filesystem::path folder) {
    folderSetting() = std::move(folder);
}

std::filesystem::path ChartFormatFile() {
    return ReportFolder() / "ChartFmt.txt";
}

std::filesystem::path SeriesFormatFile() {
    return ReportFolder() / "SeriesFmt.txt";
}

std::string ReadFormatCode(FormatKind kind) {
    try {
        const std::filesystem::path path = fileOf(kind);
        if (path.empty() || !std::filesystem::is_regular_file(path))
            return {};
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return in.bad() ? std::string() : text.str();
    } catch (const std::exception&) {
        return {};
    }
}

void WriteFormatCode(FormatKind kind, const std::string& text) {
    const std::filesystem::path path = fileOf(kind);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("Path/File access error: " + path.string());
}

const std::string& DefaultChartCode() {
    static const std::string code = joinLines({
        "Public Sub FormatChart(ch As Chart)",
        "    ch.Activate",
        "    With ActiveChart.Axes(xlValue).MajorGridlines.Border",
        "        .ColorIndex = 57",
        "        .Weight = xlHairline",
        "        .LineStyle = xlDot",
        "    End With",
        "End Sub",
    });
    return code;
}

const std::string& DefaultSeriesCode() {
    static const std::string code = joinLines({
        "Public Sub FormatSeries(sr As Series)",
        "    Static colorCounter As Long",
        "    Static lastChart As Object",
        "    Dim colors",
        "    colors = Array(255, 16711680, 65280, 16711935, 33023, 49344, 8421631, 32768, _",
        "                   8388608, 8388736, 16761087, 16744576, 8421504, 0, 8454016)",
        "    If TypeOf sr.Parent.Parent Is Chart Then",
        "        If Not sr.Parent.Parent Is lastChart Then",
        "            Set lastChart = sr.Parent.Parent",
        "            colorCounter = 0",
        "        End If",
        "    End If",
        "    Dim c As Long",
        "    c = colors(colorCounter Mod 15)",
        "    With sr.Border",
        "        .Weight = xlThin",
        "        .LineStyle = xlContinuous",
        "        .Color = c",
        "    End With",
        "    sr.MarkerStyle = xlMarkerStyleAutomatic",
        "    sr.MarkerBackgroundColor = c",
        "    sr.MarkerForegroundColor = c",
        "    sr.Smooth = False",
        "    sr.Shadow = False",
        "    colorCounter = colorCounter + 1",
        "End Sub",
    });
    return code;
}

namespace {

// A cursor over a macro's text for the Sub header: blanks are spaces and tabs, words are matched
// without regard to case.
class HeaderScan {
public:
    explicit HeaderScan(const std::string& text) : m_text(text) {}

    // Blanks at the cursor; how many were passed over.
    size_t blanks() {
        const size_t start = m_at;
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
        return m_at - start;
    }
    // The word at the cursor, passed over when it is there.
    bool word(std::string_view w) {
        if (m_text.size() - m_at < w.size())
            return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(m_text[m_at + k])) !=
                std::tolower(static_cast<unsigned char>(w[k])))
                return false;
        m_at += w.size();
        return true;
    }
    // An identifier (a letter or "_", then letters, digits and "_"); empty when none is there.
    std::string identifier() {
        const auto isStart = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
        const auto isPart = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
        if (m_at >= m_text.size() || !isStart(static_cast<unsigned char>(m_text[m_at])))
            return {};
        const size_t start = m_at;
        while (m_at < m_text.size() && isPart(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

} // namespace

std::string FindSubSignature(const std::string& code, const std::string& typeName) {
    // "[Public|Private|Friend] Sub <name>(<argument> As <typeName>)" and a line break, at the
    // start of the text.
    HeaderScan scan(code);
    scan.blanks();
    (void)(scan.word("public") || scan.word("private") || scan.word("friend"));
    scan.blanks();
    if (!scan.word("Sub"))
        return {};
    scan.blanks();
    std::string name = scan.identifier();
    if (name.empty())
        return {};
    scan.blanks();
    if (!scan.word("("))
        return {};
    scan.blanks();
    if (scan.identifier().empty() || scan.blanks() == 0 || !scan.word("as") || scan.blanks() == 0 ||
        typeName.empty() || !scan.word(typeName))
        return {};
    scan.blanks();
    if (!scan.word(")"))
        return {};
    scan.blanks();
    return scan.word("\r\n") ? name : std::string();
}

FormatCodeWindow::FormatCodeWindow(FormatKind kind) : m_kind(kind) {
    code = ReadFormatCode(kind);
    if (code.empty())
        Default();
}

void FormatCodeWindow::Default() {
    code = m_kind == FormatKind::Chart ? DefaultChartCode() : DefaultSeriesCode();
}

void FormatCodeWindow::Save() {
    if (code.empty())
        return;
    try {
        WriteFormatCode(m_kind, code);
    } catch (const std::exception& e) {
        ui::Question q;
        q.text = std::string(m_kind == FormatKind::Chart ? "Error saving chart format code: "
                                                         : "Error saving series format code: ") +
                 e.what();
        ui::service()->ask(q);
    }
}

std::string FormatCodeWindow::getCode() const {
    if (!code.empty())
        return code;
    return m_kind == FormatKind::Chart ? DefaultChartCode() : DefaultSeriesCode();
}

} // namespace profilereport
