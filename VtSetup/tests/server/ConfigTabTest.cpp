// The Configuration tab over the spectrometer server's configurator: the table as read, the
// commit with its questions, its invalid keys and the configurator's write errors.
#include "VtSetup/tests/server/SetupFixture.h"

#include <cctype>
#include <fstream>

namespace setuptest {
namespace {

class ConfigTabTest : public SetupFixture {
protected:
    // The row of an entry in the table, 0 when it is not there.
    int rowOf(const std::string& name) const {
        for (int r = 1; r <= m_form->SheetCfg.LastRow(); ++r)
            if (m_form->SheetCfg.TextRC(r, 1) == name)
                return r;
        return 0;
    }
    std::string logText() const {
        std::ifstream in(m_electronics.dir().path() / "SetupErr.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ConfigTabTest, TheTableShowsEveryEntrySortedByItsValue) {
    TSpControllerForm& form = openForm();
    ASSERT_TRUE(form.Configurator);
    const sheet::F1Book& table = form.SheetCfg;
    ASSERT_GT(table.LastRow(), 10);
    const int dword = rowOf("SupplyType");
    ASSERT_GT(dword, 0);
    EXPECT_FALSE(table.TextRC(dword, 3).empty()) << "the entry's type";
    EXPECT_EQ(table.TextRC(dword, 2), "0");
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (int r = 2; r <= table.LastRow(); ++r) {
        const std::string before = table.TextRC(r - 1, 2), here = table.TextRC(r, 2);
        if (!here.empty()) { // empty values come last
            EXPECT_LE(lower(before), lower(here)) << "rows " << r - 1 << " and " << r;
        }
    }
    EXPECT_FALSE(form.BtnCfgCommit.enabled());
    EXPECT_TRUE(table.EnableProtection());
}

// The type column holds the entry's registry type as its letter: "D" for a DWORD entry, "S" for
// a string entry.
TEST_F(ConfigTabTest, TheTypeColumnShowsEachEntrysTypeLetter) {
    TSpControllerForm& form = openForm();
    ASSERT_TRUE(form.Configurator);
    const sheet::F1Book& table = form.SheetCfg;
    for (const auto& [name, letter] :
         {std::pair{"SupplyType", "D"}, {"DetConstantsRes2", "S"}, {"V1SlopeRes3", "S"}}) {
        const int row = rowOf(name);
        ASSERT_GT(row, 0) << name;
        EXPECT_EQ(table.TextRC(row, 3), letter) << name;
    }
    for (int r = 1; r <= table.LastRow(); ++r)
        EXPECT_TRUE(table.TextRC(r, 3) == "S" || table.TextRC(r, 3) == "D")
            << table.TextRC(r, 1) << ": " << table.TextRC(r, 3);
}

TEST_F(ConfigTabTest, CommitWritesValuesLogsUnknownNamesAndListsWriteErrors) {
    TSpControllerForm& form = openForm();
    sheet::F1Book& table = form.SheetCfg;
    const int supplyRange = rowOf("SupplyRange");
    const int supplyType = rowOf("SupplyType");
    const int pass = rowOf("PassEvRes2");
    ASSERT_GT(supplyRange * supplyType * pass, 0);
    ASSERT_TRUE(table.UserEntry(pass, 2, "21.5"));
    EXPECT_TRUE(form.BtnCfgCommit.enabled());
    table.SetEnableProtection(false);
    table.SetTextRC(supplyRange, 1, "NoSuchEntry"); // a renamed entry
    table.SetTextRC(supplyType, 2, "abc");          // a DWORD that does not convert
    newBoxes();

    m_boxes->push(ui::Answer::Cancel);
    form.BtnCfgCommit.click();
    EXPECT_EQ(newBoxes(), (std::vector<std::string>{"Write changes to registry and update "
                                                    "spectrometer?"}));
    EXPECT_TRUE(form.BtnCfgCommit.enabled()) << "nothing was written";

    m_boxes->push(ui::Answer::Ok);
    form.BtnCfgCommit.click();
    // The server's write reports the failure, the tab lists what the configurator collected.
    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].rfind("'Configurator->WriteToRegistry()': ", 0), 0u) << boxes[1];
    EXPECT_EQ(boxes[2].rfind("!!!!Errors writing to registry!!!!\n   ", 0), 0u) << boxes[2];
    EXPECT_NE(boxes[2].find("SupplyType: Error converting value to DWORD"), std::string::npos)
        << boxes[2];
    EXPECT_NE(logText().find(": Found invalid key NoSuchEntry when writing configuration sheet "
                             "to registry"),
              std::string::npos)
        << logText();
    EXPECT_FALSE(form.BtnCfgCommit.enabled()) << "the commit refreshed the table";
    EXPECT_EQ(table.TextRC(rowOf("PassEvRes2"), 2), "21.5");
    EXPECT_GT(rowOf("SupplyRange"), 0) << "the renamed entry kept its name and value";
}

} // namespace
} // namespace setuptest
