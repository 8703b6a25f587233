// The viewer's dialogs and their files: the preferences read at start and written at close, the
// chart exports, the profile preview, the chart format dialog, the groups window's layout, the
// open dialog with its project tree (which never writes to a database) and the question before
// a database that needs an upgrade is opened.
#include "platform/chart/ChartFile.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Property.h"
#include "platform/ini/IniFile.h"
#include "profile/ChartUtils.h"
#include "profile/DatabaseSnapshot.h"
#include "profile/Preferences.h"
#include "profile/ProfileExports.h"
#include "profile/ProfileStore.h"
#include "profile/forms/ChartFmtDialog.h"
#include "profile/forms/EmfExportsDlg.h"
#include "profile/forms/GridForm.h"
#include "profile/forms/OpenFileDlg.h"
#include "profile/forms/ProfileChart.h"
#include "profile/forms/Profilepreview.h"
#include "profile/forms/TreeChildForm.h"
#include "profile/forms/tests/ProfileWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <set>

namespace profilewindowtest {
namespace {

using DialogsTest = ProfileWindowTest;

TEST_F(DialogsTest, TheFirstCloseWritesBothPreferenceFilesWithTheDefaults) {
    window().close();
    const std::string ini = profile::PreferenceFilePath(profile::ChartLinesFile);
    EXPECT_EQ(fileText(ini).rfind("[ChartLineColors]\nBackground=65535\nData=0\nPeak=16711680\n"
                                  "Composite=128\n",
                                  0),
              0u)
        << fileText(ini);
    EXPECT_TRUE(fs::exists(profile::PreferenceFilePath(profile::ChartPrefFile)));
}

TEST_F(DialogsTest, ColourFilesAreReadStrictly) {
    const std::string ini = profile::PreferenceFilePath(profile::ChartLinesFile);
    {
        std::ofstream out(ini);
        out << "[ChartLineColors]\nBackground=65535\nPeak=$FF\nComposite=128\n";
    }
    boxes().push(ui::Answer::Ok);
    profile::TMainForm& w = window();
    ASSERT_EQ(boxes().questions().size(), 1u);
    EXPECT_EQ(boxes().questions()[0].text,
              "Failure loading chart preference file: '' is not a valid integer value");
    EXPECT_EQ(w.tool->GetSeriesColors(), profile::TSeriesColors{});
    {
        std::ofstream out(ini);
        out << "[ChartLineColors]\nBackground=65535\nData=0\nPeak=$FF\nComposite=128\n";
    }
    profile::TMainForm& again = window();
    EXPECT_EQ(again.tool->GetSeriesColors().Peak, 255);
    EXPECT_EQ(profile::StrToInt("-12"), -12);
    EXPECT_THROW(profile::StrToInt("0x10"), std::exception);
}

TEST_F(DialogsTest, AChartFileWithSeriesLoadsWithoutThem) {
    chart::Chart look;
    look.AddSeries(chart::scLine).AddXY(1, 2);
    look.LeftAxis.Title.Caption = "Counts per channel";
    chart::SaveChartFile(look, profile::PreferenceFilePath(profile::ChartPrefFile));
    profile::TMainForm& w = window();
    EXPECT_EQ(w.tool->GetChart().SeriesCount(), 0u);
    EXPECT_EQ(w.tool->GetChart().LeftAxis.Title.Caption, "Counts per channel");
}

TEST_F(DialogsTest, ExportsWritePicturesAndTextOfEveryCycleOfTheElement) {
    profile::TMainForm& w = demoWindow();
    w.show();
    w.matrix.SetActiveSpectrum("O 1s", 3);
    const fs::path out = temp("out");
    fs::create_directories(out);
    w.ExportGraphs(out.string(), "O 1s", true);
    EXPECT_EQ(w.matrix.GetActiveSpectrumRef().cycle, 3); // the cycle active before
    for (int c = 1; c <= 5; ++c) {
        const std::string stem = (out / ("O 1s_cycle " + std::to_string(c))).string();
        EXPECT_EQ(fileText(stem + ".svg").rfind("<?xml", 0), 0u) << c;
        const std::string png = fileText(stem + ".png");
        EXPECT_EQ(png.substr(1, 3), "PNG") << c;
        const std::string text = fileText(stem + ".txt");
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 121) << c; // one line per channel
        // The cycle's own numbers, highest energy first, as stored.
        const auto spectrum = w.matrix.GetSpectrum("O 1s", c);
        double be = 0;
        LONG counts = 0;
        com::check(spectrum->BEofIndex(0, &be));
        com::check(spectrum->get_DPoint(0, &counts));
        char first[64];
        std::snprintf(first, sizeof(first), "%.2lf\t%d\n", be, int(counts));
        EXPECT_EQ(text.substr(0, std::strlen(first)), first);
    }
    EXPECT_EQ(profile::ExportFileName("/out", "C 1s", 12, "svg"), "/out/C 1s_cycle12.svg");
    EXPECT_EQ(profile::ExportFileName("/out/", "C 1s", 1, "txt"), "/out//C 1s_cycle 1.txt");
    EXPECT_THROW(profile::ExportData(w.matrix.GetSpectrum("O 1s", 1).get(),
                                     (temp("missing") / "x.txt").string()),
                 std::exception);
}

TEST_F(DialogsTest, TheExportsDialogAcceptsOnlyAnExistingFolderAndABaseName) {
    profile::TFormChartExportsDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Metafile Exports Dialog");
    EXPECT_FALSE(dialog.IsInputValid());
    dialog.edtDirName->setText(QString::fromStdString(temp("").string()));
    dialog.SetBaseName("C 1s");
    dialog.Timer1Timer();
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.show();
    formstest::grab(dialog, "profile_exports");
    dialog.edtBaseName->clear();
    dialog.Timer1Timer();
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
}

TEST_F(DialogsTest, ThePreviewChartsAtomPercentsByLabelOverTheCycles) {
    LONG rawId = 0;
    const std::string db = truth(&rawId);
    profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=" + std::to_string(rawId)});
    for (const auto& region : profiletest::TruthRegions()) {
        profiletest::HandFit(w.matrix.GetSpectrum(region.name, profiletest::TemplateCycle).get(),
                             region);
        w.matrix.SetTemplateSpectrum(region.name, profiletest::TemplateCycle);
        EXPECT_TRUE(w.matrix.PropagateFit(region.name).empty());
    }
    {
        profile::TProfilePreview preview(&w);
        preview.ShowProfile(&w.matrix);
        EXPECT_EQ(preview.windowTitle().toStdString(), "Depth Profile Preview");
        // A series a peak label, a point a cycle.
        ASSERT_EQ(preview.SeriesMap().size(), 3u);
        const chart::Series& oxide = preview.Chart().SeriesList.at(preview.SeriesMap().at("SiO2"));
        ASSERT_EQ(oxide.Count(), 5);
        EXPECT_EQ(oxide.XValues.front(), 1);
        EXPECT_GT(oxide.YValues.front(), oxide.YValues.back());
        preview.Chart().Legend.Visible = false;
        preview.resize(870, 640);
        formstest::grab(preview, "profile_preview");
    }
    // Restyled once, the next preview opens restyled.
    profile::TProfilePreview next(&w);
    EXPECT_FALSE(next.Chart().Legend.Visible);
    next.ShowProfile(nullptr);
    EXPECT_EQ(next.Chart().SeriesCount(), 0u);
}

// Every label is drawn in a colour of its own, none of them the back wall's white, also with more
// labels than the three of the demonstration profile.
TEST_F(DialogsTest, ThePreviewGivesEveryLabelItsOwnColourOffTheBackWall) {
    profile::TMainForm& w = window();
    profile::TProfilePreview preview(&w);
    preview.ShowProfile(nullptr);
    const std::vector<std::string> labels{"Si 2p", "SiO2", "O 1s", "C 1s", "N 1s"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        chart::Series& series = preview.GetSeries(labels[i]);
        for (int cycle = 1; cycle <= 5; ++cycle)
            series.AddXY(cycle, 10.0 * double(i + 1) + cycle);
    }
    const chart::Chart& c = preview.Chart();
    ASSERT_EQ(c.SeriesCount(), labels.size());
    std::set<chart::Color> colours;
    for (const chart::Series& series : c.SeriesList) {
        SCOPED_TRACE(series.Title);
        EXPECT_NE(series.Color, c.BackWall.Brush.Color);
        EXPECT_NE(series.Color, chart::clWhite);
        colours.insert(series.Color);
    }
    EXPECT_EQ(colours.size(), labels.size());
    preview.show();
    formstest::grab(preview, "profile_preview_five_labels");
}

TEST_F(DialogsTest, ChartFormatColoursAsText) {
    chart::Chart chart;
    profile::TChartFmtDlg dialog(nullptr, &chart);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Chart Format Options");
    EXPECT_TRUE(dialog.AdvancedButton()->isEnabled());
    EXPECT_EQ(dialog.GetColor(1), 65535);
    dialog.SetColor(2, 16711680);
    EXPECT_EQ(dialog.Rows()[2].Edit->text().toStdString(), "#00ff0000");
    const struct {
        const char* text;
        std::optional<chart::Color> color;
    } cases[] = {{"#000000ff", 255}, {"80", 128}, {"#ff00zz", 65280}, {"0x10", 16}, {"xyz", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(profile::TChartFmtDlg::ParseColorText(c.text), c.color) << c.text;
    dialog.Rows()[0].Edit->setText("#000000ff");
    dialog.edtColorDataExit(0);
    EXPECT_EQ(dialog.GetColor(0), 255);
    dialog.Rows()[0].Edit->setText("xyz");
    boxes().push(ui::Answer::Ok);
    dialog.edtColorDataExit(0);
    EXPECT_EQ(dialog.GetColor(0), 255);
    EXPECT_EQ(boxes().questions().back().text, "Invalid color: xyz");
    dialog.show();
    formstest::grab(dialog, "profile_chart_format");
    profile::TChartFmtDlg without(nullptr, nullptr);
    EXPECT_FALSE(without.AdvancedButton()->isEnabled());
}

TEST_F(DialogsTest, TheGroupsWindowsEditRuleAndLayout) {
    for (int row = 0; row < 14; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(profile::TGridForm::GridNewCanEditCell(row, col),
                      col > 0 && (row == 3 || row == 4 || row == 8 || row == 13))
                << row << "," << col;
    profile::TGridForm form;
    EXPECT_EQ(form.PageControlHeight(601), 601 - 293);
    form.show();
    form.resize(219, 800);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(form.PageControl1->height(), 800 - 293);
    EXPECT_EQ(form.GridNew->Shown(13, 0), "Atom%");
}

TEST_F(DialogsTest, ProfilePagesOneSeriesACycleWithTheirMarks) {
    const auto& region = profiletest::TruthRegions().front();
    profile::TProfileChart page(nullptr, "Si 2p");
    for (const LONG cycle : {1, 2, 5})
        page.AddCycleSeries(profiletest::TruthSpectrum(region, cycle).get(), cycle);
    page.AddCycleSeries(nullptr, 7);
    ASSERT_EQ(page.Chart().SeriesCount(), 3u);
    EXPECT_EQ(page.Chart().SeriesList[2].Title, "Cycle 5");
    page.HighlightCycles(1, 2);
    EXPECT_EQ(page.Chart().SeriesList[1].Color, chart::clRed);
    EXPECT_EQ(page.Chart().SeriesList[0].Pen.Width, 2);
    EXPECT_EQ(page.Chart().SeriesList[0].Color, profile::TProfileChart::HighlightColor());
    page.HighlightCycles(5, 5);
    EXPECT_EQ(page.Chart().SeriesList[2].Color, chart::clRed);
    EXPECT_EQ(page.Chart().SeriesList[2].Pen.Width, 2);
    EXPECT_EQ(page.Chart().SeriesList[1].Pen.Width, 0);
}

TEST_F(DialogsTest, UnpackToChartSeriesChecksItsArrays) {
    chart::Chart c;
    com::SafeArray x(VT_R8, 0, 3);
    com::SafeArray y(VT_I4, 0, 3);
    com::SafeArray wrong(VT_I4, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        const double xv = 10.0 + i;
        const LONG yv = 100 * i;
        com::check(SafeArrayPutElement(x.get(), &i, &xv));
        com::check(SafeArrayPutElement(y.get(), &i, &yv));
        com::check(SafeArrayPutElement(wrong.get(), &i, &yv));
    }
    com::Variant xs = com::Variant::fromArray(x.detach());
    com::Variant ys = com::Variant::fromArray(y.detach());
    com::Variant ints = com::Variant::fromArray(wrong.detach());
    EXPECT_EQ(profile::UnpackToChartSeries(c, ints, ys, 0, chart::clRed), nullptr);
    EXPECT_EQ(c.SeriesCount(), 0u);
    chart::Series* s = profile::UnpackToChartSeries(c, xs, ys, 0, chart::clRed, &ys);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c.SeriesCount(), 1u);
    EXPECT_EQ(s->YValues[2], 400); // with the base added
    EXPECT_EQ(s->Color, chart::clRed);
}

// ---- The open dialog
// ------------------------------------------------------------------------------

TEST_F(DialogsTest, PreviewOfADosEraFilesHeaderLines) {
    const fs::path mrs = temp("sample.mrs");
    {
        std::ofstream out(mrs);
        out << "file_version=2\nregions=3\ncomment=test\n!\nbody\n";
    }
    const fs::path other = temp("other.mrs");
    {
        std::ofstream out(other);
        out << "no header here\n";
    }
    profile::TVezoOpenDlg dialog;
    dialog.SetFilterIndex(2);
    dialog.DoTypeChange();
    EXPECT_EQ(dialog.TreeForm().TreeLabel->text().toStdString(), "File preview");
    dialog.SetFileName(mrs.string());
    dialog.DoSelectionChange();
    EXPECT_EQ(dialog.TreeForm().Memo1->toPlainText().toStdString(),
              "file_version=2\nregions=3\ncomment=test");
    dialog.SetFileName(other.string());
    dialog.DoSelectionChange();
    EXPECT_EQ(dialog.TreeForm().Memo1->toPlainText().toStdString(),
              "file_version=2\nregions=3\ncomment=test");
    EXPECT_TRUE(dialog.DoCanClose()); // no unit needed for these files
}

TEST_F(DialogsTest, BrowsingNeverWritesAndAChoiceBelongsToItsFile) {
    const std::string db = demo();
    const std::string before = fileText(db);
    profile::TVezoOpenDlg dialog;
    dialog.SetFileName(db);
    dialog.DoSelectionChange();
    EXPECT_EQ(fileText(db), before); // the tree shows a copy
    // Confirming without a choice: the message, the dialog stays.
    boxes().push(ui::Answer::Ok);
    EXPECT_FALSE(dialog.DoCanClose());
    EXPECT_EQ(boxes().questions().back().text, "Select a project-experiment combination to open");
    EXPECT_EQ(boxes().questions().back().caption, "FileOpen");
    // A raw unit clicked in the tree, then the reduced one: the last click counts.
    const auto raw = profile::ResolveUnit(db, profile::UnitKind::Raw, DemoProfileId);
    const std::string shown =
        com::getProperty(dialog.TreeForm().Browser(), "CurrentDatabase").toString();
    dialog.DoRawNodeClicked(raw.get(), shown);
    EXPECT_TRUE(dialog.DocSpec.IsRaw);
    EXPECT_EQ(dialog.DocSpec.DocumentId, DemoProfileId);
    EXPECT_EQ(dialog.DocSpec.ProjectName, "Oxide depth profile");
    EXPECT_EQ(dialog.DocSpec.Database, db);
    EXPECT_TRUE(dialog.DoCanClose());
    dialog.Dialog().show();
    formstest::grab(dialog.Dialog(), "profile_open");
    // Another file selected: the choice is gone and the dialog no longer closes on it.
    const std::string other = truth();
    dialog.SetFileName(other);
    dialog.DoSelectionChange();
    EXPECT_FALSE(dialog.DocSpec.UnitRef);
    boxes().push(ui::Answer::Ok);
    EXPECT_FALSE(dialog.DoCanClose());
}

TEST_F(DialogsTest, TheOpenButtonOpensTheChosenUnitFromTheRealFile) {
    const std::string db = demo();
    profile::TMainForm& w = window();
    const profile::ScopedModalDriver driver([&](QDialog& shown) {
        auto* inner = dynamic_cast<profile::TVezoOpenDlg::TApOpenDialog*>(&shown);
        EXPECT_NE(inner, nullptr);
        // The open dialog's owner is found through the tree form laid into it.
        profile::TTreeSubForm* tree = nullptr;
        for (QWidget* child : shown.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<profile::TTreeSubForm*>(child))
                tree = found;
        EXPECT_NE(tree, nullptr);
        const auto unit = profile::ResolveUnit(db, profile::UnitKind::Raw, DemoProfileId);
        tree->OnRawNodeClicked(unit.get(), db);
        inner->selectFile(QString::fromStdString(db));
        inner->accept();
        return profile::ModalResultOf(shown);
    });
    // The dialog's file name comes from its selection: it is set by the accept.
    w.FileOpen();
    ASSERT_TRUE(w.matrix.IsBound());
    EXPECT_EQ(w.sourceDb, db);
    EXPECT_EQ(w.matrix.ElemNames().size(), 3u);
}

TEST_F(DialogsTest, AnOlderDatabaseIsOpenedOnlyAfterTheQuestion) {
    const std::string db = demo();
    {
        const auto handle = dao::DBEngine::instance().OpenDatabase(db);
        handle->Properties()("NorvaneDataVersion")->SetValue(com::Variant("2.0.1"));
        handle->Close();
    }
    const std::string before = fileText(db);
    boxes().push(ui::Answer::No);
    profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=3"});
    ASSERT_EQ(boxes().questions().size(), 1u);
    EXPECT_EQ(boxes().questions()[0].text, profile::UpdateQuestion(db));
    EXPECT_FALSE(w.matrix.IsBound());
    EXPECT_EQ(fileText(db), before);
    boxes().push(ui::Answer::Yes);
    profile::TMainForm& yes = window({"-f=" + db, "-r=1", "-n=3"});
    EXPECT_TRUE(yes.matrix.IsBound());
}

TEST_F(DialogsTest, TheTreeWindowsHintIsCentredAndTimed) {
    profile::TTreeSubForm form;
    form.resize(399, 294);
    form.show();
    form.ShowTimedHint("The database cannot be read");
    EXPECT_TRUE(form.HintShown());
    EXPECT_EQ(form.HintWindow()->width(), form.ProjectTree->width() * 2 / 3);
    form.ShowTimedHint("A second message");
    EXPECT_EQ(form.HintWindow()->text().toStdString(), "A second message");
    form.HideTimedHint();
    EXPECT_FALSE(form.HintShown());
}

} // namespace
} // namespace profilewindowtest
