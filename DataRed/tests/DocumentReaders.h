// Short readers of reduction-server documents and their spectra, for tests: a text or value
// property through its getter, and the spectra of a document in item order.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <string>
#include <vector>

namespace mirl::testing {

template <typename O> std::string textOf(O* object, HRESULT (O::*get)(BSTR*)) {
    com::Bstr text;
    com::check((object->*get)(&text));
    return text.str();
}

template <typename O, typename T> T valueOf(O* object, HRESULT (O::*get)(T*)) {
    T value{};
    com::check((object->*get)(&value));
    return value;
}

inline std::vector<com::ComPtr<ISpectrumDataset>> spectraOf(IEDoc* document) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(document->get_Datasets(datasets.put()));
    std::vector<com::ComPtr<ISpectrumDataset>> spectra;
    for (LONG i = 1; i <= valueOf(datasets.get(), &IDatasetCollection::get_Count); ++i) {
        com::ComPtr<ISpectrumDataset> spectrum;
        com::check(datasets->get_Item(com::Variant(i), spectrum.put()));
        spectra.push_back(spectrum);
    }
    return spectra;
}

} // namespace mirl::testing
