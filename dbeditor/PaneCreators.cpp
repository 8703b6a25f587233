/*
 * Keeps one creator for each pane kind, written by setPaneCreator and looked up by createPane.
 */
#include "dbeditor/PaneCreators.h"

#include <array>

namespace dbeditor {

namespace {

com::CreatorFn& creatorOf(PaneKind kind) {
    // The slots start out null, which createPane reports as CLASS_E_CLASSNOTAVAILABLE.
    static std::array<com::CreatorFn, std::size(paneKinds)> creators{};
    return creators.at(static_cast<std::size_t>(kind));
}

} // namespace

void setPaneCreator(PaneKind kind, com::CreatorFn creator) {
    creatorOf(kind) = creator;
}

HRESULT createPane(PaneKind kind, IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const com::CreatorFn creator = creatorOf(kind);
    return creator ? creator(outer, riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace dbeditor
