#include "DataRed/PeakFitConstraintCollectionImpl.h"
#include "DataRed/PeakFitConstraintImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mirl::testing {
namespace {

// A stand-in peak: owns a constraint collection and, as a peak does, lets go of the constraints
// that name it as their master when it is destroyed. Its other members are not needed here.
class TStandInPeakImpl : public TOwnedObjectImpl<IPeak, COCLASS_Peak>,
                         public com::DispatchImpl<IPeak> {
public:
    using Interfaces = com::InterfaceList<IPeak>;
    static constexpr const char* className = "TStandInPeakImpl";

    // Creates the child collection with this peak as its owner. The text passed along states the
    // counts expected at this point: one reference on the collection and none yet on the peak.
    HRESULT FinalConstruct() {
        return m_Constraints.create(this, "m_Constraints->m_dwRef==1 && this->m_dwRef==0");
    }
    void FinalRelease() {
        // Constraints that name this peak as their master hold no reference to it, so they are
        // cleared first, before the peak's memory goes. Without this call they would keep a
        // pointer to a destroyed object. The peak's own collection is released after that, when
        // the peak should hold its last reference.
        ForgetMasterPeak(this);
        m_Constraints.release("m_Constraints->m_dwRef==1");
    }

    // Hands out the one collection made in FinalConstruct, so separate calls on the same peak
    // reach the same entries. Tests rely on this when they fetch the collection afresh for Add and
    // again for Remove.
    HRESULT get_Constraints(IPeakFitConstraintCollection** pVal) override {
        return m_Constraints.copyTo(pVal);
    }

// Generates an override that answers E_NOTIMPL and leaves the out pointer untouched. The class can
// only be instantiated when the interface's members have bodies, even those no constraint calls.
#define STAND_IN_GET(Name, Type)                                                                   \
    HRESULT get_##Name(Type*) override {                                                           \
        return E_NOTIMPL;                                                                          \
    }
// Builds the getter through STAND_IN_GET and adds the setter: STAND_IN_PROP(Area, double) yields
// get_Area(double*) and put_Area(double).
#define STAND_IN_PROP(Name, Type)                                                                  \
    STAND_IN_GET(Name, Type)                                                                       \
    HRESULT put_##Name(Type) override {                                                            \
        return E_NOTIMPL;                                                                          \
    }
    // This member and the two after it take several arguments, a shape the two macros cannot
    // produce, so they are written out by hand.
    HRESULT AddConstraint(EnumPkConstraintTypes, EnumPkParamTypes, IPeak*, EnumPkParamTypes, double,
                          IPeakFitConstraint**) override {
        return E_NOTIMPL;
    }
    HRESULT ReadRS(IUnknown*, LONG*) override {
        return E_NOTIMPL;
    }
    HRESULT WriteRS(IUnknown*, LONG*) override {
        return E_NOTIMPL;
    }
    // The first three are read-only and use the getter macro alone; a put_ marked override with no
    // counterpart in the interface would not compile.
    STAND_IN_GET(Annotations, IAnnotationCollection*)
    STAND_IN_GET(Parent, ICompositionGroup*)
    STAND_IN_GET(Properties, IPropertyList*)
    STAND_IN_PROP(Area, double)
    STAND_IN_PROP(AsymmPct, double)
    STAND_IN_PROP(Be, double)
    STAND_IN_PROP(ChemicalID, BSTR)
    STAND_IN_PROP(DisplayName, BSTR)
    STAND_IN_PROP(EnvDataType, EnumDataTypes)
    STAND_IN_PROP(EnvelopeArray, VARIANT)
    STAND_IN_PROP(Fwhm, double)
    STAND_IN_PROP(GaussPct, double)
    STAND_IN_PROP(Height, double)
    STAND_IN_PROP(ID, LONG)
    STAND_IN_PROP(IsFitted, VARIANT_BOOL)
    STAND_IN_PROP(PeakGroupID, LONG)
    STAND_IN_PROP(SensitivityFactor, double)
    STAND_IN_PROP(SpreadsheetID, LONG)
    STAND_IN_PROP(SpreadsheetRow, LONG)
    STAND_IN_PROP(SrcEnergy, double)
    STAND_IN_PROP(SensFactorExp, double)
    STAND_IN_PROP(Tag, VARIANT)
    STAND_IN_PROP(Visible, VARIANT_BOOL)
    STAND_IN_PROP(ObjectRef, IDispatch*)
    STAND_IN_PROP(IsIncluded, VARIANT_BOOL)
