#include "analysis/dialogs/SaveCommands.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"

#include <exception>

namespace analysis {

namespace {

// The error number of a failure, 0 for one that is no automation error.
int32_t numberOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const com::Error*>(&e))
        return error->number();
    return 0;
}

void tellFailure(const std::exception& e) {
    MessageBox(SaveFailedText(e.what()), "", MB_OK);
}

bool fileExists(const std::string& path) {
    return !path.empty() && com::findEntryNoCase(path, com::EntryKind::File).has_value();
}

} // namespace

std::string SaveFailedText(const std::string& error) {
    return "An error occured while attempting to create the save as document.  The error was '" +
           error + "'.  The save as operation was aborted.";
}

void SaveAnalysis(const AnalysisSave& steps) {
    int32_t saved = 0;
    try {
        saved = steps.save();
    } catch (const std::exception& e) {
        if (numberOf(e) != AnalysisExistsError)
            tellFailure(e);
        return;
    }
    if (saved < 1)
        return;
    try {
        steps.showSaved(saved);
    } catch (const std::exception& e) {
        tellFailure(e);
    }
}

void SaveDocumentAs(const DocumentSaveAs& steps) {
    try {
        DocumentTexts texts = steps.read();
        steps.edit(texts);
        if (!fileExists(texts[0])) {
            MessageBox("The document files you entered is not valid.  Action aborted.", "", MB_OK);
            return;
        }
        steps.saveAs(texts);
    } catch (const std::exception& e) {
        tellFailure(e);
    }
}

std::string MostRecentPath(const std::string& carried) {
    return carried.size() < 10 ? std::string() : carried.substr(9, 160);
}

} // namespace analysis
