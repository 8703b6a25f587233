// TDpManager: one depth profile as a matrix of spectra, elements (the spectra's names) by etch
// cycles (their cycle numbers), with each element's template cycle and propagation mark, the
// active spectrum, three event lists (active, template and spectrum changed), the composition
// table of a cycle and the propagation of an element's template fit over its other cycles. The
// spectra stay objects of the reduction server; the matrix holds counted references to them.
// Used by the main window and by the profile automation object, each with a matrix of its own.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "common/Exception.h"
#include "platform/com/ComPtr.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace profile {

// (element name, cycle) of one spectrum; ("", 0) by default. Names compare exactly.
struct DpMemberRef {
    std::string name;
    int32_t cycle = 0;

    friend bool operator==(const DpMemberRef&, const DpMemberRef&) = default;
};

// One row of the composition table of a cycle.
struct TCompTableEntry {
    com::ComPtr<IPeak> peak;
    double relArea = 0;
    double atomPct = 0;
    double adjSens = 0; // the cross-section times the energy correction
    std::string lineName;
};

// The composition table of one cycle: rows element by element, group by group, peak by peak.
// problems names every element whose rows could not all be read, so no row goes missing unseen.
struct TCompTable {
    int32_t cycle = 1;
    std::vector<TCompTableEntry> entries;
    std::vector<std::string> problems;
};

// An element without a fitted template ("Empty template for element %s").
class EEmptyTemplate : public Exception {
public:
    using Exception::Exception;
};

class TDpManager;

// A bound method: an object and one of its member functions, told apart from others by both.
class DpEventHandler {
public:
    using Call = std::function<void(TDpManager&, const DpMemberRef&)>;

    template <typename T>
    static DpEventHandler bind(T* object, void (T::*method)(TDpManager&, const DpMemberRef&)) {
        DpEventHandler h;
        h.m_object = object;
        h.m_type = &typeid(T);
        static_assert(sizeof(method) <= sizeof(h.m_method));
        std::memcpy(h.m_method.data(), &method, sizeof(method));
        h.m_call = [object, method](TDpManager& m, const DpMemberRef& r) {
            (object->*method)(m, r);
        };
        return h;
    }
    // A handler of its own identity (an object of any kind and a tag telling its functions apart).
    static DpEventHandler of(const void* object, int tag, Call call) {
        DpEventHandler h;
        h.m_object = object;
        h.m_type = &typeid(Call);
        std::memcpy(h.m_method.data(), &tag, sizeof(tag));
        h.m_call = std::move(call);
        return h;
    }

    bool sameAs(const DpEventHandler& other) const {
        return m_object == other.m_object && *m_type == *other.m_type && m_method == other.m_method;
    }
    void operator()(TDpManager& matrix, const DpMemberRef& ref) const { m_call(matrix, ref); }

private:
    const void* m_object = nullptr;
    const std::type_info* m_type = &typeid(void);
    std::array<unsigned char, 2 * sizeof(void*)> m_method{};
    Call m_call;
};

class TDpManager {
public:
    // The event lists by index.
    enum Event { ActiveChanged = 0, TemplateChanged = 1, SpectrumChanged = 2 };

    // Ascending cycle -> spectrum.
    using cycle_map = std::map<int32_t, com::ComPtr<ISpectrumDataset>>;

    struct ElemArray {
        std::string name;
        int32_t templateCycle = 0;
        bool propagated = false;
        cycle_map spectra;
        // Cycles whose rebuild failed in the last propagation, with what went wrong.
        std::map<int32_t, std::string> failedCycles;
    };

    TDpManager() = default;
    virtual ~TDpManager() = default;
    TDpManager(const TDpManager&) = delete;
    TDpManager& operator=(const TDpManager&) = delete;

    // Rebuilds the matrix from the document's spectra, every element's smallest cycle its
    // template, the first element's template the active spectrum; fires nothing.
    // "TDpManager::Bind: edoc is empty" when the document holds no spectrum.
    void Bind(IEDoc* doc);
    bool IsBound() const { return !m_elems.empty(); }
    IEDoc* Document() const { return m_edoc.get(); }

