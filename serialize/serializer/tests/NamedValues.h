// Test objects for the serializer's tests: a late-bound object whose members are named values.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace serializertest {

// A raw unit as the project index hands it out: ID, Project, Experiment, expDate and ParentIndex
// (an object whose FileName is the scanned database), read by name.
class NamedValues final : public IDispatch {
public:
    static com::ComPtr<IDispatch> create(std::vector<std::pair<std::string, com::Variant>> values) {
        return com::ComPtr<IDispatch>::attach(new NamedValues(std::move(values)));
    }
    static com::ComPtr<IDispatch> rawUnit(LONG id, const std::string& file) {
        return create(
            {{"ID", com::Variant(id)},
             {"Project", com::Variant("Proj")},
             {"Experiment", com::Variant("Exp")},
             {"expDate", com::Variant(DATE{45000.5})},
             {"ParentIndex", com::Variant(create({{"FileName", com::Variant(file)}}).get())}});
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IDispatch::uuid) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        const std::string wanted = com::toUtf8(std::u16string_view(names[0]));
        for (std::size_t i = 0; i < m_values.size(); ++i)
            if (m_values[i].first == wanted) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (id < 1 || static_cast<std::size_t>(id) > m_values.size())
            return DISP_E_MEMBERNOTFOUND;
        return result ? VariantCopy(result, &m_values[id - 1].second) : S_OK;
    }

private:
    explicit NamedValues(std::vector<std::pair<std::string, com::Variant>> values)
        : m_values(std::move(values)) {}
    std::atomic<ULONG> m_refs{1};
    std::vector<std::pair<std::string, com::Variant>> m_values;
};

} // namespace serializertest
