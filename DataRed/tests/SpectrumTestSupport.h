// Helpers of the spectrum, engine and document tests: objects made through the server's own
// class factories, arrays of counts, and the engine served in process so that Clone finds it.
#pragma once

#include "DataRed/DataReductionEngineImpl.h"
#include "DataRed/EDocImpl.h"
#include "DataRed/MirlReduceModule.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"

#include <vector>

namespace mirl::testing {

inline com::ComPtr<ISpectrumDataset2> createDataset() {
    com::ComPtr<ISpectrumDataset2> dataset;
    com::check(
        createOwned<TSpectrumDatasetImpl>(nullptr, ISpectrumDataset2::uuid, dataset.putVoid()));
    return dataset;
}

inline com::ComPtr<IEDoc> createDocument() {
    com::ComPtr<IEDoc> document;
    com::check(createOwned<TEDocImpl>(nullptr, IEDoc::uuid, document.putVoid()));
    return document;
}

inline com::ComPtr<IDataReductionEngine> createEngine() {
    com::ComPtr<IDataReductionEngine> engine;
    com::check(com::createAggregatable<TDataReductionEngineImpl>(
        nullptr, IDataReductionEngine::uuid, engine.putVoid()));
    return engine;
}

// A one-dimensional array of elements of type E with the given lower bound.
template <typename E>
com::SafeArray arrayOf(VARTYPE vt, const std::vector<E>& values, LONG lowerBound = 0) {
    com::SafeArray array(vt, lowerBound, ULONG(values.size()));
    com::SafeArrayData<E> data(array.get());
    for (std::size_t i = 0; i < values.size(); ++i)
        data[i] = values[i];
    return array;
}

inline com::SafeArray longArray(const std::vector<LONG>& values, LONG lowerBound = 0) {
    return arrayOf<LONG>(VT_I4, values, lowerBound);
}

// The elements of a one-dimensional array of E.
template <typename E> std::vector<E> elementsOf(SAFEARRAY* psa) {
    LONG lb = 0;
    LONG ub = -1;
    SafeArrayGetLBound(psa, 1, &lb);
    SafeArrayGetUBound(psa, 1, &ub);
    com::SafeArrayData<E> data(psa);
    return std::vector<E>(data.data(), data.data() + (ub - lb + 1));
}

inline std::vector<LONG> countsOf(ISpectrumDataset* dataset) {
    com::Variant data;
    com::check(dataset->get_Data(&data));
    return elementsOf<LONG>(data.parray);
}

// A dataset made by the engine with these counts (LowBe 100, DBe 0.5).
inline com::ComPtr<ISpectrumDataset> datasetWith(const std::vector<LONG>& counts,
                                                 const char* history = "raw") {
    auto array = longArray(counts);
    SAFEARRAY* psa = array.get();
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(createEngine()->CreateSpectrumDataset(
        100.0, 0.5, LONG(counts.size()), 1, 10, 1, com::Bstr(history).get(), &psa, dataset.put()));
    return dataset;
}

// Serves this test's own DataReductionEngine class to CoCreateInstance while it lives.
class EngineInProcess {
public:
    EngineInProcess() {
        com::ComPtr<IUnknown> factory;
        com::check(mirlReduceModule().getClassObject(CLSID_DataReductionEngine, IUnknown::uuid,
                                                     factory.putVoid()));
        com::check(com::registerClassObject(CLSID_DataReductionEngine, factory.get()));
    }
    EngineInProcess(const EngineInProcess&) = delete;
    EngineInProcess& operator=(const EngineInProcess&) = delete;
    ~EngineInProcess() { com::revokeClassObject(CLSID_DataReductionEngine); }
};

} // namespace mirl::testing
