/*
 * Finds the rows of a recipe in the database and turns their fields into values a runner can use.
 * A recipe is looked up by two names to get a header ID, and that ID then selects its rows, from
 * the start or from a given position. The current row is read into two parallel arrays of names
 * and values, and a text value can be cut down to its leading number.
 */
#include "capture/run/ExecutorRows.h"

#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"

#include <cctype>
#include <cstdlib>

namespace capture::run {

using namespace support;

// Returns null, with headerId untouched, when no header matches.
std::shared_ptr<dao::Recordset> OpenRecipeRows(dao::Database& db, const std::string& pname,
                                               const std::string& sName, int32_t& headerId) {
    auto headers = capture::schema::OpenQuery(
        db, "qryExperimentbyName",
        {{"pparm", com::Variant(pname)}, {"eparm", com::Variant(sName)}});
    if (headers->Eof())
        return nullptr;
    headerId = vb::CLng(fieldValue(*headers, "ID"));
    // The first header's ID is the fallback; the first one flagged islast replaces it. With IDs 12
    // and 15 and the flag on 15, headerId ends as 15.
    for (; !headers->Eof(); headers->MoveNext()) {
        if (fieldValue(*headers, "islast").toBool()) {
            headerId = vb::CLng(fieldValue(*headers, "ID"));
            break;
        }
    }
    return RecipeRowsAt(db, headerId, 0);
}

std::shared_ptr<dao::Recordset> RecipeRowsAt(dao::Database& db, int32_t headerId, int32_t ordinal) {
    auto rows = capture::schema::OpenQuery(db, "qryExplistByExperiment",
                                           {{"eparm", com::Variant(LONG(headerId))}});
    // ordinal counts from 0. One past the last row yields a recordset at Eof, not null.
    for (int32_t i = 0; i < ordinal && !rows->Eof(); ++i)
        rows->MoveNext();
    return rows;
}

void ReadRowParameters(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    // Slot 0 is left untouched, matching the 1-based search in GetParmIndex.
    for (int j = 1; j <= 20; ++j) {
        Sparm[std::size_t(j)] = fieldText(rs, capture::schema::ParameterField("o", j));
        vParm[std::size_t(j)] = fieldText(rs, capture::schema::ParameterField("ov", j));
    }
}

// "-2.5mm" gives -2.5, "1.2.3" gives 1.2 and "1e3" gives 1, since exponents are not read.
double LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            number += c;
        } else if (c == '.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    // A lone sign or point has no digit and gives 0.
    return digits ? std::strtod(number.c_str(), nullptr) : 0.0;
}

} // namespace capture::run
