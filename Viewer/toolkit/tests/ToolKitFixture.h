// What the tool engine's tests share: the view control with the sample project loaded (C 1s the
// current spectrum, O 1s beside it), a tool engine made by name and handed the chart, the view and
// the document as a tool mode hands them, the "Tool Parameters" form loaded for the view, and the
// scripted boxes of the view's fixture (m_boxes).
#pragma once

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/ToolParameters.h"
#include "Viewer/toolkit/ToolKit.h"
#include "Viewer/view/tests/ViewCtlFixture.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace toolkittest {

using viewctltest::Object;
using viewctltest::objectOf;

using viewctl::get;
inline std::string text(IDispatch* object, const char* name) {
    return get(object, name).toString();
}

class ToolKitTest : public viewctltest::ViewCtlTest {
protected:
    ToolKitTest() {
        site();
        loadSample();
        select("C 1s");
        form().Load();
        form().setViewerCtl(view());
    }
    ~ToolKitTest() override {
        m_kit = nullptr;
        viewer::UnloadForm(viewer::ToolParameters::FormName);
    }

    // The engine made by name, its fields set as a tool mode sets them on entry.
    viewer::ToolKit& makeKit(const std::string& code) {
        m_kit = viewer::NewGraphObject("ToolKit");
        com::putProperty(m_kit.get(), "Gmode", com::Variant(code));
        com::putProperty(m_kit.get(), "ChartObj", get(view(), "miGSControl"));
        com::putProperty(m_kit.get(), "viewctl", com::Variant(view()));
        com::putProperty(m_kit.get(), "SpecDoc", com::Variant(doc().get()));
        return kit();
    }
    viewer::ToolKit& kit() { return dynamic_cast<viewer::ToolKit&>(*m_kit); }
    Object kitObject() const { return m_kit; }

    static viewer::ToolParameters& form() { return viewer::toolParameters(); }

    // Execute through the engine's automation member, as "&Do It" runs it.
    bool execute() { return com::callMethod(m_kit.get(), "Execute").toBool(); }

    // The dataset of that name made current.
    void select(const std::string& name) {
        com::putProperty(view(), "CSpectrum", com::Variant(named(name).get()));
    }
    Object current() { return objectOf(get(view(), "CSpectrum")); }
    Object named(const std::string& name) {
        for (const Object& spectrum : spectra())
            if (text(spectrum.get(), "Name") == name)
                return spectrum;
        return {};
    }
    std::vector<std::string> regions() {
        std::vector<std::string> names;
        for (const Object& spectrum : spectra())
            names.push_back(text(spectrum.get(), "Region"));
        return names;
    }

    // The counts of every channel of a dataset.
    static std::vector<LONG> counts(IDispatch* spectrum) {
        std::vector<LONG> values;
        const LONG n = get(spectrum, "Npts").toLong();
        for (LONG channel = 0; channel < n; ++channel) {
            const std::array<com::Variant, 1> index{com::Variant(channel)};
            values.push_back(com::getProperty(spectrum, "DPoint", index).toLong());
        }
        return values;
    }

    // The texts of the boxes shown so far.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }

    Object m_kit;
};

} // namespace toolkittest
