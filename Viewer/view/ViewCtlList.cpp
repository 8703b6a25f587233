// The view control's spectrum list: the current spectrum, spectra built from a database row or
// taken in, found, shown, hidden and removed with everything drawn for them.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/Defaults.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Activation.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Field.h"
#include "platform/forms/Forms.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <strings.h>

using viewctl::Object;

namespace {

bool sameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

com::ComPtr<ISpectrumDataset> asSpectrum(IDispatch* object) {
    com::ComPtr<ISpectrumDataset> spec;
    if (object)
        com::check(object->QueryInterface(ISpectrumDataset::uuid, spec.putVoid()));
    return spec;
}

com::ComPtr<ISpectrumDataset> asSpectrum(const Object& object) {
    return asSpectrum(object.get());
}

std::string memberText(ISpectrumDataset* spec, HRESULT (ISpectrumDataset::*get)(BSTR*)) {
    BSTR value = nullptr;
    com::check((spec->*get)(&value));
    return com::Bstr::attach(value).str();
}

bool isTemp(ISpectrumDataset* spec) {
    VARIANT_BOOL temp = VARIANT_FALSE;
    com::check(spec->get_IsTemp(&temp));
    return temp != VARIANT_FALSE;
}

// The series position of a model object's graph object (grapharray), 0 without one.
LONG seriesOf(IDispatch* model) {
    const Object graph = viewctl::graphOf(model);
    return graph ? viewctl::get(graph.get(), "grapharray").toLong() : 0;
}

void removeSeriesAt(IDispatch* chart, LONG at) {
    if (at > 0)
        viewctl::call(chart, "RemoveSeries", at);
}

// A field of the row read as text, a Null giving the empty text (the joined texts).
std::string joinedText(dao::Recordset& rs, const char* field) {
    const com::Variant value = rs.Fields()(field)->Value();
    return value.isNull() ? std::string() : vb::CStr(value);
}

com::Variant fieldOf(dao::Recordset& rs, const char* field) {
    return rs.Fields()(field)->Value();
}

void showListMessage(const std::string& text) {
    MessageBox(text, "", MB_OK);
}

} // namespace

// --- the current spectrum

void ViewCtl::setCurrentSpectrum(ISpectrumDataset* spec) {
    const com::ComPtr<ISpectrumDataset> previous = m_CSpectrum;
    raiseSpectrumChanged(previous.get(), spec);
    viewer::ElementList& elementList = viewer::elementList();
    if (elementList.Visible())
        elementList.setSpec(spec);
    m_CSpectrum = spec;
    if (elementList.loaded())
        elementList.ResetDialog();
    if (m_ModeLogic && viewctl::call(m_ModeLogic.get(), "resetDlink").toBool())
        repaint();
}

HRESULT ViewCtl::get_CSpectrum(IDispatch** pVal) {
    return guarded([&] {
        *pVal = m_CSpectrum.copy();
        return S_OK;
    });
}

HRESULT ViewCtl::put_CSpectrum(IDispatch* newVal) {
    return guarded([&] {
        setCurrentSpectrum(asSpectrum(newVal).get());
        return S_OK;
    });
}

// --- building and taking in spectra

