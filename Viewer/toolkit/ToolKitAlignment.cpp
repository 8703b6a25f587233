// The two-spectrum alignment of the tool engine: the choice of the primary (red, never changed)
// and the secondary (green), the steps that move and scale the secondary's display transform by
// the markers' energies and counts, the arrow-key nudges by the resample form's steps, and the
// hiding and showing of the other datasets.
#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/modes/ResampleForm.h"
#include "Viewer/modes/ToolParameters.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"

#include <cmath>
#include <vector>

namespace viewer {

namespace {

using serialize::earlybound::read;
using serialize::earlybound::spectraOf;
using Object = com::ComPtr<IDispatch>;
using Dataset = com::ComPtr<ISpectrumDataset>;

using ui::KeyDown;
using ui::KeyLeft;
using ui::KeyRight;
using ui::KeyUp;

// The alignment steps of GrossAlign.
constexpr int16_t StepAutoAlign = 5;
constexpr int16_t StepMove = 6;
constexpr int16_t StepOffset = 7;
constexpr int16_t StepScale = 8;

// The rise of the secondary from the line to the arrow below which step 8 scales at one point:
// this many square roots of its count at the arrow.
constexpr double SignificantRise = 3.0;

using com::sameObject;

// A dataset's chart object; "Object variable or With block variable not set" (91) without one.
Object graphObjectOf(ISpectrumDataset* spectrum) {
    const Object graph = viewctl::graphOf(spectrum);
    if (!graph)
        throw vb::Error(vb::errObjectNotSet);
    return graph;
}

void redraw(ISpectrumDataset* spectrum) {
    viewctl::call(graphObjectOf(spectrum).get(), "DataUpdate");
}

// Visible of the dataset, Visible and SVisible of its chart object.
void showDataset(ISpectrumDataset* spectrum, bool shown) {
    const Object graph = graphObjectOf(spectrum);
    com::check(spectrum->put_Visible(shown ? VARIANT_TRUE : VARIANT_FALSE));
    viewctl::put(graph.get(), "Visible", com::Variant(shown));
    viewctl::put(graph.get(), "SVisible", com::Variant(shown));
}

double readDouble(ISpectrumDataset* s, HRESULT (ISpectrumDataset::*get)(double*)) {
    return read<double>(s, get);
}

void addTo(ISpectrumDataset* s, HRESULT (ISpectrumDataset::*get)(double*),
           HRESULT (ISpectrumDataset::*put)(double), double delta) {
    com::check((s->*put)(readDouble(s, get) + delta));
}

// A raw count of a dataset at a channel.
double countAt(ISpectrumDataset* s, LONG channel) {
    LONG count = 0;
    com::check(s->get_DPoint(channel, &count));
    return count;
}

LONG channelOf(ISpectrumDataset* s, double be, bool shifted) {
    LONG channel = 0;
    com::check(shifted ? s->TIndexofBE(be, &channel) : s->IndexofBE(be, &channel));
    return channel;
}

// A step size of the resample form; a text that is no number is "Type mismatch" (13).
double stepOf(const std::string& text) {
    return vb::CDbl(com::Variant(text));
}

// The marker's spectrum, which a retired marker no longer has.
ISpectrumDataset* markerSpectrum(const AlignMarker& marker) {
    if (!marker.spec)
        throw vb::Error(vb::errObjectNotSet);
    return marker.spec.get();
}

double quotient(double dividend, double divisor) {
    if (divisor == 0)
        throw vb::Error(vb::errDivisionByZero);
    return dividend / divisor;
}

// The datasets of the engine's document (SpecDoc), in order.
std::vector<Dataset> documentDatasets(const ToolKit& kit) {
    const com::ComPtr<IEDoc> doc = kit.document();
    if (!doc)
        throw vb::Error(vb::errObjectNotSet);
    return spectraOf(doc.get());
}

// The view the engine works for; "Object variable or With block variable not set" (91) once it
// has gone or was never set.
Object liveView(const ToolKit& kit) {
    const Object view = kit.view();
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    return view;
}

// The datasets of the view's document (cdoc), in order; none without a document.
std::vector<Dataset> viewDatasets(const ToolKit& kit) {
    const Object doc = viewctl::member(liveView(kit).get(), "cdoc");
    if (!doc)
        return {};
    com::ComPtr<IEDoc> document;
    com::check(doc->QueryInterface(IEDoc::uuid, document.putVoid()));
    return spectraOf(document.get());
}

void updateDocList(const ToolKit& kit) {
    viewctl::call(liveView(kit).get(), "UpdateDocList");
}

void repaintKit(const ToolKit& kit) {
    com::check(kit.chart().control().query<ITChart>()->Repaint());
}

// Marks a dataset of the pair: its "Color" and its series' colour, not temporary, checked and
// shown.
void markPairMember(const ToolKit& kit, ISpectrumDataset* spectrum, int32_t colour) {
    com::check(serialize::earlybound::propertiesOf(spectrum)->put_Item(com::Variant("Color"),
                                                                       com::Variant(LONG(colour))));
    const Object graph = graphObjectOf(spectrum);
    const int16_t series = viewctl::get(graph.get(), "grapharray").toShort();
    auto& list = kit.chart().chart().SeriesList;
    if (series < 0 || static_cast<std::size_t>(series) >= list.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    list[static_cast<std::size_t>(series)].Color = colour;
    com::check(spectrum->put_IsTemp(VARIANT_FALSE));
    viewctl::put(graph.get(), "SVisible", com::Variant(true));
    com::check(spectrum->put_Visible(VARIANT_TRUE));
}

// Step 8: the secondary scaled (and offset) so that it shows the primary's count at the arrow
// and, when it rises enough from the line to the arrow, the primary's count at the line too.
void scaleSecondary(const AlignMarker& pri, const AlignMarker& sec, const AlignMarker& line) {
    ISpectrumDataset* const p = markerSpectrum(pri);
    ISpectrumDataset* const s = markerSpectrum(sec);
    const double py = countAt(p, channelOf(p, line.Be, false));
    const double sy = countAt(s, channelOf(s, line.Be, true));
    const double pp = countAt(p, channelOf(p, pri.Be, false));
    const double ss = countAt(s, channelOf(s, sec.Be, true));
    const double rise = ss - sy;
    if (SignificantRise * std::sqrt(std::abs(ss)) > rise || ss == 0) {
        const double scale = quotient(pp, ss);
        com::check(s->put_YScale(scale));
        com::check(s->put_YOffset(0));
        return;
    }
    const double scale = (pp - py) / rise;
    const double offset = quotient(pp, scale) - ss;
    com::check(s->put_YOffset(offset));
    com::check(s->put_YScale(scale));
}

} // namespace

bool ToolKit::establishPriSec(int16_t numSpecs) {
    if (numSpecs == 0)
        return false;
    const auto spectra = documentDatasets(*this);
    int16_t checked = 0;
    int16_t shownUnchecked = 0;
    for (int16_t i = 1; i <= numSpecs; ++i) {
        if (static_cast<std::size_t>(i) > spectra.size())
            throw vb::Error(vb::errSubscriptOutOfRange);
        const Object graph = graphObjectOf(spectra[i - 1].get());
        const bool sVisible = viewctl::get(graph.get(), "SVisible").toBool();
        if (sVisible) {
            if (checked != 0)
                return false; // two checked datasets
            checked = i;
        } else if (viewctl::get(graph.get(), "Visible").toBool()) {
            shownUnchecked = i;
        }
    }
    if (checked == 0 || shownUnchecked == 0 || checked == shownUnchecked)
        return false;
    SetPrimary(checked);
    SetSecondary(); // the view's current dataset, not shownUnchecked
    return true;
}

bool ToolKit::SetPrimary(int16_t index) {
    return Trapped(
        "SetPrimary", false,
        [&] {
            if (PrimarySpec)
                return false;
            const auto spectra = documentDatasets(*this);
            if (index < 1 || static_cast<std::size_t>(index) > spectra.size())
                throw vb::Error(vb::errSubscriptOutOfRange);
            PrimarySpec = spectra[index - 1];
            PriMarker->spec = PrimarySpec;
            markPairMember(*this, PrimarySpec.get(), PrimaryColour);
            PriMarker->Visible = true;
            PriMarker->Moving = false;
            InAlignment = true;
            return true;
        },
        true);
}

bool ToolKit::SetSecondary() {
    return Trapped(
        "SetSecondary", false,
        [&] {
            if (SecondarySpec)
                return false;
            const Dataset current = currentSpectrum();
            if (!current)
                return false;
            SecondarySpec = current;
            SecMarker->spec = current;
            YMarker->spec = current;
            markPairMember(*this, current.get(), SecondaryColour);
            for (const auto& marker : {SecMarker, YMarker}) {
                marker->Visible = true;
                marker->Moving = false;
            }
            InAlignment = true;
            updateDocList(*this);
            repaintKit(*this);
            bindAlignmentButtons();
            return true;
        },
        true);
}

void ToolKit::grossAlign(int16_t shiftType) {
    if (!PrimarySpec || !SecondarySpec)
        return;
    ISpectrumDataset* const secondary = SecondarySpec.get();
    const double dBe = PriMarker->Be - SecMarker->Be;
    const double dC = PriMarker->cnts - SecMarker->cnts;
    switch (shiftType) {
    case StepAutoAlign: {
        ISpectrumDataset* target = secondary;
        com::check(PrimarySpec->AlignSpectrum(PriMarker->Be, YMarker->Be, &target));
        break;
    }
    case StepMove:
        addTo(secondary, &ISpectrumDataset::get_XShift, &ISpectrumDataset::put_XShift, dBe);
        SecMarker->Be += dBe;
        break;
    case StepOffset:
        addTo(secondary, &ISpectrumDataset::get_YOffset, &ISpectrumDataset::put_YOffset, dC);
        SecMarker->cnts += dC;
        YMarker->cnts += dC;
        break;
    case StepScale:
        if (!YMarker || !PriMarker)
            return;
        scaleSecondary(*PriMarker, *SecMarker, *YMarker);
        break;
    default:
        break;
    }
    redraw(secondary);
    updateDocList(*this);
}

bool ToolKit::DisplaySpectra() {
    return Trapped(
        "DisplaySpectra", false,
        [&] {
            m_hiding = !m_hiding;
            const auto spectra = viewDatasets(*this);
            if (m_hiding) {
                m_visibility.clear();
                for (const Dataset& s : spectra) {
                    const bool shown =
                        viewctl::get(graphObjectOf(s.get()).get(), "Visible").toBool();
                    m_visibility += shown ? '1' : '0';
                    if (sameObject(s.get(), PrimarySpec.get()) ||
                        sameObject(s.get(), SecondarySpec.get()))
                        continue;
                    showDataset(s.get(), false);
                    redraw(s.get());
                }
            } else {
                for (std::size_t i = 0; i < m_visibility.size(); ++i) {
                    if (i >= spectra.size())
                        throw vb::Error(vb::errSubscriptOutOfRange);
                    showDataset(spectra[i].get(), m_visibility[i] == '1');
                    redraw(spectra[i].get());
                }
            }
            viewctl::call(liveView(*this).get(), "UPDateSpecList");
            updateDocList(*this);
            repaintKit(*this);
            return true;
        },
        true);
}

bool ToolKit::Nudge(int16_t shift, int16_t keyCode) {
    return Trapped(
        "Nudge", false,
        [&] {
            if (!InAlignment)
                return false;
            ISpectrumDataset* const s = SecondarySpec.get();
            if (!s)
                throw vb::Error(vb::errObjectNotSet);
            ResampleForm& steps = resampleForm();
            if (keyCode == KeyLeft || keyCode == KeyRight) {
                const double step = stepOf(steps.txtXOffset());
                const double x = keyCode == KeyRight ? -step : step;
                addTo(s, &ISpectrumDataset::get_XShift, &ISpectrumDataset::put_XShift, x);
                SecMarker->Be += x;
            } else if ((keyCode == KeyUp || keyCode == KeyDown) && shift == 0) {
                const double step = stepOf(steps.txtYOffset());
                const double y = keyCode == KeyDown ? -step : step;
                addTo(s, &ISpectrumDataset::get_YOffset, &ISpectrumDataset::put_YOffset, y);
                SecMarker->cnts += y;
            } else if ((keyCode == KeyUp || keyCode == KeyDown) && shift == 1) {
                const double step = stepOf(steps.txtYScale());
                addTo(s, &ISpectrumDataset::get_YScale, &ISpectrumDataset::put_YScale,
                      keyCode == KeyDown ? -step : step);
            }
            redraw(s);
            updateDocList(*this);
            repaintKit(*this);
            return true;
        },
        true);
}

bool ToolKit::CenterMarkers() {
    return Trapped("CenterMarkers", false, [&] {
        for (const auto& marker : {PriMarker, SecMarker, YMarker})
            marker->Be = readDouble(markerSpectrum(*marker), &ISpectrumDataset::get_CenterBE);
        repaintKit(*this);
        return true;
    });
}

bool ToolKit::Anchored() {
    return Trapped(
        "Anchored", false,
        [&] {
            const Dataset current = currentSpectrum();
            if (!current)
                throw vb::Error(vb::errObjectNotSet);
            const std::string transform =
                vb::CStr(readDouble(current.get(), &ISpectrumDataset::get_XShift)) +
                vb::CStr(readDouble(current.get(), &ISpectrumDataset::get_YOffset)) +
                vb::CStr(readDouble(current.get(), &ISpectrumDataset::get_YScale));
            if (transform == "001")
                return true;
            MessageBox("Primary spectrum must be anchored", "Message", MB_OK | MB_ICONINFORMATION);
            return false;
        },
        true);
}

bool ToolKit::Undo() {
    return Trapped("Undo", false, [&] {
        if (PriMarker && SecMarker && YMarker)
            for (const auto& marker : {PriMarker, SecMarker, YMarker})
                marker->Visible = false;
        if (const Dataset scratch = RegionExists("Regn0"))
            purge(scratch.get());
        if (m_SpecDoc)
            saveRestoreSettings(m_SpecDoc.get(), false);
        updateDocList(*this);
        repaintKit(*this);
        return true;
    });
}

void ToolKit::Beshiftbox_Validate(const std::string& text, bool& cancel) {
    if (text.empty()) {
        cancel = true;
        return;
    }
    if (!PrimarySpec)
        throw vb::Error(vb::errObjectNotSet);
    com::check(PrimarySpec->put_BEShift(vb::CDbl(com::Variant(text))));
    redraw(PrimarySpec.get());
    repaintKit(*this);
}

} // namespace viewer
