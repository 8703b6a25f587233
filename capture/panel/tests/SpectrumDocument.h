// A document of the reduction server holding one spectrum of given counts (none for no counts),
// as the viewer's current document is handed to the signature window.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>
#include <vector>

namespace paneltest {

inline com::ComPtr<IDispatch> documentOf(const std::vector<int32_t>& counts) {
    const auto doc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
    com::ComPtr<IDatasetCollection> spectra;
    EXPECT_EQ(doc->get_Datasets(spectra.put()), S_OK);
    if (!counts.empty()) {
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        com::SafeArray data(VT_I4, 0, ULONG(counts.size()));
        {
            const com::SafeArrayData<int32_t> elements(data.get());
            for (std::size_t i = 0; i < counts.size(); ++i)
                elements[i] = counts[i];
        }
        SAFEARRAY* array = data.get();
        com::ComPtr<ISpectrumDataset> spectrum;
        EXPECT_EQ(engine->CreateSpectrumDataset(100, 0.1, LONG(counts.size()), 1, 100, 1,
                                                com::Bstr("Raw").get(), &array, spectrum.put()),
                  S_OK);
        EXPECT_EQ(spectra->Add(spectrum.get()), S_OK);
    }
    return com::ComPtr<IDispatch>(doc.get());
}

} // namespace paneltest
