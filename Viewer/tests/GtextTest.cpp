// The annotation text objects on real model objects of the reduction server and a chart model
// whose paints are recorded: placing and drawing, dragging, the hit test and the property dialog
// behind a scripted hook.
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/TextPropertiesDialog.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using modeltest::append;
using modeltest::make;

// What the paint drew: clips, lines and texts with the font they were drawn in. Texts measure 7
// pixels a character wide and 13 high.
class GtextCanvas final : public chart::Canvas {
public:
    struct Text {
        int32_t x, y, angle;
        std::string text;
        chart::ChartFont font;
    };
    void Line(const chart::Pen&, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        log.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + "-" +
                      std::to_string(x2) + "," + std::to_string(y2));
    }
    void ClipRectangle(const chart::Rect& r) override {
        log.push_back("clip " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                      std::to_string(r.Right) + "," + std::to_string(r.Bottom));
    }
    void UnClipRectangle() override { log.push_back("unclip"); }
    void TextOut(const chart::ChartFont& font, int32_t x, int32_t y, const std::string& text,
                 int32_t angle) override {
        log.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " +
                      std::to_string(angle) + " " + text);
        texts.push_back({x, y, angle, text, font});
    }
    std::pair<int32_t, int32_t> TextExtent(const chart::ChartFont&,
                                           const std::string& text) override {
        return {static_cast<int32_t>(7 * text.size()), 13};
    }
    std::vector<std::string> log;
    std::vector<Text> texts;
};

com::ComPtr<IDispatch> asDispatch(IDispatch* object) {
    return com::ComPtr<IDispatch>(object);
}

template <typename T> T member(IDispatch* object, const char* name) {
    const com::Variant value = com::getProperty(object, name);
    if constexpr (std::is_same_v<T, double>)
        return value.toDouble();
    else if constexpr (std::is_same_v<T, bool>)
        return value.toBool();
    else
        return static_cast<T>(value.toLong());
}

// The chart: bottom axis 280 to 300 eV and left axis 0 to 3000 counts over the plot rectangle
// (40, 20)-(440, 320): 20 pixels an eV from x 40, 10 counts a pixel up from y 320.
class GtextTest : public ::testing::Test {
protected:
    GtextTest() {
        EXPECT_TRUE(m_registered);
        viewer::ResetViewerState();
        for (int i = 0; i < 2; ++i)
            model->AddSeries(chart::scFastLine).Active = false;
        model->ChartRect = {40, 20, 440, 320};
        setRange(model->BottomAxis, 280, 300);
        setRange(model->LeftAxis, 0, 3000);
        com::check(doc->put_Visible(VARIANT_TRUE));
        com::check(spectrum->put_Visible(VARIANT_TRUE));
        append(*doc, &IEDoc::get_Datasets, spectrum.get());
    }
    ~GtextTest() override { viewer::setTextPropertiesDialog({}); }

    static void setRange(chart::Axis& axis, double lo, double hi) {
        axis.Automatic = axis.AutomaticMinimum = axis.AutomaticMaximum = false;
        axis.Minimum = lo;
        axis.Maximum = hi;
    }

    // An annotation with its anchor and text point, font "Arial" 8, visible.
    static com::ComPtr<IAnnotation> annotation(double be, LONG y, double xOffset, LONG yOffset,
                                               const char* caption = "") {
        auto a = make<IAnnotation>("MirlReduce.Annotation");
        com::check(a->put_BeCoord(be));
        com::check(a->put_YCoord(y));
        com::check(a->put_XOffset(xOffset));
        com::check(a->put_YOffset(yOffset));
        com::check(a->put_Caption(com::Bstr(caption).get()));
        com::check(a->put_FontName(com::Bstr("Arial").get()));
        com::check(a->put_FontSize(8));
        com::check(a->put_Visible(VARIANT_TRUE));
        return a;
    }

    // A text bound as addAnnotExt binds one: the chart, the annotation, its parent and spectrum
    // (none for a document text); the annotation's ObjectRef holds it.
    com::ComPtr<_Gtext> bind(IAnnotation* annot, IDispatch* parent, ISpectrumDataset* spec) {
        auto text = viewer::CreateGtextObject().query<_Gtext>();
        com::check(text->put_spec(spec));
        com::check(text->put_GSControl(control.get()));
        com::check(text->put_ParentAnnot(annot));
        com::check(text->put_parent(com::Variant(parent)));
        com::check(annot->put_ObjectRef(text.get()));
        return text;
    }

