#include "OmniraFixture.h"
#include "analysis/dialogs/BackupRequest.h"
#include "dbeditor/interfaces/MdbEditor.h"
#include "platform/com/Object.h"
#include "platform/com/Server.h"
#include "platform/forms/ControlHost.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QWidget>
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
    HRESULT InvokeEditor(BSTR* path, _TNodeMapperKey**) override {
        editedPath = com::toUtf8(*path);
        return S_OK;
    }
};

class CommandsTest : public OmniraTest {
protected:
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

} // namespace
