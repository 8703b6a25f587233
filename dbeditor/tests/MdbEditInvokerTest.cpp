// The invoker: the modal window on the caller's database and key, the key of the node selected
// last handed back, a missing file, a database that cannot be scanned, and the host's command
// line naming the database instead.
#include "dbeditor/MdbEditInvoker.h"

#include "EditorFixture.h"
#include "platform/forms/ControlHost.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

using namespace editortest;

class MdbEditInvokerTest : public EditorFixture {
protected:
    // Invokes the editor; while the window is shown modally, inModal runs in it and then the
    // window is closed with "Quit".
    HRESULT invoke(const std::string& path, com::ComPtr<_TNodeMapperKey>& k,
                   const std::function<void(dbeditor::EditNames&)>& inModal = {}) {
        QTimer::singleShot(0, [&] {
            auto* shown = dynamic_cast<dbeditor::EditNames*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            modalShown = true;
            if (inModal)
                inModal(*shown);
            shown->quitButton().click();
        });
        com::TextArgument pathArgument(path);
        _TNodeMapperKey* raw = k.detach();
        const HRESULT hr = invoker->InvokeEditor(pathArgument.ref(), &raw);
        k = com::ComPtr<_TNodeMapperKey>::attach(raw);
        return hr;
    }

    com::ComPtr<com::ComObject<MdbEditInvoker>> invoker = com::ComObject<MdbEditInvoker>::create();
    bool modalShown = false;
};

TEST_F(MdbEditInvokerTest, TheWindowOpensOnTheCallersKeyAndReturnsTheLastOne) {
    sample = writeSample("Sample.mdb");
    auto k = key(BL_Analysis, "2");
    std::string openedOn;
    ASSERT_EQ(invoke(sample, k,
                     [&](dbeditor::EditNames& shown) {
                         openedOn = idOf(shown.GetCurrentNodeMapperKey().get());
                         shown.SelectNodeFromKey(key(BL_Project, "Wafer").get());
                         // Unsaved input is asked about when the window closes.
                         boxes->push(ui::Answer::No);
                         auto& pane = *static_cast<fakepanes::FakeProjectPane*>(
                             shown.editControl()
                                 .paneSite(dbeditor::PaneKind::project)
                                 ->query<_projectPane>()
                                 .get());
                         pane.dirty = true;
                     }),
              S_OK);
    EXPECT_TRUE(modalShown);
    EXPECT_EQ(openedOn, "3:2");
    EXPECT_EQ(idOf(k.get()), "0:Wafer");
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].caption, "Update Project");

    // A key whose node is gone: the first project.
    k = key(BL_Analysis, "99");
    ASSERT_EQ(invoke(sample, k), S_OK);
    EXPECT_EQ(idOf(k.get()), "0:Polymer");
}

TEST_F(MdbEditInvokerTest, AMissingFileIsReportedAndTheDialogOffered) {
    const std::string missing = (std::filesystem::path(path()).parent_path() / "None.mdb").string();
    boxes->push(ui::Answer::Ok);
    boxes->pushFile(std::nullopt);
    auto k = key(BL_Project, "Steel");
    ASSERT_EQ(invoke(missing, k), S_OK);
    EXPECT_TRUE(modalShown);
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text, "File " + missing + " cannot be found");
    EXPECT_EQ(boxes->questions()[0].buttons, ui::Buttons::Ok);
    ASSERT_EQ(boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(boxes->fileQuestions()[0].caption, "Open XPS Database");
    EXPECT_EQ(idOf(k.get()), "none");
}

TEST_F(MdbEditInvokerTest, ADatabaseThatCannotBeScannedFailsTheCallUnshown) {
    const std::string broken =
        (std::filesystem::path(path()).parent_path() / "Broken.mdb").string();
    std::ofstream(broken) << "no database";
    auto k = key(BL_Project, "Steel");
    EXPECT_TRUE(FAILED(invoke(broken, k)));
    const com::ErrorDetails error = com::takeErrorInfo();
    EXPECT_EQ(error.description.rfind("Error scanning file '" + broken + "': ", 0), 0u)
        << error.description;
    EXPECT_FALSE(modalShown);
    QApplication::processEvents(); // the guard finds no window
}

// The host hands the database it has open, which wins over the one its command line named at its
// start (File > Open replaces it); the command line serves when no database is given.
TEST_F(MdbEditInvokerTest, TheHostsDatabaseWinsOverItsCommandLine) {
    sample = writeSample("Sample.mdb");
    const std::string startUp = writeSample("StartUp.mdb");
    dbeditor::overrideHostCommandLine(startUp);
    dbeditor::EditNames opened;
    opened.SetDefaultDb(sample);
    opened.Load();
    EXPECT_EQ(com::getProperty(opened.tree().dispatch(), "CurrentDatabase").toString(), sample);

    dbeditor::EditNames unnamed;
    unnamed.Load();
    EXPECT_EQ(com::getProperty(unnamed.tree().dispatch(), "CurrentDatabase").toString(), startUp);

    // A command line that names no file, and no database given: the dialog.
    dbeditor::overrideHostCommandLine("no such file");
    boxes->pushFile(std::nullopt);
    dbeditor::EditNames none;
    none.Load();
    EXPECT_EQ(boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(com::getProperty(none.tree().dispatch(), "CurrentDatabase").toString(), "");
}

// The registered server, with the edit panes of the panes library: created by ProgID, its
// window shown modally on the sample database with the experiment page of the caller's key.
TEST_F(MdbEditInvokerTest, TheRegisteredServerShowsTheEditorWithItsPanes) {
    const auto bin = testsupport::binDir();
    ASSERT_EQ(
        std::system(
            ((bin / "regsvr").string() + " -s " + (bin / "libMirlMdbEditor.so").string()).c_str()),
        0);
    for (const char* progId : {"MdbEditor.projectPane", "MdbEditor.rawMRSPane",
                               "MdbEditor.analysisPane", "MdbEditor.spectrumPane"})
        EXPECT_TRUE(forms::createObject(progId).query<forms::IControl>()) << progId;
    const auto server = forms::createObject("MdbEditor.MdbEditInvoker").query<_MdbEditInvoker>();
    ASSERT_TRUE(server);

    sample = writeSample("Sample.mdb");
    std::string title;
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown)
            return;
        title = shown->windowTitle().toStdString();
        if (const char* grab = std::getenv("MDBEDITOR_GRAB"))
            shown->grab().save(grab);
        if (auto* quit = shown->findChild<QPushButton*>("CommandExit"))
            quit->click();
    });
    com::TextArgument pathArgument(sample);
    _TNodeMapperKey* k = key(BL_Experiment, "2").detach();
    EXPECT_EQ(server->InvokeEditor(pathArgument.ref(), &k), S_OK);
    const auto last = com::ComPtr<_TNodeMapperKey>::attach(k);
    EXPECT_EQ(title, "Edit Names and Descriptions");
    EXPECT_EQ(idOf(last.get()), "1:2");
}

} // namespace
