// The owned objects of the reduction server (common/OwnedObject.h): a child object (property
// list, annotation, collection, ...) that, while attached to an owner, forwards its reference
// counting to that owner. Also the array conversion the owned classes' setters share.
#pragma once

#include "DataRed/ServerObject.h"
#include "common/OwnedObject.h"

#include <vector>

namespace mirl {

using common::AcceptChild;
using common::CComOwnedObject;
using common::createOwned;
using common::DetachChild;
using common::IID_OwnedImplementation;
using common::implOf;
using common::MemberChild;
using common::TOwnedBase;

// Base of the owned classes: the server object facilities over TOwnedBase.
template <typename Default, const com::CoclassInfo& Coclass>
using TOwnedObjectImpl = TServerObject<Default, Coclass, TOwnedBase>;

// Shared conversion of the array setters: a VARIANT holding (directly or by reference) a
// one-dimensional array of at least two I2, I4, R4 or R8 elements replaces `array` with its
// elements as 32-bit integers (reals truncated toward zero). Other element types leave `array`
// unchanged and succeed; no array, more dimensions or fewer elements give E_INVALIDARG.
HRESULT UnloadSafeArrayLongsInVariant(const VARIANT& value, std::vector<LONG>& array);

} // namespace mirl
