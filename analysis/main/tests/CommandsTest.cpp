#include "OmniraFixture.h"
#include "analysis/dialogs/BackupRequest.h"
#include "dbeditor/interfaces/MdbEditor.h"
#include "platform/com/Object.h"
#include "platform/com/Server.h"
#include "platform/forms/ControlHost.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using omniratest::OmniraTest;

QWidget* topLevel(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QString::fromUtf8(name))
            return widget;
    return nullptr;
}

std::optional<std::string> request(const char* name) {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_LOCAL_MACHINE, analysis::RequestKey) != ERROR_SUCCESS ||
        reg::getString(key.get(), name, &value) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The database editor as the commands reach it, counting its objects; it edits nothing.
class FakeEditInvoker : public com::ObjectRoot, public _MdbEditInvoker {
public:
    using Interfaces = com::InterfaceList<_MdbEditInvoker>;
    static com::ModuleLock& moduleLock() {
        static com::ModuleLock lock;
        return lock;
    }
    static inline int made = 0;
    FakeEditInvoker() { ++made; }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    static inline std::string editedPath;
    static inline std::function<void(const std::string&)> edit; // what the user does there
    HRESULT InvokeEditor(BSTR* path, _TNodeMapperKey**) override {
        editedPath = com::toUtf8(*path);
        if (edit)
            edit(editedPath);
        return S_OK;
    }
};

class CommandsTest : public OmniraTest {
protected:
    CommandsTest() {
        // The fake's record starts empty in every test, whatever order the tests run in.
        FakeEditInvoker::made = 0;
        FakeEditInvoker::editedPath.clear();
        FakeEditInvoker::edit = nullptr;
    }

    forms::ClassRegistration m_editor{COCLASS_MdbEditInvoker, &com::createPlain<FakeEditInvoker>,
                                      FakeEditInvoker::moduleLock()};

    void click(const std::string& name) { m_window->ActiveBar1_ToolClick(name); }
    bool checked(const char* tool) const { return m_window->ActiveBar1().Tools(tool).Checked(); }
};

// Set Analyst is answered: there is no analyst preference control on this system.
TEST_F(CommandsTest, SetAnalystSaysThereAreNoAnalystPreferences) {
    started();
    m_boxes->push(ui::Answer::Ok);
    click("PRANALYST");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Analyst preferences are not available on "
                                                   "this system: the analyst's name is not kept."});
}

TEST_F(CommandsTest, DispatchesByNameWithoutRegardToCase) {
    started();
    // Names that match no command do nothing.
    for (const char* name : {"clear", "mnuOpenDoc", "miPaste", "miHAbout", "pagesetup",
                             "prTemplates", "mnuFile", "nothing", ""})
        click(name);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(m_window->TreeViewName(), "project");

    // open runs Open: the dialog on "*.mdb"; a cancel opens nothing.
    click("open");
    ASSERT_EQ(m_boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(m_boxes->fileQuestions()[0].fileName, "*.mdb");
    EXPECT_EQ(m_boxes->fileQuestions()[0].flags, 0x4800u);
    EXPECT_EQ(m_window->CurrentProject(), "");

    // Without a project or a document.
    click("mnuEditMdb"); // no node selected: no editor
    EXPECT_EQ(FakeEditInvoker::made, 0);
    click("mnuNewDoc");
    click("mnuMR1");
    click("stMirlProfile"); // no MirlProfile program: the failed start is ignored
    EXPECT_TRUE(boxTexts().empty());
    for (int i = 0; i < 3; ++i)
        m_boxes->push(ui::Answer::Ok);
    click("SAVE");
    click("compact");
    click("SaveAs");
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{
                  "There is no document to save.  Action aborted.",
                  "You must have a database open before using this function.  Action Aborted!",
                  "An error occured while attempting to create the save as document.  The error "
                  "was 'Object variable or With block variable not set'.  The save as operation "
                  "was aborted."}));

    click("mnuRevNbr");
    QWidget* about = topLevel("frmHelpInfo");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    about->close();

    click("Exit");
    EXPECT_FALSE(m_window->loaded());
}

