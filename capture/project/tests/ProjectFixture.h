// What the project side's tests share: a program folder of their own (template database and
// workgroup file from the build, a program database written from the code's schema), project
// databases of the current layout, recipes and spectra put into them, and a main window that
// records what it is told.
#pragma once

#include "capture/maintenance/DBUpdate.h"
#include "capture/project/Project.h"
#include "capture/schema/CaptureDatabases.h"
#include "capture/testsupport/CaptureFixture.h"
#include "platform/dao/Dao.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace projecttest {

namespace fs = std::filesystem;

class RecordingHost : public capture::project::ProjectWindowHost {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    void SetRecipeDatabase(const std::shared_ptr<dao::Database>& db) override { recipeDb = db; }
    void SetDocumentDataDir(const std::string& path) override {
        if (failDataDir)
            throw std::runtime_error("the document control refused");
        dataDir = path;
    }
    void SetRecentProjects(const std::vector<capture::project::RecentProject>& entries) override {
        recent = entries;
        ++recentShown;
    }
    void LoadNewScript(const std::string& dbPath, const com::Variant& category,
                       const com::Variant& recipe, bool experimentView) override {
        calls.push_back("LoadNewScript " + dbPath + "|" + category.toString() + "|" +
                        (recipe.isNull() ? std::string("<Null>") : recipe.toString()) + "|" +
                        (experimentView ? "True" : "False"));
    }
    void StateInit() override { calls.push_back("Init"); }
    bool SaveDirtyNormalRecipe() override {
        calls.push_back("SavedirtyScript");
        return saveDirty;
    }
    int32_t RecipeCount() override { return recipes; }
    void DiscardLocalRecipes() override { calls.push_back("clearLocalScripts"); }
    void SaveDocumentInPlace() override { calls.push_back("SaveCDocINPlace"); }
    void CloseDocument() override { calls.push_back("CloseDoc"); }
    bool RunActive() const override { return running; }
    void ClearRecipeFields() override { calls.push_back("ClearRecipeFields"); }
    void RecipeRenamed(const std::string&, const std::string& category, const std::string& oldName,
                       const std::string& newName) override {
        calls.push_back("RecipeRenamed " + category + "|" + oldName + "|" + newName);
    }
    void CategoryRenamed(const std::string&, const std::string& oldCategory,
                         const std::string& newCategory) override {
        calls.push_back("CategoryRenamed " + oldCategory + "|" + newCategory);
    }
    void FocusTree() override { calls.push_back("FocusTree"); }
    void ShowBackupForm(const std::string& project) override {
        calls.push_back("frmBackup " + project);
    }
    void CloseMainWindow() override { calls.push_back("CloseMainWindow"); }

    std::string caption;
    std::shared_ptr<dao::Database> recipeDb;
    std::string dataDir;
    std::vector<capture::project::RecentProject> recent;
    int recentShown = 0;
    std::vector<std::string> calls;
    bool failDataDir = false;
    bool saveDirty = true;
    int32_t recipes = 1;
    bool running = false;
};

class ProjectFixture : public capturetest::CaptureFixture {
protected:
    ProjectFixture() {
        fs::create_directories(m_program);
        for (const char* file : {DBUpdate::TemplateDatabaseName, "vozorura.mdw", "programdb.mdb"})
            fs::copy_file(testsupport::binDir() / file, m_program / file);
        m_programDb =
            dao::DBEngine::instance().OpenDatabase((m_program / "programdb.mdb").string());
    }

    // A project database of the current layout at path, closed.
    std::string makeProjectFile(const std::string& name) {
        const fs::path path = m_dir / name;
        capturetest::makeProject(path)->Close();
        return path.string();
    }
    std::shared_ptr<dao::Database> open(const std::string& path) {
        return dao::DBEngine::instance().OpenDatabase(path);
    }
    static int32_t count(dao::Database& db, const std::string& sql) {
        return db.OpenRecordset(sql, dao::dbOpenSnapshot)->Fields()(0)->Value().toLong();
    }
    static ino_t inodeOf(const std::string& path) {
        struct stat s {};
        ::stat(path.c_str(), &s);
        return s.st_ino;
    }
    // The files of a folder other than the databases named.
    std::vector<std::string> filesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Adds a recipe (header and lines) to a project database; its ID.
    static int32_t addRecipe(dao::Database& db, const std::string& category,
                             const std::optional<std::string>& name, const std::string& desc = {},
                             int lines = 0) {
        auto headers = db.OpenRecordset("tblExperiment", dao::dbOpenTable);
        headers->AddNew();
        headers->Fields()("project name")->SetValue(com::Variant(category));
        if (name)
            headers->Fields()("experiment name")->SetValue(com::Variant(*name));
        headers->Fields()("experiment desc")->SetValue(com::Variant(desc));
        const int32_t id = headers->Fields()("ID")->Value().toLong();
        headers->Update();
        auto rows = db.OpenRecordset("tblExpList", dao::dbOpenTable);
        for (int i = 1; i <= lines; ++i) {
            rows->AddNew();
            rows->Fields()("experimentlink")->SetValue(com::Variant(LONG(id)));
            rows->Fields()("Sort")->SetValue(com::Variant(LONG(i)));
            rows->Fields()("FuncName")->SetValue(com::Variant(desc + " line " + std::to_string(i)));
            rows->Update();
        }
        return id;
    }

    fs::path m_program = m_dir / "program";
    std::shared_ptr<dao::Database> m_programDb;
    RecordingHost m_host;
};

} // namespace projecttest
