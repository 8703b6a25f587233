/*
 * Pins down how a spectrum dataset behaves as a COM object: initial values, conversion of its
 * data, the lock, child objects, binding to an array, cloning and sort order. Properties are
 * reached in two ways, directly through ISpectrumDataset2 and late-bound by name or DISPID through
 * the IDispatch that dispatchOf returns. A refused call either returns a plain HRESULT or returns
 * DISP_E_EXCEPTION and leaves a text in the thread's error info, which has to be read before a
 * later call replaces it. Tables of cases drive most tests, and refusals are often followed by a
 * check that the dataset kept its old state.
 */
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "DataRed/tests/TestOwner.h"
#include "platform/com/Dispatch.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace mirl::testing {
namespace {

// This fixture holds no engine. A test that needs Clone to succeed declares an EngineInProcess of
// its own, and the test for a missing engine relies on there being none.
class SpectrumDatasetTest : public ServerTest {};

// The returned pointer holds a reference of its own, so it keeps the object alive independently of
// the pointer passed in.
com::ComPtr<IDispatch> dispatchOf(IUnknown* p) {
    com::ComPtr<IDispatch> disp;
    com::check(p->QueryInterface(IDispatch::uuid, disp.putVoid()));
    return disp;
}

// The failure of a late-bound put: its code and description; S_OK when it succeeded.
struct Outcome {
    HRESULT hr = S_OK;
    std::string description;
};
Outcome tryPut(IDispatch* disp, const std::string& name, const VARIANT& value,
               std::span<const com::Variant> index = {}) {
    // putProperty reports a failure by throwing com::Error, which is turned into a value here so
    // that a loop over cases can go on. Exceptions of other types pass through and fail the test.
    try {
        com::putProperty(disp, name, value, index);
        return {};
    } catch (const com::Error& e) {
        return {e.hr(), e.what()};
    }
}

TEST_F(SpectrumDatasetTest, NewDatasetHasItsInitialValues) {
    auto dataset = createDataset();
    auto disp = dispatchOf(dataset.get());
    struct Case {
        const char* name;
        com::Variant expected;
    };
    // The variant types matter as much as the values, because the loop compares both: LONG(1) for
    // Cycle and 1.0 for YScale are different results. WindowWidth is 2.0 because it follows from
    // Npts 2 times DBe 1.0.
    const Case cases[] = {
        {"Npts", LONG(2)},
        {"DBe", 1.0},
        {"LowBe", 0.0},
        {"IsTemp", VARIANT_TRUE},
        {"Visible", VARIANT_TRUE},
        {"YScale", 1.0},
        {"YOffset", 0.0},
        {"XShift", 0.0},
        {"SensFactorExp", 0.7},
        {"Cycle", LONG(1)},
        {"Locked", VARIANT_FALSE},
        {"DataType", LONG(dtLong)},
        {"WindowWidth", 2.0},
        {"Resolution", LONG(0)},
        {"GroupID", LONG(0)},
        {"SatelliteSubtracted", VARIANT_FALSE},
        {"SpotType", LONG(0)},
        {"Dither", VARIANT_FALSE},
        {"EndTime", DATE(0.0)},
        {"Name", com::Variant("")},
        {"History", com::Variant("")},
    };
    for (const auto& c : cases) {
        const auto value = com::getProperty(disp.get(), c.name);
        EXPECT_EQ(value.type(), c.expected.type()) << c.name;
        EXPECT_EQ(value.toString(), c.expected.toString()) << c.name;
    }
    // A new dataset already has two channels, the smallest number that a put of Data accepts.
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<LONG>{0, 0}));
    com::Variant tag;
    ASSERT_EQ(dataset->get_Tag(&tag), S_OK);
    EXPECT_TRUE(tag.isEmpty());
}

// The datasets are temporaries, so the first is gone before the second is made, and its ID is
// still not given out again. Making another dataset between the two calls would break the expected
// difference of 1.
TEST_F(SpectrumDatasetTest, EachNewDatasetTakesTheNextId) {
    LONG first = 0;
    LONG second = 0;
    ASSERT_EQ(createDataset()->get_ID(&first), S_OK);
    ASSERT_EQ(datasetWith({1, 2})->get_ID(&second), S_OK);
    EXPECT_EQ(second, first + 1);
}

