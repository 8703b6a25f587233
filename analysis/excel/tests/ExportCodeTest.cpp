// The Excel export of a document of the reduction server (two spectra; an area-only and a fitted
// group on the first) read back from the saved file by openpyxl: header rows, channels from the
// highest energy down, the group blocks, the names and the chart; hidden spectra, failing groups
// and spectra; the channel and etch times; and the fakedata file.
#include "analysis/excel/ExportCode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"
#include "platform/excel/tests/WorkbookFacts.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Conversions.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>

namespace {

template <typename I> com::ComPtr<I> make(const char* progId) {
    return com::createInstance<I>(std::string(progId));
}

struct Line {
    double be;
    double height;
    double fwhm;
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::vector<double> numbersOf(const VARIANT& v) {
    const auto vector = com::vectorOf(v);
    EXPECT_TRUE(vector);
    std::vector<double> values;
    for (std::size_t n = 0; vector && n < vector->count; ++n) {
        const LONG index = vector->lowerBound + static_cast<LONG>(n);
        com::Variant element;
        element.vt = vector->type;
        com::check(SafeArrayGetElement(vector->array, &index, &element.lVal));
        values.push_back(vb::CDbl(element));
    }
    return values;
}

template <typename I> std::vector<double> numbersOf(I* object, HRESULT (I::*get)(VARIANT*)) {
    com::Variant value;
    com::check((object->*get)(&value));
    return numbersOf(value);
}

class ExportCodeTest : public ::testing::Test {
protected:
    ExportCodeTest() {
        const auto bin = testsupport::binDir();
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        m_engine = make<IDataReductionEngine>("MirlReduce.DataReductionEngine");
        m_doc = make<IEDoc>("MirlReduce.EDoc");
        com::check(m_doc->put_DocPath(com::Bstr("/data/Demo.mdb").get()));
        com::check(m_doc->put_DocName(com::Bstr("Surface oxide").get()));
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted()) {
            ADD_FAILURE() << "unexpected box: " << q.text;
        }
    }

    // Counts on a baseline of 400, channel 0 at the highest energy.
    com::ComPtr<ISpectrumDataset> addSpectrum(const char* name, double lowBe, LONG points,
                                              const std::vector<Line>& lines) {
        com::SafeArray array(VT_I4, 0, static_cast<ULONG>(points));
        for (LONG i = 0; i < points; ++i) {
            const double be = lowBe + (points - 1 - i) * Step;
            double value = 400;
            for (const Line& line : lines) {
                const double x = (be - line.be) / (line.fwhm / 2);
                value += line.height * std::exp(-std::log(2.0) * x * x);
            }
            const LONG count = std::lround(value);
            com::check(SafeArrayPutElement(array.get(), &i, &count));
        }
        SAFEARRAY* data = array.get();
        com::ComPtr<ISpectrumDataset> s;
        com::check(m_engine->CreateSpectrumDataset(lowBe, Step, points, 3, 100, 2,
                                                   com::Bstr("Test").get(), &data, s.put()));
        com::check(s->put_Name(com::Bstr(name).get()));
        com::check(s->put_ProjectName(com::Bstr("Demo").get()));
        com::check(s->put_ExperimentName(com::Bstr("Oxide").get()));
        com::check(s->put_Comment(com::Bstr("Sputtered").get()));
        com::check(s->put_SpotSize(4));
        com::check(s->put_SensFactorExp(0.6));
        com::check(s->put_Visible(VARIANT_TRUE));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(m_doc->get_Datasets(datasets.put()));
        com::check(datasets->Add(s.get()));
        return s;
    }

    // The lines fitted on a Shirley background over the whole spectrum.
    com::ComPtr<ICompositionGroup> fit(ISpectrumDataset& s, LONG points,
                                       const std::vector<Line>& lines) {
        const auto found = make<IPeakDescriptorCollection>("MirlReduce.PeakDescriptorCollection");
        for (const Line& line : lines) {
            LONG top = 0;
            com::check(s.IndexofBE(line.be, &top));
            const auto descriptor = make<IPeakDescriptor>("MirlReduce.PeakDescriptor");
            com::check(descriptor->put_Mean(line.be));
            com::check(descriptor->put_Fwhm(line.fwhm));
            com::check(descriptor->put_Height(line.height));
            com::check(descriptor->put_HighIndex(8));
            com::check(descriptor->put_LowIndex(points - 9));
            com::check(descriptor->put_IndexofMaximum(top));
            com::check(descriptor->put_BackgroundType(BckShirley));
            com::check(found->Add(descriptor.get()));
        }
        com::ComPtr<ICompositionGroup> group;
        com::check(s.PeakFitFromDescriptors(found.get(), group.put()));
        return group;
    }

