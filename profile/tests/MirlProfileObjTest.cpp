// The profile automation objects: counts, the element and cycle arrays (one array per cycle number
// present), Item's index rules, the snapshot enumerators and the failures of Spectrum.
#include "profile/MirlProfileObj.h"

#include "platform/com/Dispatch.h"
#include "profile/tests/ProfileFixture.h"

namespace profiletest {
namespace {

using MirlProfileObjTest = ProfileTest;

// Binds the matrix directly, without going through the automation interface, so the tests start
// from an object that already holds the given spectra.
com::ComPtr<profile::MirlProfileObj>
ProfileOf(const std::vector<com::ComPtr<ISpectrumDataset>>& s) {
    auto object = profile::MirlProfileObj::create();
    object->Matrix().Bind(DocumentOf(s).get());
    return object;
}

// Flattens a collection of arrays into their sizes, in collection order, so a whole layout can be
// compared with one list. The index runs from 1 to Count, as Item expects.
std::vector<LONG> arrayCounts(ISpectrumArrayCollection* arrays) {
    LONG n = 0;
    com::check(arrays->get_Count(&n));
    std::vector<LONG> counts;
    for (LONG i = 1; i <= n; ++i) {
        com::ComPtr<ISpectrumArray> a;
        com::check(arrays->get_Item(com::Variant(i), a.put()));
        LONG k = 0;
        com::check(a->get_Count(&k));
        counts.push_back(k);
    }
    return counts;
}

com::ComPtr<ISpectrumArray> arrayAt(ISpectrumArrayCollection* arrays, LONG i) {
    com::ComPtr<ISpectrumArray> a;
    com::check(arrays->get_Item(com::Variant(i), a.put()));
    return a;
}

// The cycle number stored in the i-th spectrum of the array, counted from 1, which need not equal
// its position.
LONG cycleOf(ISpectrumArray* array, LONG i) {
    com::ComPtr<ISpectrumDataset> s;
    com::check(array->get_Item(com::Variant(i), s.put()));
    return profile::read(s.get(), &ISpectrumDataset::get_Cycle);
}

TEST_F(MirlProfileObjTest, ElementsAndCyclesOfProfilesWithGapsAndOffsets) {
    // In the first row cycle 1 exists for A alone and cycles 2 and 3 for both elements, hence
    // arrays of 1, 2 and 2. The next two show that numbering may start at 0 or at 5. In the last,
    // cycles 1 and 4 give two arrays with nothing for 2 and 3, and CountCycles is 2 although each
    // element has a single cycle.
    const struct {
        std::vector<std::pair<const char*, LONG>> spectra;
        LONG countCycles;
        std::vector<LONG> cycleArrays;
        std::vector<LONG> elementArrays;
    } cases[] = {
        {{{"A", 1}, {"A", 2}, {"A", 3}, {"B", 2}, {"B", 3}}, 3, {1, 2, 2}, {3, 2}},
        {{{"A", 0}, {"A", 1}}, 2, {1, 1}, {2}},
        {{{"A", 5}, {"A", 6}}, 2, {1, 1}, {2}},
        {{{"A", 1}, {"B", 4}}, 2, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<com::ComPtr<ISpectrumDataset>> spectra;
        for (const auto& [name, cycle] : c.spectra)
            spectra.push_back(FlatSpectrum(name, cycle));
        const auto object = ProfileOf(spectra);
        LONG n = 0;
        com::check(object->get_CountCycles(&n));
        EXPECT_EQ(n, c.countCycles);
        com::ComPtr<ISpectrumArrayCollection> cycles;
        com::check(object->get_Cycles(cycles.put()));
        EXPECT_EQ(arrayCounts(cycles.get()), c.cycleArrays);
        com::ComPtr<ISpectrumArrayCollection> elements;
        com::check(object->get_Elements(elements.put()));
        EXPECT_EQ(arrayCounts(elements.get()), c.elementArrays);
    }
    // Each array of Cycles holds the spectra of one cycle number, ascending.
    const auto object = ProfileOf({FlatSpectrum("A", 5), FlatSpectrum("A", 6)});
    com::ComPtr<ISpectrumArrayCollection> cycles;
    com::check(object->get_Cycles(cycles.put()));
    // Position 1 leads to cycle 5: arrays are addressed by position, while the spectra keep their
    // own cycle numbers.
    EXPECT_EQ(cycleOf(arrayAt(cycles.get(), 1).get(), 1), 5);
    EXPECT_EQ(cycleOf(arrayAt(cycles.get(), 2).get(), 1), 6);
}

TEST_F(MirlProfileObjTest, ItemIndexRules) {
    const auto a1 = FlatSpectrum("A", 1);
    const auto object = ProfileOf({a1, FlatSpectrum("A", 2)});
    com::ComPtr<ISpectrumArrayCollection> elements;
    com::check(object->get_Elements(elements.put()));
    const auto array = arrayAt(elements.get(), 1);
    com::ComPtr<ISpectrumDataset> s;
    // The array holds two spectra, so valid positions are 1 and 2, and the values just outside on
    // either side are refused.
    EXPECT_EQ(array->get_Item(com::Variant(LONG{0}), s.put()), E_INVALIDARG);
    EXPECT_EQ(array->get_Item(com::Variant(LONG{3}), s.put()), E_INVALIDARG);
    // Text that cannot be read as a number is a type error, distinct from a number out of range.
    // The text "2" and the double 1.0 further down do convert and are accepted.
    EXPECT_EQ(array->get_Item(com::Variant("x"), s.put()), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(array->get_Item(com::Variant(LONG{1}), nullptr), E_POINTER);
    com::check(array->get_Item(com::Variant("2"), s.put()));
    EXPECT_EQ(profile::read(s.get(), &ISpectrumDataset::get_Cycle), 2);
    com::check(array->get_Item(com::Variant(1.0), s.put()));
    EXPECT_EQ(s.get(), a1.get()); // the live spectrum, not a copy

    com::ComPtr<INameCollection> names;
    com::check(object->get_ElemNames(names.put()));
    // Names come back as a VARIANT holding a string, not as an object, so the type tag is checked
    // before the text.
    com::Variant name;
    com::check(names->get_Item(com::Variant(LONG{1}), &name));
    EXPECT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(name.toString(), "A");
}

TEST_F(MirlProfileObjTest, EnumeratorsWalkASnapshot) {
    const auto object = ProfileOf({FlatSpectrum("A", 1), FlatSpectrum("B", 1)});
    com::ComPtr<INameCollection> names;
    com::check(object->get_ElemNames(names.put()));
    com::ComPtr<IUnknown> unknown;
    com::check(names->get__NewEnum(unknown.put()));
    com::ComPtr<IEnumVARIANT> walk;
    com::check(unknown->QueryInterface(IEnumVARIANT::uuid, walk.putVoid()));
    // These are plain VARIANTs without a destructor. Only the entries that Next filled are
    // initialised, so the loop below clears exactly the fetched ones.
    VARIANT items[3];
    ULONG fetched = 0;
    // Asking for three items when two remain delivers the two and returns S_FALSE, so a caller has
    // to go by the fetched count and not treat S_FALSE as empty.
    EXPECT_EQ(walk->Next(3, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(com::Variant(items[1]).toString(), "B");
    for (ULONG i = 0; i < fetched; ++i)
        VariantClear(&items[i]);

    // An empty array: the first Next gives nothing.
    const auto only = ProfileOf({FlatSpectrum("A", 5)});
    com::ComPtr<ISpectrumArrayCollection> elements;
    com::check(only->get_Elements(elements.put()));
    com::ComPtr<IUnknown> arrays;
    com::check(elements->get__NewEnum(arrays.put()));
    com::ComPtr<IEnumVARIANT> arrayWalk;
    com::check(arrays->QueryInterface(IEnumVARIANT::uuid, arrayWalk.putVoid()));
    com::Variant first;
    // The fetched pointer may be null when a single item is requested, as IEnumVARIANT allows.
    ASSERT_EQ(arrayWalk->Next(1, &first, nullptr), S_OK);
    EXPECT_EQ(first.vt, VT_DISPATCH);
    com::Variant none;
    // Starts at a value that Next could not return for a request of one, so the check proves that
    // the count is written as 0 at the end of the walk.
    ULONG got = 7;
    EXPECT_EQ(arrayWalk->Next(1, &none, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
}

TEST_F(MirlProfileObjTest, SpectrumByElementAndCycleNumber) {
    const auto object = ProfileOf({FlatSpectrum("A", 4)});
    com::ComPtr<ISpectrumDataset> s;
    com::check(object->get_Spectrum(com::Bstr("A").get(), 4, s.put()));
    // Element names are compared with case, so "a" does not find "A". The exception from the
    // matrix is turned into DISP_E_EXCEPTION, with its message in the error info.
    EXPECT_EQ(object->get_Spectrum(com::Bstr("a").get(), 4, s.put()), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "TDpManager::GetSpectrum: element not found a");
    // The argument is a cycle number, not a position: the only spectrum is cycle 4, so asking for
    // 1 fails even though it is the first.
    EXPECT_EQ(object->get_Spectrum(com::Bstr("A").get(), 1, s.put()), DISP_E_EXCEPTION);
    // Taken once into a local because several fields are checked and taking the error info is
    // meant to consume it.
    const auto details = com::takeErrorInfo();
    EXPECT_EQ(details.description, "TDpManager::GetSpectrum: cycle 1 not found in elem A");
    EXPECT_EQ(details.iid, IMirlProfileObj::uuid);
    EXPECT_EQ(details.source, "");
    com::Bstr text;
    // An object that was only bound to a matrix has neither a name nor a project, and both read as
    // empty text with a success code.
    com::check(object->get_Name(&text));
    EXPECT_EQ(text.str(), "");
    com::check(object->get_Project(&text));
    EXPECT_EQ(text.str(), "");
}

// Goes through IDispatch by member name, as a script would, from the object to a collection, then
// to an array and its count.
TEST_F(MirlProfileObjTest, LateBoundCallsReachTheMembers) {
    const auto object = ProfileOf({FlatSpectrum("A", 1), FlatSpectrum("A", 2)});
    IDispatch* dispatch = object.get();
    EXPECT_EQ(com::getProperty(dispatch, "CountElements").toLong(), 1);
    // The variant holds the reference to the collection, so it must stay in scope while its
    // pdispVal is used below.
    const com::Variant cycles = com::getProperty(dispatch, "Cycles");
    ASSERT_EQ(cycles.vt, VT_DISPATCH);
    EXPECT_EQ(com::getProperty(cycles.pdispVal, "Count").toLong(), 2);
    const com::Variant first =
        com::getProperty(cycles.pdispVal, "Item", std::vector<com::Variant>{com::Variant(LONG{1})});
    ASSERT_EQ(first.vt, VT_DISPATCH);
    EXPECT_EQ(com::getProperty(first.pdispVal, "Count").toLong(), 1);
    // The objects are still alive at this point, so the module's lock count must be above zero.
    EXPECT_GT(profile::mirlProfileLock().count(), 0);
}

} // namespace
} // namespace profiletest
