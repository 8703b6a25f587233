// What the analyst found, confirmed in the program as it is shipped: File > Exit asks before the
// analyst's changes are lost, areas Auto Find adds stay unassigned, and what the program writes for
// a user (the program database it changes, the files it exports) lies in the user's own folder,
// never in the program folder, and the instrument an export asks for once is not asked for again.
#include "Viewer/comptbl/Comptbl.h"
#include "analysis/excel/ExportCode.h"
#include "analysis/export/ExportCommand.h"
#include "analysis/export/frmInstrumentInfo.h"
#include "analysis/export/frmSourceInfo.h"
#include "analysis/main/shipped/ShippedAnalysis.h"
#include "common/UserDataFolder.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/sheet/qt/SheetModel.h"
#include "platform/sheet/qt/SheetView.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using shippedtest::clickViewTool;
using shippedtest::keepPicture;

const char* const exitQuestion =
    "The current analysis has been changed.  Would you like to save it before the program "
    "closes?";

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files below a folder, by their paths relative to it.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

namespace shippedtest {

// File > Exit after a change the analyst made (the areas Auto Find adds) asks whether to save:
// Cancel keeps the window and the change, No closes without saving, Yes saves and closes.
TEST_F(ShippedAnalysis, ExitAsksBeforeTheAnalystsChangesAreLost) {
    const std::string name = analysis::demo::Experiments().front().analysis;
    for (const ui::Answer answer : {ui::Answer::Cancel, ui::Answer::No, ui::Answer::Yes}) {
        SCOPED_TRACE(static_cast<int>(answer));
        frmOmnira& main = withDemoAnalysis();
        const LONG before = analysisId(demoProject(), name);
        clickViewTool(main, "mnuAutoFind");
        const std::size_t asked = m_boxes->questions().size();
        m_boxes->push(answer);
        if (answer == ui::Answer::Yes)
            m_boxes->push(ui::Answer::Ok); // "Replace existing analysis ...?"
        main.ActiveBar1_ToolClick("exit");
        QApplication::processEvents();
        const auto boxes = m_boxes->questions();
        ASSERT_GT(boxes.size(), asked);
        EXPECT_EQ(boxes[asked].text, exitQuestion);
        EXPECT_EQ(boxes[asked].buttons, ui::Buttons::YesNoCancel);
        EXPECT_EQ(main.loaded(), answer == ui::Answer::Cancel);
        EXPECT_EQ(analysisId(demoProject(), name) != before, answer == ui::Answer::Yes)
            << "saved anew only on Yes";
    }
}

// File > Open Scan Source with a changed analysis asks once whether to save it. No drops it, Yes
// saves it into its own database first; either way the old analysis, its rows in the composition
// table and its changed flag are gone once the other database is open, and the next load there
// asks nothing.
TEST_F(ShippedAnalysis, ADatabaseSwitchWithAChangedAnalysisSavesOrDropsItOnce) {
    const std::string name = analysis::demo::Experiments().front().analysis;
    const fs::path other = m_shipped.scratch() / "Other.mdb";
    fs::copy_file(demoProject(), other);
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        SCOPED_TRACE(answer == ui::Answer::Yes ? "Yes" : "No");
        frmOmnira& main = withDemoAnalysis();
        const LONG before = analysisId(demoProject(), name);
        clickViewTool(main, "mnuAutoFind");
        QWidget& table = *main.controls().site("Comptbl1").widget();
        auto* sheets = table.findChild<sheet::SheetView*>();
        ASSERT_NE(sheets, nullptr);
        const sheet::SheetModel& model = *sheets->Model();
        sheets->Tabs()->setCurrentIndex(0); // the Areas sheet
        QApplication::processEvents();
        const auto firstArea = [&] {
            return model.data(model.index(1, CFObjindex - 1), Qt::DisplayRole).toString();
        };
        ASSERT_FALSE(firstArea().isEmpty()) << "Auto Find added no area";

        const std::size_t asked = m_boxes->questions().size();
        m_boxes->pushFile(other.string());
        m_boxes->push(answer);
        if (answer == ui::Answer::Yes)
            m_boxes->push(ui::Answer::Ok); // "Replace existing analysis ...?"
        main.ActiveBar1_ToolClick("open");
        QApplication::processEvents();
        const auto boxes = m_boxes->questions();
        ASSERT_GT(boxes.size(), asked);
        EXPECT_EQ(boxes[asked].text,
                  "The current analysis has been changed.  Would you like to save it?");
        EXPECT_EQ(fs::path(main.CurrentProject()), other);
        EXPECT_EQ(analysisId(demoProject(), name) != before, answer == ui::Answer::Yes)
            << "saved into its own database only on Yes";
        EXPECT_TRUE(com::getProperty(main.DocCtl1(), "IsEmpty").toBool());
        EXPECT_FALSE(com::getProperty(main.ViewCtl1(), "DocDirty").toBool());
        sheets->Tabs()->setCurrentIndex(0);
        QApplication::processEvents();
        EXPECT_TRUE(firstArea().isEmpty()) << "the sheet still shows the old analysis";

        // An analysis of the other database loads without a question.
        const std::size_t beforeLoad = m_boxes->questions().size();
        const LONG id = analysisId(other, name);
        ASSERT_TRUE(com::callMethod(main.Gproject1(), "SelectLoadDatasetUnit",
                                    std::vector<com::Variant>{com::Variant(id)})
                        .toBool());
        loadDataButton(main).click();
        QApplication::processEvents();
        EXPECT_EQ(m_boxes->questions().size(), beforeLoad);
        EXPECT_FALSE(com::getProperty(main.DocCtl1(), "IsEmpty").toBool());
        m_window.reset();
        formstest::deleteDeferred();
    }
}