    // A spectrum text of a new annotation in the spectrum's Annotations.
    com::ComPtr<_Gtext> spectrumText(const com::ComPtr<IAnnotation>& annot) {
        append(*spectrum, &ISpectrumDataset::get_Annotations, annot.get());
        return bind(annot.get(), spectrum.get(), spectrum.get());
    }

    GtextCanvas paint() {
        GtextCanvas canvas;
        const chart::Chart::CanvasScope scope(*model, canvas);
        model->OnAfterPaint.fire(canvas);
        return canvas;
    }

    void shift(double xShift, double beShift) {
        com::check(spectrum->put_XShift(xShift));
        com::check(spectrum->put_BEShift(beShift));
    }

    testsupport::ScopedRegistry m_registry;
    const bool m_registered = viewertest::regsvr("libMirlReduce.so") == 0; // before the objects
    std::shared_ptr<chart::Chart> model = std::make_shared<chart::Chart>();
    int repaints = 0;
    com::ComPtr<ITChart> control =
        chart::createChartControl(model, {.showEditor = {}, .repaint = [this] { ++repaints; }});
    com::ComPtr<IEDoc> doc = make<IEDoc>("MirlReduce.EDoc");
    com::ComPtr<ISpectrumDataset> spectrum = make<ISpectrumDataset>("MirlReduce.SpectrumDataset");
};

// ---- placing and drawing -----------------------------------------------------------------------

TEST_F(GtextTest, DrawsTheLeaderAndTheTextInsideTheAxesAtEveryPaint) {
    auto text = spectrumText(annotation(285, 2000, 290, 1000, "C 1s"));
    const GtextCanvas canvas = paint();
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"clip 40,20,440,320", "line 140,120-240,220",
                                                    "text 227,221 90 C 1s", "unclip"}));
    float sdx = 0;
    SHORT height = 0, width = 0;
    com::check(text->get_SDX(&sdx));
    com::check(text->get_height(&height));
    com::check(text->get_width(&width));
    EXPECT_EQ(sdx, 240.0f);
    EXPECT_EQ(height, 13);
    EXPECT_EQ(width, 28);
    EXPECT_EQ(model->CanvasBrush.Color, 0);
    EXPECT_EQ(paint().log.size(), 4u) << "drawn again at the next paint";
}

// The box a recorded text takes (7 pixels a character, 13 high; an upward text stands above its
// point).
chart::Rect boxOf(const GtextCanvas::Text& t) {
    const int32_t w = static_cast<int32_t>(7 * t.text.size());
    return t.angle == 90 ? chart::Rect{t.x, t.y - w, t.x + 13, t.y}
                         : chart::Rect{t.x, t.y, t.x + w, t.y + 13};
}

// Labels made at one place (peaks close together, as a refit or Auto Find leaves them) and one
// above the plot's top stand inside the plot and apart, their leaders drawn to where they stand;
// the annotations keep their coordinates.
TEST_F(GtextTest, LabelsStandInsideThePlotAndApart) {
    auto first = annotation(285, 2000, 285, 2200, "C-C");
    auto second = annotation(285.1, 2000, 285.1, 2200, "C-O");
    auto high = annotation(286, 2900, 286, 3500, "O-C=O"); // 3500 is above the axis's 3000
    for (const auto& note : {first, second, high})
        spectrumText(note);
    const GtextCanvas canvas = paint();
    ASSERT_EQ(canvas.texts.size(), 3u);
    const chart::Rect plot{40, 20, 440, 320};
    for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
        const chart::Rect box = boxOf(canvas.texts[i]);
        EXPECT_GE(box.Left, plot.Left) << canvas.texts[i].text;
        EXPECT_LE(box.Right, plot.Right) << canvas.texts[i].text;
        EXPECT_GE(box.Top, plot.Top) << canvas.texts[i].text;
        EXPECT_LE(box.Bottom, plot.Bottom) << canvas.texts[i].text;
        for (std::size_t j = 0; j < i; ++j) {
            const chart::Rect other = boxOf(canvas.texts[j]);
            const bool apart = box.Right <= other.Left || other.Right <= box.Left ||
                               box.Bottom <= other.Top || other.Bottom <= box.Top;
            EXPECT_TRUE(apart) << canvas.texts[i].text << " on " << canvas.texts[j].text;
        }
    }
    LONG yOffset = 0;
    com::check(high->get_YOffset(&yOffset));
    EXPECT_EQ(yOffset, 3500);
    // A paint of its own starts afresh: the same places again.
    const GtextCanvas again = paint();
    ASSERT_EQ(again.texts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.texts[i].x, canvas.texts[i].x);
        EXPECT_EQ(again.texts[i].y, canvas.texts[i].y);
    }
}

