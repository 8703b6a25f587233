// Acquisition streaming: a new document and spectrum, counts streamed into the current spectrum
// with the recovery file (in the user's data folder) written before each batch, and the in-place
// saves that remove it.
#include "Viewer/store/RecoveryFile.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/DBEngine.h"

#include <filesystem>
#include <optional>
#include <string>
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

class StreamingPartTest : public viewctltest::ViewCtlTest {
protected:
    // The capture program's way: AppDir and the host form's AppPath name its program folder,
    // which never receives the recovery file.
    StreamingPartTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlSerialize.so"), 0);
        site();
        com::putProperty(view(), "AppDir", com::Variant(m_appFolder.path().string()));
        m_host->addProperty("AppPath", com::Variant(m_appFolder.path().string()));
        com::putProperty(view(), "miParent", com::Variant(static_cast<IDispatch*>(m_host.get())));
        fs::create_directories(viewer::RecoveryFolder());
    }
    ~StreamingPartTest() override { viewer::SetAppDir(m_previousAppDir); }

    static fs::path recoveryFile() {
        return viewer::RecoveryFilePath(viewer::RecoveryFolder().string());
    }
    viewer::RecoveryContent recovered() const { return viewer::ReadRecoveryFile(recoveryFile()); }

    void newDocObj(const std::string& dbpath) {
        const std::vector<com::Variant> args{com::Variant(dbpath), com::Variant("Demo"),
                                             com::Variant("Run 1"), com::Variant("a comment")};
        EXPECT_FALSE(com::callMethod(view(), "NewDocObj", args).toBool());
    }

    // A region started as the capture program starts one: a new spectrum sized by its Data.
    Object startRegion(const std::vector<LONG>& counts, bool scanned = true) {
        EXPECT_FALSE(com::callMethod(view(), "NewSpectrum").toBool());
        const Object dataset = current();
        com::putProperty(dataset.get(), "Data", longArray(counts));
        com::putProperty(dataset.get(), "IsScanned", com::Variant(scanned));
        return dataset;
    }

    Object current() { return objectOf(com::getProperty(view(), "CSpectrum")); }

    double upData(const std::vector<LONG>& buf, LONG start, LONG cnt) {
        const std::vector<com::Variant> args{longArray(buf), com::Variant(start),
                                             com::Variant(cnt)};
        return com::callMethod(view(), "UpData", args).toDouble();
    }

    std::vector<int32_t> countsOf(IDispatch* dataset) {
        std::vector<int32_t> counts;
        const LONG n = com::getProperty(dataset, "Npts").toLong();
        for (LONG i = 0; i < n; ++i) {
            const std::vector<com::Variant> index{com::Variant(i)};
            counts.push_back(com::getProperty(dataset, "DPoint", index).toLong());
        }
        return counts;
    }

    void saveInPlace(bool appendOnly) {
        const std::vector<com::Variant> args{com::Variant(appendOnly)};
        com::callMethod(view(), "SaveCDocINPlace", args);
    }

    std::string m_previousAppDir = viewer::AppDir();
    testsupport::TempDir m_appFolder;
    com::ComPtr<viewertest::FakeDispatch> m_host = viewertest::FakeDispatch::create();
};

TEST_F(StreamingPartTest, NewDocObjStartsAnEmptyDocumentAndKeepsTheCurrentSpectrum) {
    newDocObj(databasePath());
    const Object first = startRegion({1, 2});
    m_events.clear();
    newDocObj("other.mdb");
    EXPECT_EQ(current(), first);
    const Object d = doc();
    EXPECT_EQ(com::getProperty(d.get(), "DocPath").toString(), "other.mdb");
    EXPECT_EQ(com::getProperty(d.get(), "DocDescription").toString(), "a comment");
    EXPECT_TRUE(spectra().empty());
    const Object items = objectOf(com::getProperty(d.get(), "Properties"));
    for (const auto& [name, value] : {std::pair{"Experiment", "Run 1"}, {"Project", "Demo"}}) {
        const std::vector<com::Variant> key{com::Variant(name)};
        EXPECT_EQ(com::getProperty(items.get(), "Item", key).toString(), value);
    }
    EXPECT_EQ(com::getProperty(view(), "dbpath").toString(), "other.mdb");
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectumListChanged(-,0)"});
}

