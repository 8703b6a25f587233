// TDpManager: the propagation of an element's template fit over its cycles and the rebuilding of
// one cycle's composition groups from its neighbour's.
#include "profile/CompGroupCloning.h"
#include "profile/DpManager.h"
#include "profile/Oleerrorinfo.h"
#include "profile/ServerCalls.h"

#include <exception>
#include <iterator>

namespace profile {

namespace {

// The parameters held fixed on every peak in each stage of a refit.
const HeldParams stageHeld[3] = {
    {PkFwhm, PkGaussPct, PkAsymmPct},
    {PkGaussPct, PkAsymmPct},
    {},
};

// Raises when the removal fails, unlike removeAllGroups: a stage result left behind in the
// spectrum would stand beside the group the last stage makes.
void removeGroup(ISpectrumDataset* spectrum, ICompositionGroup* group) {
    const auto groups = groupsOf(spectrum);
    OleCheckErrorInfo(groups->Remove(group), groups.get(), ICompositionGroupCollection::uuid);
}

// Whether the group belongs to that spectrum.
bool ownedBy(ICompositionGroup* group, ISpectrumDataset* spectrum) {
    // A parent that can't be read counts as not owned, so the clean-up in RefitGroup, which runs
    // while an exception is under way, only skips its removal.
    com::ComPtr<ISpectrumDataset> parent;
    if (FAILED(group->get_Parent(parent.put()))) {
        static_cast<void>(com::takeErrorInfo());
        return false;
    }
    return com::sameObject(parent.get(), spectrum);
}

// Collects counted references in collection order (the indices start at 1). They keep the groups
// alive after removeAllGroups has taken them out of the spectrum, so that restoreGroups can add
// the same objects again.
std::vector<com::ComPtr<ICompositionGroup>> groupList(ISpectrumDataset* spectrum) {
    const auto groups = groupsOf(spectrum);
    std::vector<com::ComPtr<ICompositionGroup>> list;
    const LONG n = countOf(groups.get());
    for (LONG i = 1; i <= n; ++i)
        list.push_back(groupAt(groups.get(), i));
    return list;
}

// Takes every group out of the spectrum; the removals' own codes are not looked at.
void removeAllGroups(ISpectrumDataset* spectrum) {
    const auto groups = groupsOf(spectrum);
    // Runs from the last index down because a removal shifts the later groups: with three groups
    // it takes 3, 2, 1, where counting up would skip the second.
    for (LONG i = countOf(groups.get()); i >= 1; --i) {
        const auto group = groupAt(groups.get(), i);
        if (group && FAILED(groups->Remove(group.get())))
            static_cast<void>(com::takeErrorInfo());
    }
}

// Puts the spectrum's groups back as they were before a rebuild that failed.
void restoreGroups(ISpectrumDataset* spectrum,
                   const std::vector<com::ComPtr<ICompositionGroup>>& previous) {
    // Clears what the failed rebuild had already made; otherwise new groups would stay beside the
    // old ones.
    removeAllGroups(spectrum);
    const auto groups = groupsOf(spectrum);
    for (const auto& group : previous)
        com::check(groups->Add(group.get()));
}

std::string joined(const std::vector<std::string>& lines, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i)
        text += (text.empty() ? "" : "\n") + lines[i];
    return text;
}

} // namespace

