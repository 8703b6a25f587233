#include "Viewer/graph/Gtext.h"

#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/graph/TextPropertiesDialog.h"
#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Property.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace viewer {

namespace {

using chart::AxisKind;
using mirl::getFlag;
using mirl::getValue;
using mirl::putFlag;
using mirl::putValue;

const char* const noDialog = "The annotation properties dialog is not available";
const char* const sampleText = "384.35 EV"; // measured for a text without caption
constexpr int16_t pointsPerInch = 72;

constexpr const char* alignmentNames[] = {"Left", "Right", "Center"};
constexpr const char* effectNames[] = {"Normal", "Bold", "Italic", "StrikeThrough", "Under Line"};

// A real pixel position to a whole pixel, halves to even.
int32_t pixel(double value) {
    return vb::CLng(value);
}

std::optional<std::string> nameAt(std::span<const char* const> names, LONG index) {
    if (index < 0 || index >= static_cast<LONG>(names.size()))
        return std::nullopt;
    return names[static_cast<std::size_t>(index)];
}

// The position of the name in the list, compared with regard to case.
std::optional<LONG> indexOf(std::span<const char* const> names, const std::string& text) {
    const auto found = std::ranges::find(names, text);
    if (found == names.end())
        return std::nullopt;
    return static_cast<LONG>(found - names.begin());
}

// The canvas is clipped while the scope lives.
class ClipScope {
public:
    ClipScope(chart::Chart& chart, const chart::Rect& rect) : m_chart(chart) {
        m_chart.ClipRectangle(rect);
    }
    ~ClipScope() { m_chart.UnClipRectangle(); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    chart::Chart& m_chart;
};

chart::Rect axesRectangle(const chart::Chart& chart) {
    return {chart.axisPosition(AxisKind::Left), chart.axisPosition(AxisKind::Top),
            chart.axisPosition(AxisKind::Right), chart.axisPosition(AxisKind::Bottom)};
}

chart::Rect textBox(double left, double top, double w, double h) {
    const auto at = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    return {at(left), at(top), at(left + w), at(top + h)};
}

bool overlap(const chart::Rect& a, const chart::Rect& b, int32_t gap) {
    return a.Left < b.Right + gap && b.Left < a.Right + gap && a.Top < b.Bottom + gap &&
           b.Top < a.Bottom + gap;
}

// How far a text's box moves to stand inside the area and off the boxes placed before it: up
// past each box it meets, or beside it when there is no room above.
std::pair<int32_t, int32_t> offsetApart(chart::Rect box, const chart::Rect& area,
                                        const std::vector<chart::Rect>& placed) {
    constexpr int32_t Gap = 2;
    const chart::Rect start = box;
    const auto shift = [&](int32_t dx, int32_t dy) {
        box = {box.Left + dx, box.Top + dy, box.Right + dx, box.Bottom + dy};
    };
    const auto inside = [&] {
        shift(std::max(area.Left - box.Left, std::min(0, area.Right - box.Right)),
              std::max(area.Top - box.Top, std::min(0, area.Bottom - box.Bottom)));
    };
    inside();
    for (std::size_t tries = 0; tries <= 2 * placed.size(); ++tries) {
        const auto met = std::find_if(placed.begin(), placed.end(),
                                      [&](const chart::Rect& p) { return overlap(box, p, Gap); });
        if (met == placed.end())
            break;
        if (met->Top - Gap - box.Height() >= area.Top)
            shift(0, met->Top - Gap - box.Bottom);
        else if (met->Right + Gap + box.Width() <= area.Right)
            shift(met->Right + Gap - box.Left, 0);
        else
            shift(met->Left - Gap - box.Right, 0);
        inside();
    }
    return {box.Left - start.Left, box.Top - start.Top};
}

void repaint(const GraphChart& chart) {
    com::check(chart.control().query<ITChart>()->Repaint());
}

// The composition table of the process redraws itself; its failures are ignored.
void redrawCompositionTable() {
    const com::ComPtr<IDispatch> table = viewerState().GComptbl;
    if (!table)
        return;
    try {
        com::callMethod(table.get(), "RedrawComptable");
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // ignored: the text is stored whether or not the table redraws
    }
}

} // namespace

// ---- ParentRef ---------------------------------------------------------------------------------

void Gtext::ParentRef::put(const VARIANT& given) {
    const VARIANT& value = com::disp::deref(given);
    m_isObject = value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN;
    m_object.reset(viewctl::objectOf(com::Variant(value)).get());
    m_value = m_isObject ? com::Variant() : com::Variant(value);
}

com::Variant Gtext::ParentRef::get() const {
    if (!m_isObject)
        return m_value;
    return com::Variant(object().get());
}

com::ComPtr<IDispatch> Gtext::ParentRef::object() const {
    return m_object.get();
}

// ---- members -----------------------------------------------------------------------------------

void Gtext::place() {
    const auto annot = annotation();
    if (!annot)
        return;
    chart::Chart& plot = GSControl.chart();
    if (spec.get()) {
        const double e = shift();
        const auto at = [&](AxisKind axis, double value) {
            return static_cast<float>(plot.CalcPosValue(axis, value));
        };
        SX = at(AxisKind::Bottom, com::read(*annot, &IAnnotation::get_BeCoord) + e);
        SY = at(AxisKind::Left, com::read(*annot, &IAnnotation::get_YCoord));
        SDX = at(AxisKind::Bottom, com::read(*annot, &IAnnotation::get_XOffset) + e);
        SDY = at(AxisKind::Left, com::read(*annot, &IAnnotation::get_YOffset));
    }
    const std::string caption = com::readText(*annot, &IAnnotation::get_Caption);
    const std::string& measured = caption.empty() ? sampleText : caption;
    height = vb::CInt(static_cast<double>(plot.TextHeight(measured)));
    width = vb::CInt(static_cast<double>(plot.TextWidth(measured)));
}

bool Gtext::moveTo(int16_t x, int16_t y, int16_t hf) {
    if (!annotation())
        return false;
    (hf != 0 ? SDX : SX) = x;
    (hf != 0 ? SDY : SY) = y;
    StoreCoordinates();
    return true;
}

void Gtext::StoreCoordinates() {
    const auto annot = annotation();
    const double e = shift();
    const chart::Chart& plot = GSControl.chart();
    const auto value = [&](AxisKind axis, float at) { return plot.CalcPosPoint(axis, pixel(at)); };
    com::check(annot->put_BeCoord(value(AxisKind::Bottom, SX) - e));
    com::check(annot->put_YCoord(vb::CLng(value(AxisKind::Left, SY))));
    com::check(annot->put_XOffset(value(AxisKind::Bottom, SDX) - e));
    com::check(annot->put_YOffset(vb::CLng(value(AxisKind::Left, SDY))));
}

double Gtext::shift() const {
    const auto s = spec.get();
    if (!s)
        throw vb::Error(vb::errObjectNotSet);
    return com::read(*s, &ISpectrumDataset::get_XShift) +
           com::read(*s, &ISpectrumDataset::get_BEShift);
}

// ---- drawing -----------------------------------------------------------------------------------

void Gtext::bindChart(IDispatch* control) {
    BindRedrawn(GSControl, m_painting, control, this, [this] { paint(); });
}

void Gtext::paint() {
    try {
        Draw();
    } catch (const std::exception&) {
        // A text that cannot be drawn is left out; the chart's paint goes on.
    }
}

void Gtext::Draw() {
    const auto annot = annotation();
    if (!annot)
        return;
    place();
    if (const auto s = spec.get();
        s && com::read(*s, &ISpectrumDataset::get_Visible) == VARIANT_FALSE)
        return;
    if (com::read(*annot, &IAnnotation::get_Visible) != VARIANT_TRUE)
        return;
    chart::Chart& plot = GSControl.chart();
    const chart::Rect area = axesRectangle(plot);
    const ClipScope clip(plot, area);
    applyFont(plot, *annot);
    keepInsideAndApart(plot, *annot, area);
    plot.CanvasBrush.Color = chart::clBlack;
    plot.Line(pixel(SX), pixel(SY), pixel(SDX), pixel(SDY));
    const Placement at = textPlacement(*annot);
    if (outsideElementWindow(*annot))
        plot.CanvasFont.Color = chart::clRed;
    plot.TextOut(pixel(at.x), pixel(at.y), textOf(*annot), at.rotation);
}

Gtext::Placement Gtext::textPlacement(IAnnotation& annot) const {
    return textPlacement(annot, width, height);
}

Gtext::Placement Gtext::textPlacement(IAnnotation& annot, double textWidth,
                                      double textHeight) const {
    const bool upwards = com::read(annot, &IAnnotation::get_Angle) == 0;
    const double across = upwards ? textHeight : textWidth; // the text's extent along the x axis
    double before = 0; // how much of it stands left of the point
    switch (com::read(annot, &IAnnotation::get_Alignment)) {
    case 0:
        before = across;
        break;
    case 2:
        before = across / 2;
        break;
    default:
        break;
    }
    const double y = upwards ? SDY + 1.0 : SDY - textHeight;
    return {SDX - before, y, upwards ? 90 : 0};
}

void Gtext::keepInsideAndApart(chart::Chart& plot, IAnnotation& annot, const chart::Rect& area) {
    const std::string text = textOf(annot);
    const double w = plot.TextWidth(text);
    const double h = plot.TextHeight(text);
    const Placement at = textPlacement(annot, w, h);
    const chart::Rect box =
        at.rotation == 90 ? textBox(at.x, at.y - w, h, w) : textBox(at.x, at.y, w, h);
    // A text's glyphs reach a pixel or two past its measured advance (a rotated label's last
    // character above its box), so the box keeps that margin inside the clipped plot.
    constexpr int32_t GlyphMargin = 2;
    const chart::Rect inner{area.Left + GlyphMargin, area.Top + GlyphMargin,
                            area.Right - GlyphMargin, area.Bottom - GlyphMargin};
    const auto [dx, dy] = offsetApart(box, inner, plot.PlacedTexts);
    SDX += static_cast<float>(dx);
    SDY += static_cast<float>(dy);
    plot.PlacedTexts.push_back({box.Left + dx, box.Top + dy, box.Right + dx, box.Bottom + dy});
}

void Gtext::applyFont(chart::Chart& plot, IAnnotation& annot) const {
    chart::ChartFont& font = plot.CanvasFont;
    const LONG effect = com::read(annot, &IAnnotation::get_Attribute);
    if (effect >= 0 && effect <= 4) {
        font.Bold = effect == 1;
        font.Italic = effect == 2;
        font.Strikethrough = effect == 3;
        font.Underline = effect == 4;
    }
    font.Name = com::readText(annot, &IAnnotation::get_FontName);
    font.Size = com::read(annot, &IAnnotation::get_FontSize);
    font.Height = vb::CLng(static_cast<double>(font.Size) * chart::TextPixelsPerInch() /
                           static_cast<double>(pointsPerInch));
    const LONG color = com::read(annot, &IAnnotation::get_Color);
    if (color >= 0 && color < static_cast<LONG>(AnnotationPalette.size()))
        font.Color = AnnotationPalette[static_cast<std::size_t>(color)];
}

bool Gtext::outsideElementWindow(IAnnotation& annot) const {
    if (atomid.empty() || parenttype <= 1)
        return false;
    const double energy = com::read(annot, &IAnnotation::get_BeCoord) + shift();
    return energy < AtomLowbe || energy > AtomHighBe;
}

std::string Gtext::textOf(IAnnotation& annot) const {
    const std::string caption = com::readText(annot, &IAnnotation::get_Caption);
    if (!caption.empty())
        return caption;
    const double energy =
        com::read(annot, &IAnnotation::get_BeCoord) + (spec.get() ? shift() : 0.0);
    return vb::Format(energy, "###.##") + " eV";
}

// ---- the property dialog -----------------------------------------------------------------------

namespace {

TextPropertyBoxes boxesOf(IAnnotation& annot) {
    TextPropertyBoxes boxes;
    boxes.Captiontxt = com::readText(annot, &IAnnotation::get_Caption);
    boxes.AlignmentTxt = nameAt(alignmentNames, com::read(annot, &IAnnotation::get_Alignment));
    const LONG color = com::read(annot, &IAnnotation::get_Color);
    boxes.colortxt =
        OmniraGlobals::ColorNameOf(static_cast<int16_t>(std::clamp(color, LONG{-1}, LONG{16})));
    switch (com::read(annot, &IAnnotation::get_Angle)) {
    case 0:
        boxes.Angletxt = "UP";
        break;
    case 90:
        boxes.Angletxt = "Normal";
        break;
    default:
        break;
    }
    boxes.Fonttxt = com::readText(annot, &IAnnotation::get_FontName);
    boxes.Pitchtxt = vb::CStr(com::Variant(com::read(annot, &IAnnotation::get_FontSize)));
    boxes.Effectstxt = nameAt(effectNames, com::read(annot, &IAnnotation::get_Attribute));
    return boxes;
}

} // namespace

void Gtext::editProperties() {
    const TextPropertiesDialog& dialog = textPropertiesDialog();
    if (!dialog)
        throw std::runtime_error(noDialog);
    const GraphChart plot = GSControl; // outlives a delete, which unbinds the text
    plot.chart().ScrollEnable = chart::pmNone;
    {
        // Scrolling comes back also when a step fails.
        struct ScrollingBack {
            chart::Chart& model;
            ~ScrollingBack() { model.ScrollEnable = chart::pmBoth; }
        } scrollingBack{plot.chart()};
        const auto annot = annotation();
        if (!annot)
            throw vb::Error(vb::errObjectNotSet);
        const TextPropertyChoice choice = dialog(boxesOf(*annot));
        if (choice.DeleteTrue) {
            plot.chart().ScrollEnable = chart::pmBoth;
            removeFromParent();
            forgetAfterDelete();
        } else {
            storeProperties(*annot, choice.boxes);
        }
        repaint(plot);
    }
    redrawCompositionTable();
}

void Gtext::storeProperties(IAnnotation& annot, const TextPropertyBoxes& boxes) {
    if (const auto& caption = boxes.Captiontxt) {
        com::writeText(annot, &IAnnotation::put_Caption, *caption);
        if (const auto owner = parent.object()) {
            try {
                com::putProperty(owner.get(), "DisplayName", com::Variant(*caption));
            } catch (const std::exception&) {
                // a parent without a display name is left alone
            }
        }
        if (LowerMovable)
            evtrack = caption->empty();
    }
    if (boxes.AlignmentTxt) {
        if (const auto alignment = indexOf(alignmentNames, *boxes.AlignmentTxt))
            com::check(annot.put_Alignment(*alignment));
    }
    if (boxes.colortxt)
        com::check(annot.put_Color(OmniraGlobals::ColorIndexOf(*boxes.colortxt)));
    if (boxes.Angletxt == "Normal")
        com::check(annot.put_Angle(90));
    else if (boxes.Angletxt == "Up")
        com::check(annot.put_Angle(0));
    if (boxes.Fonttxt)
        com::writeText(annot, &IAnnotation::put_FontName, *boxes.Fonttxt);
    if (boxes.Pitchtxt)
        com::check(annot.put_FontSize(vb::CLng(com::Variant(*boxes.Pitchtxt))));
    if (boxes.Effectstxt) {
        if (const auto effect = indexOf(effectNames, *boxes.Effectstxt))
            com::check(annot.put_Attribute(*effect));
    }
}

void Gtext::forgetAfterDelete() {
    parent.put(com::Variant(static_cast<IDispatch*>(nullptr)));
    ParentAnnot.reset();
    bindChart(nullptr);
}

void Gtext::removeFromParent() {
    const auto owner = parent.object();
    if (!owner)
        return;
    const auto annotations = viewctl::objectOf(com::getProperty(owner.get(), "Annotations"));
    const auto drawn = com::identity(annotation().get());
    const LONG count = com::getProperty(annotations.get(), "Count").toLong();
    for (LONG i = count; i >= 1; --i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        const com::Variant item = com::getProperty(annotations.get(), "Item", index);
        if (drawn && com::identity(viewctl::objectOf(item).get()) == drawn) {
            const std::array<com::Variant, 1> removed{item};
            com::callMethod(annotations.get(), "Remove", removed);
        }
    }
}

// ---- _Gtext ------------------------------------------------------------------------------------

HRESULT Gtext::get_SX(float* pVal) {
    return getValue(pVal, SX);
}
HRESULT Gtext::put_SX(float newVal) {
    return putValue(SX, newVal);
}
HRESULT Gtext::get_SY(float* pVal) {
    return getValue(pVal, SY);
}
HRESULT Gtext::put_SY(float newVal) {
    return putValue(SY, newVal);
}
HRESULT Gtext::get_SDX(float* pVal) {
    return getValue(pVal, SDX);
}
HRESULT Gtext::put_SDX(float newVal) {
    return putValue(SDX, newVal);
}
HRESULT Gtext::get_SDY(float* pVal) {
    return getValue(pVal, SDY);
}
HRESULT Gtext::put_SDY(float newVal) {
    return putValue(SDY, newVal);
}
HRESULT Gtext::get_height(SHORT* pVal) {
    return getValue(pVal, height);
}
HRESULT Gtext::put_height(SHORT newVal) {
    return putValue(height, newVal);
}
HRESULT Gtext::get_width(SHORT* pVal) {
    return getValue(pVal, width);
}
HRESULT Gtext::put_width(SHORT newVal) {
    return putValue(width, newVal);
}
HRESULT Gtext::get_LowerMovable(VARIANT_BOOL* pVal) {
    return getFlag(pVal, LowerMovable);
}
HRESULT Gtext::put_LowerMovable(VARIANT_BOOL newVal) {
    return putFlag(LowerMovable, newVal);
}
HRESULT Gtext::get_evtrack(VARIANT_BOOL* pVal) {
    return getFlag(pVal, evtrack);
}
HRESULT Gtext::put_evtrack(VARIANT_BOOL newVal) {
    return putFlag(evtrack, newVal);
}
HRESULT Gtext::get_atomid(BSTR* pVal) {
    return guarded([&] { return mirl::getText(pVal, com::Bstr(atomid)); });
}
HRESULT Gtext::put_atomid(BSTR newVal) {
    return guarded([&] { return putValue(atomid, com::toUtf8(newVal)); });
}
HRESULT Gtext::get_atomstr(BSTR* pVal) {
    return guarded([&] { return mirl::getText(pVal, com::Bstr(atomstr)); });
}
HRESULT Gtext::put_atomstr(BSTR newVal) {
    return guarded([&] { return putValue(atomstr, com::toUtf8(newVal)); });
}
HRESULT Gtext::get_AtomLowbe(double* pVal) {
    return getValue(pVal, AtomLowbe);
}
HRESULT Gtext::put_AtomLowbe(double newVal) {
    return putValue(AtomLowbe, newVal);
}
HRESULT Gtext::get_AtomHighBe(double* pVal) {
    return getValue(pVal, AtomHighBe);
}
HRESULT Gtext::put_AtomHighBe(double newVal) {
    return putValue(AtomHighBe, newVal);
}
HRESULT Gtext::get_parenttype(SHORT* pVal) {
    return getValue(pVal, parenttype);
}
HRESULT Gtext::put_parenttype(SHORT newVal) {
    return putValue(parenttype, newVal);
}

HRESULT Gtext::get_parent(VARIANT* pVal) {
    return guarded([&] { return mirl::getVariant(pVal, parent.get()); });
}

HRESULT Gtext::put_parent(VARIANT newVal) {
    return guarded([&] {
        parent.put(newVal);
        return S_OK;
    });
}

HRESULT Gtext::get_ParentAnnot(IDispatch** pVal) {
    return mirl::getObject(pVal, com::ComPtr<IDispatch>(ParentAnnot.get()));
}

HRESULT Gtext::put_ParentAnnot(IDispatch* newVal) {
    return guarded([&] {
        ParentAnnot.reset(TypedObject<IAnnotation>(newVal).get());
        return S_OK;
    });
}

HRESULT Gtext::get_spec(IDispatch** pVal) {
    return mirl::getObject(pVal, com::ComPtr<IDispatch>(spec.get()));
}

HRESULT Gtext::put_spec(IDispatch* newVal) {
    return guarded([&] {
        spec.reset(TypedObject<ISpectrumDataset>(newVal).get());
        return S_OK;
    });
}

HRESULT Gtext::get_GSControl(IDispatch** pVal) {
    return mirl::getObject(pVal, GSControl.control());
}

HRESULT Gtext::put_GSControl(IDispatch* newVal) {
    return guarded([&] {
        bindChart(newVal);
        return S_OK;
    });
}

HRESULT Gtext::put_viewer(IDispatch* newVal) {
    viewer.reset(newVal);
    return S_OK;
}

HRESULT Gtext::Recalc() {
    return guarded([&] {
        place();
        return S_OK;
    });
}

HRESULT Gtext::NewXY(SHORT* x, SHORT* y, SHORT* hf, VARIANT_BOOL* pVal) {
    if (!x || !y || !hf || !pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = toVariantBool(moveTo(*x, *y, *hf));
        return S_OK;
    });
}

// Both may drop the annotation, and with it the last reference to this text: the call keeps one.
HRESULT Gtext::Properties() {
    const com::ComPtr<IDispatch> self(this);
    return guarded([&] {
        editProperties();
        return S_OK;
    });
}

HRESULT Gtext::MeDelete() {
    const com::ComPtr<IDispatch> self(this);
    return guarded([&] {
        removeFromParent();
        return S_OK;
    });
}

com::ComPtr<IDispatch> CreateGtextObject() {
    return com::ComObject<Gtext>::create();
}

} // namespace viewer
