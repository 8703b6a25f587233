// The view control's spectrum series: the graph objects of a whole document, the series names,
// the background, peak and annotation objects, and the graph series pool of the older graph
// server.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/BackGround.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Dispatch.h"
#include "platform/vb/Error.h"

using viewctl::Object;

namespace {

com::Variant legacyMember(IDispatch* chart, const char* name) {
    return viewctl::legacyGet(chart, name);
}

void putLegacyMember(IDispatch* chart, const char* name, const com::Variant& value) {
    viewctl::legacyPut(chart, name, value);
}

void clearAddressedSet(IDispatch* chart) {
    const LONG points = legacyMember(chart, "numpoints").toLong();
    for (LONG i = 1; i <= points; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        com::putProperty(chart, "Data", com::Variant(0.0), index);
    }
}

} // namespace

// --- HookupSpec

void ViewCtl::hookupSpec() {
    for (const Object& spectrum : viewctl::itemsOf(m_cdoc.get(), "Datasets")) {
        viewctl::skipFailure([&] {
            Object graph = viewctl::graphOf(spectrum.get());
            if (!graph) {
                graph = viewer::NewGraphObject("Spectrum");
                viewctl::put(graph.get(), "GSControl", com::Variant(m_GSControl.get()));
                viewctl::put(graph.get(), "cdoc", com::Variant(dispatch()));
                viewctl::put(graph.get(), "spec", com::Variant(spectrum.get()));
                viewctl::put(spectrum.get(), "ObjectRef", com::Variant(graph.get()));
                viewctl::put(graph.get(), "Visible", com::Variant(false));
                viewctl::put(graph.get(), "SVisible", com::Variant(false));
            }
            for (const Object& annotation : viewctl::itemsOf(spectrum.get(), "Annotations")) {
                if (viewctl::graphOf(annotation.get()))
                    continue;
                const Object text = viewer::NewGraphObject("Gtext");
                viewctl::put(text.get(), "viewer", com::Variant(dispatch()));
                viewctl::put(text.get(), "spec", com::Variant(spectrum.get()));
                viewctl::put(text.get(), "ParentAnnot", com::Variant(annotation.get()));
                viewctl::put(text.get(), "parent", com::Variant(spectrum.get()));
                viewctl::put(text.get(), "GSControl", com::Variant(m_GSControl.get()));
                viewctl::put(annotation.get(), "ObjectRef", com::Variant(text.get()));
            }
            for (const Object& group : viewctl::itemsOf(spectrum.get(), "CompositionGroups")) {
                if (!viewctl::graphOf(group.get())) {
                    addBGExt(group.query<ICompositionGroup>().get());
                    viewctl::call(viewctl::graphOf(group.get()).get(), "DataUpdate", group.get());
                }
                for (const Object& peak : viewctl::itemsOf(group.get(), "Peaks")) {
                    if (!viewctl::graphOf(peak.get())) {
                        addPKExt(peak.query<IPeak>().get());
                        viewctl::call(viewctl::graphOf(peak.get()).get(), "DataUpdate", group.get(),
                                      peak.get());
                    }
                    for (const Object& annotation : viewctl::itemsOf(peak.get(), "Annotations"))
                        if (!viewctl::graphOf(annotation.get()))
                            addAnnotation(annotation.query<IAnnotation>().get(),
                                          com::Variant(peak.get()),
                                          spectrum.query<ISpectrumDataset>().get());
                }
            }
            VARIANT_BOOL visible = VARIANT_FALSE;
            com::check(spectrum.query<ISpectrumDataset>()->get_Visible(&visible));
            viewctl::put(graph.get(), "Visible", com::Variant(SHORT(visible)));
        });
    }
}

HRESULT ViewCtl::HookupSpec(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        if (m_cdoc)
            hookupSpec();
        return S_OK;
    });
}

HRESULT ViewCtl::get_Scounter(BSTR* pVal) {
    return guarded([&] {
        *pVal = com::Bstr(std::to_string(m_SeriesCounter)).detach();
        ++m_SeriesCounter;
        return S_OK;
    });
}

// --- backgrounds, peaks and annotations

void ViewCtl::addBGExt(ICompositionGroup* cg) {
    viewer::AddBGExt(dispatch(), m_graph1->control().get(), cg);
}

