// MirlProfile as an installation runs it: the build's own program, started by an unprivileged
// user from a program folder that user cannot write, on the demonstration project's depth profile
// (written by make_demo_project as ./run writes it), driven through its windows as the analyst
// drives it: the cross-section table loaded from the program database, an area dragged on the
// first Si 2p cycle and committed, propagated to every cycle and saved under a label, the preview
// shown and the report made into a workbook the analyst names. Nothing appears or changes in the
// installation and no program tries to change anything there; what the analyst made is read back
// from the project database once the program has ended. Pictures of the window are kept in
// $VELTRO_GRAB_DIR when it is set.
#include "analysis/demo/DemoDatabase.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/testsupport/DrivenProgram.h"
#include "platform/testsupport/ReadOnlyInstallation.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* Label = "Oxide areas";

// The key of the analysis of that name in the project database; 0 when there is none.
LONG analysisId(dao::Database& db, const std::string& name) {
    const auto rows = db.OpenRecordset("SELECT DocID, DocName FROM tblDoc ORDER BY DocID");
    LONG id = 0;
    for (; !rows->Eof(); rows->MoveNext())
        if (rows->Fields()("DocName")->Value().toString() == name)
            id = rows->Fields()("DocID")->Value().toLong();
    return id;
}

LONG count(dao::Database& db, const std::string& query) {
    return db.OpenRecordset(query, dao::dbOpenSnapshot)->Fields()(0)->Value().toLong();
}

// The cross-section table the search offers (the program database), loaded.
void loadTheOfferedTable(testsupport::DrivenProgram& program) {
    program.waitForModal("Locate Scofield Table");
    program.call({"click", "Load table"});
}

TEST(InstalledProfile, TheAnalystsRoadRunsFromAProgramFolderTheUserCannotWrite) {
    testsupport::ReadOnlyInstallation installation;
    const std::vector<std::string> installed = installation.listing();
    installation.registerServers();
    const fs::path project = installation.userDataFolder() / analysis::demo::DatabaseName;
    const auto made =
        installation.run(installation.programFolder() / "make_demo_project", {project.string()});
    ASSERT_EQ(made.code, 0) << made.output;
    const auto& depth = analysis::demo::Experiments().back();
    ASSERT_EQ(depth.groupId, analysis::demo::DepthProfileSet);
    const fs::path workbook = installation.home() / "Oxide report.xlsx";

    {
        // The depth profile is the third raw document, as the analysis program hands it over.
        testsupport::DrivenProgram program(installation, "MirlProfile",
                                           {"-f=" + project.string(), "-r=1", "-n=3"});
        loadTheOfferedTable(program);
        program.waitFor({"windows"}, "XPS Depth Profile Viewer");
        EXPECT_EQ(program.modal(), "none");
        // An area under the oxide line of the first cycle, committed and propagated.
        program.call({"click", "SpeedButtonAreaMode"});
        program.call({"drag", "FChart", "0.25", "0.5", "0.55", "0.5"});
        program.call({"click", "Button1"});
        program.call({"click", "SpeedButtonPropagate"});
        program.keepPicture("InstalledProfile");
        EXPECT_EQ(program.modal(), "none");
        program.call({"click", "SpeedButtonFileSave"});
        program.waitForModal("Please enter a label to identify this set of reduced data");
        program.call({"input", Label});
        // The preview, and the report into the workbook the analyst names.
        program.call({"click", "BtnPreview"});
        program.waitForModal("Depth Profile Preview");
        program.keepPicture("InstalledProfilePreview");
        program.call({"click", "Done"});
        program.call({"click", "SpeedButtonRecalculate"});
        program.waitForModal("Chart Options Dialog");
        program.call({"click", "Continue"});
        loadTheOfferedTable(program);
        program.waitForModal("Save As");
        program.call({"file", workbook.string()});
        program.waitForModal("Done generating report");
        program.keepPicture("InstalledProfileReport");
        program.call({"click", "Done"});
        program.call({"close"});
        EXPECT_EQ(program.waitForEnd(), 0) << program.output();
    }

    // The analysis as saved: its label, and an area on each of the profile's Si 2p cycles.
    {
        const auto db = dao::DBEngine::instance().OpenDatabase(project.string());
        const LONG id = analysisId(*db, Label);
        ASSERT_GT(id, 0);
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM DataSets WHERE DocID = " + std::to_string(id)),
                  LONG(3 * depth.cycles));
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM CompositionGroups INNER JOIN DataSets ON "
                             "CompositionGroups.DatasetID = DataSets.ID WHERE DataSets.DocID = " +
                                 std::to_string(id)),
                  LONG(depth.cycles));
        db->Close();
    }
    EXPECT_GT(fs::file_size(workbook), 0u);
    for (const char* own : {"ProfilePreviewChart.ini", "ReportGen.log"})
        EXPECT_TRUE(fs::exists(installation.userDataFolder() / own)) << own;

    EXPECT_EQ(installation.listing(), installed) << "the installation is as it was installed";
    EXPECT_EQ(installation.changesAttempted(), std::vector<std::string>{})
        << "no program tried to change the installation";
}

} // namespace
