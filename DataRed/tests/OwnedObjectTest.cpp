/*
 * Checks the shared lifetime of an owner and its child objects, using annotations in a test
 * owner's collection. Once attached, a child passes its reference counting to the owner, so
 * holding any one of them keeps the whole tree alive; removal gives the child its own count back.
 * Around this the tests fix the rules for adding, removing, indexing and enumerating, and the
 * reading of number arrays from variants. Leaks show up in the module's lock count, so the order
 * in which references are dropped matters in the lifetime tests.
 */
#include "DataRed/OwnedObject.h"

#include "DataRed/AnnotationImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/TestOwner.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class OwnedObjectTest : public ServerTest {};

// The returned pointer counts as a reference on the owner for as long as it is held, which the
// reference-count test below relies on.
com::ComPtr<IAnnotationCollection> annotationsOf(ITestOwner* owner) {
    com::ComPtr<IAnnotationCollection> annotations;
    com::check(owner->get_Annotations(annotations.put()));
    return annotations;
}

TEST_F(OwnedObjectTest, ChildKeepsOwnerAliveAndLastReleaseDestroysTheTree) {
    // Later counts are compared with this one, so objects that already exist do not disturb the
    // result.
    const LONG before = lockCount();
    IAnnotation* annotation = nullptr;
    {
        auto owner = createTestOwner();
        auto annotations = annotationsOf(owner.get());
        // Detached so that the bare pointer carries the reference past the end of the block; the
        // Release at the end of the test gives it back.
        annotation = createAnnotation().detach();
        ASSERT_EQ(annotations->Add(annotation), S_OK);
    }
    // Only the annotation is held now: its owner and the owner's children are still alive.
    EXPECT_EQ(lockCount(), before + 4);
    com::ComPtr<IDispatch> parent;
    ASSERT_EQ(annotation->get_Parent(parent.put()), S_OK);
    ASSERT_TRUE(parent);
    // The parent pointer is a reference to the tree too. If it were still held, the Release below
    // would not be the last one and would not return 0.
    parent.reset();
    // The returned count is that of the whole tree. The pointer must not be used after this call.
    EXPECT_EQ(annotation->Release(), 0u);
    EXPECT_EQ(lockCount(), before);
}

TEST_F(OwnedObjectTest, AttachedChildForwardsItsReferencesToTheOwner) {
    auto owner = createTestOwner();
    auto* ownerImpl = implOf(owner.get());
    // Later checks are relative to this value, whatever number of references a new owner starts
    // with.
    const LONG ownerRefs = ownerImpl->m_dwRef;
    auto annotations = annotationsOf(owner.get()); // a member child: one reference more
    EXPECT_EQ(ownerImpl->m_dwRef, ownerRefs + 1);
    auto annotation = createAnnotation();
    ASSERT_EQ(annotations->Add(annotation.get()), S_OK);
    // Adding moves the count from the annotation to the owner: one reference for the collection
    // pointer and one for the annotation pointer make 2.
    EXPECT_EQ(ownerImpl->m_dwRef, ownerRefs + 2); // the client's reference on the annotation
    ASSERT_EQ(annotations->Remove(annotation.get()), S_OK);
    // Removal takes the annotation's reference off the owner again, leaving that of the collection
    // pointer.
    EXPECT_EQ(ownerImpl->m_dwRef, ownerRefs + 1);
    // The remaining reference is the local pointer's, now counted on the annotation itself.
    EXPECT_EQ(implOf(annotation.get())->m_dwRef, 1);
}

TEST_F(OwnedObjectTest, AddingTwiceFailsBecauseTheItemHasAParent) {
    auto owner = createTestOwner();
    auto annotations = annotationsOf(owner.get());
    auto annotation = createAnnotation();
    ASSERT_EQ(annotations->Add(annotation.get()), S_OK);

    // Even the collection that already holds the item refuses it: the test is whether the item has
    // a parent, not which one.
    EXPECT_EQ(annotations->Add(annotation.get()), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description,
              "You cannot add a annotation with a parent to a IEDoc's collection of annotations.");
    EXPECT_EQ(info.iid, IAnnotationCollection::uuid);
    EXPECT_EQ(info.source, ""); // the collection is never registered
    LONG count = 0;
    annotations->get_Count(&count);
    // The refused call must not have entered the item a second time.
    EXPECT_EQ(count, 1);
}

