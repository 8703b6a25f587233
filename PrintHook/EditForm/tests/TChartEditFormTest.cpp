#include "EditFormTestSupport.h"
#include "platform/chart/qt/ChartEditorDialog.h"
#include "platform/com/Error.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using PH_PropSettings::ItemOfPenStyle;
using PH_PropSettings::PenStyleOfItem;
using PH_PropSettings::TChartEditForm;
using PH_PropSettings::TRadioGroup;
using namespace editformtest;

namespace {

class ChartEditFormTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // A form on a chart file shaped by the test.
    std::unique_ptr<TChartEditForm> formOn(const std::function<void(chart::Chart&)>& shape) {
        m_file = std::make_unique<ChartFile>(shape);
        return std::make_unique<TChartEditForm>(nullptr, m_file->path());
    }

    std::unique_ptr<ChartFile> m_file;
    testsupport::TempDir m_dir;
};

TEST_F(ChartEditFormTest, BuildsTheResourceControls) {
    TChartEditForm form(nullptr, (m_dir / "none.tee").string());
    EXPECT_EQ(form.objectName(), "TChartEditForm");
    EXPECT_EQ(form.windowTitle(), "Chart Preferences Editor");
    const auto& pages = control<QTabWidget>(form, "PageControl1");
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.tabText(0), "Chart");
    EXPECT_EQ(pages.tabText(1), "Perspective");
    EXPECT_EQ(pages.currentIndex(), 0);
    const auto& lineStyle = control<TRadioGroup>(form, "rgLineStyle");
    const QStringList items = {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot", "Small Dots"};
    ASSERT_EQ(lineStyle.count(), items.size());
    for (int i = 0; i < lineStyle.count(); ++i)
        EXPECT_EQ(lineStyle.item(i)->text(), items[i]);
    const auto& zoom = control<QScrollBar>(form, "sbZoom");
    const auto& rotation = control<QScrollBar>(form, "sbRot");
    const auto& perspective = control<QScrollBar>(form, "sbPersp");
    const auto& percent = control<QSpinBox>(form, "sp3DPct");
    EXPECT_EQ(std::pair(zoom.minimum(), zoom.maximum()), std::pair(1, 500));
    EXPECT_EQ(std::pair(rotation.minimum(), rotation.maximum()), std::pair(270, 360));
    EXPECT_EQ(std::pair(perspective.minimum(), perspective.maximum()), std::pair(0, 100));
    EXPECT_EQ(std::pair(percent.minimum(), percent.maximum()), std::pair(1, 100));
    EXPECT_EQ(percent.value(), 15);
    EXPECT_TRUE(control<QPushButton>(form, "cmdDone").isDefault());
    EXPECT_EQ(control<QPushButton>(form, "cmdChartEdit").text(), "Advanced Editor...");
    EXPECT_EQ(control<QPushButton>(form, "cmd3DDefaults").text(), "Restore default settings");
}

TEST_F(ChartEditFormTest, MissingFileGivesTheSampleChart) {
    TChartEditForm form(nullptr, (m_dir / "missing.tee").string());
    const auto model = chartOf(form);
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->Aspect.View3D);
    ASSERT_EQ(model->SeriesCount(), 1u);
    const chart::Series& series = model->SeriesList[0];
    EXPECT_EQ(series.Kind, 6);
    ASSERT_EQ(series.Count(), 220);
    const auto [low, high] = std::minmax_element(series.YValues.begin(), series.YValues.end());
    EXPECT_GE(*low, 0.0);
    EXPECT_LE(*high, 76.0);
    EXPECT_NEAR(*low, 0.0, 0.01);
    EXPECT_NEAR(*high, 76.0, 0.01);
    EXPECT_DOUBLE_EQ(series.XValues.front(), 0.0);
    EXPECT_DOUBLE_EQ(series.XValues.back(), 219.0 / 34.0);
    EXPECT_FALSE(control<QCheckBox>(form, "cb3D").isChecked());
}

TEST_F(ChartEditFormTest, GetChartHandsOutANewReference) {
    TChartEditForm form(nullptr, (m_dir / "missing.tee").string());
    com::ComPtr<ITChart> chart = form.GetChart();
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart.get(), form.GetChart().get());
    const auto model = chart::chartOf(chart.get());
    chart.reset();
    EXPECT_EQ(chartOf(form), model);
}

