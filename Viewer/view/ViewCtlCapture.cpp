// Capture metadata: the current spectrum's and the document's acquisition metadata, read and
// written by the capture program, the document panel, the element list and the composition table.
//
// Three behaviours recur:
// - quiet: without a current spectrum a let does nothing and a get gives the empty value; a failure
//   of the dataset is ignored (a get then gives the empty value).
// - raising: as quiet, but without a current spectrum the member raises 10505.
// - plain: without a current spectrum as quiet; a failure of the dataset reaches the host.
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/store/basDeclares.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/com/Activation.h"
#include "platform/forms/Forms.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"

#include <algorithm>
#include <functional>

using viewctl::Object;

namespace {

constexpr int32_t noSpectrumNumber = 10505;
constexpr int32_t highestCycle = 500; // a larger Cycle is reset to 0 when read
constexpr int32_t groupBlock = 1000;  // GroupID = block x 1000 + group type

template <typename T> using Getter = HRESULT (ISpectrumDataset::*)(T*);
template <typename T> using Putter = HRESULT (ISpectrumDataset::*)(T);
using SpectrumStep = std::function<void(ISpectrumDataset*)>;

vb::Error noSpectrum() {
    return vb::Error(noSpectrumNumber, "No Spectrum is currently defined.", "Omnira");
}

template <typename T> T read(ISpectrumDataset* dataset, Getter<T> get) {
    T value{};
    com::check((dataset->*get)(&value));
    return value;
}

std::string readText(ISpectrumDataset* dataset, Getter<BSTR> get) {
    BSTR value = nullptr;
    com::check((dataset->*get)(&value));
    return com::Bstr::attach(value).str();
}

template <typename Owner> com::ComPtr<IPropertyList> propertiesOf(Owner* owner) {
    com::ComPtr<IPropertyList> list;
    if (owner)
        com::check(owner->get_Properties(list.put()));
    return list;
}

// An item of a property list; Empty when the list has none of that name.
com::Variant itemOf(IPropertyList* list, const char* key) {
    return PropertyAccess::GetPropertyOr(list, com::Variant(key), com::Variant());
}

bool hasItem(IPropertyList* list, const char* key) {
    com::Variant value;
    return PropertyAccess::TryGetProperty(list, com::Variant(key), value);
}

// Sets the item, or adds it when setting fails; a refusal is ignored.
void setItem(IPropertyList* list, const char* key, const com::Variant& value) {
    OmniraGlobals::SetProperty(list, com::Variant(key), value);
}

// What VB's IsDate accepts: a date, or a text that reads as one.
bool isDate(const VARIANT& value) {
    if (value.vt == VT_DATE)
        return true;
    if (value.vt != VT_BSTR)
        return false;
    try {
        vb::CDate(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The value as text; an object gives the text of its default property.
std::string variantText(const VARIANT& given) {
    const VARIANT& value = com::disp::deref(given);
    if (value.vt == VT_DISPATCH && value.pdispVal)
        return vb::CStr(com::invoke(value.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET));
    return vb::CStr(value);
}

using com::sameObject;

std::vector<com::ComPtr<ISpectrumDataset>> spectraOf(IEDoc* doc) {
    if (!doc)
        throw vb::Error(vb::errObjectNotSet);
    std::vector<com::ComPtr<ISpectrumDataset>> spectra;
    for (const Object& item : viewctl::itemsOf(doc, "Datasets"))
        spectra.push_back(item.query<ISpectrumDataset>());
    return spectra;
}

// A 16-bit result; Overflow beyond.
int16_t to16(int32_t value) {
    if (value < INT16_MIN || value > INT16_MAX)
        throw vb::Error(vb::errOverflow);
    return static_cast<int16_t>(value);
}

BSTR textResult(const std::string& text) {
    return com::Bstr(text).detach();
}

} // namespace

struct ViewCtl::CapturePart {
    using Behaviour = void (*)(ViewCtl&, const SpectrumStep&);

    // --- the three behaviours
    static void quiet(ViewCtl& view, const SpectrumStep& step) {
        if (view.m_CSpectrum)
            viewctl::skipFailure([&] { step(view.m_CSpectrum.get()); });
    }
    static void raising(ViewCtl& view, const SpectrumStep& step) {
        if (!view.m_CSpectrum)
            throw noSpectrum();
        quiet(view, step);
    }
    static void plain(ViewCtl& view, const SpectrumStep& step) {
        if (view.m_CSpectrum)
            step(view.m_CSpectrum.get());
    }

    // --- members forwarding to one dataset member
    template <typename T>
    static HRESULT getValue(ViewCtl& view, T* pVal, Behaviour on, Getter<T> get) {
        return view.guarded([&] {
            T value{};
            on(view, [&](ISpectrumDataset* dataset) { value = read(dataset, get); });
            *pVal = value;
            return S_OK;
        });
    }
    template <typename T>
    static HRESULT putValue(ViewCtl& view, T newVal, Behaviour on, Putter<T> put) {
        return view.guarded([&] {
            on(view, [&](ISpectrumDataset* dataset) { com::check((dataset->*put)(newVal)); });
            return S_OK;
        });
    }
    static HRESULT getValue(ViewCtl& view, BSTR* pVal, Behaviour on, Getter<BSTR> get) {
        return view.guarded([&] {
            std::string text;
            on(view, [&](ISpectrumDataset* dataset) { text = readText(dataset, get); });
            *pVal = textResult(text);
            return S_OK;
        });
    }
    // A VARIANT get: Empty without a spectrum.
    static HRESULT getVariant(ViewCtl& view, VARIANT* pVal, Behaviour on,
                              const std::function<com::Variant(ISpectrumDataset*)>& get) {
        return view.guarded([&] {
            com::Variant value;
            on(view, [&](ISpectrumDataset* dataset) { value = get(dataset); });
            *pVal = value.detach();
            return S_OK;
        });
    }

    // --- the booleans written as text
    static HRESULT getFlagText(ViewCtl& view, BSTR* pVal, Getter<VARIANT_BOOL> get) {
        return view.guarded([&] {
            bool flag = false;
            quiet(view,
                  [&](ISpectrumDataset* dataset) { flag = read(dataset, get) != VARIANT_FALSE; });
            *pVal = textResult(vb::CStr(com::Variant(flag)));
            return S_OK;
        });
    }
    // "True" or "False" in any case, or a number; any other text leaves the flag as it is.
    static HRESULT putFlagText(ViewCtl& view, BSTR newVal, Putter<VARIANT_BOOL> put) {
        return view.guarded([&] {
            quiet(view, [&](ISpectrumDataset* dataset) {
                const bool flag = vb::CBool(com::Variant(com::toUtf8(newVal)));
                com::check((dataset->*put)(toVariantBool(flag)));
            });
            return S_OK;
        });
    }

    // --- Xray and XRayType: raising, a failure of the dataset shown in a box
    static void withBox(ViewCtl& view, const char* message, const SpectrumStep& step) {
        if (!view.m_CSpectrum)
            throw noSpectrum();
        try {
            step(view.m_CSpectrum.get());
        } catch (const std::exception&) {
            MessageBox(message, "", MB_OK);
        }
    }

    // --- items of the current spectrum's property list
    static HRESULT putItem(ViewCtl& view, const char* key, const com::Variant& value,
                           Behaviour on) {
        return view.guarded([&] {
            on(view, [&](ISpectrumDataset* dataset) {
                setItem(propertiesOf(dataset).get(), key, value);
            });
            return S_OK;
        });
    }

    // --- the document
    // Every spectrum of the document marked "isDirty"; each failure ignored.
    static void markSpectraDirty(ViewCtl& view) {
        viewctl::skipFailure([&] {
            for (const auto& dataset : spectraOf(view.m_cdoc.get()))
                viewctl::skipFailure([&] {
                    setItem(propertiesOf(dataset.get()).get(), "isDirty", com::Variant(true));
                });
        });
    }
    static std::string documentItemText(ViewCtl& view, const char* key) {
        std::string text;
        viewctl::skipFailure([&] {
            if (view.m_cdoc)
                text = vb::CStr(itemOf(propertiesOf(view.m_cdoc.get()).get(), key));
        });
        return text;
    }
    static void ensureDocument(ViewCtl& view) {
        if (!view.m_cdoc)
            view.m_cdoc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    }

    // --- the shifts
    static Object graphOf(ISpectrumDataset* dataset) {
        const Object graph = viewctl::graphOf(dataset);
        if (!graph)
            throw vb::Error(vb::errObjectNotSet);
        return graph;
    }
    static void redraw(ISpectrumDataset* dataset) {
        viewctl::call(graphOf(dataset).get(), "DataUpdate");
    }
    // The drag link follows the shift. The control's own MarkLink is never set (the modes share
    // the process's drag link instead), so this finds none to move.
    static void moveMarkLink(ViewCtl& view, double by) {
        Object link;
        com::check(view.get_MarkLink(link.put()));
        if (!link)
            return;
        for (const char* member : {"DataX", "DataDX"})
            viewctl::put(link.get(), member,
                         com::Variant(viewctl::get(link.get(), member).toDouble() + by));
    }
    enum class Shifted { X, Be };
    // While the element list is loaded it lists the lines near the shifted peak. The BE shift
    // box takes the new shift; after an X shift only when the list has a peak.
    static void refreshElementList(ViewCtl& view, double value, Shifted shifted) {
        if (!viewer::IsFormLoaded("frmElementList"))
            return;
        viewer::ElementList& list = viewer::elementList();
        list.ClearIDs();
        if (shifted == Shifted::Be)
            list.setBeShift(value);
        const com::ComPtr<IPeak> peak = list.pk();
        if (!peak)
            return;
        list.setBeShift(value);
        list.calcOffset();
        double be = 0.0;
        com::check(peak->get_Be(&be));
        list.FillElBtn(be + value, view.m_scofield);
    }
    static double shiftXTo(ViewCtl& view, double value) {
        ISpectrumDataset* dataset = view.m_CSpectrum.get();
        if (!dataset)
            return 0;
        const double old = read(dataset, &ISpectrumDataset::get_XShift);
        com::check(dataset->put_XShift(value));
        redraw(dataset);
        moveMarkLink(view, value - old);
        return value;
    }
    static double shiftBeTo(ViewCtl& view, double value) {
        ISpectrumDataset* dataset = view.m_CSpectrum.get();
        if (!dataset)
            return 0;
        const double old = read(dataset, &ISpectrumDataset::get_BEShift);
        com::check(dataset->put_BEShift(value));
        shiftSameRawDataUnit(view, dataset, value);
        redraw(dataset);
        moveMarkLink(view, value - old);
        return value;
    }
    // The other spectra loaded from the current spectrum's raw data unit take the same shift.
    static void shiftSameRawDataUnit(ViewCtl& view, ISpectrumDataset* dataset, double value) {
        const com::Variant nothing(static_cast<IDispatch*>(nullptr));
        const com::Variant key("RawDataUnit");
        const Object unit = viewctl::objectOf(
            PropertyAccess::GetPropertyOr(propertiesOf(dataset).get(), key, nothing));
        if (!unit)
            return;
        for (const auto& other : spectraOf(view.m_cdoc.get())) {
            if (sameObject(other.get(), dataset))
                continue;
            const Object otherUnit = viewctl::objectOf(
                PropertyAccess::GetPropertyOr(propertiesOf(other.get()).get(), key, nothing));
            if (sameObject(otherUnit.get(), unit.get()))
                com::check(other->put_BEShift(value));
        }
    }
    static HRESULT getShift(ViewCtl& view, VARIANT* pVal, Getter<double> get) {
        return view.guarded([&] {
            com::Variant value(SHORT(0));
            plain(view,
                  [&](ISpectrumDataset* dataset) { value = com::Variant(read(dataset, get)); });
            *pVal = value.detach();
            return S_OK;
        });
    }

    // --- group numbers
    static int32_t nextGroupNumber(ViewCtl& view, int16_t grptype) {
        if (grptype == 0)
            return 0;
        int16_t block = 0;
        for (const auto& dataset : spectraOf(view.m_cdoc.get())) {
            const int32_t group = read(dataset.get(), &ISpectrumDataset::get_GroupID);
            const double blockOf = group / static_cast<double>(groupBlock);
            if (group > 0 && blockOf > block)
                block = vb::CInt(blockOf);
        }
        if (block == 0)
            block = 1;
        return to16(int32_t(block) * groupBlock + grptype);
    }
    static int16_t nextGroupCycle(ViewCtl& view, int32_t grpid) {
        int32_t highest = 0;
        for (const auto& dataset : spectraOf(view.m_cdoc.get()))
            if (read(dataset.get(), &ISpectrumDataset::get_GroupID) == grpid)
                highest = std::max(highest, read(dataset.get(), &ISpectrumDataset::get_Cycle));
        return to16(highest + 1);
    }
};

// A property that forwards to one dataset member: its get and let with their behaviours.
#define CAPTURE_FORWARD(Name, Type, getBehaviour, letBehaviour, Member)                            \
    HRESULT ViewCtl::get_##Name(Type* pVal) {                                                      \
        return CapturePart::getValue(*this, pVal, CapturePart::getBehaviour,                       \
                                     &ISpectrumDataset::get_##Member);                             \
    }                                                                                              \
    HRESULT ViewCtl::put_##Name(Type newVal) {                                                     \
        return CapturePart::putValue(*this, newVal, CapturePart::letBehaviour,                     \
                                     &ISpectrumDataset::put_##Member);                             \
    }

// --- dbpath and Project

HRESULT ViewCtl::get_dbpath(BSTR* pVal) {
    return guarded([&] {
        BSTR path = nullptr;
        if (m_cdoc)
            com::check(m_cdoc->get_DocPath(&path));
        *pVal = path ? path : textResult("");
        return S_OK;
    });
}

HRESULT ViewCtl::put_dbpath(BSTR newVal) {
    return guarded([&] {
        m_dbpath = com::toUtf8(newVal);
        if (m_cdoc)
            com::check(m_cdoc->put_DocPath(newVal));
        return S_OK;
    });
}

HRESULT ViewCtl::get_Project(BSTR* pVal) {
    return guarded([&] {
        std::string text = m_Project;
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            text = readText(dataset, &ISpectrumDataset::get_ProjectName);
        });
        *pVal = textResult(text);
        return S_OK;
    });
}

HRESULT ViewCtl::put_Project(BSTR newVal) {
    return guarded([&] {
        m_Project = com::toUtf8(newVal);
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_ProjectName(newVal));
        });
        return S_OK;
    });
}

