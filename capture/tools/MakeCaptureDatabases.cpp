// Writes the capture program's quick-spectrum database "aquick.mdb" and the picture of the
// recipe grid's editor buttons "pencil.BMP" into the program folder.
// Run by the build: make_capture_databases <program folder>.
#include "capture/schema/CaptureDatabases.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_capture_databases <program folder>\n";
        return 2;
    }
    try {
        const std::filesystem::path folder(argv[1]);
        std::filesystem::create_directories(folder);
        capture::schema::CreateQuickDatabase(
            (folder / capture::schema::QuickDatabaseName).string());
        capture::schema::WritePencilPicture((folder / capture::schema::PencilPictureName).string());
    } catch (const std::exception& e) {
        std::cerr << "make_capture_databases: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
