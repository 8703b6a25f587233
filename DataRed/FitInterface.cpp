#include "DataRed/FitInterface.h"

#include "DataRed/CompositionGroupCollectionImpl.h"
#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/PeakFitConstraintImpl.h"
#include "DataRed/PeakImpl.h"
#include "DataRed/ReferenceEnergy.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/numeric/Background.h"
#include "DataRed/numeric/EnergyScale.h"
#include "common/Assert.h"
#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <cstdio>

namespace mirl {

namespace {

constexpr const char* CreateGroupFailedMessage = "Failure creating comp group after peak fitting";
constexpr const char* InvalidIntervalsMessage =
    "PeakFitFromDescriptors: Invalid intervals of input peak parameters";
constexpr const char* MissingMasterFormat =
    "Unable to add constraint to peak '%s'. Unable to find master peak '%s'";

// Values that fitted peaks and their descriptor fits start with.
constexpr double FittedSensitivityFactor = 999.0;
constexpr double FittedSensFactorExp = 0.7;
constexpr double DescriptorGaussPct = 80.0;
constexpr double DescriptorAsymmPct = 0.0;

// The engine types of a peak's parameters in the order the constraints are written.
constexpr PKFIT::TPkParamType ConstraintOrder[] = {PKFIT::ptMean, PKFIT::ptHeight, PKFIT::ptWidth,
                                                   PKFIT::ptGauss, PKFIT::ptAsymm};

std::string formatTwo(const char* fmt, const std::string& a, const std::string& b) {
    const int n = std::snprintf(nullptr, 0, fmt, a.c_str(), b.c_str());
    if (n <= 0)
        return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), fmt, a.c_str(), b.c_str());
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

EnergyScale energyScaleOf(const TSpectrumDatasetImpl& dataset) {
    return {dataset.GetLowBe(), dataset.GetDBe(), dataset.GetNpts()};
}

std::string displayNameOf(IPeak* peak) {
    if (peak == nullptr)
        return {};
    com::Bstr name;
    HRCHECK_THROW_TEXT(peak->get_DisplayName(&name), "ipeak->get_DisplayName(&name)");
    return name.str();
}

bool validRecord(const TFitRecord& r, LONG npts) {
    return r.HighBEIndex >= 0 && r.HighBEIndex <= r.MidBEIndex && r.MidBEIndex <= r.LowBEIndex &&
           r.LowBEIndex < npts && r.NumEndPointsToAverage >= 0 && r.BackgroundType >= BckNone &&
           r.BackgroundType <= BckShirley;
}

// The fit itself on a list whose peaks are in place: constraints on, bind, anneal, unbind.
// False when the list has no free parameter.
bool runFit(PKFIT::TPeakList& list) {
    PKFIT::FitManager manager;
    if (!manager.Bind(&list))
        return false;
    list.SetConstraintsActive(true);
    manager.Anneal();
    manager.Unbind();
    return true;
}

// The background of a linear or empty fit: the spectrum's own background of the region (element
// 0 at HighBEIndex, the list's descending order), with the list's area taken above it.
void useSpectrumBackground(const TSpectrumDatasetImpl& dataset, const TFitRecord& record,
                           PKFIT::TPeakList& list) {
    const BackgroundRegion region{record.HighBEIndex, record.MidBEIndex, record.LowBEIndex};
    const std::vector<int32_t> background = CalculateBackground(
        dataset.counts(), region, record.NumEndPointsToAverage, record.BackgroundType);
    list.SetBackground(background);
}

// The constraints of one automation peak, applied to its engine peak.
void loadConstraints(IPeak* ipeak, PKFIT::Peak& pk, const TPkAssociationMap& map,
                     std::vector<std::string>& messages) {
    com::ComPtr<IPeakFitConstraintCollection> cns;
    HRCHECK_THROW_TEXT(ipeak->get_Constraints(cns.put()),
                       "ipeak->get_Constraints( (IPeakFitConstraintCollectionPtr *) &cns)");
    LONG count = 0;
    HRCHECK_THROW(cns->get_Count(&count));
    for (LONG ic = 1; ic <= count; ++ic) {
        com::ComPtr<IPeakFitConstraint> strnt;
        com::Variant index(static_cast<int32_t>(ic));
        HRCHECK_THROW_TEXT(cns->get_Item(index, strnt.put()),
                           "cns->get_Item(ic, (IPeakFitConstraintPtr*) & strnt)");
        VARIANT_BOOL IsFixed = VARIANT_FALSE;
        double z = 0;
        EnumPkParamTypes stype = PkHt;
        HRCHECK_THROW(strnt->get_IsFixed(&IsFixed));
        HRCHECK_THROW(strnt->get_ConstValue(&z));
        HRCHECK_THROW(strnt->get_PkParam(&stype));
        const int type = PKFIT::ParamTypeFromPkParamType(stype);
        if (IsFixed) {
            (void)pk.FixParam(type); // a refusal (the parameter is a slave) is ignored
            continue;
        }
        EnumPkParamTypes mtype = PkHt;
        com::ComPtr<IPeak> master;
        EnumPkConstraintTypes ctype = PkPrmDifference;
        HRCHECK_THROW(strnt->get_MasterPeakParam(&mtype));
        HRCHECK_THROW_TEXT(strnt->get_MasterPeak(master.put()),
                           "strnt->get_MasterPeak( (IPeakPtr*) &master)");
        HRCHECK_THROW(strnt->get_RelationType(&ctype));
        const auto found = master ? map.find(master) : map.end();
        if (found == map.end()) {
            messages.push_back(
                formatTwo(MissingMasterFormat, pk.PeakName(), displayNameOf(master.get())));
            continue;
        }
        if (!pk.ConstrainParam(type, found->second.get(), PKFIT::ParamTypeFromPkParamType(mtype),
                               PKFIT::RelationFromConstraintType(ctype), z))
            common::debugTrace("Failure constraining peak parameter for peak %s",
                               pk.PeakName().c_str());
    }
}

// The group in *Value when it belongs to the dataset, emptied of its peaks; else null, with
// *Value released.
TCompositionGroupImpl* reusableGroup(TSpectrumDatasetImpl& dataset, ICompositionGroup** Value) {
    if (*Value == nullptr)
        return nullptr;
    com::ComPtr<ISpectrumDataset> parent;
    const HRESULT hr = (*Value)->get_Parent(parent.put());
    if (FAILED(hr) || !parent || implOf(parent.get()) != static_cast<TOwnedBase*>(&dataset)) {
        (*Value)->Release();
        *Value = nullptr;
        return nullptr;
    }
    TCompositionGroupImpl* cgobj = groupImplOf(*Value);
    MIRL_ASSERTE_TEXT(cgobj != nullptr, "cgobj!=NULL");
    if (cgobj == nullptr)
        throw Exception(CreateGroupFailedMessage);
    com::ComPtr<IPeakList> peaks;
    HRCHECK_THROW_TEXT((*Value)->get_Peaks(peaks.put()), "cg->get_Peaks((IPeakListPtr*)&peaks)");
    LONG count = 0;
    HRCHECK_THROW(peaks->get_Count(&count));
    for (LONG i = count; i >= 1; --i) {
        com::ComPtr<IPeak> peak;
        HRCHECK_THROW_TEXT(peaks->get_Item(i, peak.put()), "peaks->get_Item(i, &peak)");
        HRCHECK_THROW_TEXT(peaks->Remove(peak.get()), "peaks->Remove(peak)");
    }
    return cgobj;
}

// Step 4 of the write-back: the fit's arrays, record and statistics in the group.
void writeGroup(TCompositionGroupImpl& cg, TSpectrumDatasetImpl& dataset, PKFIT::TPeakList& list,
                const TFitRecord& record, const std::vector<LONG>& background,
                const std::vector<LONG>& composite) {
    cg.SetArrays(background.data(), composite.data(), static_cast<LONG>(background.size()));
    com::check(cg.put_Area(list.BckArea()));
    com::check(cg.put_BackgroundType(record.BackgroundType));
    com::check(cg.put_LowBEIndex(record.LowBEIndex));
    com::check(cg.put_MidBEIndex(record.MidBEIndex));
    com::check(cg.put_HighBEIndex(record.HighBEIndex));
    com::check(cg.put_NumEndPtsAveraged(record.NumEndPointsToAverage));
    com::check(cg.put_MultFlag(record.MultFlag ? VARIANT_TRUE : VARIANT_FALSE));
    // The cached region values (end counts, start energy, step) as a binding keeps them.
    cg.AttachToSpectrum(dataset);
    const CountMaximum maximum = FindCountMaximum(composite);
    com::check(cg.put_Maximum(maximum.value));
    com::check(cg.put_MaxOffset(maximum.offset));
    com::check(cg.put_Chisquare(list.FitFigure()));
    com::check(cg.put_NumIterations(0));
    com::check(cg.put_WasFitted(VARIANT_TRUE));
}

// A new fitted automation peak from an engine peak.
com::ComPtr<IPeak> fittedPeak(PKFIT::Peak& pk) {
    CComOwnedObject<TPeakImpl>* pkobj = nullptr;
    HRCHECK_THROW(CComOwnedObject<TPeakImpl>::CreateInstance(&pkobj));
    com::ComPtr<IPeak> peak(pkobj);
    com::check(pkobj->put_SensitivityFactor(FittedSensitivityFactor));
    com::check(pkobj->put_Be(pk.Mean()));
    com::check(pkobj->put_Fwhm(pk.MeasuredFwhm()));
    com::check(pkobj->put_Height(pk.Height()));
    com::check(pkobj->put_Area(pk.CurveArea()));
    com::check(pkobj->put_GaussPct(pk.GaussPct()));
    com::check(pkobj->put_AsymmPct(pk.AsymmPct()));
    com::check(pkobj->put_SrcEnergy(referenceEnergy()));
    com::check(pkobj->put_SensFactorExp(FittedSensFactorExp));
    std::vector<LONG> envelope(static_cast<size_t>(pk.Npts()));
    pk.CurveAsLongs(envelope);
    pkobj->setEnvelope(std::move(envelope));
    com::check(pkobj->put_IsFitted(VARIANT_TRUE));
    com::check(pkobj->put_SpreadsheetRow(0));
    com::check(pkobj->put_SpreadsheetID(0));
    com::check(pkobj->put_PeakGroupID(0));
    com::check(pkobj->put_DisplayName(com::Bstr(pk.PeakName()).get()));
    return peak;
}

// The descriptors of a collection in its order, through its enumerator (one pass).
std::vector<com::ComPtr<IPeakDescriptor>> descriptorsIn(IPeakDescriptorCollection* collection) {
    com::ComPtr<IUnknown> unknown;
    HRCHECK_THROW_TEXT(collection->get__NewEnum(unknown.put()),
                       "PeakDescriptors->get__NewEnum(&unknown)");
    const auto enumerator = unknown.query<IEnumVARIANT>();
    if (!enumerator)
        throw Exception("PeakFitFromDescriptors: the descriptors cannot be enumerated");
    std::vector<com::ComPtr<IPeakDescriptor>> descriptors;
    for (;;) {
        com::Variant item;
        ULONG fetched = 0;
        if (enumerator->Next(1, &item, &fetched) != S_OK || fetched != 1)
            break;
        IUnknown* object = item.vt == VT_DISPATCH  ? item.pdispVal
                           : item.vt == VT_UNKNOWN ? item.punkVal
                                                   : nullptr;
        com::ComPtr<IPeakDescriptor> descriptor;
        if (object == nullptr ||
            FAILED(object->QueryInterface(IPeakDescriptor::uuid, descriptor.putVoid())))
            throw Exception("PeakFitFromDescriptors: an item is not a peak descriptor");
        descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

} // namespace

// ---- Association types -------------------------------------------------------------------------

TPeakHolder::TPeakHolder(std::unique_ptr<PKFIT::Peak> peak)
    : m_shared(std::make_shared<Shared>()), m_peak(peak.get()) {
    m_shared->owned = std::move(peak);
}

std::unique_ptr<PKFIT::Peak> TPeakHolder::Detach() {
    return std::move(m_shared->owned);
}

TRegionList::TRegionList(const TSpectrumDatasetImpl& dataset, LONG LowBEIndex, LONG MidBEIndex,
                         LONG HighBEIndex, LONG lowIndex, LONG midIndex)
    : m_counts(dataset.counts().rbegin() + (dataset.GetNpts() - 1 - LowBEIndex),
               dataset.counts().rbegin() + (dataset.GetNpts() - HighBEIndex)),
      m_list(m_counts.data(), BeOfIndex(energyScaleOf(dataset), LowBEIndex),
             static_cast<int32_t>(m_counts.size()), dataset.GetDBe(), lowIndex, midIndex) {}

// ---- Drivers -----------------------------------------------------------------------------------

void LoadPeaksFromGroup(const com::ComPtr<ICompositionGroup>& cg, PKFIT::TPeakList* pklist,
                        TPeakVector& peaks, std::vector<std::string>& messages) {
    MIRL_ASSERTE_TEXT(pklist != nullptr && cg, "pklist!=0 && cg!=0 && cg->IsBound()");
    if (pklist == nullptr || !cg)
        throw Exception("LoadPeaksFromGroup: no peak list or group");

    com::ComPtr<IPeakList> ipeaks;
    HRCHECK_THROW_TEXT(cg->get_Peaks(ipeaks.put()), "(*cg)->get_Peaks((IPeakListPtr*)&ipeaks)");
    LONG count = 0;
    HRCHECK_THROW(ipeaks->get_Count(&count));

    // Accepted peaks in load order, and the map that finds them by automation peak.
    std::vector<std::pair<com::ComPtr<IPeak>, TPeakHolder>> loaded;
    TPkAssociationMap map;
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IPeak> ipeak;
        HRCHECK_THROW_TEXT(ipeaks->get_Item(i, ipeak.put()),
                           "ipeaks->get_Item(i, (IPeakPtr *) &ipeak)");
        const std::string name = displayNameOf(ipeak.get());
        double mean = 0, fwhm = 0, ht = 0, pct_gauss = 0, pct_asymm = 0;
        HRCHECK_THROW(ipeak->get_Be(&mean));
        HRCHECK_THROW(ipeak->get_Fwhm(&fwhm));
        HRCHECK_THROW(ipeak->get_Height(&ht));
        HRCHECK_THROW(ipeak->get_GaussPct(&pct_gauss));
        HRCHECK_THROW(ipeak->get_AsymmPct(&pct_asymm));
        TPeakHolder holder(std::make_unique<PKFIT::Peak>(mean, fwhm, ht, pct_gauss, pct_asymm,
                                                         pklist->Start(), pklist->EStep(),
                                                         pklist->Npts(), name));
        holder->SetConstraintsActive(false);
        if (!pklist->ValidatePeak(*holder.get(), messages))
            continue;
        map.emplace(ipeak, holder);
        loaded.emplace_back(ipeak, holder);
    }

    for (auto& [ipeak, holder] : loaded) {
        loadConstraints(ipeak.get(), *holder.get(), map, messages);
        peaks.push_back(holder);
    }
}

HRESULT StoreFitResults(TSpectrumDatasetImpl& dataset, PKFIT::TPeakList* pklist,
                        const TFitRecord& record, ICompositionGroup** Value) {
    MIRL_ASSERTE_TEXT(pklist != nullptr, "pklist!=0");
    if (pklist == nullptr || Value == nullptr)
        return E_POINTER;

    const size_t npts = static_cast<size_t>(pklist->Npts());
    std::vector<LONG> background(npts);
    std::vector<LONG> composite(npts);
    pklist->BackgroundAsLongs(background, true);
    pklist->CompositeAsLongs(composite, true);

    TCompositionGroupImpl* cgobj = reusableGroup(dataset, Value);
    const bool heldGroup = cgobj != nullptr;
    com::ComPtr<ICompositionGroup> group;
    if (heldGroup) {
        group = *Value;
    } else {
        CComOwnedObject<TCompositionGroupImpl>* created = nullptr;
        if (FAILED(CComOwnedObject<TCompositionGroupImpl>::CreateInstance(&created)))
            throw Exception(CreateGroupFailedMessage);
        cgobj = created;
        group = created;
    }

    writeGroup(*cgobj, dataset, *pklist, record, background, composite);
    if (!heldGroup) {
        TCompositionGroupCollectionImpl* groups = dataset.compositionGroups();
        if (groups == nullptr)
            throw Exception(CreateGroupFailedMessage);
        HRCHECK_THROW_TEXT(groups->Add(group.get()), "m_CGCollection->Add(cg)");
    }

    com::ComPtr<IPeakList> Peaks;
    HRCHECK_THROW_TEXT(cgobj->get_Peaks(Peaks.put()), "cgobj->get_Peaks((IPeakListPtr*)(&Peaks))");
    PKLOOKUP PkLookup;
    for (int32_t i = 0; i < pklist->Count(); ++i) {
        PKFIT::Peak* pk = pklist->Items(i);
        MIRL_ASSERTE_TEXT(pk != nullptr, "pk!=0");
        if (pk == nullptr)
            continue;
        com::ComPtr<IPeak> peak = fittedPeak(*pk);
        PkLookup.emplace(pk, peak);
        HRCHECK_THROW_TEXT(Peaks->Add(peak.get()), "Peaks->Add(pkobj)");
    }
    HRCHECK_THROW_TEXT(StoreConstraints(*pklist, PkLookup), "StoreConstraints(pklist, PkLookup)");

    if (heldGroup)
        return S_OK;
    return group->QueryInterface(ICompositionGroup::uuid, reinterpret_cast<void**>(Value));
}

HRESULT StoreConstraints(const PKFIT::TPeakList& pklist, const PKLOOKUP& PkLookup) {
    // In list order, so that the constraints are made in the same order on every run.
    for (const auto& owned : pklist.Peaks()) {
        const PKFIT::Peak* pk = owned.get();
        MIRL_ASSERTE_TEXT(pk != nullptr, "pk!=0");
        const auto found = PkLookup.find(pk);
        IPeak* pkobj = found != PkLookup.end() ? found->second.get() : nullptr;
        MIRL_ASSERTE_TEXT(pkobj != nullptr, "pkobj!=0");
        if (pkobj == nullptr)
            return E_FAIL;
        com::ComPtr<IPeakFitConstraintCollection> Constraints;
        HRCHECK_THROW_TEXT(
            pkobj->get_Constraints(Constraints.put()),
            "pkobj->get_Constraints((IPeakFitConstraintCollectionPtr*)(&Constraints))");
        for (PKFIT::TPkParamType type : ConstraintOrder) {
            const PKFIT::PkParam* param = pk->Param(type);
            const int ft = param->ConstraintState();
            if (ft != 1 && ft != 2)
                continue;
            HRCHECK_THROW_TEXT(LoadAndAddConstraint(PkLookup, ft, param, Constraints.get()),
                               "LoadAndAddConstraint(PkLookup, ft, param, Constraints)");
        }
    }
    return S_OK;
}

HRESULT LoadAndAddConstraint(const PKLOOKUP& PkLookup, int ft, const PKFIT::PkParam* param,
                             IPeakFitConstraintCollection* coll) {
    if ((ft != 1 && ft != 2) || param == nullptr || coll == nullptr)
        return E_INVALIDARG;
    CComOwnedObject<TPeakFitConstraintImpl>* created = nullptr;
    if (const HRESULT hr = CComOwnedObject<TPeakFitConstraintImpl>::CreateInstance(&created);
        FAILED(hr))
        return hr;
    com::ComPtr<IPeakFitConstraint> CnsObj(created);
    const auto ownType =
        static_cast<EnumPkParamTypes>(PKFIT::PkParamTypeFromParamType(param->ParamType()));
    if (ft == 1) {
        com::check(CnsObj->put_ConstValue(param->GetValue()));
        com::check(CnsObj->put_IsFixed(VARIANT_TRUE));
        com::check(CnsObj->put_MasterPeak(nullptr));
        com::check(CnsObj->put_MasterPeakParam(ownType));
        com::check(CnsObj->put_PkParam(ownType));
        com::check(CnsObj->put_RelationType(PkPrmFraction));
    } else {
        const PKFIT::PkParam* mparam = param->Master();
        MIRL_ASSERTE_TEXT(mparam != nullptr, "mparam!=0");
        if (mparam == nullptr)
            return E_FAIL;
        const auto master = PkLookup.find(mparam->OwnerPeak());
        if (master == PkLookup.end())
            return E_FAIL;
        com::check(CnsObj->put_ConstValue(param->Constant()));
        com::check(CnsObj->put_IsFixed(VARIANT_FALSE));
        com::check(CnsObj->put_MasterPeak(master->second.get()));
        com::check(CnsObj->put_MasterPeakParam(
            static_cast<EnumPkParamTypes>(PKFIT::PkParamTypeFromParamType(mparam->ParamType()))));
        com::check(CnsObj->put_PkParam(ownType));
        com::check(CnsObj->put_RelationType(
            param->Relation() == PKFIT::RelationFraction ? PkPrmFraction : PkPrmDifference));
    }
    HRCHECK_THROW_TEXT(coll->Add(CnsObj.get()), "coll->Add(CnsObj)");
    return S_OK;
}

HRESULT PeakFitNonInteractive(TSpectrumDatasetImpl& dataset, const TFitRecord& record,
                              ICompositionGroup** Value) {
    if (Value == nullptr || *Value == nullptr)
        return E_POINTER;
    if (!validRecord(record, dataset.GetNpts()))
        return E_INVALIDARG;

    const LONG npts = dataset.GetNpts();
    TRegionList region(dataset, record.LowBEIndex, record.MidBEIndex, record.HighBEIndex,
                       npts - 1 - record.LowBEIndex, npts - 1 - record.MidBEIndex);
    PKFIT::TPeakList& list = region.list();
    if (record.BackgroundType != BckShirley)
        useSpectrumBackground(dataset, record, list);

    list.Lock(PKFIT::NonInteractiveFitToken);
    TPeakVector peaks;
    std::vector<std::string> messages;
    LoadPeaksFromGroup(com::ComPtr<ICompositionGroup>(*Value), &list, peaks, messages);
    if (!messages.empty()) {
        com::reportError(ISpectrumDataset2::uuid, COCLASS_SpectrumDataset.clsid,
                         joinLines(messages));
        return E_FAIL;
    }

    for (TPeakHolder& holder : peaks)
        list.Add(holder.Detach());
    list.Unlock(PKFIT::NonInteractiveFitToken);
    if (!runFit(list))
        return E_FAIL;
    return StoreFitResults(dataset, &list, record, Value);
}

HRESULT PeakFitFromDescriptors(TSpectrumDatasetImpl& dataset,
                               IPeakDescriptorCollection* PeakDescriptors,
                               ICompositionGroup** Value) {
    if (PeakDescriptors == nullptr)
        return E_INVALIDARG;
    if (Value == nullptr)
        return E_POINTER;
    if (*Value != nullptr) {
        (*Value)->Release();
        *Value = nullptr;
    }

    LONG n = 0;
    HRCHECK_THROW_TEXT(PeakDescriptors->get_Count(&n), "this->get_Count((long*)&Value)");
    if (n <= 0)
        return S_OK;

    // The region spans every descriptor's interval.
    const LONG npts = dataset.GetNpts();
    const std::vector<com::ComPtr<IPeakDescriptor>> descriptors = descriptorsIn(PeakDescriptors);
    LONG low = npts - 1;
    LONG high = 0;
    for (const auto& descriptor : descriptors) {
        LONG highIndex = 0;
        LONG lowIndex = 0;
        HRCHECK_THROW(descriptor->get_HighIndex(&highIndex));
        HRCHECK_THROW(descriptor->get_LowIndex(&lowIndex));
        low = std::min(low, highIndex);
        high = std::max(high, lowIndex);
    }
    if (high >= npts || low < 0 || low > high)
        throw Exception(InvalidIntervalsMessage);

    TRegionList region(dataset, high, low, low, 0, 0);
    PKFIT::TPeakList& list = region.list();
    for (const auto& descriptor : descriptors) {
        double mean = 0;
        double fwhm = 0;
        LONG height = 0;
        HRCHECK_THROW(descriptor->get_Mean(&mean));
        HRCHECK_THROW(descriptor->get_Fwhm(&fwhm));
        HRCHECK_THROW(descriptor->get_Height(&height));
        auto pk = std::make_unique<PKFIT::Peak>(mean, fwhm, height, DescriptorGaussPct,
                                                DescriptorAsymmPct, list.Start(), list.EStep(),
                                                list.Npts(), "");
        const bool gaussFixed = pk->FixParam(PKFIT::ptGauss);
        MIRL_ASSERTE_TEXT(gaussFixed, "true==pk->FixParam(ptGauss)");
        const bool asymmFixed = pk->FixParam(PKFIT::ptAsymm);
        MIRL_ASSERTE_TEXT(asymmFixed, "true==pk->FixParam(ptAsymm)");
        list.Add(std::move(pk));
    }
    if (!runFit(list))
        return E_FAIL;

    const TFitRecord record{high, low, low, 0, false, BckShirley};
    return StoreFitResults(dataset, &list, record, Value);
}

} // namespace mirl
