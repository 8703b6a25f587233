// The fit drivers: the glue between the automation objects (spectrum, composition group, peaks,
// constraints, descriptors) and the fit engine. They build an engine peak list over a region of a
// spectrum, load or create its engine peaks, run the annealing fit and write the result back into
// a composition group of the spectrum with new fitted peaks and their constraints. The spectrum's
// PeakFitNonInteractive and PeakFitFromDescriptors run them; the interactive entry shares the load
// and the write-back.
#pragma once

#include "DataRed/PkListClone/pkfit.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mirl {

class TSpectrumDatasetImpl;

// ---- Association types -------------------------------------------------------------------------

// A shared owner of one engine peak: copies share it, the last holder destroys it, unless it was
// detached, which hands the peak over (to a peak list) while every holder still reads it.
class TPeakHolder {
public:
    explicit TPeakHolder(std::unique_ptr<PKFIT::Peak> peak);

    PKFIT::Peak* get() const { return m_peak; }
    PKFIT::Peak* operator->() const { return m_peak; }
    // The peak, owned by the caller from now on; null when it was detached before.
    std::unique_ptr<PKFIT::Peak> Detach();

private:
    struct Shared {
        std::unique_ptr<PKFIT::Peak> owned;
    };
    std::shared_ptr<Shared> m_shared;
    PKFIT::Peak* m_peak;
};

// Engine peaks in the order they were accepted.
using TPeakVector = std::vector<TPeakHolder>;

// Orders automation peaks by their interface pointer.
struct ComparePeakPtr {
    bool operator()(const com::ComPtr<IPeak>& a, const com::ComPtr<IPeak>& b) const {
        return std::less<IPeak*>()(a.get(), b.get());
    }
};
// Automation peak to the engine peak loaded from it.
using TPkAssociationMap = std::map<com::ComPtr<IPeak>, TPeakHolder, ComparePeakPtr>;
// Engine peak to the automation peak created for it by the write-back.
using PKLOOKUP = std::map<const PKFIT::Peak*, com::ComPtr<IPeak>>;

// ---- Region and fit record ---------------------------------------------------------------------

// A region's fit record, as the write-back stores it in the group.
struct TFitRecord {
    LONG LowBEIndex = 0;
    LONG MidBEIndex = 0;
    LONG HighBEIndex = 0;
    LONG NumEndPointsToAverage = 0;
    bool MultFlag = false;
    EnumBackgroundType BackgroundType = BckShirley;
};

// The engine peak list over channels HighBEIndex..LowBEIndex of a spectrum, with the counts it
// reads: ascending energy (point 0 = channel LowBEIndex), start energy = binding energy of
// LowBEIndex, the spectrum's step; the low and mid indexes count from the lowest-energy end.
class TRegionList {
public:
    TRegionList(const TSpectrumDatasetImpl& dataset, LONG LowBEIndex, LONG MidBEIndex,
                LONG HighBEIndex, LONG lowIndex, LONG midIndex);
    TRegionList(const TRegionList&) = delete;
    TRegionList& operator=(const TRegionList&) = delete;

    PKFIT::TPeakList& list() { return m_list; }

private:
    std::vector<int32_t> m_counts; // read by m_list; declared before it
    PKFIT::TPeakList m_list;
};

// ---- Drivers -----------------------------------------------------------------------------------

// Engine peaks on list's grid from the peaks of an automation group, with their constraints.
// Invalid peaks are dropped with a message each; a constraint whose master was not loaded adds
// "Unable to add constraint to peak '%s'. Unable to find master peak '%s'". Accepted peaks are
// appended to `peaks` in load order with their constraints switched off. Failed calls on the
// group raise com::Error.
void LoadPeaksFromGroup(const com::ComPtr<ICompositionGroup>& cg, PKFIT::TPeakList* pklist,
                        TPeakVector& peaks, std::vector<std::string>& messages);

// Writes a finished fit into a composition group of the dataset: the group in *Value when it
// belongs to the dataset (its peaks replaced), else a new group added to the dataset's
// collection and handed out through Value. New fitted peaks with envelopes and constraints.
HRESULT StoreFitResults(TSpectrumDatasetImpl& dataset, PKFIT::TPeakList* pklist,
                        const TFitRecord& record, ICompositionGroup** Value);

// The constraints of the new peaks, from the fixed and slave parameters of their engine peaks.
HRESULT StoreConstraints(const PKFIT::TPeakList& pklist, const PKLOOKUP& PkLookup);
// One constraint: ft 1 fixed, 2 slave (E_INVALIDARG otherwise); E_FAIL when a slave's master has
// no automation peak in PkLookup.
HRESULT LoadAndAddConstraint(const PKLOOKUP& PkLookup, int ft, const PKFIT::PkParam* param,
                             IPeakFitConstraintCollection* coll);

// The fit without a window over the region of `record`, from the peaks and constraints of the
// group in *Value (present). The background is the engine list's Shirley background for
// BckShirley and the spectrum's CalculateBackground for BckLinear and BckNone. Load problems:
// E_FAIL with the messages, one per line, as error information of ISpectrumDataset2; no free
// parameter: E_FAIL. Invalid region or background type: E_INVALIDARG.
HRESULT PeakFitNonInteractive(TSpectrumDatasetImpl& dataset, const TFitRecord& record,
                              ICompositionGroup** Value);

// The fit seeded from peak descriptors over the span of their intervals, each peak 80 % Gaussian
// without asymmetry (both fixed); a new group of the dataset in *Value (emptied first). An empty
// collection: S_OK and no group. An interval outside the spectrum fails with
// "PeakFitFromDescriptors: Invalid intervals of input peak parameters".
HRESULT PeakFitFromDescriptors(TSpectrumDatasetImpl& dataset,
                               IPeakDescriptorCollection* PeakDescriptors,
                               ICompositionGroup** Value);

} // namespace mirl
