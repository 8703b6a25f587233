// Deleting the saved recipe copies of a project or an experiment, and the stored raw experiment
// the name boxes name.
#include "Viewer/ViewLateBound.h"
#include "Viewer/docpanel/DocCtl.h"
#include "platform/com/CallFault.h"
#include "platform/dao/Dao.h"

#include <QLineEdit>

namespace {

// The saved copy whose key is the value, looked up by comparing the key column in code; the
// recordset is opened anew so that copies deleted for earlier list rows are not in it.
bool deleteSavedCopy(dao::Database& db, const com::Variant& key) {
    auto copies = db.OpenRecordset("qrytblsavedexperimentonly", dao::dbOpenDynaset);
    for (; !copies->Eof(); copies->MoveNext()) {
        const com::Variant id = copies->Fields()("id")->Value();
        if (id.vt != VT_NULL && id.toLong() == key.toLong()) {
            copies->Delete();
            return true;
        }
    }
    return false;
}

const char* const rawSpectraOfDocumentSql =
    "PARAMETERS docId Long; DELETE FROM RawDataSets WHERE (((RawDataSets.DocID)=[docId]));";

// Deletes, for each row of the list query (one raw document), the saved copy it names and the
// row itself with the document's spectra, so that no raw document is left without its spectra
// nor spectra without their document. A row without a key ends the walk with an error at that
// row.
void deleteSavedScripts(dao::Database& db, dao::QueryDef& list) {
    // The copies' query is opened first, so that a missing one ends it before any delete.
    db.OpenRecordset("qrytblsavedexperimentonly", dao::dbOpenDynaset)->Close();
    auto rows = list.OpenRecordset(dao::dbOpenDynaset);
    for (; !rows->Eof(); rows->MoveNext()) {
        const com::Variant key = rows->Fields()("ScriptCopyID")->Value();
        if (key.vt == VT_NULL || key.vt == VT_EMPTY ||
            (key.vt == VT_BSTR && key.toString().empty()))
            throw dao::Error(dao::errSyntax);
        deleteSavedCopy(db, key);
        const com::Variant document = rows->Fields()("DocID")->Value();
        dao::inTransaction(db, [&] {
            auto spectra = db.CreateQueryDef({}, rawSpectraOfDocumentSql);
            spectra->Parameters()("docId")->SetValue(document);
            spectra->Execute();
            rows->Delete();
        });
    }
}

} // namespace

void DocCtl::killProject(const std::string& docpath, const std::string& project) {
    try {
        auto db = dao::DBEngine::instance().OpenDatabase(docpath);
        auto list = db->QueryDefs()("qryListSavedScriptsfromDoc");
        list->Parameters()("pparm")->SetValue(com::Variant(project));
        deleteSavedScripts(*db, *list);
        m_projectEdited = false;
    } catch (...) {
        // Ends without a message; what was deleted stays deleted.
    }
}

void DocCtl::killExperiment(const std::string& docpath, const std::string& project,
                            const std::string& experiment) {
    try {
        auto db = dao::DBEngine::instance().OpenDatabase(docpath);
        auto list = db->QueryDefs()("qryListSavedScriptsfromDocExp");
        list->Parameters()("pparm")->SetValue(com::Variant(project));
        list->Parameters()("eparm")->SetValue(com::Variant(experiment));
        deleteSavedScripts(*db, *list);
    } catch (...) {
        // As killProject.
    }
}

void DocCtl::killCurrentDoc() {
    try {
        if (const auto doc = document()) {
            const std::string path = viewctl::get(doc.get(), "DocPath").toString();
            com::Variant source(path);
            if (path.empty())
                source = viewctl::get(m_parent.get().get(), "CurrentProject");
            viewctl::call(m_cdoc.get(), "KillExperiment", source,
                          m_ProjNameTxt->text().toStdString(), m_ExpNameTxt->text().toStdString());
        }
        m_projectEdited = false;
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
    } catch (...) {
        // The serializer's refusal ("Reduced data present") and every other error end it here.
    }
}
