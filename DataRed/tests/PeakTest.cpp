#include "DataRed/MirlReduceModule.h"
#include "DataRed/PeakFitConstraintImpl.h"
#include "DataRed/ReferenceEnergy.h"
#include "DataRed/tests/PeakTestSupport.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/TestOwner.h"
#include "platform/com/Dispatch.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class PeakTest : public ServerTest {};

LONG peakId(IPeak* peak) {
    LONG id = 0;
    com::check(peak->get_ID(&id));
    return id;
}

TPeakImpl* peakImplFor(IPeak* peak) {
    return peakImplOf(peak);
}

TEST_F(PeakTest, NewPeakHoldsItsDefaultsAndTheNextIdentifier) {
    auto first = newPeak();
    auto peak = newPeak();
    EXPECT_EQ(peakId(peak.get()), peakId(first.get()) + 1);
    VARIANT_BOOL visible = VARIANT_FALSE;
    VARIANT_BOOL included = VARIANT_TRUE;
    VARIANT_BOOL fitted = VARIANT_TRUE;
    double exponent = 0;
    EnumDataTypes type = dtDouble;
    EXPECT_EQ(peak->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, VARIANT_TRUE);
    EXPECT_EQ(peak->get_IsIncluded(&included), S_OK);
    EXPECT_EQ(included, VARIANT_FALSE);
    EXPECT_EQ(peak->get_IsFitted(&fitted), S_OK);
    EXPECT_EQ(fitted, VARIANT_FALSE);
    EXPECT_EQ(peak->get_SensFactorExp(&exponent), S_OK);
    EXPECT_EQ(exponent, 0.7);
    EXPECT_EQ(peak->get_EnvDataType(&type), S_OK);
    EXPECT_EQ(type, dtLong);
    com::Bstr name;
    com::Bstr chem;
    EXPECT_EQ(peak->get_DisplayName(&name), S_OK);
    EXPECT_EQ(peak->get_ChemicalID(&chem), S_OK);
    EXPECT_EQ(name.length(), 0u);
    EXPECT_EQ(chem.length(), 0u);
    com::ComPtr<ICompositionGroup> parent;
    EXPECT_EQ(peak->get_Parent(parent.put()), S_OK);
    EXPECT_FALSE(parent);
}

TEST_F(PeakTest, InitPeakDrawsAnotherIdentifierAndTakesTheGroupsArea) {
    auto group = newGroup();
    group->put_Area(1234.5);
    struct Case {
        bool fitted;
        double expectedArea;
    };
    const Case cases[] = {{false, 1234.5}, {true, 7.0}};
    for (const auto& c : cases) {
        auto peak = newPeak();
        peak->put_Area(7.0);
        peak->put_SpreadsheetRow(9);
        peak->put_SpreadsheetID(4);
        const LONG before = peakId(peak.get());
        auto next = newPeak(); // the counter moves on for every construction
        peakImplFor(peak.get())->InitPeak(285.0, 1.2, 900.0, 30.0, 5.0, c.fitted, 0.6, group.get());
        EXPECT_EQ(peakId(peak.get()), peakId(next.get()) + 1) << c.fitted;
        EXPECT_GT(peakId(peak.get()), before);
        double value = 0;
        peak->get_Be(&value);
        EXPECT_EQ(value, 285.0);
        peak->get_Fwhm(&value);
        EXPECT_EQ(value, 1.2);
        peak->get_Height(&value);
        EXPECT_EQ(value, 900.0);
        peak->get_GaussPct(&value);
        EXPECT_EQ(value, 30.0);
        peak->get_AsymmPct(&value);
        EXPECT_EQ(value, 5.0);
        peak->get_SensFactorExp(&value);
        EXPECT_EQ(value, 0.6);
        peak->get_SrcEnergy(&value);
        EXPECT_EQ(value, referenceEnergy());
        peak->get_Area(&value);
        EXPECT_EQ(value, c.expectedArea) << c.fitted;
        LONG position = -1;
        peak->get_SpreadsheetRow(&position);
        EXPECT_EQ(position, 0);
        peak->get_SpreadsheetID(&position);
        EXPECT_EQ(position, 0);
        VARIANT_BOOL fitted = VARIANT_FALSE;
        peak->get_IsFitted(&fitted);
        EXPECT_EQ(fitted, toVariantBool(c.fitted));
    }
}

