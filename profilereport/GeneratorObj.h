// The automation classes of MirlProfileReport: Generator (ProgID MirlProfileReport.Generator),
// which the viewer creates for every report and calls Execute on late bound, and ColHeaderTags.
// Every failure at a member's boundary becomes error information with its text.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"
#include "profilereport/ColHeaderTags.h"
#include "profilereport/interfaces/MirlProfileReport.h"

namespace profilereport {

// The lock count of the library: raised by every live object, read by DllCanUnloadNow.
com::ModuleLock& mirlProfileReportLock();

template <typename Default, const com::CoclassInfo& Coclass>
class TReportObject : public com::AutomationClass<Default, Coclass, &mirlProfileReportLock> {
protected:
    template <typename F> static HRESULT guarded(F&& body);
};

class TGeneratorImpl : public TReportObject<_Generator, COCLASS_Generator> {
public:
    HRESULT TestInject(VARIANT_BOOL* Result) override;
    HRESULT Execute(IDispatch** dp) override;
    HRESULT DefaultFormatChart(IDispatch* ch) override;
    HRESULT DefaultFormatSeries(IDispatch* sr) override;
};

class TColHeaderTagsImpl : public TReportObject<_ColHeaderTags, COCLASS_ColHeaderTags> {
public:
    HRESULT get_colTag(LONG Column, BSTR* Value) override;
    HRESULT get_colNum(BSTR Tag, LONG* Value) override;
    HRESULT get_count(LONG* Value) override;

private:
    ColHeaderTags m_tags;
};

} // namespace profilereport
