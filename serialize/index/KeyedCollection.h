// The ordered keyed collection behind the index objects' collections and the index's maps:
// elements keep their insertion order and may have a text key; keys are unique and compared
// without regard to the case of ASCII letters. Elements are addressed by a 1-based position (a
// number) or a key (a text): a key that is not there fails with error 5, a position out of range
// with error 9, anything else with error 13. Elements are links of the collection's owner
// (ScanLifetime.h).
#pragma once

#include "platform/com/EnumVariant.h"
#include "platform/com/Variant.h"
#include "platform/vb/Error.h"
#include "serialize/ServerObject.h"
#include "serialize/index/OpenTable.h"
#include "serialize/index/ScanLifetime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace serialize::index {

// A position (0-based) or a key, as an Item or Remove argument names an element.
using ElementName = std::variant<std::size_t, std::string>;
// Reads an Item or Remove argument: a text is a key, a number a 1-based position. vb::Error 13
// for another value, 5 for none, 9 for a position below 1.
ElementName elementNameOf(const VARIANT& indexKey);
// The key as the collections compare it.
std::string foldedKey(std::string_view key);

// A key folded and hashed once, for an element that several collections key alike; its text is
// kept in a lifetime's room (ScanLifetime::keep), which the collections of that lifetime share.
struct FoldedKey {
    FoldedKey() = default;
    FoldedKey(ScanLifetime& lifetime, std::string_view key);
    std::string_view text; // empty for none
    std::size_t hash = 0;
};

