// Error handling: failed HRESULTs with the thread's error information as exceptions, the error
// numbers of Visual Basic components, and the system's texts for the common codes.
#include "platform/com/Error.h"

#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <utility>

namespace com {

namespace {

std::string readText(IErrorInfo& info, HRESULT (IErrorInfo::*getter)(BSTR*)) {
    BSTR text = nullptr;
    if (FAILED((info.*getter)(&text)))
        return {};
    return toUtf8(Bstr::attach(text).get());
}

std::string fallbackDescription(const CLSID& clsid) {
    return "OleAutomation error CLSID " + toString(clsid) + ", no description available";
}

struct SystemText {
    HRESULT hr;
    const char* text;
};

constexpr SystemText SystemTexts[] = {
    {S_OK, "The operation completed successfully."},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_ACCESSDENIED, "Access is denied."},
    {E_HANDLE, "The handle is invalid."},
    {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {REGDB_E_READREGDB, "Could not read key from registry"},
    {REGDB_E_WRITEREGDB, "Could not write key to registry"},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_DLLNOTFOUND, "DLL for class not found"},
    {CO_E_ERRORINDLL, "Error in the DLL"},
    {TYPE_E_LIBNOTREGISTERED, "Library not registered."},
    {TYPE_E_ELEMENTNOTFOUND, "Element not found."},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_NONAMEDARGS, "No named arguments."},
    {DISP_E_BADVARTYPE, "Bad variable type."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_ARRAYISLOCKED, "Memory is locked."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    {DISP_E_DIVBYZERO, "Division by zero."},
};

constexpr int32_t InvalidProcedureCall = 5;

} // namespace

HRESULT hresultFromNumber(int32_t number) {
    if (number < 0)
        return number;
    if (number == 0 || number > 0xFFFF)
        number = InvalidProcedureCall;
    return MAKE_HRESULT(1, FACILITY_CONTROL, unsigned(number));
}

int32_t numberFromHresult(HRESULT hr) {
    if ((unsigned(hr) & 0xFFFF0000u) == unsigned(MAKE_HRESULT(1, FACILITY_CONTROL, 0)))
        return int32_t(unsigned(hr) & 0xFFFF);
    return hr;
}

Error::Error(HRESULT hr, const std::string& description, std::string source, IID iid)
    : std::runtime_error(description), m_hr(hr), m_source(std::move(source)), m_iid(iid) {}

ErrorDetails takeErrorInfo() {
    ErrorDetails details;
    IErrorInfo* raw = nullptr;
    if (GetErrorInfo(0, &raw) != S_OK || !raw)
        return details;
    const auto info = ComPtr<IErrorInfo>::attach(raw);
    details.present = true;
    if (FAILED(info->GetGUID(&details.iid)))
        details.iid = GUID_NULL;
    details.source = readText(*info, &IErrorInfo::GetSource);
    details.description = readText(*info, &IErrorInfo::GetDescription);
    details.helpFile = readText(*info, &IErrorInfo::GetHelpFile);
    if (FAILED(info->GetHelpContext(&details.helpContext)))
        details.helpContext = 0;
    return details;
}

// Reporting must not fail the failing member a second time: when no error object can be made,
// the thread's error information is simply left unset.
void setErrorInfo(const IID& iid, const std::string& source, const std::string& description) {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())))
        return;
    std::u16string source16 = toUtf16(source);
    std::u16string description16 = toUtf16(description);
    if (FAILED(create->SetGUID(iid)) || FAILED(create->SetSource(source16.data())) ||
        FAILED(create->SetDescription(description16.data())))
        return;
    ComPtr<IErrorInfo> info;
    if (FAILED(create.query(info)))
        return;
    SetErrorInfo(0, info.get()); // cannot fail with a reserved value of 0
}

HRESULT check(HRESULT hr, const CLSID& clsid) {
    if (SUCCEEDED(hr))
        return hr;
    ErrorDetails details = takeErrorInfo();
    std::string description =
        details.description.empty() ? fallbackDescription(clsid) : std::move(details.description);
    throw Error(hr, description, std::move(details.source), details.iid);
}

bool isCallFault(HRESULT hr) {
    return hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT ||
           hr == DISP_E_PARAMNOTOPTIONAL || hr == DISP_E_NONAMEDARGS;
}

bool isCallFault(const std::exception& error) {
    const auto* failure = dynamic_cast<const Error*>(&error);
    return failure && isCallFault(failure->hr());
}

void raiseCallFault(const std::exception& error) {
    if (isCallFault(error))
        throw; // the error being handled, as it was raised
}

std::string systemMessage(HRESULT hr) {
    for (const auto& entry : SystemTexts)
        if (entry.hr == hr)
            return entry.text;
    return {};
}

} // namespace com
