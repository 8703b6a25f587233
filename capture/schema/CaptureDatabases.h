// What the build writes for the capture program: its tables and stored queries in the program
// database (the working copies of recipes and the recipe grid's field layout) and the
// quick-spectrum database "aquick.mdb" with its recipes.
#pragma once

#include <string>

namespace dao {
class Database;
}

namespace capture::schema {

inline constexpr const char* QuickDatabaseName = "aquick.mdb";
// The picture of the recipe grid's editor buttons.
inline constexpr const char* PencilPictureName = "pencil.BMP";
inline constexpr const char* QuickCategory = "a quickie";
inline constexpr const char* QuickRecipes[] = {"A Temp", "Quick spectrum"};

// Field types of the grid layout (the recipe grid's cell kinds).
inline constexpr int16_t LayoutText = 1;
inline constexpr int16_t LayoutDecimal = 2;
inline constexpr int16_t LayoutCheckBox = 3;
inline constexpr int16_t LayoutWhole = 4;
inline constexpr int16_t LayoutButton = 7;
inline constexpr int16_t LayoutList = 8;

// The function types offered by the function-type cell, separated by tabs.
std::string FunctionTypeList();

// Writes the recipe tables (empty), the grid layout and their stored queries into the program
// database, replacing them when they exist, in one transaction.
void WriteProgramTables(dao::Database& db);

// Writes the pencil picture (a small Windows bitmap) at path.
void WritePencilPicture(const std::string& path);

// Writes aquick.mdb at path, replacing a file that is there; the file appears complete or not at
// all.
void CreateQuickDatabase(const std::string& path);

} // namespace capture::schema
