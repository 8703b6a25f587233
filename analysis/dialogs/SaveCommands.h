// The steps of the main window's analysis saves, free of any window: SaveDoc and SaveDocAs (the
// document panel's save, then the saved analysis selected in the refreshed tree) and saveas (the
// document's file, name and description edited, then the save in place). The window hands in
// the calls on its controls; the failure messages go through the process's message service.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace analysis {

// The serializer's error "This analysis already exists", passed over without a message.
inline constexpr int32_t AnalysisExistsError = 6667;

// "An error occured while attempting to create the save as document. ..." for an error's text.
std::string SaveFailedText(const std::string& error);

struct AnalysisSave {
    // The document panel's save: the saved analysis's identifier, below 1 when the user cancelled
    // the name.
    std::function<int32_t()> save;
    // Refreshes the project tree and selects the saved analysis in it.
    std::function<void(int32_t analysisId)> showSaved;
};

// SaveDoc and SaveDocAs. A failed save is told unless it is error 6667; a cancelled one does
// nothing more; a failure showing the saved analysis is told as well.
void SaveAnalysis(const AnalysisSave& steps);

// The document's file, name and description, in this order.
using DocumentTexts = std::array<std::string, 3>;

struct DocumentSaveAs {
    std::function<DocumentTexts()> read;              // from the view's document
    std::function<void(DocumentTexts& texts)> edit;   // the save-as dialog
    std::function<void(const DocumentTexts&)> saveAs; // write them back, save in place, clean
};

// saveas. A document file that does not exist (letter case aside) is refused with "The document
// files you entered is not valid.  Action aborted."; a failure of any step is told.
void SaveDocumentAs(const DocumentSaveAs& steps);

// The path a most-recent tool carries: its text value from the tenth character on, at most 160
// characters; empty for a shorter text.
std::string MostRecentPath(const std::string& carried);

} // namespace analysis
