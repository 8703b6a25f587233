// The spectrum tool panel and its groups window in the main window: the spectrum drawn with its
// groups, the read-out, marking a region by dragging, committing it into an area group with its
// page and grid, deleting groups, the grid's edits, the background and end-point controls, the
// template box and atomic percentages.
#include "platform/chart/qt/ChartWidget.h"
#include "profile/SpectrumUtilities.h"
#include "profile/forms/GridForm.h"
#include "profile/forms/LineDlg.h"
#include "profile/forms/ModalRun.h"
#include "profile/forms/Profilepreview.h"
#include "profile/forms/tests/ProfileWindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace profilewindowtest {
namespace {

using profile::TSpectrumTool;

class SpectrumToolTest : public ProfileWindowTest {
protected:
    profile::TMainForm& truthWindow() {
        LONG rawId = 0;
        const std::string db = truth(&rawId);
        profile::TMainForm& w = window({"-f=" + db, "-r=1", "-n=" + std::to_string(rawId)});
        w.show();
        w.tool->Layout();
        return w;
    }
    static int32_t pixelOf(TSpectrumTool& tool, double be) {
        return tool.GetChart().CalcPosValue(chart::AxisKind::Bottom, be);
    }
    static int32_t middleY(TSpectrumTool& tool) {
        const chart::Rect& r = tool.GetChart().ChartRect;
        return (r.Top + r.Bottom) / 2;
    }
    // Drags the left button from one energy to another.
    static void drag(TSpectrumTool& tool, double fromBe, double toBe) {
        const int32_t y = middleY(tool);
        tool.ChartMouseDown(chart::mbLeft, TSpectrumTool::ssLeft, pixelOf(tool, fromBe), y);
        tool.ChartMouseMove(TSpectrumTool::ssLeft, pixelOf(tool, toBe), y);
        tool.ChartMouseUp(chart::mbLeft, 0, pixelOf(tool, toBe), y);
    }
    static LONG groups(ISpectrumDataset* s) { return profile::countOf(profile::groupsOf(s).get()); }
};

TEST_F(SpectrumToolTest, TheReadoutShowsTheChannelAtTheLeftEdgeAndFollowsTheMouse) {
    profile::TMainForm& w = truthWindow();
    TSpectrumTool& tool = *w.tool;
    const chart::Rect& r = tool.GetChart().ChartRect;
    tool.UpdateReadout(r.Left);
    EXPECT_EQ(tool.BeLabel()->text().toStdString(), "108.00"); // the highest energy shown
    tool.ChartMouseMove(0, pixelOf(tool, 100.0), middleY(tool));
    EXPECT_NEAR(tool.CursorBe(), 100.0, 0.051);
    tool.ChartMouseMove(0, r.Right, middleY(tool));
    EXPECT_NEAR(tool.CursorBe(), 94.0, 0.051);    // right of the last channel: the last channel
    EXPECT_EQ(tool.GetChart().SeriesCount(), 1u); // the mouse adds no series
}

TEST_F(SpectrumToolTest, AnAreaRegionDraggedAndCommittedBecomesAGroupWithItsPage) {
    profile::TMainForm& w = truthWindow();
    TSpectrumTool& tool = *w.tool;
    // Zoom mode starts no region, nor does a press with Shift in area mode.
    drag(tool, 104.5, 101.5);
    EXPECT_FALSE(tool.Drag().HasSeries);
    w.SpeedButtonZoomClick(1);
    w.AppIdle();
    EXPECT_TRUE(w.SpeedButtonAreaMode->isChecked());
    EXPECT_FALSE(w.SpeedButtonZoom->isChecked());
    ASSERT_NE(tool.GridForm(), nullptr);
    EXPECT_TRUE(tool.GridForm()->isVisible());
    tool.ChartMouseDown(chart::mbLeft, TSpectrumTool::ssLeft | chart::ssShift, pixelOf(tool, 104),
                        middleY(tool));
    EXPECT_FALSE(tool.Drag().HasSeries);
    drag(tool, 105.5, 101.5);
    ASSERT_NE(tool.SelectionSeries(), nullptr);
    EXPECT_GT(tool.SelectionSeries()->Count(), 20); // the background the server computed
    const auto spectrum = w.matrix.GetSpectrum("Si 2p", 1);
    tool.GridForm()->Button1->click();
    ASSERT_EQ(groups(spectrum.get()), 1);
    EXPECT_TRUE(w.modified);
    QTabWidget& pages = *tool.GridForm()->PageControl1;
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.tabText(1).toStdString(), "1");
    const auto group = profile::groupAt(profile::groupsOf(spectrum.get()).get(), 1);
    EXPECT_EQ(tool.SelectedGroup(), group.get());
    EXPECT_EQ(tool.SelectionSeries(), nullptr);
    const auto series = tool.GroupSeries(group.get());
    ASSERT_EQ(series.size(), 1u); // an area group: its background
    EXPECT_EQ(series[0]->Color, tool.GetSeriesColors().Background);
    profile::TSpreadGrid* grid = tool.FindGroupGrid(group.get());
    ASSERT_NE(grid, nullptr);
    // Named after the element, which is a line of the table: its cross-section, not 999.
    EXPECT_EQ(grid->Shown(4, 1), "Si 2p");
    EXPECT_EQ(grid->Shown(8, 1), "0.82");
    EXPECT_EQ(grid->Entry(12, 1), "=B12/B9/B10/B11");
    EXPECT_EQ(grid->Shown(2, 1), "Shirley");
    EXPECT_TRUE(tool.GridForm()->ChkBxTemplate->isChecked()); // its only fitted cycle: template
    formstest::grab(w, "profile_area_group");
}