// Walks the element's ascending cycle map from the template down to the first cycle, then from the
// template up to the last. With cycles 1 to 5 and template 3 the order is 2, 1, 4, 5. It fires no
// event itself.
std::vector<std::string> TDpManager::PropagateFit(const std::string& name) {
    ElemArray* element = find(name);
    if (!element)
        throw Exception("TDpManager::PropagateFit -- element not found " + name);
    const int32_t templateCycle = GetTemplateRef(name).cycle;
    const auto tmplIt = element->spectra.find(templateCycle);
    if (tmplIt == element->spectra.end())
        throw Exception("TDpManager::PropagateFit cycle " + std::to_string(templateCycle) +
                        " not found");
    const auto& tmpl = tmplIt->second;
    PROFILE_ASSERT(tmpl, "tmpl.IsBound()");
    if (countOf(groupsOf(tmpl.get()).get()) < 1)
        throw EEmptyTemplate("Empty template for element " + name);

    std::vector<std::string> failures;
    // Cleared only after the checks above, so a call that raises there leaves the record of the
    // last propagation as it was.
    element->failedCycles.clear();
    const auto rebuild = [&](const cycle_map::iterator& target,
                             com::ComPtr<ISpectrumDataset>& from) {
        const std::size_t before = failures.size();
        // On failure from stays unchanged, so the next cycle out starts from the last good one: if
        // cycle 2 fails with template 3, cycle 1 is rebuilt from 3.
        if (CloneFit(target->second.get(), from.get(), &failures))
            from = target->second; // the next cycle out starts from this one
        else
            element->failedCycles[target->first] = joined(failures, before);
    };
    // A pointer of its own, not a reference to the map's entry: rebuild assigns to it, and that
    // must not replace the template in the matrix.
    com::ComPtr<ISpectrumDataset> source = tmpl;
    // The step back comes before the use, so the template itself is skipped and the first cycle is
    // still reached; a template at the first cycle gives no pass at all.
    for (auto it = tmplIt; it != element->spectra.begin();) {
        --it;
        rebuild(it, source);
    }
    // Starts again from the template, since source now points to a cycle on the lower side.
    source = tmpl;
    for (auto it = std::next(tmplIt); it != element->spectra.end(); ++it)
        rebuild(it, source);
    // Also true for an element whose only cycle is the template, as nothing could fail.
    element->propagated = element->failedCycles.empty();
    return failures;
}

// All or nothing: the old groups are kept aside, the spectrum is emptied and refilled, and a
// failure of a single group brings the old ones back.
bool TDpManager::CloneFit(ISpectrumDataset* destination, ISpectrumDataset* source,
                          std::vector<std::string>* failures) {
    std::vector<std::string> own;
    std::vector<std::string>& lines = failures ? *failures : own;
    // Tested before anything is removed; with one spectrum as both, emptying the destination would
    // empty the source too.
    if (destination == source)
        throw Exception("CloneFit: destination is template");
    const auto previous = groupList(destination);
    removeAllGroups(destination);
    bool complete = true;
    try {
        const auto groups = groupsOf(source);
        const LONG n = countOf(groups.get());
        for (LONG i = 1; i <= n; ++i) {
            const auto group = groupAt(groups.get(), i);
            // An area group has no fit to repeat. A failure while copying one isn't turned into a
            // line: it reaches the outer handler, which restores the groups and raises it again.
            if (!read(group.get(), &ICompositionGroup::get_WasFitted)) {
                CopyAreaGroup(destination, group.get());
                continue;
            }
            // Caught group by group, so that the remaining groups are still tried and their
            // failures are reported in the same call.
            try {
                RefitGroup(destination, group.get());
            } catch (const std::exception& e) {
                lines.push_back(failureLine(destination, e.what()));
                complete = false;
            }
        }
    } catch (...) {
        restoreGroups(destination, previous);
        throw;
    }
    if (!complete)
        restoreGroups(destination, previous);
    return complete;
}