TEST_F(ChartEditFormTest, EitherVisibleGridTicksVisibleAndClicksShowBoth) {
    auto form = formOn([](chart::Chart& c) {
        c.LeftAxis.GridPen.Visible = false;
        c.BottomAxis.GridPen.Visible = true;
    });
    auto& visible = control<QCheckBox>(*form, "cbGridVisible");
    EXPECT_TRUE(visible.isChecked());
    const auto model = chartOf(*form);
    EXPECT_FALSE(model->LeftAxis.GridPen.Visible); // opening writes nothing
    visible.click();
    EXPECT_FALSE(model->LeftAxis.GridPen.Visible);
    EXPECT_FALSE(model->BottomAxis.GridPen.Visible);
    visible.click();
    EXPECT_TRUE(model->LeftAxis.GridPen.Visible);
    EXPECT_TRUE(model->BottomAxis.GridPen.Visible);
}

TEST_F(ChartEditFormTest, NoVisibleGridLeavesVisibleUnticked) {
    auto form = formOn([](chart::Chart& c) {
        c.LeftAxis.GridPen.Visible = false;
        c.BottomAxis.GridPen.Visible = false;
    });
    EXPECT_FALSE(control<QCheckBox>(*form, "cbGridVisible").isChecked());
}

TEST(PenStyleItems, MapStylesAndItems) {
    struct Case {
        int32_t style;
        int item;
    };
    const std::vector<Case> styleToItem = {{0, 0}, {1, 1}, {2, 2}, {3, 3},  {4, 4},
                                           {5, 2}, {6, 2}, {7, 5}, {-1, 2}, {8, 2}};
    for (const Case& c : styleToItem)
        EXPECT_EQ(ItemOfPenStyle(c.style), c.item) << "style " << c.style;
    const std::vector<Case> itemToStyle = {{0, 0}, {1, 1}, {2, 2},  {3, 3},
                                           {4, 4}, {7, 5}, {2, -1}, {2, 6}};
    for (const Case& c : itemToStyle)
        EXPECT_EQ(PenStyleOfItem(c.item), c.style) << "item " << c.item;
}

TEST_F(ChartEditFormTest, PenStylesFiveAndSixOpenOnDotAndSmallDotsWritesSeven) {
    for (const int32_t style : {5, 6}) {
        auto form = formOn([style](chart::Chart& c) {
            c.LeftAxis.GridPen.Style = style;
            c.BottomAxis.GridPen.Style = chart::psSolid;
        });
        auto& lineStyle = control<TRadioGroup>(*form, "rgLineStyle");
        EXPECT_EQ(lineStyle.itemIndex(), 2) << "style " << style;
        lineStyle.item(5)->click();
        const auto model = chartOf(*form);
        EXPECT_EQ(model->LeftAxis.GridPen.Style, 7);
        EXPECT_EQ(model->BottomAxis.GridPen.Style, 7);
    }
}

TEST_F(ChartEditFormTest, OpensOnTheChartsZoomWithoutPercentSign) {
    auto form = formOn([](chart::Chart& c) { c.Aspect.Zoom = 250; });
    EXPECT_EQ(control<QScrollBar>(*form, "sbZoom").value(), 250);
    EXPECT_EQ(control<QLabel>(*form, "lblZoomValue").text(), "250");
}

TEST_F(ChartEditFormTest, RotationOutsideTheBarKeepsTheChartsValueUntilMoved) {
    auto form = formOn([](chart::Chart& c) {
        c.Aspect.View3D = true;
        c.Aspect.Orthogonal = false;
        c.Aspect.Rotation = 30;
    });
    auto& rotation = control<QScrollBar>(*form, "sbRot");
    EXPECT_EQ(rotation.value(), 270);
    EXPECT_EQ(control<QLabel>(*form, "lblRotValue").text(), "30");
    const auto model = chartOf(*form);
    EXPECT_EQ(model->Aspect.Rotation, 30);
    rotation.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(model->Aspect.Rotation, 271);
    EXPECT_EQ(control<QLabel>(*form, "lblRotValue").text(), "271");
}