com::ComPtr<ISpectrumDataset> ViewCtl::addSpectrum(IUnknown* given) {
    const auto rs = dao::fromAutomation<dao::Recordset>(given);
    if (!m_dEng)
        m_dEng = com::createInstance<IDispatch>(std::string("MirlReduce.DataReductionEngine"));
    const auto engine = m_dEng.query<IDataReductionEngine>();
    const com::Variant scan = fieldOf(*rs, "sCAN");
    if (scan.isNull()) {
        showListMessage("This scan does not have any data.  Load aborted.");
        return {};
    }
    SAFEARRAY* counts = nullptr;
    com::check(engine->DAOToArray(scan.toBstr().get(), VT_I4, &counts));
    const com::Variant countsHolder = com::Variant::fromArray(counts);
    const LONG points = fieldOf(*rs, "scanlength").toLong();
    if (points == 0)
        throw vb::Error(11); // the step's division
    const double step = fieldOf(*rs, "WW").toDouble() / points;
    com::ComPtr<ISpectrumDataset> spec;
    SAFEARRAY* data = counts;
    com::check(engine->CreateSpectrumDataset(fieldOf(*rs, "Lbe").toDouble(), step, points, 1, 1, 1,
                                             com::Bstr("X").get(), &data, spec.put()));
    const auto text = [&](const char* field) { return com::Bstr(vb::CStr(fieldOf(*rs, field))); };
    com::check(
        spec->put_Name(com::Bstr(joinedText(*rs, "Tag") + ":" + joinedText(*rs, "ID")).get()));
    com::check(spec->put_ProjectName(text("project name").get()));
    com::check(spec->put_ExperimentName(text("Recipe").get()));
    com::check(spec->put_History(
        com::Bstr(joinedText(*rs, "project name") + ":" + joinedText(*rs, "Recipe") + ":" +
                  joinedText(*rs, "Tag") + joinedText(*rs, "scriptlinenum") + "->")
            .get()));
    com::check(spec->put_Comment(text("comment").get()));
    com::check(spec->put_LowBe(fieldOf(*rs, "Lbe").toDouble()));
    com::check(spec->put_CenterBE(fieldOf(*rs, "cbe").toDouble()));
    com::check(spec->put_StartTime(fieldOf(*rs, "StartTime").toDate()));
    com::check(spec->put_EndTime(fieldOf(*rs, "EndTime").toDate()));
    com::check(spec->put_Resolution(fieldOf(*rs, "Res").toLong()));
    com::check(spec->put_Xray(fieldOf(*rs, "Xray").toLong()));
    com::check(spec->put_XRayType(text("XRayType").get()));
    com::check(spec->put_Cycle(0));
    com::check(spec->put_BEShift(0));
    com::check(spec->put_DetWidth(fieldOf(*rs, "detectorwidth").toDouble()));
    com::check(spec->put_SpotSize(fieldOf(*rs, "SpotSize").toLong()));
    viewctl::put(spec.get(), "SpotType", fieldOf(*rs, "SpotType"));
    com::check(spec->put_Sig(toVariantBool(fieldOf(*rs, "Sig").toBool())));
    com::check(spec->put_Dither(toVariantBool(fieldOf(*rs, "Dither").toBool())));
    com::check(spec->put_Hlin(toVariantBool(fieldOf(*rs, "Hlin").toBool())));
    com::check(spec->put_NScans(fieldOf(*rs, "NumScans").toLong()));
    com::check(spec->put_DBe(fieldOf(*rs, "EvStep").toDouble()));
    com::check(spec->put_DataType(dtLong));
    com::check(spec->put_IsScanned(toVariantBool(fieldOf(*rs, "IsScanned").toBool())));
    com::check(spec->put_Method(text("Method").get()));
    com::check(spec->put_Template(text("Template").get()));
    com::check(spec->put_ScriptLineNumber(fieldOf(*rs, "scriptlinenum").toLong()));
    com::check(spec->put_Visible(VARIANT_TRUE));
    com::check(spec->put_IsTemp(VARIANT_TRUE));
    if (m_cdoc) {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(m_cdoc->get_Datasets(datasets.put()));
        com::check(datasets->Add(spec.get()));
    }
    setCurrentSpectrum(spec.get());
    return spec;
}

HRESULT ViewCtl::AddSpectrum(VARIANT* rs, VARIANT_BOOL*, IDispatch** pVal) {
    return guarded([&] {
        *pVal = nullptr;
        try {
            // Both arms lvalues: a temporary copy of *rs would be gone before it is read.
            const com::Variant none;
            const VARIANT& given = com::disp::deref(rs ? *rs : static_cast<const VARIANT&>(none));
            IUnknown* object = given.vt == VT_DISPATCH  ? given.pdispVal
                               : given.vt == VT_UNKNOWN ? given.punkVal
                                                        : nullptr;
            *pVal = addSpectrum(object).detach();
        } catch (const std::exception& e) {
            showListMessage("An error occured during the load of a template.  The error was '" +
                            std::string(e.what()) + "'.  The load was aborted.");
        }
        return S_OK;
    });
}

