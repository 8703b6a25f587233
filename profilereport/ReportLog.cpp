#include "profilereport/ReportLog.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace profilereport {

namespace {

// The date and time as the run time writes them by default: "12/17/2026 6:02:03 AM".
std::string nowText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, hour12, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

} // namespace

ReportLog::ReportLog(std::filesystem::path file) : m_file(std::move(file)) {
    std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("Path/File access error: " + m_file.string());
    out.close();
    AddLine("Log started at " + nowText());
}

void ReportLog::AddLine(const std::string& line) {
    m_text += line + "\r\n";
    std::ofstream out(m_file, std::ios::binary | std::ios::app);
    if (out)
        out << line << "\r\n";
}

} // namespace profilereport
