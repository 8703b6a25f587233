// The program folder stays as it was installed while projects are opened, upgraded and made from
// its template: only the project databases change.
#include "capture/project/tests/ProjectFixture.h"

#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

using capture::project::ProjectCommands;
using capture::project::ProjectDatabase;
using capture::project::ProjectTree;

class ProgramFolderTest : public projecttest::ProjectFixture {
protected:
    static std::string bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The installed files of the program folder with their bytes; the program database the
    // fixture holds open (and its companions) is not one of them.
    std::map<std::string, std::string> installed() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : filesIn(m_program))
            if (!name.starts_with("programdb.mdb"))
                files[name] = bytes(m_program / name);
        return files;
    }

    ProjectDatabase m_project{m_host, m_programDb, m_program};
    ProjectTree m_tree{m_host, m_project};
    ProjectCommands m_commands{m_host, m_project, m_tree};
};

TEST_F(ProgramFolderTest, OpeningAndMakingProjectsLeavesTheTemplateAsInstalled) {
    const auto before = installed();
    ASSERT_TRUE(before.contains(DBUpdate::TemplateDatabaseName));

    // A project of the analysis program's layout is upgraded to the capture's.
    const std::string older = (m_dir / "Older.mdb").string();
    fs::copy_file(testsupport::binDir() / DBUpdate::TemplateDatabaseName, older);
    ASSERT_TRUE(m_project.LoadProject(older));
    EXPECT_TRUE(open(older)->TableDefs().Contains(capture::schema::TemplateTable));
    EXPECT_EQ(installed(), before) << "opening a project";

    // A new database is the template's copy, with the capture's tables once loaded.
    const std::string fresh = (m_dir / "Fresh.mdb").string();
    m_boxes->pushFile(fresh);
    m_commands.NewDatabase();
    ASSERT_EQ(m_project.CurrentProject(), fresh);
    EXPECT_TRUE(m_project.ProjectDb()->TableDefs().Contains(capture::schema::TemplateTable));
    EXPECT_EQ(installed(), before) << "making a new database";

    ASSERT_TRUE(m_project.LoadProject(older));
    EXPECT_EQ(installed(), before) << "switching projects";
    EXPECT_EQ(bytes(m_program / DBUpdate::TemplateDatabaseName),
              bytes(testsupport::binDir() / DBUpdate::TemplateDatabaseName));
}

} // namespace
