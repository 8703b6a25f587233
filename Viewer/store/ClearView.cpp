// The view reset: the view's graph objects unhooked from the document's model objects, the
// spectra removed, the document dropped and the chart back to two inactive fast-line series.
#include "Viewer/graph/GraphChart.h"
#include "Viewer/store/DocumentWriter.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace LoadSaveDoc {

namespace {

using writer::Object;
using writer::objectOf;

// Every step of the reset runs with failures ignored: a failing step is skipped.
template <typename F> void step(F&& body) {
    com::passOverFailure(std::forward<F>(body));
}

Object member(IDispatch* object, const char* name) {
    Object result;
    step([&] { result = objectOf(com::getProperty(object, name)); });
    return result;
}

// The items of a collection, none when it cannot be enumerated.
std::vector<Object> itemsOf(IDispatch* owner, const char* collection) {
    std::vector<Object> items;
    step([&] { items = writer::itemsOf(owner, collection); });
    return items;
}

void setNothing(IDispatch* object, const char* name) {
    step([&] { com::putProperty(object, name, com::Variant(static_cast<IDispatch*>(nullptr))); });
}

// Clears the members of the model object's graph object (its ObjectRef), in order.
void unhook(IDispatch* model, std::initializer_list<const char*> members) {
    const Object graph = member(model, "ObjectRef");
    for (const char* name : members)
        setNothing(graph.get(), name);
}

void unhookAnnotations(IDispatch* owner, std::initializer_list<const char*> members) {
    for (const Object& annotation : itemsOf(owner, "Annotations")) {
        unhook(annotation.get(), members);
        setNothing(annotation.get(), "ObjectRef");
    }
}

void unhookSpectrum(IDispatch* spectrum) {
    unhookAnnotations(spectrum, {"spec", "ParentAnnot", "parent", "spec"});
    unhook(spectrum, {"spec"});
    for (const Object& group : itemsOf(spectrum, "CompositionGroups")) {
        // The background keeps none of the group, the chart or the view, so neither the
        // group and its background nor the chart are held past the reset.
        unhook(group.get(), {"BackGrnd", "GSControl", "gsc"});
        for (const Object& peak : itemsOf(group.get(), "Peaks")) {
            unhook(peak.get(), {"pk"});
            unhookAnnotations(peak.get(), {"ParentAnnot", "parent", "spec"});
        }
    }
    unhook(spectrum, {"lseries"});
}

void removeSpectra(IDispatch* doc) {
    const Object datasets = member(doc, "Datasets");
    LONG count = 0;
    step([&] { count = com::getProperty(datasets.get(), "Count").toLong(); });
    for (LONG i = count; i >= 1; --i) {
        step([&] {
            const std::array<com::Variant, 1> index{com::Variant(i)};
            const com::Variant item = com::getProperty(datasets.get(), "Item", index);
            const std::array<com::Variant, 1> removed{item};
            com::callMethod(datasets.get(), "Remove", removed);
        });
    }
}

} // namespace

void ClearView(IDispatch* view) {
    if (!view)
        return;
    const Object doc = member(view, "cdoc");
    if (!doc)
        return;
    unhookAnnotations(doc.get(), {"GSControl"});
    for (const Object& spectrum : itemsOf(doc.get(), "Datasets"))
        unhookSpectrum(spectrum.get());
    removeSpectra(doc.get());
    setNothing(view, "cdoc");
    viewer::ResetReservedSeries(member(view, "miGSControl").get(), viewer::OnFailure::SkipStep);
}

} // namespace LoadSaveDoc
