#include "capture/project/RecoveryRestore.h"

#include "DataRed/DaoArrays.h"
#include "Viewer/store/RecoveryFile.h"
#include "capture/maintenance/PrivateWorkspace.h"
#include "capture/project/ProjectSql.h"
#include "capture/schema/CaptureLayout.h"
#include "common/CaseInsensitivePath.h"
#include "platform/com/OleDate.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace capture::project {

namespace fs = std::filesystem;

namespace {

constexpr int32_t errRecovery = 10506;
constexpr int32_t errNotErased = 10507;
constexpr const char* recoverySource = "Save File Recovery";
// Two seconds of slack between the row's start time and the file's time stamp (the database
// keeps whole seconds).
constexpr double startSlackDays = 2.0 / 86400.0;

const char* const restoreQuestion =
    "An Vezo save file has been detected on your system.  This save file is normally erased "
    "after data has been successfully saved to your project.  It could be that your system was "
    "interrupted during a scan.  In which case the save file holds the data that was being "
    "scanned at the time of the interruption.  Would you like to attempt a recovery of this data "
    "to its intended project?";
const char* const failure =
    "An error occured trying to save the Vezo save file to its intended project.  It could be "
    "that the save file became corrupt during the interruption that caused it's creation.  In "
    "any case, this data can not be automatically recovered.";

[[noreturn]] void refuse(const std::string& why) {
    throw vb::Error(errRecovery, why, recoverySource);
}

// The file's last write as a local OLE date.
double writtenAt(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        refuse("The save file cannot be read.");
    const std::optional<DATE> date = com::localDate(status.st_mtime);
    if (!date)
        refuse("The save file's time cannot be read.");
    return *date;
}

// The counts packed as the project database keeps them: n 32-bit counts in index order.
com::Variant packed(const std::vector<int32_t>& counts) {
    com::SafeArray array(VT_I4, 0, ULONG(counts.size()));
    {
        const com::SafeArrayData<int32_t> data(array.get());
        if (FAILED(data.result()))
            refuse("The counts cannot be packed.");
        std::copy(counts.begin(), counts.end(), data.data());
    }
    const com::Variant value = com::Variant::fromArray(array.detach());
    BSTR text = nullptr;
    if (FAILED(mirl::ArrayToDAO(&value, &text)))
        refuse("The counts cannot be packed.");
    com::Variant result;
    result.vt = VT_BSTR;
    result.bstrVal = text;
    return result;
}

void requireProjectDatabase(dao::Database& db) {
    for (const char* table : {schema::DbDescTable, "RawtblDoc", "RawDataSets"})
        if (!db.TableDefs().Contains(table))
            refuse(db.Name() + " is no project database: it has no table " + table + ".");
}

// What the restore writes into the row the file names.
struct RowUpdate {
    bool placeholder = false;  // the row holds the 2-point spectrum saved before the counts
    std::optional<LONG> scans; // the scan count of the counts, when the file or the row tells
    bool heldAlready = false;  // the row holds more completed scans than the file: no write
};

constexpr LONG placeholderPoints = 2;

LONG scansOf(const com::Variant& value) {
    return value.isNull() ? 0 : LONG(value.toLong());
}

// The counts a packed Data field holds; none when it holds none.
std::vector<int32_t> countsOf(const com::Variant& data) {
    if (data.vt != VT_BSTR || !data.bstrVal)
        return {};
    SAFEARRAY* psa = nullptr;
    if (FAILED(mirl::DAOToArray(data.bstrVal, VT_I4, &psa)) || !psa)
        return {};
    const com::SafeArray owned(psa);
    const com::SafeArrayData<int32_t> values(psa);
    if (FAILED(values.result()))
        return {};
    return {values.data(), values.data() + psa->rgsabound[0].cElements};
}

// An in-place save replaces the spectrum's row by a new one, of a higher key, and removes the
// recovery file only once it is committed: a run stopped in between leaves a file naming a row
// that is gone. The file's counts are in the project when the next row of that size holds at
// least the file's scans and at least each of its counts.
bool replacedByLaterSave(dao::Database& db, const viewer::RecoveryContent& content) {
    if (!content.scans)
        return false;
    auto rows = Open(db,
                     "PARAMETERS rid Long, n Long; SELECT RawDataSets.NumScans, RawDataSets.Data "
                     "FROM RawDataSets WHERE RawDataSets.ID > [rid] AND RawDataSets.Npts = [n] "
                     "AND RawDataSets.obsolete = False ORDER BY RawDataSets.ID;",
                     {{"rid", com::Variant(LONG(content.id))},
                      {"n", com::Variant(LONG(content.counts.size()))}});
    if (rows->Eof() || scansOf(rows->Fields()("NumScans")->Value()) < *content.scans)
        return false;
    const std::vector<int32_t> later = countsOf(rows->Fields()("Data")->Value());
    return later.size() == content.counts.size() &&
           std::ranges::equal(later, content.counts, std::greater_equal<>());
}

// The row the file names, checked to be the spectrum the interrupted run was acquiring: a row of
// the file's size, or the placeholder that a region saves before its counts stream.
RowUpdate checkRow(dao::Database& db, const viewer::RecoveryContent& content, double fileTime) {
    auto row = Open(db,
                    "PARAMETERS rid Long; SELECT RawDataSets.ID, RawDataSets.DocID, "
                    "RawDataSets.obsolete, RawDataSets.Npts, RawDataSets.NumScans, "
                    "RawDataSets.StartTime FROM RawDataSets WHERE RawDataSets.ID = [rid];",
                    {{"rid", com::Variant(LONG(content.id))}});
    if (row->Eof()) {
        if (replacedByLaterSave(db, content)) {
            RowUpdate held;
            held.heldAlready = true;
            return held;
        }
        refuse("Could not find source record.");
    }
    auto f = row->Fields();
    if (f("obsolete")->Value().toBool())
        refuse("The source record is obsolete.");
    const com::Variant doc = f("DocID")->Value();
    auto docs = Open(db,
                     "PARAMETERS did Long; SELECT Count(*) AS n FROM RawtblDoc WHERE "
                     "RawtblDoc.DocID = [did];",
                     {{"did", doc.isNull() ? com::Variant(LONG(0)) : doc}});
    if (doc.isNull() || docs->Fields()(0)->Value().toLong() == 0)
        refuse("The source record belongs to no experiment of its project.");
    const com::Variant points = f("Npts")->Value();
    const LONG rowScans = scansOf(f("NumScans")->Value());
    RowUpdate update;
    update.placeholder = !points.isNull() && points.toLong() == placeholderPoints &&
                         rowScans == 0 && content.counts.size() != placeholderPoints;
    if (!update.placeholder &&
        (points.isNull() || points.toLong() != int64_t(content.counts.size())))
        refuse("The source record holds a spectrum of another size.");
    const com::Variant started = f("StartTime")->Value();
    if (!started.isNull() && started.toDouble() > fileTime + startSlackDays)
        refuse("The source record was started after the save file was written.");
    if (content.scans) {
        update.scans = *content.scans;
        // Saved after the file was written: the row's counts hold the file's and more.
        update.heldAlready = !update.placeholder && rowScans > *content.scans;
    } else if (update.placeholder) {
        // A file of an earlier version over the placeholder: the first scan, under way.
        update.scans =
            std::ranges::any_of(content.counts, [](int32_t c) { return c != 0; }) ? 1 : 0;
    }
    return update;
}

// The counts into the row, with their size and their scan count, in one transaction.
void writeCounts(dao::Database& db, const viewer::RecoveryContent& content,
                 const RowUpdate& update) {
    const com::Variant data = packed(content.counts);
    dao::inTransaction(db, [&] {
        auto row = Open(db,
                        "PARAMETERS rid Long; SELECT RawDataSets.* FROM RawDataSets WHERE "
                        "RawDataSets.ID = [rid];",
                        {{"rid", com::Variant(LONG(content.id))}}, dao::dbOpenDynaset);
        if (row->Eof())
            refuse("Could not find source record.");
        row->Edit();
        row->Fields()("Data")->SetValue(data);
        if (update.placeholder)
            row->Fields()("Npts")->SetValue(com::Variant(LONG(content.counts.size())));
        if (update.scans)
            row->Fields()("NumScans")->SetValue(com::Variant(*update.scans));
        row->Update();
    });
}

// Closes the database when the scope ends.
class Closing {
public:
    explicit Closing(std::shared_ptr<dao::Database> db) : m_db(std::move(db)) {}
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;
    ~Closing() {
        try {
            m_db->Close();
        } catch (const std::exception&) { // closed already
        }
    }
    dao::Database& operator*() const { return *m_db; }

private:
    std::shared_ptr<dao::Database> m_db;
};

} // namespace

