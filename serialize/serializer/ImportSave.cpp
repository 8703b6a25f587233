// EDocSerializer2, import save and experiment deletion: SaveRavudeImport with the preparation of
// imported spectra and the choice of project and experiment names, and DeleteExperiment.
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/repair/MdbIndexRepair.h"
#include "serialize/schema/FieldHelpers.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/serializer/RawRows.h"
#include "serialize/store/PropertyAccess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace serialize::earlybound;
using serialize::rawrows::deleteRawSpectra;
using serialize::rawrows::execute;
using serialize::rawrows::hasRows;
using serialize::rawrows::query;

// Error source given with the refusal in DeleteExperiment.
const char* const deleteSource = "EDocSerialize.DeleteExperiment";
// A spectrum imported with this method keeps it, whatever its "tech" property says.
const char* const depthProfile = "Depth Profile";
const char* const unscanned = "Unscanned";

// Replaces the caller's string: the old one is freed and the new one is handed over, so *out must
// hold null or a valid BSTR on entry. A null out means that the caller wants no text.
void setText(BSTR* out, const std::string& text) {
    if (!out)
        return;
    SysFreeString(*out);
    *out = com::Bstr(text).detach();
}

// The detector width of a resolution index, for spectra that do not carry their own.
double detectorWidth(LONG resolution) {
    // An index outside 1 to 4 gets 1.3, the value PrepareImportedSpectrum also starts from.
    switch (resolution) {
    case 1:
        return 3.25;
    case 2:
        return 6.5;
    case 3:
        return 13;
    case 4:
        return 19.5;
    default:
        return 1.3;
    }
}

// Strips spaces only, not tabs. For " XPS  " the first other character is at 1 and the last at 3,
// so 3 characters from 1 give "XPS"; text of nothing but spaces gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// Completes detector width, method, scan count and region on the spectrum object itself, so it has
// to run before the raw save reads these values into rows.
void EDocSerializer2::PrepareImportedSpectrum(ISpectrumDataset* spectrum) {
    using S = ISpectrumDataset;
    // Stands outside the try, so a failure here ends the import, while a later one only ends the
    // preparation of this spectrum.
    com::check(spectrum->put_DetWidth(1.3));
    try {
        const auto props = propertiesOf(spectrum);
        com::Variant width;
        // The spectrum's own width wins over the one derived from its resolution. An exception in
        // either branch leaves 1.3 in place and skips method, scan count and region.
        if (PropertyAccess::TryGetProperty(props.get(), com::Variant("detw_ev"), width))
            com::check(spectrum->put_DetWidth(vb::CDbl(width)));
        else
            com::check(
                spectrum->put_DetWidth(detectorWidth(read<LONG>(spectrum, &S::get_Resolution))));
        const std::string tech = PropertyAccess::GetPropertyOr(props.get(), com::Variant("tech"),
                                                               com::Variant("Unknown"))
                                     .toString();
        // Read before any write of the method, so both branches below decide on the method as it
        // was imported.
        const bool keepsMethod = readText(spectrum, &S::get_Method) == depthProfile;
        // Compares the first nine characters, case included: "unscanned survey" matches,
        // "Unscanned" does not. A shorter text is simply unequal.
        if (tech.substr(0, 9) == "unscanned") {
            if (!keepsMethod)
                writeText(spectrum, &S::put_Method, unscanned);
            // Must follow the write of the method, which SetUnscannedScans reads back; a kept
            // "Depth Profile" makes it return at once.
            SetUnscannedScans(spectrum);
        } else if (!keepsMethod) {
            writeText(spectrum, &S::put_Method, trimmed(tech));
        }
        if (readText(spectrum, &S::get_Region).empty())
            writeText(spectrum, &S::put_Region, readText(spectrum, &S::get_Name));
    } catch (...) {
        // What was set stays set; the import goes on with the next spectrum.
    }
}

