// MdbEdit: the summaries of a project, an experiment (raw document), an analysis and a spectrum.
#include "platform/com/Bstr.h"
#include "platform/com/Property.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/edit/MdbEdit.h"
#include "serialize/edit/SummaryInfo.h"

#include <optional>

namespace {

using mdbedit::query;

// A text field's value; a Null gives the empty text.
std::string textOf(const com::Variant& value) {
    return value.isNull() ? std::string() : vb::CStr(value);
}

// The first row's first column of the open query, or nullopt when there is no row.
std::optional<com::Variant> firstValue(const std::shared_ptr<dao::Recordset>& rs) {
    if (rs->Eof())
        return std::nullopt;
    return rs->Fields()(0)->Value();
}

// The operator of a raw document: the first distinct user of its current spectra that is
// neither Null nor empty.
std::string rawDocumentOperator(dao::Database& db, LONG rawDocId) {
    const auto rs =
        query(db,
              "PARAMETERS docId Long; SELECT DISTINCT RawDataSets.[user] FROM RawDataSets WHERE "
              "(((RawDataSets.DocID)=[docId]) AND ((RawDataSets.obsolete)=False));",
              {{"docId", com::Variant(rawDocId)}})
            ->OpenRecordset(dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string user = textOf(rs->Fields()(0)->Value());
        if (!user.empty())
            return user;
    }
    return {};
}

template <typename T> T* requiredObject(T** object) {
    if (!object || !*object)
        throw vb::Error(vb::errObjectNotSet);
    return *object;
}

} // namespace

LONG MdbEdit::CountQuery(const std::string& statement, const std::string& value) {
    const auto definition = database().CreateQueryDef({}, statement);
    definition->Parameters()(0)->SetValue(com::Variant(value));
    const auto rs = definition->OpenRecordset(dao::dbOpenSnapshot);
    if (rs->Eof())
        return 0;
    return vb::CLng(rs->Fields()("Count")->Value());
}

std::string MdbEdit::experimentSummary(LONG rawDocId) {
    const auto document = query(database(),
                                "PARAMETERS id Long; SELECT RawtblDoc.*, DocID From RawtblDoc "
                                "WHERE (((DocID)=[id])); ",
                                {{"id", com::Variant(rawDocId)}})
                              ->OpenRecordset(dao::dbOpenSnapshot);
    const std::string id = std::to_string(rawDocId);
    const LONG analyses = CountQuery("PARAMETERS parentId Long; SELECT Count([docid]) AS [count] "
                                     "FROM tblDoc WHERE (((tblDoc.ParentID)=[parentId]));",
                                     id);
    const LONG spectra =
        CountQuery("PARAMETERS docId Long; SELECT Count([RawDataSets].[Id]) AS [count] FROM "
                   "RawDataSets WHERE (((RawDataSets.DocID)=[docId]));",
                   id);
    return summary::joinLines({"Project:" + textOf(document->Fields()("Project")->Value()),
                               " Experiment:" + textOf(document->Fields()("Experiment")->Value()),
                               "Has  " + std::to_string(spectra) + " spectra",
                               "and " + std::to_string(analyses) + " data reductions."});
}

HRESULT MdbEdit::ProjectSummary(BSTR Project, BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        const std::string project = com::toUtf8(Project);
        const LONG experiments =
            CountQuery("PARAMETERS projectName Text ( 255 ); SELECT Count([Project]) AS count From "
                       "RawtblDoc WHERE (((RawtblDoc.Project)=[projectName])); ",
                       project);
        const LONG analyses = CountQuery(
            "PARAMETERS projectName Text ( 255 ); SELECT count( tblDoc.DocID) as count FROM tblDoc "
            "WHERE (((tblDoc.ParentID) In (SELECT RawtblDoc.DocID FROM RawtblDoc WHERE "
            "(((RawtblDoc.Project)=[projectName]))))); ",
            project);
        const LONG spectra = CountQuery(
            "PARAMETERS projectName Text ( 255 ); SELECT Count([ID]) AS [count] FROM RawDataSets "
            "WHERE (((RawDataSets.DocID) In (SELECT RawtblDoc.DocID FROM RawtblDoc WHERE "
            "(((RawtblDoc.Project)=[projectName]))))); ",
            project);
        *pVal = com::Bstr(
                    summary::joinLines({"Summary for Project: " + project,
                                        "Contains " + std::to_string(experiments) + " experiments,",
                                        "with " + std::to_string(analyses) + " data reductions,",
                                        "and with " + std::to_string(spectra) + " spectra."}))
                    .detach();
        return S_OK;
    });
}