// The areas Auto Find adds are unassigned: the composition table shows no line and no chemical
// identifier for them (not the Scofield table's first row).
TEST_F(ShippedAnalysis, AreasAutoFindAddsShowNoLineUntilAssigned) {
    frmOmnira& main = withDemoAnalysis();
    QWidget& table = *main.controls().site("Comptbl1").widget();
    auto* view = table.findChild<sheet::SheetView*>();
    ASSERT_NE(view, nullptr);
    clickViewTool(main, "mnuAutoFind");
    view->Tabs()->setCurrentIndex(0); // the Areas sheet
    QApplication::processEvents();
    keepPicture(main.grab().toImage(), "ShippedAutoFindAreas");
    const sheet::SheetModel& model = *view->Model();
    const auto shown = [&](int row, int column) {
        return model.data(model.index(row, column - 1), Qt::DisplayRole).toString();
    };
    int unassigned = 0;
    for (int r = 1; r < model.rowCount() && !shown(r, CFObjindex).isEmpty(); ++r) {
        if (!shown(r, cfXPSLine).isEmpty())
            continue;
        ++unassigned;
        EXPECT_EQ(shown(r, cfChemID), QString()) << "row " << r;
    }
    EXPECT_GT(unassigned, 0) << "Auto Find added no area";
}

// A session (open, load, Auto Find, close) changes the user's own program database, made from the
// program folder's; the program folder stays as it was installed. Fakedata is written into the
// user's folder.
TEST_F(ShippedAnalysis, WhatTheProgramWritesForAUserIsInTheUsersFolder) {
    const fs::path installed = m_shipped.programFolder() / "programdb.mdb";
    const std::string installedBytes = contents(installed);
    const std::vector<std::string> programFiles = filesBelow(m_shipped.programFolder());
    {
        reg::RegistryObject key;
        key.OpenKey(HKEY_LOCAL_MACHINE, exportcmd::ConfigurationKey);
        key.WriteValue("Test Institute", exportcmd::InstitutionValue);
        key.WriteValue("Vezo", exportcmd::ModelValue);
    }
    frmOmnira& main = withDemoAnalysis();
    whenShown<frmSourceInfo>([](frmSourceInfo& dialog) {
        formstest::child<QPushButton>(dialog, "cmdFakedata").click();
    });
    m_boxes->push(ui::Answer::Ok); // "Out put successful."
    main.ActiveBar1_ToolClick("mnuExport");
    QApplication::processEvents();
    ASSERT_FALSE(m_boxes->questions().empty());
    EXPECT_EQ(m_boxes->questions().back().text, "Out put successful.");
    m_window.reset();
    formstest::deleteDeferred();

    const fs::path users = common::UserDataFolder();
    EXPECT_TRUE(fs::exists(users / "programdb.mdb"));
    EXPECT_TRUE(fs::exists(users / ExportCode::FakedataFileName));
    EXPECT_EQ(contents(installed), installedBytes) << "the installed program database changed";
    EXPECT_EQ(filesBelow(m_shipped.programFolder()), programFiles);
    EXPECT_FALSE(fs::exists(fs::current_path() / ExportCode::FakedataFileName));
}

// The first export on a fresh installation asks for the institution and the model; the analyst
// types them and goes on, and the next exports take them from the configuration without asking.
TEST_F(ShippedAnalysis, TheInstrumentTypedAtTheFirstExportIsNotAskedForAgain) {
    frmOmnira& main = withDemoAnalysis();
    // Each showing of the instrument dialog is counted and answered as the analyst answers it.
    int asked = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
        auto* info = dynamic_cast<frmInstrumentInfo*>(QApplication::activeModalWidget());
        if (!info || !info->isVisible())
            return;
        ++asked;
        const std::pair<const char*, const char*> typed[] = {
            {"txtInstitution", asked == 1 ? "Surface Lab" : "Other Lab"},
            {"txtModel", asked == 1 ? "VEZO 2" : "Other model"}};
        for (const auto& [box, text] : typed) {
            auto& edit = formstest::child<QLineEdit>(*info, box);
            edit.setFocus();
            edit.selectAll();
            QTest::keyClick(&edit, Qt::Key_Backspace);
            QTest::keyClicks(&edit, QString::fromUtf8(text));
        }
        formstest::child<QPushButton>(*info, "cmdNext").click();
    });
    watch.start(1);
    for (int exports = 1; exports <= 3; ++exports) {
        SCOPED_TRACE(exports);
        whenShown<frmSourceInfo>([](frmSourceInfo& dialog) {
            formstest::child<QPushButton>(dialog, "cmdFakedata").click();
        });
        m_boxes->push(ui::Answer::Ok); // "Out put successful."
        main.ActiveBar1_ToolClick("mnuExport");
        QApplication::processEvents();
        ASSERT_FALSE(m_boxes->questions().empty());
        EXPECT_EQ(m_boxes->questions().back().text, "Out put successful.");
        EXPECT_EQ(asked, 1) << "the instrument dialog is shown at the first export only";
    }
    watch.stop();
    reg::RegistryObject key;
    key.OpenKey(HKEY_LOCAL_MACHINE, exportcmd::ConfigurationKey);
    EXPECT_EQ(key.ReadValue(exportcmd::InstitutionValue), "Surface Lab");
    EXPECT_EQ(key.ReadValue(exportcmd::ModelValue), "VEZO 2");
}
} // namespace shippedtest
