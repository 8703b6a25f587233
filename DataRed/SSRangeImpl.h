// The spreadsheet range (MirlReduce.SSRange): a top-left cell, a height and a width within the
// limits of the spreadsheet, and an optional worksheet name, read and written as A1-style
// reference texts ("A1:D5", "$A$1:$D$5"). Clients create it when they write into spreadsheets.
#pragma once

#include "DataRed/ServerObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"

#include <string>

namespace mirl {

// The spreadsheet's size.
inline constexpr LONG SSMaxRows = 16384;
inline constexpr LONG SSMaxColumns = 256;

class TSSRangeImpl : public TServerObject<ISSRange, COCLASS_SSRange>,
                     public com::DispatchImpl<ISSRange>,
                     public com::SupportErrorInfoImpl<ISSRange> {
public:
    using Interfaces = com::InterfaceList<ISSRange, ISupportErrorInfo>;

    HRESULT get_Row(LONG* pVal) override;
    HRESULT put_Row(LONG newVal) override;
    HRESULT get_Col(LONG* pVal) override;
    HRESULT put_Col(LONG newVal) override;
    HRESULT get_Height(LONG* pVal) override;
    HRESULT put_Height(LONG newVal) override;
    HRESULT get_Width(LONG* pVal) override;
    HRESULT put_Width(LONG newVal) override;
    HRESULT get_WorksheetRef(BSTR* pVal) override;
    HRESULT put_WorksheetRef(BSTR newVal) override;
    HRESULT get_RelReference(BSTR* pVal) override;
    HRESULT get_AbsReference(BSTR* pVal) override;
    HRESULT put_AbsReference(BSTR newVal) override;
    HRESULT Offset(LONG Row, LONG Col, LONG Rowoffset, LONG Coloffset, LONG Height, LONG Width,
                   VARIANT_BOOL RowAbs, VARIANT_BOOL ColAbs, BSTR* pVal) override;

private:
    // The block's reference text, behind the worksheet name and "!" when there is one.
    std::string reference(bool absolute) const;

    LONG m_Row = 1;
    LONG m_Col = 1;
    LONG m_Height = 1;
    LONG m_Width = 1;
    com::Bstr m_Worksheet;
};

// The reference text of the block of height × width cells whose first cell is at row + rowOffset
// and column + columnOffset, with "$" markers as asked; "#VALUE" for a block that does not lie
// within the spreadsheet.
std::string MakeReference(LONG row, LONG column, LONG rowOffset, LONG columnOffset, LONG height,
                          LONG width, bool rowAbsolute, bool columnAbsolute);

} // namespace mirl