TEST_F(SpectrumDatasetTest, LockedRefusesTheGuardedPutsAndLeavesTheValues) {
    auto dataset = createDataset();
    auto disp = dispatchOf(dataset.get());
    auto other = createDataset();
    // detach hands the array over to the variant, which frees it from then on.
    auto data = com::Variant::fromArray(longArray({4, 5, 6}).detach());
    struct Case {
        const char* name;
        com::Variant value;
    };
    // Each value has the right type for its property, so the lock is the one reason for a refusal.
    // Properties that can be set on a locked dataset are listed in freePuts below.
    const Case guardedPuts[] = {
        {"CenterBE", 3.5},
        {"Comment", com::Variant("c")},
        {"Data", data},
        {"DBe", 0.25},
        {"Dither", VARIANT_TRUE},
        {"DwellMs", LONG(5)},
        {"EndTime", DATE(2.5)},
        {"ExperimentName", com::Variant("e")},
        {"GroupID", LONG(4)},
        {"History", com::Variant("h")},
        {"Hlin", VARIANT_TRUE},
        {"ID", LONG(77)},
        {"IsTemp", VARIANT_FALSE},
        {"LowBe", 280.0},
        {"Method", com::Variant("m")},
        {"Name", com::Variant("n")},
        {"NScans", LONG(3)},
        {"ProjectName", com::Variant("p")},
        {"Resolution", LONG(2)},
        {"ScriptLineNumber", LONG(9)},
        {"Sig", VARIANT_TRUE},
        {"SpotSize", LONG(100)},
        {"StartTime", DATE(1.5)},
        {"Tag", com::Variant("t")},
        {"Template", com::Variant("tp")},
        {"Xray", LONG(1)},
        {"IsScanned", VARIANT_TRUE},
        {"FGeV", 1.25},
        {"BEShift", 0.5},
        {"Visible", VARIANT_FALSE},
        {"ObjectRef", com::Variant(dispatchOf(other.get()).get())},
        {"DetWidth", 2.0},
        {"XShift", 0.1},
        {"YOffset", 10.0},
        {"YScale", 2.0},
        {"SensFactorExp", 0.5},
        {"Recipe", com::Variant("r")},
        {"SFunction", com::Variant("f")},
        {"SOperator", com::Variant("o")},
        {"XRayType", com::Variant("x")},
        {"Region", com::Variant("C 1s")},
        {"Cycle", LONG(2)},
    };
    ASSERT_EQ(dataset->put_Locked(VARIANT_TRUE), S_OK);
    for (const auto& c : guardedPuts) {
        const auto before = com::getProperty(disp.get(), c.name);
        const auto outcome = tryPut(disp.get(), c.name, c.value);
        EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION) << c.name;
        EXPECT_EQ(outcome.description, SpectrumLockedMessage) << c.name;
        const auto after = com::getProperty(disp.get(), c.name);
        EXPECT_EQ(after.type(), before.type()) << c.name;
        // Object and array values are left out of the text comparison. The checks after the loop
        // cover them: Data through countsOf and ObjectRef by reading it back as null.
        if (before.type() != VT_DISPATCH && !(before.type() & VT_ARRAY)) {
            EXPECT_EQ(after.toString(), before.toString()) << c.name;
        }
    }
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<LONG>{0, 0}));
    com::ComPtr<IDispatch> ref;
    EXPECT_EQ(dataset->get_ObjectRef(ref.put()), S_OK);
    EXPECT_FALSE(ref);
    // DPoint takes an index, which the table above has no room for, so its guarded put is tried
    // separately.
    const com::Variant index[] = {LONG(0)};
    EXPECT_EQ(tryPut(disp.get(), "DPoint", com::Variant(LONG(9)), index).description,
              SpectrumLockedMessage);

    // These puts must succeed while the dataset is still locked, and the new value must read back.
    // DataType is given dtLong because no other type is accepted, locked or not.
    const Case freePuts[] = {
        {"DataType", LONG(dtLong)}, {"DStatus", VARIANT_TRUE},
        {"DRow", LONG(12)},         {"SatelliteSubtracted", VARIANT_TRUE},
        {"SpotType", LONG(3)},
    };
    for (const auto& c : freePuts) {
        EXPECT_EQ(tryPut(disp.get(), c.name, c.value).hr, S_OK) << c.name;
        EXPECT_EQ(com::getProperty(disp.get(), c.name).toString(), c.value.toString()) << c.name;
    }
    // Npts and WindowWidth are refused with their own texts, locked or not.
    EXPECT_EQ(tryPut(disp.get(), "Npts", com::Variant(LONG(5))).description,
              "Set the number of points by changing the Data property");
    EXPECT_EQ(tryPut(disp.get(), "WindowWidth", com::Variant(5.0)).description,
              "Window Width is a derived property. Set Npts or Dbe");
    // Locked itself is never refused.
    EXPECT_EQ(tryPut(disp.get(), "Locked", com::Variant(VARIANT_FALSE)).hr, S_OK);
    // The put of Name that failed above works again once Locked is false, so the lock can be
    // undone.
    EXPECT_EQ(tryPut(disp.get(), "Name", com::Variant("now")).hr, S_OK);
}

// Error info carries the IID of the interface that raised it. It names ISpectrumDataset although
// the object also implements ISpectrumDataset2, in line with the answers of
// InterfaceSupportsErrorInfo tested further down.
TEST_F(SpectrumDatasetTest, LockedErrorNamesTheDatasetInterface) {
    auto dataset = createDataset();
    dataset->put_Locked(VARIANT_TRUE);
    EXPECT_EQ(dataset->put_Name(com::Bstr("x").get()), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.iid, ISpectrumDataset::uuid);
    EXPECT_EQ(info.description, SpectrumLockedMessage);
}

TEST_F(SpectrumDatasetTest, StepSizeMustBePositiveAndTheLockComesFirst) {
    auto dataset = createDataset();
    struct Case {
        double value;
        HRESULT expected;
    };
    // NaN compares false with every number, so a check for value <= 0 would let it through. The
    // valid 0.05 has to stay last, because the read after the loop expects it.
    const Case cases[] = {{0.0, DISP_E_EXCEPTION},
                          {-0.1, DISP_E_EXCEPTION},
                          {std::numeric_limits<double>::quiet_NaN(), DISP_E_EXCEPTION},
                          {0.05, S_OK}};
    for (const auto& c : cases) {
        EXPECT_EQ(dataset->put_DBe(c.value), c.expected) << c.value;
        if (FAILED(c.expected)) {
            EXPECT_EQ(com::takeErrorInfo().description, "Spectrum stepsize must be positive");
        }
    }
    double dbe = 0;
    dataset->get_DBe(&dbe);
    EXPECT_EQ(dbe, 0.05);
    // A step of 0.0 on a locked dataset breaks two rules at once; the text shows which of them is
    // checked first.
    dataset->put_Locked(VARIANT_TRUE);
    EXPECT_EQ(dataset->put_DBe(0.0), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, SpectrumLockedMessage);
}

