// The restore of an acquisition interrupted between two saves, with the recovery file that the
// view control writes into the user's data folder while it streams a region's counts: the row
// gets back the counts the file holds with the scans they hold, and the file goes.
#include "DataRed/DaoArrays.h"
#include "Viewer/store/RecoveryFile.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "capture/project/RecoveryRestore.h"
#include "capture/schema/CaptureLayout.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Dao.h"

#include <filesystem>
#include <numeric>
#include <vector>

namespace {

using viewctltest::Object;
using viewctltest::objectOf;
namespace fs = std::filesystem;

com::Variant longArray(const std::vector<LONG>& values) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, ULONG(values.size()));
    for (LONG i = 0; i < LONG(values.size()); ++i)
        SafeArrayPutElement(array, &i, &values[std::size_t(i)]);
    return com::Variant::fromArray(array);
}

std::vector<LONG> batch(std::size_t points, LONG base) {
    std::vector<LONG> counts(points);
    std::iota(counts.begin(), counts.end(), base);
    return counts;
}

class ViewerRecoveryTest : public viewctltest::ViewCtlTest {
protected:
    // The capture program's way: AppDir and the host form's AppPath name its own folder, which
    // holds the workgroup file too.
    ViewerRecoveryTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlSerialize.so"), 0);
        fs::copy_file(testsupport::binDir() / "vozorura.mdw", m_appFolder / "vozorura.mdw");
        site();
        com::putProperty(view(), "AppDir", com::Variant(m_appFolder.path().string()));
        m_hostForm->addProperty("AppPath", com::Variant(m_appFolder.path().string()));
        com::putProperty(view(), "miParent",
                         com::Variant(static_cast<IDispatch*>(m_hostForm.get())));
    }
    ~ViewerRecoveryTest() override { viewer::SetAppDir(m_previousAppDir); }

    void upData(const std::vector<LONG>& buf) {
        const std::vector<com::Variant> args{longArray(buf), com::Variant(LONG(0)),
                                             com::Variant(LONG(buf.size()))};
        com::callMethod(view(), "UpData", args);
    }
    LONG storedScans(LONG id) {
        auto db = dao::DBEngine::instance().OpenDatabase(databasePath());
        auto rs =
            db->OpenRecordset("SELECT NumScans FROM RawDataSets WHERE ID = " + std::to_string(id),
                              dao::dbOpenSnapshot);
        return rs->Fields()(0)->Value().toLong();
    }
    std::vector<int32_t> storedCounts(LONG id) {
        auto db = dao::DBEngine::instance().OpenDatabase(databasePath());
        auto rs = db->OpenRecordset("SELECT Data FROM RawDataSets WHERE ID = " + std::to_string(id),
                                    dao::dbOpenSnapshot);
        const com::Variant data = rs->Fields()(0)->Value();
        db->Close();
        SAFEARRAY* psa = nullptr;
        EXPECT_EQ(mirl::DAOToArray(data.bstrVal, VT_I4, &psa), S_OK);
        const com::SafeArray owned(psa);
        const com::SafeArrayData<int32_t> values(psa);
        return {values.data(), values.data() + psa->rgsabound[0].cElements};
    }

    std::string m_previousAppDir = viewer::AppDir();
    testsupport::TempDir m_appFolder;
    com::ComPtr<viewertest::FakeDispatch> m_hostForm = viewertest::FakeDispatch::create();
};

// Interrupted during the first sweep (the row saved before the counts streamed, as the capture
// program saves it at the first data), or during a later one: the first sweep comes back as it
// was before the last batch, as one scan; a later sweep under way is no whole number of scans,
// so the completed scans come back with their count.
TEST_F(ViewerRecoveryTest, AnInterruptionBetweenTwoSavesIsRestoredFromTheViewersFile) {
    viewer::sample::WriteSampleProject(databasePath());
    {
        auto db = dao::DBEngine::instance().OpenDatabase(databasePath());
        capture::schema::AddCaptureTables(*db); // as every project the capture program opens
        db->Close();
    }
    constexpr std::size_t points = 1200;
    struct Case {
        const char* what;
        int completedHalfScans; // saved before the interruption
        LONG restoredFirst;
        LONG restoredScans;
    };
    const Case cases[] = {
        {"during the first sweep", 0, 2000, 1},
        {"during the second sweep", 1, 1000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<com::Variant> doc{com::Variant(databasePath()), com::Variant("Demo"),
                                            com::Variant(c.what), com::Variant("")};
        com::callMethod(view(), "NewDocObj", doc);
        com::callMethod(view(), "NewSpectrum");
        const Object dataset = objectOf(com::getProperty(view(), "CSpectrum"));
        com::putProperty(dataset.get(), "Data", longArray(std::vector<LONG>(points, 0)));
        com::putProperty(dataset.get(), "IsScanned", com::Variant(true));
        const auto save = [&] {
            com::callMethod(view(), "SaveCDocINPlace",
                            std::vector<com::Variant>{com::Variant(true)});
        };
        save(); // at the first data, before any count streams

        upData(batch(points, 1000));
        if (c.completedHalfScans > 0) {
            com::putProperty(view(), "nscans", com::Variant(LONG(c.completedHalfScans)));
            save();
        }
        const LONG id = com::getProperty(dataset.get(), "ID").toLong();
        ASSERT_GT(id, 0);
        upData(batch(points, 2000)); // two more batches, then the program is gone
        upData(batch(points, 3000));

        const auto file = capture::project::FindRecoveryFile(viewer::RecoveryFolder());
        ASSERT_TRUE(file);
        EXPECT_FALSE(capture::project::FindRecoveryFile(m_appFolder.path()));
        m_boxes->push(ui::Answer::Yes);
        m_boxes->push(ui::Answer::Ok);
        EXPECT_EQ(capture::project::RestoreInterruptedAcquisition(m_appFolder.path()),
                  capture::project::RestoreOutcome::Restored);
        const auto restored = storedCounts(id);
        ASSERT_EQ(restored.size(), points);
        EXPECT_EQ(restored.front(), c.restoredFirst);
        EXPECT_EQ(restored.back(), c.restoredFirst + LONG(points) - 1);
        EXPECT_EQ(storedScans(id), c.restoredScans);
        EXPECT_FALSE(fs::exists(*file));
        EXPECT_EQ(m_boxes->questions().back().text, "The save file was restored successfully!");
    }
}

} // namespace