    com::ComPtr<ICompositionGroup> group(ISpectrumDataset& s, LONG r) {
        com::ComPtr<ICompositionGroupCollection> groups;
        com::check(s.get_CompositionGroups(groups.put()));
        com::ComPtr<ICompositionGroup> g;
        com::check(groups->get_Item(com::Variant(r), g.put()));
        return g;
    }

    com::ComPtr<IPeak> peak(ICompositionGroup& g, LONG i) {
        com::ComPtr<IPeakList> peaks;
        com::check(g.get_Peaks(peaks.put()));
        com::ComPtr<IPeak> p;
        com::check(peaks->get_Item(i, p.put()));
        return p;
    }

    static void setEtchTime(ISpectrumDataset& s, double date) {
        com::ComPtr<IPropertyList> properties;
        com::check(s.get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr("EtchTime").get(), com::Variant(DATE(date))));
    }

    static constexpr double Step = 0.1;
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    com::ComPtr<IDataReductionEngine> m_engine;
    com::ComPtr<IEDoc> m_doc;
};

TEST_F(ExportCodeTest, TheWorkbookHoldsEverySpectrumWithItsGroupsNamesAndChart) {
    if (!exceltest::CanReadWorkbooks()) {
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    }
    const std::vector<Line> lines{{284.8, 3000, 1.2}, {286.3, 900, 1.3}, {288.9, 500, 1.4}};
    const auto c1s = addSpectrum("C1s", 279.95, 201, lines);
    com::check(c1s->put_Cycle(1)); // no group of regions: the title keeps no cycle
    LONG peakAt = 0;
    com::check(c1s->IndexofBE(284.8, &peakAt));
    com::ComPtr<IPeak> areaPeak;
    com::check(c1s->AddAreaPeak(peakAt + 20, peakAt, peakAt - 20, 1, BckLinear, VARIANT_FALSE,
                                areaPeak.put()));
    fit(*c1s, 201, lines);
    const auto fitted = group(*c1s, 2);
    VARIANT_BOOL wasFitted = VARIANT_FALSE;
    com::check(fitted->get_WasFitted(&wasFitted));
    ASSERT_NE(wasFitted, VARIANT_FALSE);
    com::check(peak(*fitted, 1)->put_DisplayName(com::Bstr("C-C").get()));
    com::check(peak(*fitted, 2)->put_DisplayName(com::Bstr("").get()));
    com::check(peak(*fitted, 2)->put_ChemicalID(com::Bstr("CO3").get()));
    com::check(peak(*fitted, 3)->put_DisplayName(com::Bstr("").get()));
    com::check(peak(*fitted, 3)->put_ChemicalID(com::Bstr("").get()));

    const auto second = addSpectrum("", 279.95, 205, {{285, 1000, 1.5}});
    com::check(second->put_GroupID(3));
    com::check(second->put_Cycle(4));
    com::check(second->put_IsScanned(VARIANT_TRUE));
    com::check(second->put_DetWidth(10));
    setEtchTime(*second, 2.0 / (24 * 60));

    testsupport::TempDir dir;
    const auto path = dir / "Export.xlsx";
    m_boxes->pushFile(path.string());
    EXPECT_TRUE(ExportCode::ExportToExcel(m_doc.get(), true));
    ASSERT_EQ(m_boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(m_boxes->fileQuestions()[0].fileName, "Surface oxide.xlsx");
    const auto facts = exceltest::WorkbookFacts(path);
    ASSERT_TRUE(facts);

    std::vector<std::string> expected{
        "sheets = Sheet3,Sheet2,Sheet1",
        "value Sheet2!A1 = C1s",
        "value Sheet2!B1 = Spectrum exported from /data/Demo.mdb",
        "value Sheet2!A2 = Project:",
        "value Sheet2!B2 = Demo",
        "value Sheet2!A3 = Exp Name:",
        "value Sheet2!B3 = Oxide",
        "value Sheet2!A4 = Desc",
        "value Sheet2!B4 = Sputtered",
        "value Sheet2!A5 = Nbr Scans",
        "value Sheet2!B5 = 3",
        "value Sheet2!A6 = Time/Ch",
        "value Sheet2!B6 = 0.1",
        "value Sheet2!F2 = Res Nbr",
        "value Sheet2!G2 = 2",
        "value Sheet2!F3 = Spot Nbr",
        "value Sheet2!G3 = 4",
        "value Sheet2!F4 = Sen'y Exp",
        "value Sheet2!G4 = 0.6",
        "value Sheet2!F5 = Etch Time",
        "value Sheet2!G5 = 0",
        "value Sheet2!F6 = Cycle",
        "value Sheet2!G6 = 1",
        "value Sheet2!A8 = B. E.",
        "value Sheet2!B8 = Counts",
        "name Spectrum1_BE = Sheet2!$A$9:$A$209",
        "name Spectrum1_Counts = Sheet2!$B$9:$B$209",
        "value Sheet2!C8 = AreaPeak1_BE",
        "value Sheet2!D8 = AreaPeak1_Count",
        "value Sheet2!E8 = PkGrp2_BE",
        "value Sheet2!F8 = PkGrp2_Count",
        "value Sheet2!G8 = C-C",
        "value Sheet2!H8 = CO3",
        "value Sheet2!I8 = Peak3",
        "value Sheet2!J8 = PkFitEnv2",
        "chart Sheet2#1.type = scatterChart lineMarker",
        "chart Sheet2#1.legend = none",
        "chart Sheet2#1.series1 = Spectrum | Sheet2!$A$9:$A$209 | Sheet2!$B$9:$B$209 | 000000",
        "chart Sheet2#1.x.orientation = maxMin",
        "chart Sheet2#1.y.crosses = min",
        "chart Sheet2#1.x.min = 279",
        "chart Sheet2#1.x.max = 299",
        "chart Sheet2#1.x.title = Binding Energy (eV)",
        "chart Sheet2#1.y.title = Counts",
        "value Sheet3!A1 = Spectrum 2/cycle4",
        "value Sheet3!B6 = 10",
        "value Sheet3!G5 = 120",
        "value Sheet3!G6 = 4",
        "name Spectrum2_BE = Sheet3!$A$9:$A$213",
        "chart Sheet3#1.x.max = 300",
        "chart Sheet3#1.series1 = Spectrum | Sheet3!$A$9:$A$213 | Sheet3!$B$9:$B$213 | 000000",
    };
    // The channels from the highest binding energy down.
    for (const LONG k : {0, 100, 200}) {
        double be = 0;
        com::check(c1s->BEofIndex(k, &be));
        LONG count = 0;
        com::check(c1s->get_DPoint(k, &count));
        const std::string row = std::to_string(9 + k);
        expected.push_back("value Sheet2!A" + row + " = " + number(be));
        expected.push_back("value Sheet2!B" + row + " = " + number(count));
    }
    // The blocks: the area group's two columns, then the fitted group's five.
    const auto area = group(*c1s, 1);
    const auto areaBe = numbersOf(area.get(), &ICompositionGroup::get_BackgroundXValues);
    const auto areaBg = numbersOf(area.get(), &ICompositionGroup::get_BackgroundYValues);
    const std::string areaEnd = std::to_string(8 + areaBe.size());
    expected.push_back("value Sheet2!C9 = " + number(areaBe.front()));
    expected.push_back("value Sheet2!D" + areaEnd + " = " + number(areaBg.back()));
    expected.push_back("name Sheet2_Bckg1_BE = Sheet2!$C$9:$C$" + areaEnd);
    expected.push_back("name Sheet2_Bckg1_Counts = Sheet2!$D$9:$D$" + areaEnd);
    expected.push_back("chart Sheet2#1.series2 = Bckg1 | Sheet2!$C$9:$C$" + areaEnd +
                       " | Sheet2!$D$9:$D$" + areaEnd + " | FFFFFF");
    const auto fitBg = numbersOf(fitted.get(), &ICompositionGroup::get_BackgroundYValues);
    const auto composite = numbersOf(fitted.get(), &ICompositionGroup::get_CompositeArray);
    const std::string end = std::to_string(8 + fitBg.size());
    const std::string xs = "Sheet2!$E$9:$E$" + end;
    expected.push_back("name Sheet2_Bckg2_BE = " + xs);
    expected.push_back("chart Sheet2#1.series3 = Bckg2 | " + xs + " | Sheet2!$F$9:$F$" + end +
                       " | FFFFFF");
    for (int i = 1; i <= 3; ++i) {
        const auto envelope = numbersOf(peak(*fitted, i).get(), &IPeak::get_EnvelopeArray);
        const char column = static_cast<char>('F' + i);
        const std::string name = "Sheet2_Pk" + std::to_string(i) + "_col" + std::to_string(6 + i);
        const std::string ys = std::string("Sheet2!$") + column + "$9:$" + column + "$" + end;
        expected.push_back(std::string("value Sheet2!") + column +
                           "10 = " + number(envelope[1] + fitBg[1]));
        expected.push_back("name " + name + " = " + ys);
        expected.push_back("chart Sheet2#1.series" + std::to_string(3 + i) + " = " + name + " | " +
                           xs + " | " + ys + " | 0000FF");
    }
    expected.push_back("value Sheet2!J9 = " + number(composite.front()));
    expected.push_back("name Sheet2_PkFitEnv2 = Sheet2!$J$9:$J$" + end);
    expected.push_back("chart Sheet2#1.series7 = PkFitEnv2 | " + xs + " | Sheet2!$J$9:$J$" + end +
                       " | FF00FF");
    for (const std::string& fact : expected) {
        EXPECT_TRUE(facts->contains(fact)) << fact;
    }
    for (const char* absent : {"value Sheet2!A210 = ", "value Sheet2!K8 = ",
                               "chart Sheet2#1.series8 = ", "chart Sheet3#1.series2 = "}) {
        const auto it = facts->lower_bound(absent);
        EXPECT_TRUE(it == facts->end() || it->rfind(absent, 0) != 0) << *it;
    }
}

TEST_F(ExportCodeTest, HiddenSpectraAndFailuresAreHandledAsTheCommandExpects) {
    const auto hidden = addSpectrum("Hidden", 280, 21, {});
    com::check(hidden->put_Visible(VARIANT_FALSE));
    const auto shown = addSpectrum("O1s", 528, 31, {{531, 500, 1.5}});
    // A group without an interval fails at its background: the spectrum's later groups are
    // skipped, its chart is still placed.
    const auto empty = make<ICompositionGroup>("MirlReduce.CompositionGroup");
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(shown->get_CompositionGroups(groups.put()));
    com::check(groups->Add(empty.get()));
    com::ComPtr<IPeak> areaPeak;
    com::check(shown->AddAreaPeak(25, 15, 5, 1, BckLinear, VARIANT_FALSE, areaPeak.put()));
    // A spectrum whose etch time is no date ends the export.
    const auto unreadable = addSpectrum("", 280, 11, {});
    com::ComPtr<IPropertyList> properties;
    com::check(unreadable->get_Properties(properties.put()));
    com::check(properties->Add(com::Bstr("EtchTime").get(), com::Variant("soon")));
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);

    excel::Application app;
    EXPECT_FALSE(ExportCode::ExportToExcel(m_doc.get(), false, app));

    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "TCompositionGroupImpl::get_BackgroundXValues not initialized");
    EXPECT_EQ(questions[1].text, "error 13: Type mismatch");
    EXPECT_TRUE(m_boxes->fileQuestions().empty()); // Excel is not shown after a failure

    ASSERT_EQ(app.WorkbookCount(), 1);
    const excel::Workbook book = app.Workbooks(1);
    const excel::Worksheet first = book.Worksheets("Sheet2");
    EXPECT_EQ(first.Cells(1, 1).Text(), "O1s");
    EXPECT_EQ(book.NameRefersTo("Spectrum1_BE"), "=Sheet2!$A$9:$A$39");
    EXPECT_EQ(first.Cells(8, 3).Text(), "");
    ASSERT_EQ(first.ChartCount(), 1);
    EXPECT_EQ(first.ChartAt(1).SeriesCount(), 1);
    // The failing spectrum's sheet holds what was written before the failure.
    EXPECT_EQ(book.Worksheets("Sheet3").Cells(1, 1).Text(), "Spectrum 2");
    EXPECT_EQ(book.Worksheets("Sheet3").Cells(5, 6).Text(), "Etch Time");
    EXPECT_EQ(book.Worksheets("Sheet3").Cells(5, 7).Text(), "");
}

