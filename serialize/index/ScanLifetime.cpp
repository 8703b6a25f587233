/*
 * Destroys, merges and gives room to the objects of one scan. Blocks do not move once made, so
 * objects and texts in them keep their addresses when a join hands the blocks over. A block is
 * freed only with the whole lifetime, after the destructors of the objects in it have run.
 */
#include "serialize/index/ScanLifetime.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace serialize::index {

void ScanLifetime::destroyAll() {
    // References taken and dropped while the objects go cannot start this again.
    m_dying = true;
    const std::vector<IndexObject*> members = std::move(m_members);
    // Newest first, and all before the delete below frees the blocks that in-place objects lie in.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        (*it)->destroy();
    delete this;
}

void ScanLifetime::joinApart(ScanLifetime& a, ScanLifetime& b) {
    ScanLifetime* kept = &a;
    ScanLifetime* joined = &b;
    // The smaller side moves: with 3 and 500 objects, only 3 are repointed. On a tie a is kept.
    if (kept->m_members.size() < joined->m_members.size())
        std::swap(kept, joined);
    kept->m_members.reserve(kept->m_members.size() + joined->m_members.size());
    for (IndexObject* member : joined->m_members) {
        member->m_lifetime = kept;
        kept->m_members.push_back(member);
    }
    kept->m_refs += joined->m_refs;
    kept->m_blocks.reserve(kept->m_blocks.size() + joined->m_blocks.size());
    for (auto& block : joined->m_blocks)
        kept->m_blocks.push_back(std::move(block));
    delete joined;
}

void* ScanLifetime::allocateInNewBlock(std::size_t size, std::size_t alignment) {
    constexpr std::size_t blockSize = 64 * 1024;
    // Covers the largest skip, alignment - 1, so the allocate below finds room and does not come
    // back here: 100000 bytes aligned to 8 get a block of 100008.
    const std::size_t length = std::max(blockSize, size + alignment);
    m_blocks.reserve(m_blocks.size() + 1);
    m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(length));
    m_free = m_blocks.back().get();
    m_left = length;
    return allocate(size, alignment);
}

std::string_view ScanLifetime::keep(std::string_view text) {
    if (text.empty())
        return {};
    // The copy has no terminating zero; its length is only in the view.
    auto* const room = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(room, text.data(), text.size());
    return {room, text.size()};
}

} // namespace serialize::index
