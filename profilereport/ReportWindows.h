// The generator's windows, shown modally by the host that a window library installs (the
// server installs its Qt windows when it loads, unless a host is installed already): the options
// dialog, which returns once QueryClose let it close, and the progress log, which returns when the
// user has closed it. Without a host the options stay as the settings gave them and the log is
// not shown. Opening the finished workbook in the desktop's program for spreadsheets goes
// through an opener that tests replace.
#pragma once

#include "profilereport/ReportLog.h"
#include "profilereport/ReportOptions.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace profilereport {

class ReportWindows {
public:
    virtual ~ReportWindows() = default;
    virtual void ShowOptions(ChartOptionsForm& options) = 0;
    virtual void ShowLog(const ReportLog& log) = 0;
};

void setReportWindows(std::shared_ptr<ReportWindows> windows);
std::shared_ptr<ReportWindows> reportWindows();

// Opens a file in the desktop's program for its type; the text of a failure, empty on success.
using FileOpener = std::function<std::string(const std::filesystem::path&)>;
// The default starts "xdg-open" with the path as its one argument, without a shell, and does not
// wait for it.
std::string OpenWithDesktop(const std::filesystem::path& file);
void setFileOpener(FileOpener opener); // an empty one restores the default
std::string OpenFile(const std::filesystem::path& file);

} // namespace profilereport
