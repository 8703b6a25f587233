// The index objects on their own: groups and their inner units, the collections' keys, positions
// and errors, Tag, the library-internal ParentIndex, and the shared lifetime of one index's
// objects.
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "serialize/ServerObject.h"
#include "serialize/index/IdMap.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/index/MdbDatasetUnitCollection.h"
#include "serialize/index/MdbDatesetUnit.h"
#include "serialize/index/MdbIndex.h"
#include "serialize/index/MdbRawDataUnit.h"
#include "serialize/index/MdbRawDataUnitCollection.h"
#include "serialize/index/MdbRawDataUnitGrp.h"
#include "serialize/index/MdbSpectrumCollection.h"
#include "serialize/index/MdbSpectrumDataset.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace serialize::index;

// Exercises the index objects without a database: makeRawUnit builds units from fixed values, and
// spectra, analyses and groups are added to them by hand. Tests add through the implementing
// classes, which classOf reaches, or through late-bound calls, and read back mostly late-bound.
// Failures are compared as numbers, where 0 from errorNumber means that nothing was thrown. The
// fixture makes one index per test and at the end compares the library's lock count, so a test
// must let go of its objects before its body ends. Links to foreign objects are watched through a
// client unit that counts its references.
int32_t errorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::Error& e) {
        com::takeErrorInfo();
        return e.number();
    }
    return 0;
}

// Asks the object for IDispatch and hands the result back as an owning pointer, so the caller
// needs no Release. A refused query goes through com::check and surfaces as an exception instead
// of a null pointer.
com::ComPtr<IDispatch> dispatchOf(IUnknown* object) {
    com::ComPtr<IDispatch> disp;
    com::check(object->QueryInterface(IDispatch::uuid, disp.putVoid()));
    return disp;
}

// Late-bound calls through the interface pointer as given (a group's raw unit interface calls
// the raw unit's members).
com::Variant get(IDispatch* object, const std::string& name, std::vector<com::Variant> args = {}) {
    return com::getProperty(object, name, args);
}

com::Variant call(IDispatch* object, const std::string& name, std::vector<com::Variant> args = {}) {
    return com::callMethod(object, name, args);
}

// The value goes through toString, so numbers come back as text too: the ID 50 compares equal to
// "50".
std::string memberText(IDispatch* object, const std::string& name) {
    return get(object, name).toString();
}

// Sets the name and the identifier and leaves the other fields at their defaults, for tests where
// these two are enough to tell spectra apart.
SpectrumValues named(const std::string& name, int32_t id = 0) {
    SpectrumValues values;
    values.SpectrumName = name;
    values.ID = id;
    return values;
}

// The ID, GroupID and date are deliberately nonzero, so a test can tell a value taken over from
// this unit from a field that was never set. The date's half is noon, as a DATE counts days and
// their fractions.
RawUnitValues sampleValues() {
    RawUnitValues values;
    values.Project = "P";
    values.Experiment = "E";
    values.comment = "first run";
    values.ID = 12;
    values.GroupID = 2;
    values.expDate = DATE(45000.5);
    return values;
}

// Every test leaves the library's lock count where it found it: all objects are gone.
class IndexObjectsTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone but before the members are destroyed, so the
    // index has to be released by hand for its locks to be off the count. EXPECT is used because
    // the fatal ASSERT macros return and cannot stand in a destructor.
    ~IndexObjectsTest() override {
        index = nullptr;
        EXPECT_EQ(serialize::mirlSerializeLock().count(), m_locksBefore) << "objects outlived";
    }

    // Must stay declared above the index: members are initialised in declaration order, and the
    // count has to be taken before newMdbIndex makes the first object.
    LONG m_locksBefore = serialize::mirlSerializeLock().count();
    com::ComPtr<_MdbIndex> index = newMdbIndex();
};