TEST_F(StreamingPartTest, NewSpectrumWithoutDocumentShowsItsMessage) {
    com::putProperty(view(), "cdoc", com::Variant(static_cast<IDispatch*>(nullptr)));
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(com::callMethod(view(), "NewSpectrum").toBool());
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "No Spectrum has been created.");
    EXPECT_FALSE(current());
    EXPECT_TRUE(m_events.empty());
}

TEST_F(StreamingPartTest, NewSpectrumIsAddedDrawnAndMadeCurrent) {
    com::putProperty(view(), "Project", com::Variant("Demo"));
    newDocObj(databasePath());
    m_events.clear();
    const Object dataset = startRegion({0, 0});
    ASSERT_EQ(spectra().size(), 1u);
    EXPECT_EQ(spectra()[0], dataset);
    EXPECT_EQ(com::getProperty(dataset.get(), "ProjectName").toString(), "Demo");
    EXPECT_EQ(com::getProperty(dataset.get(), "ID").toLong(), 0);
    EXPECT_TRUE(viewctltest::graphOf(dataset.get()));
    EXPECT_EQ(m_events.back(),
              "SpectumListChanged(" + com::getProperty(dataset.get(), "Name").toString() + ",0)");
}

TEST_F(StreamingPartTest, UpDataWritesTheRecoveryFileBeforeStoringCounts) {
    newDocObj("C:\\data\\p.mdb");
    const Object dataset = startRegion({10, 20, 30});
    upData({11, 21, 31}, 0, 3);
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"C:\\data\\p.mdb", 0, {10, 20, 30}, 1}));
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<int32_t>{11, 21, 31}));
    upData({12, 22, 32}, 0, 3);
    EXPECT_EQ(recovered().counts, (std::vector<int32_t>{11, 21, 31}));
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<int32_t>{12, 22, 32}));
    EXPECT_FALSE(fs::exists(m_appFolder / viewer::RecoveryFileName)) << "not the program folder's";
}

// The file's counts and scan count agree. The first sweep of a scanned spectrum is kept while it
// is under way, as one scan; once the host has counted completed scans, the file keeps their
// counts, and a sweep under way over them (no whole number of scans) is not written. The counts
// of a spectrum not scanned go with the reads they were stored with.
TEST_F(StreamingPartTest, TheRecoveryFileHoldsCountsWithTheScansTheyHold) {
    newDocObj("p.mdb");
    const Object scanned = startRegion({0, 0, 0});
    upData({5, 0, 0}, 0, 3);
    upData({5, 6, 0}, 0, 3);
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"p.mdb", 0, {5, 0, 0}, 1})) << "first sweep";
    upData({5, 6, 7}, 0, 3);
    com::putProperty(view(), "nscans", com::Variant(LONG(1))); // the first half scan is done
    upData({9, 6, 7}, 0, 3);
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"p.mdb", 0, {5, 6, 7}, 1}));
    upData({9, 12, 7}, 0, 3);
    upData({9, 12, 14}, 0, 3);
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"p.mdb", 0, {5, 6, 7}, 1}))
        << "a sweep under way over a completed one";
    com::putProperty(view(), "nscans", com::Variant(LONG(2)));
    upData({20, 12, 14}, 0, 3);
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"p.mdb", 0, {9, 12, 14}, 2}));

    const Object unscanned = startRegion({0, 0}, false);
    com::putProperty(view(), "nscans", com::Variant(LONG(3)));
    upData({30, 31}, 0, 1);
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"p.mdb", 0, {0, 0}, 0}));
    com::putProperty(view(), "nscans", com::Variant(LONG(5)));
    upData({50, 51}, 0, 1);
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"p.mdb", 0, {30, 31}, 3}));
}

