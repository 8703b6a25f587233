// A small project database for looking at the viewer and for its tests: one experiment of one
// project holding a carbon 1s and an oxygen 1s region made of known peaks on a step background,
// each measured with a Shirley background and fitted by the reduction server, with a label on
// every fitted peak and a title on each region. Written through the document store's writer into
// a new database made from the template.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <string>

namespace viewer::sample {

inline constexpr const char* ProjectName = "Demo";
inline constexpr const char* ExperimentName = "Surface oxide";

// The document of the two regions, fitted; its DocPath is the given database.
com::ComPtr<IEDoc> MakeDocument(const std::string& databasePath);

// Writes a new project database at the path (an existing file is replaced) holding the document.
void WriteSampleProject(const std::string& databasePath);

} // namespace viewer::sample