// Writes through the group, reads through its raw unit interface and through the inner unit that
// Impl hands out, and expects the same values at both ends.
TEST_F(IndexObjectsTest, GroupShowsItsInnerUnitThroughTheRawUnitInterface) {
    auto group = ScanObject<MdbRawDataUnitGrp>::createAlone();
    com::ComPtr<_MdbRawDataUnitGrp> grp(group.get());
    ASSERT_EQ(grp->put_ID(12), S_OK);
    ASSERT_EQ(grp->put_Project(com::Bstr("P").get()), S_OK);
    ASSERT_EQ(grp->put_Experiment(com::Bstr("E").get()), S_OK);
    ASSERT_EQ(grp->put_GroupID(2), S_OK);
    ASSERT_EQ(grp->put_expDate(DATE(45000.5)), S_OK);
    // The comment is put through the raw unit interface while the other values went in through the
    // group's own, so the comparison below covers both ways of writing.
    const auto asUnit = grp.query<_MdbRawDataUnit>();
    ASSERT_TRUE(asUnit);
    ASSERT_EQ(asUnit->put_comment(com::Bstr("run").get()), S_OK);
    // The inner unit does not answer for the group interface, so it is an object of its own. That
    // is why the test compares values between the two and not their identities.
    com::ComPtr<_MdbRawDataUnit> impl;
    ASSERT_EQ(grp->Impl(impl.put()), S_OK);
    EXPECT_FALSE(impl.query<_MdbRawDataUnitGrp>()) << "the inner unit is a plain raw unit";

    // Equal texts would also come out if both sides were empty; the two checks after the loop pin
    // down a real value and the date type.
    for (const char* name : {"ID", "Project", "Experiment", "comment", "GroupID", "expDate"})
        EXPECT_EQ(get(asUnit.get(), name).toString(), get(impl.get(), name).toString()) << name;
    EXPECT_EQ(memberText(impl.get(), "Project"), "P");
    EXPECT_EQ(get(impl.get(), "expDate").vt, VT_DATE);

    // Tag set on one is read from the other; both give the same collections.
    ASSERT_EQ(asUnit->put_Tag(com::Variant(LONG(7))), S_OK);
    EXPECT_EQ(get(impl.get(), "Tag").toLong(), 7);
    // The collections are compared by COM identity, because pointers to different interfaces of
    // one object need not be equal.
    for (const char* name : {"Spectra", "Children"})
        EXPECT_EQ(com::identity(get(asUnit.get(), name).pdispVal),
                  com::identity(get(impl.get(), name).pdispVal))
            << name;
    // The default interface is the group's own.
    EXPECT_EQ(
        com::dispIdOf(dispatchOf(static_cast<_MdbRawDataUnitGrp*>(group.get())).get(), "AddGroup"),
        1);
}

// Two separate reads have to give the same collection object, not just two empty ones: a client
// may keep the first pointer and still see what is added through a later one.
TEST_F(IndexObjectsTest, SpectraOfAFreshUnitAreEmptyAndTheSameOnEveryRead) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    com::ComPtr<_MdbSpectrumCollection> first, second;
    ASSERT_EQ(unit->get_Spectra(first.put()), S_OK);
    ASSERT_EQ(unit->get_Spectra(second.put()), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(get(first.get(), "Count").toLong(), 0);
    EXPECT_EQ(get(unit.get(), "Children").pdispVal != nullptr, true);
}

// Keys are compared without regard to letter case: spectra fall back to no key, analyses fail.
TEST_F(IndexObjectsTest, KeysThatDifferOnlyInCase) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    // The class behind the interface gives access to the C++ Add, which takes the values as one
    // struct and the key as a string. The pointer owns nothing; the unit above keeps the object.
    auto* raw = classOf<MdbRawDataUnit>(unit.get());
    MdbSpectrumCollection& spectra = raw->spectra();
    SpectrumValues values{"C 1s", 1, 12, 280.0, 10.0, 3, 101, "C"};
    MdbSpectrumDataset& first = spectra.Add(values, unit.get(), nullptr, "C 1s");
    values.ID = 2;
    // "c 1S" equals the taken key "C 1s" when case is ignored, so this spectrum goes in without a
    // key and no error is raised. It raises the size to 2, but the three spellings below lead to
    // the first spectrum.
    MdbSpectrumDataset& second = spectra.Add(values, unit.get(), nullptr, "c 1S");
    EXPECT_EQ(spectra.items().size(), 2u);
    for (const char* key : {"C 1s", "c 1S", "C 1S"})
        EXPECT_EQ(get(static_cast<_MdbSpectrumCollection*>(&spectra), "Item", {com::Variant(key)})
                      .pdispVal,
                  static_cast<IDispatch*>(static_cast<_MdbSpectrumDataset*>(&first)))
            << key;
    // Position is the way left to reach the keyless second spectrum.
    EXPECT_EQ(get(static_cast<_MdbSpectrumCollection*>(&spectra), "Item", {com::Variant(LONG(2))})
                  .pdispVal,
              static_cast<IDispatch*>(static_cast<_MdbSpectrumDataset*>(&second)));

    const auto children = get(unit.get(), "Children");
    // Passes the name twice, as the analysis's name and as its key, so two names that differ in
    // case collide as keys.
    const auto add = [&](const char* name) {
        return call(children.pdispVal, "Add",
                    {com::Variant("P"), com::Variant("E"), com::Variant(name),
                     com::Variant(static_cast<IDispatch*>(unit.get())), com::Variant(name)});
    };
    add("Fit A");
    // 457 is the error for a key already in use. Unlike the spectra, the analyses do not fall back
    // to an element without a key, so the count stays at 1.
    EXPECT_EQ(errorNumber([&] { add("FIT a"); }), 457);
    EXPECT_EQ(get(children.pdispVal, "Count").toLong(), 1) << "the second analysis is not added";
}