TEST_F(SpectrumToolTest, DeletingTheSecondOfThreeGroupsRenumbersThePages) {
    profile::TMainForm& w = truthWindow();
    TSpectrumTool& tool = *w.tool;
    w.SpeedButtonZoomClick(1);
    for (const auto& [from, to] :
         std::vector<std::pair<double, double>>{{107.5, 104.5}, {104.0, 101.5}, {101.0, 97.0}}) {
        tool.SelectGroup(nullptr);
        drag(tool, from, to);
        tool.NextClick();
    }
    const auto spectrum = w.matrix.GetSpectrum("Si 2p", 1);
    ASSERT_EQ(groups(spectrum.get()), 3);
    const auto third = profile::groupAt(profile::groupsOf(spectrum.get()).get(), 3);
    tool.SelectGroup(profile::groupAt(profile::groupsOf(spectrum.get()).get(), 2).get());
    tool.DeleteClick();
    QTabWidget& pages = *tool.GridForm()->PageControl1;
    ASSERT_EQ(pages.count(), 3);
    EXPECT_EQ(pages.tabText(1).toStdString(), "1");
    EXPECT_EQ(pages.tabText(2).toStdString(), "2");
    EXPECT_EQ(groups(spectrum.get()), 2);
    EXPECT_NE(tool.FindGroupGrid(third.get()), nullptr);
    EXPECT_EQ(tool.SelectedGroup(), nullptr);
}

