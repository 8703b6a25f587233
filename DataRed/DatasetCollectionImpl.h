// The spectra of a document: a member child of the document whose spectra become owned by the
// document while they are in the collection. Child only: it exists inside a document.
#pragma once

#include "DataRed/OwnedCollection.h"
#include "DataRed/interfaces/MirlReduce.h"

namespace mirl {

using DatasetCollectionType = TOwnedCollection<ISpectrumDataset>;

class TDatasetCollectionImpl
    : public TOwnedObjectImpl<IDatasetCollection, COCLASS_DatasetCollection>,
      public com::DispatchImpl<IDatasetCollection>,
      public com::SupportErrorInfoImpl<IDatasetCollection> {
public:
    using Interfaces = com::InterfaceList<IDatasetCollection, ISupportErrorInfo>;
    static constexpr const char* className = "TDatasetCollectionImpl";

    void FinalRelease();

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, ISpectrumDataset** pItem) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT Add(ISpectrumDataset* Value) override;
    HRESULT Remove(ISpectrumDataset* Value) override;
    // Orders the spectra stably by Recipe, then EndTime.
    HRESULT Sort() override;

    const DatasetCollectionType& datasets() const { return m_datasets; }

private:
    // The container, reordered in place; the collection's own view for Sort.
    class SortableDatasets : public DatasetCollectionType {
    public:
        Container& container() { return m_items; }
    };

    SortableDatasets m_datasets;
};

} // namespace mirl
