// TPrjBrowseChangeNotification (VDataSer.TPrjBrowseChangeNotification): the record by which an
// editor tells its host what it changed in a project database: the level of the item, whether it
// was deleted, and the item in the terms of its key (the project name for a project, otherwise
// the item's id). Read-only once initialized.
#pragma once

#include "platform/com/Variant.h"
#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

class TPrjBrowseChangeNotification
    : public serialize::TServerObject<_TPrjBrowseChangeNotification,
                                      COCLASS_TPrjBrowseChangeNotification>,
      public com::DispatchImpl<_TPrjBrowseChangeNotification>,
      public com::SupportErrorInfoImpl<_TPrjBrowseChangeNotification> {
public:
    using Interfaces = com::InterfaceList<_TPrjBrowseChangeNotification, ISupportErrorInfo>;

    // _TPrjBrowseChangeNotification, in slot order.
    HRESULT get_BrowseLevel(KBrowseLevel* pVal) override;
    HRESULT get_IsDeletion(VARIANT_BOOL* pVal) override;
    HRESULT get_identifier(VARIANT* pVal) override;
    HRESULT Initialize(KBrowseLevel level, VARIANT_BOOL IsDeletion, VARIANT identifier,
                       VARIANT* pVal) override;

private:
    KBrowseLevel m_browseLevel = BL_Project;
    VARIANT_BOOL m_isDeletion = VARIANT_FALSE;
    com::Variant m_identifier;
};
