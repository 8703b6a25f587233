#include "DataRed/DatasetCollectionImpl.h"

#include "DataRed/MemberHelpers.h"
#include "DataRed/SpectrumDatasetImpl.h"

#include <algorithm>

namespace mirl {

namespace {

constexpr CollectionTexts DatasetTexts{"ISpectrumDataset", "IEDoc"};

// The ordering values of one spectrum, read through its interface.
SpectrumSortKey sortKeyOf(ISpectrumDataset* dataset) {
    com::Bstr recipe;
    DATE endTime;
    if (!dataset || FAILED(dataset->get_Recipe(&recipe)) || FAILED(dataset->get_EndTime(&endTime)))
        throw Exception("Sorting spectra: unbound object");
    return {std::u16string(recipe.view()), endTime.value};
}

} // namespace

void TDatasetCollectionImpl::FinalRelease() {
    m_datasets.releaseItems("Exception caught in TDatasetCollectionImpl::FinalRelease(): %s");
}

HRESULT TDatasetCollectionImpl::get_Count(LONG* pVal) {
    return getValue(pVal, m_datasets.count());
}

HRESULT TDatasetCollectionImpl::get_Item(VARIANT Index, ISpectrumDataset** pItem) {
    return guarded([&] {
        return m_datasets.item(Index, pItem,
                               [](ISpectrumDataset* d, BSTR* name) { return d->get_Name(name); });
    });
}

HRESULT TDatasetCollectionImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&] { return m_datasets.newEnum(pVal); });
}

HRESULT TDatasetCollectionImpl::Add(ISpectrumDataset* Value) {
    return guarded([&] { return m_datasets.addChild(this, Value, DatasetTexts); });
}

HRESULT TDatasetCollectionImpl::Remove(ISpectrumDataset* Value) {
    return guarded([&] { return m_datasets.removeChild(this, Value); });
}

HRESULT TDatasetCollectionImpl::Sort() {
    return guarded([&]() -> HRESULT {
        auto& items = m_datasets.container();
        if (items.size() < 2)
            return S_OK;
        struct Entry {
            SpectrumSortKey key;
            com::ComPtr<ISpectrumDataset> dataset;
        };
        std::vector<Entry> entries;
        entries.reserve(items.size());
        for (const auto& item : items)
            entries.push_back({sortKeyOf(item.get()), item});
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return sortsBefore(a.key, b.key); });
        for (std::size_t i = 0; i < entries.size(); ++i)
            items[i] = std::move(entries[i].dataset);
        return S_OK;
    });
}

} // namespace mirl
