// The report of a depth profile as an independent reader finds the workbook: one composition
// table per cycle whose formulas compute the viewer's atomic percentages, the three summary
// tables referring to those cells, and the three chart sheets over the summary ranges.
#include "analysis/demo/DemoDatabase.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/registry/TRegistry.h"
#include "profile/DpManager.h"
#include "profile/ProfileStore.h"
#include "profile/ServerCalls.h"
#include "profile/SpectrumUtilities.h"
#include "profile/tests/ProfileFixture.h"
#include "profile/tests/SyntheticProfile.h"
#include "profilereport/tests/ReportFixture.h"
#include "serialize/store/PropertyAccess.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace reporttest {
namespace {

using profilereport::ColHeaderTags;

// The checks count columns from 1: the composition tables span columns 1 to 11, A to K, and the
// summary's tags start at column 5, which is E.
std::string column(int col) {
    return sheet::ColumnLetters(col);
}

// A missing or unreadable number adds its own failure naming the key, then gives NAN. NAN equals
// nothing and is near nothing, so the comparison in the caller fails too, while the rest of the
// test still runs.
double numberFact(const Facts& facts, const std::string& key) {
    const auto it = facts.find(key);
    if (it == facts.end()) {
        ADD_FAILURE() << "no fact " << key;
        return NAN;
    }
    try {
        return std::stod(it->second);
    } catch (const std::exception&) {
        ADD_FAILURE() << key << " is no number: " << it->second;
        return NAN;
    }
}

// The placeholder keeps a missing fact apart from one with empty text, and lets a check demand
// that a cell is absent, as the summary check does for a tag a cycle lacks.
std::string fact(const Facts& facts, const std::string& key) {
    const auto it = facts.find(key);
    return it == facts.end() ? std::string("<none>") : it->second;
}

// Formulas are compared without regard to case through this. The cast to unsigned char is needed
// because std::tolower is undefined for negative values other than EOF, which a plain char can
// hold.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The viewer's atomic percent of every key in every cycle, keyed "<cycle>/<key>", the keys made
// as the report makes them (display names, repeated ones numbered).
std::map<std::string, double> viewerAtomPct(const profile::TDpManager& matrix,
                                            const std::vector<int32_t>& cycles) {
    std::map<std::string, double> pct;
    for (const int32_t cycle : cycles) {
        profile::TCompTable table;
        matrix.GetCompTable(cycle, table);
        EXPECT_TRUE(table.problems.empty());
        // Made anew for each cycle, so the numbering of repeated names starts again with every
        // table.
        std::map<std::string, int> seen;
        for (const auto& entry : table.entries) {
            std::string key = profile::readText(entry.peak.get(), &IPeak::get_DisplayName);
            // A new name starts at 0 in the map, so its first use counts 1 and keeps the bare
            // name. A second peak named O in the same cycle becomes O2, a third O3.
            if (const int n = ++seen[key]; n > 1)
                key += std::to_string(n);
            pct[std::to_string(cycle) + "/" + key] = entry.atomPct;
        }
    }
    return pct;
}

// Checks every composition table against the viewer and against its own formulas' references;
// the sheet rows of each table's peaks come from the generator.
void expectCompositionTables(const Facts& facts, const profilereport::Generator& generator,
                             const std::map<std::string, double>& viewer) {
    const std::string at = "Composition Tables!";
    for (const auto& table : generator.Tables()) {
        // With no peaks the last row would lie before the first and the ranges below would mean
        // nothing. The assertion leaves only this helper; the calling test goes on.
        ASSERT_GT(table.count(), 0);
        // The start row is that of the first peak, with the headers one row above and the title
        // two above. A table starting at row 3 with 4 peaks has its title in row 1, its headers in
        // row 2 and its last peak in row 6.
        const int first = table.startRow();
        const int last = first + table.count() - 1;
        EXPECT_EQ(fact(facts, "value " + at + "A" + std::to_string(first - 2)),
                  "Composition table for cycle " + std::to_string(table.Cycle()));
        for (int col = 1; col <= 11; ++col)
            EXPECT_EQ(fact(facts, "value " + at + column(col) + std::to_string(first - 1)),
                      ColHeaderTags().colTag(col));
        // The defined name covers the peak rows over all eleven columns, without title and
        // headers.
        EXPECT_EQ(fact(facts, "name " + table.definedName()), "'Composition Tables'!$A$" +
                                                                  std::to_string(first) + ":$K$" +
                                                                  std::to_string(last));
        double sum = 0;
        for (int row = first; row <= last; ++row) {
            const std::string r = std::to_string(row);
            const std::string key = fact(facts, "value " + at + "A" + r);
            EXPECT_EQ(lower(fact(facts, "formula " + at + "H" + r)),
                      lower("=F" + r + "/K" + r + "/J" + r));
            // The row's own H is a relative reference but the sum's range is absolute, so every
            // row of the table divides by the same total.
            EXPECT_EQ(lower(fact(facts, "formula " + at + "I" + r)),
                      lower("=100*H" + r + "/SUM($H$" + std::to_string(first) + ":$H$" +
                            std::to_string(last) + ")"));
            // Every peak here has the source energy 1486.6 and the exponent 0.6.
            EXPECT_EQ(fact(facts, "formula " + at + "K" + r),
                      "=G" + r + "*((1486.60-C" + r + ")/(1486.60-284.6))^.6");
            // This is the value the reader computed from the formula, not the one stored in the
            // file, so it tests the formula and the cells it refers to.
            const double pct = numberFact(facts, "value " + at + "I" + r);
            sum += pct;
            // The key in column A must match the viewer's numbered name, for example 2/O for the
            // peak O of cycle 2. The assertion after it keeps the end iterator from being
            // dereferenced.
            const auto expected = viewer.find(std::to_string(table.Cycle()) + "/" + key);
            ASSERT_NE(expected, viewer.end()) << key;
            // The tolerance is relative above one percent and absolute below: 5e-8 for a share of
            // 50, but 1e-9 for a share of 0.2.
            EXPECT_NEAR(pct, expected->second, 1e-9 * std::max(1.0, expected->second)) << key;
            // The layer's own result, as the file caches it for the spreadsheet program.
            EXPECT_NEAR(numberFact(facts, "cached " + at + "I" + r), pct, 1e-9 * 100) << key;
        }
        // Each share is divided by the sum over the same rows, so the shares must add up to 100
        // whatever the areas are. A range that left out a row would show here.
        EXPECT_NEAR(sum, 100, 1e-9);
    }
}

// The summary table of a column starts at that row: its header and, for every cycle and tag,
// a reference to the composition table's cell whose computed value the reader gives.
void expectSummaryTable(const Facts& facts, const profilereport::Generator& generator, int titleRow,
                        const std::string& what, int tableColumn) {
    const std::string at = "Summary!";
    EXPECT_EQ(fact(facts, "value " + at + "A" + std::to_string(titleRow)),
              "Summary Table for " + what);
    const auto& tags = generator.Tags();
    // The tags start at column E because A to D hold the table's name, the cycle, the etch time
    // and the depth.
    for (std::size_t k = 0; k < tags.size(); ++k)
        EXPECT_EQ(fact(facts, "value " + at + column(5 + static_cast<int>(k)) +
                                  std::to_string(titleRow + 1)),
                  tags.KeyAt(k));
    const auto& tables = generator.Tables();
    for (std::size_t t = 0; t < tables.size(); ++t) {
        // Title and header take two rows, so with the title in row 1 the first cycle stands in row
        // 3. The cycles follow in the order of the generator's tables.
        const std::string r = std::to_string(titleRow + 2 + static_cast<int>(t));
        EXPECT_EQ(fact(facts, "value " + at + "A" + r), tables[t].definedName());
        EXPECT_EQ(numberFact(facts, "value " + at + "B" + r), tables[t].Cycle());
        for (std::size_t k = 0; k < tags.size(); ++k) {
            const std::string cell = column(5 + static_cast<int>(k)) + r;
            // Rows within a table count from 1, and 0 means that this cycle has no peak of that
            // tag. Its cell must then be absent, not hold a zero.
            const int row = tables[t].rowOfTag(tags.KeyAt(k));
            if (row == 0) {
                EXPECT_EQ(fact(facts, "value " + at + cell), "<none>");
                continue;
            }
            // For the atomic percent in column I, the second peak of a table starting at row 3 is
            // in row 3 + 2 - 1, which gives $I$4.
            const std::string target =
                "$" + column(tableColumn) + "$" + std::to_string(tables[t].startRow() + row - 1);
            EXPECT_EQ(fact(facts, "formula " + at + cell), "='Composition Tables'!" + target);
            EXPECT_EQ(
                fact(facts, "value " + at + cell),
                fact(facts, "value Composition Tables!" + target.substr(1, 1) + target.substr(3)));
            // Both sides are compared as text, so the stored result must read exactly like the
            // computed one.
            EXPECT_EQ(fact(facts, "cached " + at + cell), fact(facts, "value " + at + cell));
        }
    }
    // With the title in row 1 and three tables the rows are 3 to 5, and 1 + 1 + 3 gives that last
    // row. With three tags the named range ends at column 4 + 3, which is G.
    const std::string lastRow = std::to_string(titleRow + 1 + static_cast<int>(tables.size()));
    EXPECT_EQ(fact(facts, "name Summary_" + what),
              "Summary!$A$" + std::to_string(titleRow + 2) + ":$" +
                  column(4 + static_cast<int>(tags.size())) + "$" + lastRow);
}

// The chart of a summary table: one series per tag over the table's rows, coloured in turn.
void expectChart(const Facts& facts, const profilereport::Generator& generator,
                 const std::string& sheetName, int titleRow, const std::string& xColumn,
                 const std::string& xTitle, const std::string& chartTitle) {
    const std::string where = "chart " + sheetName;
    const auto& tags = generator.Tags();
    // The series must cover the same rows as the summary table of that title row, without title
    // and header: rows 3 to 5 for title row 1 and three cycles.
    const std::string first = std::to_string(titleRow + 2);
    const std::string last =
        std::to_string(titleRow + 1 + static_cast<int>(generator.Tables().size()));
    EXPECT_EQ(fact(facts, where + ".type"), "scatterChart");
    EXPECT_EQ(fact(facts, where + ".title"), chartTitle);
    EXPECT_EQ(fact(facts, where + ".x.title"), xTitle);
    EXPECT_EQ(fact(facts, where + ".y.title"), sheetName);
    EXPECT_EQ(fact(facts, where + ".y.gridlines"), "sysDot");
    EXPECT_EQ(fact(facts, where + ".series"), std::to_string(tags.size()));
    // Only the first four series are compared with their ranges and colours; of further ones only
    // the number is checked above.
    const char* colors[] = {"FF0000", "0000FF", "00FF00", "FF00FF"};
    for (std::size_t k = 0; k < tags.size() && k < 4; ++k) {
        const std::string y = column(5 + static_cast<int>(k));
        // The reader joins name, x range, y range and colour. A first tag O over rows 3 to 5
        // against depth reads O | Summary!$D$3:$D$5 | Summary!$E$3:$E$5 | FF0000.
        EXPECT_EQ(fact(facts, where + ".series" + std::to_string(k + 1)),
                  tags.KeyAt(k) + " | Summary!$" + xColumn + "$" + first + ":$" + xColumn + "$" +
                      last + " | Summary!$" + y + "$" + first + ":$" + y + "$" + last + " | " +
                      colors[k]);
    }
}

// The tests here need the independent reader, so they are skipped where Python lacks its module.
// Skipping in SetUp keeps the test body from running, and the base fixture does its own
// preparation in its constructor, so this override replaces none of it.
class ReportOfProfiles : public ReportTest {
protected:
    void SetUp() override {
        if (!testsupport::PythonHasModule("openpyxl"))
            GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    }
};

// Checks the numbers in two steps: the workbook against the viewer within rounding, then the
// viewer against the areas the synthetic spectra were made with.
TEST_F(ReportOfProfiles, KnownTruthGivesTheViewersAtomicPercentInEveryTable) {
    using namespace profiletest;
    // The report binds its own profile object to this same document, so the fits and etch times
    // must be set through the spectra before report() runs.
    const auto doc = TruthDocument();
    profile::TDpManager matrix;
    matrix.Bind(doc.get());
    std::vector<int32_t> cycles;
    for (LONG cycle = 1; cycle <= Cycles; ++cycle) {
        cycles.push_back(cycle);
        for (const TruthRegion& region : TruthRegions()) {
            const auto spectrum = matrix.GetSpectrum(region.name, cycle);
            HandFit(spectrum.get(), region);
            // A minute of etching a cycle, as a time of days.
            const auto properties =
                profile::readObject(spectrum.get(), &ISpectrumDataset::get_Properties);
            // Cycle 1 gets 0 and cycle 3 gets 120 / 86400 of a day, which the summary must show as
            // 120 seconds.
            ASSERT_TRUE(
                PropertyAccess::SetProperty(properties.get(), com::Variant("EtchTime"),
                                            com::Variant(DATE(60.0 * (cycle - 1) / 86400))));
        }
    }
    // Set before report() because the generator asks for its options while it executes. The rate
    // must come back as the factor in the depth formulas, and the depth axis selects column D for
    // the charts.
    windows().setOptions = [](profilereport::ChartOptionsForm& options) {
        options.etchRateText = "2.5";
        options.titleText = "Thinning oxide";
        options.axis = profilereport::DpDepth;
    };
    const fs::path file = temp("Truth report.xlsx");
    const auto generator = report(doc.get(), file);
    // Without a saved file there is nothing for the reader to open, so the test stops here.
    ASSERT_EQ(generator->SavedAs(), file);
    EXPECT_EQ(opened, std::vector<fs::path>{file});
    ASSERT_EQ(windows().shownLogs.size(), 1u);
    EXPECT_NE(windows().shownLogs[0].find("Done generating report"), std::string::npos)
        << windows().shownLogs[0];
    ASSERT_EQ(generator->Tables().size(), static_cast<std::size_t>(Cycles));
    ASSERT_EQ(generator->Tags().size(), 3u); // Si, SiO2, O

    const auto facts = ReadWorkbook(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(fact(*facts, "sheets"), "Atom%,Area,Binding Energy,Summary,Composition Tables");
    const auto viewer = viewerAtomPct(matrix, cycles);
    expectCompositionTables(*facts, *generator, viewer);

    // Binding energy at row 1, area after one empty row, atomic percent after another.
    const int tables = static_cast<int>(Cycles);
    // Each summary table takes a title, a header and a row per cycle, then one empty row. With
    // four cycles the titles stand in rows 1, 8 and 15.
    const int areaRow = 3 + tables + 1;
    const int atomRow = areaRow + 2 + tables + 1;
    expectSummaryTable(*facts, *generator, 1, "BindingEnergy", ColHeaderTags::Be);
    expectSummaryTable(*facts, *generator, areaRow, "Area", ColHeaderTags::Area);
    expectSummaryTable(*facts, *generator, atomRow, "AtomPct", ColHeaderTags::AtomPct);
    for (LONG cycle = 1; cycle <= Cycles; ++cycle) {
        // Cycles count from 1, so cycle 1 is two rows below the title. The time is in seconds and
        // the rate per minute: cycle 3 has 120 in C and 2.5 * 120 / 60 = 5 in D.
        const std::string r = std::to_string(atomRow + 1 + cycle);
        EXPECT_EQ(fact(*facts, "formula Summary!D" + r), "=2.5 * C" + r + "/60");
        EXPECT_EQ(numberFact(*facts, "value Summary!C" + r), 60.0 * (cycle - 1));
        EXPECT_NEAR(numberFact(*facts, "value Summary!D" + r), 2.5 * (cycle - 1), 1e-12);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(numberFact(*facts, "value Summary!" + column(5 + static_cast<int>(k)) + r),
                        viewer.at(std::to_string(cycle) + "/" + generator->Tags().KeyAt(k)), 1e-9);
    }
    // The truth: each line's share of the relative areas, as the line's true area gives it.
    for (LONG cycle = 1; cycle <= Cycles; ++cycle) {
        // The total runs over the lines of all regions of one cycle, as the percentages do.
        std::map<std::string, double> rel;
        double total = 0;
        for (const TruthRegion& region : TruthRegions()) {
            const auto spectrum = matrix.GetSpectrum(region.name, cycle);
            const auto group = Group(spectrum.get(), 1);
            const FitRegion r = regionOf(region);
            for (LONG p = 1; p <= static_cast<LONG>(region.lines.size()); ++p) {
                // Peaks of the group count from 1 and the lines from 0, so peak p belongs to line
                // p - 1. Its cross section is used for that line's true area.
                const TruthLine& line = region.lines[static_cast<std::size_t>(p - 1)];
                // Dividing by the scans does not change the shares, since every line is divided by
                // the same number. Values of 2, 1 and 1 would give 50, 25 and 25 percent.
                const double value = TruthArea(region, line, cycle, r.high, r.low) /
                                     profile::AdjustedCrossSection(PeakOf(group.get(), p).get()) /
                                     Scans;
                rel[line.name] = value;
                total += value;
            }
        }
        // One percentage point is allowed here, against 1e-9 above, because this compares with the
        // true areas and not with another computation over the same peaks.
        for (const auto& [name, value] : rel)
            EXPECT_NEAR(viewer.at(std::to_string(cycle) + "/" + name), 100 * value / total, 1.0)
                << name << " cycle " << cycle;
    }
    // Each chart takes the title row of its own summary table; a wrong row would check it against
    // another quantity's ranges.
    expectChart(*facts, *generator, "Binding Energy", 1, "D", "Depth (nm)", "Thinning oxide");
    expectChart(*facts, *generator, "Area", areaRow, "D", "Depth (nm)", "Thinning oxide");
    expectChart(*facts, *generator, "Atom%", atomRow, "D", "Depth (nm)", "Thinning oxide");
}

// The same checks on a profile loaded from a database, with an empty chart title and the etch time
// as the horizontal axis.
TEST_F(ReportOfProfiles, TheDemonstrationsDepthProfileByEtchTime) {
    const fs::path database = temp(analysis::demo::DatabaseName);
    analysis::demo::WriteDemoDatabase(database, testsupport::binDir() / "VezoTemplate.mdb");
    const auto unit = profile::ResolveUnit(database.string(), profile::UnitKind::Raw, 3);
    const auto doc = profile::LoadFromMdb(database.string(), unit.get());
    profile::TDpManager matrix;
    matrix.Bind(doc.get());
    // Each spectrum quantified over its whole region, named after its element and given its line.
    const std::set<int32_t> numbers = matrix.GetCycleNumbers();
    const std::vector<int32_t> cycles(numbers.begin(), numbers.end());
    for (const std::string& name : matrix.ElemNames()) {
        const profile::TDpManager::cycle_map* spectra = nullptr;
        matrix.GetCycles(name, &spectra);
        ASSERT_TRUE(spectra);
        for (const auto& [cycle, spectrum] : *spectra) {
            // Points are indexed from 0, so the peak's range ends at points - 1.
            const LONG points = profile::read(spectrum.get(), &ISpectrumDataset::get_Npts);
            const auto peak = profiletest::AreaPeak(spectrum.get(), 0, points - 1);
            com::check(peak->put_DisplayName(com::Bstr(name).get()));
            // The check of the K formulas expects exactly this energy and exponent in every row,
            // so both must be set on each peak.
            com::check(peak->put_SrcEnergy(1486.6));
            com::check(peak->put_SensFactorExp(0.6));
            profile::AssignLine(peak.get(), name, profile::GetSharedLookup());
        }
    }
    // Guards the loops below, which would check nothing in an empty profile.
    ASSERT_GE(cycles.size(), 3u);
    windows().setOptions = [](profilereport::ChartOptionsForm& options) {
        // An empty title must arrive as an empty title fact; a missing one would read as the
        // placeholder and fail.
        options.titleText.clear();
        options.axis = profilereport::DpEtchTime;
    };
    const fs::path file = temp("Demo report.xlsx");
    const auto generator = report(doc.get(), file);
    ASSERT_EQ(generator->SavedAs(), file);
    ASSERT_EQ(generator->Tables().size(), cycles.size());
    const auto facts = ReadWorkbook(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(fact(*facts, "sheets"), "Atom%,Area,Binding Energy,Summary,Composition Tables");
    expectCompositionTables(*facts, *generator, viewerAtomPct(matrix, cycles));
    const int tables = static_cast<int>(cycles.size());
    // The same row layout as in the test above: title, header, one row per cycle and an empty row
    // between tables.
    const int areaRow = 3 + tables + 1;
    const int atomRow = areaRow + 2 + tables + 1;
    expectSummaryTable(*facts, *generator, atomRow, "AtomPct", ColHeaderTags::AtomPct);
    // The etch time of each cycle in whole seconds: 30 s an etch cycle in the demonstration.
    for (int t = 0; t < tables; ++t)
        EXPECT_EQ(numberFact(*facts, "value Summary!C" + std::to_string(atomRow + 2 + t)),
                  30.0 * (generator->Tables()[static_cast<std::size_t>(t)].Cycle() - 1));
    // The etch time stands in column C, so this axis needs no etch rate.
    expectChart(*facts, *generator, "Atom%", atomRow, "C", "Etch Time (s)", "");
    EXPECT_EQ(fact(*facts, "chart Area.x.title"), "Etch Time (s)");
}

// The user's macro files are not run, no macro goes into the workbook and the spreadsheet
// program's security values stay as they are: the charts get the formatting the generator
// applies itself.
TEST_F(ReportOfProfiles, NoMacroIsRunOrAddedAndNoSecurityIsLowered) {
    const std::string key = "Software\\Microsoft\\Office\\11.0\\Excel\\Security";
    {
        // Known values are written first so that a change by the generator would show. The block
        // ends this registry object before the report runs, and the check afterwards reads through
        // a new one.
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(key, true));
        registry.WriteInteger("Level", 3);
        registry.WriteInteger("AccessVBOM", 0);
    }
    // Both macro files would create this file if their code were run, so its absence shows that
    // neither was.
    const fs::path marker = temp("macro ran");
    const std::string body = "    Shell \"touch '" + marker.string() + "'\"\r\nEnd Sub\r\n";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the generator starts. It lies in the folder the fixture set as the generator's own.
    std::ofstream(folder() / "ChartFmt.txt", std::ios::binary)
        << "Public Sub FormatChart(ch As Chart)\r\n" + body;
    std::ofstream(folder() / "SeriesFmt.txt", std::ios::binary)
        << "Public Sub FormatSeries(sr As Series)\r\n" + body;
    const auto spectrum = profiletest::FlatSpectrum("C 1s", 1);
    // The peak gets no display name here; the chart's series is expected under Pk01 at the end.
    profiletest::AreaPeak(spectrum.get(), 5, 40);
    const auto doc = profiletest::DocumentOf({spectrum});
    const fs::path file = temp("Report.xlsx");
    const auto generator = report(doc.get(), file);
    EXPECT_FALSE(generator->TestInject());

    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly(key));
    EXPECT_EQ(registry.ReadInteger("Level"), 3);
    EXPECT_EQ(registry.ReadInteger("AccessVBOM"), 0);
    EXPECT_FALSE(fs::exists(marker));
    // A workbook is a zip archive, which stores the names of its parts uncompressed, so a macro
    // part would show in the raw bytes.
    EXPECT_EQ(fileText(file).find("vbaProject"), std::string::npos);
    ASSERT_EQ(windows().shownLogs.size(), 1u);
    const std::string& log = windows().shownLogs[0];
    EXPECT_NE(log.find("no macros are added to the workbook"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    const auto facts = ReadWorkbook(file);
    ASSERT_TRUE(facts);
    // The dotted gridlines show that the charts were still formatted although the macro files were
    // left alone.
    EXPECT_EQ(fact(*facts, "chart Atom%.y.gridlines"), "sysDot");
    EXPECT_EQ(fact(*facts, "chart Atom%.series1").substr(0, 4), "Pk01");
}

} // namespace
} // namespace reporttest