TEST_F(SpectrumDatasetTest, DataPutConvertsEachAcceptedElementType) {
    com::SafeArray byRefArray = arrayOf<SHORT>(VT_I2, {-3, 4});
    // pparray points at this local pointer and not at the array itself. Both byRefPtr and
    // byRefArray must therefore outlive the loop that puts the value.
    SAFEARRAY* byRefPtr = byRefArray.get();
    VARIANT byRef{};
    byRef.vt = VT_ARRAY | VT_I2 | VT_BYREF;
    byRef.pparray = &byRefPtr;
    struct Case {
        const char* what;
        com::Variant value;
        std::vector<LONG> expected;
    };
    // Floating-point values are truncated toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
    // The lower bound of the incoming array does not matter, so elements 5 and 6 become channels 0
    // and 1.
    const Case cases[] = {
        {"shorts",
         com::Variant::fromArray(arrayOf<SHORT>(VT_I2, {-2, 7, 32767}).detach()),
         {-2, 7, 32767}},
        {"longs",
         com::Variant::fromArray(longArray({1, -1, 2147483647}).detach()),
         {1, -1, 2147483647}},
        {"floats", com::Variant::fromArray(arrayOf<float>(VT_R4, {2.9f, -2.9f}).detach()), {2, -2}},
        {"doubles", com::Variant::fromArray(arrayOf<double>(VT_R8, {1.9, -1.9}).detach()), {1, -1}},
        {"lower bound 5", com::Variant::fromArray(longArray({8, 9}, 5).detach()), {8, 9}},
        {"array by reference", com::Variant(byRef), {-3, 4}},
    };
    for (const auto& c : cases) {
        auto dataset = createDataset();
        // Set before the data, to show that a put of Data changes Npts but leaves the energy axis
        // where it was.
        dataset->put_LowBe(280.0);
        ASSERT_EQ(dataset->put_Data(c.value), S_OK) << c.what;
        EXPECT_EQ(countsOf(dataset.get()), c.expected) << c.what;
        LONG npts = 0;
        double lowBe = 0;
        dataset->get_Npts(&npts);
        dataset->get_LowBe(&lowBe);
        EXPECT_EQ(npts, LONG(c.expected.size())) << c.what;
        EXPECT_EQ(lowBe, 280.0) << c.what;
        com::Variant data;
        dataset->get_Data(&data);
        // Whatever type went in, the counts are read back as an array of LONG whose lower bound is
        // 0.
        EXPECT_EQ(data.vt, VT_ARRAY | VT_I4);
        LONG lb = -1;
        SafeArrayGetLBound(data.parray, 1, &lb);
        EXPECT_EQ(lb, 0) << c.what;
    }
}

TEST_F(SpectrumDatasetTest, DataPutRefusesOtherValuesAndKeepsTheCounts) {
    com::SafeArray twoDims;
    {
        // Each bound is a pair of element count and lower index, so this makes a 2 by 2 array that
        // starts at 0 in both dimensions.
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
        twoDims.reset(SafeArrayCreate(VT_I4, 2, bounds));
    }
    // A variant whose declared element type does not match its array.
    VARIANT mislabelled{};
    // shorts keeps ownership, and mislabelled borrows the pointer, so the plain VARIANT must not
    // be cleared. Its two elements take 4 bytes, while reading them as doubles would take 16,
    // which is why the type has to be checked against the array itself.
    auto shorts = arrayOf<SHORT>(VT_I2, {1, 2});
    mislabelled.vt = VT_ARRAY | VT_R8;
    mislabelled.parray = shorts.get();
    struct Case {
        const char* what;
        com::Variant value;
        HRESULT expected;
    };
    // A wrong shape or type is a plain E_INVALIDARG. A value that does not fit a LONG, such as
    // 1e20, shows up only during conversion and is reported as DISP_E_EXCEPTION; even then no part
    // of the new data may reach the dataset.
    const Case cases[] = {
        {"one element", com::Variant::fromArray(longArray({5}).detach()), E_INVALIDARG},
        {"two dimensions", com::Variant::fromArray(twoDims.detach()), E_INVALIDARG},
        {"strings", com::Variant::fromArray(com::SafeArray(VT_BSTR, 0, 3).detach()), E_INVALIDARG},
        {"bytes", com::Variant::fromArray(arrayOf<BYTE>(VT_UI1, {1, 2}).detach()), E_INVALIDARG},
        {"a number", com::Variant(LONG(4)), E_INVALIDARG},
        {"mislabelled", com::Variant(mislabelled), E_INVALIDARG},
        {"out of range", com::Variant::fromArray(arrayOf<double>(VT_R8, {1e20, 1}).detach()),
         DISP_E_EXCEPTION},
    };
    auto dataset = datasetWith({10, 20, 30});
    for (const auto& c : cases) {
        EXPECT_EQ(dataset->put_Data(c.value), c.expected) << c.what;
        EXPECT_EQ(countsOf(dataset.get()), (std::vector<LONG>{10, 20, 30})) << c.what;
    }
    // Removes the error info left by the last case, so that it does not stay on the thread.
    com::takeErrorInfo();
    EXPECT_EQ(dataset->get_Data(nullptr), E_INVALIDARG);
}

