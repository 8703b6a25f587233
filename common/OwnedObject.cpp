#include "common/OwnedObject.h"

namespace common {

TOwnedBase* implOf(IUnknown* p) {
    if (!p)
        return nullptr;
    void* impl = nullptr;
    if (FAILED(p->QueryInterface(IID_OwnedImplementation, &impl)))
        return nullptr;
    return static_cast<TOwnedBase*>(impl);
}

void AcceptChildOf(IUnknown* owner, TOwnedBase* obj, LONG childRefCount) {
    MIRL_ASSERTE_TEXT(obj != nullptr && childRefCount > 0, "obj!=NULL && childRefCount>0");
    if (obj->m_Owner)
        throw Exception("Accept child: object with parent attempt to accept parent");
    for (LONG i = 1; i < childRefCount; ++i)
        owner->AddRef();
    obj->m_Owner = owner;
}

void DetachChildOf(IUnknown* owner, TOwnedBase* child, LONG childRefCount) {
    if (child->m_Owner != owner)
        throw Exception("DetachChild: attempt to DetachChild who is not a child");
    child->m_Owner = nullptr;
    for (LONG i = 1; i < childRefCount; ++i)
        owner->Release();
}

void AcceptChild(TOwnedBase* parent, TOwnedBase* obj, LONG childRefCount) {
    AcceptChildOf(parent->GetControllingUnknown(), obj, childRefCount);
}

void DetachChild(TOwnedBase* This, TOwnedBase* child, LONG childRefCount) {
    IUnknown* owner = This->GetControllingUnknown();
    if (child->m_Owner == owner)
        MIRL_ASSERTE_TEXT(This->m_dwRef > childRefCount, "This->m_dwRef > childRefCount");
    DetachChildOf(owner, child, childRefCount);
}

} // namespace common
