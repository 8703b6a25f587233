// MirlCapture started as an installation runs it on a program database it cannot use, the user's
// copy replaced by a valid SQLite file of another schema or by a file that is no database: the
// start-up shows one box, naming the file and the reason, and the program ends after it without
// a window and without a second box; the file is left as it was.
#include "platform/testsupport/DrivenProgram.h"
#include "platform/testsupport/ReadOnlyInstallation.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProgramDatabaseInstalledTest : public ::testing::Test {
protected:
    ProgramDatabaseInstalledTest() {
        installation.registerServers();
        // The configuration as the launcher's first start leaves it; no instrument is reached.
        const auto end = installation.run(
            installation.programFolder() / "configure_simulated_instrument",
            {"--spectrometer", "sim:" + (installation.shared() / "none.sock").string(),
             "--stage-port", "1"});
        EXPECT_EQ(end.code, 0) << end.output;
    }

    fs::path userDatabase() const { return installation.userDataFolder() / "programdb.mdb"; }

    // Starts MirlCapture and expects the one box of the start-up, then the program's end.
    void expectOneBoxNaming(const std::string& reason) {
        const std::string before = contentsOf(userDatabase());
        testsupport::DrivenProgram program(installation, "MirlCapture", {});
        const std::string box =
            program.waitForModal("An error occured during the program load.  The error was: ");
        EXPECT_NE(box.find(userDatabase().string()), std::string::npos) << box;
        EXPECT_NE(box.find(reason), std::string::npos) << box;
        EXPECT_EQ(program.call({"windows"}).find("Vezo Capture"), std::string::npos)
            << "no window is made";
        program.keepPicture("CaptureUnusableProgramDatabase");
        program.call({"click", "OK"});
        EXPECT_EQ(program.waitForEnd(), 1)
            << "no second box holds the program: " << program.output();
        EXPECT_EQ(contentsOf(userDatabase()), before) << "the file is left as it was";
    }

    testsupport::ReadOnlyInstallation installation;
};

TEST_F(ProgramDatabaseInstalledTest, ADatabaseOfAnotherSchemaIsNamedInOneBox) {
    fs::copy_file(installation.programFolder() / "VezoTemplate.mdb", userDatabase(),
                  fs::copy_options::overwrite_existing);
    fs::permissions(userDatabase(), fs::perms::owner_read | fs::perms::group_read |
                                        fs::perms::others_read | fs::perms::owner_write);
    expectOneBoxNaming("is missing");
}

TEST_F(ProgramDatabaseInstalledTest, AFileThatIsNoDatabaseIsNamedInOneBox) {
    {
        std::ofstream garbage(userDatabase(), std::ios::binary | std::ios::trunc);
        garbage << std::string(4096, 'x');
    }
    expectOneBoxNaming("cannot be opened");
}

} // namespace