void ViewCtl::addSpecObj(ISpectrumDataset* spec, const std::string& persist) {
    if (!m_cdoc || !spec)
        return;
    viewctl::skipFailure([&] { setOmniraMode(); });
    com::ComPtr<IEDoc> parent;
    viewctl::skipFailure([&] { com::check(spec->get_Parent(parent.put())); });
    if (parent)
        return;
    viewctl::skipFailure([&] {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(m_cdoc->get_Datasets(datasets.put()));
        com::check(datasets->Add(spec));
    });
    viewctl::skipFailure([&] {
        com::ComPtr<IPropertyList> list;
        com::check(spec->get_Properties(list.put()));
        com::check(list->Add(com::Bstr("Persist").get(), com::Variant(persist)));
    });
    viewctl::skipFailure([&] { com::check(spec->put_Visible(VARIANT_FALSE)); });
}

HRESULT ViewCtl::AddSpecObj(IDispatch** spec, BSTR* Persist, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        viewctl::skipFailure([&] {
            addSpecObj(asSpectrum(spec ? *spec : nullptr).get(),
                       Persist ? com::toUtf8(*Persist) : std::string());
        });
        return S_OK;
    });
}

// --- finding spectra

com::ComPtr<ISpectrumDataset> ViewCtl::spectrumAt(int16_t position) const {
    if (!m_cdoc)
        throw vb::Error(91);
    com::ComPtr<IDatasetCollection> datasets;
    com::check(m_cdoc->get_Datasets(datasets.put()));
    com::ComPtr<ISpectrumDataset> spec;
    com::check(datasets->get_Item(com::Variant(LONG(position)), spec.put()));
    return spec;
}

int16_t ViewCtl::spectrumIndex(ISpectrumDataset* spec) const {
    if (!m_cdoc)
        return -1;
    const auto items = viewctl::itemsOf(m_cdoc.get(), "Datasets");
    const auto wanted = com::identity(spec);
    for (std::size_t i = items.size(); i >= 1; --i)
        if (com::identity(items[i - 1].get()) == wanted)
            return static_cast<int16_t>(i);
    return -1;
}

HRESULT ViewCtl::GetSpectrum(SHORT* Snum, IDispatch** pVal) {
    return guarded([&] {
        *pVal = spectrumAt(Snum ? *Snum : 0).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::GetSpectrumIndex(IDispatch** spec, SHORT* pVal) {
    return guarded([&] {
        *pVal = spectrumIndex(asSpectrum(spec ? *spec : nullptr).get());
        return S_OK;
    });
}

HRESULT ViewCtl::GetSpectrumFromGraphIdx(SHORT idx, IDispatch** pVal) {
    return guarded([&] {
        *pVal = nullptr;
        for (const Object& spectrum : viewctl::itemsOf(m_cdoc.get(), "Datasets")) {
            const Object graph = viewctl::graphOf(spectrum.get());
            if (graph && viewctl::get(graph.get(), "grapharray").toLong() == idx) {
                *pVal = spectrum.copy();
                break;
            }
        }
        return S_OK;
    });
}

void ViewCtl::setCurrentSpectrumAt(int16_t specnum) {
    if (specnum == -1)
        setCurrentSpectrum(nullptr);
    if (!m_cdoc)
        return;
    const auto spec = spectrumAt(specnum);
    const LONG at = seriesOf(spec.get());
    const LONG count = viewctl::countOf(viewctl::member(m_cdoc.get(), "Datasets").get());
    const chart::Chart& graph = m_graph1->chart();
    if (specnum >= 0 && specnum <= count && at >= 0 &&
        static_cast<std::size_t>(at) < graph.SeriesCount() && graph.SeriesList[at].Active) {
        setCurrentSpectrum(spec.get());
        repaint();
    }
}

HRESULT ViewCtl::SetCurrentSpectrum(SHORT* specnum, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        setCurrentSpectrumAt(specnum ? *specnum : 0);
        return S_OK;
    });
}

void ViewCtl::setFirstVisible() {
    for (const Object& spectrum : viewctl::itemsOf(m_cdoc.get(), "Datasets")) {
        if (viewctl::get(spectrum.get(), "Visible").toBool()) {
            setCurrentSpectrum(asSpectrum(spectrum).get());
            return;
        }
    }
    setCurrentSpectrum(nullptr);
    // The older graph server's ThisSet (set to 1 here) is no member of the chart, and nothing
    // reads it back: there is nothing to set.
}

HRESULT ViewCtl::SetFirstVisible() {
    return guarded([&] {
        setFirstVisible();
        return S_OK;
    });
}

// --- removing spectra

void ViewCtl::deleteSpectrum(int16_t tnum) {
    const auto spec = spectrumAt(tnum);
    com::ComPtr<ISpectrumDataset> successor;
    if (com::identity(spec.get()) == com::identity(m_CSpectrum.get())) {
        const LONG count = viewctl::countOf(viewctl::member(m_cdoc.get(), "Datasets").get());
        if (tnum - 1 > 0)
            successor = spectrumAt(static_cast<int16_t>(tnum - 1));
        else if (count >= tnum + 1)
            successor = spectrumAt(static_cast<int16_t>(tnum + 1));
    }
    if (spec) {
        removeSpectrumObj(spec.get());
        setCurrentSpectrum(successor.get());
        extrescale();
        repaint();
    }
}

HRESULT ViewCtl::DeleteSpectrum(SHORT* Tnum, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        deleteSpectrum(Tnum ? *Tnum : 0);
        return S_OK;
    });
}