// --- texts of the acquisition

HRESULT ViewCtl::get_Recipe(BSTR* pVal) {
    return CapturePart::getValue(*this, pVal, CapturePart::quiet, &ISpectrumDataset::get_Recipe);
}

HRESULT ViewCtl::put_Recipe(BSTR newVal) {
    return guarded([&] {
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            if (FAILED(dataset->put_Recipe(newVal)))
                com::check(dataset->put_Recipe(newVal)); // tried once more
        });
        return S_OK;
    });
}

HRESULT ViewCtl::get_SFunction(BSTR* pVal) {
    return guarded([&] {
        std::string text;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            text = vb::CStr(itemOf(propertiesOf(dataset).get(), "SFunction"));
        });
        *pVal = textResult(text);
        return S_OK;
    });
}

HRESULT ViewCtl::put_SFunction(BSTR newVal) {
    return CapturePart::putItem(*this, "SFunction", com::Variant(com::toUtf8(newVal)),
                                CapturePart::raising);
}

CAPTURE_FORWARD(SOperator, BSTR, quiet, raising, SOperator)

HRESULT ViewCtl::get_Xray(LONG* pVal) {
    return guarded([&] {
        LONG value = 0;
        CapturePart::withBox(
            *this, "VEZO Viewer,ViewCtl,Xray error",
            [&](ISpectrumDataset* dataset) { value = read(dataset, &ISpectrumDataset::get_Xray); });
        *pVal = value;
        return S_OK;
    });
}

