// MdbEdit (VDataSer.MdbEdit): the editing object of one project database. The project database
// editor gives it the database path and calls it to rename projects, experiments and analyses, to
// move an experiment to another project, to change dates, descriptions and operators, to delete
// projects, experiments, analyses and spectra, and for the summaries its panes show. It works on
// the tables directly and never on the in-memory index; the editor rescans after each change.
//
// Each change that takes several statements runs in one transaction, so a failing statement
// leaves the database as it was. A rename that would give two raw documents the same project and
// experiment names is refused before anything changes.
//
// Members by area: MdbEdit.cpp (opening, renames, modifications), MdbEditDelete.cpp (deletions),
// MdbEditSummary.cpp (summaries).
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dao {
class Database;
class QueryDef;
class Workspace;
} // namespace dao

class MdbEdit : public serialize::TServerObject<_MdbEdit, COCLASS_MdbEdit>,
                public com::DispatchImpl<_MdbEdit>,
                public com::SupportErrorInfoImpl<_MdbEdit> {
public:
    using Interfaces = com::InterfaceList<_MdbEdit, ISupportErrorInfo>;

    // The error of a refused rename: two raw documents would share project and experiment.
    static constexpr int32_t errDuplicateExperiment = 6666;
    static constexpr const char* errorSource = "MdbEdit";
    // The confirmation DeleteSpectrum asks for before it deletes a document's last spectrum.
    static constexpr HRESULT confirmLastSpectrum = HRESULT(0x800401F4);

    // _MdbEdit, in slot order.
    HRESULT Initialize(BSTR* path) override;
    HRESULT RenameProject(BSTR* prevProject, BSTR* newProject) override;
    HRESULT DeleteProject(BSTR* projectName) override;
    HRESULT DeleteExperiment(LONG* docId) override;
    HRESULT renameExperiment(LONG* rawDocId, BSTR* newExperimentName) override;
    HRESULT renameProjectNameofExperiment(LONG* rawDocId, BSTR* newProjectName,
                                          VARIANT* pVal) override;
    HRESULT get_dbname(BSTR* pVal) override;
    HRESULT ProjectSummary(BSTR Project, BSTR* pVal) override;
    HRESULT ExperimentSummary(LONG rawDocId, BSTR* pVal) override;
    HRESULT MRSSummary(LONG rawDocId, _MRSInfo** pVal) override;
    HRESULT RenameAnalysis(VARIANT docId, BSTR newName, VARIANT_BOOL* pVal) override;
    HRESULT ModifyRawMRSData(LONG docId, BSTR* description, BSTR* Operator, DATE* expDate,
                             VARIANT_BOOL* pVal) override;
    HRESULT ModifyAnalysesOfDocument(LONG rawDocId, BSTR* description, BSTR* Operator,
                                     DATE* expDate, VARIANT_BOOL* pVal) override;
    HRESULT ModifyAnalysisData(LONG docId, BSTR* description, BSTR* Operator, DATE* expDate,
                               VARIANT_BOOL* pVal) override;
    HRESULT DeleteAnalysis(VARIANT docId, VARIANT_BOOL* pVal) override;
    HRESULT SpectrumSummary(_MdbSpectrumDataset** sp, _SpectrumInfo** pVal) override;
    HRESULT AnalysisSummary(_MdbDatesetUnit** du, _AnalysisInfo** pVal) override;
    HRESULT ModifySpectrumInfo(VARIANT_BOOL* inRaw, LONG* ID, BSTR* SpectrumName, BSTR* regionName,
                               BSTR* comment, BSTR* Operator) override;
    HRESULT DeleteSpectrum(VARIANT_BOOL* inRaw, LONG* ID, VARIANT_BOOL* force) override;

    // A named parameter and its value.
    using Param = std::pair<const char*, com::Variant>;
    using Params = std::vector<Param>;

private:
    // The open database, opened on the workgroup workspace when needed; none with an empty path.
    std::shared_ptr<dao::Database> GetDatabase();
    // GetDatabase's database; Object variable not set (91) when there is none.
    dao::Database& database();

    // Runs the statements in order in one transaction, each with the parameters it declares.
    static void runInTransaction(dao::Database& db, const std::vector<std::string>& statements,
                                 const Params& params);
    void modifyDocument(LONG docId, BSTR* description, BSTR* Operator, DATE* expDate,
                        const std::vector<std::string>& statements);
    void renameInExperiment(LONG rawDocId, const std::string& newName, bool forProject);

    // ---- MdbEditDelete.cpp ---------------------------------------------------------------------
    static void deleteAnalysis(dao::Database& db, LONG docId);
    static void deleteExperiment(dao::Database& db, LONG docId);
    static void deleteSpectrum(dao::Database& db, bool inRaw, LONG id, bool force);

    // ---- MdbEditSummary.cpp --------------------------------------------------------------------
    LONG CountQuery(const std::string& statement, const std::string& value);
    std::string experimentSummary(LONG rawDocId);

    std::string m_path;
    std::shared_ptr<dao::Workspace> m_workspace;
    std::shared_ptr<dao::Database> m_database;
};

// Shared by the member files of MdbEdit.
namespace mdbedit {

// A temporary query definition of the statement with the named parameters set.
std::shared_ptr<dao::QueryDef> query(dao::Database& db, const std::string& sql,
                                     const MdbEdit::Params& params);
void execute(dao::Database& db, const std::string& sql, const MdbEdit::Params& params);
// The text behind a by-reference argument; E_POINTER for none.
std::string textArg(const BSTR* value);
template <typename T> T valueArg(const T* value) {
    if (!value)
        throw com::Error(E_POINTER, "Invalid pointer");
    return *value;
}

} // namespace mdbedit
