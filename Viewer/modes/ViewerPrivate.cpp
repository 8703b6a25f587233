#include "Viewer/modes/ViewerPrivate.h"

#include "Viewer/ViewerState.h"
#include "Viewer/modes/DataMark.h"
#include "Viewer/store/ScofieldTable.h"
#include "Viewer/store/basDeclares.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/vb/Compare.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"

#include <array>
#include <compare>
#include <functional>
#include <stdexcept>
#include <vector>

namespace ViewerPrivate {

namespace {

using viewer::ScofieldRows;
using namespace viewer::scofield;

// Whether the row's element symbol or name is the name, without regard to case.
bool names(const ScofieldRows& rows, LONG row, const VARIANT& name) {
    const auto same = [&](LONG column) {
        return std::is_eq(vb::Compare(name, rows.cell(column, row), vb::CompareMethod::Text));
    };
    return same(Symbol) || same(ElementName);
}

viewer::MarkDefValues markerOf(const ScofieldRows& rows, LONG row) {
    return {vb::CDbl(rows.cell(LineEnergy, row)), vb::CDbl(rows.cell(CrossSection, row)),
            vb::CStr(rows.cell(LineName, row)), vb::CInt(rows.cell(AtomicNumber, row)), 0};
}

void append(IDispatch* markerSet, const viewer::MarkDefValues& values) {
    const com::Variant markers = com::getProperty(markerSet, "MarkCol");
    if (markers.vt != VT_DISPATCH || !markers.pdispVal)
        throw vb::Error(vb::errObjectNotSet);
    const std::array item{com::Variant(viewer::NewMarkDef(values).get())};
    com::callMethod(markers.pdispVal, "Add", item);
}

// A silent stop: what was done before stays.
void silently(const std::function<void()>& body) {
    com::passOverFailure(body);
}

// Each statement's failure is skipped.
void tolerant(HRESULT) {}
void tolerant(const std::function<void()>& statement) {
    silently(statement);
}

com::Variant nothing() {
    return com::Variant(static_cast<IDispatch*>(nullptr));
}

com::ComPtr<IDispatch> objectRef(auto& model) {
    com::ComPtr<IDispatch> graph;
    com::check(model.get_ObjectRef(graph.put()));
    return graph;
}

// Removes the chart series at the position named by the graph object's member, when above 0.
void removeSeries(IDispatch* graph, const char* positionMember) {
    const int16_t position = vb::CInt(com::getProperty(graph, positionMember));
    if (position <= 0)
        return;
    const com::Variant chart = com::getProperty(graph, "GSControl");
    const std::array index{com::Variant(LONG(position))};
    com::callMethod(chart.pdispVal, "RemoveSeries", index);
}

void clearMembers(IDispatch* graph, std::initializer_list<const char*> members) {
    for (const char* member : members)
        com::putProperty(graph, member, nothing());
}

template <typename List, typename Item> std::vector<com::ComPtr<Item>> itemsOf(List& list) {
    LONG count = 0;
    com::check(list.get_Count(&count));
    std::vector<com::ComPtr<Item>> items;
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<Item> item;
        if constexpr (requires { list.get_Item(LONG(1), item.put()); })
            com::check(list.get_Item(i, item.put()));
        else
            com::check(list.get_Item(com::Variant(i), item.put()));
        items.push_back(item);
    }
    return items;
}

void dropAnnotations(IPeak& peak) {
    com::ComPtr<IAnnotationCollection> annotations;
    com::check(peak.get_Annotations(annotations.put()));
    for (const auto& annotation : itemsOf<IAnnotationCollection, IAnnotation>(*annotations)) {
        if (const auto text = objectRef(*annotation))
            com::putProperty(text.get(), "GSControl", nothing());
        com::check(annotation->put_ObjectRef(nullptr));
        com::check(annotations->Remove(annotation.get()));
    }
}

void dropPeakGraph(IPeak& peak) {
    const auto graph = objectRef(peak);
    if (!graph)
        return;
    removeSeries(graph.get(), "grapharray");
    clearMembers(graph.get(), {"lseries", "GSControl", "cdoc", "pk"});
    com::check(peak.put_ObjectRef(nullptr));
}

void dropGroupGraph(ICompositionGroup& group) {
    const auto graph = objectRef(group);
    if (!graph)
        return;
    removeSeries(graph.get(), "grapharray");
    removeSeries(graph.get(), "graphtarray");
    clearMembers(graph.get(), {"GSControl", "BackGrnd", "tlseries"});
    com::check(group.put_ObjectRef(nullptr));
}

void removeFromSpectrum(ICompositionGroup& group, IPeakList& peaks) {
    for (const auto& peak : itemsOf<IPeakList, IPeak>(peaks))
        com::check(peaks.Remove(peak.get()));
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(group.get_Parent(spectrum.put()));
    if (!spectrum)
        throw vb::Error(vb::errObjectNotSet);
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(spectrum->get_CompositionGroups(groups.put()));
    com::check(groups->Remove(&group));
}

} // namespace

