#include "Viewer/forms/ColorForm.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/forms/Palette.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/tests/FakeDispatch.h"
#include "ViewerFormsFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/forms/Forms.h"

#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using viewertest::FakeDispatch;

class ColorFormTest : public viewerformstest::ViewerFormsTest {
protected:
    ColorFormTest() {
        EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0);
        m_dataset =
            com::createInstance<ISpectrumDataset>(std::string("MirlReduce.SpectrumDataset"));
        m_drawing->addMethod("DataUpdate");
        com::check(m_dataset->put_ObjectRef(m_drawing.get()));
        m_view->addProperty("CSpectrum", com::Variant(static_cast<IDispatch*>(m_dataset.get())));
        m_view->addProperty("miGSControl", com::Variant(static_cast<IDispatch*>(m_chart.get())));
    }

    com::ComPtr<IPropertyList> properties() const {
        com::ComPtr<IPropertyList> list;
        com::check(m_dataset->get_Properties(list.put()));
        return list;
    }
    void addProperty(const char* name, const com::Variant& value) const {
        com::check(properties()->Add(com::Bstr(name).get(), value));
    }
    std::optional<com::Variant> property(const char* name) const {
        com::Variant value;
        if (FAILED(properties()->get_Item(com::Variant(name), value.out())))
            return std::nullopt;
        return value;
    }

    static QRadioButton& colorOption(QWidget& form, int position) {
        return *form.findChild<QRadioButton*>(QStringLiteral("optColor%1").arg(position));
    }
    static QRadioButton& styleOption(QWidget& form, int position) {
        return *form.findChild<QRadioButton*>(QStringLiteral("optLineStyle%1").arg(position));
    }
    static int checkedColor(QWidget& form) {
        for (int i = 0; i < 16; ++i) {
            if (colorOption(form, i).isChecked())
                return i;
        }
        return -1;
    }

    com::ComPtr<ISpectrumDataset> m_dataset;
    com::ComPtr<FakeDispatch> m_drawing = FakeDispatch::create();
    com::ComPtr<FakeDispatch> m_view = FakeDispatch::create();
    int m_repaints = 0;
    com::ComPtr<ITChart> m_chart = chart::createChartControl(
        std::make_shared<chart::Chart>(), {.showEditor = {}, .repaint = [this] { ++m_repaints; }});
};

TEST_F(ColorFormTest, ShowsItsCaptionColoursAndLineStyles) {
    viewerforms::frmColor form;
    EXPECT_EQ(form.windowTitle(), "Change Color and Line Style");
    const char* const styles[] = {"Solid",        "Dashed", "Dot",         "Dash Dot",
                                  "Dash Dot Dot", "Clear",  "Inside Frame"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(styleOption(form, i).text(), styles[i]);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(form.findChild<QWidget*>(QStringLiteral("picColor%1").arg(i)), nullptr) << i;
    EXPECT_EQ(form.findChild<QPushButton*>("cmdClose")->text(), "&Close");
    EXPECT_EQ(form.findChild<QPushButton*>("cmdApply")->text(), "&Apply");
}

TEST_F(ColorFormTest, TheDatasetsColourAndStyleSelectTheirOptions) {
    struct Case {
        std::optional<LONG> color;
        std::optional<SHORT> lineStyle;
        int colorOption;
        int styleOption; // -1: none selected
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, 0}, // black and solid
        {255, SHORT{4}, 12, 4},
        {16777215, SHORT{6}, 15, 6},
        {12345, SHORT{1}, 0, 1},    // not a palette colour
        {8388608, SHORT{9}, 1, -1}, // no such line style
    };
    for (const Case& c : cases) {
        m_dataset =
            com::createInstance<ISpectrumDataset>(std::string("MirlReduce.SpectrumDataset"));
        if (c.color)
            addProperty("Color", com::Variant(*c.color));
        if (c.lineStyle)
            addProperty("LineStyle", com::Variant(*c.lineStyle));
        viewerforms::frmColor form;
        form.spec(m_dataset);
        EXPECT_EQ(checkedColor(form), c.colorOption) << c.colorOption;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(styleOption(form, i).isChecked(), i == c.styleOption) << i;
    }
}

TEST_F(ColorFormTest, ApplyAddsBothPropertiesToADatasetWithoutThem) {
    ASSERT_FALSE(property("Color"));
    ASSERT_FALSE(property("LineStyle"));
    viewerforms::frmColor form;
    form.spec(m_dataset);
    form.cdoc = m_view;
    form.Apply();
    ASSERT_TRUE(property("Color"));
    EXPECT_EQ(property("Color")->vt, VT_I4);
    EXPECT_EQ(property("Color")->toLong(), 0);
    ASSERT_TRUE(property("LineStyle"));
    EXPECT_EQ(property("LineStyle")->vt, VT_I2);
    EXPECT_EQ(property("LineStyle")->toShort(), 0);
}

TEST_F(ColorFormTest, ApplyStoresTheChoiceRedrawsAndRepaintsTheView) {
    addProperty("Color", com::Variant(LONG{128}));
    addProperty("LineStyle", com::Variant(SHORT{2}));
    viewerforms::frmColor form;
    form.spec(m_dataset);
    form.cdoc = m_view;
    colorOption(form, 10).click();
    styleOption(form, 3).click();
    form.findChild<QPushButton*>("cmdApply")->click();
    EXPECT_EQ(property("Color")->toLong(), 65280);
    EXPECT_EQ(property("LineStyle")->toShort(), 3);
    EXPECT_EQ(m_drawing->log(), std::vector<std::string>{"call DataUpdate"});
    EXPECT_EQ(m_view->log(),
              (std::vector<std::string>{"get CSpectrum", "put CSpectrum", "get miGSControl"}));
    EXPECT_EQ(m_view->object("CSpectrum").get(), static_cast<IDispatch*>(m_dataset.get()));
    EXPECT_EQ(m_repaints, 1);
}

// Without a drawing, and with a view whose members fail, Apply stores the colour and goes on.
TEST_F(ColorFormTest, ApplyIgnoresAViewAndDrawingThatFail) {
    com::check(m_dataset->put_ObjectRef(nullptr));
    viewerforms::frmColor form;
    form.spec(m_dataset);
    const auto failing = FakeDispatch::create();
    for (const char* name : {"CSpectrum", "miGSControl"})
        failing->addFailing(name);
    form.cdoc = failing;
    colorOption(form, 7).click();
    form.Apply();
    EXPECT_EQ(property("Color")->toLong(), 12632256);

    viewerforms::frmColor unset; // neither the dataset nor the view
    unset.Apply();
}

TEST_F(ColorFormTest, TheViewOpensItModallyAndCloseUnloadsIt) {
    addProperty("Color", com::Variant(LONG{32768}));
    viewerformstest::onNextModal([](QWidget& modal) {
        EXPECT_EQ(modal.objectName(), "frmColor");
        EXPECT_TRUE(colorOption(modal, 2).isChecked());
        colorOption(modal, 5).click();
        modal.findChild<QPushButton*>("cmdApply")->click();
        modal.findChild<QPushButton*>("cmdClose")->click();
    });
    viewerforms::ShowColorForm(nullptr, m_view, m_dataset);
    EXPECT_EQ(property("Color")->toLong(), 8388736);
    EXPECT_FALSE(forms::IsFormLoaded("frmColor"));
    EXPECT_EQ(m_repaints, 1);
}

} // namespace
