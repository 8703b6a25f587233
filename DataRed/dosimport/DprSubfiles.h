// The per-cycle multi-region files of a DOS-era depth profile: embedded in the depth-profile file
// after its header block (written to a private temporary folder for the import and removed
// afterwards), or kept as "<cycle>.mrs" files in the folder named like the depth-profile file
// (read where they are and never deleted). Lives for one ImportDepthProfile call.
#pragma once

#include "DataRed/SpectraImport.h"
#include "DataRed/dosimport/Datafile.h"
#include "common/PrivateTempFolder.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <string>

namespace mirl {

class TDprSubfiles {
public:
    // Finds or writes the cycle files of the depth profile whose header block was loaded with
    // LoadBlockFile. Throws Exception when the files cannot be found or written at all; problems
    // with single files are added to `errors`.
    TDprSubfiles(const DataControlBlock& header, ImportErrorList& errors);
    TDprSubfiles(const TDprSubfiles&) = delete;
    TDprSubfiles& operator=(const TDprSubfiles&) = delete;
    // Removes the files it wrote and their temporary folder; files it only found stay.
    ~TDprSubfiles();

    // Moves to the lowest cycle number; false when there is none.
    bool FirstSubfile();
    // Moves to the next cycle number; false after the last.
    bool NextSubfile();
    // The file of the current cycle; empty after the end.
    std::string SubfilePath() const;

    // The folder of the cycle files, ending with a separator.
    std::string Folder() const;
    bool IsTemporary() const { return m_temporary != nullptr; }

private:
    void process_embedded_mrs(std::istream& file);
    void ScanSubfileFolder(const std::string& path);

    std::map<uint32_t, std::filesystem::path> m_cycles; // cycle number -> its file
    std::map<uint32_t, std::filesystem::path>::const_iterator m_current;
    std::filesystem::path m_folder;
    // Set when this object filled the folder.
    std::unique_ptr<common::TPrivateTempFolder> m_temporary;
    ImportErrorList& m_errors;
};

} // namespace mirl