#undef STAND_IN_PROP
#undef STAND_IN_GET

private:
    // Usable only between FinalConstruct, which creates the collection, and FinalRelease, which
    // lets it go.
    MemberChild<TPeakFitConstraintCollectionImpl> m_Constraints;
};

// Makes a peak without an owner. The returned pointer is the client's reference, and resetting it
// is how the tests destroy a peak. The HRESULT goes through check, so callers use the pointer
// without testing it.
com::ComPtr<IPeak> createPeak() {
    com::ComPtr<IPeak> peak;
    com::check(createOwned<TStandInPeakImpl>(nullptr, IPeak::uuid, peak.putVoid()));
    return peak;
}

// Makes a constraint without an owner, ready to be added to a collection. Every creation also uses
// up an identifier, so tests compare new identifiers with each other and not with fixed numbers.
com::ComPtr<IPeakFitConstraint> createConstraint() {
    com::ComPtr<IPeakFitConstraint> constraint;
    com::check(createOwned<TPeakFitConstraintImpl>(nullptr, IPeakFitConstraint::uuid,
                                                   constraint.putVoid()));
    return constraint;
}

// In a chained call such as constraintsOfPeak(p)->Add(c) the returned pointer lives until the end
// of the statement. Its reference is therefore gone again before a test reads any reference count
// on the next line.
com::ComPtr<IPeakFitConstraintCollection> constraintsOfPeak(IPeak* peak) {
    com::ComPtr<IPeakFitConstraintCollection> constraints;
    com::check(peak->get_Constraints(constraints.put()));
    return constraints;
}

// Ignores the HRESULT; a read that fails without writing shows up as identifier 0 in the caller's
// comparison.
LONG idOf(IPeakFitConstraint* constraint) {
    LONG id = 0;
    constraint->get_ID(&id);
    return id;
}

// A constraint without an owner also answers S_OK, with an empty pointer. Callers must therefore
// test the returned pointer to learn whether there is a parent.
com::ComPtr<IPeak> constraintPeakParent(IPeakFitConstraint* constraint) {
    com::ComPtr<IPeak> parent;
    EXPECT_EQ(constraint->get_Parent(parent.put()), S_OK);
    return parent;
}

// Used by two Add cases that meet the same rule. Descriptions are compared whole, so the text has
// to match the server's exactly, including the full stop.
constexpr const char* WithParentMessage =
    "You cannot add a peak fit constraint with a parent to a peak's collection of peak fit "
    "constraints.";

class PeakFitConstraintTest : public ServerTest {};

TEST_F(PeakFitConstraintTest, NewConstraintHoldsTheDefaultsAndTheNextIdentifier) {
    auto first = createConstraint();
    auto c = createConstraint();
    EXPECT_EQ(idOf(c.get()), idOf(first.get()) + 1);
    // Each variable starts at a value other than the expected default, so a getter that returns
    // S_OK without writing anything is caught. For example, the constant starts at 1 and must come
    // back as 0.
    VARIANT_BOOL fixed = VARIANT_TRUE;
    double constant = 1;
    EnumPkParamTypes param = PkArea;
    EnumPkParamTypes masterParam = PkArea;
    EnumPkConstraintTypes relation = PkPrmFixed;
    EXPECT_EQ(c->get_IsFixed(&fixed), S_OK);
    EXPECT_EQ(fixed, VARIANT_FALSE);
    EXPECT_EQ(c->get_ConstValue(&constant), S_OK);
    EXPECT_EQ(constant, 0.0);
    EXPECT_EQ(c->get_PkParam(&param), S_OK);
    EXPECT_EQ(param, PkHt);
    EXPECT_EQ(c->get_MasterPeakParam(&masterParam), S_OK);
    EXPECT_EQ(masterParam, PkHt);
    EXPECT_EQ(c->get_RelationType(&relation), S_OK);
    EXPECT_EQ(relation, PkPrmDifference);
    // A non-null marker that must never be dereferenced. It shows that the getter writes null when
    // there is no master; a ComPtr starts out empty and could not show the difference.
    IPeak* master = reinterpret_cast<IPeak*>(0x1);
    EXPECT_EQ(c->get_MasterPeak(&master), S_OK);
    EXPECT_EQ(master, nullptr);
    EXPECT_FALSE(constraintPeakParent(c.get()));
    com::Variant tag;
    EXPECT_EQ(c->get_Tag(&tag), S_OK);
    EXPECT_TRUE(tag.isEmpty());
}

