// What the tests of the area and peak modes share: the view control with the sample project
// (C 1s, the current spectrum, fitted with three peaks in one group over channels 8 to 152) and a
// marking mode given chart, view, tool bar and document as the dispatcher gives them, then entered.
// The chart's mouse events are fired at the pixels of data values.
#pragma once

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/modes/AreaMode.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/modes/EndMark.h"
#include "Viewer/modes/PeakMode.h"
#include "Viewer/view/tests/FakeModeLogic.h"
#include "Viewer/view/tests/ViewCtlFixture.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace markingtest {

using chart::AxisKind;
using viewctltest::Object;
using viewctltest::objectOf;

using viewctl::get;

class MarkingModeTest : public viewctltest::ViewCtlTest {
protected:
    MarkingModeTest() : m_logic(std::make_unique<viewctltest::FakeModeLogic>()) {
        site();
        loadSample();
        for (const Object& spectrum : spectra())
            if (get(spectrum.get(), "Name").toString() == "C 1s")
                com::putProperty(view(), "CSpectrum", com::Variant(spectrum.get()));
        paint();
    }

    // The mode made by class name and entered as the dispatcher enters it.
    void enter(const char* className, const char* enterMember) {
        m_mode = viewer::NewGraphObject(className);
        com::putProperty(m_mode.get(), "ActiveBar", get(view(), "MDocBar"));
        com::putProperty(m_mode.get(), "ViewCtl", com::Variant(view()));
        com::putProperty(m_mode.get(), "ChartObj", get(view(), "miGSControl"));
        com::putProperty(m_mode.get(), "SpecDoc", com::Variant(doc().get()));
        com::callMethod(m_mode.get(), enterMember);
    }

    // The rules behind the mode's automation object.
    viewer::MarkingMode& marking() {
        if (auto* areaMode = dynamic_cast<viewer::AreaMode*>(m_mode.get()))
            return areaMode->marking();
        return dynamic_cast<viewer::PeakMode&>(*m_mode).marking();
    }

    Object link() { return objectOf(get(m_mode.get(), "MarkLink")); }
    double linkValue(const char* name) { return get(link().get(), name).toDouble(); }

    Object current() { return objectOf(get(view(), "CSpectrum")); }
    LONG channelOf(double be) {
        const std::array<com::Variant, 1> args{com::Variant(be)};
        return com::callMethod(current().get(), "IndexofBE", args).toLong();
    }
    double beOf(LONG channel) {
        const std::array<com::Variant, 1> args{com::Variant(channel)};
        return com::callMethod(current().get(), "TBEofIndex", args).toDouble();
    }
    double countOf(LONG channel, const char* member = "DPoint") {
        const std::array<com::Variant, 1> args{com::Variant(channel)};
        return com::getProperty(current().get(), member, args).toDouble();
    }

    // Pixels of a data point on the chart.
    int32_t px(double be) { return graph().CalcPosValue(AxisKind::Bottom, be); }
    int32_t py(double count) { return graph().CalcPosValue(AxisKind::Left, count); }
    // The pixel height of the drawn curve at an energy.
    int32_t curveY(double be) { return py(countOf(channelOf(be), "TDPoint")); }

    void down(int32_t x, int32_t y, int32_t button = 1) {
        graph().OnMouseDown.fire(button, 0, x, y);
    }
    void move(int32_t x, int32_t y) { graph().OnMouseMove.fire(0, x, y); }
    void up(int32_t x, int32_t y, int32_t button = 1) { graph().OnMouseUp.fire(button, 0, x, y); }
    // A drag from one energy to another along the curve.
    void dragAlongCurve(double from, double to) {
        down(px(from), curveY(from));
        move(px(from), curveY(from));
        move(px(to), curveY(to));
        up(px(to), curveY(to));
    }
    // A click high above the curve at an energy.
    void clickAbove(double be) {
        const int32_t y = graph().ChartRect.Top + 5;
        down(px(be), y);
        up(px(be), y);
    }

    void key(SHORT code, SHORT shift) {
        const std::array<com::Variant, 2> args{com::Variant(code), com::Variant(shift)};
        com::callMethod(m_mode.get(), "Keydown", args);
    }
    void keyUp(SHORT code, SHORT shift) {
        const std::array<com::Variant, 2> args{com::Variant(code), com::Variant(shift)};
        com::callMethod(m_mode.get(), "KeyUp", args);
    }

    // The first peak of the spectrum's one group.
    Object firstPeak() {
        const Object group = viewctltest::itemsOf(current().get(), "CompositionGroups").front();
        return viewctltest::itemsOf(group.get(), "Peaks").front();
    }
    Object firstGroup() {
        return viewctltest::itemsOf(current().get(), "CompositionGroups").front();
    }

    static viewer::ElementList& list() { return viewer::elementList(); }

    // The library's end marks bound to the link, holding unmeasured marks at its ends.
    viewer::EndMark& unmeasuredEndMarks() {
        const Object marks = viewer::NewGraphObject("EndMark");
        com::putProperty(marks.get(), "GSControl", get(view(), "miGSControl"));
        com::putProperty(marks.get(), "cdoc", com::Variant(view()));
        com::putProperty(marks.get(), "MarkLink", com::Variant(link().get()));
        com::putProperty(marks.get(), "Spectrum", com::Variant(current().get()));
        const std::array<com::Variant, 2> args{com::Variant(LONG(0)), com::Variant(false)};
        com::callMethod(marks.get(), "Add", args);
        viewer::viewerState().SharedEndMarks = marks;
        return dynamic_cast<viewer::EndMark&>(*marks);
    }

    std::unique_ptr<viewctltest::FakeModeLogic> m_logic;
    Object m_mode;
};

} // namespace markingtest