TEST_F(GtextTest, CaptionlessTextShowsTheShiftedEnergyOfItsSpectrumOnly) {
    shift(0.5, 0);
    spectrumText(annotation(284.6, 2000, 290, 1000));
    auto docNote = annotation(284.6, 2000, 290, 1000);
    append(*doc, &IEDoc::get_Annotations, docNote.get());
    bind(docNote.get(), doc.get(), nullptr);
    const GtextCanvas canvas = paint();
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].text, "285.1 eV");
    EXPECT_EQ(canvas.texts[1].text, "284.6 eV");
}

TEST_F(GtextTest, TheReferencePointFollowsAngleAndAlignment) {
    // Text point (240, 220); the caption "C 1s" measures 28 by 13.
    const struct Case {
        LONG angle, alignment;
        int32_t x, y, rotation;
    } cases[] = {
        {0, 0, 227, 221, 90}, {0, 1, 240, 221, 90}, {0, 2, 234, 221, 90}, // 233.5 to even
        {90, 0, 212, 207, 0}, {90, 1, 240, 207, 0}, {90, 2, 226, 207, 0},
    };
    auto annot = annotation(285, 2000, 290, 1000, "C 1s");
    spectrumText(annot);
    for (const Case& c : cases) {
        com::check(annot->put_Angle(c.angle));
        com::check(annot->put_Alignment(c.alignment));
        const GtextCanvas canvas = paint();
        ASSERT_EQ(canvas.texts.size(), 1u);
        EXPECT_EQ(canvas.texts[0].x, c.x) << c.angle << " " << c.alignment;
        EXPECT_EQ(canvas.texts[0].y, c.y) << c.angle << " " << c.alignment;
        EXPECT_EQ(canvas.texts[0].angle, c.rotation) << c.angle << " " << c.alignment;
    }
}

TEST_F(GtextTest, EachTextSetsItsOwnEffectFontAndColour) {
    auto bold = annotation(285, 2000, 290, 1000, "bold");
    com::check(bold->put_Attribute(1));
    com::check(bold->put_Color(12));
    auto italic = annotation(285, 2000, 290, 1000, "italic");
    com::check(italic->put_Attribute(2));
    com::check(italic->put_FontName(com::Bstr("Tahoma").get()));
    com::check(italic->put_FontSize(12));
    com::check(italic->put_Color(16)); // no palette colour: the canvas keeps its colour
    spectrumText(bold);
    spectrumText(italic);
    const GtextCanvas canvas = paint();
    ASSERT_EQ(canvas.texts.size(), 2u);
    const chart::ChartFont& first = canvas.texts[0].font;
    EXPECT_TRUE(first.Bold);
    EXPECT_FALSE(first.Italic || first.Underline || first.Strikethrough);
    EXPECT_EQ(first.Name, "Arial");
    EXPECT_EQ(first.Height, 11); // 8 points at 96 pixels an inch, 10.67
    EXPECT_EQ(first.Color, 0x0000FF);
    const chart::ChartFont& second = canvas.texts[1].font;
    EXPECT_TRUE(second.Italic);
    EXPECT_FALSE(second.Bold || second.Underline || second.Strikethrough);
    EXPECT_EQ(second.Name, "Tahoma");
    EXPECT_EQ(second.Size, 12);
    EXPECT_EQ(second.Height, 16);
    EXPECT_EQ(second.Color, 0x0000FF);
}

TEST_F(GtextTest, APeakLabelOutsideItsElementWindowTurnsRed) {
    const struct Case {
        double xShift;
        int32_t colour;
    } cases[] = {{0.5, 0x0000FF}, {0.0, 0x800000}, {-2.8, 0x0000FF}};
    auto annot = annotation(285.7, 2000, 290, 1000, "C 1s");
    com::check(annot->put_Color(1));
    auto peak = make<IPeak>("MirlReduce.Peak");
    append(*peak, &IPeak::get_Annotations, annot.get());
    auto text = bind(annot.get(), peak.get(), spectrum.get());
    com::check(text->put_atomid(com::Bstr("C1s").get()));
    com::check(text->put_parenttype(2));
    com::check(text->put_AtomLowbe(283.0));
    com::check(text->put_AtomHighBe(286.0));
    for (const Case& c : cases) {
        shift(c.xShift, 0);
        const GtextCanvas canvas = paint();
        ASSERT_EQ(canvas.texts.size(), 1u);
        EXPECT_EQ(canvas.texts[0].font.Color, c.colour) << c.xShift;
    }
    com::check(text->put_parenttype(1)); // a spectrum text has no element window
    shift(0.5, 0);
    EXPECT_EQ(paint().texts.at(0).font.Color, 0x800000);
}

