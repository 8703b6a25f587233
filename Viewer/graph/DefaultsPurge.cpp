// The purge routines: drawn data taken off the spectrum chart and out of the document model in
// one fixed order. Graph objects are reached through the model objects' ObjectRef and cleared by
// member name; collections are walked from the last item to the first, so that each removal
// leaves the positions still to be visited unchanged.
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <exception>
#include <initializer_list>

namespace Defaults {

namespace {

using viewctl::Object;

// An object a step goes through; Nothing raises "Object variable or With block variable not set"
// (91).
IDispatch* required(IDispatch* object) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    return object;
}

// The chart whose series are removed: the one given, or the view's miGSControl when it is read.
class SeriesRemover {
public:
    static SeriesRemover ofView(IDispatch* view) { return SeriesRemover(view, nullptr); }
    static SeriesRemover ofChart(IDispatch* chart) { return SeriesRemover(nullptr, chart); }

    void remove(LONG position) const {
        const Object chart =
            m_chart ? Object(m_chart) : viewctl::member(required(m_view), "miGSControl");
        viewctl::call(required(chart.get()), "RemoveSeries", position);
    }

private:
    SeriesRemover(IDispatch* view, IDispatch* chart) : m_view(view), m_chart(chart) {}
    IDispatch* m_view;
    IDispatch* m_chart;
};

void clearMembers(IDispatch* graph, std::initializer_list<const char*> members) {
    for (const char* name : members)
        viewctl::putNothing(graph, name);
}

// The items of an owner's collection, last first.
template <typename F> void eachFromLast(IDispatch* owner, const char* collection, F&& visit) {
    const Object list = viewctl::member(required(owner), collection);
    for (LONG i = viewctl::countOf(required(list.get())); i >= 1; --i)
        visit(list.get(), viewctl::itemAt(list.get(), i));
}

// Clears the graph object of each annotation of the owner (its members in the order given) and
// removes the annotation.
void purgeAnnotations(IDispatch* owner, std::initializer_list<const char*> members) {
    eachFromLast(owner, "Annotations", [&](IDispatch* annotations, const Object& annotation) {
        if (const Object graph = viewctl::graphOf(annotation.get()))
            clearMembers(graph.get(), members);
        viewctl::putNothing(annotation.get(), "ObjectRef");
        viewctl::call(annotations, "Remove", annotation.get());
    });
}

// Removes the series of a graph object when it has one on the chart.
void removeSeriesOf(IDispatch* graph, const SeriesRemover& chart) {
    const LONG position = viewctl::get(graph, "grapharray").toLong();
    if (position > 0)
        chart.remove(position);
}

void hideSpectrum(ISpectrumDataset* spectrum, const SeriesRemover& chart) {
    const Object graph = viewctl::graphOf(spectrum);
    if (!graph)
        return;
    viewctl::put(graph.get(), "Visible", com::Variant(false));
    if (viewctl::member(graph.get(), "lseries"))
        chart.remove(viewctl::get(graph.get(), "grapharray").toLong());
    clearMembers(graph.get(), {"cdoc", "GSControl"});
    viewctl::putNothing(spectrum, "ObjectRef");
}

// A peak of a group taken off the chart with its annotations, the group's background object
// unhooked, then the peak removed from the group.
void purgePeak(IDispatch* group, IDispatch* peaks, IDispatch* peak, const SeriesRemover& chart) {
    if (const Object graph = viewctl::graphOf(peak)) {
        removeSeriesOf(graph.get(), chart);
        clearMembers(graph.get(), {"GSControl", "cdoc", "pk"});
        viewctl::putNothing(peak, "ObjectRef");
    }
    purgeAnnotations(peak, {"GSControl", "parent"});
    if (const Object background = viewctl::graphOf(group)) {
        // From the second peak on the object holds no chart, so its grapharray reads 0.
        removeSeriesOf(background.get(), chart);
        clearMembers(background.get(), {"gsc", "GSControl", "BackGrnd"});
    }
    viewctl::call(peaks, "Remove", peak);
}

void purgePeaks(IDispatch* group, const SeriesRemover& chart) {
    eachFromLast(group, "Peaks", [&](IDispatch* peaks, const Object& peak) {
        purgePeak(group, peaks, peak.get(), chart);
    });
}

// Runs a routine; its first failure shows the message and ends it.
template <typename F> void reportingFailure(F&& routine) {
    try {
        routine();
    } catch (const std::exception& e) {
        MsgBox("An error has occured.  The error was '" + viewer::ErrorDescription(e) + "'");
    }
}

} // namespace

void PurgeSpectrum(ISpectrumDataset* spectrum, IDispatch* view) {
    reportingFailure([&] {
        const SeriesRemover chart = SeriesRemover::ofView(view);
        if (spectrum) {
            hideSpectrum(spectrum, chart);
            purgeAnnotations(spectrum, {"parent", "GSControl"});
            eachFromLast(spectrum, "CompositionGroups",
                         [&](IDispatch*, const Object& group) { purgePeaks(group.get(), chart); });
        }
        const Object doc = viewctl::member(required(spectrum), "Parent");
        viewctl::call(viewctl::member(required(doc.get()), "Datasets").get(), "Remove", spectrum);
    });
}

void PurgeCompositionGroups(IDispatch* chart, ISpectrumDataset* spectrum, const VARIANT&) {
    if (!spectrum)
        return;
    reportingFailure([&] {
        const SeriesRemover remover = SeriesRemover::ofChart(chart);
        eachFromLast(spectrum, "CompositionGroups", [&](IDispatch* groups, const Object& group) {
            purgePeaks(group.get(), remover);
            viewctl::call(groups, "Remove", group.get());
        });
    });
}

} // namespace Defaults
