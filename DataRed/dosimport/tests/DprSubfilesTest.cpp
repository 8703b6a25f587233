/*
 * Checks how the cycle files of a depth profile are laid out on disk and walked through. A header
 * block is loaded from a file first and then given to TDprSubfiles, which writes embedded sections
 * to a temporary folder and steps through them in cycle order. Problems with single sections go
 * into the caller's error list, while a header that was not loaded or a folder that cannot be made
 * throws from the constructor.
 */
#include "DataRed/dosimport/DprSubfiles.h"

#include "DataRed/tests/ImportTestSupport.h"
#include "common/Exception.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mirl::testing {
namespace {

using namespace dosimport;
namespace fs = std::filesystem;

class DprSubfilesTest : public ImportTest {
protected:
    // The header block of a depth-profile file, loaded as the import loads it.
    void load(const fs::path& path, DataControlBlock& header) {
        // A failed assertion returns from this helper only, so the calling test would go on with a
        // header that is not loaded.
        ASSERT_TRUE(header.LoadBlockFile(path.string()));
    }
};

// The names are hexadecimal: 1f is 31, so 2.MRS comes first although it is stored second. The text
// after the name on the same line does not become part of the file name.
TEST_F(DprSubfilesTest, EmbeddedSectionsGoToAPrivateFolderRemovedAfterwards) {
    const auto path = write(
        "E.DPR", dos::embeddedDepthProfile(dos::depthProfileHeader({}, {}),
                                           {"sub_data_file=1f.MRS x", "sub_data_file=2.MRS y"}));
    DataControlBlock header;
    load(path, header);
    ImportErrorList errors;
    // Declared outside the inner block so that the path is still known once subfiles has been
    // destroyed and its folder should be gone.
    fs::path folder;
    {
        TDprSubfiles subfiles(header, errors);
        EXPECT_TRUE(subfiles.IsTemporary());
        folder = subfiles.Folder();
        EXPECT_EQ(folder.parent_path().parent_path(), m_tmp.path());
        struct stat info {};
        ASSERT_EQ(::lstat(folder.parent_path().c_str(), &info), 0);
        // Only the owner may enter the folder. lstat looks at the entry itself, so a symbolic link
        // in its place would not pass for the directory it points to.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_TRUE(subfiles.FirstSubfile());
        EXPECT_EQ(subfiles.SubfilePath(), (folder / "2.MRS").string());
        ASSERT_TRUE(subfiles.NextSubfile());
        EXPECT_EQ(subfiles.SubfilePath(), (folder / "1f.MRS").string());
        EXPECT_FALSE(subfiles.NextSubfile());
        // Stepping past the last file leaves an empty path instead of the previous one.
        EXPECT_EQ(subfiles.SubfilePath(), "");
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(fs::exists(folder));
}

// A name that is missing or cannot be read counts as cycle 0. \"none\" takes that place first, so
// \"zz\" causes two errors, one for parsing and one for the taken number. \"3.\" collides with
// 3.MRS in the same way.
TEST_F(DprSubfilesTest, DuplicateAndUnreadableSectionNamesAreListed) {
    const auto path =
        write("D.DPR", dos::embeddedDepthProfile(dos::depthProfileHeader({}, {}),
                                                 {"sub_data_file=3.MRS", "none", "sub_data_file=zz",
                                                  "sub_data_file=3."}));
    DataControlBlock header;
    load(path, header);
    ImportErrorList errors;
    TDprSubfiles subfiles(header, errors);
    EXPECT_EQ(errors,
              (ImportErrorList{"process_embedded_mrs: unable to find subfile name",
                               "process_embedded_mrs: unable to parse subfile name",
                               "process_embedded_mrs: unable to insert cycle 0 into list",
                               "process_embedded_mrs: unable to insert cycle 3 into list"}));
}

TEST_F(DprSubfilesTest, TemporaryFolderThatCannotBeMadeIsFatal) {
    const auto path =
        write("T.DPR", dos::embeddedDepthProfile(dos::depthProfileHeader({}, {}), {"x"}));
    DataControlBlock header;
    load(path, header);
    // Points TMPDIR at a folder that does not exist, so nothing can be created below it. This must
    // happen before the constructor runs.
    ScopedEnvironment missing("TMPDIR", (m_tmp.path() / "none").string());
    ImportErrorList errors;
    try {
        TDprSubfiles subfiles(header, errors);
        ADD_FAILURE() << "constructed";
    } catch (const Exception& e) {
        // Only the start of the message is fixed; what follows the colon is left open.
        EXPECT_EQ(e.Message().rfind("TDprSubfiles: failed getting temp dir: ", 0), 0u)
            << e.Message();
    }
}

// A block that never went through LoadBlockFile is refused in the constructor, before there is an
// object to use.
TEST_F(DprSubfilesTest, HeaderNotLoadedIsFatal) {
    DataControlBlock header;
    ImportErrorList errors;
    try {
        TDprSubfiles subfiles(header, errors);
        ADD_FAILURE() << "constructed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TDprSubfiles: DataControlBlock in constructor not loaded");
    }
}

} // namespace
} // namespace mirl::testing