// Areas marked on the demonstration profile's first cycle under the names the panel gives them
// (the element's), propagated and previewed: the two areas of silicon are two lines, each with one
// point per cycle, the oxide thinning and the substrate growing.
TEST_F(SpectrumToolTest, ThePreviewDrawsTwoAreasOfOneElementAsTwoLines) {
    profile::TMainForm& w = demoWindow();
    w.show();
    w.tool->Layout();
    TSpectrumTool& tool = *w.tool;
    w.SpeedButtonZoomClick(1);
    struct Area {
        const char* element;
        double from;
        double to;
    };
    for (const Area& area : {Area{"Si 2p", 105.5, 101.6}, Area{"Si 2p", 101.4, 97.5},
                             Area{"O 1s", 536.0, 530.0}, Area{"C 1s", 288.5, 282.5}}) {
        SCOPED_TRACE(area.element);
        w.matrix.SetActiveSpectrum(area.element, 1);
        tool.Layout();
        tool.SelectGroup(nullptr);
        drag(tool, area.from, area.to);
        tool.NextClick();
    }
    for (const char* element : {"Si 2p", "O 1s", "C 1s"}) {
        w.matrix.SetTemplateSpectrum(element, 1);
        EXPECT_TRUE(w.matrix.PropagateFit(element).empty()) << element;
    }
    const auto silicon = profile::groupsOf(w.matrix.GetSpectrum("Si 2p", 1).get());
    ASSERT_EQ(profile::countOf(silicon.get()), 2);
    for (LONG g = 1; g <= 2; ++g) // both under the element's name
        EXPECT_EQ(
            profile::readText(
                profile::peakAt(profile::peaksOf(profile::groupAt(silicon.get(), g).get()).get(), 1)
                    .get(),
                &IPeak::get_DisplayName),
            "Si 2p");

    struct Line {
        std::string title;
        std::vector<double> x;
        std::vector<double> y;
    };
    std::vector<Line> lines;
    const profile::ScopedModalDriver driver([&](QDialog& shown) {
        auto* preview = dynamic_cast<profile::TProfilePreview*>(&shown);
        EXPECT_NE(preview, nullptr);
        if (!preview)
            return profile::mrCancel;
        for (const chart::Series& series : preview->Chart().SeriesList)
            lines.push_back({series.Title,
                             {series.XValues.begin(), series.XValues.end()},
                             {series.YValues.begin(), series.YValues.end()}});
        shown.show();
        formstest::grab(shown, "profile_preview_two_areas_of_silicon");
        preview->BtnDoneClick();
        return profile::ModalResultOf(shown);
    });
    w.BtnPreviewClick();
    std::vector<std::string> titles;
    for (const Line& line : lines)
        titles.push_back(line.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Si 2p", "Si 2p2", "O 1s", "C 1s"}));
    const std::vector<double> cycles{1, 2, 3, 4, 5};
    for (const Line& line : lines)
        EXPECT_EQ(line.x, cycles) << line.title; // one point a cycle, no saw-tooth
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_GT(lines[0].y.front(), lines[0].y.back()); // the oxide's silicon thins away
    EXPECT_LT(lines[1].y.front(), lines[1].y.back()); // the substrate comes through
    for (std::size_t c = 0; c < cycles.size(); ++c) {
        double total = 0;
        for (const Line& line : lines)
            total += line.y[c];
        EXPECT_NEAR(total, 100, 1e-9) << "cycle " << cycles[c];
    }
}

TEST_F(SpectrumToolTest, GridEditsOfNamesLinesAndCrossSections) {
    profile::TMainForm& w = truthWindow();
    TSpectrumTool& tool = *w.tool;
    w.SpeedButtonZoomClick(1);
    drag(tool, 105.5, 101.5);
    tool.NextClick();
    const auto spectrum = w.matrix.GetSpectrum("Si 2p", 1);
    const auto group = profile::groupAt(profile::groupsOf(spectrum.get()).get(), 1);
    const auto peak = profile::peakAt(profile::peaksOf(group.get()).get(), 1);
    profile::TSpreadGrid& grid = *tool.FindGroupGrid(group.get());
    EXPECT_TRUE(grid.EditCell(3, 1, "Oxide"));
    EXPECT_EQ(profile::readText(peak.get(), &IPeak::get_DisplayName), "Oxide");
    EXPECT_TRUE(grid.EditCell(4, 1, "o1s"));
    EXPECT_EQ(grid.Shown(4, 1), "O 1s"); // the table's form
    EXPECT_EQ(grid.Shown(8, 1), "2.93");
    EXPECT_TRUE(grid.EditCell(4, 1, "Carbonate"));
    EXPECT_EQ(profile::readText(peak.get(), &IPeak::get_ChemicalID), "-");
    EXPECT_EQ(grid.Shown(8, 1), "999.00");
    EXPECT_EQ(grid.Shown(4, 1), "Carbonate");
    // A cross-section that is no number is refused; one not above 0 is warned about.
    boxes().push(ui::Answer::Ok);
    EXPECT_FALSE(grid.EditCell(8, 1, "abc"));
    EXPECT_EQ(grid.Shown(8, 1), "999.00");
    boxes().push(ui::Answer::Ok);
    EXPECT_TRUE(grid.EditCell(8, 1, "-1"));
    EXPECT_DOUBLE_EQ(profile::read(peak.get(), &IPeak::get_SensitivityFactor), 999.0);
    EXPECT_TRUE(grid.EditCell(8, 1, "2.5"));
    EXPECT_DOUBLE_EQ(profile::read(peak.get(), &IPeak::get_SensitivityFactor), 2.5);
    const auto q = boxes().questions();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].text, "Invalid number abc");
    EXPECT_EQ(q[1].text, "Sensitivity factor must be a positive number");
    EXPECT_EQ(q[1].icon, ui::Icon::Warning);
    // Cells outside the editable rows are refused.
    EXPECT_FALSE(grid.EditCell(5, 1, "1"));
    EXPECT_FALSE(grid.EditCell(13, 1, "50"));
    EXPECT_FALSE(grid.EditCell(3, 0, "x"));
}

