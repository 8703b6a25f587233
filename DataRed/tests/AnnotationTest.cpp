#include "DataRed/AnnotationImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/TestOwner.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class AnnotationTest : public ServerTest {};

TEST_F(AnnotationTest, NewAnnotationDefaults) {
    auto a = createAnnotation();
    LONG fontSize = 0;
    VARIANT_BOOL visible = VARIANT_FALSE;
    EXPECT_EQ(a->get_FontSize(&fontSize), S_OK);
    EXPECT_EQ(fontSize, 10);
    EXPECT_EQ(a->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, VARIANT_TRUE);
    IDispatch* parent = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(a->get_Parent(&parent), S_OK);
    EXPECT_EQ(parent, nullptr);
    com::Variant tag;
    EXPECT_EQ(a->get_Tag(&tag), S_OK);
    EXPECT_TRUE(tag.isEmpty());
    EXPECT_EQ(a->get_FontSize(nullptr), E_POINTER);
    EXPECT_EQ(a->ReadRS(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(a->WriteRS(nullptr, nullptr), E_NOTIMPL);
}

TEST_F(AnnotationTest, IdentifiersCountUpByOne) {
    auto first = createAnnotation();
    auto second = createAnnotation();
    LONG a = 0;
    LONG b = 0;
    first->get_ID(&a);
    second->get_ID(&b);
    EXPECT_GE(a, 1);
    EXPECT_EQ(b, a + 1);
}

TEST_F(AnnotationTest, TextsKeepTheirFullLength) {
    auto a = createAnnotation();
    const OLECHAR withNull[] = {u'a', u'\0', u'b'};
    BSTR caption = SysAllocStringLen(withNull, 3);
    a->put_Caption(caption);
    SysFreeString(caption);
    com::Bstr out;
    a->get_Caption(&out);
    EXPECT_EQ(out.length(), 3u);
    EXPECT_EQ(out.view(), std::u16string_view(withNull, 3));
}

TEST_F(AnnotationTest, ObjectRefHoldsAReference) {
    auto a = createAnnotation();
    auto target = createAnnotation();
    auto* impl = implOf(target.get());
    const LONG before = impl->m_dwRef;
    com::ComPtr<IDispatch> disp = target.query<IDispatch>();
    EXPECT_EQ(a->put_ObjectRef(disp.get()), S_OK);
    EXPECT_EQ(impl->m_dwRef, before + 2);
    com::ComPtr<IDispatch> back;
    EXPECT_EQ(a->get_ObjectRef(back.put()), S_OK);
    EXPECT_EQ(back.get(), disp.get());
    IDispatch* occupied = disp.get();
    EXPECT_EQ(a->get_ObjectRef(&occupied), E_POINTER);
    back.reset();
    EXPECT_EQ(a->put_ObjectRef(nullptr), S_OK);
    EXPECT_EQ(impl->m_dwRef, before + 1);
    IDispatch* none = nullptr;
    EXPECT_EQ(a->get_ObjectRef(&none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST_F(AnnotationTest, LateBoundCallsReachMembersByNameAndDispid) {
    auto a = createAnnotation();
    auto disp = a.query<IDispatch>();
    com::putProperty(disp.get(), "caption", com::Variant("C 1s"));
    EXPECT_EQ(com::getProperty(disp.get(), "Caption").toString(), "C 1s");
    EXPECT_EQ(com::invoke(disp.get(), 4, DISPATCH_PROPERTYGET).toLong(), 10);
    com::putProperty(disp.get(), "Visible", com::Variant(false));
    const com::Variant visible = com::getProperty(disp.get(), "Visible");
    EXPECT_EQ(visible.vt, VT_BOOL);
    EXPECT_FALSE(visible.toBool());
    com::putProperty(disp.get(), "FontSize", com::Variant("12")); // converted as OLE does
    EXPECT_EQ(com::getProperty(disp.get(), "FontSize").toLong(), 12);
    EXPECT_THROW(com::getProperty(disp.get(), "NoSuchMember"), com::Error);
}

TEST_F(AnnotationTest, AddToACollectionMakesTheOwnerTheParent) {
    auto owner = createTestOwner();
    com::ComPtr<IAnnotationCollection> annotations;
    owner->get_Annotations(annotations.put());
    auto a = createAnnotation();
    ASSERT_EQ(annotations->Add(a.get()), S_OK);
    com::ComPtr<IDispatch> parent;
    ASSERT_EQ(a->get_Parent(parent.put()), S_OK);
    EXPECT_EQ(com::identity(parent.get()), com::identity(owner.get()));
}

TEST_F(AnnotationTest, SupportsErrorInfoForItsDefaultInterfaceOnly) {
    auto a = createAnnotation();
    auto support = a.query<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IAnnotation::uuid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::uuid), S_FALSE);
}

} // namespace
} // namespace mirl::testing
