/*
 * Fills the program database with the recipe tables, the grid layout and the stored queries, and
 * builds the quick-spectrum database and the pencil bitmap. The shapes of the tables come from
 * CaptureLayout, so the recipe tables in both databases have the same fields. Each database is
 * filled inside one transaction, with tables made before the rows that go into them. The quick
 * database is also built under a temporary name and renamed only once it is closed.
 */
#include "capture/schema/CaptureDatabases.h"

#include "capture/globals/FunctionTypes.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/dao/Dao.h"
#include "serialize/schema/TemplateDatabase.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace capture::schema {

namespace {

namespace fs = std::filesystem;

constexpr int32_t white = 0xFFFFFF;
constexpr int32_t lightGrey = 0xC0C0C0;
// Red is the low byte: 0xE0FFFF is blue E0, green FF, red FF, hence yellow. Read as red-green-blue
// it would be a light cyan.
constexpr int32_t paleYellow = 0xE0FFFF;
constexpr int16_t allSides = 15;

// Holds only what differs between cells; writeLayout supplies FieldEnabled and LayoutSet, which
// are the same for all. The rows below are initialised by position, so a member inserted here
// shifts every value after it.
struct LayoutRow {
    const char* fname;
    int16_t row, col;
    const char* bndField;
    const char* caption;
    int16_t capRow, capCol, capBorder;
    int32_t capColor, fieldColor;
    int16_t fieldBorder, fieldType, wr, rowCnt;
    bool functionTypes; // DDList: the function types
};

// Block row 2 column 1 holds the function type (the second layout row, which sizes the blocks);
// block row 3 the template chooser and the pencil button; the row's step number stands right of
// the parameters.
const LayoutRow layoutRows[] = {
    {"Sort", 2, 22, "Sort", "Step #", 1, 22, allSides, lightGrey, lightGrey, allSides, LayoutWhole,
     0, 0, false},
    {"functype", 2, 1, "FuncType", "Function", 1, 1, allSides, lightGrey, white, allSides,
     LayoutList, 2, 2, true},
    {"funcname", 3, 1, "FuncName", "Template", 3, 3, 0, white, paleYellow, allSides, LayoutList, 2,
     0, false},
    {"pencil", 3, 2, "", "Template", 3, 3, 0, white, lightGrey, allSides, LayoutButton, 2, 0,
     false},
};

// The check lets a first build and a rebuild take the same path.
void dropIfPresent(dao::Database& db, const char* table) {
    if (db.TableDefs().Contains(table))
        db.TableDefs().Delete(table);
}

// Replaces a stored query of the same name; should the list name one twice, the later definition
// stays.
void createQueries(dao::Database& db, const std::vector<QueryDefinition>& queries) {
    for (const QueryDefinition& query : queries) {
        if (db.QueryDefs().Contains(query.name))
            db.QueryDefs().Delete(query.name);
        db.CreateQueryDef(query.name, query.sql);
    }
}

// Needs the layout table to exist and be empty, since it only adds rows.
void writeLayout(dao::Database& db) {
    auto rs = db.OpenRecordset(GridLayoutTable, dao::dbOpenTable);
    // Raised before use, so the order of layoutRows becomes LayoutOrder: Sort gets 1, functype 2,
    // funcname 3, pencil 4.
    int32_t order = 0;
    for (const LayoutRow& l : layoutRows) {
        rs->AddNew();
        auto f = rs->Fields();
        f("fname")->SetValue(com::Variant(l.fname));
        f("Row")->SetValue(com::Variant(SHORT(l.row)));
        f("Col")->SetValue(com::Variant(SHORT(l.col)));
        f("BndField")->SetValue(com::Variant(l.bndField));
        f("Caption")->SetValue(com::Variant(l.caption));
        f("CapRow")->SetValue(com::Variant(SHORT(l.capRow)));
        f("Capcol")->SetValue(com::Variant(SHORT(l.capCol)));
        f("CapBorder")->SetValue(com::Variant(SHORT(l.capBorder)));
        f("CapColor")->SetValue(com::Variant(LONG(l.capColor)));
        f("FieldColor")->SetValue(com::Variant(LONG(l.fieldColor)));
        f("FieldBorder")->SetValue(com::Variant(SHORT(l.fieldBorder)));
        f("FieldEnabled")->SetValue(com::Variant(SHORT(1)));
        f("FieldType")->SetValue(com::Variant(SHORT(l.fieldType)));
        f("WR")->SetValue(com::Variant(SHORT(l.wr)));
        f("RowCnt")->SetValue(com::Variant(SHORT(l.rowCnt)));
        // The list is copied into the row here, so a change of the function types reaches the grid
        // only when this table is written again. Other rows get an empty text, which the memo
        // field allows.
        f("DDList")->SetValue(com::Variant(l.functionTypes ? FunctionTypeList() : std::string()));
        f("LayoutSet")->SetValue(com::Variant(LONG(1)));
        f("LayoutOrder")->SetValue(com::Variant(LONG(++order)));
        rs->Update();
    }
}

// A quick recipe: one survey region with the survey template's parameters.
void writeQuickRecipe(dao::Database& db, const char* name) {
    auto headers = db.OpenRecordset(ExperimentTable, dao::dbOpenTable);
    headers->AddNew();
    headers->Fields()("project name")->SetValue(com::Variant(QuickCategory));
    headers->Fields()("experiment name")->SetValue(com::Variant(name));
    headers->Fields()("experiment desc")->SetValue(com::Variant("A survey of the sample"));
    // Taken between AddNew and Update, while the new record is still the one being edited; the
    // line record below needs it as its link to this header.
    const com::Variant id = headers->Fields()("ID")->Value();
    headers->Update();

    // Captions and values pair up by position: entry 0 goes to o1 and ov1 ("LBE", "0"), entry 7 to
    // o8 and ov8 ("Scan Time", empty). Another parameter means extending both arrays, the Cols
    // value and the loop bound together; o9 and ov9 onwards are left unset.
    static const char* const captions[] = {"LBE",  "Wnd Width", "Spot Size", "Scans",
                                           "Res#", "Ev/Step",   "Tm/Step",   "Scan Time"};
    static const char* const values[] = {"0", "1000", "800", "5", "4", "1", "100", ""};
    auto lines = db.OpenRecordset(ExpListTable, dao::dbOpenTable);
    lines->AddNew();
    auto f = lines->Fields();
    f("experimentlink")->SetValue(id);
    f("Sort")->SetValue(com::Variant(LONG(1)));
    f("FuncType")->SetValue(com::Variant("Survey"));
    f("FuncName")->SetValue(com::Variant(""));
    f("Rows")->SetValue(com::Variant(LONG(2)));
    f("Cols")->SetValue(com::Variant(LONG(8)));
    for (int n = 1; n <= 8; ++n) {
        f(ParameterField("o", n))->SetValue(com::Variant(captions[n - 1]));
        f(ParameterField("ov", n))->SetValue(com::Variant(values[n - 1]));
    }
    lines->Update();
}

// An empty suffix stands for the file itself. The error code keeps remove from throwing, so this
// can also run while an exception is being handled.
void removeFiles(const fs::path& path, std::initializer_list<const char*> suffixes) {
    std::error_code ignored; // a file that is not there is fine
    for (const char* suffix : suffixes)
        fs::remove(path.string() + suffix, ignored);
}

} // namespace