HRESULT ViewCtl::put_Xray(LONG newVal) {
    return guarded([&] {
        CapturePart::withBox(
            *this, "VEZO Viewer,ViewCtl,Xray error",
            [&](ISpectrumDataset* dataset) { com::check(dataset->put_Xray(newVal)); });
        return S_OK;
    });
}

HRESULT ViewCtl::get_XRayType(BSTR* pVal) {
    return guarded([&] {
        std::string text;
        CapturePart::withBox(*this, "VEZO Viewer,ViewCtl,XrayType error",
                             [&](ISpectrumDataset* dataset) {
                                 text = readText(dataset, &ISpectrumDataset::get_XRayType);
                             });
        *pVal = textResult(text);
        return S_OK;
    });
}

HRESULT ViewCtl::put_XRayType(BSTR newVal) {
    return guarded([&] {
        CapturePart::withBox(
            *this, "VEZO Viewer,ViewCtl,XrayType error",
            [&](ISpectrumDataset* dataset) { com::check(dataset->put_XRayType(newVal)); });
        return S_OK;
    });
}

CAPTURE_FORWARD(Method, BSTR, quiet, raising, Method)

// --- the document's experiment, project and description

HRESULT ViewCtl::get_ExperimentName(BSTR* pVal) {
    return guarded([&] {
        *pVal = textResult(CapturePart::documentItemText(*this, "Experiment"));
        return S_OK;
    });
}

