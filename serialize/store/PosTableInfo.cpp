#include "serialize/store/PosTableInfo.h"

#include "platform/com/Bstr.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

namespace {

com::Variant fieldValue(dao::Recordset& rs, const char* name) {
    return rs.Fields()(name)->Value();
}

void setField(dao::Recordset& rs, const char* name, const com::Variant& value) {
    rs.Fields()(name)->SetValue(value);
}

dao::Recordset& recordsetOf(IDaoRecordset** rs) {
    if (!rs)
        throw vb::Error(vb::errObjectNotSet);
    return *dao::fromAutomation<dao::Recordset>(*rs);
}

template <typename T> HRESULT value(T held, T* out) {
    if (!out)
        return E_POINTER;
    *out = held;
    return S_OK;
}

HRESULT text(const std::string& held, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = com::Bstr(held).detach();
    return S_OK;
}

} // namespace

void PosTableInfo::Initialize(dao::Recordset& rs) {
    m_id = vb::CLng(fieldValue(rs, "ID"));
    m_positionName = vb::CStr(fieldValue(rs, "Position"));
    m_tableName = vb::CStr(fieldValue(rs, "TableName"));
    m_recipe = vb::CStr(fieldValue(rs, "Recipe"));
    m_x = vb::CDbl(fieldValue(rs, "X"));
    m_y = vb::CDbl(fieldValue(rs, "Y"));
    m_z = vb::CDbl(fieldValue(rs, "Z"));
    m_r = vb::CDbl(fieldValue(rs, "R"));
    m_sort = vb::CLng(fieldValue(rs, "Sort"));
}

void PosTableInfo::SaveToRS(dao::Recordset& rs) const {
    setField(rs, "ID", com::Variant(LONG(m_id)));
    setField(rs, "Position", com::Variant(m_positionName));
    setField(rs, "TableName", com::Variant(m_tableName));
    setField(rs, "Recipe", com::Variant(m_recipe));
    setField(rs, "X", com::Variant(m_x));
    setField(rs, "Y", com::Variant(m_y));
    setField(rs, "Z", com::Variant(m_z));
    setField(rs, "R", com::Variant(m_r));
    setField(rs, "Sort", com::Variant(LONG(m_sort)));
}

HRESULT PosTableInfo::Initialize(IDaoRecordset** rs) {
    return guarded([&] {
        Initialize(recordsetOf(rs));
        return S_OK;
    });
}

HRESULT PosTableInfo::SaveToRS(IDaoRecordset** rs) {
    return guarded([&] {
        SaveToRS(recordsetOf(rs));
        return S_OK;
    });
}

HRESULT PosTableInfo::get_ID(LONG* pVal) {
    return value<LONG>(m_id, pVal);
}

HRESULT PosTableInfo::get_PositionName(BSTR* pVal) {
    return text(m_positionName, pVal);
}

HRESULT PosTableInfo::get_TableName(BSTR* pVal) {
    return text(m_tableName, pVal);
}

HRESULT PosTableInfo::get_Recipe(BSTR* pVal) {
    return text(m_recipe, pVal);
}

HRESULT PosTableInfo::get_X(double* pVal) {
    return value(m_x, pVal);
}

HRESULT PosTableInfo::get_Y(double* pVal) {
    return value(m_y, pVal);
}

HRESULT PosTableInfo::get_Z(double* pVal) {
    return value(m_z, pVal);
}

HRESULT PosTableInfo::get_R(double* pVal) {
    return value(m_r, pVal);
}

HRESULT PosTableInfo::get_Sort(LONG* pVal) {
    return value<LONG>(m_sort, pVal);
}