// Derives the scan count from the total time in seconds and the dwell time in milliseconds. With
// "time_total" at 12 and a dwell of 50, 12 * 1000 / 50 gives 240 scans.
void EDocSerializer2::SetUnscannedScans(ISpectrumDataset* spectrum) {
    using S = ISpectrumDataset;
    if (readText(spectrum, &S::get_Method) != unscanned)
        return;
    const com::Variant total = PropertyAccess::GetPropertyOr(
        propertiesOf(spectrum).get(), com::Variant("time_total"), com::Variant("0"));
    // Goes through text so that a number and its text form convert alike; the result is whole
    // seconds.
    const int32_t seconds = vb::CLng(com::Variant(total.toString()));
    const LONG dwell = read<LONG>(spectrum, &S::get_DwellMs);
    // Without a dwell time there is nothing to divide by, so the spectrum counts as one scan.
    if (dwell == 0) {
        com::check(spectrum->put_NScans(1));
        return;
    }
    // Multiplied in 64 bits and then held to the 32-bit range: 2147483 seconds still pass, 2147484
    // raise the overflow error. PrepareImportedSpectrum catches that error, and the scan count
    // stays as imported.
    const int64_t milliseconds = int64_t{seconds} * 1000;
    if (milliseconds > INT32_MAX || milliseconds < INT32_MIN)
        throw vb::Error(vb::errOverflow);
    com::check(spectrum->put_NScans(vb::CLng(double(milliseconds) / dwell)));
}

// Names the project after the folder that holds the file, cut at its last dot:
// "C:\data\Run5.old\a.vms" gives "Run5".
std::string EDocSerializer2::ImportProjectName(const std::string& path,
                                               const std::string& defaultName) {
    try {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // A bare file name has no folder to take a name from.
        if (folder.empty())
            return defaultName;
        std::string base = folder.filename().string();
        if (const auto point = base.rfind('.'); point != std::string::npos)
            base.resize(point);
        // Empty for a file directly in a drive's root, and for a folder whose only dot is its
        // first character.
        return base.empty() ? defaultName : base;
    } catch (...) {
        // Turning a path into narrow text can throw; a name that cannot be had must not stop the
        // import.
        return defaultName;
    }
}

std::string EDocSerializer2::NumberedName(const std::string& text, int32_t n) {
    return text + "_" + std::to_string(n);
}

// Stores the raw document under a free experiment name, then an analysis linked to it, and returns
// the analysis key. *pVal stays 0 when there is nothing to save or a step fails.
HRESULT EDocSerializer2::SaveRavudeImport(IDaoDatabase* db, IEDoc* doc, BSTR* msg, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = 0;
        // A null document is treated like one without spectra: a message, S_OK and key 0.
        const auto spectra = doc ? spectraOf(doc) : std::vector<com::ComPtr<ISpectrumDataset>>{};
        if (spectra.empty()) {
            setText(msg, "Empty data set not saved");
            return S_OK;
        }
        for (const auto& spectrum : spectra)
            PrepareImportedSpectrum(spectrum.get());
        const auto database = databaseOf(db);
        MdbIndexRepair::UpdateDb(*database);

        com::Bstr project(ImportProjectName(readText(doc, &IEDoc::get_DocPath), "Imports"));
        const std::string docName = readText(doc, &IEDoc::get_DocName);
        com::Bstr experiment(docName);
        com::Bstr description(readText(doc, &IEDoc::get_DocDescription));
        // Clears what the caller's string held, so that text in it afterwards means the experiment
        // was renamed.
        setText(msg, "");
        int32_t n = 1;
        // Tries the document's name first, then numbered ones. The suffix is put on docName each
        // time, so "Scan" is followed by "Scan_1" and "Scan_2", not "Scan_1_2".
        for (;;) {
            LONG existing = 0;
            // Taken anew on each pass, because the assignment at the end of the loop gives
            // experiment another string.
            BSTR p = project.get();
            BSTR e = experiment.get();
            com::check(CurDocExist(db, &p, &e, &existing));
            // CurDocExist answers 1 or -1 for a name in use, so only 0 ends the search.
            if (existing == 0)
                break;
            experiment = com::Bstr(NumberedName(docName, n++));
        }
        // n is still 1 when the first name was free.
        if (n > 1)
            setText(msg, "experiment modified to '" + experiment.str() + "'");

        LONG groupId = read<LONG>(spectra.front().get(), &ISpectrumDataset::get_GroupID);
        LONG rawKey = 0;
        BSTR p = project.get();
        BSTR e = experiment.get();
        BSTR d = description.get();
        // Commits its own transaction, so a later failure cannot roll it back; the catch below
        // deletes the raw document instead.
        com::check(SaveRawDataUnit(db, doc, &p, &e, &d, VARIANT_FALSE, nullptr, &groupId, &rawKey));
        try {
            const auto index = serialize::index::newMdbIndex();
            // The scan follows the raw save so that the new raw document can be looked up by its
            // key.
            com::check(index->ScanFile(com::Bstr(database->Name()).get()));
            com::ComPtr<_MdbRawDataUnit> rawUnit;
            com::check(index->LookupRawDatasetUnitById(rawKey, rawUnit.put()));
            // The link to the raw document has to be on the document before SaveEdoc stores it.
            PropertyAccess::SetProperty(propertiesOf(doc).get(), com::Variant("RawDataUnit"),
                                        com::Variant(static_cast<IDispatch*>(rawUnit.get())));
            // The imported name already lives on as the experiment's name, read into docName
            // above.
            writeText(doc, &IEDoc::put_DocName, "DR1");
            LONG docId = 0;
            com::check(SaveEdoc(db, doc, &docId));
            com::check(doc->put_DocID(docId));
            *pVal = docId;
        } catch (...) {
            // No raw document of an import is left without its analysis.
            dao::inTransaction(*database, [&] { RemoveRawDocument(*database, rawKey); });
            throw;
        }
        return S_OK;
    });
}