// The spectra keep their own ExperimentName; they are only marked unsaved.
HRESULT ViewCtl::put_ExperimentName(BSTR newVal) {
    return guarded([&] {
        viewctl::skipFailure([&] {
            BSTR path = nullptr;
            if (m_cdoc && SUCCEEDED(m_cdoc->get_DocPath(&path)) &&
                com::Bstr::attach(path).str().empty())
                com::check(m_cdoc->put_DocPath(com::Bstr(m_dbpath).get()));
        });
        viewctl::skipFailure([&] {
            if (m_cdoc)
                setItem(propertiesOf(m_cdoc.get()).get(), "Experiment",
                        com::Variant(com::toUtf8(newVal)));
        });
        CapturePart::markSpectraDirty(*this);
        return S_OK;
    });
}

CAPTURE_FORWARD(Experiment, BSTR, quiet, quiet, ExperimentName)

// --- numbers of the acquisition

HRESULT ViewCtl::get_npts(SHORT* pVal) {
    return guarded([&] {
        SHORT points = 0;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            points = vb::CInt(com::Variant(read(dataset, &ISpectrumDataset::get_Npts)));
        });
        *pVal = points;
        return S_OK;
    });
}

// The dataset refuses a new Npts (its size follows its Data): the let has no effect.
HRESULT ViewCtl::put_npts(SHORT newVal) {
    return CapturePart::putValue(*this, LONG(newVal), CapturePart::quiet,
                                 &ISpectrumDataset::put_Npts);
}