// A string argument is taken as a key and a number as a position from 1. An unknown key gives
// error 5, and a position outside the collection gives 9.
TEST_F(IndexObjectsTest, ItemAndRemoveRefuseKeysAndPositionsTheyDoNotHold) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    auto* raw = classOf<MdbRawDataUnit>(unit.get());
    for (const char* key : {"A", "B", "C"})
        raw->spectra().Add(named(key), unit.get(), nullptr, key);
    const auto spectra = get(unit.get(), "Spectra");

    struct Case {
        com::Variant argument;
        int32_t error;
    };
    // With three elements, positions 0, 4 and -1 are out of range. An empty Variant is treated
    // like an unknown key, "a" finds "A", and a double or a short serves as a position as well as
    // a long does.
    const Case cases[] = {
        {com::Variant("D"), 5},         {com::Variant(LONG(0)), 9}, {com::Variant(LONG(4)), 9},
        {com::Variant(LONG(-1)), 9},    {com::Variant(), 5},        {com::Variant("a"), 0},
        {com::Variant(double(3.0)), 0}, {com::Variant(SHORT(1)), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(errorNumber([&] { get(spectra.pdispVal, "Item", {c.argument}); }), c.error)
            << c.argument.toString();
        // Remove is tried with the failing arguments alone. One that succeeded would take an
        // element out and shift the positions that later cases rely on.
        if (c.error != 0) {
            EXPECT_EQ(errorNumber([&] { call(spectra.pdispVal, "Remove", {c.argument}); }),
                      c.error);
        }
    }
    EXPECT_EQ(get(spectra.pdispVal, "Count").toLong(), 3) << "failed removes removed nothing";

    // Remove by key and by position; the later elements move up and keep their keys.
    call(spectra.pdispVal, "Remove", {com::Variant("a")});
    // With A gone, B has moved from position 2 to 1 and C from 3 to 2.
    EXPECT_EQ(
        memberText(get(spectra.pdispVal, "Item", {com::Variant(LONG(1))}).pdispVal, "SpectrumName"),
        "B");
    EXPECT_EQ(
        memberText(get(spectra.pdispVal, "Item", {com::Variant("C")}).pdispVal, "SpectrumName"),
        "C");
    // Position 1 now means B. Afterwards C is the single element left, still found by its key in
    // lower case, while B's key is gone along with B.
    call(spectra.pdispVal, "Remove", {com::Variant(LONG(1))});
    EXPECT_EQ(
        memberText(get(spectra.pdispVal, "Item", {com::Variant("c")}).pdispVal, "SpectrumName"),
        "C");
    EXPECT_EQ(errorNumber([&] { get(spectra.pdispVal, "Item", {com::Variant("B")}); }), 5);
}

// The names are neither ascending nor descending and the spectra have no key, so "ZAM" can come
// from the order of insertion and not from a sort.
TEST_F(IndexObjectsTest, NewEnumWalksInInsertionOrder) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    auto* raw = classOf<MdbRawDataUnit>(unit.get());
    for (const char* name : {"Z", "A", "M"})
        raw->spectra().Add(named(name), unit.get(), nullptr, "");
    const auto spectra = get(unit.get(), "Spectra");
    // The enumerator arrives as a plain IUnknown and has to be asked for IEnumVARIANT, the way a
    // For Each loop in a client gets at it.
    const auto enumerator = com::invoke(spectra.pdispVal, DISPID_NEWENUM, DISPATCH_PROPERTYGET);
    com::ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(enumerator.punkVal->QueryInterface(IEnumVARIANT::uuid, e.putVoid()), S_OK);
    std::string order;
    com::Variant item;
    // Elements are fetched one at a time, which is the case where the pointer for the number
    // fetched may be null. The loop ends at the first result other than S_OK, such as the S_FALSE
    // at the end.
    while (e->Next(1, item.out(), nullptr) == S_OK)
        order += memberText(item.pdispVal, "SpectrumName");
    EXPECT_EQ(order, "ZAM");
    // Item is the default member.
    EXPECT_EQ(memberText(com::invoke(spectra.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET,
                                     std::vector<com::Variant>{com::Variant(LONG(3))})
                             .pdispVal,
                         "SpectrumName"),
              "M");
}

