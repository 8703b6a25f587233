// TNodeMapper: the keys of one fill of the project browser tree. The browser adds every keyed
// node with its key object as it makes the node; hosts then turn nodes into keys (KeyFromNode)
// and keys back into nodes (Fetch). Key texts compare without regard to letter case, one map per
// level; the key object given to Add is the one handed out. Only the browser creates it.
#pragma once

#include "platform/com/ComPtr.h"
#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

#include <array>
#include <string>
#include <unordered_map>

class TNodeMapper : public serialize::TServerObject<_TNodeMapper, COCLASS_TNodeMapper>,
                    public com::DispatchImpl<_TNodeMapper>,
                    public com::SupportErrorInfoImpl<_TNodeMapper> {
public:
    using Interfaces = com::InterfaceList<_TNodeMapper, ISupportErrorInfo>;

    static constexpr int levelCount = 6;

    // Ignores a level outside 0 to 5. vb::Error 457 when the level already holds the key text or
    // the node has a key already (the forward entry then stays); 91 for no key or no node.
    void Add(_TNodeMapperKey* key, IDispatch* node);
    // The node under the key's level and text; none when there is none or on any failure.
    com::ComPtr<IDispatch> Fetch(_TNodeMapperKey* key) const;
    com::ComPtr<IDispatch> Fetch(KBrowseLevel level, const std::string& key) const;
    // The key object added with the node; none when there is none.
    com::ComPtr<_TNodeMapperKey> KeyFromNode(IUnknown* node) const;

    // _TNodeMapper, in slot order.
    HRESULT Add(_TNodeMapperKey** key, IDispatch** value) override;
    HRESULT Fetch(_TNodeMapperKey* key, IDispatch** pVal) override;
    HRESULT KeyFromNode(IDispatch* theNode, _TNodeMapperKey** pVal) override;

private:
    struct Keyed {
        com::ComPtr<IUnknown> node; // keeps the identity valid
        com::ComPtr<_TNodeMapperKey> key;
    };

    static bool inRange(KBrowseLevel level) { return level >= 0 && level < levelCount; }

    std::array<std::unordered_map<std::string, com::ComPtr<IDispatch>>, levelCount> m_nodes;
    std::unordered_map<IUnknown*, Keyed> m_keys;
};