TEST_F(GtextTest, HiddenSpectraAndAnnotationsAreNotDrawn) {
    auto annot = annotation(285, 2000, 290, 1000, "C 1s");
    spectrumText(annot);
    com::check(spectrum->put_Visible(VARIANT_FALSE));
    EXPECT_TRUE(paint().log.empty());
    com::check(spectrum->put_Visible(VARIANT_TRUE));
    com::check(annot->put_Visible(VARIANT_FALSE));
    EXPECT_TRUE(paint().log.empty());
}

TEST_F(GtextTest, DrawsOnlyWhileBoundToTheChartAndAlive) {
    auto annot = annotation(285, 2000, 290, 1000, "C 1s");
    auto text = spectrumText(annot);
    EXPECT_EQ(model->OnAfterPaint.size(), 1u);
    com::check(text->put_GSControl(nullptr));
    EXPECT_EQ(model->OnAfterPaint.size(), 0u);
    EXPECT_TRUE(paint().log.empty());
    com::check(text->put_GSControl(control.get()));
    EXPECT_EQ(paint().texts.size(), 1u);
    auto stranger = viewertest::FakeDispatch::create();
    EXPECT_EQ(text->put_GSControl(stranger.get()), com::hresultFromNumber(13));
    EXPECT_EQ(paint().texts.size(), 1u) << "still bound to the chart";
    text = nullptr;
    com::check(annot->put_ObjectRef(nullptr)); // the last reference
    EXPECT_EQ(model->OnAfterPaint.size(), 0u);
}

TEST_F(GtextTest, RecalcPlacesOnlyWithASpectrumAndMeasuresTheSampleWithoutCaption) {
    auto docNote = annotation(285, 2000, 290, 1000);
    auto text = bind(docNote.get(), doc.get(), nullptr);
    com::check(text->put_SX(17));
    com::check(text->Recalc());
    float sx = 0;
    SHORT width = 0;
    com::check(text->get_SX(&sx));
    com::check(text->get_width(&width));
    EXPECT_EQ(sx, 17.0f);
    EXPECT_EQ(width, chart::EstimatedTextExtent(model->CanvasFont, "384.35 EV").first)
        << "the sample measured outside a paint";
    com::check(text->put_spec(spectrum.get()));
    com::check(text->Recalc());
    com::check(text->get_SX(&sx));
    EXPECT_EQ(sx, 140.0f);
}

// ---- dragging ----------------------------------------------------------------------------------

TEST_F(GtextTest, NewXYMovesOnePointButWritesAllFourFromWholePixels) {
    shift(0.25, 0.25);
    auto annot = annotation(284.63, 2004, 290, 1000, "C 1s");
    auto text = spectrumText(annot);
    com::check(text->Recalc()); // anchor at pixel (143, 120): 285.13 eV, 2004 counts
    SHORT x = 250, y = 200, hf = 1;
    VARIANT_BOOL moved = VARIANT_FALSE;
    com::check(text->NewXY(&x, &y, &hf, &moved));
    EXPECT_EQ(moved, VARIANT_TRUE);
    double be = 0, xOffset = 0;
    LONG yCoord = 0, yOffset = 0;
    com::check(annot->get_BeCoord(&be));
    com::check(annot->get_YCoord(&yCoord));
    com::check(annot->get_XOffset(&xOffset));
    com::check(annot->get_YOffset(&yOffset));
    EXPECT_NEAR(be, 285.15 - 0.5, 1e-9); // pixel 143
    EXPECT_EQ(yCoord, 2000);
    EXPECT_NEAR(xOffset, 290.5 - 0.5, 1e-9);
    EXPECT_EQ(yOffset, 1200);
    hf = 0;
    com::check(text->NewXY(&x, &y, &hf, &moved));
    com::check(annot->get_BeCoord(&be));
    EXPECT_NEAR(be, 290.0, 1e-9);
}

