// The print queue of the analysis program (frmOmnira.PrintQueue): report entries, each a region
// (the view's chart and the composition table's shown page as they looked when it was added),
// printed or previewed together as one report after the layout of a template, emptied, and the
// template path the report follows. The main window creates it on first use and keeps it until it
// ends; its print commands (PrintCommands.h) drive it. A ReportOutput draws the pages (the Qt one,
// on Qt's print support, is in ReportPrinter.h).
#pragma once

#include "analysis/print/ReportLayout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace analysis {

// One report entry: the look of a region at the moment it was added.
struct ReportEntry {
    std::string title;                           // the chart's title
    std::string footer;                          // the chart's footer
    std::vector<unsigned char> chartPicture;     // the chart as a PNG image; empty for none
    std::string tableName;                       // the name of the table's shown sheet
    std::vector<std::vector<std::string>> table; // its shown texts by rows, visible columns only
};

// Draws a report: on screen with preview (the user may print or export it from there), else on
// the printer.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    virtual void output(const std::vector<ReportEntry>& entries, const ReportLayout& layout,
                        bool preview) = 0;
};

class PrintQueue {
public:
    explicit PrintQueue(std::shared_ptr<ReportOutput> output);

    // The queue's operations, in the order of its interface.
    void AddRegion(ReportEntry entry);
    void Output(bool preview); // nothing on an empty queue
    void Clear();
    // There is no report designer on this system: tells the user so in a message box.
    void Design(bool modal);
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    const std::string& TemplatePath() const { return m_templatePath; }
    void SetTemplatePath(std::string path);

    const std::vector<ReportEntry>& Entries() const { return m_entries; }
    // Called after every change of the entries or of the template path.
    void SetChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }

private:
    void changed() const;

    std::shared_ptr<ReportOutput> m_output;
    std::vector<ReportEntry> m_entries;
    std::string m_templatePath;
    std::function<void()> m_listener;
};

// The text the designer command shows.
inline constexpr const char* NoReportDesignerText =
    "The report designer is not available on this system. Reports are laid out by the template "
    "chosen with \"Select Template\"; its layout file can be edited with any text editor.";

} // namespace analysis
