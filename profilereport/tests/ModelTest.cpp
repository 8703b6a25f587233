// The report's parts on their own: row keys, the AdjCs formula's constants, the options and their
// settings, the macro header search, the log and its file, and a report without a profile.
#include "common/UserDataFolder.h"
#include "platform/com/Bstr.h"
#include "profile/tests/ProfileFixture.h"
#include "profilereport/CompTable.h"
#include "profilereport/GeneratorObj.h"
#include "profilereport/ReportOptions.h"
#include "profilereport/tests/ReportFixture.h"

#include <fstream>
#include <sstream>

namespace reporttest {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using ModelTest = ReportTest;

// Repeated names are numbered; a generated "Pk" key that another row holds already is made
// unique too, instead of ending the report.
TEST_F(ModelTest, RowKeysAreUniqueGeneratedOnesToo) {
    const auto spectrum = profiletest::FlatSpectrum("O 1s", 1);
    const char* names[] = {"O 1s", "o 1s", "12", "12", "5", "5", "Pk02", "", ""};
    for (const char* name : names) {
        const auto peak = profiletest::AreaPeak(spectrum.get(), 5, 40);
        com::check(peak->put_DisplayName(com::Bstr(name).get()));
    }
    const auto lined = profiletest::AreaPeak(spectrum.get(), 5, 40);
    com::check(lined->put_ChemicalID(com::Bstr("27").get()));
    const auto doc = profiletest::DocumentOf({spectrum});
    const auto generator = report(doc.get(), temp("Keys.xlsx"));
    ASSERT_EQ(generator->Tables().size(), 1u);
    const auto& table = generator->Tables()[0];
    ASSERT_EQ(table.count(), 10);
    // Pk08 is generated for the eighth row, Pk09 for the ninth: neither is taken. Pk02 is.
    const std::vector<std::string> keys{"O 1s", "o 1s2", "12",   "13",   "5",
                                        "52",   "Pk02",  "Pk08", "Pk09", ""};
    const std::string line27 =
        profilereport::CompTable::LineNameOf("27", profilereport::SharedLookup());
    EXPECT_NE(line27, "27");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string key = i + 1 < keys.size() ? keys[i] : line27;
        EXPECT_EQ(table.rowOfTag(key), static_cast<int>(i) + 1) << key;
        // A key written as a value is taken as typed: "12" becomes a number, shown as 12.
        EXPECT_EQ(generator->Book()
                      ->Worksheets("Composition Tables")
                      .Cells(table.startRow() + static_cast<int>(i), 1)
                      .Text(),
                  key);
    }
    EXPECT_EQ(profilereport::CompTable::LineNameOf("Au4f7", profilereport::SharedLookup()),
              "Au4f7");
    ASSERT_EQ(windows().shownLogs.size(), 1u);
    EXPECT_NE(windows().shownLogs[0].find("Done generating report"), std::string::npos);
}

// A generated key that equals a name met earlier in the table: the second peak of a table whose
// first is named "Pk02" gets "Pk3", and the report goes on to its end.
TEST_F(ModelTest, ADuplicateGeneratedKeyDoesNotEndTheReport) {
    const auto spectrum = profiletest::FlatSpectrum("C 1s", 1);
    const auto named = profiletest::AreaPeak(spectrum.get(), 5, 40);
    com::check(named->put_DisplayName(com::Bstr("Pk02").get()));
    profiletest::AreaPeak(spectrum.get(), 5, 40);
    const auto generator = report(profiletest::DocumentOf({spectrum}).get(), temp("Dup.xlsx"));
    ASSERT_EQ(generator->Tables().size(), 1u);
    EXPECT_EQ(generator->Tables()[0].rowOfTag("Pk02"), 1);
    EXPECT_EQ(generator->Tables()[0].rowOfTag("Pk3"), 2);
    ASSERT_EQ(windows().shownLogs.size(), 1u);
    EXPECT_EQ(windows().shownLogs[0].find("Error in Execute"), std::string::npos)
        << windows().shownLogs[0];
    EXPECT_NE(windows().shownLogs[0].find("Done generating report"), std::string::npos);
    EXPECT_EQ(generator->Book()->ChartSheetCount(), 3);
}

