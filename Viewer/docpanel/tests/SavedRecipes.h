// A project database made from the generated template in a temporary folder, with saved recipe
// copies, their lines and raw spectra that name them; and a document panel to work on it.
#pragma once

#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/dao/Dao.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/schema/TemplateDatabase.h"
#include "serialize/store/PropertyAccess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace savedrecipes {

struct Copy {
    const char* project;
    const char* experiment;
    const char* comment;
    int lines;
};

// A raw document with one spectrum naming a copy.
struct RawDoc {
    const char* project;
    const char* experiment;
    const char* scriptCopyId; // "Null" for none
};

class RecipeDatabase {
protected:
    RecipeDatabase() {
        std::filesystem::copy_file(testsupport::binDir() /
                                       serialize::schema::TemplateDatabase::fileName,
                                   m_dir / "Project.mdb");
    }

    std::string path() const { return (m_dir / "Project.mdb").string(); }
    dao::Database& db() {
        if (!m_db)
            m_db = dao::DBEngine::instance().OpenDatabase(path());
        return *m_db;
    }

    // Copies get keys 1, 2, ... in order; their lines are numbered across all copies.
    void insert(std::initializer_list<Copy> copies, std::initializer_list<RawDoc> docs) {
        LONG key = 0;
        for (const Copy& c : copies) {
            ++key;
            db().Execute(std::string("INSERT INTO tblSavedExperiment ([CProject Name], "
                                     "[CExperiment Name], CComment) VALUES ('") +
                         c.project + "', '" + c.experiment + "', '" + c.comment + "')");
            for (int i = 0; i < c.lines; ++i)
                db().Execute("INSERT INTO tblSavedExpList (ExperimentLink) VALUES (" +
                             std::to_string(key) + ")");
        }
        for (const RawDoc& d : docs) {
            db().Execute(std::string("INSERT INTO RawtblDoc (Project, Experiment) VALUES ('") +
                         d.project + "', '" + d.experiment + "')");
            const LONG doc = rawDocumentKeys().back();
            db().Execute("INSERT INTO RawDataSets (DocID, [Project Name], [Experiment Name], "
                         "ScriptCopyID) VALUES (" +
                         std::to_string(doc) + ", '" + d.project + "', '" + d.experiment + "', " +
                         d.scriptCopyId + ")");
        }
    }
    // Stored spectra of a pair in RawDataSets (raw) or DataSets (under analysis 1).
    void storeSpectra(const char* table, const char* project, const char* experiment, int count) {
        if (std::string(table) == "DataSets" && column("SELECT DocID FROM tblDoc", "DocID").empty())
            db().Execute("INSERT INTO tblDoc (DocName) VALUES ('DataReduction1')");
        for (int i = 0; i < count; ++i)
            db().Execute(std::string("INSERT INTO ") + table +
                         " (DocID, [Project Name], [Experiment Name], obsolete) VALUES (" +
                         (std::string(table) == "DataSets" ? "1" : "0") + ", '" + project + "', '" +
                         experiment + "', False)");
    }

    std::vector<LONG> column(const std::string& sql, const char* name) {
        std::vector<LONG> values;
        for (auto rows = db().OpenRecordset(sql); !rows->Eof(); rows->MoveNext())
            values.push_back(rows->Fields()(name)->Value().toLong());
        return values;
    }
    std::vector<LONG> copyKeys() {
        return column("SELECT ID FROM tblSavedExperiment ORDER BY ID", "ID");
    }
    std::vector<LONG> rawSpectrumKeys() {
        return column("SELECT ID FROM RawDataSets ORDER BY ID", "ID");
    }
    std::vector<LONG> rawDocumentKeys() {
        return column("SELECT DocID FROM RawtblDoc ORDER BY DocID", "DocID");
    }
    LONG count(const std::string& table) {
        return column("SELECT count(*) AS n FROM " + table, "n").at(0);
    }

    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
};

// A panel of its own, bound to no view.
class SavedRecipeTest : public formstest::WithApplication,
                        public ::testing::Test,
                        public RecipeDatabase {
protected:
    SavedRecipeTest() { m_panel = DocCtl::create(); }
    ~SavedRecipeTest() override {
        m_db.reset();
        m_panel.reset();
        formstest::deleteDeferred();
    }
    com::ComPtr<forms::ControlObject<DocCtl>> m_panel;
};

// A panel bound to a view sited offscreen, whose document names the recipe database.
class BoundPanelTest : public viewctltest::ViewCtlTest, public RecipeDatabase {
protected:
    BoundPanelTest() {
        m_panel = DocCtl::create();
        site();
        m_panel->SetViewer(view());
    }
    ~BoundPanelTest() override {
        m_db.reset();
        m_panel->SetViewer(nullptr);
        m_panel.reset();
    }

    // A new empty document of the view: DocName (which stands for the project), "Project" and
    // "Experiment", the path, and "ScriptCopyID" when given.
    com::ComPtr<IEDoc> document(const std::string& docPath, const char* project,
                                const char* experiment, std::optional<LONG> scriptCopy = {},
                                const char* comment = "comment") {
        com::callMethod(view(), "NewDocObj",
                        std::vector<com::Variant>{com::Variant(docPath), com::Variant(project),
                                                  com::Variant(experiment), com::Variant(comment)});
        auto doc = m_panel->document();
        com::check(doc->put_DocName(com::Bstr(project).get()));
        if (scriptCopy) {
            com::ComPtr<IPropertyList> properties;
            com::check(doc->get_Properties(properties.put()));
            PropertyAccess::SetProperty(properties.get(), com::Variant("ScriptCopyID"),
                                        com::Variant(*scriptCopy));
        }
        return doc;
    }

    com::ComPtr<forms::ControlObject<DocCtl>> m_panel;
};

} // namespace savedrecipes