TEST_F(ChartEditFormTest, RestoreDefaultsWithout3DKeepsThePageDisabled) {
    auto form = formOn([](chart::Chart& c) {
        c.Aspect.View3D = false;
        c.Aspect.Orthogonal = false;
        c.Aspect.Chart3DPercent = 40;
        c.Aspect.Zoom = 250;
        c.Aspect.Rotation = 300;
        c.Aspect.Perspective = 60;
    });
    control<QPushButton>(*form, "cmd3DDefaults").click();
    EXPECT_EQ(control<QSpinBox>(*form, "sp3DPct").value(), 15);
    EXPECT_EQ(control<QScrollBar>(*form, "sbZoom").value(), 100);
    EXPECT_EQ(control<QScrollBar>(*form, "sbRot").value(), 345);
    EXPECT_EQ(control<QScrollBar>(*form, "sbPersp").value(), 15);
    EXPECT_EQ(control<QLabel>(*form, "lblZoomValue").text(), "100");
    EXPECT_EQ(control<QLabel>(*form, "lblRotValue").text(), "345");
    EXPECT_EQ(control<QLabel>(*form, "lblPerspValue").text(), "15");
    EXPECT_TRUE(control<QCheckBox>(*form, "cbOrth").isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "cb3D").isChecked());
    const auto model = chartOf(*form);
    EXPECT_EQ(model->Aspect.Chart3DPercent, 15);
    EXPECT_EQ(model->Aspect.Zoom, 100);
    EXPECT_EQ(model->Aspect.Rotation, 345);
    EXPECT_EQ(model->Aspect.Perspective, 15);
    EXPECT_TRUE(model->Aspect.Orthogonal);
    EXPECT_FALSE(model->Aspect.View3D);
    for (const char* name : {"cbOrth", "sp3DPct", "sbZoom", "sbRot", "sbPersp"})
        EXPECT_FALSE(control<QWidget>(*form, name).isEnabled()) << name;
    EXPECT_TRUE(control<QWidget>(*form, "cb3D").isEnabled());
    EXPECT_TRUE(control<QWidget>(*form, "cmd3DDefaults").isEnabled());
}

