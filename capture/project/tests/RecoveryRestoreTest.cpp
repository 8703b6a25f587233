// The restore of an interrupted acquisition from the viewer's recovery file: the counts reach
// their row only when the row is the spectrum the run was acquiring, success is said only once
// the row is written and the file gone, and a refusal keeps the file and the database.
#include "DataRed/DaoArrays.h"
#include "Viewer/store/RecoveryFile.h"
#include "capture/project/tests/ProjectFixture.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/OleDate.h"
#include "platform/com/SafeArray.h"

#include <fstream>
#include <numeric>
#include <optional>

namespace {

using capture::project::RestoreOutcome;
namespace fs = std::filesystem;

const char* const failureText =
    "An error occured trying to save the Vezo save file to its intended project.  It could be "
    "that the save file became corrupt during the interruption that caused it's creation.  In "
    "any case, this data can not be automatically recovered.";

class RecoveryRestoreTest : public projecttest::ProjectFixture {
protected:
    RecoveryRestoreTest() {
        m_path = makeProjectFile("Project's \"run\".mdb");
        auto db = open(m_path);
        db->Execute("INSERT INTO RawtblDoc (DocID, DocName, Project, Experiment) VALUES (7, "
                    "'doc', 'P', 'E')");
        m_row = addSpectrum(*db, 7, 40000);
        db->Close();
    }

    static int32_t addSpectrum(dao::Database& db, int32_t docId, int32_t points) {
        auto rs = db.OpenRecordset("RawDataSets", dao::dbOpenTable);
        rs->AddNew();
        rs->Fields()("DocID")->SetValue(com::Variant(LONG(docId)));
        rs->Fields()("name")->SetValue(com::Variant("C 1s"));
        rs->Fields()("Npts")->SetValue(com::Variant(LONG(points)));
        rs->Fields()("StartTime")->SetValue(com::Variant(DATE(com::now() - 1.0 / 24)));
        const int32_t id = rs->Fields()("ID")->Value().toLong();
        rs->Update();
        return id;
    }

    // The recovery file as the viewer writes it, under the viewer's own name ("Vezo.save").
    fs::path write(const std::string& dbPath, int32_t id, int32_t points) {
        viewer::RecoveryContent content{dbPath, id, std::vector<int32_t>(std::size_t(points))};
        std::iota(content.counts.begin(), content.counts.end(), 100);
        const fs::path file = viewer::RecoveryFilePath(m_program.string());
        viewer::WriteRecoveryFile(file, content);
        return file;
    }

    // The row's Data as counts, and its other fields as text.
    std::vector<int32_t> countsOf(int32_t id) {
        auto db = open(m_path);
        auto rs = db->OpenRecordset("SELECT Data FROM RawDataSets WHERE ID = " + std::to_string(id),
                                    dao::dbOpenSnapshot);
        const com::Variant data = rs->Fields()(0)->Value();
        db->Close();
        if (data.isNull())
            return {};
        SAFEARRAY* psa = nullptr;
        EXPECT_EQ(mirl::DAOToArray(data.bstrVal, VT_I4, &psa), S_OK);
        com::SafeArray array(psa);
        const com::SafeArrayData<int32_t> values(psa);
        return {values.data(), values.data() + psa->rgsabound[0].cElements};
    }
    std::string otherFields(int32_t id) {
        auto db = open(m_path);
        auto rs = db->OpenRecordset("SELECT * FROM RawDataSets WHERE ID = " + std::to_string(id),
                                    dao::dbOpenSnapshot);
        std::string text;
        for (int32_t f = 0; f < rs->Fields().Count(); ++f)
            if (rs->Fields()(f)->Name() != "Data")
                text += capture::schema::TextOf(rs->Fields()(f)->Value()) + "|";
        db->Close();
        return text;
    }

    std::string m_path;
    int32_t m_row = 0;
};

TEST_F(RecoveryRestoreTest, ASpectrumOfMoreThan32767PointsIsRestoredAndOnlyThenSuccessIsSaid) {
    const std::string before = otherFields(m_row);
    const fs::path file = write(m_path, m_row, 40000);
    EXPECT_EQ(file.filename(), "Vezo.save");
    ASSERT_EQ(capture::project::FindRecoveryFile(m_program), file);
    m_boxes->push(ui::Answer::Yes);
    EXPECT_EQ(capture::project::RestoreInterruptedAcquisition(m_program), RestoreOutcome::Restored);
    const auto counts = countsOf(m_row);
    ASSERT_EQ(counts.size(), 40000u);
    EXPECT_EQ(counts.front(), 100);
    EXPECT_EQ(counts[32767], 32867);
    EXPECT_EQ(counts.back(), 40099);
    EXPECT_EQ(otherFields(m_row), before);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], "The save file was restored successfully!");
    EXPECT_EQ(capture::project::RestoreInterruptedAcquisition(m_program), RestoreOutcome::NoFile);
}

