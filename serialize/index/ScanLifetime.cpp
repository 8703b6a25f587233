#include "serialize/index/ScanLifetime.h"

#include <algorithm>
#include <utility>

namespace serialize::index {

ULONG ScanLifetime::release() {
    const LONG count = --m_refs;
    if (count != 0 || m_dying)
        return ULONG(count > 0 ? count : 0);
    // References taken and dropped while the objects go cannot start this again.
    m_dying = true;
    const std::vector<IndexObject*> members = std::move(m_members);
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        (*it)->destroy();
    delete this;
    return 0;
}

void ScanLifetime::adopt(IndexObject& member) {
    m_members.push_back(&member);
    member.m_lifetime = this;
}

void ScanLifetime::join(IndexObject& a, IndexObject& b) {
    ScanLifetime* kept = a.m_lifetime;
    ScanLifetime* joined = b.m_lifetime;
    if (kept == joined)
        return;
    if (kept->m_members.size() < joined->m_members.size())
        std::swap(kept, joined);
    kept->m_members.reserve(kept->m_members.size() + joined->m_members.size());
    for (IndexObject* member : joined->m_members) {
        member->m_lifetime = kept;
        kept->m_members.push_back(member);
    }
    kept->m_refs += joined->m_refs;
    delete joined;
}

} // namespace serialize::index
