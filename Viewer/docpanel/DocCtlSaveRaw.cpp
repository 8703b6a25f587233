// Saving the view's document in place as a raw experiment, and the saved recipe copy the document
// names by its property "ScriptCopyID".
#include "Viewer/ViewLateBound.h"
#include "Viewer/docpanel/DocCtl.h"
#include "platform/com/CallFault.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"
#include "serialize/store/PropertyAccess.h"

#include <QLineEdit>
#include <initializer_list>
#include <utility>

namespace {

using Parameters = std::initializer_list<std::pair<const char*, com::Variant>>;

std::shared_ptr<dao::Database> openDatabase(const std::string& path) {
    return dao::DBEngine::instance().OpenDatabase(path);
}

// The rows of a stored query, its parameters bound by name.
std::shared_ptr<dao::Recordset> runQuery(dao::Database& db, const char* name,
                                         Parameters parameters) {
    auto query = db.QueryDefs()(name);
    for (const auto& [parameter, value] : parameters)
        query->Parameters()(parameter)->SetValue(value);
    return query->OpenRecordset(dao::dbOpenDynaset);
}

// A query that cannot be run yields no row.
bool yieldsRows(dao::Database& db, const char* name, Parameters parameters) {
    try {
        return !runQuery(db, name, parameters)->Eof();
    } catch (...) {
        return false;
    }
}

com::ComPtr<IPropertyList> documentProperties(IEDoc* doc) {
    com::ComPtr<IPropertyList> list;
    com::check(doc->get_Properties(list.put()));
    return list;
}

// The document's "ScriptCopyID" as a Long; none when it is absent or not a number.
std::optional<int32_t> scriptCopyOf(IEDoc* doc) {
    try {
        com::Variant value;
        if (!PropertyAccess::TryGetProperty(documentProperties(doc).get(),
                                            com::Variant("ScriptCopyID"), value))
            return std::nullopt;
        return vb::CLng(value);
    } catch (...) {
        return std::nullopt;
    }
}

std::string variantText(const com::Variant& value) {
    return value.isNull() || value.isEmpty() ? std::string() : vb::CStr(value);
}

// The names the document carries: DocName stands for the project.
struct DocNames {
    std::string project;
    std::string experiment;
    std::string path;
    std::string comment;
};

DocNames namesOf(IEDoc* doc) {
    return {variantText(viewctl::get(doc, "DocName")),
            variantText(PropertyAccess::GetPropertyOr(documentProperties(doc).get(),
                                                      com::Variant("Experiment"), com::Variant())),
            variantText(viewctl::get(doc, "DocPath")),
            variantText(viewctl::get(doc, "DocDescription"))};
}

} // namespace

void DocCtl::saveCurrentDoc() {
    const auto doc = document();
    if (!doc)
        return;
    DocNames names;
    std::shared_ptr<dao::Database> db;
    try {
        names = namesOf(doc.get());
        if (const auto copyId = scriptCopyOf(doc.get())) {
            db = openDatabase(names.path);
            std::shared_ptr<dao::Recordset> copy;
            try {
                copy = runQuery(*db, "qrySaveExperimentbyID", {{"eparm", com::Variant(*copyId)}});
            } catch (...) {
            }
            if (copy && !copy->Eof() &&
                !(com::equalsNoCase(variantText(copy->Fields()("cproject name")->Value()),
                                    names.project) &&
                  com::equalsNoCase(variantText(copy->Fields()("cexperiment name")->Value()),
                                    names.experiment))) {
                // The document carries other names than its copy: the copy follows the names,
                // and nothing else is written.
                if (yieldsRows(*db, "qryRawExperimentbyName",
                               {{"pparm", com::Variant(names.project)},
                                {"eparm", com::Variant(names.experiment)}})) {
                    const ui::Question question{
                        {},
                        "You have chosen a name that is already in use.  Do you want to continue "
                        "and overwrite the existing data?",
                        ui::Buttons::YesNo};
                    if (ui::service()->ask(question) == ui::Answer::No)
                        return;
                }
                copy.reset();
                db.reset();
                try {
                    CopySavedScript(*copyId, names.path, names.project, names.experiment,
                                    names.comment);
                } catch (...) {
                }
                return;
            }
        }
    } catch (...) {
        // Passed over: the removal below has the database, if one was opened.
    }
    if (db) {
        try {
            const bool reduced = variantText(viewctl::get(m_cdoc.get(), "docPrefix")).empty();
            auto query = db->QueryDefs()(reduced ? "qryDelExperiment" : "qryDelRawExperiment");
            query->Parameters()("pparm")->SetValue(com::Variant(names.project));
            query->Parameters()("eparm")->SetValue(com::Variant(names.experiment));
            query->Execute();
        } catch (const std::exception& e) {
            com::raiseCallFault(e);
        } catch (...) {
        }
        db.reset();
    }
    try {
        viewctl::call(m_cdoc.get(), "SaveCDocINPlace", false);
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
    } catch (...) {
    }
}