TEST_F(SpectrumDatasetTest, DPointReadsAndWritesRawCountsByZeroBasedIndex) {
    auto dataset = datasetWith({7, 8, 9});
    struct Case {
        LONG index;
        HRESULT expected;
        LONG value;
    };
    // Each index is read first and then overwritten with 42. The two outside 0 to 2 must leave
    // value at 0 and write nothing, so the counts end as 42, 8, 42.
    const Case cases[] = {{0, S_OK, 7}, {2, S_OK, 9}, {3, E_INVALIDARG, 0}, {-1, E_INVALIDARG, 0}};
    for (const auto& c : cases) {
        LONG value = 0;
        EXPECT_EQ(dataset->get_DPoint(c.index, &value), c.expected) << c.index;
        EXPECT_EQ(value, c.value) << c.index;
        EXPECT_EQ(dataset->put_DPoint(c.index, 42), c.expected) << c.index;
    }
    EXPECT_EQ(countsOf(dataset.get()), (std::vector<LONG>{42, 8, 42}));
    EXPECT_EQ(dataset->get_DPoint(0, nullptr), E_POINTER);
}

TEST_F(SpectrumDatasetTest, FlagsReadBackAsTrueOrFalseExceptVisible) {
    auto dataset = createDataset();
    auto disp = dispatchOf(dataset.get());
    // VARIANT_TRUE is -1, so a put of 1 that reads back as VARIANT_TRUE shows that the flag is
    // stored as a truth value and not as the number given.
    for (const char* name : {"Dither", "Hlin", "IsTemp", "Sig", "IsScanned", "Locked", "DStatus",
                             "SatelliteSubtracted"}) {
        com::putProperty(disp.get(), name, com::Variant(VARIANT_BOOL(1)));
        EXPECT_EQ(com::getProperty(disp.get(), name).boolVal, VARIANT_TRUE) << name;
        com::putProperty(disp.get(), name, com::Variant(VARIANT_FALSE));
        EXPECT_EQ(com::getProperty(disp.get(), name).boolVal, VARIANT_FALSE) << name;
    }
    // Visible keeps the number itself, so 1 comes back as 1 and not as -1.
    ASSERT_EQ(dataset->put_Visible(VARIANT_BOOL(1)), S_OK);
    VARIANT_BOOL visible = VARIANT_FALSE;
    dataset->get_Visible(&visible);
    EXPECT_EQ(visible, VARIANT_BOOL(1));
}