CAPTURE_FORWARD(StartTime, DATE, quiet, quiet, StartTime)

HRESULT ViewCtl::get_ScriptLineNumber(SHORT* pVal) {
    return guarded([&] {
        SHORT line = 0;
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            line = vb::CInt(com::Variant(read(dataset, &ISpectrumDataset::get_ScriptLineNumber)));
        });
        *pVal = line;
        return S_OK;
    });
}

HRESULT ViewCtl::put_ScriptLineNumber(SHORT newVal) {
    return CapturePart::putValue(*this, LONG(newVal), CapturePart::plain,
                                 &ISpectrumDataset::put_ScriptLineNumber);
}

CAPTURE_FORWARD(DetWidth, double, quiet, quiet, DetWidth)

CAPTURE_FORWARD(comment, BSTR, quiet, quiet, Comment)

HRESULT ViewCtl::get_Sig(BSTR* pVal) {
    return CapturePart::getFlagText(*this, pVal, &ISpectrumDataset::get_Sig);
}

HRESULT ViewCtl::put_Sig(BSTR newVal) {
    return CapturePart::putFlagText(*this, newVal, &ISpectrumDataset::put_Sig);
}

HRESULT ViewCtl::get_Dither(BSTR* pVal) {
    return CapturePart::getFlagText(*this, pVal, &ISpectrumDataset::get_Dither);
}

HRESULT ViewCtl::put_Dither(BSTR newVal) {
    return CapturePart::putFlagText(*this, newVal, &ISpectrumDataset::put_Dither);
}

HRESULT ViewCtl::get_Hlin(BSTR* pVal) {
    return CapturePart::getFlagText(*this, pVal, &ISpectrumDataset::get_Hlin);
}

HRESULT ViewCtl::put_Hlin(BSTR newVal) {
    return CapturePart::putFlagText(*this, newVal, &ISpectrumDataset::put_Hlin);
}

HRESULT ViewCtl::get_DwellMs(double* pVal) {
    return guarded([&] {
        double dwell = 0;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            dwell = read(dataset, &ISpectrumDataset::get_DwellMs);
        });
        *pVal = dwell;
        return S_OK;
    });
}

