// A small project database for trying the project browser: a copy of the template with four
// raw documents in three projects (one project written in two letter cases), multi-region,
// depth-profile and line-profile spectrum sets, analyses with spectra and a nameless region.
// The browser's show program writes it on request; the browser's tests show it.
#pragma once

#include <string>

namespace browse {

// Copies the template database at templatePath to path (which must not exist) and writes the
// rows. Errors of the engine and of the copy reach the caller.
void writeSampleDatabase(const std::string& templatePath, const std::string& path);

} // namespace browse
