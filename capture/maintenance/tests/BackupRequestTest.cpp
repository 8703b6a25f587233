/*
 * Checks when a backup request is written to the registry and when it is refused. Each test queues
 * the answers to the message boxes in the order they will be asked, calls BackupNow with two
 * paths, and then looks at the result, the registry values or the boxes shown. The files hold
 * plain text, as no test here needs a real database.
 */
#include "capture/maintenance/BackupRequest.h"

#include "analysis/dialogs/BackupRequest.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/testsupport/CaptureFixture.h"
#include "platform/registry/Registry.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using capture::maintenance::BackupNow;

class BackupRequestTest : public capturetest::CaptureFixture {
protected:
    // The two paths below are initialised before this body runs, so both files can be written
    // here.
    BackupRequestTest() {
        std::ofstream(m_project) << "project";
        std::ofstream(m_target) << "older copy";
    }
    // A missing key or value gives nullopt, so a test can tell that no request was written from
    // one holding some text.
    std::optional<std::string> request(const char* name) {
        reg::Key key;
        std::string text;
        if (key.open(HKEY_LOCAL_MACHINE, analysis::RequestKey) != ERROR_SUCCESS ||
            reg::getString(key.get(), name, &text) != ERROR_SUCCESS)
            return std::nullopt;
        return text;
    }

    fs::path m_project = m_dir / "Project.mdb";
    fs::path m_target = m_dir / "Copy.mdb";
};

TEST_F(BackupRequestTest, KeepingAnExistingTargetWritesNoRequest) {
    // The first answer accepts closing the session, the second declines to overwrite the existing
    // copy.
    m_boxes->push(ui::Answer::Yes);
    m_boxes->push(ui::Answer::No);
    EXPECT_FALSE(BackupNow(m_project.string(), m_target.string()));
    EXPECT_FALSE(request("Backup"));
    EXPECT_TRUE(fs::exists(m_target));
}

TEST_F(BackupRequestTest, AnOverwriteWritesTheRequestAndDeletesNothing) {
    m_boxes->push(ui::Answer::Yes);
    m_boxes->push(ui::Answer::Yes);
    EXPECT_TRUE(BackupNow(m_project.string(), m_target.string()));
    EXPECT_EQ(request("Backup"), m_project.string());
    EXPECT_EQ(request("BackupDest"), m_target.string());
    EXPECT_TRUE(fs::exists(m_target)) << "the launcher replaces it with its copy";
}

TEST_F(BackupRequestTest, TheProjectItselfIsRefusedWhateverItsSpelling) {
    fs::create_symlink(m_project, m_dir / "Link.mdb");
    // One file under three spellings: its own path, a detour through "sub/..", and a symbolic
    // link. Comparing the path texts would catch only the first.
    for (const fs::path& same :
         {m_project, m_dir / "sub" / ".." / "Project.mdb", m_dir / "Link.mdb"}) {
        clearBoxes();
        m_boxes->push(ui::Answer::Yes);
        EXPECT_FALSE(BackupNow(m_project.string(), same.string())) << same;
        EXPECT_EQ(boxes().back(),
                  "You may not use the same name as the current database.  Action aborted.");
    }
    clearBoxes();
    // Declining the first question ends the call at once: that question is the only box shown,
    // although the target is a new name.
    m_boxes->push(ui::Answer::No);
    EXPECT_FALSE(BackupNow(m_project.string(), (m_dir / "New.mdb").string()));
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Using this function will close the current session.  Proceed?"}));
    // Covers the refused rounds above as well as the declined one.
    EXPECT_FALSE(request("Backup"));
}

} // namespace