template <typename I> class KeyedCollection {
public:
    std::size_t size() const { return m_entries.size(); }
    I* at(std::size_t position) const { return m_entries[position].item.get(); }
    // Makes room for this many elements in all (and, for a collection that finds its keys by
    // hash, for their keys).
    void reserve(std::size_t count) {
        m_entries.reserve(count);
        if (count > keysLookedAtInTurn && !fitsKeys(count))
            rehash(count);
    }

    bool containsKey(std::string_view key) const {
        return positionOfKey(foldedKey(key)).has_value();
    }
    // The element under the key; null when the key is not there.
    I* findKey(std::string_view key) const {
        const auto found = positionOfKey(foldedKey(key));
        return found ? at(*found) : nullptr;
    }
    // The element an Item argument names; throws vb::Error 5, 9 or 13.
    I* item(const VARIANT& indexKey) const { return at(positionOf(elementNameOf(indexKey))); }

    // Appends item under key (none when empty); vb::Error 457 when the key is taken. An item
    // given as its index class is linked without asking its type (Link::set).
    template <typename T>
    requires std::is_convertible_v<T*, I*>
    void add(IndexObject& owner, T* item, const std::string& key = {}) {
        const std::string folded = foldedKey(key);
        const std::size_t hash = keyHash(folded);
        if (positionOfKey(folded, hash))
            throw vb::Error(vb::errKeyAlreadyAssociated);
        append(owner, item, owner.lifetime().keep(folded), hash);
    }

    // Appends item under key when no element holds that key, and returns true; otherwise adds
    // nothing and returns false. The key is folded once; a FoldedKey must be kept in the room of
    // the owner's lifetime.
    template <typename T>
    requires std::is_convertible_v<T*, I*>
    bool addIfKeyFree(IndexObject& owner, T* item, std::string_view key) {
        const std::string folded = foldedKey(key);
        const std::size_t hash = keyHash(folded);
        if (positionOfKey(folded, hash))
            return false;
        append(owner, item, owner.lifetime().keep(folded), hash);
        return true;
    }
    template <typename T>
    requires std::is_convertible_v<T*, I*>
    bool addIfKeyFree(IndexObject& owner, T* item, const FoldedKey& key) {
        if (positionOfKey(key.text, key.hash))
            return false;
        append(owner, item, key.text, key.hash);
        return true;
    }

    // Removes the element an argument names; throws vb::Error 5, 9 or 13.
    void remove(const VARIANT& indexKey) {
        const std::size_t position = positionOf(elementNameOf(indexKey));
        if (m_entries[position].keySize)
            --m_keyed;
        m_entries.erase(m_entries.begin() + std::ptrdiff_t(position));
        // The positions after it moved; without a table, keys are looked at in turn.
        if (!m_slots.empty()) {
            try {
                rehash(m_keyed);
            } catch (...) {
                m_slots.clear();
            }
        }
    }

    // An enumerator over a snapshot of the elements, each a counted reference.
    HRESULT newEnum(IUnknown** ppEnum) const {
        std::vector<com::Variant> values;
        values.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            values.emplace_back(static_cast<IDispatch*>(entry.item.get()));
        return com::createEnumVariant(mirlSerializeLock(), std::move(values), ppEnum);
    }

private:
    // 24 bytes: the folded key's text in the owner's lifetime's room (none when empty) and the
    // low half of its hash, which a look-up compares before the text.
    struct Entry {
        Link<I> item;
        const char* keyText = nullptr;
        uint32_t keySize = 0;
        uint32_t hash = 0;

        std::string_view key() const { return {keyText, keySize}; }
    };

    // A collection of a few elements finds a key by looking at each; beyond this many it keeps
    // the positions of its keys in a table by hash.
    static constexpr std::size_t keysLookedAtInTurn = 16;

    static std::size_t keyHash(std::string_view folded) {
        return std::hash<std::string_view>{}(folded);
    }

    std::optional<std::size_t> positionOfKey(std::string_view folded) const {
        return positionOfKey(folded, keyHash(folded));
    }
    std::optional<std::size_t> positionOfKey(std::string_view folded, std::size_t hash) const {
        if (folded.empty())
            return std::nullopt;
        if (!m_slots.empty()) {
            const std::size_t mask = m_slots.size() - 1;
            for (std::size_t i = hash & mask; m_slots[i]; i = (i + 1) & mask) {
                const Entry& entry = m_entries[m_slots[i] - 1];
                if (entry.hash == uint32_t(hash) && entry.key() == folded)
                    return m_slots[i] - 1;
            }
            return std::nullopt;
        }
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].hash == uint32_t(hash) && m_entries[i].key() == folded)
                return i;
        return std::nullopt;
    }

    template <typename T>
    void append(IndexObject& owner, T* item, std::string_view folded, std::size_t hash) {
        if (folded.size() > UINT32_MAX || m_entries.size() >= UINT32_MAX - 1)
            throw std::length_error("collection or key too long");
        if (!folded.empty() &&
            (m_slots.empty() ? m_keyed + 1 > keysLookedAtInTurn : !fitsKeys(m_keyed + 1)))
            rehash(m_keyed + 1); // before the element is there: a failure adds nothing
        Entry& entry = m_entries.emplace_back();
        try {
            entry.item.set(owner, item);
        } catch (...) {
            m_entries.pop_back();
            throw;
        }
        entry.keyText = folded.data();
        entry.keySize = uint32_t(folded.size());
        entry.hash = uint32_t(hash);
        if (folded.empty())
            return;
        ++m_keyed;
        if (!m_slots.empty())
            m_slots[freeSlotOf(entry.hash)] = uint32_t(m_entries.size());
    }

    // Whether the table has room for this many keys (filled to three quarters at most).
    bool fitsKeys(std::size_t keys) const { return openTable::fits(keys, m_slots.size()); }
    // The first free slot from a hash's.
    std::size_t freeSlotOf(uint32_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = hash & mask;
        while (m_slots[i])
            i = (i + 1) & mask;
        return i;
    }
    // A table with room for this many keys, holding the positions of the elements' keys.
    void rehash(std::size_t keys) {
        std::vector<uint32_t> table(openTable::slotsFor(keys, 32));
        table.swap(m_slots);
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].keySize)
                m_slots[freeSlotOf(m_entries[i].hash)] = uint32_t(i + 1);
    }

    std::size_t positionOf(const ElementName& name) const {
        if (const auto* position = std::get_if<std::size_t>(&name)) {
            if (*position >= m_entries.size())
                throw vb::Error(vb::errSubscriptOutOfRange);
            return *position;
        }
        const auto found = positionOfKey(foldedKey(std::get<std::string>(name)));
        if (!found)
            throw vb::Error(vb::errInvalidProcedureCall);
        return *found;
    }

    std::vector<Entry> m_entries;
    // Beyond keysLookedAtInTurn keys: by hash, each key's position + 1; 0 marks a free slot.
    std::vector<uint32_t> m_slots;
    std::size_t m_keyed = 0; // elements with a key
};

} // namespace serialize::index
