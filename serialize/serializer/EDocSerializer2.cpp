// EDocSerializer2: the raw-load filter settings, the events and the helpers every area shares.
#include "serialize/serializer/EDocSerializer2.h"

#include "platform/com/Error.h"
#include "platform/dao/Automation.h"

HRESULT EDocSerializer2::get_UseFilter(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = toVariantBool(m_useFilter);
    return S_OK;
}

HRESULT EDocSerializer2::put_UseFilter(VARIANT_BOOL newVal) {
    // Any nonzero value counts as True, so a caller passing 1 instead of -1 also turns the filter
    // on.
    m_useFilter = newVal != VARIANT_FALSE;
    return S_OK;
}

HRESULT EDocSerializer2::get_FilterGroupID(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_filterGroupID;
    return S_OK;
}

HRESULT EDocSerializer2::put_FilterGroupID(LONG newVal) {
    // Setting a group leaves m_useFilter as it is; the filter is switched on separately through
    // put_UseFilter.
    m_filterGroupID = newVal;
    return S_OK;
}

void EDocSerializer2::m_mdbIndex_OnUpdateDb(IDaoDatabase* db, BSTR msg, VARIANT_BOOL* abort) {
    // The handler gets a local copy, so a null abort is accepted and an incoming True stands
    // unless a handler changes it.
    VARIANT_BOOL answer = abort ? *abort : VARIANT_FALSE;
    // A failure throws here, before *abort and m_updateAborted are written, so both keep their
    // earlier values.
    com::check(raise<__EDocSerializer2>().OnUpdate(db, msg, &answer), clsid());
    if (abort)
        *abort = answer;
    m_updateAborted = answer != VARIANT_FALSE;
}

bool EDocSerializer2::askOverwrite(IDaoDatabase* db, IEDoc* doc) {
    // A handler that leaves the argument untouched thereby declines the overwrite.
    VARIANT_BOOL overwrite = VARIANT_FALSE;
    com::check(raise<__EDocSerializer2>().OnOverwrite(db, doc, &overwrite), clsid());
    return overwrite != VARIANT_FALSE;
}

std::shared_ptr<dao::Database> EDocSerializer2::databaseOf(IDaoDatabase* db) {
    return dao::fromAutomation<dao::Database>(db);
}
