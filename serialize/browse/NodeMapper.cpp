/*
 * Keeps two maps, one from level and case-folded key text to the node, the other from the node's
 * COM identity to its key object. Identity is used because one object can be reached through
 * different interface pointers, which need not compare equal. The interface members unwrap their
 * arguments and call the C++ overloads.
 */
#include "serialize/browse/NodeMapper.h"

#include "platform/vb/Error.h"
#include "serialize/browse/NodeMapperKey.h"
#include "serialize/index/KeyedCollection.h"

#include <exception>

using serialize::index::foldedKey;

void TNodeMapper::Add(_TNodeMapperKey* key, IDispatch* node) {
    const NodeKeyValues values = nodeKeyValuesOf(key);
    // The key is read first, so a null key fails even here, whereas a null node with a level out
    // of range is ignored.
    if (!inRange(values.level))
        return;
    if (!node)
        throw vb::Error(vb::errObjectNotSet);
    auto& nodes = m_nodes[std::size_t(values.level)];
    if (!nodes.try_emplace(foldedKey(values.key), node).second)
        throw vb::Error(vb::errKeyAlreadyAssociated);
    com::ComPtr<IUnknown> identity = com::identity(node);
    // The raw pointer is taken before identity is moved into the entry, since it also serves as
    // the map key. The entry's own reference keeps that address from being reused by another
    // object.
    IUnknown* const id = identity.get();
    if (!m_keys.try_emplace(id, Keyed{std::move(identity), com::ComPtr<_TNodeMapperKey>(key)})
             .second)
        throw vb::Error(vb::errKeyAlreadyAssociated);
}

com::ComPtr<IDispatch> TNodeMapper::Fetch(_TNodeMapperKey* key) const {
    try {
        const NodeKeyValues values = nodeKeyValuesOf(key);
        return Fetch(values.level, values.key);
    } catch (const std::exception&) {
        return nullptr; // every failure gives nothing
    }
}

com::ComPtr<IDispatch> TNodeMapper::Fetch(KBrowseLevel level, const std::string& key) const {
    if (!inRange(level))
        return nullptr;
    const auto& nodes = m_nodes[std::size_t(level)];
    const auto found = nodes.find(foldedKey(key));
    return found == nodes.end() ? nullptr : found->second;
}

com::ComPtr<_TNodeMapperKey> TNodeMapper::KeyFromNode(IUnknown* node) const {
    const auto found = m_keys.find(com::identity(node).get());
    return found == m_keys.end() ? nullptr : found->second.key;
}

HRESULT TNodeMapper::Add(_TNodeMapperKey** key, IDispatch** value) {
    return guarded([&] {
        Add(key ? *key : nullptr, value ? *value : nullptr);
        return S_OK;
    });
}

HRESULT TNodeMapper::Fetch(_TNodeMapperKey* key, IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = Fetch(key).detach();
    // A key that finds nothing also gives S_OK, with a null result, so callers must test the
    // pointer.
    return S_OK;
}

HRESULT TNodeMapper::KeyFromNode(IDispatch* theNode, _TNodeMapperKey** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = KeyFromNode(theNode).detach();
    return S_OK;
}
