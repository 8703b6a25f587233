// The choices of the quick print dialog frmQPrntdlg, kept in "QPrint.ini": the program folder's
// as installed, the user's copy in the user's configuration folder once the user prints. One
// record per line, a key and a value, each between double quotes, separated by a comma. The
// dialog reads the file when it loads and writes it on "Print"; the preview page reads the
// dialog's choices.
#pragma once

#include <filesystem>
#include <string>

namespace analysis {

struct QuickPrintSettings {
    bool companyHeader = false;   // "Company Info"
    bool spectrumData = false;    // "Show Spectrum Data"
    bool spectrumGraphic = false; // "Show Spectrum Graphic"
    bool spectrumParms = false;   // "Show Spectrum Parameters"
    std::string companyName;
    std::string infoLine1;
    std::string infoLine2;

    bool operator==(const QuickPrintSettings&) const = default;
};

// The settings file of a program folder: an existing "QPrint.ini" whatever its letter case,
// else "QPrint.ini".
std::filesystem::path quickPrintFile(const std::filesystem::path& programFolder);

// The settings file the dialog reads: the user's copy once there is one, else the program
// folder's (quickPrintFile).
std::filesystem::path quickPrintFileToRead(const std::filesystem::path& programFolder);
// The settings file the dialog writes: the user's copy, in the user's configuration folder (the
// folder is made). The program folder's file is only ever read.
std::filesystem::path usersQuickPrintFile();

// Applies the records of the file to the settings: keys matched exactly, a flag set only by
// "Yes", other keys skipped. A missing file changes nothing; a read failure keeps what was
// applied before it.
void readQuickPrintSettings(const std::filesystem::path& file, QuickPrintSettings& settings);
// Writes the seven records; a double quote inside a text is doubled and a line break becomes
// a blank, so that every text reads back as one field. std::runtime_error on a write failure.
void writeQuickPrintSettings(const std::filesystem::path& file, const QuickPrintSettings& settings);

} // namespace analysis
