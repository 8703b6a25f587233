/*
 * Implements the key object as a plain pair of level and text, and reads such pairs back for the
 * node mapper. nodeKeyValuesOf goes through the interface getters rather than the fields, so it
 * does not depend on the key being a TNodeMapperKey.
 */
#include "serialize/browse/NodeMapperKey.h"

#include "platform/com/Bstr.h"
#include "platform/vb/Error.h"
#include "serialize/index/MemberValues.h"

using serialize::index::textOut;
using serialize::index::valueOut;

com::ComPtr<_TNodeMapperKey> TNodeMapperKey::make(KBrowseLevel level, const std::string& key) {
    auto made = com::ComObject<TNodeMapperKey>::create();
    made->m_browseLevel = level;
    made->m_key = key;
    return com::ComPtr<_TNodeMapperKey>(made.get());
}

std::string TNodeMapperKey::ID() const {
    // Level 2 with the text "a" gives "2:a". The text keeps its letter case here, although the
    // mapper folds case when it compares.
    return std::to_string(int32_t(m_browseLevel)) + ":" + m_key;
}

HRESULT TNodeMapperKey::get_BrowseLevel(KBrowseLevel* pVal) {
    return valueOut(m_browseLevel, pVal);
}

HRESULT TNodeMapperKey::put_BrowseLevel(KBrowseLevel newVal) {
    // Any level is accepted here; the mapper does the range check when the key is used.
    m_browseLevel = newVal;
    return S_OK;
}

HRESULT TNodeMapperKey::get_key(BSTR* pVal) {
    return textOut(m_key, pVal);
}

HRESULT TNodeMapperKey::put_key(BSTR newVal) {
    m_key = com::toUtf8(newVal);
    return S_OK;
}

HRESULT TNodeMapperKey::get_ID(BSTR* pVal) {
    return guarded([&] { return textOut(ID(), pVal); });
}

NodeKeyValues nodeKeyValuesOf(_TNodeMapperKey* key) {
    if (!key)
        throw vb::Error(vb::errObjectNotSet);
    NodeKeyValues values;
    com::check(key->get_BrowseLevel(&values.level));
    com::Bstr text;
    com::check(key->get_key(&text));
    values.key = text.str();
    return values;
}
