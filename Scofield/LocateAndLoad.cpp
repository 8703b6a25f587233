#include "Scofield/LocateAndLoad.h"

#include "Scofield/ProgramMdbFolder.h"
#include "Scofield/ScofileSearchForm.h"
#include "Scofield/SearchMemory.h"
#include "common/CaseInsensitivePath.h"
#include "platform/ui/MessageService.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace scofield {

namespace {

void showLoadError(const std::string& text) {
    ui::Question box;
    box.caption = "Error loading table";
    box.text = text;
    box.buttons = ui::Buttons::Ok;
    box.icon = ui::Icon::Error;
    ui::service()->ask(box);
}

// Loads the file into the holder: the failure's text when that fails.
std::optional<std::string> loadFailure(TScofLookup& table, const std::string& path) {
    try {
        table.LoadFromDatabase(path);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

std::string programMdbPath() {
    return FindProgramMdbFolder() + char(std::filesystem::path::preferred_separator) +
           ProgramMdbName;
}

} // namespace

bool LocateAndLoad(TScofLookup& table) {
    const std::string remembered = ReadMdbPath();
    bool silentLoadFailed = false;
    if (!remembered.empty() && ReadHidePrompt()) {
        if (!loadFailure(table, remembered))
            return true;
        silentLoadFailed = true; // its text is not shown: the dialog follows
    }

    TScofileSearchForm form;
    form.SetTablePath(silentLoadFailed || remembered.empty() ? programMdbPath() : remembered);
    for (;;) {
        if (form.ShowModal() != TScofileSearchForm::mrYes) {
            WriteHidePrompt(form.HideChecked()); // a failed write is ignored
            table.LoadBuiltInTable();
            return false;
        }
        const std::string path = form.GetTablePath();
        const std::optional<std::string> failure = common::FindFileNoCase(path)
                                                       ? loadFailure(table, path)
                                                       : "File " + path + " doesn't exist";
        if (!failure) {
            WriteMdbPath(path); // failed writes are ignored
            WriteHidePrompt(form.HideChecked());
            return true;
        }
        showLoadError(*failure); // and the dialog again, as the user left it
    }
}

} // namespace scofield