// A null out pointer has to be answered with E_POINTER before anything is written through it. The
// getters are called on a constraint without owner or master, so the null check must also come
// ahead of any early return for a missing peak.
TEST_F(PeakFitConstraintTest, GettersRefuseANullResult) {
    auto c = createConstraint();
    EXPECT_EQ(c->get_ConstValue(nullptr), E_POINTER);
    EXPECT_EQ(c->get_ID(nullptr), E_POINTER);
    EXPECT_EQ(c->get_IsFixed(nullptr), E_POINTER);
    EXPECT_EQ(c->get_MasterPeak(nullptr), E_POINTER);
    EXPECT_EQ(c->get_MasterPeakParam(nullptr), E_POINTER);
    EXPECT_EQ(c->get_Parent(nullptr), E_POINTER);
    EXPECT_EQ(c->get_PkParam(nullptr), E_POINTER);
    EXPECT_EQ(c->get_RelationType(nullptr), E_POINTER);
    EXPECT_EQ(c->get_Tag(nullptr), E_POINTER);
}

TEST_F(PeakFitConstraintTest, PutsStoreTheirValuesWithoutChecks) {
    auto c = createConstraint();
    c->put_ConstValue(-2.5);
    c->put_ID(77);
    c->put_IsFixed(VARIANT_BOOL(1)); // any non-zero value is true
    c->put_PkParam(PkFwhm);
    c->put_MasterPeakParam(PkBe);
    // The cast number must come back unchanged, so the setter may neither refuse nor adjust it.
    c->put_RelationType(EnumPkConstraintTypes(9));
    c->put_Tag(com::Variant("tag"));
    // These start at the values a new constraint has, so a setter that stored nothing would fail
    // the comparisons below.
    double constant = 0;
    VARIANT_BOOL fixed = VARIANT_FALSE;
    EnumPkParamTypes param = PkHt;
    EnumPkParamTypes masterParam = PkHt;
    EnumPkConstraintTypes relation = PkPrmDifference;
    com::Variant tag;
    c->get_ConstValue(&constant);
    c->get_IsFixed(&fixed);
    c->get_PkParam(&param);
    c->get_MasterPeakParam(&masterParam);
    c->get_RelationType(&relation);
    c->get_Tag(&tag);
    EXPECT_EQ(constant, -2.5);
    EXPECT_EQ(idOf(c.get()), 77);
    // VARIANT_TRUE is -1, while 1 was put above. The flag is therefore normalised on its way
    // through and not handed back raw, which matters to clients that compare with VARIANT_TRUE.
    EXPECT_EQ(fixed, VARIANT_TRUE);
    EXPECT_EQ(param, PkFwhm);
    EXPECT_EQ(masterParam, PkBe);
    EXPECT_EQ(relation, EnumPkConstraintTypes(9));
    EXPECT_EQ(tag.toString(), "tag");
}

TEST_F(PeakFitConstraintTest, RecordsetMembersAreNotProvided) {
    auto c = createConstraint();
    LONG id = 0;
    // The recordset argument is null, yet the answer is E_NOTIMPL and not an argument error.
    EXPECT_EQ(c->ReadRS(nullptr, &id), E_NOTIMPL);
    EXPECT_EQ(c->WriteRS(nullptr, &id), E_NOTIMPL);
}