TEST_F(OwnedObjectTest, ItemOfAnotherCollectionIsRefusedUntilRemoved) {
    auto first = createTestOwner();
    auto second = createTestOwner();
    auto annotation = createAnnotation();
    // The collection pointer is a temporary that is gone after this statement; the item stays
    // attached, since the collection belongs to the owner.
    ASSERT_EQ(annotationsOf(first.get())->Add(annotation.get()), S_OK);
    EXPECT_EQ(annotationsOf(second.get())->Add(annotation.get()), DISP_E_EXCEPTION);
    // Drops the error of the expected refusal so that it does not linger into later calls.
    com::takeErrorInfo();

    ASSERT_EQ(annotationsOf(first.get())->Remove(annotation.get()), S_OK);
    com::ComPtr<IDispatch> parent;
    annotation->get_Parent(parent.put());
    // An empty parent is what makes the item acceptable to the second owner in the next step.
    EXPECT_FALSE(parent);
    EXPECT_EQ(annotationsOf(second.get())->Add(annotation.get()), S_OK);
}

TEST_F(OwnedObjectTest, RemoveOfAStrangerAndNullItems) {
    auto owner = createTestOwner();
    auto annotations = annotationsOf(owner.get());
    auto stranger = createAnnotation();
    EXPECT_EQ(annotations->Remove(stranger.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description,
              "Removal from Collection: object does not belong to this collection");
    // Null is accepted by both calls, unlike the removal of a real object that is not in the
    // collection.
    EXPECT_EQ(annotations->Add(nullptr), S_OK);
    EXPECT_EQ(annotations->Remove(nullptr), S_OK);
}

// An annotation made by someone else: it answers IAnnotation but has no implementation here.
class ForeignAnnotation final : public com::DispatchImpl<IAnnotation> {
public:
    // Hands out the pointer without counting, because the object lives on the test's stack and its
    // counts are fixed.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IUnknown::uuid && riid != IDispatch::uuid && riid != IAnnotation::uuid)
            return E_NOINTERFACE;
        *ppv = static_cast<IAnnotation*>(this);
        return S_OK;
    }
    // Constant results: no number of releases reaches zero, so nothing tries to delete the stack
    // object.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
// Defines the getter and putter of one property, both answering E_NOTIMPL. They are there only
// because the class must override each pure method before it can be instantiated.
#define STUB_PROP(Name, Type)                                                                      \
    HRESULT get_##Name(Type*) override {                                                           \
        return E_NOTIMPL;                                                                          \
    }                                                                                              \
    HRESULT put_##Name(Type) override {                                                            \
        return E_NOTIMPL;                                                                          \
    }
    STUB_PROP(BeCoord, double)
    STUB_PROP(Caption, BSTR)
    STUB_PROP(FontName, BSTR)
    STUB_PROP(FontSize, LONG)
    STUB_PROP(Name, BSTR)
    STUB_PROP(ParentObjectType, LONG)
    STUB_PROP(Tag, VARIANT)
    STUB_PROP(YCoord, LONG)
    STUB_PROP(ObjectRef, IDispatch*)
    STUB_PROP(ID, LONG)
    STUB_PROP(Visible, VARIANT_BOOL)
    STUB_PROP(Angle, LONG)
    STUB_PROP(Attribute, LONG)
    STUB_PROP(Color, LONG)
    STUB_PROP(Alignment, LONG)
    STUB_PROP(XOffset, double)
    STUB_PROP(YOffset, LONG)
#undef STUB_PROP
    HRESULT get_Parent(IDispatch**) override {
        return E_NOTIMPL;
    }
    HRESULT ReadRS(IUnknown*, LONG*) override {
        return E_NOTIMPL;
    }
    HRESULT WriteRS(IUnknown*, LONG*) override {
        return E_NOTIMPL;
    }
};

TEST_F(OwnedObjectTest, ObjectNotMadeByTheServerIsRefused) {
    auto owner = createTestOwner();
    ForeignAnnotation foreign;
    // Queued before the Add, since the box is answered while that call runs.
    m_boxes->push(ui::Answer::No); // the internal check reports it, then continues
    EXPECT_EQ(annotationsOf(owner.get())->Add(&foreign), E_INVALIDARG);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].caption, "_ASSERTE: ");
}