TEST_F(SpectrumDatasetTest, MissingResultPointers) {
    auto dataset = createDataset();
    struct Case {
        const char* name;
        // The getters take pointers of different types, so each call is wrapped in a function
        // without parameters that fits one table.
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // A borrowed pointer for the lambdas to capture. dataset holds the reference and stays alive
    // until the loop has run them.
    ISpectrumDataset2* d = dataset.get();
    // A null pointer gives one of two codes, and which one depends on the property. Callers can
    // tell them apart, so each is fixed by name here.
    const Case cases[] = {
        {"DwellMs", [d] { return d->get_DwellMs(nullptr); }, E_INVALIDARG},
        {"GroupID", [d] { return d->get_GroupID(nullptr); }, E_INVALIDARG},
        {"ID", [d] { return d->get_ID(nullptr); }, E_INVALIDARG},
        {"NScans", [d] { return d->get_NScans(nullptr); }, E_INVALIDARG},
        {"Resolution", [d] { return d->get_Resolution(nullptr); }, E_INVALIDARG},
        {"Data", [d] { return d->get_Data(nullptr); }, E_INVALIDARG},
        {"Properties", [d] { return d->get_Properties(nullptr); }, E_INVALIDARG},
        {"Annotations", [d] { return d->get_Annotations(nullptr); }, E_INVALIDARG},
        {"Npts", [d] { return d->get_Npts(nullptr); }, E_POINTER},
        {"LowBe", [d] { return d->get_LowBe(nullptr); }, E_POINTER},
        {"Name", [d] { return d->get_Name(nullptr); }, E_POINTER},
        {"Tag", [d] { return d->get_Tag(nullptr); }, E_POINTER},
        {"Parent", [d] { return d->get_Parent(nullptr); }, E_POINTER},
        {"ObjectRef", [d] { return d->get_ObjectRef(nullptr); }, E_POINTER},
        {"WindowWidth", [d] { return d->get_WindowWidth(nullptr); }, E_POINTER},
        {"DataType", [d] { return d->get_DataType(nullptr); }, E_POINTER},
        {"SpotType", [d] { return d->get_SpotType(nullptr); }, E_POINTER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
}

TEST_F(SpectrumDatasetTest, ChildrenAnswerWithTheSameObjectIntoAnEmptySlot) {
    auto dataset = createDataset();
    com::ComPtr<IPropertyList> first;
    com::ComPtr<IPropertyList> second;
    ASSERT_EQ(dataset->get_Properties(first.put()), S_OK);
    ASSERT_EQ(dataset->get_Properties(second.put()), S_OK);
    EXPECT_EQ(first, second);
    // first is already filled, yet the call succeeds: put() empties the pointer before it passes
    // on its address. The next call passes a filled slot directly and is refused.
    EXPECT_EQ(dataset->get_Properties(first.put()), S_OK);
    // A plain copy of the pointer without a reference of its own. As the call is refused, held is
    // neither overwritten nor in need of a release.
    IPropertyList* held = first.get();
    EXPECT_EQ(dataset->get_Properties(&held), E_INVALIDARG);

    com::ComPtr<IAnnotationCollection> annotations;
    ASSERT_EQ(dataset->get_Annotations(annotations.put()), S_OK);
    IAnnotationCollection* heldAnnotations = annotations.get();
    EXPECT_EQ(dataset->get_Annotations(&heldAnnotations), E_INVALIDARG);
}

TEST_F(SpectrumDatasetTest, AnnotationsOfADatasetHaveItAsParent) {
    auto dataset = createDataset();
    com::ComPtr<IAnnotationCollection> annotations;
    ASSERT_EQ(dataset->get_Annotations(annotations.put()), S_OK);
    auto annotation = createAnnotation();
    ASSERT_EQ(annotations->Add(annotation.get()), S_OK);
    com::ComPtr<IDispatch> parent;
    ASSERT_EQ(annotation->get_Parent(parent.put()), S_OK);
    // Pointers to different interfaces of one object can differ, so COM identity is compared
    // instead of the raw addresses.
    EXPECT_EQ(com::identity(parent.get()), com::identity(dataset.get()));

    auto document = createDocument();
    com::ComPtr<IAnnotationCollection> documentAnnotations;
    ASSERT_EQ(document->get_Annotations(documentAnnotations.put()), S_OK);
    // The annotation already belongs to the dataset, and a second collection must not take it
    // over. A document's collection refuses it with a text and does not move it.
    EXPECT_EQ(documentAnnotations->Add(annotation.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description,
              "You cannot add a annotation with a parent to a IEDoc's collection of annotations.");
}

TEST_F(SpectrumDatasetTest, ObjectRefAndTagKeepTheirOwnCopies) {
    auto dataset = createDataset();
    auto other = createDataset();
    auto otherDisp = dispatchOf(other.get());
    // AddRef returns the new count, so taking 1 off gives the count before this probe. The Release
    // that follows each probe restores it. Later values are read the same way: base + 2 means one
    // stored reference plus the probe.
    const ULONG base = otherDisp->AddRef() - 1;
    otherDisp->Release();
    ASSERT_EQ(dataset->put_ObjectRef(otherDisp.get()), S_OK);
    EXPECT_EQ(otherDisp->AddRef(), base + 2);
    otherDisp->Release();
    com::ComPtr<IDispatch> ref;
    ASSERT_EQ(dataset->get_ObjectRef(ref.put()), S_OK);
    EXPECT_EQ(ref, otherDisp);
    IDispatch* held = ref.get();
    EXPECT_EQ(dataset->get_ObjectRef(&held), E_POINTER);
    // ref holds a reference from get_ObjectRef. It must go before the next probe, or the count
    // would be base + 2 even after the dataset has let go of the object.
    ref.reset();
    ASSERT_EQ(dataset->put_ObjectRef(nullptr), S_OK);
    // Putting null is how the reference is given up: the probe is the only one left above base.
    EXPECT_EQ(otherDisp->AddRef(), base + 1);
    otherDisp->Release();

    com::Variant text("label");
    ASSERT_EQ(dataset->put_Tag(text), S_OK);
    // The caller's variant changes after the put. The tag still reads "label", so the dataset does
    // not depend on the variant that was passed in.
    text = com::Variant("changed");
    com::Variant tag;
    ASSERT_EQ(dataset->get_Tag(&tag), S_OK);
    EXPECT_EQ(tag.toString(), "label");
}

TEST_F(SpectrumDatasetTest, DerivedAndFixedProperties) {
    auto dataset = datasetWith({1, 2, 3, 4});
    double width = 0;
    ASSERT_EQ(dataset->get_WindowWidth(&width), S_OK);
    EXPECT_DOUBLE_EQ(width, 2.0); // 0.5 eV x 4 channels
    EXPECT_EQ(dataset->put_DataType(dtLong), S_OK);
    // The put accepts the one supported type and refuses dtDouble with a text, and the getter
    // still answers dtLong afterwards.
    EXPECT_EQ(dataset->put_DataType(dtDouble), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "Long is the only data type supported at present");
    // Starts as the value the getter must not return, so a call that writes nothing would be
    // noticed.
    EnumDataTypes type = dtDouble;
    EXPECT_EQ(dataset->get_DataType(&type), S_OK);
    EXPECT_EQ(type, dtLong);
    com::ComPtr<ICompositionGroupCollection> groups;
    ASSERT_EQ(dataset->get_CompositionGroups(groups.put()), S_OK);
    LONG count = -1;
    EXPECT_EQ(groups->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    ICompositionGroupCollection* occupied = groups.get();
    EXPECT_EQ(dataset->get_CompositionGroups(&occupied), E_INVALIDARG);
}

TEST_F(SpectrumDatasetTest, MembersOfLaterWorkAreNotServed) {
    auto dataset = createDataset();
    ISpectrumDataset2* d = dataset.get();
    LONG index = 0;
    const std::function<HRESULT()> calls[] = {
        [&] { return d->ReadRS(nullptr, &index); },
        [&] { return d->WriteRS(nullptr, &index); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(calls[i](), E_NOTIMPL) << i;
}

TEST_F(SpectrumDatasetTest, LateBoundCallsByDispIdReachBothInterfaces) {
    auto dataset = createDataset();
    auto disp = dispatchOf(dataset.get());
    // Members of ISpectrumDataset2 and of the ISpectrumDataset it extends, by DISPID.
    com::invoke(disp.get(), 84, DISPATCH_PROPERTYPUT, std::vector<com::Variant>{LONG(4)});
    com::invoke(disp.get(), 26, DISPATCH_PROPERTYPUT,
                std::vector<com::Variant>{com::Variant("Au 4f")});
    // The members are called by number to fix the DISPIDs themselves: a client that has stored 84
    // or 26 would reach another member if they changed. The name lookups below then tie the same
    // numbers to SpotType and Name.
    EXPECT_EQ(com::invoke(disp.get(), 84, DISPATCH_PROPERTYGET).lVal, 4);
    EXPECT_EQ(com::invoke(disp.get(), 26, DISPATCH_PROPERTYGET).toString(), "Au 4f");
    EXPECT_EQ(com::dispIdOf(disp.get(), "SpotType"), 84);
    EXPECT_EQ(com::dispIdOf(disp.get(), "Name"), 26);
    EXPECT_EQ(com::dispIdOf(disp.get(), "SIndexofBE"), 80);
    const com::Variant index[] = {LONG(1)};
    // An index goes in as an argument of the property get. A new dataset has channels 0 and 1, so
    // index 1 is valid and holds 0.
    EXPECT_EQ(com::getProperty(disp.get(), "DPoint", index).lVal, 0);

    com::ComPtr<ISpectrumDataset> first;
    ASSERT_EQ(dataset->QueryInterface(ISpectrumDataset::uuid, first.putVoid()), S_OK);
    EXPECT_EQ(com::identity(first.get()), com::identity(dataset.get()));
    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(dataset->QueryInterface(ISupportErrorInfo::uuid, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISpectrumDataset::uuid), S_OK);
    // S_FALSE is a success code with the meaning "no", so the test compares the exact value; a
    // check with SUCCEEDED could not tell the two answers apart.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISpectrumDataset2::uuid), S_FALSE);
}

TEST_F(SpectrumDatasetTest, BindToDataChecksItsArguments) {
    struct Case {
        const char* what;
        double dbe;
        LONG npts;
        std::function<com::SafeArray()> data; // none: a null array
        LONG resolution;
        const char* error; // null: success
    };
    // With 0 points the array of two does not match either, yet the text is "Invalid arguments",
    // so that check comes before the size comparison. The case with one point has a matching array
    // and fails on the minimum of 2 alone. Unlike a put of Data, binding takes LONG elements and
    // converts neither floats nor shorts.
    const Case cases[] = {
        {"three counts", 0.1, 3,
         [] {
             return longArray({1, 2, 3});
         },
         3, nullptr},
        {"any lower bound", 0.1, 2,
         [] {
             return longArray({1, 2}, -4);
         },
         5, nullptr},
        {"resolution 0", 0.1, 2,
         [] {
             return longArray({1, 2});
         },
         0, nullptr},
        {"resolution 6", 0.1, 2,
         [] {
             return longArray({1, 2});
         },
         6, nullptr},
        {"size mismatch", 0.1, 4,
         [] {
             return longArray({1, 2, 3});
         },
         1, "BindToData: buffer size doesn't match Npts argument"},
        {"one point", 0.1, 1, [] { return longArray({1}); }, 1,
         "BindToData: buffer size must be at least 2"},
        {"no points", 0.1, 0,
         [] {
             return longArray({1, 2});
         },
         1, "BindToData: Invalid arguments"},
        {"zero step", 0.0, 2,
         [] {
             return longArray({1, 2});
         },
         1, "BindToData: Invalid arguments"},
        {"no array", 0.1, 2, nullptr, 1, "BindToData: Invalid arguments"},
        {"floats", 0.1, 2,
         [] {
             return arrayOf<float>(VT_R4, {1, 2});
         },
         1, "BindToData: Invalid arguments"},
        {"shorts", 0.1, 2,
         [] {
             return arrayOf<SHORT>(VT_I2, {1, 2});
         },
         1, "BindToData: Invalid arguments"},
        {"two dimensions", 0.1, 2,
         [] {
             SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
             return com::SafeArray(SafeArrayCreate(VT_I4, 2, bounds));
         },
         1, "BindToData: Invalid arguments"},
    };
    for (const auto& c : cases) {
        CComOwnedObject<TSpectrumDatasetImpl>* impl = nullptr;
        ASSERT_EQ(CComOwnedObject<TSpectrumDatasetImpl>::CreateInstance(&impl), S_OK);
        // dataset keeps the object alive. impl is a raw pointer to the same object, used for
        // BindToData and the plain getters, and is valid just as long as dataset is.
        com::ComPtr<ISpectrumDataset2> dataset(impl);
        // Leftovers from earlier use: a successful bind has to reset GroupID to 0 and Tag to
        // empty, which is checked at the end of the loop.
        dataset->put_GroupID(9);
        dataset->put_Tag(com::Variant("old"));
        // An empty std::function tests false, so the "no array" case passes a null array. The
        // arrays are made by functions because each case needs a fresh one that is freed at the
        // end of its round.
        com::SafeArray data = c.data ? c.data() : com::SafeArray();
        const HRESULT hr = impl->BindToData(250.0, c.dbe, c.npts, 4, 50, c.resolution, data.get(),
                                            com::Bstr("made").get());
        if (c.error) {
            EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.what;
            const auto info = com::takeErrorInfo();
            EXPECT_EQ(info.description, c.error) << c.what;
            EXPECT_EQ(info.iid, ISpectrumDataset::uuid) << c.what;
            // A failed bind leaves the two zero counts that a new dataset starts with.
            EXPECT_EQ(countsOf(dataset.get()), (std::vector<LONG>{0, 0})) << c.what;
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.what;
        // data is still owned by the test and can be read after the bind, so it serves as the
        // expected value.
        EXPECT_EQ(countsOf(dataset.get()), elementsOf<LONG>(data.get())) << c.what;
        EXPECT_EQ(impl->GetNpts(), c.npts);
        EXPECT_EQ(impl->GetLowBe(), 250.0);
        EXPECT_EQ(impl->GetDBe(), c.dbe);
        LONG value = -1;
        dataset->get_Resolution(&value);
        // Resolutions from 1 to 5 are kept; 0 and 6 do not make the bind fail but are stored as 0.
        EXPECT_EQ(value, (c.resolution >= 1 && c.resolution <= 5) ? c.resolution : 0) << c.what;
        dataset->get_GroupID(&value);
        EXPECT_EQ(value, 0);
        dataset->get_NScans(&value);
        EXPECT_EQ(value, 4);
        dataset->get_DwellMs(&value);
        EXPECT_EQ(value, 50);
        com::Variant tag;
        dataset->get_Tag(&tag);
        EXPECT_TRUE(tag.isEmpty()) << c.what;
        com::Bstr history;
        dataset->get_History(&history);
        EXPECT_EQ(history.str(), "made");
    }
}

// Every property Clone reads back, with a value other than the initial one.
struct CloneCase {
    const char* name;
    com::Variant value;
    bool copied;
};

TEST_F(SpectrumDatasetTest, CloneCopiesExactlyItsListOfProperties) {
    EngineInProcess engine;
    auto source = datasetWith({3, 1, 4, 1, 5}, "raw");
    auto disp = dispatchOf(source.get());
    auto other = createDataset();
    // Resolution is 7, outside the 1 to 5 that BindToData keeps, so the copy cannot have got it
    // from that argument alone. Visible is 1 and not VARIANT_TRUE, which shows that its number is
    // copied as it stands.
    const CloneCase cases[] = {
        {"Dither", VARIANT_TRUE, true},
        {"Hlin", VARIANT_TRUE, true},
        {"Sig", VARIANT_TRUE, true},
        {"IsScanned", VARIANT_TRUE, true},
        {"EndTime", DATE(40000.5), true},
        {"StartTime", DATE(40000.25), true},
        {"CenterBE", 285.0, true},
        {"NScans", LONG(12), true},
        {"DwellMs", LONG(250), true},
        {"ScriptLineNumber", LONG(3), true},
        {"SpotSize", LONG(400), true},
        {"Xray", LONG(2), true},
        {"Method", com::Variant("Survey"), true},
        {"ExperimentName", com::Variant("E"), true},
        {"Comment", com::Variant("C"), true},
        {"Name", com::Variant("O 1s"), true},
        {"ProjectName", com::Variant("P"), true},
        {"Template", com::Variant("T"), true},
        {"Recipe", com::Variant("R"), true},
        {"Region", com::Variant("Reg"), true},
        {"SFunction", com::Variant("F"), true},
        {"SOperator", com::Variant("Op"), true},
        {"XRayType", com::Variant("Al"), true},
        {"Cycle", LONG(6), true},
        {"GroupID", LONG(8), true},
        {"Resolution", LONG(7), true},
        {"FGeV", 1.5, true},
        {"BEShift", 0.25, true},
        {"DetWidth", 3.0, true},
        {"Visible", VARIANT_BOOL(1), true},
        {"XShift", 0.75, true},
        {"YOffset", 11.0, true},
        {"YScale", 1.5, true},
        {"SensFactorExp", 0.6, true},
        {"SatelliteSubtracted", VARIANT_TRUE, true},
        {"SpotType", LONG(2), true},
        {"IsTemp", VARIANT_FALSE, false},
        {"DStatus", VARIANT_TRUE, false},
        {"DRow", LONG(5), false},
        {"Tag", com::Variant("tag"), false},
    };
    // All values go in before the source is locked below; after that most of these puts would be
    // refused.
    for (const auto& c : cases)
        com::putProperty(disp.get(), c.name, c.value);
    // The object reference and the property list are filled so that their absence from the copy
    // means something.
    source->put_ObjectRef(dispatchOf(other.get()).get());
    com::ComPtr<IPropertyList> properties;
    source->get_Properties(properties.put());
    properties->Add(com::Bstr("Energy").get(), com::Variant(1486.6));
    // A locked source can still be cloned, and the lock does not carry over: the copy takes its
    // values and comes out unlocked.
    source->put_Locked(VARIANT_TRUE);

    com::ComPtr<ISpectrumDataset> copy;
    ASSERT_EQ(source->Clone(copy.put()), S_OK);
    // Supplies the expected values for the properties that are not copied, so it must stay
    // untouched. Those rows then check that the copy has the initial value, not merely another
    // one.
    auto fresh = createDataset();
    auto copyDisp = dispatchOf(copy.get());
    for (const auto& c : cases) {
        // The expected value is read from the source and not taken from the table, so the two
        // sides have gone through the same getter.
        const auto expected = c.copied ? com::getProperty(disp.get(), c.name)
                                       : com::getProperty(dispatchOf(fresh.get()).get(), c.name);
        const auto got = com::getProperty(copyDisp.get(), c.name);
        EXPECT_EQ(got.type(), expected.type()) << c.name;
        EXPECT_EQ(got.toString(), expected.toString()) << c.name;
    }
    EXPECT_EQ(countsOf(copy.get()), (std::vector<LONG>{3, 1, 4, 1, 5}));
    EXPECT_EQ(com::getProperty(copyDisp.get(), "History").toString(), "CloneOf(raw)");
    EXPECT_EQ(com::getProperty(copyDisp.get(), "LowBe").dblVal, 100.0);
    EXPECT_EQ(com::getProperty(copyDisp.get(), "DBe").dblVal, 0.5);
    EXPECT_EQ(com::getProperty(copyDisp.get(), "Npts").lVal, 5);
    EXPECT_EQ(com::getProperty(copyDisp.get(), "Locked").boolVal, VARIANT_FALSE);
    // The copy counts as a new dataset and gets an ID of its own, although most of its other
    // values match.
    EXPECT_NE(com::getProperty(copyDisp.get(), "ID").lVal, com::getProperty(disp.get(), "ID").lVal);
    com::ComPtr<IDispatch> ref;
    copy->get_ObjectRef(ref.put());
    EXPECT_FALSE(ref);
    com::ComPtr<IPropertyList> copyProperties;
    copy->get_Properties(copyProperties.put());
    LONG count = -1;
    copyProperties->get_Count(&count);
    // The source had one property in its list, but the list of the copy is empty.
    EXPECT_EQ(count, 0);
    com::ComPtr<IEDoc> parent;
    copy->get_Parent(parent.put());
    EXPECT_FALSE(parent);
}

// A null pointer or a slot that is already filled is refused as E_INVALIDARG before an engine is
// looked for. Only the call with an empty slot gets as far as REGDB_E_CLASSNOTREG.
TEST_F(SpectrumDatasetTest, CloneNeedsAnEmptyResultAndAnEngine) {
    auto source = datasetWith({1, 2});
    EXPECT_EQ(source->Clone(nullptr), E_INVALIDARG);
    ISpectrumDataset* held = source.get();
    EXPECT_EQ(source->Clone(&held), E_INVALIDARG);
    com::ComPtr<ISpectrumDataset> copy;
    EXPECT_EQ(source->Clone(copy.put()), REGDB_E_CLASSNOTREG); // no engine anywhere
    EXPECT_FALSE(copy);
}

TEST_F(SpectrumDatasetTest, SortOrderIsRecipeThenEndTime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        SpectrumSortKey a;
        SpectrumSortKey b;
        bool expected;
    };
    // Recipes are compared by character code, so "B" (66) comes before "a" (97), an empty recipe
    // comes first and "A" comes before "AB". The end time decides between equal recipes. NaN sorts
    // after every time and equals itself; with a plain < it would tie with both 1.0 and 2.0, which
    // are not tied with each other, and a sort needs a consistent order.
    const Case cases[] = {
        {{u"", 5.0}, {u"A", 1.0}, true},   {{u"A", 1.0}, {u"", 5.0}, false},
        {{u"A", 9.0}, {u"B", 1.0}, true},  {{u"B", 1.0}, {u"a", 1.0}, true},
        {{u"A", 1.0}, {u"A", 2.0}, true},  {{u"A", 2.0}, {u"A", 1.0}, false},
        {{u"A", 1.0}, {u"A", 1.0}, false}, {{u"", 1.0}, {u"", 2.0}, true},
        {{u"A", 1.0}, {u"A", nan}, true},  {{u"A", nan}, {u"A", 1.0}, false},
        {{u"A", nan}, {u"A", nan}, false}, {{u"AB", 0.0}, {u"A", 1.0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sortsBefore(c.a, c.b), c.expected)
            << com::toUtf8(c.a.recipe) << "/" << c.a.endTime << " vs " << com::toUtf8(c.b.recipe)
            << "/" << c.b.endTime;

    CComOwnedObject<TSpectrumDatasetImpl>* first = nullptr;
    CComOwnedObject<TSpectrumDatasetImpl>* second = nullptr;
    CComOwnedObject<TSpectrumDatasetImpl>::CreateInstance(&first);
    CComOwnedObject<TSpectrumDatasetImpl>::CreateInstance(&second);
    // a and b hold the references and take the puts, while first and second are the same two
    // objects seen through their class, which has SortsBefore.
    com::ComPtr<ISpectrumDataset2> a(first);
    com::ComPtr<ISpectrumDataset2> b(second);
    a->put_EndTime(DATE(2.0));
    b->put_EndTime(DATE(1.0));
    // Both recipes are still empty, so the earlier end time, 1.0 against 2.0, puts the second
    // dataset in front.
    EXPECT_TRUE(second->SortsBefore(*first));
    // The recipe outweighs the end time: the first dataset has an empty recipe and now comes first
    // although it ended later.
    b->put_Recipe(com::Bstr("XPS").get());
    EXPECT_TRUE(first->SortsBefore(*second));
}

} // namespace
} // namespace mirl::testing