TEST_F(SpectrumToolTest, BackgroundEndPointsAndAtomPercent) {
    profile::TMainForm& w = truthWindow();
    TSpectrumTool& tool = *w.tool;
    profile::TGridForm& form = *tool.GridForm();
    EXPECT_EQ(form.BtnBck->text().toStdString(), "Shirley Bkg");
    tool.BckButtonClick();
    EXPECT_EQ(form.BtnBck->text().toStdString(), "Linear Bkg");
    EXPECT_EQ(tool.BackgroundType(), 1);
    tool.BckButtonClick();
    EXPECT_EQ(tool.BackgroundType(), 2);
    form.SpinEndPt->setValue(7);
    EXPECT_EQ(tool.EndPoints(), 3);
    form.SpinEndPt->setValue(1);
    EXPECT_EQ(tool.EndPoints(), 0);
    // Atomic percentages of the cycle over every element, into the selected group's grid.
    for (const char* element : {"Si 2p", "O 1s"}) {
        const auto s = w.matrix.GetSpectrum(element, 1);
        profiletest::HandFit(s.get(), profiletest::TruthRegionNamed(element));
    }
    w.matrix.SetActiveSpectrum("Si 2p", 1);
    w.SpeedButtonZoomClick(2);
    const auto spectrum = w.matrix.GetSpectrum("Si 2p", 1);
    const auto group = profile::groupAt(profile::groupsOf(spectrum.get()).get(), 1);
    tool.SelectGroup(group.get());
    tool.AtomPercentClick();
    ASSERT_EQ(tool.CompTable().entries.size(), 3u);
    double sum = 0;
    for (const auto& entry : tool.CompTable().entries)
        sum += entry.atomPct;
    EXPECT_NEAR(sum, 100, 1e-9);
    profile::TSpreadGrid& grid = *tool.FindGroupGrid(group.get());
    EXPECT_NEAR(grid.Number(13, 1) + grid.Number(13, 2), 100 - tool.CompTable().entries[2].atomPct,
                1e-6);
    // The grid's relative area is the formula's: Area / Scofield / AdjFactor / ScanTime.
    EXPECT_NEAR(grid.Number(12, 1),
                grid.Number(11, 1) / grid.Number(8, 1) / grid.Number(9, 1) / grid.Number(10, 1),
                1e-9);
    formstest::grab(w, "profile_peak_groups");
}

TEST_F(SpectrumToolTest, TheTemplateBoxShowsTheMatrixAnswer) {
    profile::TMainForm& w = truthWindow();
    TSpectrumTool& tool = *w.tool;
    w.matrix.SetActiveSpectrum("Si 2p", 2);
    QCheckBox& box = *tool.GridForm()->ChkBxTemplate;
    EXPECT_FALSE(box.isChecked());
    box.setChecked(true);
    tool.TemplateClick();
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(w.matrix.GetTemplateRef("Si 2p").cycle, 2);
    box.setChecked(false); // cannot be unticked while it is the template
    tool.TemplateClick();
    EXPECT_TRUE(box.isChecked());
}

TEST_F(SpectrumToolTest, ColoursChangedDropAMarkedRegionAndRedraw) {
    profile::TMainForm& w = truthWindow();
    TSpectrumTool& tool = *w.tool;
    w.SpeedButtonZoomClick(1);
    drag(tool, 105.5, 101.5);
    ASSERT_NE(tool.SelectionSeries(), nullptr);
    profile::TSeriesColors colors;
    colors.Data = chart::clRed;
    tool.SetSeriesColors(colors);
    EXPECT_EQ(tool.SelectionSeries(), nullptr);
    EXPECT_EQ(tool.GetChart().SeriesList.front().Color, chart::clRed);
    tool.SetMode(3);
    w.AppIdle();
    EXPECT_EQ(tool.GetMode(), 3);
    EXPECT_FALSE(w.SpeedButtonZoom->isChecked() || w.SpeedButtonAreaMode->isChecked() ||
                 w.SpeedButtonPeakMode->isChecked());
}

// ---- The line naming dialog
// ----------------------------------------------------------------------

class LineDialogTest : public ProfileWindowTest {
protected:
    // An area group of two peaks without lines, on a spectrum that names no line.
    com::ComPtr<ICompositionGroup> unnamedGroup() {
        m_spectrum = profiletest::TruthSpectrum(profiletest::TruthRegions().front(), 1);
        com::check(m_spectrum->put_Name(com::Bstr("Unknown").get()));
        com::ComPtr<IPeak> peak;
        com::check(m_spectrum->AddAreaPeak(60, 10, 10, 0, BckLinear, VARIANT_FALSE, peak.put()));
        const auto group = profile::readObject(peak.get(), &IPeak::get_Parent);
        const auto second = com::createInstance<IPeak>(CLSID_Peak);
        com::check(second->put_Be(101.5));
        com::check(profile::peaksOf(group.get())->Add(second.get()));
        return group;
    }
    com::ComPtr<ISpectrumDataset> m_spectrum;
};