TEST_F(PeakFitConstraintTest, MasterPeakIsHeldWithoutAReference) {
    auto master = createPeak();
    auto c = createConstraint();
    TOwnedBase* impl = implOf(master.get());
    // Counts are compared as differences from this reading, so the test does not depend on how
    // many references a new peak starts with.
    const LONG before = impl->m_dwRef;
    EXPECT_EQ(c->put_MasterPeak(master.get()), S_OK);
    // A counted master could tie peaks together: two peaks, each owning a constraint that names
    // the other as master, would keep each other alive for good.
    EXPECT_EQ(impl->m_dwRef, before);
    com::ComPtr<IPeak> back;
    EXPECT_EQ(c->get_MasterPeak(back.put()), S_OK);
    EXPECT_EQ(back.get(), master.get());
    // The getter does add a reference, because the pointer it hands out belongs to the client. The
    // extra one counted here is the one held by back.
    EXPECT_EQ(impl->m_dwRef, before + 1);
    // Emptied so that the last check reads what the getter delivers and not the pointer from the
    // earlier read.
    back.reset();
    EXPECT_EQ(c->put_MasterPeak(nullptr), S_OK);
    EXPECT_EQ(c->get_MasterPeak(back.put()), S_OK);
    EXPECT_FALSE(back);
}

// The master may go before the constraint: the constraint then reads no master instead of a
// pointer to freed memory.
TEST_F(PeakFitConstraintTest, MasterPeakReadsEmptyAfterTheMasterIsDestroyed) {
    struct Case {
        const char* name;
        bool repointBeforeDestruction; // names a second master before the first goes
        bool ownedByAPeak;             // the constraint is in another peak's collection
    };
    // The second case places the constraint in the collection of a peak other than the master, so
    // clearing only free constraints, or only those in the master's own collection, would not be
    // enough.
    const Case cases[] = {
        {"free constraint", false, false},
        {"constraint of a peak", false, true},
        {"repointed constraint keeps its second master", true, false},
    };
    for (const auto& c : cases) {
        auto owner = createPeak();
        auto constraint = createConstraint();
        if (c.ownedByAPeak) {
            ASSERT_EQ(constraintsOfPeak(owner.get())->Add(constraint.get()), S_OK) << c.name;
        }
        auto master = createPeak();
        auto second = createPeak();
        constraint->put_MasterPeak(master.get());
        if (c.repointBeforeDestruction)
            constraint->put_MasterPeak(second.get());
        // No other reference to the master exists, so this destroys it and runs its FinalRelease,
        // which clears the constraints that still name it.
        master.reset();
        com::ComPtr<IPeak> read;
        EXPECT_EQ(constraint->get_MasterPeak(read.put()), S_OK) << c.name;
        // After repointing, the constraint no longer names the destroyed peak and must keep its
        // second master. Clearing every constraint that had ever named the first one would fail
        // this case.
        EXPECT_EQ(read.get(), c.repointBeforeDestruction ? second.get() : nullptr) << c.name;
    }
}

TEST_F(PeakFitConstraintTest, ConstraintDestroyedBeforeItsMasterLeavesTheMasterSound) {
    auto master = createPeak();
    auto other = createConstraint();
    {
        // Two constraints name the same master, but this one is destroyed at the end of the block
        // while the master lives on. Its link has to go with it, and the link of the other
        // constraint has to stay.
        auto gone = createConstraint();
        gone->put_MasterPeak(master.get());
        other->put_MasterPeak(master.get());
    }
    master.reset(); // must not reach the destroyed constraint
    com::ComPtr<IPeak> read;
    // The surviving constraint is still cleared, so dropping the first one did not disturb the
    // record of the second.
    EXPECT_EQ(other->get_MasterPeak(read.put()), S_OK);
    EXPECT_FALSE(read);
}

