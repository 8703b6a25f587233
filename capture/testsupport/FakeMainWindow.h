// A main window for the capture program's tests: it holds a current project database, records
// the calls the libraries make of it and answers with what the test sets.
#pragma once

#include "capture/globals/MainWindowHost.h"
#include "platform/dao/Dao.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace capturetest {

// Stands in as the program's main window host for exactly as long as it lives. Some methods append
// a line to calls, some store the value they are given, some do both; the public fields are there
// for the test to fill in or inspect directly.
class FakeMainWindow : public capture::MainWindowHost {
public:
    // SetMainWindowHost hands back the host it replaces and the destructor reinstates it, so fakes
    // with overlapping lives must be destroyed in the reverse order of their creation.
    FakeMainWindow() : m_previous(capture::SetMainWindowHost(this)) {}
    ~FakeMainWindow() override { capture::SetMainWindowHost(m_previous); }
    // A copy would restore m_previous when destroyed, while the original still expects to be the
    // host.
    FakeMainWindow(const FakeMainWindow&) = delete;
    FakeMainWindow& operator=(const FakeMainWindow&) = delete;

    // Opens the database as the current project (as LoadProject does, without its extras).
    void open(const std::string& path) {
        // Adds nothing to calls, so a test can set up a project without disturbing the record.
        project = dao::DBEngine::instance().OpenDatabase(path);
        projectPath = path;
    }

    void LoadProject(const std::string& path) override {
        calls.push_back("LoadProject " + path);
        // Lets go of the old database before opening the new one, so loading the same file again
        // does not overlap with this object's earlier connection.
        project.reset();
        open(path);
    }
    std::string CurrentProject() const override { return projectPath; }
    std::shared_ptr<dao::Database> ProjectDb() const override { return project; }
    void FillList() override { calls.push_back("FillList"); }
    std::optional<std::string> SelectedProjectName() const override { return selectedProject; }
    void SetTreeEnabled(bool enabled) override {
        calls.push_back(std::string("TreeEnabled ") + (enabled ? "True" : "False"));
    }
    int32_t TreeNodeCount() const override { return treeNodes; }
    void SelectFirstTreeNode() override { calls.push_back("SelectFirstTreeNode"); }
    bool ExperimentViewChosen() const override { return experimentView; }
    void ChooseRecipeView() override {
        // Kept as state too, so that ExperimentViewChosen answers false from now on.
        experimentView = false;
        calls.push_back("ChooseRecipeView");
    }
    std::string ExperimentStyle() const override { return experimentStyle; }
    // This and the next three setters keep just the latest value and leave calls alone.
    void SetTotalDwell(double seconds) override { totalDwell = seconds; }
    void SetNscans(const com::Variant& scans) override { nscans = scans; }
    void SetNscansFncTis(bool fromTime) override { nscansFncTis = fromTime; }
    void SetAdjEtchSec(double seconds) override { adjEtchSec = seconds; }
    com::Variant ScriptLineNumber() const override { return scriptLineNumber; }
    bool IsScanned() const override { return isScanned; }
    void SetAvoidSetFocus(bool avoid) override {
        avoidSetFocus = avoid;
        calls.push_back(std::string("avoidsetfocus ") + (avoid ? "True" : "False"));
    }
    void SetToolChecked(const std::string& tool, bool checked) override {
        toolsChecked[tool] = checked;
    }
    void ShowMotionControlPnl(bool show) override {
        calls.push_back(std::string("ShowMotionControlPnl ") + (show ? "True" : "False"));
    }
    // The four positions all differ, so a mix-up between them shows in the result.
    int32_t Left() const override { return 300; }
    int32_t Top() const override { return 450; }
    int32_t GridLeft() const override { return 120; }
    int32_t GridTop() const override { return 900; }
    void CloseMainWindow() override { calls.push_back("CloseMainWindow"); }

    std::shared_ptr<dao::Database> project;
    std::string projectPath;
    std::optional<std::string> selectedProject;
    int32_t treeNodes = 0;
    bool experimentView = false;
    std::string experimentStyle;
    // Starts at -1 so that a call passing 0 can be told from no call; adjEtchSec does the same.
    double totalDwell = -1;
    com::Variant nscans;
    bool nscansFncTis = false;
    double adjEtchSec = -1;
    com::Variant scriptLineNumber;
    bool isScanned = false;
    bool avoidSetFocus = false;
    std::map<std::string, bool> toolsChecked; // the menu tools checked or not, by name
    std::vector<std::string> calls;

private:
    capture::MainWindowHost* m_previous;
};

} // namespace capturetest
