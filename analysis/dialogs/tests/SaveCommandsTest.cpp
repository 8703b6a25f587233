#include "analysis/dialogs/SaveCommands.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace analysis;

class SaveCommandsTest : public ::testing::Test {
protected:
    std::vector<std::string> texts() const {
        std::vector<std::string> shown;
        for (const ui::Question& q : m_messages->questions())
            shown.push_back(q.text);
        return shown;
    }

    std::shared_ptr<ui::ScriptedMessageService> m_messages =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_messages};
};

TEST_F(SaveCommandsTest, SaveAnalysisShowsTheSavedOneAndTellsFailuresBut6667) {
    struct Case {
        const char* name;
        std::function<int32_t()> save;
        bool showFails;
        std::optional<int32_t> shown;
        std::vector<std::string> messages;
    } cases[] = {
        {"saved", [] { return 12; }, false, 12, {}},
        {"name cancelled", [] { return 0; }, false, std::nullopt, {}},
        {"already exists",
         []() -> int32_t {
             throw vb::Error(AnalysisExistsError, "This analysis already exists",
                             "EDocSerializer2.SaveEdoc");
         },
         false,
         std::nullopt,
         {}},
        {"save failed",
         []() -> int32_t { throw vb::Error(3051, "Locked"); },
         false,
         std::nullopt,
         {SaveFailedText("Locked")}},
        {"tree failed", [] { return 7; }, true, 7, {SaveFailedText("No tree")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = texts().size();
        std::optional<int32_t> shown;
        SaveAnalysis({c.save, [&](int32_t id) {
                          shown = id;
                          if (c.showFails)
                              throw std::runtime_error("No tree");
                      }});
        EXPECT_EQ(shown, c.shown);
        const auto all = texts();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.messages);
    }
    EXPECT_EQ(SaveFailedText("x"), "An error occured while attempting to create the save as "
                                   "document.  The error was 'x'.  The save as operation was "
                                   "aborted.");
}

TEST_F(SaveCommandsTest, SaveDocumentAsWritesTheEditedTextsOnlyForAnExistingFile) {
    const testsupport::TempDir dir;
    const std::string database = (dir / "Project.mdb").string();
    std::ofstream(database) << "db";
    const std::string otherCase = (dir / "PROJECT.MDB").string();

    struct Case {
        std::string file;
        bool saved;
    } cases[] = {
        {database, true}, {otherCase, true}, {(dir / "Missing.mdb").string(), false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::optional<DocumentTexts> written;
        DocumentTexts handed;
        SaveDocumentAs({[] {
                            return DocumentTexts{"old.mdb", "Old", "Old one"};
                        },
                        [&](DocumentTexts& texts) {
                            handed = texts;
                            texts = {c.file, "New", "New one"};
                        },
                        [&](const DocumentTexts& texts) { written = texts; }});
        EXPECT_EQ(handed, (DocumentTexts{"old.mdb", "Old", "Old one"}));
        EXPECT_EQ(written.has_value(), c.saved);
        if (written) {
            EXPECT_EQ(*written, (DocumentTexts{c.file, "New", "New one"}));
        }
    }
    EXPECT_EQ(texts(), (std::vector<std::string>(
                           2, "The document files you entered is not valid.  Action aborted.")));

    SaveDocumentAs({[]() -> DocumentTexts { throw vb::Error(vb::errObjectNotSet); },
                    [](DocumentTexts&) { FAIL() << "no dialog without a document"; },
                    [](const DocumentTexts&) {}});
    EXPECT_EQ(texts().back(), SaveFailedText("Object variable or With block variable not set"));
}

TEST(MostRecentPathTest, TakesTheTextFromItsTenthCharacterOnAtMost160) {
    const std::string longPath(200, 'p');
    const struct Case {
        std::string carried;
        std::string path;
    } cases[] = {{"", ""},
                 {"123456789", ""},
                 {"123456789/data/P.mdb", "/data/P.mdb"},
                 {"123456789" + longPath, longPath.substr(0, 160)}};
    for (const Case& c : cases)
        EXPECT_EQ(MostRecentPath(c.carried), c.path) << c.carried;
}

} // namespace