TEST_F(ChartEditFormTest, OrthogonalAnd3DDecideWhatIsEnabled) {
    auto form = formOn([](chart::Chart& c) {
        c.Aspect.View3D = true;
        c.Aspect.Orthogonal = true;
    });
    const auto enabled = [&form](const char* name) {
        return control<QWidget>(*form, name).isEnabled();
    };
    const std::vector<const char*> bars = {"sbZoom", "sbRot", "sbPersp"};
    EXPECT_TRUE(enabled("cbOrth"));
    EXPECT_TRUE(enabled("sp3DPct"));
    for (const char* bar : bars)
        EXPECT_FALSE(enabled(bar)) << bar;

    control<QCheckBox>(*form, "cbOrth").click();
    for (const char* bar : bars)
        EXPECT_TRUE(enabled(bar)) << bar;
    const auto model = chartOf(*form);
    EXPECT_FALSE(model->Aspect.Orthogonal);

    control<QCheckBox>(*form, "cb3D").click();
    for (const char* name : {"sbZoom", "sbRot", "sbPersp", "cbOrth", "sp3DPct"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_FALSE(model->Aspect.View3D);
}

TEST_F(ChartEditFormTest, ValueControlsWriteTheAspect) {
    auto form = formOn([](chart::Chart& c) {
        c.Aspect.View3D = true;
        c.Aspect.Orthogonal = false;
    });
    control<QSpinBox>(*form, "sp3DPct").setValue(42);
    control<QScrollBar>(*form, "sbZoom").setValue(180);
    control<QScrollBar>(*form, "sbPersp").setValue(70);
    const auto model = chartOf(*form);
    EXPECT_EQ(model->Aspect.Chart3DPercent, 42);
    EXPECT_EQ(model->Aspect.Zoom, 180);
    EXPECT_EQ(model->Aspect.Perspective, 70);
    EXPECT_EQ(control<QLabel>(*form, "lblZoomValue").text(), "180");
    EXPECT_EQ(control<QLabel>(*form, "lblPerspValue").text(), "70");
}

TEST_F(ChartEditFormTest, OpensOnTheChartsTitlesWithoutWritingThem) {
    auto form = formOn([](chart::Chart& c) {
        c.BottomAxis.Title.Caption = "Energy";
        c.LeftAxis.Title.Caption = "Intensity";
    });
    EXPECT_EQ(control<QLineEdit>(*form, "edtHTitle").text(), "Energy");
    EXPECT_EQ(control<QLineEdit>(*form, "edtVTitle").text(), "Intensity");
}

TEST_F(ChartEditFormTest, TypingAnAxisLabelChangesItsTitleAtEachKey) {
    auto form = formOn([](chart::Chart& c) {
        c.BottomAxis.Title.Caption.clear();
        c.LeftAxis.Title.Caption = "Counts";
    });
    auto& horizontal = control<QLineEdit>(*form, "edtHTitle");
    const auto model = chartOf(*form);
    std::string typed;
    for (const char c : std::string("eV")) {
        typeCharacter(horizontal, QChar::fromLatin1(c));
        typed += c;
        EXPECT_EQ(model->BottomAxis.Title.Caption, typed);
    }
    EXPECT_EQ(model->LeftAxis.Title.Caption, "Counts");
    typeCharacter(control<QLineEdit>(*form, "edtVTitle"), QChar::fromLatin1('!'));
    EXPECT_EQ(model->LeftAxis.Title.Caption, "Counts!");
    EXPECT_EQ(model->BottomAxis.Title.Caption, "eV");
}

TEST_F(ChartEditFormTest, PanelColourComesFromTheDialogWhichOpensOnTheLastChoice) {
    auto form = formOn([](chart::Chart& c) { c.Panel.Color = 0x00FFFF; }); // yellow
    EXPECT_EQ(control<PH_PropSettings::TShape>(*form, "shColor").brushColor(), QColor(Qt::yellow));
    std::vector<QColor> openedOn;
    std::vector<std::optional<QColor>> answers = {QColor(0x12, 0x34, 0x56), std::nullopt};
    form->setColorChooser([&](QWidget*, const QColor& initial) {
        openedOn.push_back(initial);
        const std::optional<QColor> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    auto& button = control<QPushButton>(*form, "cmdPanelColor");
    const auto model = chartOf(*form);
    button.click();
    EXPECT_EQ(model->Panel.Color, 0x563412);
    EXPECT_EQ(control<PH_PropSettings::TShape>(*form, "shColor").brushColor(),
              QColor(0x12, 0x34, 0x56));
    button.click(); // cancelled
    EXPECT_EQ(model->Panel.Color, 0x563412);
    ASSERT_EQ(openedOn.size(), 2u);
    EXPECT_EQ(openedOn[1], QColor(0x12, 0x34, 0x56));
}

TEST_F(ChartEditFormTest, AdvancedEditorOpensOnTheChartAndTheControlsFollowIt) {
    TChartEditForm form(nullptr, (m_dir / "missing.tee").string());
    const auto model = chartOf(form);
    bool editorShown = false;
    QTimer::singleShot(0, &form, [&] {
        auto* editor = dynamic_cast<chart::ChartEditorDialog*>(QApplication::activeModalWidget());
        editorShown = editor != nullptr;
        model->LeftAxis.Title.Caption = "Edited";
        model->Aspect.Zoom = 321;
        if (editor)
            editor->accept();
    });
    control<QPushButton>(form, "cmdChartEdit").click();
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(control<QLineEdit>(form, "edtVTitle").text(), "Edited");
    EXPECT_EQ(control<QScrollBar>(form, "sbZoom").value(), 321);
    EXPECT_EQ(model->Aspect.Zoom, 321);
}

// A chart read that fails in a handler shows the "HRCHECK: " box: Yes raises the report, which
// closes the form and reaches the caller.
TEST_F(ChartEditFormTest, FailedChartReadInAHandlerClosesTheFormAndIsRaised) {
    const auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    boxes->push(ui::Answer::Yes);
    TChartEditForm form(nullptr, (m_dir / "missing.tee").string());
    chartOf(form)->setFailureHook(
        chart::failNthAccess(chart::PropertyAccess::Get, "AxisLeft.GridPen", 1, E_FAIL));
    QTimer::singleShot(0, &form, [&form] { control<QCheckBox>(form, "cbGridVisible").click(); });
    try {
        form.exec();
        FAIL() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), E_FAIL);
        EXPECT_NE(std::string(e.what()).find("get_GridPen"), std::string::npos) << e.what();
    }
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].caption, "HRCHECK: ");
    EXPECT_EQ(boxes->questions()[0].buttons, ui::Buttons::YesNoCancel);
}

// No (and Cancel, without a debugger) goes on with what the read left: a value read goes on as
// the default of its type, and an object read leaves no object, which the handler does not call
// through (its error closes the form and reaches the caller); the process lives.
TEST_F(ChartEditFormTest, FailedChartReadAnsweredNoOrCancelGoesOn) {
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Cancel}) {
        const auto boxes = std::make_shared<ui::ScriptedMessageService>();
        const ui::ScopedService scope(boxes);
        boxes->push(answer);
        TChartEditForm form(nullptr, (m_dir / "missing.tee").string());
        chartOf(form)->setFailureHook(
            chart::failNthAccess(chart::PropertyAccess::Get, "AxisLeft.GridPen", 1, E_FAIL));
        QTimer::singleShot(0, &form,
                           [&form] { control<QCheckBox>(form, "cbGridVisible").click(); });
        try {
            form.exec();
            FAIL() << "no error";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), E_POINTER);
            EXPECT_EQ(std::string(e.what()).rfind("intf != 0 @ ", 0), 0u) << e.what();
        }
        EXPECT_EQ(boxes->questions().size(), 1u);
        EXPECT_TRUE(boxes->unscripted().empty());
    }
}

} // namespace
