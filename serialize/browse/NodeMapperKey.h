// TNodeMapperKey (VDataSer.TNodeMapperKey): names an item of the project browser tree by its
// level and a key text that stay the same across refills of the tree. The browsers make one for
// every keyed node; hosts keep them to find a node again after the tree was rebuilt.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

#include <string>

class TNodeMapperKey : public serialize::TServerObject<_TNodeMapperKey, COCLASS_TNodeMapperKey>,
                       public com::DispatchImpl<_TNodeMapperKey>,
                       public com::SupportErrorInfoImpl<_TNodeMapperKey> {
public:
    using Interfaces = com::InterfaceList<_TNodeMapperKey, ISupportErrorInfo>;

    // A new key with this level and text.
    static com::ComPtr<_TNodeMapperKey> make(KBrowseLevel level, const std::string& key);

    // The level and the colon and the key text; composed, never parsed.
    std::string ID() const;

    KBrowseLevel m_browseLevel = BL_Project;
    std::string m_key;

    // _TNodeMapperKey, in slot order.
    HRESULT get_BrowseLevel(KBrowseLevel* pVal) override;
    HRESULT put_BrowseLevel(KBrowseLevel newVal) override;
    HRESULT get_key(BSTR* pVal) override;
    HRESULT put_key(BSTR newVal) override;
    HRESULT get_ID(BSTR* pVal) override;
};

// The level and key text of any key object (read through its interface); vb::Error 91 for none.
struct NodeKeyValues {
    KBrowseLevel level = BL_Project;
    std::string key;
};
NodeKeyValues nodeKeyValuesOf(_TNodeMapperKey* key);
