#include "profile/ServerCalls.h"

#include "common/Assert.h"
#include "common/HrCheck.h"

namespace profile {

namespace {

template <typename C> LONG count(C* collection) {
    LONG n = 0;
    com::check(collection->get_Count(&n));
    return n;
}

} // namespace

com::ComPtr<ICompositionGroupCollection> groupsOf(ISpectrumDataset* spectrum) {
    return readObject(spectrum, &ISpectrumDataset::get_CompositionGroups);
}

com::ComPtr<IPeakList> peaksOf(ICompositionGroup* group) {
    return readObject(group, &ICompositionGroup::get_Peaks);
}

com::ComPtr<IPeakFitConstraintCollection> constraintsOf(IPeak* peak) {
    return readObject(peak, &IPeak::get_Constraints);
}

LONG countOf(ICompositionGroupCollection* groups) {
    return count(groups);
}
LONG countOf(IPeakList* peaks) {
    return count(peaks);
}
LONG countOf(IPeakFitConstraintCollection* constraints) {
    return count(constraints);
}
LONG countOf(IPropertyList* properties) {
    return count(properties);
}

com::ComPtr<ICompositionGroup> groupAt(ICompositionGroupCollection* groups, LONG n) {
    return itemAt<ICompositionGroup>(groups, n);
}

com::ComPtr<IPeak> peakAt(IPeakList* peaks, LONG n) {
    com::ComPtr<IPeak> peak;
    com::check(peaks->get_Item(n, peak.put()));
    return peak;
}

com::ComPtr<IPeakFitConstraint> constraintAt(IPeakFitConstraintCollection* constraints, LONG n) {
    return itemAt<IPeakFitConstraint>(constraints, n);
}

void assertCheck(bool condition, const char* text, const char* file, int line) {
    if (condition)
        return;
    const std::string where = common::sourceName(file) + "/" + std::to_string(line);
    if (common::askToTerminate("_ASSERTE: ", std::string(text) + " @ " + where))
        throw com::Error(E_FAIL, std::string(text) + " failed - " + where);
}

HRESULT hrCheck(HRESULT hr, const char* text, const char* file, int line) {
    return common::hrCheckOrRaise(hr, text, file, line, "MirlProfile");
}

} // namespace profile