TEST_F(StreamingPartTest, UpDataStoresScannedAndUnscannedRanges) {
    struct Case {
        bool scanned;
        LONG start;
        LONG cnt;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {true, 4, 3, {0, 0, 0, 0, 1, 2, 3, 0}},  // cnt values
        {false, 0, 3, {1, 2, 3, 4, 0, 0, 0, 0}}, // cnt is the last offset
        {true, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},  // nothing
    };
    newDocObj(databasePath());
    for (const auto& c : cases) {
        const Object dataset = startRegion(std::vector<LONG>(8, 0), c.scanned);
        upData({1, 2, 3, 4, 5}, c.start, c.cnt);
        EXPECT_EQ(countsOf(dataset.get()), c.expected) << c.start << "," << c.cnt;
    }
}

TEST_F(StreamingPartTest, UpDataWithoutCurrentSpectrumRaisesAndKeepsTheFile) {
    viewer::WriteRecoveryFile(recoveryFile(), {"kept.mdb", 4, {1}, 1});
    try {
        upData({1}, 0, 1);
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), 10505);
        EXPECT_EQ(e.source(), "Omnira");
        EXPECT_STREQ(e.what(), "No current spectrum identified");
    }
    EXPECT_EQ(recovered(), (viewer::RecoveryContent{"kept.mdb", 4, {1}, 1}));
}

TEST_F(StreamingPartTest, UpDataPastTheSpectrumStoresTheCountsBeforeAndRaises) {
    newDocObj(databasePath());
    const Object dataset = startRegion({0, 0, 0});
    EXPECT_THROW(upData({7, 8, 9, 10}, 1, 3), com::Error);
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<int32_t>{0, 7, 8}));
    EXPECT_THROW(upData({7}, 0, 2), com::Error); // a buffer too short
}

// Channels and buffer elements are addressed with 16-bit indices.
TEST_F(StreamingPartTest, UpDataBeyondSixteenBitIndicesOverflows) {
    struct Case {
        std::size_t points;
        LONG start;
        LONG cnt;
    };
    const Case cases[] = {{32769, 0, 1}, {10, 32767, 2}};
    newDocObj(databasePath());
    for (const auto& c : cases) {
        startRegion(std::vector<LONG>(c.points, 0));
        try {
            upData({1, 2}, c.start, c.cnt);
            ADD_FAILURE() << "no error";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.number(), 6) << c.points;
        }
    }
    EXPECT_EQ(recovered().counts.size(), 10u); // the first case wrote no file
}

TEST_F(StreamingPartTest, SuccessfulInPlaceSaveRemovesTheRecoveryFile) {
    viewer::sample::WriteSampleProject(databasePath());
    newDocObj(databasePath());
    const Object dataset = startRegion({10, 20, 30});
    upData({11, 21, 31}, 0, 3);
    ASSERT_TRUE(fs::exists(recoveryFile()));
    saveInPlace(true);
    EXPECT_FALSE(fs::exists(recoveryFile()));
    const LONG id = com::getProperty(dataset.get(), "ID").toLong();
    EXPECT_GT(id, 0);
    upData({12, 22, 32}, 0, 3);
    EXPECT_EQ(recovered().id, id);
}

// The serializer saves nothing (a document without spectra) or fails (a database without the
// document tables): the recovery file stays.
TEST_F(StreamingPartTest, FailedInPlaceSaveKeepsTheRecoveryFile) {
    viewer::sample::WriteSampleProject(databasePath());
    const std::string bare = (m_folder / "Bare.mdb").string();
    dao::DBEngine::instance().CreateDatabase(bare);
    for (const std::string& path : {databasePath(), bare}) {
        newDocObj(path);
        startRegion({10, 20});
        upData({1, 2}, 0, 2);
        if (path == databasePath())
            newDocObj(path); // the current spectrum is not in the new, empty document
        saveInPlace(false);
        EXPECT_TRUE(fs::exists(recoveryFile())) << path;
    }
}

TEST_F(StreamingPartTest, InPlaceSaveToADatabaseThatCannotBeOpenedRaises) {
    newDocObj((m_folder / "missing" / "none.mdb").string());
    startRegion({10, 20});
    upData({1, 2}, 0, 2);
    EXPECT_THROW(saveInPlace(false), com::Error);
    EXPECT_TRUE(fs::exists(recoveryFile()));
}

