// Writes the files the programs find in the program folder: the template database
// "VezoTemplate.mdb" and the workgroup files "Ridovuva.mdw" (the serialization library's) and
// "vozorura.mdw" (the programs'), which hold the suite's default administrative account. The
// serialization library looks for its workgroup file in the folder above the viewer library's, so
// "Ridovuva.mdw" also goes into the program folder's parent.
// Run by the build: make_project_files <program folder>.
#include "platform/dao/Workgroup.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/store/WorkgroupSettings.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

void writeWorkgroupFile(const fs::path& path) {
    const fs::path partial = path.string() + ".partial";
    std::error_code ignored;
    fs::remove(partial, ignored);
    const WorkgroupSettings account = WorkgroupSettings::defaults();
    try {
        dao::Workgroup::Create(partial.string(), account.accountName(), account.password());
        fs::rename(partial, path);
    } catch (...) {
        fs::remove(partial, ignored);
        throw;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_project_files <program folder>\n";
        return 2;
    }
    const fs::path folder(argv[1]);
    try {
        fs::create_directories(folder);
        serialize::schema::TemplateDatabase::Create(
            (folder / serialize::schema::TemplateDatabase::fileName).string());
        writeWorkgroupFile(folder / "Ridovuva.mdw");
        writeWorkgroupFile((folder / "..").lexically_normal() / "Ridovuva.mdw");
        writeWorkgroupFile(folder / "vozorura.mdw");
    } catch (const std::exception& e) {
        std::cerr << "make_project_files: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