TEST_F(PeakTest, FlagsAreNormalisedOrKeptAsTheirRulesSay) {
    auto peak = newPeak();
    struct Case {
        const char* name;
        HRESULT (IPeak::*put)(VARIANT_BOOL);
        HRESULT (IPeak::*get)(VARIANT_BOOL*);
        VARIANT_BOOL put1;
        VARIANT_BOOL expected;
    };
    const Case cases[] = {
        {"IsFitted", &IPeak::put_IsFitted, &IPeak::get_IsFitted, VARIANT_BOOL(1), VARIANT_TRUE},
        {"Visible", &IPeak::put_Visible, &IPeak::get_Visible, VARIANT_BOOL(1), VARIANT_BOOL(1)},
        {"IsIncluded", &IPeak::put_IsIncluded, &IPeak::get_IsIncluded, VARIANT_BOOL(5),
         VARIANT_BOOL(5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((peak.get()->*c.put)(c.put1), S_OK) << c.name;
        VARIANT_BOOL out = VARIANT_FALSE;
        EXPECT_EQ((peak.get()->*c.get)(&out), S_OK) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST_F(PeakTest, EnvDataTypeAcceptsOnlyLong) {
    auto peak = newPeak();
    EXPECT_EQ(peak->put_EnvDataType(dtLong), S_OK);
    EXPECT_EQ(peak->put_EnvDataType(dtDouble), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description, "Long is only data type supported at present");
    EXPECT_EQ(info.iid, IPeak::uuid);
    EnumDataTypes type = dtDouble;
    peak->get_EnvDataType(&type);
    EXPECT_EQ(type, dtLong);
}

TEST_F(PeakTest, ResultSlotsAreCheckedAsEachMemberSays) {
    auto peak = newPeak();
    auto other = newPeak();
    struct Case {
        const char* name;
        HRESULT (*call)(IPeak* peak, IUnknown* occupant);
        HRESULT expected;
    };
    // Each call passes a result slot that already holds an object.
    const Case cases[] = {
        {"Annotations",
         [](IPeak* p, IUnknown* o) {
             auto* slot = reinterpret_cast<IAnnotationCollection*>(o);
             return p->get_Annotations(&slot);
         },
         E_INVALIDARG},
        {"Parent",
         [](IPeak* p, IUnknown* o) {
             auto* slot = reinterpret_cast<ICompositionGroup*>(o);
             return p->get_Parent(&slot);
         },
         E_INVALIDARG},
        {"Properties",
         [](IPeak* p, IUnknown* o) {
             auto* slot = reinterpret_cast<IPropertyList*>(o);
             return p->get_Properties(&slot);
         },
         E_INVALIDARG},
        {"Constraints",
         [](IPeak* p, IUnknown* o) {
             auto* slot = reinterpret_cast<IPeakFitConstraintCollection*>(o);
             return p->get_Constraints(&slot);
         },
         E_POINTER},
        {"ObjectRef",
         [](IPeak* p, IUnknown* o) {
             auto* slot = reinterpret_cast<IDispatch*>(o);
             return p->get_ObjectRef(&slot);
         },
         E_POINTER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(peak.get(), other.get()), c.expected) << c.name;
    com::Bstr text("taken");
    BSTR slot = text.get();
    EXPECT_EQ(peak->get_ChemicalID(&slot), E_INVALIDARG);
    EXPECT_EQ(peak->get_DisplayName(&slot), E_INVALIDARG);
    EXPECT_EQ(peak->get_Area(nullptr), E_INVALIDARG);
    EXPECT_EQ(peak->get_PeakGroupID(nullptr), E_POINTER);
    EXPECT_EQ(peak->get_SensFactorExp(nullptr), E_POINTER);
    EXPECT_EQ(peak->get_Tag(nullptr), E_POINTER);
}

TEST_F(PeakTest, UnimplementedMembersSayNotImplemented) {
    auto peak = newPeak();
    com::ComPtr<IPeakFitConstraint> constraint;
    EXPECT_EQ(peak->AddConstraint(PkPrmFixed, PkBe, nullptr, PkHt, 0, constraint.put()), E_NOTIMPL);
    EXPECT_FALSE(constraint);
    LONG id = 0;
    EXPECT_EQ(peak->ReadRS(nullptr, &id), E_NOTIMPL);
    EXPECT_EQ(peak->WriteRS(nullptr, &id), E_NOTIMPL);
}

TEST_F(PeakTest, EnvelopeNeedsAFittedPeakInAGroup) {
    auto spectrum = datasetWith(std::vector<LONG>(40, 100));
    auto groups = groupsOf(spectrum.get());
    auto group = newGroup();
    group->put_HighBEIndex(10);
    group->put_MidBEIndex(10);
    group->put_LowBEIndex(14);
    ASSERT_EQ(groups->Add(group.get()), S_OK);
    auto peak = newPeak();
    auto envelope = longArray({1, 2, 3, 4, 5});
    com::Variant value;
    value.vt = VT_ARRAY | VT_I4;
    value.parray = envelope.get();
    EXPECT_EQ(peak->put_EnvelopeArray(value), S_OK);
    value.vt = VT_EMPTY; // the array stays the test's own
    com::Variant out;
    EXPECT_EQ(peak->get_EnvelopeArray(&out), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "There is no envelope for a non-fitted peak");

    peak->put_IsFitted(VARIANT_TRUE);
    EXPECT_EQ(peak->get_EnvelopeArray(&out), DISP_E_EXCEPTION); // still free
    EXPECT_EQ(lastErrorText(), "There is no envelope for a non-fitted peak");

    ASSERT_EQ(peaksOf(group.get())->Add(peak.get()), S_OK);
    ASSERT_EQ(peak->get_EnvelopeArray(&out), S_OK);
    EXPECT_EQ(out.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(elementsOf<LONG>(out.parray), (std::vector<LONG>{1, 2, 3, 4, 5}));

    // An envelope shorter than the group's interval is refused rather than read past its end.
    auto shorter = longArray({1, 2, 3});
    value.vt = VT_ARRAY | VT_I4;
    value.parray = shorter.get();
    peak->put_EnvelopeArray(value);
    value.vt = VT_EMPTY;
    com::Variant again;
    EXPECT_EQ(peak->get_EnvelopeArray(&again), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "Peak not connected to parent doesn't have valid envelope");
}

TEST_F(PeakTest, RejectedEnvelopeIsReportedAndKeepsTheOldOne) {
    auto peak = newPeak();
    auto envelope = longArray({4, 5});
    com::Variant value;
    value.vt = VT_ARRAY | VT_I4;
    value.parray = envelope.get();
    peak->put_EnvelopeArray(value);
    value.vt = VT_EMPTY;
    m_boxes->push(ui::Answer::No); // the HRESULT check reports the refused value
    EXPECT_EQ(peak->put_EnvelopeArray(com::Variant(LONG(3))), S_OK);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].caption, "HRCHECK: ");
    EXPECT_EQ(peakImplFor(peak.get())->envelope(), (std::vector<LONG>{4, 5}));
}

TEST_F(PeakTest, TagAndObjectRefKeepCopiesAndReferences) {
    auto peak = newPeak();
    EXPECT_EQ(peak->put_Tag(com::Variant("label")), S_OK);
    com::Variant tag;
    EXPECT_EQ(peak->get_Tag(&tag), S_OK);
    EXPECT_EQ(tag.toString(), "label");
    auto target = newPeak();
    auto* impl = implOf(target.get());
    const LONG before = impl->m_dwRef;
    auto disp = target.query<IDispatch>();
    EXPECT_EQ(peak->put_ObjectRef(disp.get()), S_OK);
    EXPECT_EQ(impl->m_dwRef, before + 2);
    IDispatch* none = nullptr;
    EXPECT_EQ(peak->put_ObjectRef(nullptr), S_OK);
    EXPECT_EQ(peak->get_ObjectRef(&none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(impl->m_dwRef, before + 1);
}

TEST_F(PeakTest, MasterPeakReadsEmptyAfterTheMasterIsDestroyed) {
    auto slave = newPeak();
    auto master = newPeak();
    com::ComPtr<IPeakFitConstraint> constraint;
    com::check(createOwned<TPeakFitConstraintImpl>(nullptr, IPeakFitConstraint::uuid,
                                                   constraint.putVoid()));
    const LONG masterCount = implOf(master.get())->m_dwRef;
    ASSERT_EQ(constraint->put_MasterPeak(master.get()), S_OK);
    EXPECT_EQ(implOf(master.get())->m_dwRef, masterCount); // not counted
    com::ComPtr<IPeakFitConstraintCollection> constraints;
    ASSERT_EQ(slave->get_Constraints(constraints.put()), S_OK);
    ASSERT_EQ(constraints->Add(constraint.get()), S_OK);
    {
        com::ComPtr<IPeak> read;
        EXPECT_EQ(constraint->get_MasterPeak(read.put()), S_OK);
        EXPECT_EQ(read.get(), master.get());
    }
    master.reset();
    com::ComPtr<IPeak> read;
    EXPECT_EQ(constraint->get_MasterPeak(read.put()), S_OK);
    EXPECT_FALSE(read);
}

TEST_F(PeakTest, PeakOwnsItsChildren) {
    auto peak = newPeak();
    com::ComPtr<IPropertyList> properties;
    com::ComPtr<IAnnotationCollection> annotations;
    com::ComPtr<IPeakFitConstraintCollection> constraints;
    ASSERT_EQ(peak->get_Properties(properties.put()), S_OK);
    ASSERT_EQ(peak->get_Annotations(annotations.put()), S_OK);
    ASSERT_EQ(peak->get_Constraints(constraints.put()), S_OK);
    // Every child reference counts on the peak.
    EXPECT_EQ(implOf(peak.get())->m_dwRef, 4);
    auto annotation = createAnnotation();
    EXPECT_EQ(annotations->Add(annotation.get()), S_OK);
    com::ComPtr<IDispatch> parent;
    annotation->get_Parent(parent.put());
    EXPECT_EQ(com::identity(parent.get()), com::identity(peak.get()));
}

TEST_F(PeakTest, LateBoundCallsReachMembersByNameAndDispid) {
    auto peak = newPeak();
    auto disp = peak.query<IDispatch>();
    com::putProperty(disp.get(), "Be", com::Variant(284.6));
    EXPECT_EQ(com::getProperty(disp.get(), "Be").toDouble(), 284.6);
    com::putProperty(disp.get(), "ChemicalID", com::Variant("C 1s"));
    EXPECT_EQ(com::invoke(disp.get(), 6, DISPATCH_PROPERTYGET).toString(), "C 1s");
    com::putProperty(disp.get(), "IsFitted", com::Variant(true));
    EXPECT_TRUE(com::getProperty(disp.get(), "IsFitted").toBool());
    EXPECT_EQ(com::invoke(disp.get(), 25, DISPATCH_PROPERTYGET).toDouble(), 0.7);
    EXPECT_THROW(com::putProperty(disp.get(), "EnvDataType", com::Variant(LONG(dtDouble))),
                 com::Error);
    com::takeErrorInfo();
    EXPECT_THROW(com::callMethod(disp.get(), "ReadRS", {}), com::Error);
}

TEST_F(PeakTest, FactoryCreatesAFreePeakAndRefusesAggregation) {
    com::ComPtr<IUnknown> factoryUnknown;
    ASSERT_EQ(
        mirlReduceModule().getClassObject(CLSID_Peak, IUnknown::uuid, factoryUnknown.putVoid()),
        S_OK);
    auto factory = factoryUnknown.query<IClassFactory>();
    ASSERT_TRUE(factory);
    com::ComPtr<IPeak> peak;
    EXPECT_EQ(factory->CreateInstance(nullptr, IPeak::uuid, peak.putVoid()), S_OK);
    EXPECT_TRUE(peak);
    com::ComPtr<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(peak.get(), IUnknown::uuid, aggregated.putVoid()),
              CLASS_E_NOAGGREGATION);
}

TEST_F(PeakTest, RegistrationWritesThePeakAndGroupClasses) {
    ASSERT_EQ(mirlReduceModule().registerServer(), S_OK);
    auto defaultValue = [](const std::string& path) {
        reg::Key key;
        std::string value;
        if (key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS)
            reg::getString(key.get(), "", &value);
        return value;
    };
    struct Case {
        const CLSID& clsid;
        const char* progId;
        const char* description;
    };
    const Case cases[] = {
        {CLSID_PeakList, "MirlReduce.PeakList", "TPeakListImpl"},
        {CLSID_CompositionGroup, "MirlReduce.CompositionGroup", "TCompositionGroupImpl"},
        {CLSID_Peak, "MirlReduce.Peak", "TPeakImpl"},
    };
    for (const auto& c : cases) {
        const std::string key = "CLSID\\" + com::toString(c.clsid);
        EXPECT_EQ(defaultValue(key), c.description) << c.progId;
        EXPECT_EQ(defaultValue(key + "\\ProgID"), c.progId);
        EXPECT_EQ(defaultValue(std::string(c.progId) + "\\CLSID"), com::toString(c.clsid));
    }
    reg::Key child;
    EXPECT_NE(
        child.open(HKEY_CLASSES_ROOT, "CLSID\\" + com::toString(CLSID_CompositionGroupCollection)),
        ERROR_SUCCESS);
    com::ComPtr<IClassFactory> factory;
    EXPECT_EQ(mirlReduceModule().getClassObject(CLSID_CompositionGroupCollection,
                                                IClassFactory::uuid, factory.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(mirlReduceModule().unregisterServer(), S_OK);
}

} // namespace
} // namespace mirl::testing