// Frees the parameters step by step: stage 0 holds all three of stageHeld, stage 1 lets PkFwhm go,
// stage 2 holds none. base, a private copy of the source group, carries the values from stage to
// stage, so the source isn't altered.
void TDpManager::RefitGroup(ISpectrumDataset* destination, ICompositionGroup* group) {
    com::ComPtr<ISpectrumDataset2> fitter;
    OleCheckErrorInfo(destination->QueryInterface(ISpectrumDataset2::uuid, fitter.putVoid()),
                      destination, ISpectrumDataset::uuid);
    com::ComPtr<ICompositionGroup> held; // the stage copy, then the stage result
    try {
        IPeakToIPeak map;
        const auto base = CloneGroup(group, map);
        CloneConstraints(map, {});
        for (int stage = 0; stage < 3; ++stage) {
            // Emptied so that the constraints are set through the peaks of this stage's copy only,
            // not those of an earlier one.
            map.clear();
            held = CloneGroup(base.get(), map);
            CloneConstraints(map, stageHeld[stage]);
            ICompositionGroup* g = held.get();
            const LONG low = read(g, &ICompositionGroup::get_LowBEIndex);
            const LONG mid = read(g, &ICompositionGroup::get_MidBEIndex);
            const LONG high = read(g, &ICompositionGroup::get_HighBEIndex);
            const LONG ends = read(g, &ICompositionGroup::get_NumEndPtsAveraged);
            const EnumBackgroundType type = read(g, &ICompositionGroup::get_BackgroundType);
            const VARIANT_BOOL mult = read(g, &ICompositionGroup::get_MultFlag);
            ICompositionGroup* value = held.detach(); // the server takes it and gives the result
            const HRESULT hr =
                fitter->PeakFitNonInteractive(low, mid, high, ends, type, mult, &value);
            // Attached before the code is checked, so whatever pointer the call left is owned by
            // held and released even when the fit failed.
            held = com::ComPtr<ICompositionGroup>::attach(value);
            OleCheckErrorInfo(hr, fitter.get(), ISpectrumDataset2::uuid);
            if (!held)
                throw Exception("Failure creating comp group after peak fitting");
            // The first two results only supply start values for the next stage and leave the
            // spectrum again; the third stays as the rebuilt group.
            if (stage < 2) {
                CopyPeakParams(held.get(), base.get());
                removeGroup(destination, held.get());
                // Dropped so that a failure early in the next stage doesn't make the handler below
                // remove a group that is already gone.
                held.reset();
            } else {
                CopyGroupPeakInfo(base.get(), held.get());
            }
        }
    } catch (...) {
        // held may be a copy that never entered the destination or a result that did; only the
        // latter is removed. A failure of this removal is swallowed so that the first error is the
        // one raised.
        if (held && ownedBy(held.get(), destination)) {
            const auto groups = groupsOf(destination);
            if (FAILED(groups->Remove(held.get())))
                static_cast<void>(com::takeErrorInfo());
        }
        throw;
    }
}

// Takes only the channel range and background settings from the source group; the area comes from
// the destination's own data. The descriptive data of the group's first peak is then copied to the
// new one.
void TDpManager::CopyAreaGroup(ISpectrumDataset* destination, ICompositionGroup* group) {
    const LONG low = read(group, &ICompositionGroup::get_LowBEIndex);
    const LONG mid = read(group, &ICompositionGroup::get_MidBEIndex);
    const LONG high = read(group, &ICompositionGroup::get_HighBEIndex);
    const LONG ends = read(group, &ICompositionGroup::get_NumEndPtsAveraged);
    const EnumBackgroundType type = read(group, &ICompositionGroup::get_BackgroundType);
    const VARIANT_BOOL mult = read(group, &ICompositionGroup::get_MultFlag);
    com::ComPtr<IPeak> made;
    OleCheckErrorInfo(destination->AddAreaPeak(low, mid, high, ends, type, mult, made.put()),
                      destination, ISpectrumDataset::uuid);
    CopyPeakInfo(peakAt(peaksOf(group).get(), 1).get(), made.get());
}

// Names the element and cycle when the matrix knows the spectrum, as in "Error processing X cycle
// 4: ...", and falls back to a general text when the reference has an empty name, since CloneFit
// takes spectra from outside the matrix too.
std::string TDpManager::failureLine(ISpectrumDataset* spectrum, const std::string& message) const {
    const DpMemberRef ref = GetMemberRef(spectrum);
    if (!ref.name.empty())
        return "Error processing " + ref.name + " cycle " + std::to_string(ref.cycle) + ": " +
               message;
    return "Error processing spectrum: " + message;
}

} // namespace profile
