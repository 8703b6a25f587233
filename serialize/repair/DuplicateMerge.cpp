// The merge of raw documents that share project and experiment.
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "serialize/repair/MdbIndexRepair.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace MdbIndexRepair {

namespace {

// The sort puts rows with equal names next to each other, which walkOrder() relies on. DocID is
// not part of it, so the document that survives a merge is the first one met, not necessarily the
// one with the lowest key.
const char* const rawDocumentsSql = "SELECT RawtblDoc.DocID, RawtblDoc.Project, "
                                    "RawtblDoc.Experiment From RawtblDoc ORDER BY "
                                    "RawtblDoc.Project, RawtblDoc.Experiment;";
// PRIMARY is a keyword of the engine's SQL, hence the brackets around that parameter. Obsolete
// spectra move too, as nothing filters them out.
const char* const moveSpectraSql =
    "PARAMETERS [primary] Long, duplicate Long; UPDATE RawDataSets SET RawDataSets.DocID = "
    "[primary] WHERE (((RawDataSets.DocID)=[duplicate]));";
const char* const moveAnalysesSql =
    "PARAMETERS [primary] Long, duplicate Long; UPDATE tblDoc SET tblDoc.ParentID = [primary] "
    "WHERE (((tblDoc.ParentID)=[duplicate]));";
// No order is asked for, so which of two analyses with the same name comes first, and usually
// keeps it, is up to the engine.
const char* const childrenSql =
    "PARAMETERS parent Long; SELECT tblDoc.DocID, tblDoc.DocName, tblDoc.ParentID From tblDoc "
    "WHERE (((tblDoc.ParentID)=[parent]));";
// Raw documents with neither raw spectra nor analyses.
const char* const emptyRawDocumentsSql =
    "DELETE FROM RawtblDoc WHERE (NOT EXISTS (SELECT RawDataSets.DocID FROM RawDataSets WHERE "
    "RawDataSets.DocID = RawtblDoc.DocID)) AND (NOT EXISTS (SELECT tblDoc.ParentID FROM tblDoc "
    "WHERE tblDoc.ParentID = RawtblDoc.DocID));";

using Text = std::optional<std::string>;

// Keeps Null apart from an empty string, because the comparisons below treat the two differently.
Text textOf(const com::Variant& v) {
    return v.isNull() ? Text() : Text(v.toString());
}

// Null equals nothing here, not even another Null, so rows without a name are never taken for
// duplicates.
bool equalsNoCase(const Text& a, const Text& b) {
    return a && b && com::equalsNoCase(*a, *b);
}

struct RawDocumentRow {
    dao::Bookmark mark;
    Text project;
    Text experiment;
};

// The rows of the raw documents in the engine's order, which sorts names without regard to letter
// case. Within a stretch of rows whose names are equal that way, rows with exactly equal names
// are brought together (in the order of their first appearance), so that each set of exactly equal
// names forms one run wherever the engine puts the other spellings.
std::vector<dao::Bookmark> walkOrder(dao::Recordset& rs) {
    std::vector<RawDocumentRow> rows;
    for (; !rs.Eof(); rs.MoveNext())
        rows.push_back({rs.Bookmark(), textOf(rs.Fields()("Project")->Value()),
                        textOf(rs.Fields()("Experiment")->Value())});
    std::vector<dao::Bookmark> order;
    for (std::size_t begin = 0; begin < rows.size();) {
        // A stretch holds at least its first row, even when that row's names are Null, so the
        // outer loop moves on each time.
        std::size_t end = begin + 1;
        while (end < rows.size() && equalsNoCase(rows[end].project, rows[begin].project) &&
               equalsNoCase(rows[end].experiment, rows[begin].experiment))
            ++end;
        std::vector<bool> taken(end - begin, false);
        // Within a stretch spelled "Ab", "AB", "Ab", the first pass takes rows 0 and 2 and the
        // next takes row 1, giving the order 0, 2, 1.
        for (std::size_t i = begin; i < end; ++i) {
            if (taken[i - begin])
                continue;
            for (std::size_t j = i; j < end; ++j) {
                if (!taken[j - begin] && rows[j].project == rows[i].project &&
                    rows[j].experiment == rows[i].experiment) {
                    taken[j - begin] = true;
                    order.push_back(rows[j].mark);
                }
            }
        }
        begin = end;
    }
    return order;
}

// A copy of one analysis row. Names are compared on these copies, so `name` must follow each write
// to the table; `mark` leads back to the row.
struct Child {
    dao::Bookmark mark;
    int32_t id = 0;
    Text name;
};

// Whether a sibling other than self has the name, without regard to letter case.
bool nameTaken(const std::vector<Child>& children, const Child& self, const std::string& name) {
    for (const auto& c : children) {
        // Self is recognised by its address, so callers must pass an element of `children` itself
        // and not a copy.
        if (&c != &self && equalsNoCase(c.name, name))
            return true;
    }
    return false;
}

std::string drName(const Child& c) {
    return "DR" + std::to_string(c.id);
}

// "DR" and the key, or, when a sibling has that, the first free of "DR<key>_2", "DR<key>_3", ...
std::string uniqueName(const std::vector<Child>& children, const Child& self) {
    std::string name = drName(self);
    // If a sibling of analysis 7 is already called "dr7", the result is "DR7_2". The siblings are
    // finite in number, so a free suffix is reached.
    for (int k = 2; nameTaken(children, self, name); ++k)
        name = drName(self) + "_" + std::to_string(k);
    return name;
}

void writeName(dao::Recordset& rs, Child& c, const std::string& name) {
    c.name = name;
    // Loading the rows left the recordset past its end, so it has to be placed on the row before
    // Edit.
    rs.SetBookmark(c.mark);
    rs.Edit();
    rs.Fields()("DocName")->SetValue(com::Variant(name));
    rs.Update();
}

} // namespace