TEST_F(GtextTest, NewXYWithoutAnnotationIsFalseAndWithoutSpectrumFailsAfterMoving) {
    auto text = viewer::CreateGtextObject().query<_Gtext>();
    SHORT x = 250, y = 200, hf = 1;
    VARIANT_BOOL moved = VARIANT_TRUE;
    com::check(text->NewXY(&x, &y, &hf, &moved));
    EXPECT_EQ(moved, VARIANT_FALSE);

    auto docNote = annotation(285, 2000, 290, 1000);
    text = bind(docNote.get(), doc.get(), nullptr);
    EXPECT_EQ(text->NewXY(&x, &y, &hf, &moved), com::hresultFromNumber(91));
    float sdx = 0;
    com::check(text->get_SDX(&sdx));
    EXPECT_EQ(sdx, 250.0f);
    double xOffset = 0;
    com::check(docNote->get_XOffset(&xOffset));
    EXPECT_DOUBLE_EQ(xOffset, 290.0);
}

// ---- the hit test ------------------------------------------------------------------------------

class HitTest : public GtextTest {
protected:
    // A text whose anchor is at (100, 100) and text point at (200, 200), as a paint placed it.
    com::ComPtr<_Gtext> placed(const com::ComPtr<_Gtext>& text) {
        com::check(text->put_SX(100));
        com::check(text->put_SY(100));
        com::check(text->put_SDX(200));
        com::check(text->put_SDY(200));
        return text;
    }
    com::ComPtr<_Gtext> docText() {
        auto a = annotation(0, 0, 0, 0);
        append(*doc, &IEDoc::get_Annotations, a.get());
        return placed(bind(a.get(), doc.get(), nullptr));
    }
    com::ComPtr<_Gtext> peakText() {
        auto a = annotation(0, 0, 0, 0);
        auto peak = make<IPeak>("MirlReduce.Peak");
        append(*peak, &IPeak::get_Annotations, a.get());
        auto group = make<ICompositionGroup>("MirlReduce.CompositionGroup");
        append(*group, &ICompositionGroup::get_Peaks, peak.get());
        append(*spectrum, &ISpectrumDataset::get_CompositionGroups, group.get());
        return placed(bind(a.get(), peak.get(), spectrum.get()));
    }
    // The text hit at the pixel and the part hit; part -7 when nothing is hit.
    std::pair<com::ComPtr<IDispatch>, int16_t> hit(int16_t x, int16_t y) {
        int16_t hf = -7;
        auto text = Defaults::HitTestAnnotation(doc.get(), x, y, hf);
        return {text, hf};
    }
    static bool same(const com::ComPtr<IDispatch>& found, const com::ComPtr<_Gtext>& text) {
        return found.get() == static_cast<IDispatch*>(text.get());
    }
};

TEST_F(HitTest, APointIsHitStrictlyWithinTheHotSpot) {
    const auto text = docText();
    const struct Case {
        int16_t hotspot, x, y;
        bool hit;
    } cases[] = {{8, 207, 200, true},  {8, 208, 200, false}, {8, 193, 207, true},
                 {8, 192, 200, false}, {8, 200, 208, false}, {3, 202, 202, true},
                 {3, 203, 200, false}};
    for (const Case& c : cases) {
        viewer::viewerState().GHotspot = c.hotspot;
        const auto [found, hf] = hit(c.x, c.y);
        EXPECT_EQ(same(found, text), c.hit) << c.hotspot << ": " << c.x << "," << c.y;
        EXPECT_EQ(hf, c.hit ? 1 : -7) << c.x << "," << c.y;
    }
}

TEST_F(HitTest, AnchorsCountForDocumentTextsAndMovableSpectrumTextsOnly) {
    const auto docNote = docText();
    EXPECT_TRUE(same(hit(100, 100).first, docNote));
    EXPECT_EQ(hit(100, 100).second, 0);
    com::check(docNote->put_SX(-100)); // out of the way

    const auto spectrumNote = placed(spectrumText(annotation(0, 0, 0, 0)));
    const auto peakNote = peakText();
    com::check(peakNote->put_SDX(600));
    EXPECT_FALSE(hit(100, 100).first) << "neither a fixed spectrum anchor nor a peak anchor";
    com::check(peakNote->put_LowerMovable(VARIANT_TRUE));
    EXPECT_FALSE(hit(100, 100).first) << "a peak text is never found by its anchor";
    com::check(spectrumNote->put_LowerMovable(VARIANT_TRUE));
    EXPECT_TRUE(same(hit(100, 100).first, spectrumNote));
    EXPECT_EQ(hit(100, 100).second, 0);
    EXPECT_TRUE(same(hit(600, 200).first, peakNote));
    EXPECT_EQ(hit(600, 200).second, 1);
}

