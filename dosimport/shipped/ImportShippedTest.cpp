// The import of one file as shipped: the DOS-era files of the reduction server's test builders
// imported into a new project database and read back through the serializer.
#include "dosimport/ImportFile.h"
#include "dosimport/MainForm.h"
#include "dosimport/shipped/ShippedFixture.h"

#include <QLineEdit>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace dosimporttest {
namespace {

using dosimport::ImportFile;

TEST_F(ShippedImport, EachLayoutIsStoredAsARawDataUnitThatReadsBack) {
    struct Case {
        fs::path file;
        std::string experiment;
        std::vector<std::string> names;
        std::string oper;
        std::vector<LONG> firstCounts;
    };
    const Case cases[] = {
        {m_fixtures.nested, "Survey", {"RegC1s", "RegO1s"}, "Kim", {10, 20, 400, 20, 10, 8}},
        {m_fixtures.separated, "windows.mrs", {"RegN1s", "RegSi2p"}, "Unknown", {1, 2, 3, 2}},
        {m_fixtures.withRegionFolder, "Wafer", {"RegTa4f", "RegO1s"}, "Lee", {3, 30, 3}},
        {m_fixtures.depthProfile,
         "Profile",
         {"RegO", "RegTa", "RegO", "RegTa", "RegO", "RegTa"},
         "Unknown",
         {5, 7, 9, 7, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        EXPECT_EQ(ImportFile(c.file.string(), m_database.string()),
                  savedLine(c.file, c.experiment));
        const auto stored = loadRaw("Ravude", c.experiment);
        EXPECT_EQ(propertyOf(stored.get(), "Project"), "Ravude");
        EXPECT_EQ(propertyOf(stored.get(), "Experiment"), c.experiment);
        const auto read = importDirectly(c.file);
        EXPECT_EQ(textOf(stored.get(), &IEDoc::get_DocDescription),
                  textOf(read.get(), &IEDoc::get_DocDescription));
        const auto spectra = spectraOf(stored.get());
        const auto expected = spectraOf(read.get());
        ASSERT_EQ(spectra.size(), c.names.size());
        ASSERT_EQ(expected.size(), c.names.size());
        EXPECT_EQ(countsOf(spectra[0].get()), c.firstCounts);
        for (std::size_t i = 0; i < spectra.size(); ++i) {
            ISpectrumDataset* s = spectra[i].get();
            ISpectrumDataset* e = expected[i].get();
            SCOPED_TRACE(i);
            EXPECT_EQ(textOf(s, &ISpectrumDataset::get_Name), c.names[i]);
            EXPECT_EQ(countsOf(s), countsOf(e));
            EXPECT_EQ(valueOf(s, &ISpectrumDataset::get_Cycle),
                      valueOf(e, &ISpectrumDataset::get_Cycle));
            EXPECT_EQ(valueOf(s, &ISpectrumDataset::get_NScans),
                      valueOf(e, &ISpectrumDataset::get_NScans));
            EXPECT_DOUBLE_EQ(valueOf(s, &ISpectrumDataset::get_LowBe),
                             valueOf(e, &ISpectrumDataset::get_LowBe));
            EXPECT_DOUBLE_EQ(valueOf(s, &ISpectrumDataset::get_DBe),
                             valueOf(e, &ISpectrumDataset::get_DBe));
            EXPECT_EQ(textOf(s, &ISpectrumDataset::get_SOperator), c.oper);
            EXPECT_EQ(numberOf(s, "Color"), numberOf(e, "Color"));
            EXPECT_DOUBLE_EQ(numberOf(s, "EtchTime"), numberOf(e, "EtchTime"));
        }
    }
    // Each raw data unit has its analysis "DR1".
    EXPECT_EQ(rowsOf("RawtblDoc"), 4);
    EXPECT_EQ(rowsOf("tblDoc WHERE DocName = 'DR1'"), 4);
}

TEST_F(ShippedImport, SameFileAgainGetsANumberedExperiment) {
    EXPECT_EQ(ImportFile(m_fixtures.nested.string(), m_database.string()),
              savedLine(m_fixtures.nested, "Survey"));
    EXPECT_EQ(ImportFile(m_fixtures.nested.string(), m_database.string()),
              savedLine(m_fixtures.nested, "Survey_1"));
    EXPECT_EQ(spectraOf(loadRaw("Ravude", "Survey_1").get()).size(), 2u);
}

// The serializer stores nothing for a document without spectra: the line says so with the
// serializer's message instead of reporting it saved.
TEST_F(ShippedImport, FileWithoutSpectraIsReportedNotSaved) {
    EXPECT_TRUE(spectraOf(importDirectly(m_fixtures.empty).get()).empty());
    EXPECT_EQ(ImportFile(m_fixtures.empty.string(), m_database.string()),
              "\r\nNot saved " + m_fixtures.empty.string() + " to " + m_database.string() +
                  ": Empty data set not saved");
    EXPECT_EQ(rowsOf("RawtblDoc"), 0);
    EXPECT_EQ(rowsOf("tblDoc"), 0);
}

TEST_F(ShippedImport, FilesThatCannotBeStoredAreToldInABox) {
    const fs::path notADatabase = m_dir / "notes.mdb";
    std::ofstream(notADatabase) << "not a database";
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);
    EXPECT_EQ(ImportFile(m_fixtures.regionFile.string(), m_database.string()), "");
    EXPECT_EQ(ImportFile(m_fixtures.nested.string(), notADatabase.string()), "");
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text,
              "Error occurred: ImportSpectra: Only able to read type Ravude1 at present");
    EXPECT_EQ(questions[0].icon, ui::Icon::Information);
    EXPECT_EQ(questions[1].text.rfind("Error occurred: ", 0), 0u);
    EXPECT_NE(questions[1].text.find("Unrecognized database format"), std::string::npos)
        << questions[1].text;
    EXPECT_EQ(rowsOf("RawtblDoc"), 0);
}

// Without the viewer library the workgroup file is asked for; no answer leaves no workspace.
TEST(ShippedImportWithoutViewer, NoWorkspaceNoImport) {
    const testsupport::ShippedProgram shipped({}, {"libMirlReduce.so", "libMirlSerialize.so"});
    auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    const testsupport::TempDir dir;
    const Fixtures fixtures(dir / "Ravude");
    boxes->pushFile(std::nullopt);
    boxes->push(ui::Answer::Ok);
    EXPECT_EQ(ImportFile(fixtures.nested.string(), (dir / "Lab.mdb").string()), "");
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text,
              "Sorry, unable to locate system database for manipulating databases");
    EXPECT_EQ(boxes->questions()[0].icon, ui::Icon::Stop);
    EXPECT_EQ(boxes->fileQuestions().size(), 1u);
    EXPECT_THROW(dosimport::TemplateDatabase(), std::runtime_error);
}

// Without the reduction server nothing is imported, and the status bar says why.
TEST(ShippedImportWithoutReductionServer, StatusBarTellsTheFailure) {
    formstest::application();
    const testsupport::ShippedProgram shipped({}, {"libMirlSerialize.so"});
    auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    const testsupport::TempDir dir;
    const Fixtures fixtures(dir / "Ravude");
    std::ofstream(dir / "Lab.mdb") << "database";
    dosimport::MainForm form(QString::fromStdString(fixtures.folder.string()));
    formstest::child<QLineEdit>(form, "txtDestination")
        .setText(QString::fromStdString((dir / "Lab.mdb").string()));
    form.ImportItem(QString::fromStdString(fixtures.nested.string()));
    EXPECT_EQ(form.StatusText().rfind("Import of " + fixtures.nested.string() + " failed: ", 0), 0u)
        << form.StatusText();
    EXPECT_EQ(form.Messages(), dosimport::HelpText());
    EXPECT_TRUE(boxes->questions().empty());
}

} // namespace
} // namespace dosimporttest
