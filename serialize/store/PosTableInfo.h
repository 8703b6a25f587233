// PosTableInfo: one stage position (a named place on the sample stage, from a row of a position
// table) at which an experiment is acquired. The capture program fills one from its position
// table and hands it to the viewer's document as the property "pos_table"; the serializer stores
// it with the raw document in tblSavedPositions and gives it back when the raw document loads.
// The record reads itself from, and writes itself into, the current row of any recordset with
// the fields ID, Position, TableName, Recipe, X, Y, Z, R and Sort. ID and Sort are 32-bit: the
// position tables' keys and sort numbers outgrow 16 bits.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>

namespace dao {
class Recordset;
}

class PosTableInfo : public serialize::TServerObject<_PosTableInfo, COCLASS_PosTableInfo>,
                     public com::DispatchImpl<_PosTableInfo>,
                     public com::SupportErrorInfoImpl<_PosTableInfo> {
public:
    using Interfaces = com::InterfaceList<_PosTableInfo, ISupportErrorInfo>;

    // Reads the fields of the current row, by name and in the order above, into the values. A
    // missing field fails with the engine's error, a Null with Invalid use of Null (94), an ID
    // or Sort beyond 32 bits with Overflow (6); the values read before the failing field keep
    // their new values. The recordset and its position are left as they are.
    void Initialize(dao::Recordset& rs);
    // Assigns the values to the fields of the current row, which the caller has begun with
    // AddNew or Edit and stores with Update. Errors of the engine end it at the failing field.
    void SaveToRS(dao::Recordset& rs) const;

    int32_t id() const { return m_id; }
    const std::string& positionName() const { return m_positionName; }
    const std::string& tableName() const { return m_tableName; }
    const std::string& recipe() const { return m_recipe; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }
    double r() const { return m_r; }
    int32_t sort() const { return m_sort; }

    // _PosTableInfo
    HRESULT Initialize(IDaoRecordset** rs) override;
    HRESULT SaveToRS(IDaoRecordset** rs) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT get_PositionName(BSTR* pVal) override;
    HRESULT get_TableName(BSTR* pVal) override;
    HRESULT get_Recipe(BSTR* pVal) override;
    HRESULT get_X(double* pVal) override;
    HRESULT get_Y(double* pVal) override;
    HRESULT get_Z(double* pVal) override;
    HRESULT get_R(double* pVal) override;
    HRESULT get_Sort(LONG* pVal) override;

private:
    int32_t m_id = 0;
    std::string m_positionName;
    std::string m_tableName;
    std::string m_recipe;
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
    double m_r = 0.0;
    int32_t m_sort = 0;
};