TEST_F(StreamingPartTest, InPlaceSaveWithoutDocPathWritesNothing) {
    newDocObj("");
    saveInPlace(false); // no spectrum: no message
    startRegion({10, 20});
    m_boxes->push(ui::Answer::Ok);
    saveInPlace(false);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "cdoc.docpath is empty in SaveCDocINPlace of ViewCtl");
}

TEST_F(StreamingPartTest, OlderInPlaceSaveRemovesTheRecoveryFileOnlyWhenItSucceeds) {
    viewer::sample::WriteSampleProject(databasePath());
    for (const std::string& path : {std::string(), databasePath()}) {
        newDocObj(path);
        startRegion({10, 20});
        upData({1, 2}, 0, 2);
        if (path.empty()) { // the writer asks for a database; none is chosen
            m_boxes->pushFile(std::nullopt);
            m_boxes->push(ui::Answer::Ok);
        }
        EXPECT_EQ(com::callMethod(view(), "OldSaveCDocINPlace").vt, VT_EMPTY);
        EXPECT_EQ(fs::exists(recoveryFile()), path.empty()) << path;
    }
}

// The saves delete "vezo.save" of the user's data folder, whatever the letter case of its name
// and whatever folder the host form names as its AppPath; the program folder's file and the
// working folder are left alone.
TEST_F(StreamingPartTest, TheSavesDeleteTheRecoveryFileOfTheUsersDataFolder) {
    viewer::sample::WriteSampleProject(databasePath());
    newDocObj(databasePath());
    startRegion({10, 20, 30});
    const testsupport::TempDir hostFolder;
    struct Case {
        const char* what;
        std::optional<std::string> appPath; // none: the host has no AppPath
        const char* fileName;               // in the user's data folder
    };
    const Case cases[] = {
        {"the name as written", hostFolder.path().string(), "Vezo.save"},
        {"the name in lower case", hostFolder.path().string(), "vezo.save"},
        {"an empty AppPath", std::string(), "Vezo.save"},
        {"no AppPath", std::nullopt, "Vezo.save"},
    };
    fs::create_directories(viewer::RecoveryFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = viewertest::FakeDispatch::create();
        if (c.appPath)
            host->addProperty("AppPath", com::Variant(*c.appPath));
        com::putProperty(view(), "miParent", com::Variant(static_cast<IDispatch*>(host.get())));
        const fs::path file = viewer::RecoveryFolder() / c.fileName;
        const fs::path inHostFolder = hostFolder / "Vezo.save";
        viewer::WriteRecoveryFile(file, {"p.mdb", 0, {1}, 1});
        viewer::WriteRecoveryFile(inHostFolder, {"p.mdb", 0, {1}, 1});
        const fs::path inWorkingFolder = fs::current_path() / "vezo.save";
        saveInPlace(true);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::exists(inHostFolder));
        EXPECT_FALSE(fs::exists(inWorkingFolder));
        fs::remove(inHostFolder);
    }
}

// Without a program folder, or with one the user cannot write, the recovery file still has its
// place in the user's data folder (made when missing); nothing goes into the working folder.
TEST_F(StreamingPartTest, UpDataWritesTheRecoveryFileWhateverTheProgramFolder) {
    newDocObj(databasePath());
    const Object dataset = startRegion({10, 20, 30});
    fs::remove_all(viewer::RecoveryFolder());
    com::putProperty(view(), "AppDir", com::Variant(""));
    upData({1, 2, 3}, 0, 3);
    EXPECT_FALSE(fs::exists(fs::current_path() / viewer::RecoveryFileName));
    EXPECT_EQ(recovered().counts, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(StreamingPartTest, AppDirAndDocPrefixKeepTheirTexts) {
    com::putProperty(view(), "AppDir", com::Variant(LONG(12)));
    EXPECT_EQ(viewer::AppDir(), "12");
    EXPECT_EQ(com::getProperty(view(), "AppDir").toString(), "12");
    com::putProperty(view(), "docPrefix", com::Variant("RAW"));
    EXPECT_EQ(com::getProperty(view(), "docPrefix").toString(), "RAW");
}

} // namespace