// The parent unit has ID 12, GroupID 2 and a date, yet the new analysis shows zeros for all three:
// Add takes nothing over from the parent beyond the link itself.
TEST_F(IndexObjectsTest, AnAnalysisMadeByAddHasNoKeyDateOrGroupYet) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    const auto children = get(unit.get(), "Children");
    const auto analysis =
        call(children.pdispVal, "Add",
             {com::Variant("P"), com::Variant("E"), com::Variant("Fit"),
              com::Variant(static_cast<IDispatch*>(unit.get()))}); // sKey left out
    EXPECT_EQ(get(analysis.pdispVal, "ID").toLong(), 0);
    EXPECT_EQ(get(analysis.pdispVal, "GroupID").toLong(), 0);
    EXPECT_EQ(get(analysis.pdispVal, "expDate").toDouble(), 0.0);
    EXPECT_EQ(memberText(analysis.pdispVal, "DocName"), "Fit");
    EXPECT_EQ(com::identity(get(analysis.pdispVal, "Parent").pdispVal), com::identity(unit.get()));
    EXPECT_EQ(get(get(analysis.pdispVal, "Spectra").pdispVal, "Count").toLong(), 0);
    // Without a key the analysis is found by position only.
    EXPECT_EQ(errorNumber([&] { get(children.pdispVal, "Item", {com::Variant("Fit")}); }), 5);
}

// For a plain value, changing the Variant that was read must not reach the stored one. For an
// object, the read has to lead back to the very object that was assigned.
TEST_F(IndexObjectsTest, TagHoldsACopyOfAValueAndTheObjectItself) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    const auto disp = dispatchOf(unit.get());
    com::putProperty(disp.get(), "Tag", com::Variant(LONG(41)));
    com::Variant read = get(unit.get(), "Tag");
    // Overwrites the number inside the copy that was read; the next read still gives 41.
    read.lVal = 0;
    EXPECT_EQ(get(unit.get(), "Tag").toLong(), 41) << "a read hands out a copy";

    const auto other = newMdbIndex();
    ASSERT_EQ(unit->putref_Tag(com::Variant(static_cast<IDispatch*>(other.get()))), S_OK);
    EXPECT_EQ(com::identity(get(unit.get(), "Tag").pdispVal), com::identity(other.get()));
}

// parentIndexOf and setRawUnitValues work on the class behind the interface, so an object that
// merely offers the raw unit interface is not enough for them.
TEST_F(IndexObjectsTest, ParentIndexBelongsToPlainRawUnitsOnly) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    EXPECT_EQ(com::identity(parentIndexOf(unit.get()).get()), com::identity(index.get()));
    // A unit made without an index is still a valid argument: the answer is a null pointer and not
    // an error.
    EXPECT_FALSE(parentIndexOf(makeRawUnit(sampleValues(), nullptr).get()));

    auto group = ScanObject<MdbRawDataUnitGrp>::createAlone();
    com::ComPtr<_MdbSpectrumCollection> spectra;
    ASSERT_EQ(unit->get_Spectra(spectra.put()), S_OK);
    struct Case {
        IUnknown* object;
        int32_t error;
    };
    // The group offers the raw unit interface but is not the plain class, which gives 97. A
    // spectrum collection and a null pointer are no raw unit at all and give 13, a type mismatch.
    const Case cases[] = {
        {static_cast<_MdbRawDataUnit*>(group.get()), 97}, {spectra.get(), 13}, {nullptr, 13}};
    for (const auto& c : cases) {
        EXPECT_EQ(errorNumber([&] { parentIndexOf(c.object); }), c.error);
        EXPECT_EQ(errorNumber([&] { setRawUnitValues(c.object, sampleValues()); }), c.error);
    }
    // Reading a group's values goes through its interface.
    com::ComPtr<_MdbRawDataUnitGrp>(group.get())->put_ID(5);
    // This one accepts a group, since it reads the values through the interface; the ID just put
    // is what comes back.
    EXPECT_EQ(rawUnitValuesOf(static_cast<_MdbRawDataUnit*>(group.get())).ID, 5);
    // The library-internal members are not reachable late-bound.
    EXPECT_THROW(com::dispIdOf(dispatchOf(unit.get()).get(), "ParentIndex"), com::Error);
    // Asking for the name of an internal member has to throw, so late-bound clients cannot find
    // out that it exists. The same is checked for the collection of groups as for the unit.
    const auto groups = dispatchOf(static_cast<_MdbRawDataUnitCollection*>(&group->groups()));
    EXPECT_THROW(com::dispIdOf(groups.get(), "AddExisting"), com::Error);
}