TEST_F(CommandsTest, TheViewToolsAndCompactOnAnOpenProject) {
    const std::string project = demo();
    started(project);
    ASSERT_EQ(m_window->CurrentProject(), project);

    // The two view tools: the chosen one stands out, also after a second click.
    click("MNURECIPE");
    EXPECT_EQ(m_window->TreeViewName(), "Recipe");
    EXPECT_TRUE(checked("mnuRecipe"));
    EXPECT_FALSE(checked("mnuProject"));
    click("mnuProject");
    click("mnuproject");
    EXPECT_EQ(m_window->TreeViewName(), "Project");
    EXPECT_TRUE(checked("mnuProject"));
    EXPECT_FALSE(checked("mnuRecipe"));

    // The editor on the selected node, with the open project.
    const auto db = dao::DBEngine::instance().OpenDatabase(project);
    const auto analyses = db->OpenRecordset("SELECT DocID FROM tblDoc ORDER BY DocID");
    ASSERT_FALSE(analyses->Eof());
    const LONG docId = analyses->Fields()("DocID")->Value().toLong();
    analyses->Close();
    db->Close();
    const com::Variant args[] = {com::Variant(docId)};
    ASSERT_TRUE(com::callMethod(m_window->Gproject1(), "SelectLoadDatasetUnit", args).toBool());
    click("MNUEDITMDB");
    EXPECT_EQ(FakeEditInvoker::made, 1);
    EXPECT_EQ(FakeEditInvoker::editedPath, project);

    // Compact: nothing on No; on Yes the request and the end of the program.
    m_boxes->push(ui::Answer::No);
    click("Compact");
    EXPECT_TRUE(m_window->loaded());
    EXPECT_EQ(request(analysis::CompactValue), std::nullopt);
    m_boxes->push(ui::Answer::Yes);
    click("COMPACT");
    EXPECT_FALSE(m_window->loaded());
    EXPECT_EQ(request(analysis::CompactValue), project);
}

// A description changed in the database editor stays when the open analysis is saved later.
TEST_F(CommandsTest, ASaveKeepsTheDescriptionChangedInTheEditor) {
    const std::string project = demo();
    frmOmnira& main = started(project);
    main.Form_Activate();
    const std::string name = analysis::demo::Experiments().front().analysis;
    const LONG id = analysisId(project, name);
    loadFromTree(main, id);
    FakeEditInvoker::edit = [id](const std::string& path) {
        dao::DBEngine::instance().OpenDatabase(path)->Execute(
            "UPDATE tblDoc SET DocDesc = 'Edited in the editor' WHERE DocID = " +
            std::to_string(id));
    };
    click("mnuEditMdb");
    FakeEditInvoker::edit = nullptr;
    m_boxes->push(ui::Answer::Ok); // "Replace existing analysis ...?"
    click("SaveDoc");
    const LONG saved = analysisId(project, name);
    ASSERT_GT(saved, 0);
    const auto db = dao::DBEngine::instance().OpenDatabase(project);
    const auto rows =
        db->OpenRecordset("SELECT DocDesc FROM tblDoc WHERE DocID = " + std::to_string(saved));
    ASSERT_FALSE(rows->Eof());
    EXPECT_EQ(rows->Fields()("DocDesc")->Value().toString(), "Edited in the editor");
    rows->Close();
    db->Close();
}

// Exit with a changed analysis asks first: Cancel keeps the program open, No closes it without
// saving, Yes saves the analysis and then closes.
TEST_F(CommandsTest, ExitAsksBeforeAChangedAnalysisIsLost) {
    const std::string project = demo();
    const std::string name = analysis::demo::Experiments().front().analysis;
    const char* question =
        "The current analysis has been changed.  Would you like to save it before the program "
        "closes?";
    for (const ui::Answer answer : {ui::Answer::Cancel, ui::Answer::No, ui::Answer::Yes}) {
        frmOmnira& main = started(project);
        main.Form_Activate();
        const LONG before = analysisId(project, name);
        loadFromTree(main, before);
        const std::size_t asked = boxTexts().size();
        click("exit"); // unchanged: closes without a question
        EXPECT_FALSE(main.loaded());
        EXPECT_EQ(boxTexts().size(), asked);

        frmOmnira& again = started(project);
        again.Form_Activate();
        loadFromTree(again, before);
        com::putProperty(again.ViewCtl1(), "DocDirty", com::Variant(true));
        m_boxes->push(answer);
        if (answer == ui::Answer::Yes)
            m_boxes->push(ui::Answer::Ok); // "Replace existing analysis ...?"
        click("exit");
        const auto texts = boxTexts();
        ASSERT_GT(texts.size(), asked);
        EXPECT_EQ(texts[asked], question);
        EXPECT_EQ(again.loaded(), answer == ui::Answer::Cancel);
        EXPECT_EQ(analysisId(project, name) != before, answer == ui::Answer::Yes)
            << "saved anew only on Yes";
    }
}

TEST_F(CommandsTest, MirlProfileIsStartedOnTheProjectsDepthProfile) {
    const std::string project = demo();
    EXPECT_EQ(frmOmnira::ProfileArguments(project),
              (std::vector<std::string>{"-f=" + project, "-r=1", "-n=3"}));
    EXPECT_TRUE(frmOmnira::ProfileArguments(sample()).empty()); // no depth profile in it
    EXPECT_TRUE(frmOmnira::ProfileArguments("").empty());
    EXPECT_TRUE(
        frmOmnira::ProfileArguments((std::filesystem::temp_directory_path() / "none.mdb").string())
            .empty());
}

} // namespace