TEST_F(HitTest, DocumentTextsComeFirstAndHiddenOnesAreSkipped) {
    const auto spectrumNote = placed(spectrumText(annotation(0, 0, 0, 0)));
    const auto docNote = docText();
    EXPECT_TRUE(same(hit(200, 200).first, docNote));
    com::ComPtr<IDispatch> annot;
    com::check(docNote->get_ParentAnnot(annot.put()));
    com::check(annot.query<IAnnotation>()->put_Visible(VARIANT_FALSE));
    EXPECT_TRUE(same(hit(200, 200).first, spectrumNote));
}

TEST_F(HitTest, TextsOfAHiddenSpectrumAndOfItsPeaksAreNeverHit) {
    placed(spectrumText(annotation(0, 0, 0, 0)));
    const auto peakNote = peakText();
    com::check(peakNote->put_SDX(600));
    com::check(spectrum->put_Visible(VARIANT_FALSE));
    EXPECT_FALSE(hit(200, 200).first);
    EXPECT_FALSE(hit(600, 200).first);
    EXPECT_EQ(hit(600, 200).second, -7);
}

TEST_F(HitTest, AnAnnotationWithoutGraphObjectIsPassedOver) {
    auto bare = annotation(0, 0, 0, 0);
    append(*doc, &IEDoc::get_Annotations, bare.get());
    const auto text = docText();
    EXPECT_TRUE(same(hit(200, 200).first, text));
}

// ---- the property dialog -----------------------------------------------------------------------

class PropertiesTest : public GtextTest {
protected:
    PropertiesTest() {
        com::check(annot->put_Alignment(2));
        com::check(annot->put_Color(4));
        com::check(annot->put_Attribute(2));
        append(*peak, &IPeak::get_Annotations, annot.get());
        text = bind(annot.get(), peak.get(), spectrum.get());
        viewer::setTextPropertiesDialog([this](const viewer::TextPropertyBoxes& boxes) {
            shown = boxes;
            scrollWhileShown = model->ScrollEnable;
            return choice;
        });
    }

    template <typename T> T field(HRESULT (IAnnotation::*get)(T*)) const {
        T value{};
        com::check(((*annot).*get)(&value));
        return value;
    }
    std::string caption() const {
        com::Bstr value;
        com::check(annot->get_Caption(&value));
        return value.str();
    }
    LONG annotationCount(IPeak& owner) const {
        com::ComPtr<IAnnotationCollection> list;
        com::check(owner.get_Annotations(list.put()));
        LONG count = -1;
        com::check(list->get_Count(&count));
        return count;
    }

    com::ComPtr<IAnnotation> annot = annotation(285, 2000, 290, 1000, "C 1s");
    com::ComPtr<IPeak> peak = make<IPeak>("MirlReduce.Peak");
    com::ComPtr<_Gtext> text;
    viewer::TextPropertyBoxes shown;
    int32_t scrollWhileShown = -1;
    viewer::TextPropertyChoice choice;
};

TEST_F(PropertiesTest, FillsTheBoxesFromTheAnnotation) {
    choice.boxes = {};
    com::check(text->Properties());
    EXPECT_EQ(shown.Captiontxt, "C 1s");
    EXPECT_EQ(shown.AlignmentTxt, "Center");
    EXPECT_EQ(shown.colortxt, "Red");
    EXPECT_EQ(shown.Angletxt, "UP");
    EXPECT_EQ(shown.Fonttxt, "Arial");
    EXPECT_EQ(shown.Pitchtxt, "8");
    EXPECT_EQ(shown.Effectstxt, "Italic");
    EXPECT_EQ(scrollWhileShown, chart::pmNone);
    EXPECT_EQ(model->ScrollEnable, chart::pmBoth);

    com::check(annot->put_Alignment(3));
    com::check(annot->put_Angle(45));
    com::check(annot->put_Attribute(7));
    com::check(annot->put_Color(-1));
    com::check(text->Properties());
    EXPECT_EQ(shown.AlignmentTxt, std::nullopt) << "the form keeps its own text";
    EXPECT_EQ(shown.Angletxt, std::nullopt);
    EXPECT_EQ(shown.Effectstxt, std::nullopt);
    EXPECT_EQ(shown.colortxt, "Black");
    com::check(annot->put_Angle(90));
    com::check(text->Properties());
    EXPECT_EQ(shown.Angletxt, "Normal");
}