    const std::vector<std::string>& ElemNames() const { return m_elemNames; }
    std::vector<std::string>::const_iterator ElemNamesBegin() const { return m_elemNames.begin(); }
    std::vector<std::string>::const_iterator ElemNamesEnd() const { return m_elemNames.end(); }

    DpMemberRef GetActiveSpectrumRef() const;
    // Stores (name, cycle) as active without checking the cycle, then fires ActiveChanged.
    void SetActiveSpectrum(const std::string& name, int32_t cycle);
    void ActivateTemplate();
    DpMemberRef GetTemplateRef(const std::string& name) const;
    void SetTemplateSpectrum(const std::string& name, int32_t cycle);
    void SetTemplateSpectrum(ISpectrumDataset* spectrum);
    bool IsTemplate(ISpectrumDataset* spectrum) const;
    com::ComPtr<ISpectrumDataset> GetSpectrum(const std::string& name, int32_t cycle) const;
    // The element's spectra, or null for a name the matrix does not hold; valid until the next
    // Bind.
    void GetCycles(const std::string& name, const cycle_map** cycles) const;
    DpMemberRef GetMemberRef(ISpectrumDataset* spectrum) const;
    void NotifySpectrumChanged(ISpectrumDataset* spectrum);
    bool IsPropagated(const std::string& name) const;
    // The cycles of the element whose rebuild failed in its last propagation; empty for a name
    // the matrix does not hold.
    std::map<int32_t, std::string> FailedCycles(const std::string& name) const;
    // Makes the one fitted cycle of the element its template; false (nothing changes) when none
    // or more than one cycle holds composition groups.
    bool SelectFittedTemplate(const std::string& name);
    // The largest number of cycles of any element (a count, not a cycle number); 0 unbound.
    int32_t GetMaxCycleCount() const;
    // Every cycle number that some element holds, ascending.
    std::set<int32_t> GetCycleNumbers() const;
    // The composition table of the cycle over every element that holds it.
    void GetCompTable(int32_t cycle, TCompTable& table) const;
    // Appends the handler to the list unless the same object and member function is in it.
    void AddEventHandler(const DpEventHandler& handler, int event);

    // Propagates the element's template fit to every other cycle, outward from the template, each
    // cycle rebuilt from its nearest neighbour on the template's side that was rebuilt whole (the
    // template itself to start). Returns the failures, one line per failed group; a cycle whose
    // rebuild failed keeps the groups it had, and the element is marked propagated only when no
    // cycle failed. Raises "TDpManager::PropagateFit -- element not found %s",
    // "TDpManager::PropagateFit cycle %d not found" and EEmptyTemplate.
    std::vector<std::string> PropagateFit(const std::string& name);
    // Replaces the destination's groups by copies of the source's, each fitted group refitted in
    // three stages on the destination's data, each area group made anew over the same channels.
    // True when every group came through; otherwise the destination's own groups are put back,
    // a line per failed group goes to failures (when given), and false. "CloneFit: destination
    // is template" when both are one spectrum.
    bool CloneFit(ISpectrumDataset* destination, ISpectrumDataset* source,
                  std::vector<std::string>* failures = nullptr);

private:
    struct lessPtr {
        bool operator()(const com::ComPtr<ISpectrumDataset>& a,
                        const com::ComPtr<ISpectrumDataset>& b) const {
            return a.get() < b.get();
        }
    };
    using TSpectrumPtrToMemberRef = std::map<com::ComPtr<ISpectrumDataset>, DpMemberRef, lessPtr>;

    const ElemArray* find(const std::string& name) const;
    ElemArray* find(const std::string& name);
    void FireEvent(int event, const DpMemberRef& ref);
    void appendTableRows(const ElemArray& element, int32_t cycle, TCompTable& table,
                         double& total) const;
    void RefitGroup(ISpectrumDataset* destination, ICompositionGroup* group);
    void CopyAreaGroup(ISpectrumDataset* destination, ICompositionGroup* group);
    std::string failureLine(ISpectrumDataset* spectrum, const std::string& message) const;

    com::ComPtr<IEDoc> m_edoc;
    std::vector<std::string> m_elemNames;
    std::vector<ElemArray> m_elems;
    TSpectrumPtrToMemberRef m_spectrumRefs;
    DpMemberRef m_active;
    std::array<std::vector<DpEventHandler>, 3> m_events;
};

} // namespace profile
