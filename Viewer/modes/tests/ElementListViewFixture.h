// What the tests of the element list's line buttons, Apply and Undo share: a view control with a
// Scofield table of its own, model objects of the reduction server drawn by the view, and the
// element list bound to a selected area or fitted peak as a marking mode binds it.
#pragma once

#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/ViewerPrivate.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "serialize/store/PropertyAccess.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace elementtest {

using viewctltest::Object;
using viewctltest::objectOf;

struct Line {
    const char* name;
    SHORT atom;
    double be;
    double crossSection;
    double low; // the line's binding-energy window
    double high;
    const char* symbol;
};

// Rows 0 to 2 offer themselves around 284.8 eV; row 3 lies outside the carbon region.
inline const std::vector<Line>& lines() {
    static const std::vector<Line> rows = {{"C 1s", 6, 284.5, 1.0, 280.0, 295.0, "C"},
                                           {"Ru 3d5", 44, 280.0, 0.0, 279.0, 290.0, "Ru"},
                                           {"Ru 3d3", 44, 284.2, 4.4, 280.0, 290.0, "Ru"},
                                           {"Ru 3p3", 44, 461.4, 3.0, 455.0, 465.0, "Ru"}};
    return rows;
}

// The table as the view holds it: nine fields by rows.
inline com::Variant scofieldTable() {
    const SAFEARRAYBOUND bounds[2] = {{9, 0}, {ULONG(lines().size()), 0}};
    SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
    com::Variant result = com::Variant::fromArray(table);
    for (LONG r = 0; r < LONG(lines().size()); ++r) {
        const Line& l = lines()[std::size_t(r)];
        const com::Variant row[9] = {
            com::Variant(l.name),         com::Variant(l.atom),   com::Variant(l.be),
            com::Variant(l.crossSection), com::Variant(l.low),    com::Variant(l.high),
            com::Variant(l.symbol),       com::Variant(l.symbol), com::Variant(VARIANT_TRUE)};
        for (LONG c = 0; c < 9; ++c) {
            const LONG at[2] = {c, r};
            com::check(SafeArrayPutElement(table, at, const_cast<com::Variant*>(&row[c])));
        }
    }
    return result;
}

template <typename I> com::ComPtr<I> typed(IDispatch* object) {
    return com::ComPtr<IDispatch>(object).query<I>();
}

class ElementListViewTest : public viewctltest::ViewCtlTest {
protected:
    ElementListViewTest() {
        site();
        com::putProperty(view(), "scofield", scofieldTable());
    }

    static viewer::ElementList& form() { return viewer::elementList(); }

    com::ComPtr<ISpectrumDataset> spectrumNamed(const std::string& name) {
        for (const Object& s : spectra())
            if (com::getProperty(s.get(), "Name").toString() == name)
                return typed<ISpectrumDataset>(s.get());
        ADD_FAILURE() << "no spectrum " << name;
        return {};
    }

    void makeCurrent(ISpectrumDataset& spectrum) {
        com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(&spectrum)));
        m_events.clear();
    }

    // An area measured over the channels as the area mode measures one: its peak's "AtomID"
    // "-1:0", a text with an empty caption on it, all drawn by the view.
    com::ComPtr<IPeak> measureArea(ISpectrumDataset& spectrum, LONG high, LONG low) {
        com::ComPtr<IPeak> peak;
        com::check(spectrum.AddAreaPeak(low, low, high, 1, BckLinear, VARIANT_FALSE, peak.put()));
        com::ComPtr<IPropertyList> properties;
        com::check(peak->get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr("AtomID").get(), com::Variant("-1:0")));
        const auto note = modelAnnotation("");
        com::ComPtr<IAnnotationCollection> notes;
        com::check(peak->get_Annotations(notes.put()));
        com::check(notes->Add(note.get()));
        com::callMethod(view(), "HookupSpec");
        return peak;
    }

    static com::ComPtr<IAnnotation> modelAnnotation(const std::string& caption) {
        auto note = com::createInstance<IAnnotation>(std::string("MirlReduce.Annotation"));
        com::check(note->put_Caption(com::Bstr(caption).get()));
        return note;
    }

    // The form bound to the view's current spectrum and the peak selected, as a marking mode
    // does it; the buttons offer the lines around the peak's shifted energy.
    void select(ISpectrumDataset& spectrum, IPeak& peak, const char* kind) {
        form().Show();
        form().Spectrum(&spectrum, view(), kind);
        form().ClearIDs();
        double be = 0;
        double shift = 0;
        com::check(peak.get_Be(&be));
        com::check(spectrum.get_BEShift(&shift));
        form().FillElBtn(be + shift, com::getProperty(view(), "scofield"));
        form().setPk(&peak);
        form().anot = firstAnnotation(peak);
        form().gsw = view();
    }

    // Presses the button that offers the line.
    void press(const std::string& line) {
        const std::string caption = line + " - ";
        for (int i = 0; i < viewer::ElementList::ButtonCount; ++i) {
            const auto& button = form().ESelectBtn[std::size_t(i)];
            if (button.Visible && button.Caption.starts_with(caption)) {
                form().ESelectBtn_Click(SHORT(i));
                return;
            }
        }
        ADD_FAILURE() << "no button offers " << line;
    }

    static com::ComPtr<IAnnotation> firstAnnotation(IPeak& peak) {
        com::ComPtr<IAnnotationCollection> notes;
        com::check(peak.get_Annotations(notes.put()));
        com::ComPtr<IAnnotation> note;
        if (LONG count = 0; SUCCEEDED(notes->get_Count(&count)) && count > 0)
            com::check(notes->get_Item(com::Variant(LONG(1)), note.put()));
        return note;
    }

    static com::Variant property(auto& model, const char* name) {
        com::ComPtr<IPropertyList> properties;
        com::check(model.get_Properties(properties.put()));
        com::Variant value;
        PropertyAccess::TryGetProperty(properties.get(), com::Variant(name), value);
        return value;
    }

    static std::string captionOf(IPeak& peak) {
        com::Bstr caption;
        com::check(firstAnnotation(peak)->get_Caption(&caption));
        return caption.str();
    }

    static std::vector<com::ComPtr<IPeak>> peaksOf(ICompositionGroup& group) {
        std::vector<com::ComPtr<IPeak>> peaks;
        for (const Object& p : viewctltest::itemsOf(&group, "Peaks"))
            peaks.push_back(typed<IPeak>(p.get()));
        return peaks;
    }
    com::ComPtr<ICompositionGroup> fittedGroup(ISpectrumDataset& spectrum) {
        return typed<ICompositionGroup>(
            viewctltest::itemsOf(&spectrum, "CompositionGroups").front().get());
    }
};

} // namespace elementtest
