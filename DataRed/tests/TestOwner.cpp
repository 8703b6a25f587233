#include "DataRed/tests/TestOwner.h"

#include "DataRed/AnnotationImpl.h"
#include "platform/com/Error.h"

#define COM_IDL_FILE "DataRed/tests/TestOwner.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

namespace mirl::testing {

com::ComPtr<ITestOwner> createTestOwner() {
    com::ComPtr<ITestOwner> owner;
    com::check(createOwned<TTestOwnerImpl>(nullptr, ITestOwner::uuid, owner.putVoid()));
    return owner;
}

com::ComPtr<IAnnotation> createAnnotation() {
    com::ComPtr<IAnnotation> annotation;
    com::check(createOwned<TAnnotationImpl>(nullptr, IAnnotation::uuid, annotation.putVoid()));
    return annotation;
}

} // namespace mirl::testing
