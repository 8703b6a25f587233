#include "Viewer/forms/ThreeDViewForm.h"

#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"

#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class ThreeDViewFormTest : public formstest::WithApplication, public ::testing::Test {
protected:
    ThreeDViewFormTest() {
        m_model->Aspect.Zoom = 100;
        m_model->Aspect.Rotation = 300;
        m_model->Aspect.Elevation = 350;
        m_model->Aspect.Perspective = 15;
    }

    QScrollBar& bar(const char* name) { return *m_form.findChild<QScrollBar*>(name); }

    std::shared_ptr<chart::Chart> m_model = std::make_shared<chart::Chart>();
    std::vector<LONG> m_editorCalls;
    com::ComPtr<ITChart> m_chart = chart::createChartControl(
        m_model,
        {.showEditor = [this](const auto&, LONG series) { m_editorCalls.push_back(series); },
         .repaint = {}});
    viewerforms::frm3D m_form;
};

TEST_F(ThreeDViewFormTest, BarsStartWithTheirRangesAndSteps) {
    EXPECT_EQ(m_form.windowTitle(), "3D View Properties");
    struct Case {
        const char* name;
        int minimum, maximum, largeStep, initial;
    };
    const Case cases[] = {{"ZoomScrl", 40, 280, 5, 40},
                          {"RotScrl", 270, 360, 10, 270},
                          {"ElevScrl", 270, 360, 10, 270},
                          {"PerpScrl", 0, 360, 10, 270}};
    for (const Case& c : cases) {
        const QScrollBar& scroll = bar(c.name);
        EXPECT_EQ(scroll.orientation(), Qt::Horizontal) << c.name;
        EXPECT_EQ(scroll.minimum(), c.minimum) << c.name;
        EXPECT_EQ(scroll.maximum(), c.maximum) << c.name;
        EXPECT_EQ(scroll.pageStep(), c.largeStep) << c.name;
        EXPECT_EQ(scroll.value(), c.initial) << c.name;
    }
}

TEST_F(ThreeDViewFormTest, SettingTheChartMovesTheBarsToIts3DView) {
    m_form.GSControl(m_chart);
    EXPECT_EQ(bar("ZoomScrl").value(), 100);
    EXPECT_EQ(bar("RotScrl").value(), 300);
    EXPECT_EQ(bar("ElevScrl").value(), 350);
    EXPECT_EQ(bar("PerpScrl").value(), 15);
}

TEST_F(ThreeDViewFormTest, AValueOutsideABarLeavesItWhereItIs) {
    m_model->Aspect.Zoom = 300;
    m_model->Aspect.Rotation = 200;
    m_form.GSControl(m_chart);
    EXPECT_EQ(bar("ZoomScrl").value(), 40);
    EXPECT_EQ(bar("RotScrl").value(), 270);
    EXPECT_EQ(m_model->Aspect.Zoom, 300);
    bar("ZoomScrl").setValue(120);
    EXPECT_EQ(m_model->Aspect.Zoom, 120);
    m_form.Elevation(361);
    EXPECT_EQ(bar("ElevScrl").value(), 350);
}

TEST_F(ThreeDViewFormTest, MovingEachBarWritesIts3DViewProperty) {
    m_form.GSControl(m_chart);
    bar("ZoomScrl").triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar("RotScrl").setValue(280);
    bar("ElevScrl").setValue(290);
    bar("PerpScrl").setValue(0);
    EXPECT_EQ(m_model->Aspect.Zoom, 105);
    EXPECT_EQ(m_model->Aspect.Rotation, 280);
    EXPECT_EQ(m_model->Aspect.Elevation, 290);
    EXPECT_EQ(m_model->Aspect.Perspective, 0);
}

TEST_F(ThreeDViewFormTest, WithoutAChartTheBarsChangeNothing) {
    m_form.GSControl({});
    bar("ZoomScrl").setValue(200);
    m_form.Perspective(90);
    EXPECT_EQ(bar("PerpScrl").value(), 90);
    EXPECT_EQ(m_model->Aspect.Zoom, 100);
    EXPECT_EQ(m_model->Aspect.Perspective, 15);
}

TEST_F(ThreeDViewFormTest, ChartEditorOpensTheWholeChartsEditorAndDoneUnloads) {
    m_form.GSControl(m_chart);
    m_form.show();
    m_form.findChild<QPushButton*>("cmdEditor")->click();
    EXPECT_EQ(m_editorCalls, std::vector<LONG>{-1});
    m_form.findChild<QPushButton*>("cmdDone")->click();
    EXPECT_FALSE(m_form.loaded());
    EXPECT_FALSE(m_form.isVisible());
}

TEST_F(ThreeDViewFormTest, ShowingItTwiceKeepsOneWindowOnTheLastChart) {
    m_form.Done(); // only the window shown here is loaded
    const auto other = std::make_shared<chart::Chart>();
    other->Aspect.Zoom = 250;
    viewerforms::Show3DViewProperties(nullptr, m_chart);
    viewerforms::Show3DViewProperties(nullptr, chart::createChartControl(other));
    std::vector<viewerforms::frm3D*> shown;
    for (QWidget* form : forms::Forms::all()) {
        if (auto* window = dynamic_cast<viewerforms::frm3D*>(form); window)
            shown.push_back(window);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0]->isVisible());
    EXPECT_EQ(shown[0]->findChild<QScrollBar*>("ZoomScrl")->value(), 250);
    shown[0]->Done();
    formstest::deleteDeferred();
}

} // namespace