int32_t DocCtl::scriptCopyID() const {
    if (!m_cdoc)
        return -1;
    try {
        if (const auto doc = document())
            return scriptCopyOf(doc.get()).value_or(-1);
    } catch (...) {
    }
    return -1;
}

void DocCtl::setScriptCopyID(int32_t id) {
    try {
        const auto doc = document();
        if (!doc)
            return;
        PropertyAccess::SetProperty(documentProperties(doc.get()).get(),
                                    com::Variant("ScriptCopyID"),
                                    com::Variant(static_cast<LONG>(id)));
        const DocNames names = namesOf(doc.get());
        if (names.path.empty())
            return;
        auto db = openDatabase(names.path);
        auto rows = runQuery(
            *db, "qryRawExperimentbyName",
            {{"pparm", com::Variant(names.project)}, {"eparm", com::Variant(names.experiment)}});
        for (; !rows->Eof(); rows->MoveNext()) {
            rows->Edit();
            rows->Fields()("ScriptCopyID")->SetValue(com::Variant(static_cast<LONG>(id)));
            rows->Update();
        }
    } catch (...) {
        // Passed over: the document keeps the value.
    }
}

bool DocCtl::prevCurDocExist() {
    if (!m_cdoc)
        return false;
    const auto doc = document();
    if (!doc || variantText(viewctl::get(doc.get(), "DocPath")).empty())
        return false;
    auto db = openDatabase(variantText(viewctl::get(doc.get(), "DocPath")));
    return !runQuery(*db, "qryRawExperimentbyName",
                     {{"pparm", com::Variant(m_ProjNameTxt->text().toStdString())},
                      {"eparm", com::Variant(m_ExpNameTxt->text().toStdString())}})
                ->Eof();
}

// Copies the saved recipe copy and its lines under the new names in one transaction: a failure
// leaves no partial copy and reaches the caller.
void DocCtl::CopySavedScript(int32_t savedScriptId, const std::string& dbpath,
                             const std::string& project, const std::string& experiment,
                             const std::string& comment) {
    std::shared_ptr<dao::Database> db;
    try {
        db = openDatabase(dbpath);
    } catch (...) {
        return;
    }
    auto source = runQuery(*db, "qrySaveExperimentbyID",
                           {{"eparm", com::Variant(static_cast<LONG>(savedScriptId))}});
    if (source->Eof())
        return;
    db->BeginTrans();
    try {
        auto copies = db->OpenRecordset("qrytblsavedExperimentOnly", dao::dbOpenDynaset);
        copies->AddNew();
        auto fields = copies->Fields();
        for (int32_t i = 0; i < fields.Count(); ++i) {
            const std::string name = fields(i)->Name();
            if (!com::equalsNoCase(name, "ID"))
                fields(i)->SetValue(source->Fields()(name)->Value());
        }
        fields("cproject name")->SetValue(com::Variant(project));
        fields("cexperiment name")->SetValue(com::Variant(experiment));
        fields("ccomment")->SetValue(com::Variant(comment));
        const com::Variant newId = fields("ID")->Value();
        copies->Update();

        auto lines =
            runQuery(*db, "qrySaveExplistbyLink", {{"eparm", source->Fields()("ID")->Value()}});
        if (!lines->Eof()) {
            auto target = db->OpenRecordset("qrytblSavedExpList", dao::dbOpenDynaset);
            for (; !lines->Eof(); lines->MoveNext()) {
                target->AddNew();
                auto from = lines->Fields();
                auto to = target->Fields();
                for (int32_t i = 0; i < from.Count() && i < to.Count(); ++i) {
                    if (!com::equalsNoCase(from(i)->Name(), "ID"))
                        to(i)->SetValue(from(i)->Value());
                }
                to("experimentlink")->SetValue(newId);
                target->Update();
            }
        }
        db->CommitTrans();
    } catch (...) {
        db->Rollback();
        throw;
    }
}
