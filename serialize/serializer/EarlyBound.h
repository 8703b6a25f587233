// Reads and writes of the reduction server's objects through their own interfaces, each failure
// a com::Error: a member's value (also as the VARIANT a late-bound read gives), a text member, a
// document's spectra and an object's property list.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <string>
#include <vector>

namespace serialize::earlybound {

// The text of an optional text argument: empty when none is given.
inline std::string textOf(const BSTR* text) {
    return text ? com::toUtf8(*text) : std::string();
}

template <typename T, typename I, typename M> T read(I* object, M getter) {
    T value{};
    com::check((object->*getter)(&value));
    return value;
}

template <typename I, typename M> std::string readText(I* object, M getter) {
    com::Bstr value;
    com::check((object->*getter)(&value));
    return value.str();
}

template <typename I, typename M> com::Variant readVariant(I* object, M getter) {
    com::Variant value;
    com::check((object->*getter)(value.out()));
    return value;
}

template <typename M> struct Getter;
template <typename C, typename T> struct Getter<HRESULT (C::*)(T*)> {
    using Object = C;
    using Value = T;
};

// A member's value as a late-bound read of it gives it: in the VARIANT type of the member's
// declared type (a Yes/No as VT_BOOL, an enumeration as VT_I4, a date as VT_DATE, an object as
// VT_DISPATCH), read through the object's own interface.
template <auto Member> com::Variant memberValue(typename Getter<decltype(Member)>::Object* object) {
    com::disp::RetArg<typename Getter<decltype(Member)>::Value> value;
    com::check((object->*Member)(value.get()));
    com::Variant result;
    value.store(result);
    return result;
}

template <typename I, typename M> void writeText(I* object, M setter, const std::string& text) {
    com::check((object->*setter)(com::Bstr(text).get()));
}

template <typename I> com::ComPtr<IPropertyList> propertiesOf(I* object) {
    com::ComPtr<IPropertyList> list;
    com::check(object->get_Properties(list.put()));
    return list;
}

// The spectra of a document in collection order.
inline std::vector<com::ComPtr<ISpectrumDataset>> spectraOf(IEDoc* doc) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    std::vector<com::ComPtr<ISpectrumDataset>> spectra;
    if (!datasets)
        return spectra;
    const LONG count = read<LONG>(datasets.get(), &IDatasetCollection::get_Count);
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ISpectrumDataset> spectrum;
        com::check(datasets->get_Item(com::Variant(i), spectrum.put()));
        spectra.push_back(spectrum);
    }
    return spectra;
}

} // namespace serialize::earlybound
