// The run loop's view of a recipe (internal to the executor): one run's working values, and the
// reading of a recipe's rows from the database that holds it, by the names of its header and in
// recipe order, as its ordinal positions.
#pragma once

#include "capture/run/Executor.h"
#include "capture/run/LoopCls.h"

#include <cstdint>
#include <memory>
#include <string>

namespace capture::run {

struct Executor::Run {
    std::string dbpath, pname, sName;
    int32_t frec = 0;
    bool nested = false;
    bool oneLine = false;
    std::shared_ptr<dao::Database> db;
    int32_t headerId = 0;
    // The rows, positioned on the row of ordinal `ordinal` (0-based, in recipe order).
    std::shared_ptr<dao::Recordset> rows;
    int32_t ordinal = 0;
    RowParameters Sparm{}, vParm{};
    int32_t remaining = 0;
    int32_t previousScanTime = 0;
    LoopCounters loops;
};

// The database at a path: the open project database or the program database when the path is
// theirs, otherwise opened anew.
std::shared_ptr<dao::Database> OpenRunDatabase(const std::string& path);

// The rows of the recipe of that project and name (the Last Run copy first where the database
// holds several of those names), positioned on the first; none when there is no such recipe.
std::shared_ptr<dao::Recordset> OpenRecipeRows(dao::Database& db, const std::string& pname,
                                               const std::string& sName, int32_t& headerId);
// The rows of the recipe read again and positioned on an ordinal (past the last: at the end).
std::shared_ptr<dao::Recordset> RecipeRowsAt(dao::Database& db, int32_t headerId, int32_t ordinal);

// Sparm and vParm of the current row: its fields o1 to o20 and ov1 to ov20 as texts.
void ReadRowParameters(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm);

// The number a text starts with (Val): blanks skipped, read while the characters continue a
// number, 0 when none starts it.
double LeadingNumber(const std::string& text);

// The main window's option "Append" (Appendchk(0)) is selected.
bool AppendChosen();

} // namespace capture::run
