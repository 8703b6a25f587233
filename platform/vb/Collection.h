// The run time's Collection object: values (numbers, texts, objects) kept in order and reached by
// position from 1 or by an optional text key, compared without regard to case. Late-bound
// callers see Item (the default member), Add, Count, Remove and the enumeration of For Each.
// Errors are the run time's: a position out of range raises "Subscript out of range" (9), an
// unknown key "Invalid procedure call or argument" (5), a key given twice "This key is already
// associated with an element of this collection" (457).
#pragma once

#include "platform/com/ComPtr.h"

#define COM_IDL_FILE "platform/vb/Collection.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE

namespace vb {

// A new empty collection.
com::ComPtr<IVBCollection> NewCollection();

} // namespace vb