TEST_F(OwnedObjectTest, ItemIndexTable) {
    auto owner = createTestOwner();
    auto annotations = annotationsOf(owner.get());
    // The name "a" occurs twice, so a look-up by name has to choose; the table expects the first,
    // item 0 and not item 2.
    const char* names[] = {"a", "b", "a"};
    std::vector<com::ComPtr<IAnnotation>> items;
    for (const char* name : names) {
        auto a = createAnnotation();
        a->put_Name(com::Bstr(name).get());
        annotations->Add(a.get());
        items.push_back(a);
    }
    struct Case {
        com::Variant index;
        HRESULT expected;
        int item; // index into items, -1 for none
    };
    // A by-reference index holding a valid position, 2, is still refused: the type decides, not
    // the value. The variable two must outlive the table, which keeps its address.
    VARIANT byRef{};
    LONG two = 2;
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &two;
    // Positions count from 1, and anything lower is taken as the first: 0 and -5 both give item 0.
    // Position 4 of 3 fails with E_FAIL, as does an unknown name, and names are case-sensitive. A
    // type that is neither a whole number nor a string, such as 2.0, gives E_INVALIDARG.
    const Case cases[] = {
        {com::Variant(LONG(0)), S_OK, 0},      {com::Variant(LONG(-5)), S_OK, 0},
        {com::Variant(LONG(1)), S_OK, 0},      {com::Variant(SHORT(2)), S_OK, 1},
        {com::Variant(LONG(3)), S_OK, 2},      {com::Variant(LONG(4)), E_FAIL, -1},
        {com::Variant(2.0), E_INVALIDARG, -1}, {com::Variant("a"), S_OK, 0},
        {com::Variant("b"), S_OK, 1},          {com::Variant("A"), E_FAIL, -1},
        {com::Variant(""), E_FAIL, -1},        {com::Variant(byRef), E_INVALIDARG, -1},
    };
    for (const auto& c : cases) {
        com::ComPtr<IAnnotation> found;
        EXPECT_EQ(annotations->get_Item(c.index, found.put()), c.expected) << c.index.toString();
        // Failing cases carry -1 and have no item to compare.
        if (c.item >= 0) {
            EXPECT_EQ(found.get(), items[std::size_t(c.item)].get()) << c.index.toString();
        }
    }
    EXPECT_EQ(annotations->get_Item(com::Variant(LONG(1)), nullptr), E_POINTER);
}

TEST_F(OwnedObjectTest, ItemOfAnEmptyCollectionFails) {
    auto owner = createTestOwner();
    com::ComPtr<IAnnotation> found;
    // Position 1 is the lowest real position, so its failure shows that there is no first entry to
    // fall back to.
    EXPECT_EQ(annotationsOf(owner.get())->get_Item(com::Variant(LONG(1)), found.put()), E_FAIL);
}