bool SameProjectAndExperiment(bool atEnd, dao::Recordset& rs, const std::string& project,
                              const std::string& experiment) {
    // At the end the caller has not moved the recordset, which still stands on the last row of the
    // run. Reading it would report a match and the run would not stop.
    if (atEnd)
        return false;
    const Text p = textOf(rs.Fields()("Project")->Value());
    const Text e = textOf(rs.Fields()("Experiment")->Value());
    return p == project && e == experiment;
}

// Only the references change; the duplicate's own row stays, now without spectra or analyses,
// until the closing deletion of MergeDuplicateRawDocs() removes it.
void MoveToPrimaryRawDoc(int32_t primary, int32_t duplicate, dao::QueryDef& moveSpectra,
                         dao::QueryDef& moveAnalyses) {
    for (dao::QueryDef* query : {&moveSpectra, &moveAnalyses}) {
        query->Parameters()("primary")->SetValue(com::Variant(LONG(primary)));
        query->Parameters()("duplicate")->SetValue(com::Variant(LONG(duplicate)));
        query->Execute();
    }
}

// Call it after the moves, since clashes arise when analyses of several raw documents come under
// one parent. Analyses without a name are left alone.
void FixDuplicateAnalysisNames(int32_t primary, dao::QueryDef& children) {
    children.Parameters()("parent")->SetValue(com::Variant(LONG(primary)));
    auto rs = children.OpenRecordset(dao::dbOpenDynaset);
    std::vector<Child> rows;
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back({rs->Bookmark(), vb::CLng(rs->Fields()("DocID")->Value()),
                        textOf(rs->Fields()("DocName")->Value())});
    // Renaming `a` sets off another pass over all pairs; the work ends with a pass in which no `a`
    // had to give way.
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Child& a = rows[i];
            for (std::size_t j = i + 1; j < rows.size(); ++j) {
                Child& b = rows[j];
                if (!equalsNoCase(a.name, b.name))
                    continue;
                // The match above proves that both names have values, so they can be dereferenced.
                // With (5, "DR8") and (8, "dr8"), analysis 8 is respelled "DR8" and analysis 5
                // becomes "DR5".
                if (com::equalsNoCase(drName(b), *a.name)) {
                    // b is named after its own key already: a gives way.
                    if (*b.name != drName(b))
                        writeName(*rs, b, drName(b));
                    writeName(*rs, a, uniqueName(rows, a));
                    again = true;
                } else {
                    // The usual case: with (5, "Fit") and (8, "Fit"), analysis 5 keeps its name
                    // and analysis 8 becomes "DR8".
                    writeName(*rs, b, uniqueName(rows, b));
                }
            }
        }
    }
}

void MergeDuplicateRawDocs(dao::Database& db) {
    dao::inTransaction(db, [&db] {
        // Trimming comes before the rows are read, so that names differing only in outer blanks,
        // such as "P " and "P", count as equal.
        for (const auto& [table, field] : {std::pair{"RawTblDoc", "Project"},
                                           {"RawTblDoc", "Experiment"},
                                           {"TblDoc", "Project"},
                                           {"TblDoc", "Experiment"}})
            db.Execute(TrimFieldSql(table, field));
        // The bookmarks in `order` belong to this recordset, so the loop below has to go on using
        // the same one.
        auto rs = db.OpenRecordset(rawDocumentsSql, dao::dbOpenSnapshot);
        const std::vector<dao::Bookmark> order = walkOrder(*rs);
        // An empty name makes a temporary query that is not saved in the database. Each is made
        // once and run again with new parameters for every duplicate.
        auto moveSpectra = db.CreateQueryDef("", moveSpectraSql);
        auto moveAnalyses = db.CreateQueryDef("", moveAnalysesSql);
        auto children = db.CreateQueryDef("", childrenSql);
        for (std::size_t next = 0; next < order.size();) {
            rs->SetBookmark(order[next]);
            const Text project = textOf(rs->Fields()("Project")->Value());
            const Text experiment = textOf(rs->Fields()("Experiment")->Value());
            const int32_t primary = vb::CLng(rs->Fields()("DocID")->Value());
            int duplicates = 0;
            // For keys 3, 7, 9 with equal names and then 12 with others, 3 is the primary, 7 and 9
            // are emptied into it, and the loop breaks with `next` at 12, where the outer loop
            // starts the next run.
            for (++next;; ++next) {
                const bool atEnd = next == order.size();
                if (!atEnd)
                    rs->SetBookmark(order[next]);
                // The Null tests must come first, as the names are dereferenced after them. A
                // document lacking either name forms a run of its own.
                if (!project || !experiment ||
                    !SameProjectAndExperiment(atEnd, *rs, *project, *experiment))
                    break;
                MoveToPrimaryRawDoc(primary, vb::CLng(rs->Fields()("DocID")->Value()), *moveSpectra,
                                    *moveAnalyses);
                ++duplicates;
            }
            // Without a merge the names stay as they are, even if analyses of one document already
            // share a name.
            if (duplicates > 0)
                FixDuplicateAnalysisNames(primary, *children);
        }
        // This has to follow the moves, which are what empties the duplicates. It also deletes raw
        // documents that were empty from the start, including a primary whose whole run had no
        // spectra or analyses.
        db.Execute(emptyRawDocumentsSql);
    });
}

} // namespace MdbIndexRepair
