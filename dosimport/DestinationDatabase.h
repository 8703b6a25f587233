// New destination databases: copies of the template database "VezoTemplate.mdb", an empty project
// database of the current layout, which lies above the folder of the registered viewer library
// ("VoviZadive.ViewCtl", found through the reduction server) or, in a build's program folder,
// beside it.
#pragma once

#include <filesystem>
#include <optional>

namespace dosimport {

// The folder of the registered viewer library; none when it is not registered. Throws com::Error
// when the reduction server cannot be created.
std::optional<std::filesystem::path> ViewerFolder();

// The template database: in the viewer library's parent folder, else in its folder. Throws
// std::runtime_error naming what is missing.
std::filesystem::path TemplateDatabase();

// Copies the template to path, after asking "File <path> already exists. Overwrite ?" when a
// file is there; false, and nothing changed, when the user cancels. The copy is written beside
// path and then put in its place, so a failing copy leaves what was there. Throws
// std::filesystem::filesystem_error or std::runtime_error on failure.
bool CreateDatabaseFromTemplate(const std::filesystem::path& path,
                                const std::filesystem::path& templateFile);

} // namespace dosimport
