// MdbEdit: the deletions of projects, experiments, analyses and spectra. Each runs in one
// transaction; DeleteExperiment and DeleteSpectrum delete analyses inside their own.
#include "platform/com/Bstr.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/edit/MdbEdit.h"
#include "serialize/edit/MdbIndexQueryStrings.h"

namespace {

using mdbedit::execute;
using mdbedit::query;
using mdbedit::textArg;
using mdbedit::valueArg;

// The confirmation DeleteSpectrum raises: reported with its own code and no source.
class LastSpectrumError : public com::Error {
public:
    explicit LastSpectrumError(bool inRaw)
        : com::Error(MdbEdit::confirmLastSpectrum,
                     inRaw ? "Deleting the last spectrum will delete the whole experiment and all "
                             "of its analyses"
                           : "Deleting the last spectrum will the delete the whole analysis") {}
};

std::vector<LONG> ids(const std::shared_ptr<dao::Recordset>& rs, const char* field) {
    std::vector<LONG> out;
    for (; !rs->Eof(); rs->MoveNext())
        out.push_back(vb::CLng(rs->Fields()(field)->Value()));
    return out;
}

MdbEdit::Params docIdParam(LONG docId) {
    return {{"docId", com::Variant(docId)}};
}

} // namespace

void MdbEdit::deleteAnalysis(dao::Database& db, LONG docId) {
    execute(db, "PARAMETERS docId Long; DELETE FROM DataSets WHERE DataSets.DocID = [docId];",
            docIdParam(docId));
    execute(db, "PARAMETERS docId Long; DELETE FROM tblDoc WHERE tblDoc.DocID = [docId];",
            docIdParam(docId));
}

void MdbEdit::deleteExperiment(dao::Database& db, LONG docId) {
    const auto saved =
        query(db,
              "PARAMETERS docId Long; SELECT tblSavedExperiment.ID FROM RawtblDoc INNER JOIN "
              "tblSavedExperiment ON (RawtblDoc.Project = tblSavedExperiment.[CProject Name]) AND "
              "(RawtblDoc.Experiment = tblSavedExperiment.[CExperiment Name]) WHERE "
              "(((RawtblDoc.DocID)=[docId]));",
              docIdParam(docId))
            ->OpenRecordset(dao::dbOpenSnapshot);
    for (const LONG link : ids(saved, "ID"))
        execute(db,
                "PARAMETERS link Long; DELETE FROM tblSavedExpList WHERE "
                "(((tblSavedExpList.ExperimentLink)=[link])); ",
                {{"link", com::Variant(link)}});
    execute(db,
            "PARAMETERS docId Long; DELETE FROM tblSavedExperiment WHERE(tblSavedExperiment.ID in "
            "( SELECT tblSavedExperiment.ID FROM RawtblDoc INNER JOIN tblSavedExperiment ON "
            "(RawtblDoc.Project = tblSavedExperiment.[CProject Name]) AND (RawtblDoc.Experiment = "
            "tblSavedExperiment.[CExperiment Name]) WHERE (((RawtblDoc.DocID)=[docId]))  ));",
            docIdParam(docId));
    const auto analyses = query(db,
                                "PARAMETERS docId Long; SELECT tblDoc.* FROM tblDoc WHERE "
                                "(((tblDoc.ParentID)=[docId])); ",
                                docIdParam(docId))
                              ->OpenRecordset(dao::dbOpenSnapshot);
    for (const LONG analysis : ids(analyses, "DocID"))
        deleteAnalysis(db, analysis);
    execute(
        db,
        "PARAMETERS docId Long; DELETE FROM RawDataSets WHERE (((RawDataSets.DocID)=[docId])); ",
        docIdParam(docId));
    execute(db,
            "PARAMETERS docId Long; DELETE RawtblDoc.DocID FROM RawtblDoc WHERE "
            "(((RawtblDoc.DocID)=[docId])); ",
            docIdParam(docId));
}

void MdbEdit::deleteSpectrum(dao::Database& db, bool inRaw, LONG id, bool force) {
    const std::string spectra = inRaw ? "RawDataSets" : "DataSets";
    const std::string documents = inRaw ? "RawtblDoc" : "tblDoc";
    const auto spectrum = query(db,
                                "PARAMETERS id Long; SELECT " + spectra + ".DocID FROM " + spectra +
                                    " WHERE " + spectra + ".ID = [id];",
                                {{"id", com::Variant(id)}})
                              ->OpenRecordset(dao::dbOpenSnapshot);
    if (spectrum->Eof())
        return;
    const LONG docId = vb::CLng(spectrum->Fields()("DocID")->Value());
    const LONG count = vb::CLng(query(db,
                                      "PARAMETERS docId Long; SELECT Count(" + spectra +
                                          ".ID) AS SpectrumCount FROM " + spectra + " WHERE " +
                                          spectra + ".DocID = [docId];",
                                      docIdParam(docId))
                                    ->OpenRecordset(dao::dbOpenSnapshot)
                                    ->Fields()("SpectrumCount")
                                    ->Value());
    if (!force && count < 2)
        throw LastSpectrumError(inRaw);
    execute(db, "PARAMETERS id Long; DELETE FROM " + spectra + " WHERE " + spectra + ".ID = [id];",
            {{"id", com::Variant(id)}});
    if (count >= 2)
        return;
    execute(db,
            "PARAMETERS docId Long; DELETE FROM " + documents + " WHERE " + documents +
                ".DocID = [docId];",
            docIdParam(docId));
    if (!inRaw)
        return;
    const auto analyses =
        query(db,
              "PARAMETERS docId Long; SELECT tblDoc.DocID FROM tblDoc WHERE tblDoc.ParentID = "
              "[docId];",
              docIdParam(docId))
            ->OpenRecordset(dao::dbOpenSnapshot);
    for (const LONG analysis : ids(analyses, "DocID"))
        deleteAnalysis(db, analysis);
}

HRESULT MdbEdit::DeleteProject(BSTR* projectName) {
    return guarded([&] {
        runInTransaction(database(), MdbIndexQueryStrings::DeleteProjectQueries(),
                         {{"Project", com::Variant(textArg(projectName))}});
        return S_OK;
    });
}

HRESULT MdbEdit::DeleteExperiment(LONG* docId) {
    return guarded([&] {
        auto& db = database();
        dao::inTransaction(db, [&] { deleteExperiment(db, valueArg(docId)); });
        return S_OK;
    });
}

HRESULT MdbEdit::DeleteAnalysis(VARIANT docId, VARIANT_BOOL* pVal) {
    return guarded([&] {
        auto& db = database();
        const LONG id = vb::CLng(docId);
        dao::inTransaction(db, [&] { deleteAnalysis(db, id); });
        if (pVal)
            *pVal = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT MdbEdit::DeleteSpectrum(VARIANT_BOOL* inRaw, LONG* ID, VARIANT_BOOL* force) {
    return guarded([&] {
        try {
            auto& db = database();
            dao::inTransaction(db, [&] {
                deleteSpectrum(db, valueArg(inRaw) != VARIANT_FALSE, valueArg(ID),
                               valueArg(force) != VARIANT_FALSE);
            });
            return S_OK;
        } catch (const LastSpectrumError& e) {
            return com::reportError(_MdbEdit::uuid, GUID_NULL, e);
        }
    });
}
