#include "DataRed/EDocImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "platform/com/Dispatch.h"

#include <functional>
#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class EDocTest : public ServerTest {};

TEST_F(EDocTest, NewDocumentHasItsInitialValuesAndTheNextId) {
    LONG previous = 0;
    ASSERT_EQ(createDocument()->get_DocID(&previous), S_OK);
    auto document = createDocument();
    LONG id = 0;
    ASSERT_EQ(document->get_DocID(&id), S_OK);
    EXPECT_EQ(id, previous + 1);
    VARIANT_BOOL flag = VARIANT_FALSE;
    document->get_Visible(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    document->get_IsDirty(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    DATE date(5.0);
    document->get_DocDate(&date);
    EXPECT_EQ(date.value, 0.0);
    for (auto get : {&IEDoc::get_DocName, &IEDoc::get_DocDescription, &IEDoc::get_DocPath}) {
        com::Bstr text;
        ASSERT_EQ((document.get()->*get)(&text), S_OK);
        EXPECT_EQ(text.str(), "");
    }
    com::Variant tag;
    document->get_Tag(&tag);
    EXPECT_TRUE(tag.isEmpty());
    com::ComPtr<IDispatch> ref;
    EXPECT_EQ(document->get_ObjectRef(ref.put()), S_OK);
    EXPECT_FALSE(ref);
}

TEST_F(EDocTest, ChildrenAnswerAndStayTheSame) {
    auto document = createDocument();
    com::ComPtr<IDatasetCollection> first;
    com::ComPtr<IDatasetCollection> second;
    ASSERT_EQ(document->get_Datasets(first.put()), S_OK);
    ASSERT_EQ(document->get_Datasets(second.put()), S_OK);
    EXPECT_EQ(first, second);
    com::ComPtr<IPropertyList> properties;
    EXPECT_EQ(document->get_Properties(properties.put()), S_OK);
    EXPECT_TRUE(properties);
    com::ComPtr<IAnnotationCollection> annotations;
    EXPECT_EQ(document->get_Annotations(annotations.put()), S_OK);
    EXPECT_TRUE(annotations);
    LONG count = -1;
    first->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(EDocTest, OutputsThatMustBeEmptyOrPresent) {
    auto document = createDocument();
    IEDoc* d = document.get();
    auto dataset = createDataset();
    // Any non-null value stands for a slot that already holds something.
    auto* heldCollection = reinterpret_cast<IDatasetCollection*>(dataset.get());
    auto* heldList = reinterpret_cast<IPropertyList*>(dataset.get());
    auto* heldAnnotations = reinterpret_cast<IAnnotationCollection*>(dataset.get());
    IDispatch* heldDispatch = dataset.get();
    com::Bstr text("held");
    BSTR heldText = text.get();
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"Datasets held", [&] { return d->get_Datasets(&heldCollection); }, E_INVALIDARG},
        {"Datasets null", [&] { return d->get_Datasets(nullptr); }, E_INVALIDARG},
        {"Properties held", [&] { return d->get_Properties(&heldList); }, E_POINTER},
        {"Properties null", [&] { return d->get_Properties(nullptr); }, E_POINTER},
        {"Annotations held", [&] { return d->get_Annotations(&heldAnnotations); }, E_POINTER},
        {"Annotations null", [&] { return d->get_Annotations(nullptr); }, E_POINTER},
        {"ObjectRef held", [&] { return d->get_ObjectRef(&heldDispatch); }, E_POINTER},
        {"ObjectRef null", [&] { return d->get_ObjectRef(nullptr); }, E_POINTER},
        {"DocPath held", [&] { return d->get_DocPath(&heldText); }, E_POINTER},
        {"DocPath null", [&] { return d->get_DocPath(nullptr); }, E_POINTER},
        {"DocName null", [&] { return d->get_DocName(nullptr); }, E_INVALIDARG},
        {"DocDate null", [&] { return d->get_DocDate(nullptr); }, E_INVALIDARG},
        {"DocDescription null", [&] { return d->get_DocDescription(nullptr); }, E_INVALIDARG},
        {"DocID null", [&] { return d->get_DocID(nullptr); }, E_POINTER},
        {"Tag null", [&] { return d->get_Tag(nullptr); }, E_POINTER},
        {"Visible null", [&] { return d->get_Visible(nullptr); }, E_POINTER},
        {"IsDirty null", [&] { return d->get_IsDirty(nullptr); }, E_POINTER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(heldText, text.get());
    LONG recId = 0;
    EXPECT_EQ(d->ReadRS(nullptr, &recId), E_NOTIMPL);
    EXPECT_EQ(d->WriteRS(nullptr, &recId), E_NOTIMPL);
}

TEST_F(EDocTest, PropertiesStoreWhatIsPut) {
    auto document = createDocument();
    auto disp = document.query<IDispatch>();
    struct Case {
        const char* name;
        com::Variant value;
    };
    const Case cases[] = {
        {"DocName", com::Variant("Depth profile")},
        {"DocDate", DATE(43000.5)},
        {"DocDescription", com::Variant("d")},
        {"DocID", LONG(99)},
        {"DocPath", com::Variant("/data/x.mdb")},
        {"Tag", 2.5},
        {"Visible", VARIANT_BOOL(1)},
        {"IsDirty", VARIANT_TRUE},
    };
    for (const auto& c : cases) {
        com::putProperty(disp.get(), c.name, c.value);
        const auto got = com::getProperty(disp.get(), c.name);
        EXPECT_EQ(got.type(), c.value.type()) << c.name;
        EXPECT_EQ(got.toString(), c.value.toString()) << c.name;
    }
    auto other = createDocument();
    auto otherDisp = other.query<IDispatch>();
    ASSERT_EQ(document->put_ObjectRef(otherDisp.get()), S_OK);
    com::ComPtr<IDispatch> ref;
    ASSERT_EQ(document->get_ObjectRef(ref.put()), S_OK);
    EXPECT_EQ(ref, otherDisp);
    ASSERT_EQ(document->put_ObjectRef(nullptr), S_OK);
    ASSERT_EQ(document->get_ObjectRef(ref.put()), S_OK);
    EXPECT_FALSE(ref);
}

TEST_F(EDocTest, DocumentAnswersAsItsOwnKindOnly) {
    auto document = createDocument();
    com::ComPtr<ISpectrumDataset> notASpectrum;
    EXPECT_EQ(document->QueryInterface(ISpectrumDataset::uuid, notASpectrum.putVoid()),
              E_NOINTERFACE);
    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(document->QueryInterface(ISupportErrorInfo::uuid, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IEDoc::uuid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDatasetCollection::uuid), S_FALSE);
}

TEST_F(EDocTest, ReleasingTheDocumentDestroysItsChildren) {
    const LONG before = lockCount();
    {
        auto document = createDocument();
        EXPECT_EQ(lockCount(), before + 4); // the document and its three children
    }
    EXPECT_EQ(lockCount(), before);
}

} // namespace
} // namespace mirl::testing