TEST(ExportTimes, TimePerChannelAndEtchTime) {
    testsupport::ScopedRegistry registry;
    const auto bin = testsupport::binDir();
    ASSERT_EQ(
        std::system(
            ((bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string()).c_str()),
        0);
    struct Case {
        bool scanned;
        LONG dwellMs;
        double detWidth;
        double step;
        std::optional<double> etchTime;
        double timePerChannel;
        const char* etchText;
    };
    const Case cases[] = {
        {true, 100, 10, 0.5, std::nullopt, 2.0, "0"},
        {false, 250, 10, 0.5, 2.0 / (24 * 60), 0.25, "120"},
        {false, 40, 0, 1, 45000.5, 0.04, "43200"},
        {true, 50, 4, 0.25, 1.0 / 24 + 1.0 / 86400, 0.8, "3601"},
    };
    for (const Case& c : cases) {
        const auto s = make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        com::check(s->put_IsScanned(toVariantBool(c.scanned)));
        com::check(s->put_DwellMs(c.dwellMs));
        com::check(s->put_DetWidth(c.detWidth));
        com::check(s->put_DBe(c.step));
        if (c.etchTime) {
            com::ComPtr<IPropertyList> properties;
            com::check(s->get_Properties(properties.put()));
            com::check(
                properties->Add(com::Bstr("etchtime").get(), com::Variant(DATE(*c.etchTime))));
        }
        EXPECT_DOUBLE_EQ(ExportCode::TimePerChannel(s.get()), c.timePerChannel) << c.etchText;
        EXPECT_EQ(ExportCode::EtchTimeText(s.get()), c.etchText);
    }
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(ExportCodeTest, FakedataWritesTheFirstSpectrumAndKeepsEarlierFiles) {
    testsupport::TempDir dir;
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(ExportCode::WriteFakedataFile(m_doc.get(), dir.path()));
    EXPECT_FALSE(ExportCode::WriteFakedataFile(nullptr, dir.path()));
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].text, "You must have a current spectrum in the graph window to perform "
                                 "this operation.  Action aborted!");
    EXPECT_EQ(questions[1].buttons, ui::Buttons::Ok);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    const auto first = addSpectrum("C1s", 279.95, 4, {{280.1, 100, 0.2}});
    com::check(first->put_Visible(VARIANT_FALSE));
    addSpectrum("O1s", 528, 3, {});
    std::string counts;
    for (LONG k = 3; k >= 0; --k) {
        LONG count = 0;
        com::check(first->get_DPoint(k, &count));
        counts += std::to_string(count) + "\r\n";
    }
    const std::string expected =
        "lowbe=279.95\r\nww=0.4\r\nnpts=4\r\ndynamic=true\r\ndata=\r\n" + counts;
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(ExportCode::WriteFakedataFile(m_doc.get(), dir.path()));
    }
    EXPECT_EQ(contents(dir / "fakedata.txt"), expected);
    EXPECT_EQ(contents(dir / "fakedata.txt.1"), expected);
    EXPECT_EQ(contents(dir / "fakedata.txt.2"), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "fakedata.txt.3"));

    // A folder that cannot be written ends the export without a message.
    EXPECT_FALSE(ExportCode::WriteFakedataFile(m_doc.get(), dir / "missing"));
    EXPECT_EQ(m_boxes->questions().size(), 2u);
}

// The file goes to the user's own folder, never into the program folder that every user of the
// machine shares, writable or not.
TEST(Fakedata, TheFileGoesToTheUsersDataFolder) {
    testsupport::TempDir dir;
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = previous ? std::optional(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(ExportCode::FakedataFolder(), dir / "veltro");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "veltro"));
    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