TEST_F(PeakFitConstraintTest, ParentIsTheOwningPeakWhileInItsCollection) {
    auto peak = createPeak();
    auto c = createConstraint();
    auto constraints = constraintsOfPeak(peak.get());
    ASSERT_EQ(constraints->Add(c.get()), S_OK);
    // Compared by identity because one COM object may be reached through different interface
    // pointers.
    EXPECT_EQ(com::identity(constraintPeakParent(c.get()).get()), com::identity(peak.get()));

    // A client's reference to the constraint keeps its peak alive.
    constraints.reset();
    // Kept only for comparing addresses; it holds no reference. Once peak is reset too, the
    // client's reference to the constraint is all that keeps the peak alive, and the parent must
    // still be the same object.
    IPeak* raw = peak.get();
    peak.reset();
    EXPECT_EQ(constraintPeakParent(c.get()).get(), raw);
}

TEST_F(PeakFitConstraintTest, ItemFindsEntriesByOneBasedPosition) {
    auto peak = createPeak();
    auto constraints = constraintsOfPeak(peak.get());
    auto first = createConstraint();
    auto second = createConstraint();
    constraints->Add(first.get());
    constraints->Add(second.get());
    struct Case {
        com::Variant index;
        HRESULT expected;
        // Holds no reference; first and second keep the entries alive while the table is in use.
        IPeakFitConstraint* item;
    };
    // Positions below 1 fall back to the first entry, so 0 and -5 both find it, but 3 in a
    // collection of two is refused. Text and floating point values are converted first: "2" and
    // 2.0 reach the second entry, while "two" cannot be converted and raises an exception with a
    // description.
    const Case cases[] = {
        {com::Variant(LONG(1)), S_OK, first.get()},
        {com::Variant(LONG(2)), S_OK, second.get()},
        {com::Variant(LONG(0)), S_OK, first.get()},
        {com::Variant(LONG(-5)), S_OK, first.get()},
        {com::Variant("2"), S_OK, second.get()},
        {com::Variant(2.0), S_OK, second.get()},
        {com::Variant(LONG(3)), E_INVALIDARG, nullptr},
        {com::Variant("two"), DISP_E_EXCEPTION, nullptr},
    };
    for (const auto& c : cases) {
        com::ComPtr<IPeakFitConstraint> item;
        EXPECT_EQ(constraints->get_Item(c.index, item.put()), c.expected) << c.index.toString();
        EXPECT_EQ(item.get(), c.item) << c.index.toString();
        if (c.expected == DISP_E_EXCEPTION) {
            // Taking the error info also removes it, so it cannot be mistaken for the result of a
            // later call.
            const auto info = com::takeErrorInfo();
            EXPECT_EQ(info.description, "PeakFitConstraintCollection is indexed only by integer");
            EXPECT_EQ(info.iid, IPeakFitConstraintCollection::uuid);
        }
    }
    EXPECT_EQ(constraints->get_Item(com::Variant(LONG(1)), nullptr), E_POINTER);
    LONG count = 0;
    EXPECT_EQ(constraints->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(constraints->get_Count(nullptr), E_POINTER);

    auto empty = constraintsOfPeak(createPeak().get());
    com::ComPtr<IPeakFitConstraint> item;
    // With no entries, position 1 already lies past the end and gets the same answer as position 3
    // above.
    EXPECT_EQ(empty->get_Item(com::Variant(LONG(1)), item.put()), E_INVALIDARG);
}

TEST_F(PeakFitConstraintTest, ItemByIdFindsTheFirstEntryWithThatIdentifier) {
    auto peak = createPeak();
    auto constraints = constraintsOfPeak(peak.get());
    auto first = createConstraint();
    auto second = createConstraint();
    // The identifiers are far from the positions 1 and 2, so a lookup that went by position would
    // fail.
    first->put_ID(40);
    second->put_ID(41);
    constraints->Add(first.get());
    constraints->Add(second.get());
    struct Case {
        LONG id;
        HRESULT expected;
        IPeakFitConstraint* item;
    };
    const Case cases[] = {
        {40, S_OK, first.get()},
        {41, S_OK, second.get()},
        {42, E_INVALIDARG, nullptr},
    };
    for (const auto& c : cases) {
        com::ComPtr<IPeakFitConstraint> item;
        EXPECT_EQ(constraints->get_ItemByID(c.id, item.put()), c.expected) << c.id;
        EXPECT_EQ(item.get(), c.item) << c.id;
    }
    EXPECT_EQ(constraints->get_ItemByID(40, nullptr), E_POINTER);
    IPeakFitConstraint* occupied = first.get();
    // An out pointer that already holds something is refused and left as it is. Writing over it
    // would lose a reference the client may still have to release.
    EXPECT_EQ(constraints->get_ItemByID(40, &occupied), E_POINTER);
    EXPECT_EQ(occupied, first.get());
}

TEST_F(PeakFitConstraintTest, AddAndRemoveFollowTheCollectionRules) {
    struct Case {
        const char* name;
        bool inOtherPeak;  // the constraint already belongs to another peak
        bool inThisPeak;   // the constraint already belongs to this peak
        bool nullArgument; // the argument is empty
        HRESULT expected;
        const char* message; // error description, for DISP_E_EXCEPTION
        LONG count;          // entries of this peak's collection afterwards
    };
    // The flags describe the state before the tested Add. For "same constraint twice" the loop
    // first adds the constraint, which gives one entry; the tested Add is then refused and the
    // count stays at 1.
    const Case adds[] = {
        {"free constraint", false, false, false, S_OK, nullptr, 1},
        {"empty argument", false, false, true, E_INVALIDARG, nullptr, 0},
        {"constraint of another peak", true, false, false, DISP_E_EXCEPTION, WithParentMessage, 0},
        // Its owner is found first, so the second add meets the "with a parent" rule.
        {"same constraint twice", false, true, false, DISP_E_EXCEPTION, WithParentMessage, 1},
    };
    for (const auto& c : adds) {
        // New peaks and a new constraint for each row keep the counts independent of the rows
        // before it.
        auto peak = createPeak();
        auto other = createPeak();
        auto constraints = constraintsOfPeak(peak.get());
        auto constraint = createConstraint();
        if (c.inOtherPeak) {
            ASSERT_EQ(constraintsOfPeak(other.get())->Add(constraint.get()), S_OK);
        }
        if (c.inThisPeak) {
            ASSERT_EQ(constraints->Add(constraint.get()), S_OK);
        }
        EXPECT_EQ(constraints->Add(c.nullArgument ? nullptr : constraint.get()), c.expected)
            << c.name;
        if (c.message) {
            EXPECT_EQ(com::takeErrorInfo().description, c.message) << c.name;
        }
        // Not a possible count, so a get_Count that writes nothing is noticed.
        LONG count = -1;
        constraints->get_Count(&count);
        EXPECT_EQ(count, c.count) << c.name;
    }

    // The "empty argument" row starts with one entry to show that a refused Remove takes nothing
    // out. A free constraint and one that belongs to another peak get the same error.
    const Case removes[] = {
        {"member", false, true, false, S_OK, nullptr, 0},
        {"empty argument", false, true, true, E_INVALIDARG, nullptr, 1},
        {"free constraint", false, false, false, DISP_E_EXCEPTION,
         "Removal from Collection: object does not belong to this collection", 0},
        {"constraint of another peak", true, false, false, DISP_E_EXCEPTION,
         "Removal from Collection: object does not belong to this collection", 0},
    };
    for (const auto& c : removes) {
        auto peak = createPeak();
        auto other = createPeak();
        auto constraints = constraintsOfPeak(peak.get());
        auto constraint = createConstraint();
        if (c.inOtherPeak) {
            ASSERT_EQ(constraintsOfPeak(other.get())->Add(constraint.get()), S_OK);
        }
        if (c.inThisPeak) {
            ASSERT_EQ(constraints->Add(constraint.get()), S_OK);
        }
        EXPECT_EQ(constraints->Remove(c.nullArgument ? nullptr : constraint.get()), c.expected)
            << c.name;
        if (c.message) {
            EXPECT_EQ(com::takeErrorInfo().description, c.message) << c.name;
        }
        LONG count = -1;
        constraints->get_Count(&count);
        EXPECT_EQ(count, c.count) << c.name;
    }
}

TEST_F(PeakFitConstraintTest, RemovedConstraintIsFreeAndJoinsAnotherPeak) {
    auto peak = createPeak();
    auto other = createPeak();
    auto c = createConstraint();
    auto impl = implOf(c.get());
    ASSERT_EQ(constraintsOfPeak(peak.get())->Add(c.get()), S_OK);
    // Read after Add, so it includes the reference the client holds on the constraint, which a
    // member passes on to its peak. Remove takes that one back, hence one less below.
    const LONG peakRefs = implOf(peak.get())->m_dwRef;
    ASSERT_EQ(constraintsOfPeak(peak.get())->Remove(c.get()), S_OK);
    EXPECT_FALSE(constraintPeakParent(c.get()));
    EXPECT_EQ(impl->m_Owner, nullptr);
    EXPECT_EQ(implOf(peak.get())->m_dwRef, peakRefs - 1); // the client's reference went back
    // Succeeds only because Remove cleared the owner; a constraint that still had one would be
    // refused by the "with a parent" rule.
    ASSERT_EQ(constraintsOfPeak(other.get())->Add(c.get()), S_OK);
    EXPECT_EQ(com::identity(constraintPeakParent(c.get()).get()), com::identity(other.get()));
}

TEST_F(PeakFitConstraintTest, EnumeratorWalksASnapshotInOrder) {
    auto peak = createPeak();
    auto constraints = constraintsOfPeak(peak.get());
    std::vector<com::ComPtr<IPeakFitConstraint>> items{createConstraint(), createConstraint()};
    for (const auto& item : items)
        constraints->Add(item.get());
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(constraints->get__NewEnum(unknown.put()), S_OK);
    auto enumerator = unknown.query<IEnumVARIANT>();
    ASSERT_TRUE(enumerator);
    constraints->Remove(items[0].get()); // not seen by the enumerator
    // Both items are expected, the removed one included, since the enumerator works on the entries
    // present when it was made.
    for (const auto& item : items) {
        com::Variant v;
        ULONG fetched = 0;
        ASSERT_EQ(enumerator->Next(1, &v, &fetched), S_OK);
        ASSERT_EQ(v.vt, VT_DISPATCH);
        EXPECT_EQ(com::identity(v.pdispVal), com::identity(item.get()));
    }
    com::Variant end;
    // Starts at 1 to prove that an exhausted enumerator writes 0. S_FALSE is the enumerator's way
    // of saying that it delivered fewer items than asked for.
    ULONG fetched = 1;
    EXPECT_EQ(enumerator->Next(1, &end, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(constraints->get__NewEnum(nullptr), E_POINTER);
}

TEST_F(PeakFitConstraintTest, ObjectsOfThePeakTreeAreAllReleased) {
    const LONG before = lockCount();
    {
        // The pointers go in reverse order. The constraint outlives c because the collection holds
        // it, then the master is destroyed and clears the link to itself, and the owning peak goes
        // last with its collection. An object left over from any of these steps would keep the
        // lock count above its starting value.
        auto peak = createPeak();
        auto master = createPeak();
        auto c = createConstraint();
        c->put_MasterPeak(master.get());
        constraintsOfPeak(peak.get())->Add(c.get());
    }
    EXPECT_EQ(lockCount(), before);
}

TEST_F(PeakFitConstraintTest, CollectionReportsErrorsForItsOwnInterface) {
    auto peak = createPeak();
    auto constraints = constraintsOfPeak(peak.get());
    auto support = constraints.query<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IPeakFitConstraintCollection::uuid), S_OK);
    auto c = createConstraint();
    auto constraintSupport = c.query<ISupportErrorInfo>();
    ASSERT_TRUE(constraintSupport);
    EXPECT_EQ(constraintSupport->InterfaceSupportsErrorInfo(IPeakFitConstraint::uuid), S_OK);
    // S_FALSE is a success code, so the answer has to be compared exactly; a SUCCEEDED test could
    // not tell it from S_OK.
    EXPECT_EQ(constraintSupport->InterfaceSupportsErrorInfo(IDispatch::uuid), S_FALSE);
}

} // namespace
} // namespace mirl::testing