// An object held after everything else was let go still reaches its parents and index.
TEST_F(IndexObjectsTest, AnyHeldObjectKeepsItsParentsAndIndexAlive) {
    // Declared outside the block so that the spectrum outlives the unit. The analysis in the block
    // is a reference that counts nothing.
    com::ComPtr<_MdbSpectrumDataset> spectrum;
    {
        const auto unit = makeRawUnit(sampleValues(), index.get());
        auto* raw = classOf<MdbRawDataUnit>(unit.get());
        MdbDatesetUnit& analysis = raw->children().Add("P", "E", "Fit", unit.get(), "Fit");
        spectrum = &analysis.spectra().Add(named("O 1s", 9), unit.get(), &analysis, "");
    }
    // From here the spectrum is the one object the test still holds. The steps below climb from it
    // to the analysis, then to the raw unit and at last to the index.
    index = nullptr;
    com::ComPtr<_MdbDatesetUnit> analysis;
    ASSERT_EQ(spectrum->get_ParentDataUnit(analysis.put()), S_OK);
    com::ComPtr<_MdbRawDataUnit> unit;
    ASSERT_EQ(analysis->get_Parent(unit.put()), S_OK);
    const auto parent = parentIndexOf(unit.get());
    ASSERT_TRUE(parent);
    // The index never scanned a file, so its name is empty; reading it shows that the object still
    // answers.
    EXPECT_EQ(memberText(parent.get(), "FileName"), "");
}

// Links between objects of two indexes make them one lifetime; links to other objects count.
TEST_F(IndexObjectsTest, LinksAcrossIndexesKeepBothAlive) {
    // The second index is a temporary, so after this statement the test reaches it through its
    // unit alone.
    auto unitOfOther = makeRawUnit(sampleValues(), newMdbIndex().get());
    const auto unit = makeRawUnit(sampleValues(), index.get());
    const auto children = get(unit.get(), "Children");
    // The analysis goes into a unit of the first index but has a unit of the second as its parent,
    // and this link ties the two lifetimes together.
    const auto analysis = call(children.pdispVal, "Add",
                               {com::Variant("P"), com::Variant("E"), com::Variant("Fit"),
                                com::Variant(static_cast<IDispatch*>(unitOfOther.get()))});
    // Notes the address before the unit is let go. The pointer holds no reference and serves for
    // the comparison below, not for calls.
    const IUnknown* otherIdentity = com::identity(unitOfOther.get()).get();
    unitOfOther = nullptr;
    // The other index's unit is still there through the analysis.
    const auto parent = get(analysis.pdispVal, "Parent");
    EXPECT_EQ(com::identity(parent.pdispVal).get(), otherIdentity);
    EXPECT_TRUE(parentIndexOf(parent.pdispVal));
}

// Objects of a lifetime share its room; joined lifetimes keep the room of both until all their
// objects go.
TEST_F(IndexObjectsTest, ManyObjectsOfJoinedIndexesStayReadableUntilTheyGoTogether) {
    constexpr int count = 3000;
    // Both trees are filled in turn and joined afterwards, so the join meets two lifetimes that
    // already hold thousands of objects.
    auto other = newMdbIndex();
    auto otherUnit = makeRawUnit(sampleValues(), other.get());
    const auto unit = makeRawUnit(sampleValues(), index.get());
    com::ComPtr<_MdbSpectrumDataset> lastOfOther;
    for (int i = 0; i < count; ++i) {
        classOf<MdbRawDataUnit>(unit.get())
            ->spectra()
            .Add(named("A " + std::to_string(i), i), unit.get(), nullptr, "");
        // Each turn replaces the one before, so after the loop the pointer holds "B 2999".
        lastOfOther = &classOf<MdbRawDataUnit>(otherUnit.get())
                           ->spectra()
                           .Add(named("B " + std::to_string(i), i), otherUnit.get(), nullptr, "");
    }
    // The analysis sits in the first unit with the other unit as its parent, which joins the two
    // lifetimes. Without this link they would end separately.
    classOf<MdbRawDataUnit>(unit.get())->children().Add("P", "E", "Fit", otherUnit.get(), "Fit");
    other = nullptr;
    otherUnit = nullptr;
    // get_SpectrumName hands out a string that belongs to the caller, hence the SysFreeString
    // after the comparison.
    BSTR name = nullptr;
    ASSERT_EQ(lastOfOther->get_SpectrumName(&name), S_OK);
    EXPECT_EQ(com::toUtf8(name), "B " + std::to_string(count - 1));
    SysFreeString(name);
    const auto spectra = get(unit.get(), "Spectra");
    EXPECT_EQ(get(spectra.pdispVal, "Count").toLong(), count);
    const auto first = get(spectra.pdispVal, "Item", {com::Variant(LONG(1))});
    EXPECT_EQ(memberText(first.pdispVal, "SpectrumName"), "A 0");
    // Lets go of the last pointer into the other tree while the first is still held. Whether the
    // objects of both are gone in the end shows in the fixture's lock count.
    lastOfOther = nullptr;
}