// The dataset keeps whole milliseconds: the nearest, halves to the even one.
HRESULT ViewCtl::put_DwellMs(double newVal) {
    return guarded([&] {
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_DwellMs(vb::CLng(newVal)));
        });
        return S_OK;
    });
}

CAPTURE_FORWARD(IsScanned, VARIANT_BOOL, quiet, quiet, IsScanned)

// The end time as text in the general date form; a let reads it back the same way.
HRESULT ViewCtl::get_SDateAquired(BSTR* pVal) {
    return guarded([&] {
        std::string text;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            text = vb::CStr(com::Variant(read(dataset, &ISpectrumDataset::get_EndTime)));
        });
        *pVal = textResult(text);
        return S_OK;
    });
}

HRESULT ViewCtl::put_SDateAquired(BSTR newVal) {
    return guarded([&] {
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_EndTime(vb::CDate(com::Variant(com::toUtf8(newVal)))));
        });
        return S_OK;
    });
}

HRESULT ViewCtl::get_region(BSTR* pVal) {
    return guarded([&] {
        std::string text;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            text = readText(dataset, &ISpectrumDataset::get_Region);
            if (text.empty())
                text = vb::CStr(itemOf(propertiesOf(dataset).get(), "Region"));
        });
        *pVal = textResult(text);
        return S_OK;
    });
}

// Both the item "Region" and Region; when either is refused the item is added.
HRESULT ViewCtl::put_region(BSTR newVal) {
    return guarded([&] {
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            const com::ComPtr<IPropertyList> list = propertiesOf(dataset);
            const com::Variant value(com::toUtf8(newVal));
            const bool itemSet = SUCCEEDED(list->put_Item(com::Variant("Region"), value));
            const bool regionSet = SUCCEEDED(dataset->put_Region(newVal));
            if (!itemSet || !regionSet)
                com::check(list->Add(com::Bstr("Region").get(), value));
        });
        return S_OK;
    });
}

CAPTURE_FORWARD(LowBE, double, quiet, quiet, LowBe)

CAPTURE_FORWARD(CenterBE, double, quiet, quiet, CenterBE)

// Derived by the dataset from its points and step: a let is refused and passed over.
CAPTURE_FORWARD(WindowWidth, double, quiet, quiet, WindowWidth)

CAPTURE_FORWARD(nscans, LONG, quiet, quiet, NScans)

CAPTURE_FORWARD(SpotSize, LONG, quiet, quiet, SpotSize)

// SpotType belongs to the dataset's second interface, reached by name.
HRESULT ViewCtl::get_SpotType(LONG* pVal) {
    return guarded([&] {
        LONG type = 0;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            type = viewctl::get(dataset, "SpotType").toLong();
        });
        *pVal = type;
        return S_OK;
    });
}

HRESULT ViewCtl::put_SpotType(LONG newVal) {
    return guarded([&] {
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            viewctl::put(dataset, "SpotType", com::Variant(newVal));
        });
        return S_OK;
    });
}

CAPTURE_FORWARD(Resolution, LONG, quiet, quiet, Resolution)

CAPTURE_FORWARD(EvStep, double, quiet, quiet, DBe)

// A Cycle above the highest is reset to 0 before it is read.
HRESULT ViewCtl::get_cycle(SHORT* pVal) {
    return guarded([&] {
        SHORT cycle = 0;
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            if (read(dataset, &ISpectrumDataset::get_Cycle) > highestCycle)
                com::check(dataset->put_Cycle(0));
            cycle = vb::CInt(com::Variant(read(dataset, &ISpectrumDataset::get_Cycle)));
        });
        *pVal = cycle;
        return S_OK;
    });
}

HRESULT ViewCtl::put_cycle(SHORT newVal) {
    return CapturePart::putValue(*this, LONG(newVal), CapturePart::plain,
                                 &ISpectrumDataset::put_Cycle);
}

// --- the operator and the plain VARIANT members

HRESULT ViewCtl::get_user(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_user).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::put_user(VARIANT newVal) {
    return guarded([&] {
        m_user = variantText(newVal);
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_SOperator(com::Bstr(m_user).get()));
        });
        return S_OK;
    });
}

HRESULT ViewCtl::get_IsTemp(VARIANT* pVal) {
    return CapturePart::getVariant(*this, pVal, CapturePart::plain, [](ISpectrumDataset* dataset) {
        return com::Variant(read(dataset, &ISpectrumDataset::get_IsTemp));
    });
}

