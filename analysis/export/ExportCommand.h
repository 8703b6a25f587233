// The export command (mnuExport) without its windows: makes sure that the institution and the
// instrument model of the VAMAS header are known (asked once, kept in the registry), lets the
// user review the source and pick the regions and the format, and runs the VAMAS, Excel or
// fakedata export. frmExp drives it with the real forms; tests answer the dialogs themselves.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "analysis/export/ExportDialogs.h"

#include <string>

namespace exportcmd {

inline constexpr const char* ConfigurationKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* InstitutionValue = "Institution";
inline constexpr const char* ModelValue = "VezoModel";
inline constexpr const char* NotSet = "Not set";

inline constexpr const char* CancelledMessage =
    "Unable to process Experiment Name as a vaild filename";
inline constexpr const char* NoFileNameMessage =
    "You must enter a file name for this function to work.  Action aborted!";
inline constexpr const char* SuccessMessage = "Out put successful.";
// A VAMAS or Excel export of no document, or a VAMAS export of a document without spectra.
inline constexpr const char* NoSpectrumMessage =
    "You must have a current spectrum in the graph "
    "window to perform this operation.  Action aborted!";
// Begins the message of a VAMAS file that could not be written; the reason follows.
inline constexpr const char* VamasFailedMessage = "The VAMAS file could not be written: ";
inline constexpr const char* ExcelStatus = "Setting up EXCEL spreadsheet.";
inline constexpr const char* FileDialogTitle = "Export File Dialog";
inline constexpr const char* VamasFilter = "Vamas format(*.vms)|*.vms";

// The windows the command shows.
class ExportWindows {
public:
    virtual ~ExportWindows() = default;
    // frmInstrumentInfo, modal, until Next, Cancel or its close button.
    virtual void showInstrumentInfo(InstrumentInfoModel& form) = 0;
    // frmSourceInfo, modal, until one of its buttons or its close button.
    virtual void showSourceInfo(SourceInfoModel& form) = 0;
    // The text of frmExp's message label.
    virtual void showStatus(const std::string& text) = 0;
};

// The sample identifier of every block and the header's second comment line, from the
// experiment description: "Sample: x" gives the sample " x" and no comment; any other
// description is the comment.
struct HeaderTexts {
    std::string sample;
    std::string expdesc;
};
HeaderTexts SplitDescription(const std::string& description);

// The file name the save dialog proposes: the experiment name without its first colon, ".vms".
std::string DefaultFileName(const std::string& experimentName);

class ExportCommand {
public:
    explicit ExportCommand(ExportWindows& windows) : m_windows(windows) {}

    // Runs the whole command for the document (null: the viewer holds none) and the document
    // panel's project name, experiment name and description. A VAMAS file is written beside its
    // target and renamed into place only when complete: a failure leaves no file (an existing
    // one as it was) and is told. Other failures end it without a message unless the export
    // names one.
    void Parameters(IEDoc* doc, const std::string& project, const std::string& experiment,
                    const std::string& description);

    const std::string& formatState() const { return m_formatState; }

private:
    bool knowInstrument();
    bool chooseSource(const std::string& project, const std::string& description);
    bool exportVamas(IEDoc* doc);
    bool runExport(IEDoc* doc);

    ExportWindows& m_windows;
    std::string m_formatState = StateExit;
    std::string m_institution = NotSet;
    std::string m_model = NotSet;
    std::string m_experimentName; // as handed in: the default file name
    bool m_allRegions = true;
    std::string m_experimentId; // as edited in the source dialog
    HeaderTexts m_header;
};

} // namespace exportcmd