TEST_F(IndexObjectsTest, ATagReferenceIsLetGoWithItsTree) {
    // Counted while the fixture's own index is alive, so equality at the end means that the two
    // objects made in the block are gone.
    const LONG before = serialize::mirlSerializeLock().count();
    {
        const auto other = newMdbIndex();
        // Without an index the unit is a tree by itself and ends with this pointer. If it kept the
        // object in its Tag, the other index would stay alive and the count would remain raised.
        const auto unit = makeRawUnit(sampleValues(), nullptr);
        ASSERT_EQ(unit->putref_Tag(com::Variant(static_cast<IDispatch*>(other.get()))), S_OK);
    }
    EXPECT_EQ(serialize::mirlSerializeLock().count(), before);
}

} // namespace

namespace {

// A raw unit of the client's own making: counts its own references.
class ClientRawUnit : public com::ObjectRoot, public com::DispatchImpl<_MdbRawDataUnit> {
public:
    using Interfaces = com::InterfaceList<_MdbRawDataUnit>;
    // A lock apart from the library's, so the count that the fixture compares does not depend on
    // the client's object.
    static com::ModuleLock& moduleLock() {
        static com::ModuleLock lock;
        return lock;
    }

    // The members refuse uniformly: the tests look at this object's identity and reference count,
    // and linking to it must work without reading values from it.
    HRESULT get_GroupID(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Spectra(_MdbSpectrumCollection**) override { return E_NOTIMPL; }
    HRESULT get_Children(_MdbDatasetUnitCollection**) override { return E_NOTIMPL; }
    HRESULT get_ID(LONG*) override { return E_NOTIMPL; }
    HRESULT get_expDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_Experiment(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Project(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Tag(VARIANT*) override { return E_NOTIMPL; }
    HRESULT put_Tag(VARIANT) override { return E_NOTIMPL; }
    HRESULT putref_Tag(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_comment(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_comment(BSTR) override { return E_NOTIMPL; }
};

using ClientUnit = com::ComObject<ClientRawUnit>;

com::ComPtr<ClientUnit> newClientUnit() {
    return com::ComPtr<ClientUnit>(new ClientUnit);
}

} // namespace

// A link to the client's own object is a counted reference: one per link, kept while the tree
// lives, let go with it; the link hands out the client's object itself.
TEST_F(IndexObjectsTest, ALinkToAClientsObjectCountsItUntilTheTreeGoes) {
    const auto client = newClientUnit();
    // The starting count is measured instead of assumed, so the checks below speak of references
    // added by links and not of absolute numbers.
    const LONG alone = client->m_dwRef;
    {
        const auto unit = makeRawUnit(sampleValues(), index.get());
        auto* raw = classOf<MdbRawDataUnit>(unit.get());
        MdbDatesetUnit& analysis = raw->children().Add("P", "E", "Fit", client.get(), "Fit");
        EXPECT_EQ(client->m_dwRef, alone + 1) << "the analysis's parent";
        MdbSpectrumDataset& spectrum =
            analysis.spectra().Add(named("O 1s", 9), client.get(), &analysis, "");
        // The spectrum has two links, but the one to the analysis is between objects of the tree
        // and leaves the client's count alone.
        EXPECT_EQ(client->m_dwRef, alone + 2) << "and the spectrum's raw unit";

        com::ComPtr<_MdbRawDataUnit> parent;
        ASSERT_EQ(spectrum.get_ParentRawDataUnit(parent.put()), S_OK);
        EXPECT_EQ(parent.get(), static_cast<_MdbRawDataUnit*>(client.get()));
        // The pointer just read holds a reference of its own, which has to go before the counts
        // below are compared.
        parent = nullptr;

        // Linking the same object again keeps one reference; a link moved to an index object
        // lets the client's go and counts nothing.
        spectrum.SetParentRawDataUnit(static_cast<_MdbRawDataUnit*>(client.get()));
        EXPECT_EQ(client->m_dwRef, alone + 2);
        // Moving the link to a unit of the index drops the client from two added references to
        // one; the one left belongs to the analysis.
        spectrum.SetParentRawDataUnit(unit.get());
        EXPECT_EQ(client->m_dwRef, alone + 1);
        EXPECT_EQ(spectrum.ParentRawDataUnit(), unit.get());
        spectrum.SetParentRawDataUnit(static_cast<_MdbRawDataUnit*>(client.get()));
        spectrum.SetParentRawDataUnit(static_cast<_MdbRawDataUnit*>(nullptr));
        EXPECT_EQ(client->m_dwRef, alone + 1);
        EXPECT_EQ(spectrum.ParentRawDataUnit(), nullptr);
        // Puts the second reference back, so that the end of the tree has two links to let go of.
        spectrum.SetParentRawDataUnit(static_cast<_MdbRawDataUnit*>(client.get()));
        EXPECT_EQ(client->m_dwRef, alone + 2);
    }
    // The local unit pointer is gone, yet both links still stand: a unit made with an index lives
    // as long as that index does.
    EXPECT_EQ(client->m_dwRef, alone + 2) << "the index holds the tree";
    index = nullptr;
    EXPECT_EQ(client->m_dwRef, alone) << "let go with the tree";
}

// Through the automation interface: the spectrum added with the client's unit as its raw unit
// answers that unit, and a collection's element found again after others is the one added.
TEST_F(IndexObjectsTest, ASpectrumAddedWithAClientsUnitAnswersIt) {
    const auto client = newClientUnit();
    const LONG alone = client->m_dwRef;
    {
        const auto unit = makeRawUnit(sampleValues(), index.get());
        const auto spectra = get(unit.get(), "Spectra");
        com::ComPtr<_MdbSpectrumCollection> collection;
        ASSERT_EQ(
            spectra.pdispVal->QueryInterface(_MdbSpectrumCollection::uuid, collection.putVoid()),
            S_OK);
        // One spectrum of the sixty, the one with i = 50, gets the client's unit. The others link
        // to the index's own unit, so the client's count rises by one and not by sixty.
        for (int i = 0; i < 60; ++i) {
            com::ComPtr<_MdbSpectrumDataset> added;
            const com::Bstr name("S " + std::to_string(i));
            ASSERT_EQ(
                collection->Add(name.get(), i, 0, 0.0, 0.0, 0, 0, name.get(),
                                i == 50 ? static_cast<_MdbRawDataUnit*>(client.get()) : unit.get(),
                                nullptr, name.get(), added.put()),
                S_OK);
        }
        EXPECT_EQ(client->m_dwRef, alone + 1);
        const auto fiftieth = get(spectra.pdispVal, "Item", {com::Variant("s 50")});
        EXPECT_EQ(com::identity(get(fiftieth.pdispVal, "ParentRawDataUnit").pdispVal),
                  com::identity(client.get()));
        // Counting starts at 0 for the names and at 1 for the positions, so "S 50" sits at
        // position 51.
        EXPECT_EQ(memberText(get(spectra.pdispVal, "Item", {com::Variant(LONG(51))}).pdispVal,
                             "SpectrumName"),
                  "S 50");
        // Taking out "S 10" moves "S 50" from position 51 to 50. The key has to lead to the same
        // spectrum after the shift.
        call(spectra.pdispVal, "Remove", {com::Variant("S 10")});
        EXPECT_EQ(memberText(get(spectra.pdispVal, "Item", {com::Variant("s 50")}).pdispVal, "ID"),
                  "50");
        EXPECT_EQ(get(spectra.pdispVal, "Count").toLong(), 59);
    }
    index = nullptr;
    EXPECT_EQ(client->m_dwRef, alone);
}

// Collections of many keyed elements (beyond the few looked at in turn) find the same elements:
// keys of any case, taken keys, removals by key and by position, unkeyed elements among them.
TEST_F(IndexObjectsTest, ManyKeysAreFoundAfterAddsAndRemovals) {
    // The sizes lie close together in places to catch mistakes at the point where the collection
    // changes its way of searching.
    for (const int count : {15, 16, 17, 24, 25, 100}) {
        const auto unit = makeRawUnit(sampleValues(), index.get());
        MdbSpectrumCollection& spectra = classOf<MdbRawDataUnit>(unit.get())->spectra();
        if (count == 100)
            spectra.reserveMore(40);
        // A model of the collection kept beside it: the spectrum with ID ids[p] is expected at
        // position p + 1, and each removal below is repeated here.
        std::vector<int> ids; // in the collection's order
        for (int i = 0; i < count; ++i) {
            // Every fifth without a key; the seventh takes the second's key and goes without one.
            const std::string key = i % 5 == 4 ? "" : i == 7 ? "key 1" : "Key " + std::to_string(i);
            spectra.Add(named("S " + std::to_string(i), i), unit.get(), nullptr, key);
            ids.push_back(i);
        }
        const auto collection = get(unit.get(), "Spectra");
        const auto idOf = [&](const com::Variant& name) {
            return get(get(collection.pdispVal, "Item", {name}).pdispVal, "ID").toLong();
        };
        // Compares the count, each position and each key still held with the model. The ASSERT
        // leaves this lambda alone, so the steps after a failed check still run.
        const auto check = [&](const std::string& when) {
            ASSERT_EQ(get(collection.pdispVal, "Count").toLong(), LONG(ids.size())) << when;
            for (std::size_t p = 0; p < ids.size(); ++p) {
                const int i = ids[p];
                EXPECT_EQ(idOf(com::Variant(LONG(p + 1))), i) << when;
                if (i % 5 != 4 && i != 7) {
                    EXPECT_EQ(idOf(com::Variant("KEY " + std::to_string(i))), i) << when;
                }
            }
            // The spectrum with i = 7 asked for "key 1", which was taken, and so has no key. "Key
            // 7" was never given to anything.
            EXPECT_EQ(errorNumber([&] { idOf(com::Variant("Key 7")); }), 5) << when;
        };
        check("added, " + std::to_string(count));
        // By key, by position, the first and the last.
        call(collection.pdispVal, "Remove", {com::Variant("key 3")});
        // Nothing has been removed yet, so the spectrum with key 3 is still at index 3.
        ids.erase(ids.begin() + 3);
        call(collection.pdispVal, "Remove", {com::Variant(LONG(1))});
        ids.erase(ids.begin());
        // The last spectrum is keyless for some sizes and keyed for others: of 15 it is ID 14,
        // without a key, and of 16 it is ID 15, with "Key 15".
        call(collection.pdispVal, "Remove", {com::Variant(LONG(ids.size()))});
        ids.pop_back();
        check("removed, " + std::to_string(count));
        EXPECT_EQ(errorNumber([&] { idOf(com::Variant("key 3")); }), 5);
        EXPECT_EQ(errorNumber([&] { idOf(com::Variant("key 0")); }), 5);
        // A removed key is free again.
        spectra.Add(named("again", 1000), unit.get(), nullptr, "KEY 3");
        // Finds the new spectrum with ID 1000, so no trace of the removed ID 3 is left under this
        // key.
        EXPECT_EQ(idOf(com::Variant("key 3")), 1000);
    }

    // A taken key refuses the element (the analyses' collection) however many it holds.
    const auto unit = makeRawUnit(sampleValues(), index.get());
    const auto children = get(unit.get(), "Children");
    const auto add = [&](const std::string& name) {
        return call(children.pdispVal, "Add",
                    {com::Variant("P"), com::Variant("E"), com::Variant(name),
                     com::Variant(static_cast<IDispatch*>(unit.get())), com::Variant(name)});
    };
    for (int i = 0; i < 40; ++i)
        add("Fit " + std::to_string(i));
    // "FIT 33" collides with "Fit 33" among forty keys, and the refusal must leave the collection
    // and its later keys intact.
    EXPECT_EQ(errorNumber([&] { add("FIT 33"); }), 457);
    EXPECT_EQ(get(children.pdispVal, "Count").toLong(), 40);
    EXPECT_EQ(
        memberText(get(children.pdispVal, "Item", {com::Variant("fit 39")}).pdispVal, "DocName"),
        "Fit 39");
}

// The index's maps by identifier, across the sizes where their table grows: each identifier
// finds its first element, a taken one refuses the next (457 from add), order is kept.
TEST_F(IndexObjectsTest, MapsByIdentifierFindTheFirstElementOfEach) {
    const auto unit = makeRawUnit(sampleValues(), index.get());
    auto* raw = classOf<MdbRawDataUnit>(unit.get());
    for (const int count : {1, 11, 12, 13, 24, 25, 100, 1000}) {
        IdMap<_MdbSpectrumDataset> map;
        // One size gets its room in advance and the others grow as they are filled, so both ways
        // are covered.
        if (count == 100)
            map.reserve(count);
        std::vector<MdbSpectrumDataset*> added;
        for (int i = 0; i < count; ++i) {
            // Identifiers spread and negative ones among them.
            const int32_t id = i % 3 == 0 ? -i * 7919 : i * 65536;
            MdbSpectrumDataset& spectrum =
                raw->spectra().Add(named("S", id), unit.get(), nullptr, "");
            EXPECT_TRUE(map.addIfAbsent(*raw, &spectrum, id));
            added.push_back(&spectrum);
        }
        MdbSpectrumDataset& again = raw->spectra().Add(named("again"), unit.get(), nullptr, "");
        // The map goes by the identifier passed in and not by the object's own, so one spare
        // spectrum can be offered under the last and the first identifier. addIfAbsent answers
        // false where add throws.
        EXPECT_FALSE(map.addIfAbsent(*raw, &again, added.back()->values().ID));
        EXPECT_EQ(errorNumber([&] { map.add(*raw, &again, added.front()->values().ID); }), 457);
        ASSERT_EQ(map.size(), added.size()) << count;
        for (std::size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(map.at(i), added[i]);
            EXPECT_EQ(map.find(added[i]->values().ID), added[i]) << count << " " << i;
        }
        // The identifiers are zero, negative or multiples of 65536, so 1 is not among them. The
        // next line asks for the multiple just past the last one that could have been added.
        EXPECT_EQ(map.find(1), nullptr);
        EXPECT_EQ(map.find(count * 65536), nullptr);
    }
}