std::optional<fs::path> FindRecoveryFile(const fs::path& folder) {
    if (folder.empty())
        return std::nullopt;
    return common::FindFileNoCase(folder / "vezo.save");
}

void RestoreFromRecoveryFile(const fs::path& file, const fs::path& programFolder) {
    const double fileTime = writtenAt(file);
    const viewer::RecoveryContent content = viewer::ReadRecoveryFile(file);
    if (content.counts.size() < 2)
        refuse("The save file holds fewer than two counts.");
    if (content.id <= 0)
        refuse("Could not find source record.");
    const fs::path database(content.dbPath);
    std::error_code ec;
    if (content.dbPath.empty() || !database.is_absolute() || !fs::is_regular_file(database, ec))
        refuse("The save file names no project database file: '" + content.dbPath + "'.");
    {
        const Closing db(PrivateWorkspace(programFolder)->OpenDatabase(database.string()));
        requireProjectDatabase(*db);
        const RowUpdate update = checkRow(*db, content, fileTime);
        if (!update.heldAlready)
            writeCounts(*db, content, update);
    }
    if (!viewer::DeleteRecoveryFile(file))
        throw vb::Error(errNotErased,
                        "The data was written to its project, but the save file " + file.string() +
                            " could not be erased.",
                        recoverySource);
}

std::optional<fs::path> FindInterruptedAcquisition(const fs::path& programFolder) {
    if (auto file = FindRecoveryFile(viewer::RecoveryFolder()))
        return file;
    return FindRecoveryFile(programFolder); // left there by an earlier version
}

RestoreOutcome RestoreInterruptedAcquisition(const fs::path& programFolder) {
    const auto file = FindInterruptedAcquisition(programFolder);
    if (!file)
        return RestoreOutcome::NoFile;
    try {
        if (MessageBox(restoreQuestion, "", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            MessageBox("The save file is being erased.", "", MB_OK);
            viewer::DeleteRecoveryFile(*file);
            return RestoreOutcome::Erased;
        }
        RestoreFromRecoveryFile(*file, programFolder);
    } catch (const vb::Error& e) {
        MessageBox(e.number() == errNotErased
                       ? e.description() + "  It will be offered again at the next start."
                       : std::string(failure),
                   "", MB_OK);
        return RestoreOutcome::Failed;
    } catch (const std::exception&) {
        MessageBox(failure, "", MB_OK);
        return RestoreOutcome::Failed;
    }
    MessageBox("The save file was restored successfully!", "", MB_OK);
    return RestoreOutcome::Restored;
}

} // namespace capture::project