void ViewCtl::removeSpectrumObj(ISpectrumDataset* spec) {
    if (!spec)
        return;
    m_graph1->chart().AutoRepaint = false;
    Defaults::PurgeSpectrum(spec, dispatch());
    m_graph1->chart().AutoRepaint = true;
}

HRESULT ViewCtl::RemoveSpectrumObj(IDispatch** spec) {
    return guarded([&] {
        removeSpectrumObj(asSpectrum(spec ? *spec : nullptr).get());
        return S_OK;
    });
}

HRESULT ViewCtl::RemoveSpectrum(BSTR sName) {
    return guarded([&] {
        const std::string name = com::toUtf8(sName);
        for (const Object& spectrum : viewctl::itemsOf(m_cdoc.get(), "Datasets")) {
            const auto spec = asSpectrum(spectrum);
            if (sameText(memberText(spec.get(), &ISpectrumDataset::get_Name), name) &&
                isTemp(spec.get())) {
                Defaults::PurgeSpectrum(spec.get(), dispatch());
                break;
            }
        }
        for (const Object& spectrum : viewctl::itemsOf(m_cdoc.get(), "Datasets"))
            com::check(asSpectrum(spectrum)->put_Tag(com::Variant(SHORT(0))));
        return S_OK;
    });
}

void ViewCtl::removeSpectrumNamed(const std::string& project, const std::string& exp, int32_t id) {
    for (const Object& spectrum : viewctl::itemsOf(m_cdoc.get(), "Datasets")) {
        const auto spec = asSpectrum(spectrum);
        LONG key = 0;
        com::check(spec->get_ID(&key));
        if (isTemp(spec.get()) &&
            sameText(memberText(spec.get(), &ISpectrumDataset::get_ProjectName), project) &&
            sameText(memberText(spec.get(), &ISpectrumDataset::get_ExperimentName), exp) &&
            key == id) {
            Defaults::PurgeSpectrum(spec.get(), dispatch());
            extrescale();
            repaint();
        }
    }
    raiseSpectrumListChanged(m_ccycle);
}

HRESULT ViewCtl::RemoveSpectrumNamed(BSTR* Project, BSTR* exp, LONG* ID, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        removeSpectrumNamed(Project ? com::toUtf8(*Project) : std::string(),
                            exp ? com::toUtf8(*exp) : std::string(), ID ? *ID : 0);
        return S_OK;
    });
}

HRESULT ViewCtl::RemoveSpectrumbyIndex(SHORT idx) {
    return guarded([&] {
        viewctl::skipFailure([&] {
            Defaults::PurgeSpectrum(spectrumAt(idx).get(), dispatch());
            raiseSpectrumListChanged(m_ccycle);
        });
        return S_OK;
    });
}

void ViewCtl::removeTempSpec() {
    if (!m_cdoc)
        return;
    m_graph1->chart().AutoRepaint = false;
    const auto items = viewctl::itemsOf(m_cdoc.get(), "Datasets");
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        viewctl::skipFailure([&] {
            const auto spec = asSpectrum(*it);
            com::ComPtr<IPropertyList> list;
            com::check(spec->get_Properties(list.put()));
            LONG entries = 0;
            com::check(list->get_Count(&entries));
            if (!isTemp(spec.get()) || entries < 1)
                return;
            com::Variant persist;
            com::check(list->get_Item(com::Variant("Persist"), persist.out()));
            if (sameText(vb::CStr(persist), "T"))
                Defaults::PurgeSpectrum(spec.get(), dispatch());
        });
    }
    viewctl::skipFailure([&] { raiseSpectrumListChanged(m_ccycle); });
    m_graph1->chart().AutoRepaint = true;
    repaint();
}