void ViewCtl::addPKExt(IPeak* pk) {
    viewer::AddPKExt(dispatch(), m_graph1->control().get(), pk);
}

void ViewCtl::addAnnotation(IAnnotation* annot, const VARIANT& parent, ISpectrumDataset* spec) {
    const Object text = viewer::NewGraphObject("Gtext");
    viewctl::put(text.get(), "viewer", com::Variant(dispatch()));
    viewctl::put(text.get(), "spec", com::Variant(static_cast<IDispatch*>(spec)));
    viewctl::put(text.get(), "GSControl", com::Variant(m_graph1->control().get()));
    viewctl::put(text.get(), "ParentAnnot", com::Variant(static_cast<IDispatch*>(annot)));
    viewctl::put(text.get(), "parent", com::Variant(parent));
    com::check(annot->put_ObjectRef(text.get()));
}

HRESULT ViewCtl::AddBGExt(IDispatch** cg, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        addBGExt(com::ComPtr<IDispatch>(cg ? *cg : nullptr).query<ICompositionGroup>().get());
        return S_OK;
    });
}

HRESULT ViewCtl::AddPKExt(IDispatch** pk, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        addPKExt(com::ComPtr<IDispatch>(pk ? *pk : nullptr).query<IPeak>().get());
        return S_OK;
    });
}

HRESULT ViewCtl::PKCGColorChange(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        if (m_cdoc)
            viewer::PKCGColorChange(m_cdoc.get());
        return S_OK;
    });
}

HRESULT ViewCtl::addAnnotExt(IDispatch** annot, VARIANT* parent, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        const auto annotation =
            com::ComPtr<IDispatch>(annot ? *annot : nullptr).query<IAnnotation>();
        if (!annotation)
            throw vb::Error(91);
        addAnnotation(annotation.get(), parent ? *parent : com::Variant(), m_CSpectrum.get());
        return S_OK;
    });
}

HRESULT ViewCtl::Dorvi_addAnnotExt(IDispatch** annot, VARIANT* parent, IDispatch** sp,
                                   VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        const auto annotation =
            com::ComPtr<IDispatch>(annot ? *annot : nullptr).query<IAnnotation>();
        if (!annotation)
            throw vb::Error(91);
        const auto spec = com::ComPtr<IDispatch>(sp ? *sp : nullptr).query<ISpectrumDataset>();
        addAnnotation(annotation.get(), parent ? *parent : com::Variant(), spec.get());
        return S_OK;
    });
}

// --- graph series pool

HRESULT ViewCtl::GetGraphArray(SHORT* pVal) {
    return guarded([&] {
        if (!m_GraphPool.empty()) {
            *pVal = m_GraphPool.front();
            m_GraphPool.pop_front();
        } else if (m_FirstSetFree) {
            m_FirstSetFree = false;
            *pVal = 1;
        } else {
            const SHORT sets = legacyMember(m_GSControl.get(), "numsets").toShort() + 1;
            viewctl::put(m_GSControl.get(), "numsets", com::Variant(sets));
            *pVal = sets;
        }
        return S_OK;
    });
}

HRESULT ViewCtl::ReturnGraphArray(SHORT* gindx) {
    return guarded([&] {
        IDispatch* chart = m_GSControl.get();
        const SHORT index = gindx ? *gindx : 0;
        const SHORT sets = legacyMember(chart, "numsets").toShort();
        if (index == sets && sets == 1) {
            m_FirstSetFree = true;
            clearAddressedSet(chart);
        } else if (index == sets) {
            viewctl::put(chart, "numsets", com::Variant(SHORT(sets - 1)));
        } else {
            m_GraphPool.push_back(index);
            if (legacyMember(chart, "ThisSet").toShort() > sets)
                viewctl::put(chart, "ThisSet", com::Variant(sets));
            const com::Variant remembered = viewctl::get(chart, "ThisSet");
            viewctl::put(chart, "ThisSet", com::Variant(index));
            clearAddressedSet(chart);
            viewctl::put(chart, "ThisSet", remembered);
        }
        return S_OK;
    });
}

HRESULT ViewCtl::ResetGraphArray(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        m_GraphPool.clear();
        putLegacyMember(m_GSControl.get(), "numsets", com::Variant(SHORT(1)));
        clearAddressedSet(m_GSControl.get());
        return S_OK;
    });
}