HRESULT MdbEdit::ExperimentSummary(LONG rawDocId, BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        *pVal = com::Bstr(experimentSummary(rawDocId)).detach();
        return S_OK;
    });
}

HRESULT MdbEdit::MRSSummary(LONG rawDocId, _MRSInfo** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        auto& db = database();
        auto info = com::ComObject<MRSInfo>::create();
        std::vector<std::string> lines = {experimentSummary(rawDocId)};
        const auto document = query(db,
                                    "PARAMETERS docId Long; SELECT RawtblDoc.DocDate, "
                                    "RawtblDoc.DocDesc FROM RawtblDoc WHERE "
                                    "(((RawtblDoc.DocID)=[docId]));",
                                    {{"docId", com::Variant(rawDocId)}})
                                  ->OpenRecordset(dao::dbOpenSnapshot);
        if (!document->Eof()) {
            const com::Variant date = document->Fields()("DocDate")->Value();
            if (date.isNull()) {
                lines.push_back("Date Missing");
            } else {
                info->m_expDate = com::Variant(vb::CDate(date));
                lines.push_back("Date Aquired: " + summary::generalDate(vb::CDate(date)));
            }
            const std::string description = textOf(document->Fields()("DocDesc")->Value());
            if (description.empty()) {
                lines.push_back("No Description");
            } else {
                info->m_description = description;
                lines.push_back("Description: " + description);
            }
        }
        info->m_operator = rawDocumentOperator(db, rawDocId);
        lines.push_back("Operator: " + info->m_operator);
        info->m_summary = summary::joinLines(lines);
        *pVal = info.detach();
        return S_OK;
    });
}

HRESULT MdbEdit::AnalysisSummary(_MdbDatesetUnit** du, _AnalysisInfo** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        auto& db = database();
        _MdbDatesetUnit* unit = requiredObject(du);
        const LONG docId = com::read(unit, &_MdbDatesetUnit::get_ID);
        const std::string id = std::to_string(docId);
        const auto users = db.OpenRecordset(
            "SELECT DISTINCT DataSets.[user] FROM DataSets WHERE DataSets.DocID = " + id,
            dao::dbOpenSnapshot);
        const std::string op = textOf(firstValue(users).value_or(com::Variant()));
        auto info = com::ComObject<AnalysisInfo>::create();
        info->Initialize(unit, op);
        const auto document =
            db.OpenRecordset("SELECT tblDoc.DocDesc, tblDoc.DocDate FROM tblDoc WHERE "
                             "tblDoc.DocID = " +
                                 id,
                             dao::dbOpenSnapshot);
        info->m_description = textOf(firstValue(document).value_or(com::Variant()));
        // The analysis's own date, which the editor shows and keeps; the raw document's only for
        // an analysis without one.
        if (!document->Eof())
            if (const com::Variant date = document->Fields()("DocDate")->Value();
                date.vt != VT_NULL && date.vt != VT_EMPTY)
                info->m_expDate = date;
        *pVal = info.detach();
        return S_OK;
    });
}

HRESULT MdbEdit::SpectrumSummary(_MdbSpectrumDataset** sp, _SpectrumInfo** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        auto& db = database();
        _MdbSpectrumDataset* spectrum = requiredObject(sp);
        com::ComPtr<_MdbDatesetUnit> analysis;
        com::check(spectrum->get_ParentDataUnit(analysis.put()));
        const std::string table = analysis ? "DataSets" : "RawDatasets";
        const auto row = db.OpenRecordset(
            "SELECT " + table + ".Comment, " + table + ".[user] FROM " + table + " WHERE " + table +
                ".ID = " + std::to_string(com::read(spectrum, &_MdbSpectrumDataset::get_ID)),
            dao::dbOpenSnapshot);
        std::string comment;
        std::string user;
        if (!row->Eof()) {
            comment = textOf(row->Fields()("Comment")->Value());
            user = textOf(row->Fields()("user")->Value());
        }
        auto info = com::ComObject<SpectrumInfo>::create();
        info->Initialize(spectrum, user, comment);
        *pVal = info.detach();
        return S_OK;
    });
}