TEST_F(LineDialogTest, KnownLinesNeedNoDialog) {
    const auto group = unnamedGroup();
    for (LONG i = 1; i <= 2; ++i)
        com::check(profile::peakAt(profile::peaksOf(group.get()).get(), i)
                       ->put_ChemicalID(com::Bstr(i == 1 ? "au4f7" : "69").get()));
    profile::TLineNameForm dialog(nullptr, &profile::GetSharedLookup(), group.get());
    EXPECT_EQ(dialog.Execute(), profile::mrOk);
    profile::TLineNameForm none(nullptr, &profile::GetSharedLookup(), nullptr);
    EXPECT_EQ(none.Execute(), profile::mrOk);
}

TEST_F(LineDialogTest, OkAssignsKnownLinesAndKeepsAskingForTheOthers) {
    const auto group = unnamedGroup();
    profile::TLineNameForm dialog(nullptr, &profile::GetSharedLookup(), group.get());
    ASSERT_EQ(dialog.Infos().size(), 2u);
    EXPECT_EQ(dialog.Infos()[1].RowText, "Area peak at 101.5");
    std::size_t rowsAfterFirstOk = 0;
    const profile::ScopedModalDriver driver([&](QDialog&) {
        dialog.show();
        formstest::grab(dialog, "profile_line_names");
        dialog.Rows()[0].RowEdit->setText("cu2p3");
        dialog.Rows()[1].RowEdit->setText("Mystery");
        dialog.OKBtnClick();
        rowsAfterFirstOk = dialog.Rows().size();
        // The row of the free text comes back with the text the user typed, stored as "XPSLine".
        EXPECT_EQ(dialog.Rows()[0].RowEdit->text().toStdString(), "Mystery");
        dialog.OverrideBtnClick();
        return profile::ModalResultOf(dialog);
    });
    EXPECT_EQ(dialog.Execute(), profile::mrCancel);
    EXPECT_EQ(rowsAfterFirstOk, 1u);
    EXPECT_GE(dialog.Warnings(), 1);
    const auto first = profile::peakAt(profile::peaksOf(group.get()).get(), 1);
    const auto second = profile::peakAt(profile::peaksOf(group.get()).get(), 2);
    EXPECT_EQ(profile::GetLineName(first.get(), profile::GetSharedLookup()), "Cu 2p3");
    // The closing writes the free text back, not an empty one over it; it is the peak's label.
    EXPECT_EQ(profile::LineLabel(second.get(), profile::GetSharedLookup()), "Mystery");
    EXPECT_EQ(profile::readText(second.get(), &IPeak::get_DisplayName), "Mystery");
}

// Esc is the cancel button "Use as label": the typed texts become the peaks' DisplayName. The close
// box does not touch DisplayName.
TEST_F(LineDialogTest, EscUsesTheTextsAsLabelsAndTheCloseBoxDoesNot) {
    struct Case {
        bool escape;
        int result;
        std::string displayName;
    };
    for (const Case& c :
         {Case{true, profile::mrCancel, "Mystery"}, Case{false, profile::mrCancel, ""}}) {
        SCOPED_TRACE(c.escape ? "Esc" : "close box");
        const auto group = unnamedGroup();
        const auto first = profile::peakAt(profile::peaksOf(group.get()).get(), 1);
        com::check(first->put_DisplayName(com::Bstr("").get()));
        profile::TLineNameForm dialog(nullptr, &profile::GetSharedLookup(), group.get());
        const profile::ScopedModalDriver driver([&](QDialog&) {
            dialog.show();
            QApplication::processEvents();
            QLineEdit& edit = *dialog.Rows()[0].RowEdit;
            edit.setText("Mystery");
            if (c.escape)
                QTest::keyClick(&edit, Qt::Key_Escape);
            else
                dialog.close();
            EXPECT_FALSE(dialog.isVisible());
            return profile::ModalResultOf(dialog);
        });
        EXPECT_EQ(dialog.Execute(), c.result);
        EXPECT_EQ(profile::readText(first.get(), &IPeak::get_DisplayName), c.displayName);
        EXPECT_EQ(profile::LineLabel(first.get(), profile::GetSharedLookup()), "Mystery");
    }
}

} // namespace
} // namespace profilewindowtest