TEST_F(PropertiesTest, StoresTheTextsItKnowsThenRepaintsAndRedrawsTheTable) {
    auto table = viewertest::FakeDispatch::create();
    table->addMethod("RedrawComptable");
    viewer::viewerState().GComptbl = table;
    choice.boxes = {"O 1s", "Left", "Light Blue", "Up", "Tahoma", "12", "StrikeThrough"};
    com::check(text->Properties());
    EXPECT_EQ(caption(), "O 1s");
    com::Bstr displayName;
    com::check(peak->get_DisplayName(&displayName));
    EXPECT_EQ(displayName.str(), "O 1s");
    EXPECT_EQ(field(&IAnnotation::get_Alignment), 0);
    EXPECT_EQ(field(&IAnnotation::get_Color), 9);
    EXPECT_EQ(field(&IAnnotation::get_Angle), 0);
    EXPECT_EQ(field(&IAnnotation::get_FontSize), 12);
    EXPECT_EQ(field(&IAnnotation::get_Attribute), 3);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(table->log(), (std::vector<std::string>{"call RedrawComptable"}));
    EXPECT_EQ(model->ScrollEnable, chart::pmBoth);
}

TEST_F(PropertiesTest, UnknownTextsLeaveTheirFieldsButAnUnknownColourIsBlack) {
    com::check(annot->put_Angle(90));
    const auto table = viewertest::FakeDispatch::create();
    table->addFailing("RedrawComptable"); // a table that cannot redraw: the text is stored
    viewer::viewerState().GComptbl = table;
    choice.boxes = {"C 1s", "left", "Brown", "UP", "Arial", "9.5", "Under line"};
    com::check(text->Properties());
    EXPECT_EQ(field(&IAnnotation::get_Alignment), 2);
    EXPECT_EQ(field(&IAnnotation::get_Color), 0);
    EXPECT_EQ(field(&IAnnotation::get_Angle), 90);
    EXPECT_EQ(field(&IAnnotation::get_FontSize), 10) << "9.5 to even";
    EXPECT_EQ(field(&IAnnotation::get_Attribute), 2);
}

TEST_F(PropertiesTest, AnEmptyCaptionTracksTheEnergyOfAMovableText) {
    const struct Case {
        bool lowerMovable;
        const char* caption;
        bool evtrack;
    } cases[] = {{true, "", true}, {true, "C 1s", false}, {false, "", false}};
    for (const Case& c : cases) {
        com::check(text->put_evtrack(VARIANT_FALSE));
        com::check(text->put_LowerMovable(toVariantBool(c.lowerMovable)));
        choice.boxes = {};
        choice.boxes.Captiontxt = c.caption;
        com::check(text->Properties());
        VARIANT_BOOL evtrack = VARIANT_FALSE;
        com::check(text->get_evtrack(&evtrack));
        EXPECT_EQ(evtrack != VARIANT_FALSE, c.evtrack) << c.lowerMovable << " '" << c.caption;
    }
}

TEST_F(PropertiesTest, DeleteRemovesTheAnnotationFromItsParentAndStopsDrawing) {
    auto other = annotation(285, 2000, 290, 1000, "other");
    append(*peak, &IPeak::get_Annotations, other.get());
    choice.DeleteTrue = true;
    choice.boxes.Captiontxt = "ignored";
    EXPECT_EQ(paint().texts.size(), 1u);
    com::check(text->Properties());
    EXPECT_EQ(annotationCount(*peak), 1);
    EXPECT_EQ(caption(), "C 1s");
    com::ComPtr<IDispatch> object;
    com::check(text->get_ParentAnnot(object.put()));
    EXPECT_FALSE(object);
    com::check(text->get_GSControl(object.put()));
    EXPECT_FALSE(object);
    const com::Variant parent = com::getProperty(asDispatch(text.get()).get(), "parent");
    EXPECT_EQ(parent.vt, VT_DISPATCH);
    EXPECT_EQ(parent.pdispVal, nullptr);
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(paint().log.empty());
    EXPECT_EQ(model->ScrollEnable, chart::pmBoth);
}

