// What the alignment and marker tests share: the tool engine of the subtract tool on the sample
// project, two more datasets of known counts (a peak at 284.8 eV on 280 to 290 eV) in the view's
// document, the choice of a pair among them, and the markers drawn on a recording canvas.
#pragma once

#include "Viewer/toolkit/tests/ToolKitFixture.h"
#include "platform/chart/tests/RecordingCanvas.h"
#include "platform/com/Activation.h"
#include "platform/com/SafeArray.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace toolkittest {

class PairTest : public ToolKitTest {
public:
    enum class Shown { Hidden, Unchecked, Checked };

protected:
    static constexpr double LowBe = 280.0;
    static constexpr double Step = 0.1;
    static constexpr LONG Points = 101;
    static constexpr double PeakBe = 284.8;

    // The sample's peak: 5000 counts over a base of 100.
    static double peak(double be) {
        return 100 + double(std::lround(5000 * std::exp(-std::pow(be - PeakBe, 2))));
    }

    // The same object, whichever interfaces the two pointers are.
    static bool same(IUnknown* a, IUnknown* b) { return com::identity(a) == com::identity(b); }

    PairTest() { makeKit("SS"); }

    // A dataset of that name with counts(be) on each channel (channel 0 at the highest energy),
    // added to the view's document, given its chart objects and shown unchecked.
    com::ComPtr<ISpectrumDataset> addDataset(const std::string& name,
                                             const std::function<double(double)>& counts,
                                             LONG points = Points) {
        com::SafeArray data(VT_I4, 0, points);
        {
            com::SafeArrayData<LONG> values(data.get());
            for (LONG i = 0; i < points; ++i)
                values[std::size_t(i)] = LONG(counts(LowBe + double(points - 1 - i) * Step));
        }
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        SAFEARRAY* array = data.get();
        com::ComPtr<ISpectrumDataset> s;
        com::check(engine->CreateSpectrumDataset(LowBe, Step, points, 1, 10, 1,
                                                 com::Bstr("test").get(), &array, s.put()));
        com::check(s->put_Name(com::Bstr(name).get()));
        com::check(s->put_Region(com::Bstr(name).get()));
        com::check(s->put_Visible(VARIANT_TRUE));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(document()->get_Datasets(datasets.put()));
        com::check(datasets->Add(s.get()));
        com::callMethod(view(), "HookupSpec");
        show(s.get(), Shown::Unchecked);
        return s;
    }

    com::ComPtr<IEDoc> document() {
        com::ComPtr<IEDoc> d;
        com::check(doc()->QueryInterface(IEDoc::uuid, d.putVoid()));
        return d;
    }

    // The dataset shown (its chart object's Visible) and checked in the scan list (SVisible).
    static void show(IDispatch* spectrum, Shown state) {
        const Object graph = viewctltest::graphOf(spectrum);
        com::putProperty(graph.get(), "Visible", com::Variant(state != Shown::Hidden));
        com::putProperty(graph.get(), "SVisible", com::Variant(state == Shown::Checked));
    }
    static bool graphFlag(IDispatch* spectrum, const char* name) {
        return get(viewctltest::graphOf(spectrum).get(), name).toBool();
    }

    // Primary "Pri" (checked) and secondary "Sec" (current), every other dataset hidden.
    void choosePair(const std::function<double(double)>& priCounts,
                    const std::function<double(double)>& secCounts, double secXShift = 0) {
        m_pri = addDataset("Pri", priCounts);
        m_sec = addDataset("Sec", secCounts);
        com::check(m_sec->put_XShift(secXShift));
        com::callMethod(viewctltest::graphOf(m_sec.get()).get(), "DataUpdate");
        for (const Object& s : spectra())
            show(s.get(), Shown::Hidden);
        show(m_pri.get(), Shown::Checked);
        show(m_sec.get(), Shown::Unchecked);
        select("Sec");
        ASSERT_TRUE(kit().establishPriSec(SHORT(spectra().size())));
    }

    // A marker put on a displayed energy, to be snapped and given its count at the next paint.
    static void place(viewer::AlignMarker& marker, double be) {
        marker.Be = be;
        marker.AlreadyInit = true;
    }

    // The view's chart painted on a recording canvas: what its after-paint handlers draw.
    std::vector<std::string> paintOnCanvas() {
        chart::testing::RecordingCanvas canvas;
        chart::Chart::CanvasScope scope(graph(), canvas);
        graph().OnAfterPaint.fire(canvas);
        return canvas.drawn;
    }
    // The recorded arrows of one colour.
    static std::vector<std::string> drawnWith(const std::vector<std::string>& drawn,
                                              const std::string& prefix) {
        std::vector<std::string> found;
        for (const auto& entry : drawn)
            if (entry.rfind(prefix, 0) == 0)
                found.push_back(entry);
        return found;
    }

    static double number(ISpectrumDataset* s, HRESULT (ISpectrumDataset::*getter)(double*)) {
        double value = 0;
        com::check((s->*getter)(&value));
        return value;
    }
    static double shiftedEnergy(ISpectrumDataset* s, LONG channel) {
        double be = 0;
        com::check(s->TBEofIndex(channel, &be));
        return be;
    }
    static LONG rawCount(ISpectrumDataset* s, LONG channel) {
        LONG count = 0;
        com::check(s->get_DPoint(channel, &count));
        return count;
    }
    // The count the chart shows at a channel: (count + YOffset) x YScale.
    static double shownCount(ISpectrumDataset* s, LONG channel) {
        return (rawCount(s, channel) + number(s, &ISpectrumDataset::get_YOffset)) *
               number(s, &ISpectrumDataset::get_YScale);
    }

    com::ComPtr<ISpectrumDataset> m_pri;
    com::ComPtr<ISpectrumDataset> m_sec;
};

} // namespace toolkittest