// The tab goes before each code but the first, so two codes A and B give "A\tB" with no tab at the
// end, and no types give an empty string.
std::string FunctionTypeList() {
    std::string list;
    for (const FunctionType& type : FunctionTypes())
        list += std::string(list.empty() ? "" : "\t") + type.code;
    return list;
}

void WriteProgramTables(dao::Database& db) {
    dao::inTransaction(db, [&] {
        for (const TableDefinition& table : RecipeTables()) {
            dropIfPresent(db, table.name.c_str());
            serialize::schema::CreateTable(db, table);
        }
        // The layout table is not among RecipeTables, so it is replaced on its own, and before
        // writeLayout opens it.
        dropIfPresent(db, GridLayoutTable);
        serialize::schema::CreateTable(db, GridLayoutTableDefinition());
        writeLayout(db);
        createQueries(db, ProgramDatabaseQueries());
    });
}

void WritePencilPicture(const std::string& path) {
    constexpr int size = 16;
    // Bitmap rows must fill whole groups of four bytes. At 16 pixels no padding is needed; a size
    // of 18 would give 54 bytes and need two more per row.
    constexpr int rowBytes = size * 3; // 48, a multiple of four
    constexpr uint32_t pixels = rowBytes * size;
    std::array<uint8_t, 54> header{};
    // Stores a number low byte first, as the format wants: the file size 54 + 768 = 822 (0x336)
    // becomes 36 03 00 00.
    const auto put = [&](std::size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[at + std::size_t(i)] = uint8_t(value >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, size, 4);
    put(22, size, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    // A pencil from the lower left to the upper right: a dark tip, a yellow body, a pink end,
    // on light grey. Rows run from the bottom.
    std::array<uint8_t, pixels> image{};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t b = 0xC0, g = 0xC0, r = 0xC0;
            // Here along measures the way up the diagonal (0 to 30) and across the distance from
            // it, so the pencil is a band three pixels wide. Pixel (2,2) has along 4 and is tip,
            // (8,8) has 16 and is body, (14,14) has 28 and is the end; (0,0) and (15,15) stay
            // background.
            const int along = x + y, across = x - y;
            if (across >= -1 && across <= 1 && along >= 2 && along <= 28) {
                if (along <= 5)
                    b = g = r = 0x20;
                else if (along <= 24)
                    b = 0x00, g = 0xC8, r = 0xF0;
                else
                    b = 0xB0, g = 0x90, r = 0xF0;
            }
            // Pixels are stored blue, green, red. The last one, (15,15), starts at 15 * 48 + 45 =
            // 765 and fills the image's final three bytes.
            const std::size_t at = std::size_t(y * rowBytes + x * 3);
            image[at] = b;
            image[at + 1] = g;
            image[at + 2] = r;
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(header.data()), header.size());
    file.write(reinterpret_cast<const char*>(image.data()), image.size());
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

void CreateQuickDatabase(const std::string& path) {
    const fs::path partial = path + ".partial";
    // Clears what an interrupted earlier run may have left, so that the database starts from
    // nothing.
    removeFiles(partial, {"", "-wal", "-shm"});
    try {
        auto db = dao::DBEngine::instance().CreateDatabase(partial.string());
        dao::inTransaction(*db, [&] {
            for (const TableDefinition& table : RecipeTables())
                serialize::schema::CreateTable(*db, table);
            createQueries(*db, QuickDatabaseQueries());
            for (const char* name : QuickRecipes)
                writeQuickRecipe(*db, name);
        });
        // Closed before the rename, because the file is moved alone and an open handle can block
        // the move on Windows.
        db->Close();
        removeFiles(path, {"-wal", "-shm"}); // the old file's, which the new one must not meet
        fs::rename(partial, path);
    } catch (...) {
        // The database handle was local to the try block, so it is already gone when the partial
        // files are removed. The caller still gets the original exception.
        removeFiles(partial, {"", "-wal", "-shm"});
        throw;
    }
}

} // namespace capture::schema
