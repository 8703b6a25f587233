// Writes the program database "programdb.mdb" into the program folder: its Scofield table, filled
// from the cross-section server's built-in data so that the viewer's line names and the server
// agree, the viewer's system options with the line colours and the chart colour table, and the
// capture program's recipe tables and grid layout. Run by the build: make_program_database
// <program folder>.
#include "Scofield/ScofieldTable.h"
#include "Viewer/store/ProgramDatabase.h"
#include "capture/schema/CaptureDatabases.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_program_database <program folder>\n";
        return 2;
    }
    const fs::path target = fs::path(argv[1]) / "programdb.mdb";
    const fs::path partial = target.string() + ".partial";
    std::error_code ignored;
    fs::remove(partial, ignored);
    try {
        fs::create_directories(target.parent_path());
        auto db = dao::DBEngine::instance().CreateDatabase(partial.string());
        scofield::WriteScofieldTable(*db);
        viewer::WriteProgramTables(*db);
        capture::schema::WriteProgramTables(*db);
        db->Close();
        fs::rename(partial, target);
    } catch (const std::exception& e) {
        fs::remove(partial, ignored);
        std::cerr << "make_program_database: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
