// The dialog "Missing Configuration Parameters" (TCfgMissingDlg) that the detector
// initialisation shows when values of the configuration block were missing or the signature did
// not load: the explanation, the list of lines, OK, and "Save List to File", which asks for a file
// and writes the lines into it. Its window comes from the host a window library installs (the
// server's Qt forms); without one, the lines are shown in a message box.
#pragma once

#include "platform/ui/MessageService.h"

#include <memory>
#include <string>
#include <vector>

namespace veltro {

class TCfgMissingDlg {
public:
    static constexpr const char* Caption = "Missing Configuration Parameters";
    static constexpr const char* Label1Text =
        "Some configuration parameters were not found in ther registry. Listed below are their "
        "names as existed in the DOS software, the Windows registry key name, and the default "
        "value used in its place.";
    static constexpr const char* OKText = "OK";
    static constexpr const char* SaveText = "&Save List to File";
    static constexpr int ClientWidth = 510;
    static constexpr int ClientHeight = 288;

    explicit TCfgMissingDlg(std::vector<std::string> lines);

    // ListBox1's entries.
    const std::vector<std::string>& Lines() const { return m_lines; }
    // OpenDialog1: "Save File Name?", asking before an existing file is replaced.
    const ui::FileQuestion& OpenDialog1() const { return m_openDialog; }

    // Asks for the file and writes the lines into it, one a line; a cancel writes nothing. A file
    // that cannot be written is reported in a message box and left as it was.
    void SaveToFileButtonClick();
    // Shows the dialog modally until OK closes it.
    void ShowModal();

private:
    std::vector<std::string> m_lines;
    ui::FileQuestion m_openDialog;
};

class TCfgMissingDlgHost {
public:
    virtual ~TCfgMissingDlgHost() = default;
    virtual void ShowModal(TCfgMissingDlg& dialog) = 0;
};

// Installs the host of the dialog's window (none: the message-box fallback).
void setCfgMissingDlgHost(std::shared_ptr<TCfgMissingDlgHost> host);
std::shared_ptr<TCfgMissingDlgHost> cfgMissingDlgHost();

} // namespace veltro