TEST_F(PropertiesTest, ANonNumericPitchFailsAfterTheEarlierFieldsWereStored) {
    choice.boxes = {"O 1s", "Left", "Blue", "Normal", "Tahoma", "twelve", "Bold"};
    EXPECT_EQ(text->Properties(), com::hresultFromNumber(13));
    EXPECT_EQ(caption(), "O 1s");
    EXPECT_EQ(field(&IAnnotation::get_Color), 1);
    EXPECT_EQ(field(&IAnnotation::get_Angle), 90);
    EXPECT_EQ(field(&IAnnotation::get_FontSize), 8);
    EXPECT_EQ(field(&IAnnotation::get_Attribute), 2) << "not reached";
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(model->ScrollEnable, chart::pmBoth) << "scrolling is given back";
}

TEST_F(PropertiesTest, FailsWithoutADialogOrAChart) {
    viewer::setTextPropertiesDialog({});
    EXPECT_TRUE(FAILED(text->Properties()));
    EXPECT_EQ(model->ScrollEnable, chart::pmBoth);
    viewer::setTextPropertiesDialog(
        [](const viewer::TextPropertyBoxes&) { return viewer::TextPropertyChoice{}; });
    com::check(text->put_GSControl(nullptr));
    EXPECT_EQ(text->Properties(), com::hresultFromNumber(91));
}

// ---- the members -------------------------------------------------------------------------------

TEST_F(GtextTest, MeDeleteRemovesTheSameObjectOnlyAndNeedsALiveParent) {
    auto kept = annotation(0, 0, 0, 0, "kept");
    append(*spectrum, &ISpectrumDataset::get_Annotations, kept.get());
    auto annot = annotation(0, 0, 0, 0, "drawn");
    auto text = spectrumText(annot);
    com::check(text->MeDelete());
    com::ComPtr<IAnnotationCollection> list;
    com::check(spectrum->get_Annotations(list.put()));
    LONG count = 0;
    com::check(list->get_Count(&count));
    EXPECT_EQ(count, 1);
    com::check(text->put_parent(com::Variant(static_cast<IDispatch*>(nullptr))));
    com::check(text->MeDelete()); // no parent: nothing to do
}

TEST_F(GtextTest, BackReferencesDoNotKeepTheirObjectsAlive) {
    auto text = viewer::CreateGtextObject().query<_Gtext>();
    {
        auto peak = make<IPeak>("MirlReduce.Peak");
        auto annot = annotation(0, 0, 0, 0);
        com::check(text->put_parent(com::Variant(static_cast<IDispatch*>(peak.get()))));
        com::check(text->put_ParentAnnot(annot.get()));
        const com::Variant parent = com::getProperty(asDispatch(text.get()).get(), "parent");
        ASSERT_EQ(parent.vt, VT_DISPATCH);
        EXPECT_TRUE(parent.pdispVal);
    }
    const com::Variant parent = com::getProperty(asDispatch(text.get()).get(), "parent");
    EXPECT_EQ(parent.vt, VT_DISPATCH);
    EXPECT_EQ(parent.pdispVal, nullptr) << "Nothing once the peak has gone";
    com::ComPtr<IDispatch> annot;
    com::check(text->get_ParentAnnot(annot.put()));
    EXPECT_FALSE(annot);

    com::check(text->put_parent(com::Variant(LONG(3))));
    EXPECT_EQ(com::getProperty(asDispatch(text.get()).get(), "parent").toLong(), 3);
    auto stranger = viewertest::FakeDispatch::create();
    EXPECT_EQ(text->put_ParentAnnot(stranger.get()), com::hresultFromNumber(13));
    EXPECT_EQ(text->put_spec(stranger.get()), com::hresultFromNumber(13));
}

TEST_F(GtextTest, IsMadeByClassNameWithItsMembersEmpty) {
    const auto text = viewer::NewGraphObject("GTEXT");
    ASSERT_TRUE(text);
    EXPECT_EQ(member<double>(text.get(), "SDX"), 0.0);
    EXPECT_FALSE(member<bool>(text.get(), "LowerMovable"));
    EXPECT_EQ(member<int16_t>(text.get(), "parenttype"), 0);
    EXPECT_EQ(com::getProperty(text.get(), "parent").vt, VT_EMPTY);
    EXPECT_EQ(com::getProperty(text.get(), "atomid").toString(), "");
}

} // namespace
