// The dialog "Locate Scofield Table" (TScofileSearchForm) as the table search drives it: the path
// in its edit box, its check box "Next time, don't show this dialog unless error occurs.", the
// open dialog of its Browse button and a modal run that ends with "Load table" (6) or "Cancel"
// (2). Its window is shown by the host that a window library installs (the server installs its Qt
// window when it loads); without a host no window can be shown and every run ends as cancelled.
#pragma once

#include "platform/ui/MessageService.h"

#include <array>
#include <memory>
#include <string>

namespace scofield {

class TScofileSearchForm {
public:
    static constexpr int mrCancel = 2;
    static constexpr int mrYes = 6;

    static constexpr const char* Caption = "Locate Scofield Table";
    static constexpr const char* Label1Text =
        "This program is attempting to locate a scofield table. The table it is looking for "
        "should be in a Microsoft Jet database file (.mdb). The database should have a table "
        "named 'Scofield' with the following fields:";
    static constexpr const char* Label3Text = "Please indicate where to find the file, or push "
                                              "the 'Cancel' button to accept default values.";
    static constexpr const char* Label4Text =
        "File in edit control will be loaded, unless an error occurs.";
    static constexpr const char* Label5Text = "Use factory provided default values";
    static constexpr const char* BrowseText = "Browse...";
    static constexpr const char* LoadText = "Load table";
    static constexpr const char* CancelText = "Cancel";
    static constexpr const char* HideText =
        "Next time, don't show this dialog unless error occurs.";

    // The grid's 30 texts, row by row: the headings "Field Name", "Type", "Use", then one row per
    // column of the Scofield table.
    using GridTexts = std::array<std::string, 30>;
    static constexpr int GridColumns = 3;

    // A fresh dialog: grid filled, edit box empty, check box unticked.
    TScofileSearchForm();

    std::string GetTablePath() const { return m_fileName; }
    // Sets the edit box and the file the open dialog starts at.
    void SetTablePath(const std::string& path);

    const GridTexts& Grid() const { return m_grid; }
    // The open dialog of the Browse button: "Open Scofield Table", Jet databases first.
    const ui::FileQuestion& OpenDialog() const { return m_openDialog; }

    // What the user does in the window: typing into the edit box (the open dialog keeps its
    // file), ticking the check box, pressing Browse.
    void SetEditText(const std::string& text) { m_fileName = text; }
    bool HideChecked() const { return m_hide; }
    void SetHideChecked(bool hide) { m_hide = hide; }
    // Shows the open dialog; a file picked there goes into the edit box and becomes the file the
    // dialog starts at next time.
    void BtnBrowseClick();

    // Shows the window modally through the installed host: mrYes for "Load table", mrCancel for
    // anything else.
    int ShowModal();

private:
    GridTexts m_grid;
    ui::FileQuestion m_openDialog;
    std::string m_fileName;
    bool m_hide = false;
};

// Shows the dialog's window and returns its modal result when the user has closed it.
class TScofileSearchFormHost {
public:
    virtual ~TScofileSearchFormHost() = default;
    virtual int ShowModal(TScofileSearchForm& form) = 0;
};

// Installs the host of the dialog's window (none: the dialog cannot be shown).
void setScofileSearchFormHost(std::shared_ptr<TScofileSearchFormHost> host);
std::shared_ptr<TScofileSearchFormHost> scofileSearchFormHost();

} // namespace scofield
