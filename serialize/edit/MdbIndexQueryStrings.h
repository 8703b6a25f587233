// MdbIndexQueryStrings: the statement texts that MdbEdit runs for the renames, the project
// deletion and the changes of one document's date, description and operator. Each function gives
// a new list of statements, to be run in order on one database; every value reaches them as a
// named parameter.
#pragma once

#include <string>
#include <vector>

namespace MdbIndexQueryStrings {

// Parameters prevProject and newProject: the spectra, analyses and raw documents of prevProject
// and its saved experiments, in that order (the raw documents are found by their old name first).
std::vector<std::string> RenameProjectQueries();
// Parameter Project: detaches and marks obsolete the project's spectra, then deletes its analyses,
// raw documents, saved experiment entries and saved experiments.
std::vector<std::string> DeleteProjectQueries();
// Parameters newName and rawDocId: the experiment name (forProject false) or the project name
// (forProject true) of the raw document's saved experiments, raw spectra, analysis spectra,
// analyses and of the raw document itself, in that order.
std::vector<std::string> RenameExperimentQueries(bool forProject);
// Parameters operator, docdate, comment and docId: date and description of a raw document, and
// date, description and operator of its raw spectra.
std::vector<std::string> ModifyRawDocQuery();
// The same for an analysis and its spectra.
std::vector<std::string> ModifyAnalysisQuery();

} // namespace MdbIndexQueryStrings