HRESULT ViewCtl::put_IsTemp(VARIANT newVal) {
    return guarded([&] {
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_IsTemp(toVariantBool(vb::CBool(newVal))));
        });
        return S_OK;
    });
}

HRESULT ViewCtl::get_RegName(BSTR* pVal) {
    return guarded([&] {
        std::string text;
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            const com::Variant region(readText(dataset, &ISpectrumDataset::get_Region));
            text = vb::CStr(basDeclares::NullDefault(region, com::Variant("")));
        });
        *pVal = textResult(text);
        return S_OK;
    });
}

HRESULT ViewCtl::put_RegName(BSTR newVal) {
    return CapturePart::putValue(*this, newVal, CapturePart::plain, &ISpectrumDataset::put_Region);
}

HRESULT ViewCtl::get_EtchTime(DATE* pVal) {
    return guarded([&] {
        DATE when = 0;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            const com::Variant item = itemOf(propertiesOf(dataset).get(), "EtchTime");
            if (isDate(item))
                when = vb::CDate(item);
        });
        *pVal = when;
        return S_OK;
    });
}

// An item that reads as a date is set; otherwise one is added (refused when a non-date is there).
HRESULT ViewCtl::put_EtchTime(DATE newVal) {
    return guarded([&] {
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            const com::ComPtr<IPropertyList> list = propertiesOf(dataset);
            const com::Variant value(newVal);
            if (isDate(itemOf(list.get(), "EtchTime")))
                com::check(list->put_Item(com::Variant("EtchTime"), value));
            else
                com::check(list->Add(com::Bstr("EtchTime").get(), value));
        });
        return S_OK;
    });
}

HRESULT ViewCtl::get_GroupID(VARIANT* pVal) {
    return CapturePart::getVariant(*this, pVal, CapturePart::plain, [](ISpectrumDataset* dataset) {
        return com::Variant(read(dataset, &ISpectrumDataset::get_GroupID));
    });
}

HRESULT ViewCtl::put_GroupID(VARIANT newVal) {
    return guarded([&] {
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_GroupID(vb::CLng(newVal)));
        });
        return S_OK;
    });
}

CAPTURE_FORWARD(Spectrum, BSTR, plain, plain, Name)

HRESULT ViewCtl::get_Template(VARIANT* pVal) {
    return CapturePart::getVariant(*this, pVal, CapturePart::plain, [](ISpectrumDataset* dataset) {
        return com::Variant(readText(dataset, &ISpectrumDataset::get_Template));
    });
}

HRESULT ViewCtl::put_Template(VARIANT newVal) {
    return guarded([&] {
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_Template(com::Bstr(vb::CStr(newVal)).get()));
        });
        return S_OK;
    });
}

// The spectrum series reads the item when it draws; nothing is redrawn here.
HRESULT ViewCtl::get_Color(LONG* pVal) {
    return guarded([&] {
        LONG color = 0;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            color = vb::CLng(itemOf(propertiesOf(dataset).get(), "Color"));
        });
        *pVal = color;
        return S_OK;
    });
}

HRESULT ViewCtl::put_Color(LONG newVal) {
    return CapturePart::putItem(*this, "Color", com::Variant(newVal), CapturePart::quiet);
}

// --- the shifts

HRESULT ViewCtl::get_xShift(VARIANT* pVal) {
    return CapturePart::getShift(*this, pVal, &ISpectrumDataset::get_XShift);
}

HRESULT ViewCtl::put_xShift(VARIANT newVal) {
    return guarded([&] {
        CapturePart::refreshElementList(*this, CapturePart::shiftXTo(*this, vb::CDbl(newVal)),
                                        CapturePart::Shifted::X);
        return S_OK;
    });
}

HRESULT ViewCtl::get_BeShift(VARIANT* pVal) {
    return CapturePart::getShift(*this, pVal, &ISpectrumDataset::get_BEShift);
}

HRESULT ViewCtl::put_BeShift(VARIANT newVal) {
    return guarded([&] {
        CapturePart::refreshElementList(*this, CapturePart::shiftBeTo(*this, vb::CDbl(newVal)),
                                        CapturePart::Shifted::Be);
        return S_OK;
    });
}

