// The import of one DOS-era data file: the reduction server reads the file into a document and the
// serializer stores it as a raw data unit of the destination database; the line of the messages
// box that reports it. No windows: boxes go through the message service (platform/ui).
#pragma once

#include <string>

namespace dosimport {

// The caption of the program's boxes.
inline constexpr const char* ProgramName = "MirlDosImport";

// The messages box's text before the first import (lines end with CR LF).
std::string HelpText();

// Imports the file into the destination database, which is opened anew in the suite's workgroup
// workspace and closed again. Returns the line for the messages box, CR LF first:
// "Saved <file> to <database>:<project>:<experiment>", without the project and experiment when the
// document names no raw data unit, or "Not saved <file> to <database>: <serializer's message>"
// when the serializer stored nothing. Without a workspace, and for a file that cannot be read, a
// database that cannot be opened or a failing save, a box tells why and the line is empty. The
// reduction server or the serializer not being creatable is not handled here: it throws
// com::Error.
std::string ImportFile(const std::string& filePath, const std::string& destinationPath);

// The messages box after one import: "Messages:" (before the first import) or the box's text,
// then CR LF and the import's line.
std::string MessagesAfterImport(const std::string& current, bool importedSomething,
                                const std::string& line);

} // namespace dosimport
