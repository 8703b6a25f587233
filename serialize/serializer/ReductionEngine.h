// The reduction server's engine as the serializer's routines use it: it packs arrays for the
// database fields (ArrayToDAO) and unpacks them (DAOToArray). One engine is created by its ProgID
// "MirlReduce.DataReductionEngine" at the first packing of a routine and released when the
// routine's holder ends.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

namespace serialize {

class ReductionEngine {
public:
    // The packed text of a one-dimensional array of two or more elements. The reduction server's
    // refusal (no array, fewer than two elements) and a failure to create it are com::Error.
    com::Variant pack(const VARIANT& array);
    // A new array of element type vt (VT_I2, VT_I4, VT_R4, VT_R8) from a packed text; Empty when
    // the text holds no whole element. Refusals are com::Error.
    com::Variant unpack(const VARIANT& packed, VARTYPE vt);

private:
    IDataReductionEngine& engine();

    com::ComPtr<IDataReductionEngine> m_engine;
};

} // namespace serialize
