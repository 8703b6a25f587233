#include "serialize/serializer/ReductionEngine.h"

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"

namespace serialize {

namespace {

const char* const reductionEngine = "MirlReduce.DataReductionEngine";

} // namespace

IDataReductionEngine& ReductionEngine::engine() {
    if (!m_engine)
        m_engine = com::createInstance<IDataReductionEngine>(reductionEngine);
    return *m_engine;
}

com::Variant ReductionEngine::pack(const VARIANT& array) {
    com::Bstr packed;
    // The array is an input the engine only reads; it is not copied for the call.
    com::check(engine().ArrayToDAO(const_cast<VARIANT*>(&array), &packed),
               CLSID_DataReductionEngine);
    com::Variant result;
    result.vt = VT_BSTR;
    result.bstrVal = packed.detach();
    return result;
}

com::Variant ReductionEngine::unpack(const VARIANT& packed, VARTYPE vt) {
    // A text is passed as it is: its bytes are the elements, whatever their count. Other values
    // (the bytes of a binary field) are converted to one.
    com::Variant text;
    BSTR bytes = packed.bstrVal;
    if (packed.vt != VT_BSTR) {
        com::check(VariantChangeType(&text, &packed, 0, VT_BSTR));
        bytes = text.bstrVal;
    }
    SAFEARRAY* values = nullptr;
    com::check(engine().DAOToArray(bytes, vt, &values), CLSID_DataReductionEngine);
    com::Variant result;
    if (!values)
        return result;
    VARTYPE element = vt;
    SafeArrayGetVartype(values, &element);
    result.vt = VARTYPE(VT_ARRAY | element);
    result.parray = values;
    return result;
}

} // namespace serialize