HRESULT ViewCtl::RemoveTempSpec(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        removeTempSpec();
        return S_OK;
    });
}

void ViewCtl::deleteGroup(int32_t groupId, const std::string& elname) {
    viewer::ResetReservedSeries(m_GSControl.get());
    const Object datasets = viewctl::member(m_cdoc.get(), "Datasets");
    for (const Object& spectrum : viewctl::itemsOf(m_cdoc.get(), "Datasets")) {
        const auto spec = asSpectrum(spectrum);
        LONG group = 0;
        com::check(spec->get_GroupID(&group));
        const std::string name = memberText(spec.get(), &ISpectrumDataset::get_Name);
        if ((elname == "*" || sameText(name, elname)) && group == groupId) {
            viewctl::call(datasets.get(), "Remove", spectrum.get());
            continue;
        }
        const Object graph = viewctl::graphOf(spectrum.get());
        viewctl::put(graph.get(), "SVisible", com::Variant(false));
        for (const Object& cg : viewctl::itemsOf(spectrum.get(), "CompositionGroups")) {
            for (const Object& peak : viewctl::itemsOf(cg.get(), "Peaks"))
                if (const Object peakGraph = viewctl::graphOf(peak.get()))
                    viewctl::putNothing(peakGraph.get(), "lseries");
            if (const Object groupGraph = viewctl::graphOf(cg.get()))
                viewctl::putNothing(groupGraph.get(), "lseries");
        }
        viewctl::putNothing(graph.get(), "lseries");
        viewctl::call(graph.get(), "DataUpdate");
    }
    raiseSpectrumListChanged(0);
}

HRESULT ViewCtl::DeleteGroup(LONG* GroupID, BSTR* elname, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        deleteGroup(GroupID ? *GroupID : 0, elname ? com::toUtf8(*elname) : std::string());
        return S_OK;
    });
}

void ViewCtl::areaRemoved(IPeak* pk) {
    if (m_cdoc && pk) {
        com::ComPtr<ICompositionGroup> group;
        com::check(pk->get_Parent(group.put()));
        if (const Object graph = viewctl::graphOf(pk)) {
            removeSeriesAt(m_GSControl.get(), viewctl::get(graph.get(), "grapharray").toLong());
            viewctl::putNothing(graph.get(), "GSControl");
            viewctl::putNothing(graph.get(), "cdoc");
            com::check(pk->put_ObjectRef(nullptr));
        }
        const Object annotations = viewctl::member(pk, "Annotations");
        for (LONG i = viewctl::countOf(annotations.get()); i >= 1; --i) {
            const Object annotation = viewctl::itemAt(annotations.get(), i);
            if (const Object text = viewctl::graphOf(annotation.get())) {
                viewctl::putNothing(text.get(), "GSControl");
                viewctl::putNothing(annotation.get(), "ObjectRef");
            }
            viewctl::call(annotations.get(), "Remove", annotation.get());
        }
        com::ComPtr<ISpectrumDataset> spec;
        com::check(group->get_Parent(spec.put()));
        com::check(spec->RemovePeak(pk));
        if (viewctl::countOf(viewctl::member(group.get(), "Peaks").get()) == 0) {
            if (const Object graph = viewctl::graphOf(group.get())) {
                removeSeriesAt(m_GSControl.get(), viewctl::get(graph.get(), "grapharray").toLong());
                viewctl::putNothing(graph.get(), "GSControl");
                viewctl::putNothing(graph.get(), "BackGrnd");
            }
            com::check(group->put_ObjectRef(nullptr));
        }
    }
    extrescale();
    repaint();
    if (m_cdoc)
        com::check(m_cdoc->put_IsDirty(VARIANT_TRUE));
}

HRESULT ViewCtl::AreaRemoved(IDispatch** pk, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        areaRemoved(com::ComPtr<IDispatch>(pk ? *pk : nullptr).query<IPeak>().get());
        return S_OK;
    });
}

