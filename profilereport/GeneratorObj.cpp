#include "profilereport/GeneratorObj.h"

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "profilereport/Generator.h"

#include <new>

namespace profilereport {

com::ModuleLock& mirlProfileReportLock() {
    static com::ModuleLock lock;
    return lock;
}

template <typename Default, const com::CoclassInfo& Coclass>
template <typename F>
HRESULT TReportObject<Default, Coclass>::guarded(F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::bad_alloc&) {
        return com::reportError(Default::uuid, Coclass.clsid, "Out of memory");
    } catch (const std::exception& e) {
        return com::reportError(Default::uuid, Coclass.clsid, e.what());
    }
}

HRESULT TGeneratorImpl::TestInject(VARIANT_BOOL* Result) {
    if (!Result)
        return E_POINTER;
    *Result = VARIANT_FALSE;
    return S_OK;
}

HRESULT TGeneratorImpl::Execute(IDispatch** dp) {
    return guarded([&] {
        com::ComPtr<IMirlProfileObj> profile;
        if (dp && *dp)
            com::check(com::ComPtr<IDispatch>(*dp).query(profile));
        Generator generator;
        generator.Execute(profile.get());
        return S_OK;
    });
}

// The workbook the report writes is no automation object: no chart or series reaches a client,
// so none can come back here. Execute formats its own charts itself; an object given here is
// refused as a type mismatch and nothing is changed.
HRESULT TGeneratorImpl::DefaultFormatChart(IDispatch*) {
    return com::reportError(
        _Generator::uuid, COCLASS_Generator.clsid,
        com::Error(DISP_E_TYPEMISMATCH, "The argument is not a chart of a report workbook"));
}

HRESULT TGeneratorImpl::DefaultFormatSeries(IDispatch*) {
    return com::reportError(
        _Generator::uuid, COCLASS_Generator.clsid,
        com::Error(DISP_E_TYPEMISMATCH, "The argument is not a series of a report chart"));
}

HRESULT TColHeaderTagsImpl::get_colTag(LONG Column, BSTR* Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        *Value = com::Bstr(m_tags.colTag(Column)).detach();
        return S_OK;
    });
}

HRESULT TColHeaderTagsImpl::get_colNum(BSTR Tag, LONG* Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        *Value = m_tags.colNum(com::toUtf8(Tag));
        return S_OK;
    });
}

HRESULT TColHeaderTagsImpl::get_count(LONG* Value) {
    if (!Value)
        return E_POINTER;
    *Value = m_tags.count();
    return S_OK;
}

} // namespace profilereport