// A missing item is added holding 0.
HRESULT ViewCtl::get_SrcEnergy(double* pVal) {
    return guarded([&] {
        double energy = 0;
        CapturePart::quiet(*this, [&](ISpectrumDataset* dataset) {
            const com::ComPtr<IPropertyList> list = propertiesOf(dataset);
            if (hasItem(list.get(), "SrcEnergy"))
                energy = vb::CDbl(itemOf(list.get(), "SrcEnergy"));
            else
                com::check(list->Add(com::Bstr("SrcEnergy").get(), com::Variant(SHORT(0))));
        });
        *pVal = energy;
        return S_OK;
    });
}

HRESULT ViewCtl::put_SrcEnergy(double newVal) {
    return CapturePart::putItem(*this, "SrcEnergy", com::Variant(newVal), CapturePart::quiet);
}

HRESULT ViewCtl::get_SenFactorExp(VARIANT* pVal) {
    return CapturePart::getVariant(*this, pVal, CapturePart::plain, [](ISpectrumDataset* dataset) {
        return com::Variant(read(dataset, &ISpectrumDataset::get_SensFactorExp));
    });
}

HRESULT ViewCtl::put_SenFactorExp(VARIANT newVal) {
    return guarded([&] {
        CapturePart::plain(*this, [&](ISpectrumDataset* dataset) {
            com::check(dataset->put_SensFactorExp(vb::CDbl(newVal)));
        });
        return S_OK;
    });
}

HRESULT ViewCtl::get_ProjectName(BSTR* pVal) {
    return guarded([&] {
        *pVal = textResult(CapturePart::documentItemText(*this, "Project"));
        return S_OK;
    });
}

// Without a document an empty one is made (no event, nothing drawn).
HRESULT ViewCtl::put_ProjectName(BSTR newVal) {
    return guarded([&] {
        viewctl::skipFailure([&] { CapturePart::ensureDocument(*this); });
        viewctl::skipFailure([&] {
            if (m_cdoc)
                setItem(propertiesOf(m_cdoc.get()).get(), "Project",
                        com::Variant(com::toUtf8(newVal)));
        });
        CapturePart::markSpectraDirty(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::get_DocDescription(BSTR* pVal) {
    return guarded([&] {
        std::string text;
        viewctl::skipFailure([&] {
            BSTR description = nullptr;
            if (m_cdoc && SUCCEEDED(m_cdoc->get_DocDescription(&description)))
                text = com::Bstr::attach(description).str();
        });
        *pVal = textResult(text);
        return S_OK;
    });
}

HRESULT ViewCtl::put_DocDescription(BSTR newVal) {
    return guarded([&] {
        viewctl::skipFailure([&] { CapturePart::ensureDocument(*this); });
        viewctl::skipFailure([&] {
            if (m_cdoc)
                com::check(m_cdoc->put_DocDescription(newVal));
        });
        CapturePart::markSpectraDirty(*this);
        return S_OK;
    });
}

// --- the current peak, kept by the current interaction mode through the mode dispatcher; before
// the dispatcher is made the get gives Nothing and the let does nothing.

HRESULT ViewCtl::get_CurrentPeak(IDispatch** pVal) {
    return guarded([&] {
        Object peak;
        if (m_ModeLogic)
            peak = viewctl::member(m_ModeLogic.get(), "CurrentPeak");
        *pVal = peak.detach();
        return S_OK;
    });
}

HRESULT ViewCtl::put_CurrentPeak(IDispatch* newVal) {
    return guarded([&] {
        if (m_ModeLogic)
            viewctl::put(m_ModeLogic.get(), "CurrentPeak", com::Variant(newVal));
        return S_OK;
    });
}

// --- group numbers

HRESULT ViewCtl::GetNextGrpNum(SHORT* grptype, LONG* pVal) {
    return guarded([&] {
        *pVal = CapturePart::nextGroupNumber(*this, grptype ? *grptype : SHORT(0));
        return S_OK;
    });
}

HRESULT ViewCtl::GetNextGrpCycle(LONG* grpid, SHORT* pVal) {
    return guarded([&] {
        *pVal = CapturePart::nextGroupCycle(*this, grpid ? *grpid : 0);
        return S_OK;
    });
}

#undef CAPTURE_FORWARD
