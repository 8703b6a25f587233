#include "dosimport/DestinationDatabase.h"

#include "dosimport/tests/DosImportFixtures.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CreateDatabaseFromTemplate : public dosimporttest::WithBoxes, public ::testing::Test {
protected:
    CreateDatabaseFromTemplate() {
        dosimporttest::dos::writeFile(m_template, "template");
        dosimporttest::dos::writeFile(m_existing, "projects");
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir m_dir;
    fs::path m_template = m_dir / "VezoTemplate.mdb";
    fs::path m_existing = m_dir / "Lab.mdb";
};

TEST_F(CreateDatabaseFromTemplate, NewFileIsACopyOfTheTemplate) {
    EXPECT_TRUE(dosimport::CreateDatabaseFromTemplate(m_dir / "New.mdb", m_template));
    EXPECT_EQ(contentOf(m_dir / "New.mdb"), "template");
    EXPECT_TRUE(m_boxes->questions().empty());
}

// The template of an installed program folder is read-only; the database made from it is the
// user's to write.
TEST_F(CreateDatabaseFromTemplate, TheDatabaseFromAReadOnlyTemplateIsTheUsersToWrite) {
    fs::permissions(m_template,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(dosimport::CreateDatabaseFromTemplate(m_dir / "New.mdb", m_template));
    EXPECT_EQ(contentOf(m_dir / "New.mdb"), "template");
    EXPECT_NE(fs::status(m_dir / "New.mdb").permissions() & fs::perms::owner_write,
              fs::perms::none);
}

TEST_F(CreateDatabaseFromTemplate, ExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    m_boxes->push(ui::Answer::Cancel);
    EXPECT_FALSE(dosimport::CreateDatabaseFromTemplate(m_existing, m_template));
    EXPECT_EQ(contentOf(m_existing), "projects");
    m_boxes->push(ui::Answer::Ok);
    EXPECT_TRUE(dosimport::CreateDatabaseFromTemplate(m_existing, m_template));
    EXPECT_EQ(contentOf(m_existing), "template");

    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "File " + m_existing.string() + " already exists. Overwrite ?");
    EXPECT_EQ(questions[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(questions[0].buttons, ui::Buttons::OkCancel);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Lab.mdb", "VezoTemplate.mdb"}));
}

TEST_F(CreateDatabaseFromTemplate, FailingCopyLeavesWhatWasThere) {
    m_boxes->push(ui::Answer::Ok);
    EXPECT_THROW(dosimport::CreateDatabaseFromTemplate(m_existing, m_dir / "Missing.mdb"),
                 std::runtime_error);
    EXPECT_EQ(contentOf(m_existing), "projects");
    // A copy that cannot be put in place (a folder of that name holding a file) is removed again.
    dosimporttest::dos::writeFile(m_dir / "Folder.mdb" / "keep", "kept");
    m_boxes->push(ui::Answer::Ok);
    EXPECT_THROW(dosimport::CreateDatabaseFromTemplate(m_dir / "Folder.mdb", m_template),
                 fs::filesystem_error);
    EXPECT_EQ(contentOf(m_dir / "Folder.mdb" / "keep"), "kept");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Folder.mdb", "Lab.mdb", "VezoTemplate.mdb"}));
}

} // namespace
