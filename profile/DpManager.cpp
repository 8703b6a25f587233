#include "profile/DpManager.h"

#include "profile/ServerCalls.h"
#include "profile/SpectrumUtilities.h"

#include <algorithm>
#include <exception>

namespace profile {

namespace {

std::string cycleText(int32_t cycle) {
    return std::to_string(cycle);
}

} // namespace

void TDpManager::Bind(IEDoc* doc) {
    m_elemNames.clear();
    m_elems.clear();
    m_spectrumRefs.clear();
    if (doc) {
        const auto datasets = readObject(doc, &IEDoc::get_Datasets);
        const LONG n = read(datasets.get(), &IDatasetCollection::get_Count);
        for (LONG i = 1; i <= n; ++i) {
            com::ComPtr<ISpectrumDataset> spectrum;
            com::check(datasets->get_Item(com::Variant(i), spectrum.put()));
            const std::string name = readText(spectrum.get(), &ISpectrumDataset::get_Name);
            ElemArray* element = find(name);
            if (!element) {
                m_elems.push_back(ElemArray{name, 0, false, {}, {}});
                m_elemNames.push_back(name);
                element = &m_elems.back();
            }
            const int32_t cycle = read(spectrum.get(), &ISpectrumDataset::get_Cycle);
            element->spectra.emplace(cycle, spectrum);
            m_spectrumRefs.emplace(spectrum, DpMemberRef{name, cycle});
        }
    }
    if (m_elems.empty())
        throw Exception("TDpManager::Bind: edoc is empty");
    for (ElemArray& element : m_elems)
        element.templateCycle = element.spectra.begin()->first;
    m_active = DpMemberRef{m_elems.front().name, m_elems.front().templateCycle};
    m_edoc = doc;
}

DpMemberRef TDpManager::GetActiveSpectrumRef() const {
    if (!IsBound())
        throw Exception("TDpManager::GetActiveSpectrumRef: Not bound");
    return m_active;
}

void TDpManager::SetActiveSpectrum(const std::string& name, int32_t cycle) {
    if (!find(name))
        throw Exception("TDpManager::SetActiveSpectrum: Item " + name + " cycle " +
                        cycleText(cycle) + " not found");
    m_active = DpMemberRef{name, cycle};
    FireEvent(ActiveChanged, m_active);
}

void TDpManager::ActivateTemplate() {
    const DpMemberRef active = GetActiveSpectrumRef();
    const DpMemberRef tmpl = GetTemplateRef(active.name);
    SetActiveSpectrum(tmpl.name, tmpl.cycle);
}

DpMemberRef TDpManager::GetTemplateRef(const std::string& name) const {
    const ElemArray* element = find(name);
    if (!element)
        throw Exception("TDpManager::GetTemplateRef: Element " + name + " not found");
    return DpMemberRef{name, element->templateCycle};
}

void TDpManager::SetTemplateSpectrum(const std::string& name, int32_t cycle) {
    ElemArray* element = find(name);
    if (!element)
        throw Exception("TDpManager::SetTemplateSpectrum: Item " + name + " not found");
    if (!element->spectra.contains(cycle))
        throw Exception("TDpManager::SetTemplateSpectrum: Cycle " + cycleText(cycle) +
                        " not found in elem " + name);
    element->templateCycle = cycle;
    FireEvent(TemplateChanged, DpMemberRef{name, cycle});
}

void TDpManager::SetTemplateSpectrum(ISpectrumDataset* spectrum) {
    const auto found = m_spectrumRefs.find(com::ComPtr<ISpectrumDataset>(spectrum));
    if (found == m_spectrumRefs.end())
        throw Exception("TDpManager::SetTemplateSpectrum: spectrum not found");
    const DpMemberRef ref = found->second;
    SetTemplateSpectrum(ref.name, ref.cycle);
}

bool TDpManager::IsTemplate(ISpectrumDataset* spectrum) const {
    const auto found = m_spectrumRefs.find(com::ComPtr<ISpectrumDataset>(spectrum));
    if (found == m_spectrumRefs.end())
        return false;
    return found->second == GetTemplateRef(found->second.name);
}

com::ComPtr<ISpectrumDataset> TDpManager::GetSpectrum(const std::string& name,
                                                      int32_t cycle) const {
    const ElemArray* element = find(name);
    if (!element)
        throw Exception("TDpManager::GetSpectrum: element not found " + name);
    const auto found = element->spectra.find(cycle);
    if (found == element->spectra.end())
        throw Exception("TDpManager::GetSpectrum: cycle " + cycleText(cycle) +
                        " not found in elem " + name);
    return found->second;
}

void TDpManager::GetCycles(const std::string& name, const cycle_map** cycles) const {
    PROFILE_ASSERT(cycles != nullptr, "cycles!=NULL");
    if (!cycles)
        return;
    const ElemArray* element = find(name);
    *cycles = element ? &element->spectra : nullptr;
}

DpMemberRef TDpManager::GetMemberRef(ISpectrumDataset* spectrum) const {
    const auto found = m_spectrumRefs.find(com::ComPtr<ISpectrumDataset>(spectrum));
    return found == m_spectrumRefs.end() ? DpMemberRef{} : found->second;
}

void TDpManager::NotifySpectrumChanged(ISpectrumDataset* spectrum) {
    FireEvent(SpectrumChanged, GetMemberRef(spectrum));
}

bool TDpManager::IsPropagated(const std::string& name) const {
    const ElemArray* element = find(name);
    return element && element->propagated;
}

std::map<int32_t, std::string> TDpManager::FailedCycles(const std::string& name) const {
    const ElemArray* element = find(name);
    return element ? element->failedCycles : std::map<int32_t, std::string>{};
}

bool TDpManager::SelectFittedTemplate(const std::string& name) {
    const ElemArray* element = find(name);
    if (!element)
        return false;
    com::ComPtr<ISpectrumDataset> fitted;
    for (const auto& [cycle, spectrum] : element->spectra) {
        if (countOf(groupsOf(spectrum.get()).get()) <= 0)
            continue;
        if (fitted)
            return false;
        fitted = spectrum;
    }
    if (!fitted)
        return false;
    SetTemplateSpectrum(fitted.get());
    return true;
}

int32_t TDpManager::GetMaxCycleCount() const {
    std::size_t most = 0;
    for (const ElemArray& element : m_elems)
        most = std::max(most, element.spectra.size());
    return static_cast<int32_t>(most);
}

std::set<int32_t> TDpManager::GetCycleNumbers() const {
    std::set<int32_t> cycles;
    for (const ElemArray& element : m_elems)
        for (const auto& entry : element.spectra)
            cycles.insert(entry.first);
    return cycles;
}

void TDpManager::GetCompTable(int32_t cycle, TCompTable& table) const {
    table.entries.clear();
    table.problems.clear();
    table.cycle = cycle;
    double total = 0;
    for (const std::string& name : m_elemNames) {
        const ElemArray& element = *find(name);
        if (!element.spectra.contains(cycle))
            continue; // the element was not measured in this cycle
        const std::size_t before = table.entries.size();
        const double totalBefore = total;
        try {
            appendTableRows(element, cycle, table, total);
        } catch (const std::exception& e) {
            // The element's rows are left out whole, and said so.
            table.entries.resize(before);
            total = totalBefore;
            table.problems.push_back(name + " cycle " + cycleText(cycle) + ": " + e.what());
        }
    }
    if (total > 0)
        for (TCompTableEntry& entry : table.entries)
            entry.atomPct = entry.relArea * 100 / total;
}

void TDpManager::appendTableRows(const ElemArray& element, int32_t cycle, TCompTable& table,
                                 double& total) const {
    const auto& spectrum = element.spectra.at(cycle);
    if (!spectrum)
        return;
    const scofield::TScofLookup& lookup = GetSharedLookup();
    const LONG scans = read(spectrum.get(), &ISpectrumDataset::get_NScans);
    const auto groups = groupsOf(spectrum.get());
    const LONG ngroups = countOf(groups.get());
    for (LONG g = 1; g <= ngroups; ++g) {
        const auto peaks = peaksOf(groupAt(groups.get(), g).get());
        const LONG npeaks = countOf(peaks.get());
        for (LONG p = 1; p <= npeaks; ++p) {
            TCompTableEntry entry;
            entry.peak = peakAt(peaks.get(), p);
            entry.lineName = LineLabel(entry.peak.get(), lookup);
            entry.adjSens = AdjustedCrossSection(entry.peak.get());
            entry.relArea = RelativeArea(entry.peak.get(), scans);
            total += entry.relArea;
            table.entries.push_back(std::move(entry));
        }
    }
}

void TDpManager::AddEventHandler(const DpEventHandler& handler, int event) {
    auto& list = m_events.at(static_cast<std::size_t>(event));
    for (const DpEventHandler& existing : list)
        if (existing.sameAs(handler))
            return;
    list.push_back(handler);
}

void TDpManager::FireEvent(int event, const DpMemberRef& ref) {
    const auto handlers = m_events.at(static_cast<std::size_t>(event));
    for (const DpEventHandler& handler : handlers)
        handler(*this, ref);
}

const TDpManager::ElemArray* TDpManager::find(const std::string& name) const {
    const auto found = std::find_if(m_elems.begin(), m_elems.end(),
                                    [&](const ElemArray& e) { return e.name == name; });
    return found == m_elems.end() ? nullptr : &*found;
}

TDpManager::ElemArray* TDpManager::find(const std::string& name) {
    return const_cast<ElemArray*>(std::as_const(*this).find(name));
}

} // namespace profile