void ViewCtl::compRemoved(ICompositionGroup* cg) {
    viewctl::put(m_GSControl.get(), "AutoRepaint", com::Variant(false));
    const Object graph = cg ? viewctl::graphOf(cg) : Object();
    if (m_cdoc && graph) {
        removeSeriesAt(m_GSControl.get(), viewctl::get(graph.get(), "grapharray").toLong());
        if (viewctl::member(graph.get(), "tlseries"))
            removeSeriesAt(m_GSControl.get(), viewctl::get(graph.get(), "graphtarray").toLong());
        viewctl::putNothing(graph.get(), "GSControl");
        com::check(cg->put_ObjectRef(nullptr));
        const Object peaks = viewctl::member(cg, "Peaks");
        for (LONG i = viewctl::countOf(peaks.get()); i >= 1; --i) {
            const Object peak = viewctl::itemAt(peaks.get(), i);
            if (const Object peakGraph = viewctl::graphOf(peak.get())) {
                removeSeriesAt(m_GSControl.get(),
                               viewctl::get(peakGraph.get(), "grapharray").toLong());
                viewctl::putNothing(peakGraph.get(), "GSControl");
                viewctl::putNothing(peak.get(), "ObjectRef");
            }
            const Object annotations = viewctl::member(peak.get(), "Annotations");
            for (LONG a = viewctl::countOf(annotations.get()); a >= 1; --a) {
                const Object annotation = viewctl::itemAt(annotations.get(), a);
                const Object text = viewctl::graphOf(annotation.get());
                if (!text)
                    continue;
                viewctl::putNothing(text.get(), "GSControl");
                viewctl::putNothing(text.get(), "ParentAnnot");
                viewctl::putNothing(text.get(), "spec");
                viewctl::putNothing(annotation.get(), "ObjectRef");
                viewctl::call(annotations.get(), "Remove", annotation.get());
            }
            viewctl::call(peaks.get(), "Remove", peak.get());
        }
        com::ComPtr<ISpectrumDataset> spec;
        com::check(cg->get_Parent(spec.put()));
        viewctl::call(viewctl::member(spec.get(), "CompositionGroups").get(), "Remove",
                      static_cast<IDispatch*>(cg));
    }
    if (m_cdoc)
        com::check(m_cdoc->put_IsDirty(VARIANT_TRUE));
    viewctl::put(m_GSControl.get(), "AutoRepaint", com::Variant(true));
    extrescale();
    repaint();
}

HRESULT ViewCtl::CompRemoved(IDispatch** cg, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        compRemoved(com::ComPtr<IDispatch>(cg ? *cg : nullptr).query<ICompositionGroup>().get());
        return S_OK;
    });
}

// --- visibility

HRESULT ViewCtl::get_ScanVisible(VARIANT_BOOL* pVal) {
    return get_Visible(pVal);
}

HRESULT ViewCtl::put_ScanVisible(VARIANT_BOOL newVal) {
    return guarded([&] {
        const Object graph = m_CSpectrum ? viewctl::graphOf(m_CSpectrum.get()) : Object();
        if (graph) {
            com::check(m_CSpectrum->put_Visible(newVal));
            viewctl::put(graph.get(), "Visible", com::Variant(SHORT(newVal)));
        }
        return S_OK;
    });
}

void ViewCtl::specNVisible(int16_t nvalue, bool vvalue) {
    const LONG count = viewctl::countOf(viewctl::member(m_cdoc.get(), "Datasets").get());
    if (nvalue < 1 || nvalue > count)
        return;
    const auto spec = spectrumAt(nvalue);
    com::check(spec->put_Visible(toVariantBool(vvalue)));
    const std::array<com::Variant, 1> index{com::Variant(seriesOf(spec.get()))};
    const Object series = viewctl::objectOf(com::getProperty(m_GSControl.get(), "Series", index));
    viewctl::put(series.get(), "Active", com::Variant(vvalue));
    repaint();
    extrescale();
    repaint();
}

HRESULT ViewCtl::SpecNVisible(SHORT* nvalue, VARIANT_BOOL* vvalue) {
    return guarded([&] {
        specNVisible(nvalue ? *nvalue : 0, vvalue && *vvalue != VARIANT_FALSE);
        return S_OK;
    });
}
