// Packed arrays: the form in which the project database keeps numeric arrays in its text fields.
// A packed array is a BSTR used as a byte container: the elements' little-endian memory image,
// element after element from the lower bound, with no header, count or type tag. The reduction
// engine's ArrayToDAO and DAOToArray are these two functions.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/com/Types.h"

namespace mirl {

// Packs a VARIANT holding (directly or by reference) a one-dimensional array of at least two
// elements into a new BSTR of n x element-size bytes. E_POINTER for a missing argument;
// E_INVALIDARG for anything else than such an array, and for arrays whose elements are strings,
// variants or interface references (their bytes are addresses, not values).
HRESULT ArrayToDAO(const VARIANT* valarray, BSTR* packed);

// Unpacks a packed array as elements of VT_type (VT_I2, VT_I4, VT_R4 or VT_R8) into a new
// one-dimensional array with lower bound 0; bytes beyond the last whole element are ignored.
// E_POINTER for a missing output or a null string; a string shorter than one element leaves the
// output unwritten and succeeds; E_OUTOFMEMORY when the array cannot be made. Another element
// type raises the framework exception "DAOToArray: element type not supported".
HRESULT DAOToArray(BSTR packed, LONG vtType, SAFEARRAY** value);

// The element size that unpacking uses for a type code; 0 for codes it does not support.
UINT packedElementSize(LONG vtType);

} // namespace mirl