// The raw document rows with their spectra, the spectra's groups and peaks, and its saved
// stage position.
void EDocSerializer2::RemoveRawDocument(dao::Database& db, int32_t docId) {
    // Opens no transaction; both callers wrap it in one. The document row goes last, after the
    // rows that refer to its key.
    const com::Variant id(LONG{docId});
    deleteRawSpectra(db, "PARAMETERS id Long; ", "RawDataSets.DocID = [id]", {{"id", id}});
    // A database may lack this table, and a DELETE on a missing table would fail.
    if (db.TableDefs().Contains("tblSavedPositions"))
        execute(db,
                "PARAMETERS id Long; DELETE FROM tblSavedPositions WHERE tblSavedPositions.DocId "
                "= [id];",
                {{"id", id}});
    execute(db, "PARAMETERS id Long; DELETE FROM RawtblDoc WHERE RawtblDoc.DocID = [id];",
            {{"id", id}});
}

// Deletes the raw documents of a project and experiment pair in one transaction. A null name is
// matched as empty text, and a pair without rows is no error.
HRESULT EDocSerializer2::DeleteExperiment(IDaoDatabase* db, BSTR* prj, BSTR* exp,
                                          VARIANT_BOOL* FailOnReducedData) {
    return guarded([&] {
        const auto database = databaseOf(db);
        const com::Variant project(textOf(prj));
        const com::Variant experiment(textOf(exp));
        const bool failOnReducedData = FailOnReducedData && *FailOnReducedData != VARIANT_FALSE;
        // Runs before anything is deleted. One tblDoc row whose ParentID is a raw document of the
        // pair is enough to refuse.
        if (failOnReducedData &&
            hasRows(*database,
                    "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT RawtblDoc.DocID, "
                    "RawtblDoc.Experiment, RawtblDoc.Project, tblDoc.DocID FROM tblDoc INNER JOIN "
                    "RawtblDoc ON tblDoc.ParentID = RawtblDoc.DocID WHERE "
                    "(((RawtblDoc.Experiment)=[exp]) AND ((RawtblDoc.Project)=[prj]));",
                    {{"prj", project}, {"exp", experiment}}))
            throw vb::Error(MdbUtils::errSerialize, "Reduced data present", deleteSource);
        dao::inTransaction(*database, [&] {
            const auto documents =
                query(*database,
                      "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT RawtblDoc.DocID, "
                      "RawtblDoc.Experiment, RawtblDoc.Project From RawtblDoc WHERE "
                      "(((RawtblDoc.Experiment)=[exp]) AND ((RawtblDoc.Project)=[prj]));",
                      {{"prj", project}, {"exp", experiment}})
                    ->OpenRecordset(dao::dbOpenSnapshot);
            // Keys are gathered first, so no row is deleted while the recordset is being walked.
            std::vector<int32_t> keys;
            for (; !documents->Eof(); documents->MoveNext())
                keys.push_back(documents->Fields()("DocID")->Value().toLong());
            for (const int32_t key : keys)
                RemoveRawDocument(*database, key);
            // Spectrum rows of the pair that belong to no raw document.
            deleteRawSpectra(*database, "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); ",
                             "RawDataSets.[Project Name] = [prj] AND RawDataSets.[Experiment "
                             "Name] = [exp]",
                             {{"prj", project}, {"exp", experiment}});
        });
        return S_OK;
    });
}