TEST_F(OwnedObjectTest, EnumeratorIsASnapshotAndHoldsTheModule) {
    auto owner = createTestOwner();
    auto annotations = annotationsOf(owner.get());
    auto first = createAnnotation();
    annotations->Add(first.get());

    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(annotations->get__NewEnum(unknown.put()), S_OK);
    auto enumerator = unknown.query<IEnumVARIANT>();
    ASSERT_TRUE(enumerator);
    auto later = createAnnotation();
    // Added after the enumerator was made, so the walk below must not meet it.
    annotations->Add(later.get());

    com::Variant items[2];
    ULONG fetched = 0;
    // Two are asked for but the snapshot holds one: S_FALSE, with the count telling how many
    // entries were filled.
    EXPECT_EQ(enumerator->Next(2, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(items[0].vt, VT_DISPATCH);
    // The count pointer may be null when a single entry is asked for, so this S_FALSE means only
    // that the walk has ended. With two asked for, the caller could not tell how many came, hence
    // E_POINTER below.
    EXPECT_EQ(enumerator->Next(1, items, nullptr), S_FALSE);
    EXPECT_EQ(enumerator->Next(2, items, nullptr), E_POINTER);

    // Everything but the enumerator goes: the server must stay loaded.
    for (auto& v : items)
        v.clear();
    const LONG beforeRelease = lockCount();
    EXPECT_GT(beforeRelease, 0);
    later.reset();
    first.reset();
    annotations.reset();
    owner.reset();
    // This pointer and enumerator refer to the same object, so both must be dropped before it can
    // go.
    unknown.reset();
    EXPECT_GT(lockCount(), 0); // the enumerator's snapshot keeps the items and their owner
    enumerator.reset();
    // Compared with zero and not with an earlier count: no server object at all may be left.
    EXPECT_EQ(lockCount(), 0);
}

TEST_F(OwnedObjectTest, EnumeratorCloneSharesPosition) {
    auto owner = createTestOwner();
    auto annotations = annotationsOf(owner.get());
    // Each annotation's only pointer is a temporary; attachment to the owner is what keeps it in
    // existence afterwards.
    for (int i = 0; i < 3; ++i)
        annotations->Add(createAnnotation().get());
    com::ComPtr<IUnknown> unknown;
    annotations->get__NewEnum(unknown.put());
    auto enumerator = unknown.query<IEnumVARIANT>();
    EXPECT_EQ(enumerator->Skip(1), S_OK);
    com::ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(enumerator->Clone(clone.put()), S_OK);
    com::Variant v;
    ULONG fetched = 0;
    // The clone starts where the original stood, after the first of three, so an entry is still
    // there for it.
    EXPECT_EQ(clone->Next(1, &v, &fetched), S_OK);
    // Only two entries are left, so skipping five reports S_FALSE.
    EXPECT_EQ(enumerator->Skip(5), S_FALSE);
    EXPECT_EQ(enumerator->Reset(), S_OK);
    // Skipping exactly as many entries as there are still counts as success.
    EXPECT_EQ(enumerator->Skip(3), S_OK);
}

// Builds a one-dimensional array of the given element type from doubles. Indices run from
// lowerBound, so two values with a bound of -7 go to -7 and -6.
com::Variant ownedArrayOf(VARTYPE vt, std::initializer_list<double> values, LONG lowerBound = 0) {
    SAFEARRAY* psa = SafeArrayCreateVector(vt, lowerBound, ULONG(values.size()));
    LONG i = lowerBound;
    for (double d : values) {
        com::Variant v(d);
        VariantChangeType(&v, &v, 0, vt);
        // SafeArrayPutElement wants the BSTR itself for strings but the address of the value for
        // other types. The number members of a VARIANT share one address, so that of llVal serves
        // for each of them.
        SafeArrayPutElement(psa, &i,
                            vt == VT_BSTR ? static_cast<const void*>(v.bstrVal)
                                          : static_cast<const void*>(&v.llVal));
        ++i;
    }
    return com::Variant::fromArray(psa);
}

TEST(UnloadSafeArrayLongsInVariant, ConvertsByElementType) {
    struct Case {
        com::Variant value;
        HRESULT expected;
        std::vector<LONG> result;
    };
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    // Fractions are cut toward zero (1.9 to 1, -1.9 to -1, -0.5 to 0) and the lower bound does not
    // affect the result. A single element, two dimensions and a plain number are refused. An array
    // of strings returns S_OK but delivers nothing.
    const Case cases[] = {
        {ownedArrayOf(VT_R8, {1.9, -1.9}), S_OK, {1, -1}},
        {ownedArrayOf(VT_R4, {2.5f, -0.5f, 7}), S_OK, {2, 0, 7}},
        {ownedArrayOf(VT_I2, {-3, 4}, -7), S_OK, {-3, 4}},
        {ownedArrayOf(VT_I4, {100000, -5}, 1), S_OK, {100000, -5}},
        {ownedArrayOf(VT_R8, {1.0}), E_INVALIDARG, {9}},
        {com::Variant::fromArray(SafeArrayCreate(VT_I4, 2, bounds)), E_INVALIDARG, {9}},
        {ownedArrayOf(VT_BSTR, {1, 2}), S_OK, {9}},
        {com::Variant(LONG(3)), E_INVALIDARG, {9}},
    };
    for (const auto& c : cases) {
        // The 9 is a marker: where it is still there afterwards, the call has left the caller's
        // vector untouched.
        std::vector<LONG> array{9};
        EXPECT_EQ(UnloadSafeArrayLongsInVariant(c.value, array), c.expected);
        EXPECT_EQ(array, c.result);
    }
}

TEST(UnloadSafeArrayLongsInVariant, AcceptsAnArrayByReference) {
    com::Variant direct = ownedArrayOf(VT_R8, {3.7, 4.2});
    VARIANT byRef{};
    byRef.vt = VT_BYREF | VT_ARRAY | VT_R8;
    // Points into direct, which keeps the array and must stay in place until the call is done.
    byRef.pparray = &direct.parray;
    std::vector<LONG> array;
    EXPECT_EQ(UnloadSafeArrayLongsInVariant(byRef, array), S_OK);
    EXPECT_EQ(array, (std::vector<LONG>{3, 4}));
}

} // namespace
} // namespace mirl::testing