// The constants of the AdjCs formula: the source energy with two decimals, the exponent with one,
// without a digit before the point when the whole part is 0. An exponent with a second decimal is
// written rounded (the README says so).
TEST_F(ModelTest, TheFormulasConstantsHaveTheirFixedDecimals) {
    const struct {
        double value;
        const char* dec2;
        const char* dec1;
    } cases[] = {{1486.6, "1486.60", "1486.6"},
                 {0.6, ".60", ".6"},
                 {0.75, ".75", ".8"},
                 {0.7, ".70", ".7"},
                 {1.25, "1.25", "1.3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(profilereport::dec2(c.value), c.dec2) << c.value;
        EXPECT_EQ(profilereport::dec1(c.value), c.dec1) << c.value;
    }
}

TEST_F(ModelTest, OptionsComeFromTheSettingsAndAnInvalidRateKeepsTheDialogOpen) {
    {
        const profilereport::ChartOptionsForm fresh;
        EXPECT_EQ(fresh.etchRateText, "0.0");
        EXPECT_EQ(fresh.titleText, "");
        EXPECT_EQ(fresh.ChartAxisPref(), profilereport::DpDepth);
    }
    profilereport::ChartOptionsForm options;
    for (const char* invalid : {"-1", "abc", ""}) {
        options.etchRateText = invalid;
        boxes().push(ui::Answer::Ok);
        EXPECT_FALSE(options.QueryClose()) << invalid;
        ASSERT_FALSE(boxes().questions().empty());
        EXPECT_EQ(boxes().questions().back().text, "Invalid etch rate");
        EXPECT_EQ(boxes().questions().back().icon, ui::Icon::Exclamation);
    }
    EXPECT_EQ(profilereport::GetSetting("Parameters", "EtchRate", "none"), "none");
    options.etchRateText = "2.50";
    options.titleText = "Oxide";
    options.footerText = "kept";
    options.axis = profilereport::DpCycle;
    EXPECT_TRUE(options.QueryClose());
    EXPECT_EQ(options.EtchRate(), 2.5);
    EXPECT_EQ(profilereport::GetSetting("Parameters", "EtchRate", ""), "2.50");
    EXPECT_EQ(profilereport::GetSetting("Parameters", "ChartHorizAxisParam", ""), "2");
    const profilereport::ChartOptionsForm again;
    EXPECT_EQ(again.etchRateText, "2.50");
    EXPECT_EQ(again.titleText, "Oxide");
    EXPECT_EQ(again.footerText, "kept");
    EXPECT_EQ(again.ChartAxisPref(), profilereport::DpCycle);
    profilereport::SaveSetting("Parameters", "ChartHorizAxisParam", "x");
    EXPECT_EQ(profilereport::ChartOptionsForm().ChartAxisPref(), profilereport::DpDepth);
    profilereport::SaveSetting("Parameters", "ChartHorizAxisParam", "1");
    EXPECT_EQ(profilereport::ChartOptionsForm().ChartAxisPref(), profilereport::DpEtchTime);
}

TEST_F(ModelTest, TheSubHeaderMustBeTheFirstLineWithOneArgumentOfTheType) {
    using profilereport::FindSubSignature;
    const struct {
        const char* code;
        const char* type;
        const char* name;
    } cases[] = {
        {"Public Sub FormatChart(ch As Chart)\r\nEnd Sub\r\n", "Chart", "FormatChart"},
        {"  private sub myFmt ( c as chart )\r\n", "Chart", "myFmt"},
        {"  private sub myFmt ( c as chart )\n", "Chart", ""},
        {"' a comment\r\nSub FormatChart(ch As Chart)\r\n", "Chart", ""},
        {"Sub FormatChart(ch As Series)\r\n", "Chart", ""},
        {"Sub FormatChart(ch As Chart, x As Long)\r\n", "Chart", ""},
        {"\tFriend Sub S_1(sr as Series)\r\n", "Series", "S_1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSubSignature(c.code, c.type), c.name) << c.code;
    EXPECT_EQ(profilereport::ChartSubName(profilereport::DefaultChartCode()), "FormatChart");
    EXPECT_EQ(profilereport::SeriesSubName(profilereport::DefaultSeriesCode()), "FormatSeries");

    // An empty macro file gives the built-in text; one with text gives that text, kept as is.
    std::ofstream(profilereport::ChartFormatFile(), std::ios::binary) << "";
    EXPECT_EQ(profilereport::FormatCodeWindow(profilereport::FormatKind::Chart).getCode(),
              profilereport::DefaultChartCode());
    profilereport::FormatCodeWindow series(profilereport::FormatKind::Series);
    series.code = "Sub Mine(s As Series)\r\n";
    series.Save();
    EXPECT_EQ(profilereport::ReadFormatCode(profilereport::FormatKind::Series),
              "Sub Mine(s As Series)\r\n");
}

// Without a profile only the workbook's first sheet is made; two reports in one process share
// one log file, the window showing the second one's lines only.
TEST_F(ModelTest, ReportsWithoutAProfileShareOneLogFile) {
    const auto first = report(nullptr, temp("Empty.xlsx"));
    ASSERT_TRUE(first->Book());
    EXPECT_EQ(first->Book()->WorksheetCount(), 1);
    EXPECT_EQ(first->Book()->Worksheets(1).Name(), "Composition Tables");
    EXPECT_EQ(first->Book()->ChartSheetCount(), 0);
    EXPECT_EQ(first->SavedAs(), temp("Empty.xlsx"));
    boxes().pushFile(std::nullopt); // the second workbook is not saved
    profilereport::Generator second;
    second.Execute(nullptr);
    EXPECT_FALSE(second.SavedAs());
    ASSERT_EQ(windows().shownLogs.size(), 2u);
    const std::string expected = "Excel Launched.\r\nFound Scofield Lookup Component.\r\n"
                                 "Installed worksheet.\r\nCharts are formatted by the report "
                                 "generator; no macros are added to the workbook.\r\n";
    EXPECT_EQ(windows().shownLogs[0], expected);
    EXPECT_EQ(windows().shownLogs[1], expected + "The workbook was not saved.\r\n");
    EXPECT_EQ(opened, std::vector<fs::path>{temp("Empty.xlsx")});
    EXPECT_FALSE(fs::exists(folder() / "ReportGen.log")) << "written beside the generator";
    const std::string log = fileText(common::UserDataFolder() / "ReportGen.log");
    EXPECT_EQ(log.rfind("Log started at ", 0), 0u) << log;
    EXPECT_EQ(occurrences(log, "Log started at "), 1u);
    EXPECT_EQ(occurrences(log, "Excel Launched.\r\n"), 2u);
    EXPECT_EQ(windows().optionsShown, 2);
}

// The log is in the user's data folder, also when the generator's folder is not writable (here:
// one that is gone); a log file that cannot be made there is the one failure that reaches the
// caller.
TEST_F(ModelTest, TheLogGoesToTheUsersDataFolderWhenTheGeneratorsFolderIsNotWritable) {
    profilereport::SetReportFolder(folder() / "missing" / "folder");
    profilereport::SharedLog().AddLine("Excel Launched.");
    const fs::path log = common::UserDataFolder() / "ReportGen.log";
    EXPECT_EQ(profilereport::SharedLog().File(), log);
    EXPECT_NE(fileText(log).find("Excel Launched."), std::string::npos);
}

TEST_F(ModelTest, ALogFileThatCannotBeMadeReachesTheCaller) {
    profilereport::SetReportFolder(folder() / "missing" / "folder");
    fs::create_directories(common::UserDataFolder().parent_path());
    std::ofstream(common::UserDataFolder()) << "a file where the folder should be";
    profilereport::Generator generator;
    EXPECT_THROW(generator.Execute(nullptr), std::exception);
    EXPECT_TRUE(windows().shownLogs.empty());
}

// The generator's interface holds its members in the slot order early-bound clients rely on; the
// two formatting members refuse an object, as no chart of a report workbook reaches a client.
TEST_F(ModelTest, TheGeneratorsMembersStandInTheirSlotOrder) {
    const auto& members = _Generator::info().members;
    std::vector<std::pair<std::string, DISPID>> order;
    for (const com::DispMember& m : members)
        order.emplace_back(m.name, m.id);
    const std::vector<std::pair<std::string, DISPID>> expected{
        {"TestInject", 1}, {"Execute", 2}, {"DefaultFormatChart", 3}, {"DefaultFormatSeries", 4}};
    EXPECT_EQ(order, expected);
    const auto generator = com::ComObject<profilereport::TGeneratorImpl>::create();
    EXPECT_EQ(generator->DefaultFormatChart(nullptr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(generator->DefaultFormatSeries(generator.get()), DISP_E_TYPEMISMATCH);
    static_cast<void>(com::takeErrorInfo());
}

} // namespace
} // namespace reporttest
