// A test-only owner of a property list and an annotation collection, standing in for the
// spectra, peaks and documents of the server.
#pragma once

#include "DataRed/AnnotationCollectionImpl.h"
#include "DataRed/PropertyListImpl.h"
#include "DataRed/interfaces/MirlReduce.h"

#define COM_IDL_FILE "DataRed/tests/TestOwner.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE

namespace mirl::testing {

// Answers the document's interface identifier, as a document would.
struct AnswersAsDocument {
    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != IEDoc::uuid)
            return false;
        *ppv = static_cast<ITestOwner*>(self);
        return true;
    }
};

class TTestOwnerImpl : public TOwnedObjectImpl<ITestOwner, COCLASS_TestOwner>,
                       public com::DispatchImpl<ITestOwner> {
public:
    using Interfaces = com::InterfaceList<ITestOwner, AnswersAsDocument>;
    static constexpr const char* className = "TTestOwnerImpl";

    HRESULT FinalConstruct() {
        if (const HRESULT hr =
                m_PropList.create(this, "m_PropList->m_dwRef==1 && this->m_dwRef==0");
            FAILED(hr))
            return hr;
        return m_Annotations.create(this, "m_Annotations->m_dwRef==1 && this->m_dwRef==0");
    }
    void FinalRelease() {
        m_PropList.release("m_PropList->m_dwRef==1");
        m_Annotations.release("m_Annotations->m_dwRef==1");
    }

    HRESULT get_Properties(IPropertyList** pVal) override { return m_PropList.copyTo(pVal); }
    HRESULT get_Annotations(IAnnotationCollection** pVal) override {
        return m_Annotations.copyTo(pVal);
    }

private:
    MemberChild<TPropertyListImpl> m_PropList;
    MemberChild<TAnnotationCollectionImpl> m_Annotations;
};

// Creates an unattached owner as a client would get it.
com::ComPtr<ITestOwner> createTestOwner();
// Creates an annotation through the server's own class factory.
com::ComPtr<IAnnotation> createAnnotation();

} // namespace mirl::testing