// The row as the interrupted run left it: the 2-point placeholder a region saves before its
// counts stream, or a spectrum saved after some scans. The counts go in with their size and the
// scans they hold; a row saved with more scans than the file holds keeps what it has.
TEST_F(RecoveryRestoreTest, TheCountsGoInWithTheirSizeAndTheScansTheyHold) {
    struct Case {
        const char* what;
        int32_t rowPoints;
        LONG rowScans;
        std::optional<int32_t> fileScans; // none: a file of an earlier version
        int32_t storedPoints;
        LONG storedScans;
        bool written;
    };
    const Case cases[] = {
        {"placeholder, first sweep", 2, 0, 1, 101, 1, true},
        {"placeholder, file of an earlier version", 2, 0, std::nullopt, 121, 1, true},
        {"a scan saved, the next completed in the file", 101, 1, 2, 101, 2, true},
        {"as many scans in both", 101, 2, 2, 101, 2, true},
        {"the row saved after the file", 101, 3, 2, 101, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t points = c.storedPoints;
        int32_t row = 0;
        {
            auto db = open(m_path);
            row = addSpectrum(*db, 7, c.rowPoints);
            db->Execute("UPDATE RawDataSets SET NumScans = " + std::to_string(c.rowScans) +
                        " WHERE ID = " + std::to_string(row));
            db->Close();
        }
        viewer::RecoveryContent content{m_path, row, std::vector<int32_t>(std::size_t(points)),
                                        c.fileScans};
        std::iota(content.counts.begin(), content.counts.end(), 100);
        const fs::path file = viewer::RecoveryFilePath(viewer::RecoveryFolder().string());
        fs::create_directories(file.parent_path());
        viewer::WriteRecoveryFile(file, content);
        ASSERT_EQ(capture::project::FindInterruptedAcquisition(m_program), file);
        clearBoxes();
        m_boxes->push(ui::Answer::Yes);
        m_boxes->push(ui::Answer::Ok);
        EXPECT_EQ(capture::project::RestoreInterruptedAcquisition(m_program),
                  RestoreOutcome::Restored);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(countsOf(row), c.written ? content.counts : std::vector<int32_t>{});
        auto db = open(m_path);
        auto rs = db->OpenRecordset("SELECT Npts, NumScans FROM RawDataSets WHERE ID = " +
                                        std::to_string(row),
                                    dao::dbOpenSnapshot);
        EXPECT_EQ(rs->Fields()("Npts")->Value().toLong(), points);
        EXPECT_EQ(rs->Fields()("NumScans")->Value().toLong(), c.storedScans);
        db->Close();
    }
}

// Stopped between a save's commit and the removal of the file: the file names the row the save
// replaced. The next row of that size holding the file's scans and counts, or more, has them;
// one holding fewer counts or scans has not, and the file is refused.
TEST_F(RecoveryRestoreTest, AFileWhoseRowALaterSaveReplacedIsHeldByThatRow) {
    struct Case {
        const char* what;
        LONG laterScans;
        int32_t laterOffset; // added to each of the file's counts
        bool held;
    };
    const Case cases[] = {
        {"the next half scan saved", 3, 5, true},
        {"as saved", 2, 0, true},
        {"fewer scans", 1, 5, false},
        {"a count lower", 3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer::RecoveryContent content{m_path, 0, std::vector<int32_t>(50), 2};
        std::iota(content.counts.begin(), content.counts.end(), 100);
        int32_t later = 0;
        {
            auto db = open(m_path);
            content.id = addSpectrum(*db, 7, 50);
            db->Execute("DELETE FROM RawDataSets WHERE ID = " + std::to_string(content.id));
            later = addSpectrum(*db, 7, 50);
            std::vector<int32_t> counts = content.counts;
            for (int32_t& count : counts)
                count += c.laterOffset;
            com::SafeArray array(VT_I4, 0, ULONG(counts.size()));
            {
                const com::SafeArrayData<int32_t> data(array.get());
                std::copy(counts.begin(), counts.end(), data.data());
            }
            const com::Variant value = com::Variant::fromArray(array.detach());
            BSTR packed = nullptr;
            ASSERT_EQ(mirl::ArrayToDAO(&value, &packed), S_OK);
            com::Variant data;
            data.vt = VT_BSTR;
            data.bstrVal = packed;
            auto rs =
                db->OpenRecordset("SELECT * FROM RawDataSets WHERE ID = " + std::to_string(later),
                                  dao::dbOpenDynaset);
            rs->Edit();
            rs->Fields()("Data")->SetValue(data);
            rs->Fields()("NumScans")->SetValue(com::Variant(c.laterScans));
            rs->Update();
            db->Close();
        }
        const std::string before = otherFields(later);
        const std::vector<int32_t> stored = countsOf(later);
        const fs::path file = viewer::RecoveryFilePath(m_program.string());
        viewer::WriteRecoveryFile(file, content);
        if (c.held) {
            capture::project::RestoreFromRecoveryFile(file, m_program);
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_THROW(capture::project::RestoreFromRecoveryFile(file, m_program), vb::Error);
            EXPECT_TRUE(fs::exists(file));
            fs::remove(file);
        }
        EXPECT_EQ(otherFields(later), before);
        EXPECT_EQ(countsOf(later), stored);
    }
}

TEST_F(RecoveryRestoreTest, ARowOrDatabaseTheInterruptedRunDidNotWriteIsRefusedAndTheFileKept) {
    int32_t orphan = 0, small = 0, later = 0, obsolete = 0;
    {
        auto db = open(m_path);
        orphan = addSpectrum(*db, 99, 40000); // no experiment of that number
        small = addSpectrum(*db, 7, 300);     // another spectrum's size
        later = addSpectrum(*db, 7, 40000);
        db->Execute("UPDATE RawDataSets SET StartTime = #2999-01-01# WHERE ID = " +
                    std::to_string(later));
        obsolete = addSpectrum(*db, 7, 40000);
        db->Execute("UPDATE RawDataSets SET obsolete = True WHERE ID = " +
                    std::to_string(obsolete));
        db->Close();
    }
    const std::string notAProject = (m_dir / "Plain.mdb").string();
    dao::DBEngine::instance().CreateDatabase(notAProject)->Close();
    std::ofstream(m_dir / "text.mdb") << "no database";

    struct Case {
        const char* what;
        std::string path;
        int32_t row;
    };
    const std::vector<Case> cases{
        {"missing row", m_path, 12345},
        {"row 0", m_path, 0},
        {"row of no experiment", m_path, orphan},
        {"row of another size", m_path, small},
        {"row started after the file", m_path, later},
        {"obsolete row", m_path, obsolete},
        {"database without the project tables", notAProject, m_row},
        {"file that is no database", (m_dir / "text.mdb").string(), m_row},
        {"missing database", (m_dir / "gone.mdb").string(), m_row},
        {"relative path", "Project.mdb", m_row},
    };
    for (const Case& c : cases) {
        const fs::path file = write(c.path, c.row, 40000);
        EXPECT_THROW(capture::project::RestoreFromRecoveryFile(file, m_program), vb::Error)
            << c.what;
        EXPECT_TRUE(fs::exists(file)) << c.what;
    }
    for (const int32_t row : {m_row, orphan, small, later, obsolete})
        EXPECT_TRUE(countsOf(row).empty()) << row;

    clearBoxes();
    write(m_path, 12345, 40000);
    m_boxes->push(ui::Answer::Yes);
    EXPECT_EQ(capture::project::RestoreInterruptedAcquisition(m_program), RestoreOutcome::Failed);
    EXPECT_EQ(boxes().back(), failureText);
    EXPECT_TRUE(capture::project::FindRecoveryFile(m_program)); // offered again next time
}

TEST_F(RecoveryRestoreTest, AFileCutShortOrTooSmallIsRefusedAndNoErasesWithoutOpeningAnything) {
    const fs::path file = m_program / "vezo.SAVE";
    {
        // Announces 40000 counts, holds three.
        std::ofstream out(file, std::ios::binary);
        out << "\"" << m_path << "\"\r\n" << m_row << "\r\n40000\r\n1\r\n2\r\n3\r\n";
    }
    EXPECT_THROW(capture::project::RestoreFromRecoveryFile(file, m_program), vb::Error);
    fs::remove(file);
    const fs::path one = write(m_path, m_row, 1);
    EXPECT_THROW(capture::project::RestoreFromRecoveryFile(one, m_program), vb::Error);
    EXPECT_TRUE(countsOf(m_row).empty());

    // No: the file goes, whatever it names.
    write((m_dir / "gone.mdb").string(), m_row, 10);
    m_boxes->push(ui::Answer::No);
    EXPECT_EQ(capture::project::RestoreInterruptedAcquisition(m_program), RestoreOutcome::Erased);
    EXPECT_EQ(boxes().back(), "The save file is being erased.");
    EXPECT_FALSE(capture::project::FindRecoveryFile(m_program));
    EXPECT_FALSE(fs::exists(m_dir / "gone.mdb"));
}

} // namespace
