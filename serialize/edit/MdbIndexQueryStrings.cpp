#include "serialize/edit/MdbIndexQueryStrings.h"

#include <initializer_list>

namespace MdbIndexQueryStrings {

namespace {

const char* const renameProjectParameters =
    "PARAMETERS prevProject Text ( 255 ), newProject Text ( 255 ); ";
const char* const renameExperimentParameters = "PARAMETERS newName Text ( 255 ), rawDocId Long; ";
const char* const modifyParameters =
    "PARAMETERS operator Text ( 255 ), docdate DateTime, comment Text ( 255 ), docId Long; ";

std::vector<std::string> withParameters(const char* parameters,
                                        std::initializer_list<const char*> statements) {
    std::vector<std::string> out;
    out.reserve(statements.size());
    for (const char* statement : statements)
        out.push_back(parameters + std::string(statement));
    return out;
}

} // namespace

std::vector<std::string> RenameProjectQueries() {
    return withParameters(
        renameProjectParameters,
        {"UPDATE RawDataSets SET RawDataSets.[Project Name] = [newProject] WHERE "
         "(((RawDataSets.DocID) In (SELECT RawtblDoc.DocID FROM RawtblDoc WHERE "
         "(((RawtblDoc.Project)=[prevProject])))));",
         "UPDATE DataSets SET DataSets.[Project Name] = [newProject] WHERE (((DataSets.DocID) In "
         "(SELECT tblDoc.DocID From tblDoc WHERE (((tblDoc.ParentID) in  (SELECT RawtblDoc.DocID "
         "FROM RawtblDoc WHERE (((RawtblDoc.Project)=[prevProject]))) )))));",
         "UPDATE tblDoc SET tblDoc.Project = [newProject] WHERE (((tblDoc.ParentID) In (SELECT "
         "RawtblDoc.DocID FROM RawtblDoc WHERE (((RawtblDoc.Project)=[prevProject])))));",
         "UPDATE RawtblDoc SET RawtblDoc.Project = [newProject] WHERE "
         "(((RawtblDoc.Project)=[prevProject]));",
         "UPDATE tblSavedExperiment SET tblSavedExperiment.[CProject Name] = [newProject] WHERE "
         "(((tblSavedExperiment.[CProject Name])=[prevProject])); "});
}

std::vector<std::string> DeleteProjectQueries() {
    return withParameters(
        "PARAMETERS Project Text ( 255 ); ",
        {"UPDATE RawDataSets SET RawDataSets.obsolete = True, RawDataSets.DocID = Null WHERE "
         "(((RawDataSets.DocID) In (SELECT RawtblDoc.DocID FROM RawtblDoc WHERE "
         "(((RawtblDoc.Project)=[Project])))));",
         "UPDATE DataSets SET DataSets.obsolete = True, DataSets.DocID = Null WHERE "
         "(((DataSets.DocID) In (SELECT tblDoc.DocID FROM tblDoc WHERE (((tblDoc.ParentID) In "
         "(SELECT RawtblDoc.DocID FROM RawtblDoc WHERE (((RawtblDoc.Project)=[Project]))))))));",
         "DELETE * From tblDoc WHERE (((tblDoc.ParentID) In (SELECT RawtblDoc.DocID FROM "
         "RawtblDoc WHERE (((RawtblDoc.Project)=[Project])))));",
         "DELETE * From RawtblDoc WHERE (((RawtblDoc.Project)=[Project]));",
         "DELETE * FROM tblSavedExpList WHERE (((tblSavedExpList.ExperimentLink) In (SELECT "
         "tblSavedExperiment.ID FROM tblSavedExperiment WHERE "
         "(((tblSavedExperiment.[CProject Name])=[Project]))))); ",
         "DELETE * FROM tblSavedExperiment WHERE (((tblSavedExperiment.[CProject Name])=[Project])"
         "); "});
}

std::vector<std::string> RenameExperimentQueries(bool forProject) {
    const std::string saved = forProject ? "[CProject Name]" : "[CExperiment Name]";
    const std::string spectrum = forProject ? "[Project Name]" : "[Experiment Name]";
    const std::string document = forProject ? "[Project]" : "[Experiment]";
    const std::string p = renameExperimentParameters;
    return {
        // The saved experiments that carry the raw document's current project and experiment
        // names, found through a subquery: SQLite runs no UPDATE over a join.
        p + "UPDATE tblSavedExperiment SET tblSavedExperiment." + saved +
            " = [newName] WHERE (tblSavedExperiment.ID In (SELECT tblSavedExperiment.ID FROM "
            "RawtblDoc INNER JOIN tblSavedExperiment ON (tblSavedExperiment.[CExperiment Name] = "
            "RawtblDoc.Experiment) AND (tblSavedExperiment.[CProject Name] = RawtblDoc.Project) "
            "WHERE (((RawtblDoc.DocID)=[rawDocId]))));",
        p + "UPDATE RawDataSets SET RawDataSets." + spectrum +
            " = [newName] WHERE (((RawDataSets.DocID)=[rawDocId]));",
        p + "UPDATE DataSets SET DataSets." + spectrum +
            " = [newName] WHERE (((DataSets.DocID) In (SELECT tblDoc.DocID FROM tblDoc WHERE "
            "(((tblDoc.ParentID)=[rawDocId])))));",
        p + "UPDATE tblDoc SET tblDoc." + document +
            " = [newName] WHERE ((tblDoc.ParentID)=[rawDocId]);",
        p + "UPDATE RawtblDoc SET RawtblDoc." + document +
            " = [newName] WHERE (((RawtblDoc.DocID)=[rawDocId]));",
    };
}

// The document and its spectra as two statements, the document first; the spectra are those whose
// document exists, as a join from the document would find them.
std::vector<std::string> ModifyRawDocQuery() {
    return withParameters(
        modifyParameters,
        {"UPDATE RawtblDoc SET RawtblDoc.DocDate = [docdate], RawtblDoc.DocDesc = [comment] WHERE "
         "(((RawtblDoc.DocID)=[docId]));",
         "UPDATE RawDataSets SET RawDataSets.DocDate = [docdate], RawDataSets.[Experiment "
         "Comment] = [comment], RawDataSets.[user] = [operator] WHERE (((RawDataSets.DocID) In "
         "(SELECT RawtblDoc.DocID FROM RawtblDoc WHERE (((RawtblDoc.DocID)=[docId])))));"});
}

std::vector<std::string> ModifyAnalysisQuery() {
    return withParameters(
        modifyParameters,
        {"UPDATE tblDoc SET tblDoc.DocDate = [docdate], tblDoc.DocDesc = [comment] WHERE "
         "(((tblDoc.DocID)=[docId]));",
         "UPDATE Datasets SET Datasets.DocDate = [docdate], Datasets.[Experiment Comment] = "
         "[comment], Datasets.[user] = [operator] WHERE (((Datasets.DocID) In (SELECT "
         "tblDoc.DocID FROM tblDoc WHERE (((tblDoc.DocID)=[docId])))));"});
}

} // namespace MdbIndexQueryStrings