void AddAtomMarkers(ISpectrumDataset* spectrum, IPeak* peak, const VARIANT& table,
                    IDispatch* markerSet, double /*be*/) {
    silently([&] {
        if (!spectrum || !peak)
            throw vb::Error(vb::errObjectNotSet);
        com::ComPtr<IPropertyList> properties;
        com::check(peak->get_Properties(properties.put()));
        com::Variant atomIdValue;
        if (!PropertyAccess::TryGetProperty(properties.get(), com::Variant("AtomID"), atomIdValue))
            throw vb::Error(vb::errInvalidProcedureCall);
        const std::string atomId = vb::CStr(atomIdValue);
        const std::size_t colon = atomId.find(':');
        if (colon == std::string::npos)
            return;
        const int16_t atom = vb::CInt(basDeclares::Val(atomId.substr(0, colon)));
        if (atom == -1)
            return;
        const auto graph = objectRef(*spectrum);
        if (!graph)
            throw vb::Error(vb::errObjectNotSet);
        const com::Variant series = com::getProperty(graph.get(), "lseries");
        if (series.vt != VT_DISPATCH || !series.pdispVal)
            return;
        const double low = vb::CDbl(com::callMethod(series.pdispVal, "MinXValue"));
        const double high = vb::CDbl(com::callMethod(series.pdispVal, "MaxXValue"));
        const ScofieldRows rows(table);
        for (LONG r = 0; r <= rows.last(); ++r) {
            if (!std::is_eq(vb::Compare(rows.cell(AtomicNumber, r), com::Variant(SHORT(atom)))))
                continue;
            viewer::MarkDefValues values = markerOf(rows, r);
            if (values.Be < low || values.Be > high)
                continue;
            values.idx = vb::CInt(static_cast<double>(r));
            append(markerSet, values);
        }
    });
}

void AddLineMarkers(const VARIANT& table, IDispatch* markerSet, const std::string& name) {
    silently([&] {
        const ScofieldRows rows(table);
        const com::Variant wanted(name);
        for (LONG r = 0; r <= rows.last(); ++r) {
            if (names(rows, r, wanted))
                append(markerSet, markerOf(rows, r));
        }
    });
}

com::ComPtr<IAnnotation> CreateAnnotation(ISpectrumDataset* spectrum, IDispatch* parent,
                                          int16_t parenttype, IDispatch* chart, double be, double y,
                                          double xOffset, double yOffset, IDispatch* viewer,
                                          const std::string& caption) {
    const auto annotation = com::createInstance<IAnnotation>(std::string("MirlReduce.Annotation"));
    const auto text = viewer::NewGraphObject("Gtext");
    com::putProperty(text.get(), "viewer", com::Variant(viewer));
    com::putProperty(text.get(), "GSControl", com::Variant(chart));
    com::check(annotation->put_ObjectRef(text.get()));
    com::putProperty(text.get(), "ParentAnnot", com::Variant(annotation.get()));
    com::putProperty(text.get(), "parenttype", com::Variant(SHORT(parenttype)));
    com::putProperty(text.get(), "parent", com::Variant(parent));

    if (parenttype > 1)
        tolerant([&] {
            const auto peak = com::ComPtr<IDispatch>(parent).query<IPeak>();
            if (!peak)
                return;
            com::ComPtr<IPropertyList> properties;
            com::check(peak->get_Properties(properties.put()));
            com::Variant atomId;
            if (PropertyAccess::TryGetProperty(properties.get(), com::Variant("AtomID"), atomId))
                com::putProperty(text.get(), "atomid", com::Variant(vb::CStr(atomId)));
        });
    if (spectrum)
        tolerant([&] { com::putProperty(text.get(), "spec", com::Variant(spectrum)); });
    IAnnotation& a = *annotation;
    tolerant(a.put_BeCoord(be));
    tolerant([&] { com::check(a.put_YCoord(vb::CLng(y))); });
    tolerant(a.put_XOffset(xOffset));
    tolerant([&] { com::check(a.put_YOffset(vb::CLng(yOffset))); });
    tolerant(a.put_Caption(com::Bstr(caption).get()));
    tolerant(a.put_FontName(com::Bstr("Arial").get()));
    tolerant(a.put_FontSize(8));
    tolerant(a.put_Alignment(2));
    tolerant(a.put_Color(0));
    tolerant(a.put_Angle(0));
    tolerant(a.put_Attribute(0));
    tolerant(a.put_Visible(VARIANT_TRUE));
    return annotation;
}

void RemoveCompGroup(ICompositionGroup* group, bool keep) {
    silently([&] {
        if (!group)
            throw vb::Error(vb::errObjectNotSet);
        com::ComPtr<IPeakList> peaks;
        com::check(group->get_Peaks(peaks.put()));
        for (const auto& peak : itemsOf<IPeakList, IPeak>(*peaks)) {
            dropPeakGraph(*peak);
            dropAnnotations(*peak);
        }
        dropGroupGraph(*group);
        if (!keep)
            removeFromSpectrum(*group, *peaks);
    });
}

} // namespace ViewerPrivate
