/*
 * Checks the peak descriptor, a record of one peak's numbers behind a COM interface, and the
 * collection that holds such descriptors. Values go in through setters that take doubles and come
 * back through getters, some of which cut them to whole numbers; where that hides the stored
 * value, the tests read the implementation's record directly. The collection shares its
 * descriptors by reference, allows duplicates, and is walked live by its enumerator. The remaining
 * tests cover filling the collection from search results and creating the objects through their
 * class factories.
 */
#include "DataRed/PeakDescriptorCollectionImpl.h"
#include "DataRed/PeakDescriptorImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Error.h"
#include "platform/com/Server.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>
#include <vector>

namespace mirl::testing {
namespace {

com::ComPtr<IPeakDescriptor> createDescriptor() {
    com::ComPtr<IPeakDescriptor> descriptor;
    // Null stands for no outer object, so the descriptor is created on its own and not as part of
    // another.
    com::check(com::createAggregatable<TPeakDescriptorImpl>(nullptr, IPeakDescriptor::uuid,
                                                            descriptor.putVoid()));
    return descriptor;
}

com::ComPtr<IPeakDescriptorCollection> createCollection() {
    com::ComPtr<IPeakDescriptorCollection> collection;
    com::check(createPeakDescriptorCollection(collection.put()));
    return collection;
}

LONG descriptorCount(IPeakDescriptorCollection* collection) {
    // Starts at -1 so that a call that sets nothing cannot pass for an empty collection.
    LONG count = -1;
    collection->get_Count(&count);
    return count;
}

double meanOf(IPeakDescriptor* descriptor) {
    // A failed read gives 0, the same as a new descriptor, so tests that need to tell the two
    // apart set a mean other than 0.
    double mean = 0;
    descriptor->get_Mean(&mean);
    return mean;
}

// A late-bound client's view of the next entry of an enumerator: its Mean, or none at the end.
bool nextMean(IEnumVARIANT* enumerator, double* mean) {
    com::Variant v;
    ULONG fetched = 0;
    // S_FALSE and errors alike end the walk, and the caller's mean is left as it was.
    if (enumerator->Next(1, &v, &fetched) != S_OK)
        return false;
    // The entry must be an IDispatch pointer, because pdispVal is read next.
    EXPECT_EQ(v.vt, VT_DISPATCH);
    com::ComPtr<IPeakDescriptor> descriptor;
    v.pdispVal->QueryInterface(IPeakDescriptor::uuid, descriptor.putVoid());
    *mean = meanOf(descriptor.get());
    return true;
}

class PeakDescriptorTest : public ServerTest {};

TEST_F(PeakDescriptorTest, NewDescriptorReadsZeroEverywhere) {
    auto d = createDescriptor();
    double value = 1;
    LONG whole = 1;
    // These four getters share one signature, double*, which lets them stand in one list; the
    // LONG* getters need the second loop.
    for (auto get : {&IPeakDescriptor::get_Mean, &IPeakDescriptor::get_Fwhm,
                     &IPeakDescriptor::get_Background, &IPeakDescriptor::get_Area}) {
        // Set to something other than zero before each call, so that a zero can only have come
        // from the getter.
        value = 1;
        EXPECT_EQ((d.get()->*get)(&value), S_OK);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ((d.get()->*get)(nullptr), E_POINTER);
    }
    for (auto get : {&IPeakDescriptor::get_Height, &IPeakDescriptor::get_LowIndex,
                     &IPeakDescriptor::get_MidIndex, &IPeakDescriptor::get_HighIndex,
                     &IPeakDescriptor::get_IndexofMaximum, &IPeakDescriptor::get_BackgroundType}) {
        whole = 1;
        EXPECT_EQ((d.get()->*get)(&whole), S_OK);
        EXPECT_EQ(whole, 0);
        EXPECT_EQ((d.get()->*get)(nullptr), E_POINTER);
    }
    // Preset to true for the same reason: the false must be written by the getter.
    VARIANT_BOOL multiplet = VARIANT_TRUE;
    EXPECT_EQ(d->get_IsMultiplet(&multiplet), S_OK);
    EXPECT_EQ(multiplet, VARIANT_FALSE);
    EXPECT_EQ(d->get_IsMultiplet(nullptr), E_POINTER);
}

TEST_F(PeakDescriptorTest, WholeNumberMembersTruncateTowardZero) {
    using Put = HRESULT (IPeakDescriptor::*)(double);
    using Get = HRESULT (IPeakDescriptor::*)(LONG*);
    struct Case {
        const char* name;
        Put put;
        Get get;
        double value;
        LONG expected;
    };
    // The fraction is dropped, not rounded down: -12.9 reads as -12 and -0.5 as 0. A value too
    // large for a LONG stops at the upper limit, so 1e12 reads as 2147483647 and does not wrap.
    const Case cases[] = {
        {"Height", &IPeakDescriptor::put_Height, &IPeakDescriptor::get_Height, 12.9, 12},
        {"Height", &IPeakDescriptor::put_Height, &IPeakDescriptor::get_Height, -12.9, -12},
        {"LowIndex", &IPeakDescriptor::put_LowIndex, &IPeakDescriptor::get_LowIndex, 7.99, 7},
        {"MidIndex", &IPeakDescriptor::put_MidIndex, &IPeakDescriptor::get_MidIndex, -0.5, 0},
        {"HighIndex", &IPeakDescriptor::put_HighIndex, &IPeakDescriptor::get_HighIndex, 3.0, 3},
        {"IndexofMaximum", &IPeakDescriptor::put_IndexofMaximum,
         &IPeakDescriptor::get_IndexofMaximum, 250.7, 250},
        {"BackgroundType", &IPeakDescriptor::put_BackgroundType,
         &IPeakDescriptor::get_BackgroundType, 2.2, 2},
        {"LowIndex beyond range", &IPeakDescriptor::put_LowIndex, &IPeakDescriptor::get_LowIndex,
         1e12, 2147483647},
    };
    for (const auto& c : cases) {
        // A new descriptor for each case, so that no value set by an earlier one can be read back.
        auto d = createDescriptor();
        EXPECT_EQ((d.get()->*c.put)(c.value), S_OK) << c.name;
        LONG read = 0;
        EXPECT_EQ((d.get()->*c.get)(&read), S_OK) << c.name;
        EXPECT_EQ(read, c.expected) << c.name << " " << c.value;
    }
}

TEST_F(PeakDescriptorTest, HeightKeepsItsFractionForAssign) {
    auto source = createDescriptor();
    source->put_Height(12.9);
    auto target = createDescriptor();
    ASSERT_EQ(target->Assign(source.get()), S_OK);
    // get_Height would show only 12. The fraction is visible in the implementation's record, so
    // the test goes past the interface.
    auto* impl = dynamic_cast<TPeakDescriptorImpl*>(target.get());
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->record().Height, 12.9);
}

TEST_F(PeakDescriptorTest, IsMultipletIsTrueForAnyValueButZero) {
    struct Case {
        double value;
        VARIANT_BOOL expected;
    };
    // The 0.5 matters: cut to a whole number like the index members it would become 0 and read as
    // false.
    const Case cases[] = {{0.5, VARIANT_TRUE}, {-1.0, VARIANT_TRUE}, {0.0, VARIANT_FALSE}};
    for (const auto& c : cases) {
        auto d = createDescriptor();
        d->put_IsMultiplet(c.value);
        VARIANT_BOOL read = VARIANT_FALSE;
        d->get_IsMultiplet(&read);
        EXPECT_EQ(read, c.expected) << c.value;
    }
}

TEST_F(PeakDescriptorTest, AssignCopiesAllFieldsFromAnotherDescriptor) {
    // The four index values differ from one another, so a copy that mixes up two of them fails.
    // Their order, 40 down to 20, is not checked by the setters or by Assign.
    auto source = createDescriptor();
    source->put_Mean(284.6);
    source->put_Fwhm(1.2);
    source->put_Height(1000);
    source->put_Background(50);
    source->put_Area(3000);
    source->put_LowIndex(40);
    source->put_MidIndex(30);
    source->put_HighIndex(20);
    source->put_IndexofMaximum(31);
    source->put_BackgroundType(2);
    source->put_IsMultiplet(1.0);
    auto target = createDescriptor();
    ASSERT_EQ(target->Assign(source.get()), S_OK);
    // References into the two objects, not copies, so source and target must stay alive while they
    // are read.
    const auto& a = dynamic_cast<TPeakDescriptorImpl*>(source.get())->record();
    const auto& b = dynamic_cast<TPeakDescriptorImpl*>(target.get())->record();
    EXPECT_EQ(b.Mean, a.Mean);
    EXPECT_EQ(b.Fwhm, a.Fwhm);
    EXPECT_EQ(b.Height, a.Height);
    EXPECT_EQ(b.Background, a.Background);
    EXPECT_EQ(b.Area, a.Area);
    EXPECT_EQ(b.LowIndex, 40);
    EXPECT_EQ(b.MidIndex, 30);
    EXPECT_EQ(b.HighIndex, 20);
    EXPECT_EQ(b.IndexofMaximum, 31);
    EXPECT_EQ(b.BackgroundType, 2);
    EXPECT_TRUE(b.IsMultiplet);

    // An empty argument succeeds and changes nothing.
    EXPECT_EQ(target->Assign(nullptr), S_OK);
    EXPECT_EQ(meanOf(target.get()), 284.6);
}

// Another implementation of the interface: only its QueryInterface is ever called by Assign.
class ForeignDescriptor final : public com::DispatchImpl<IPeakDescriptor> {
public:
    // Refuses each interface, even its own, so Assign has no way to reach a record behind it.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, because the object lives on the stack and must never be deleted by a release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // The property methods and Assign exist only to make the class instantiable.
    HRESULT get_Mean(double*) override { return E_NOTIMPL; }
    HRESULT put_Mean(double) override { return E_NOTIMPL; }
    HRESULT get_Fwhm(double*) override { return E_NOTIMPL; }
    HRESULT put_Fwhm(double) override { return E_NOTIMPL; }
    HRESULT get_Height(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Height(double) override { return E_NOTIMPL; }
    HRESULT get_Background(double*) override { return E_NOTIMPL; }
    HRESULT put_Background(double) override { return E_NOTIMPL; }
    HRESULT get_Area(double*) override { return E_NOTIMPL; }
    HRESULT put_Area(double) override { return E_NOTIMPL; }
    HRESULT get_LowIndex(LONG*) override { return E_NOTIMPL; }
    HRESULT put_LowIndex(double) override { return E_NOTIMPL; }
    HRESULT get_MidIndex(LONG*) override { return E_NOTIMPL; }
    HRESULT put_MidIndex(double) override { return E_NOTIMPL; }
    HRESULT get_HighIndex(LONG*) override { return E_NOTIMPL; }
    HRESULT put_HighIndex(double) override { return E_NOTIMPL; }
    HRESULT get_IndexofMaximum(LONG*) override { return E_NOTIMPL; }
    HRESULT put_IndexofMaximum(double) override { return E_NOTIMPL; }
    HRESULT get_BackgroundType(LONG*) override { return E_NOTIMPL; }
    HRESULT put_BackgroundType(double) override { return E_NOTIMPL; }
    HRESULT get_IsMultiplet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_IsMultiplet(double) override { return E_NOTIMPL; }
    HRESULT Assign(IPeakDescriptor*) override { return E_NOTIMPL; }
};

TEST_F(PeakDescriptorTest, AssignRefusesAnotherImplementation) {
    auto target = createDescriptor();
    // A value other than the default, so that the check after the refusal can show that the target
    // kept it.
    target->put_Mean(1.5);
    ForeignDescriptor foreign;
    EXPECT_EQ(target->Assign(&foreign), E_INVALIDARG);
    EXPECT_EQ(meanOf(target.get()), 1.5);
}

TEST_F(PeakDescriptorTest, AggregatedDescriptorStillAssigns) {
    com::ComPtr<IUnknown> outer;
    com::check(
        com::createAggregatable<TPeakDescriptorImpl>(nullptr, IUnknown::uuid, outer.putVoid()));
    auto source = createDescriptor();
    source->put_Mean(7.25);
    // The target was created by asking for IUnknown, the one interface that COM allows when an
    // object is made for aggregation. IPeakDescriptor is asked for afterwards, and Assign must
    // find the same record through this pointer.
    auto target = outer.query<IPeakDescriptor>();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Assign(source.get()), S_OK);
    EXPECT_EQ(meanOf(target.get()), 7.25);
}

TEST_F(PeakDescriptorTest, CollectionItemFindsEntriesByOneBasedPosition) {
    auto collection = createCollection();
    auto first = createDescriptor();
    auto second = createDescriptor();
    collection->Add(first.get());
    collection->Add(second.get());
    struct Case {
        com::Variant index;
        HRESULT expected;
        IPeakDescriptor* item;
    };
    // Positions count from 1 and lower ones give the first entry. The string "2" is converted to a
    // number and works as position 2. Position 3 of 2 is E_INVALIDARG, while text that is no
    // number raises an error with a description. Keep that case last, since its description is
    // read after the loop.
    const Case cases[] = {
        {com::Variant(LONG(1)), S_OK, first.get()},
        {com::Variant(LONG(2)), S_OK, second.get()},
        {com::Variant(LONG(0)), S_OK, first.get()},
        {com::Variant(LONG(-1)), S_OK, first.get()},
        {com::Variant("2"), S_OK, second.get()},
        {com::Variant(LONG(3)), E_INVALIDARG, nullptr},
        {com::Variant("second"), DISP_E_EXCEPTION, nullptr},
    };
    for (const auto& c : cases) {
        com::ComPtr<IPeakDescriptor> item;
        EXPECT_EQ(collection->get_Item(c.index, item.put()), c.expected) << c.index.toString();
        // After a failure the caller's pointer must still be empty.
        EXPECT_EQ(item.get(), c.item) << c.index.toString();
    }
    EXPECT_EQ(com::takeErrorInfo().description,
              "PeakDescriptorCollection is indexed only by integer");
    EXPECT_EQ(collection->get_Item(com::Variant(LONG(1)), nullptr), E_POINTER);
    EXPECT_EQ(collection->get_Count(nullptr), E_POINTER);

    com::ComPtr<IPeakDescriptor> item;
    // Position 1 is out of range in an empty collection, with the same result as a position past
    // the end.
    EXPECT_EQ(createCollection()->get_Item(com::Variant(LONG(1)), item.put()), E_INVALIDARG);
}

TEST_F(PeakDescriptorTest, CollectionAddAndRemoveRules) {
    auto d = createDescriptor();
    auto other = createDescriptor();
    struct Case {
        const char* name;
        // Bare pointers, kept valid by d and other, which outlive the table.
        std::vector<IPeakDescriptor*> added;
        IPeakDescriptor* removed;
        HRESULT expected;
        std::vector<IPeakDescriptor*> left;
    };
    // The same descriptor may be entered twice: from d, other, d the removal of d leaves other, d.
    // Adding null succeeds without making an entry, but removing null fails like the removal of
    // any object that is not there.
    const Case cases[] = {
        {"duplicate: remove takes the first only",
         {d.get(), other.get(), d.get()},
         d.get(),
         S_OK,
         {other.get(), d.get()}},
        {"empty add does nothing", {nullptr, d.get()}, other.get(), DISP_E_EXCEPTION, {d.get()}},
        {"remove from empty collection", {}, d.get(), DISP_E_EXCEPTION, {}},
        {"remove of an empty argument", {d.get()}, nullptr, DISP_E_EXCEPTION, {d.get()}},
    };
    for (const auto& c : cases) {
        auto collection = createCollection();
        for (auto* item : c.added)
            EXPECT_EQ(collection->Add(item), S_OK) << c.name;
        EXPECT_EQ(collection->Remove(c.removed), c.expected) << c.name;
        if (c.expected == DISP_E_EXCEPTION) {
            EXPECT_EQ(com::takeErrorInfo().description,
                      "Removal from Collection: object does not belong to this collection")
                << c.name;
        }
        // Reads the implementation's own list, which shows the order of the entries without going
        // through get_Item.
        const auto& left =
            dynamic_cast<TPeakDescriptorCollectionImpl*>(collection.get())->descriptors();
        // Stops the test on a different size, because the loop below indexes both lists by the
        // same position.
        ASSERT_EQ(left.size(), c.left.size()) << c.name;
        for (std::size_t i = 0; i < left.size(); ++i)
            EXPECT_EQ(left[i].get(), c.left[i]) << c.name << " entry " << i;
    }
}

TEST_F(PeakDescriptorTest, CollectionHoldsAReferenceToEachEntry) {
    auto collection = createCollection();
    auto d = createDescriptor();
    d->put_Mean(1.0);
    collection->Add(d.get());
    // Does not count as a reference: it is valid only as long as the collection holds the
    // descriptor.
    IPeakDescriptor* raw = d.get();
    d.reset();
    EXPECT_EQ(meanOf(raw), 1.0); // alive through the collection
    // Taken after the local reference is gone, so the later drop comes from releasing the
    // collection alone.
    const LONG before = lockCount();
    collection.reset();
    // Two objects disappear together: the collection and the descriptor that only it still held.
    EXPECT_EQ(lockCount(), before - 2);
}

TEST_F(PeakDescriptorTest, EnumeratorWalksTheLiveCollection) {
    struct Case {
        const char* name;
        int fetchedBeforeChange; // entries fetched before the collection changes
        int change;              // +1: a descriptor with Mean 3 is added; -1: the first is removed
        std::vector<double> rest;
    };
    // The enumerator keeps a position, not a copy of the entries. From 1, 2 with both fetched,
    // adding 3 still yields 3. With one fetched the position is 1; removing the first entry moves
    // 2 to position 0, so the walk ends without ever delivering it.
    const Case cases[] = {
        {"addition is seen", 2, +1, {3}},
        {"addition before the walk is seen", 0, +1, {1, 2, 3}},
        {"removal before the walk is seen", 0, -1, {2}},
        {"removal behind the position shifts the walk", 1, -1, {}},
    };
    for (const auto& c : cases) {
        auto collection = createCollection();
        // Keeps a pointer to each descriptor, so that the first can be named for removal later.
        std::vector<com::ComPtr<IPeakDescriptor>> items;
        for (double mean : {1.0, 2.0}) {
            items.push_back(createDescriptor());
            items.back()->put_Mean(mean);
            collection->Add(items.back().get());
        }
        com::ComPtr<IUnknown> unknown;
        ASSERT_EQ(collection->get__NewEnum(unknown.put()), S_OK);
        auto enumerator = unknown.query<IEnumVARIANT>();
        ASSERT_TRUE(enumerator);
        double mean = 0;
        for (int i = 0; i < c.fetchedBeforeChange; ++i)
            ASSERT_TRUE(nextMean(enumerator.get(), &mean)) << c.name;
        if (c.change > 0) {
            auto added = createDescriptor();
            added->put_Mean(3);
            collection->Add(added.get());
        } else {
            collection->Remove(items.front().get());
        }
        std::vector<double> rest;
        // Collects what is left after the change; the end of the walk ends the loop.
        while (nextMean(enumerator.get(), &mean))
            rest.push_back(mean);
        EXPECT_EQ(rest, c.rest) << c.name;
    }
}

TEST_F(PeakDescriptorTest, EnumeratorSkipResetCloneAndLifetime) {
    const LONG before = lockCount();
    {
        auto collection = createCollection();
        std::vector<com::ComPtr<IPeakDescriptor>> items;
        for (double mean : {1.0, 2.0, 3.0}) {
            items.push_back(createDescriptor());
            items.back()->put_Mean(mean);
            collection->Add(items.back().get());
        }
        // From here on only the collection holds the descriptors, so the walk below depends on the
        // enumerator keeping the collection.
        items.clear();
        com::ComPtr<IUnknown> unknown;
        ASSERT_EQ(collection->get__NewEnum(unknown.put()), S_OK);
        auto enumerator = unknown.query<IEnumVARIANT>();
        collection.reset(); // the enumerator keeps the collection alive
        EXPECT_EQ(enumerator->Skip(1), S_OK);
        // Cloned after one entry was skipped, so the clone's first result is the second mean, 2.0.
        com::ComPtr<IEnumVARIANT> clone;
        ASSERT_EQ(enumerator->Clone(clone.put()), S_OK);
        double mean = 0;
        ASSERT_TRUE(nextMean(clone.get(), &mean));
        EXPECT_EQ(mean, 2.0);
        // Two entries are left, so skipping five gives S_FALSE and leaves the position at the end;
        // the next fetch finds nothing.
        EXPECT_EQ(enumerator->Skip(5), S_FALSE);
        EXPECT_FALSE(nextMean(enumerator.get(), &mean));
        EXPECT_EQ(enumerator->Reset(), S_OK);
        ASSERT_TRUE(nextMean(enumerator.get(), &mean));
        EXPECT_EQ(mean, 1.0);

        com::Variant values[3];
        ULONG fetched = 0;
        // The clone has its own position: the skip and reset of the original did not move it. It
        // stands after 2.0, so one of the three entries asked for is delivered.
        EXPECT_EQ(clone->Next(3, values, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 1u);
        // Without a count the caller could not tell how many of several entries were filled, so
        // this is refused before the end of the walk matters.
        EXPECT_EQ(clone->Next(2, values, nullptr), E_POINTER);
        // Asked while the objects still exist: the module must refuse to be unloaded under them.
        EXPECT_EQ(mirlReduceModule().canUnloadNow(), S_FALSE);
    }
    // The variants and pointers above are local to the block, so each reference is gone by now and
    // the count must be back at its start.
    EXPECT_EQ(lockCount(), before);
}

TEST_F(PeakDescriptorTest, FillFromSearchMakesOneDescriptorPerRecord) {
    // fillFromSearch is not part of the interface, so the implementation pointer is kept as well.
    // It stays valid only while collection holds the object.
    com::ComObject<TPeakDescriptorCollectionImpl>* impl = nullptr;
    ASSERT_EQ(com::ComObject<TPeakDescriptorCollectionImpl>::CreateInstance(&impl), S_OK);
    com::ComPtr<IPeakDescriptorCollection> collection(impl);
    collection->Add(createDescriptor().get()); // replaced by the search's results
    // Only some fields are set; the checks below look at those fields alone.
    PeakDescriptorRecord a;
    a.Mean = 284.6;
    a.Height = 99.5;
    a.LowIndex = 12;
    a.IsMultiplet = true;
    PeakDescriptorRecord b;
    b.Mean = 531.0;
    b.BackgroundType = 2;
    ASSERT_EQ(impl->fillFromSearch({a, b}), S_OK);
    // Two and not three: the descriptor added beforehand is gone, so the results replace the old
    // entries and are not appended.
    ASSERT_EQ(descriptorCount(collection.get()), 2);
    com::ComPtr<IPeakDescriptor> first;
    com::ComPtr<IPeakDescriptor> second;
    collection->get_Item(com::Variant(LONG(1)), first.put());
    collection->get_Item(com::Variant(LONG(2)), second.put());
    EXPECT_EQ(meanOf(first.get()), 284.6);
    LONG height = 0;
    LONG low = 0;
    VARIANT_BOOL multiplet = VARIANT_FALSE;
    first->get_Height(&height);
    first->get_LowIndex(&low);
    first->get_IsMultiplet(&multiplet);
    // The record's 99.5 reads as 99, since a descriptor made from a search cuts the height in its
    // getter like any other.
    EXPECT_EQ(height, 99);
    EXPECT_EQ(low, 12);
    EXPECT_EQ(multiplet, VARIANT_TRUE);
    EXPECT_EQ(meanOf(second.get()), 531.0);
    LONG type = 0;
    second->get_BackgroundType(&type);
    EXPECT_EQ(type, 2);
}

TEST_F(PeakDescriptorTest, ClassFactoriesCreateDescriptorsAndCollections) {
    struct Case {
        const CLSID& clsid;
        const IID& iid;
    };
    const Case cases[] = {
        {CLSID_PeakDescriptor, IPeakDescriptor::uuid},
        {CLSID_PeakDescriptorCollection, IPeakDescriptorCollection::uuid},
        {CLSID_PeakSearchParams, IPeakSearchParams::uuid},
    };
    for (const auto& c : cases) {
        com::ComPtr<IClassFactory> factory;
        // Asks the module for the factory directly, so the test does not depend on the classes
        // being registered.
        ASSERT_EQ(
            mirlReduceModule().getClassObject(c.clsid, IClassFactory::uuid, factory.putVoid()),
            S_OK);
        com::ComPtr<IUnknown> object;
        // Asks for the class's own interface, so a factory that makes the wrong kind of object
        // fails here. Holding the result as IUnknown works because each COM interface begins with
        // those methods.
        EXPECT_EQ(factory->CreateInstance(nullptr, c.iid, object.putVoid()), S_OK);
        EXPECT_TRUE(object);
    }
}

} // namespace
} // namespace mirl::testing
