#include "Scofield/MirlCrossSectionsModule.h"

#include "Scofield/interfaces/MirlCrossSections.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string defaultValue(const std::string& path) {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS)
        reg::getString(key.get(), "", &value);
    return value;
}

std::string library() {
    return (testsupport::binDir() / "libMirlCrossSections.so").string();
}

int regsvr(const std::string& options) {
    const std::string command =
        (testsupport::binDir() / "regsvr").string() + " " + options + " " + library();
    return std::system(command.c_str());
}

// A private registry with the library registered by the regsvr tool.
class MirlCrossSectionsModuleTest : public ::testing::Test {
protected:
    MirlCrossSectionsModuleTest() { EXPECT_EQ(regsvr("-s"), 0); }

    testsupport::ScopedRegistry m_registry;
};

TEST_F(MirlCrossSectionsModuleTest, EveryClassIsRegisteredUnderItsProgId) {
    struct Case {
        const char* progId;
        CLSID clsid;
        const char* clsidText;
        const char* description;
    };
    const Case cases[] = {
        {"MirlCrossSections.ScofieldEntry", CLSID_ScofieldEntry,
         "{9B47BB2B-F0D7-475E-ACDD-A3C61013AAF5}", "Unit that describes one XPS line"},
        {"MirlCrossSections.Lookup", CLSID_Lookup, "{8F058CBB-BCB2-4973-8082-C849794599BD}",
         "Object that binds to a scofield table and enables lookups by line or by table index"},
        {"MirlCrossSections.ScofieldEntryRange", CLSID_ScofieldEntryRange,
         "{ACC3701C-966B-41B9-BB92-EFEC8B9B98CF}", "A collection of scofield table entries"},
    };
    ASSERT_EQ(scofield::mirlCrossSectionsModule().classes().size(), std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(com::clsidFromProgId(c.progId), c.clsid) << c.progId;
        const std::string key = std::string("CLSID\\") + c.clsidText;
        EXPECT_EQ(defaultValue(key), c.description);
        EXPECT_EQ(defaultValue(c.progId), c.description);
        EXPECT_EQ(defaultValue(key + "\\InprocServer32"), library()) << c.progId;
        EXPECT_EQ(defaultValue(key + "\\ProgID"), c.progId);
        EXPECT_EQ(defaultValue(key + "\\Version"), "1.0");
        EXPECT_EQ(defaultValue(key + "\\Typelib"), "{A2B0A0B7-F100-40A5-A347-38957F1FDC4E}");
    }

    ASSERT_EQ(regsvr("-u -s"), 0);
    for (const Case& c : cases) {
        CLSID none;
        EXPECT_EQ(CLSIDFromProgID(com::toUtf16(c.progId).c_str(), &none), CO_E_CLASSSTRING);
        EXPECT_EQ(defaultValue(std::string("CLSID\\") + c.clsidText), "");
    }
}

// The report generator's use: one Lookup by ProgID, a line name read from an entry by position,
// late-bound.
TEST_F(MirlCrossSectionsModuleTest, ALookupIsCreatedByProgIdAndAnswersLateBound) {
    const LONG ownLocks = scofield::mirlCrossSectionsModule().lock().count();
    {
        const auto lookup = com::createInstance<ILookup>("MirlCrossSections.Lookup");
        const auto disp = lookup.query<IDispatch>();
        const com::Variant oxygen[] = {com::Variant(LONG(440))};
        const com::Variant entry = com::getProperty(disp.get(), "Item", oxygen);
        ASSERT_EQ(entry.vt, VT_DISPATCH);
        EXPECT_EQ(com::getProperty(entry.pdispVal, "Line").toString(), "O 1s");
        EXPECT_EQ(com::getProperty(entry.pdispVal, "Sigma").toDouble(), 2.93);
        const com::Variant goldName[] = {com::Variant("au4f7")};
        const com::Variant gold = com::getProperty(disp.get(), "Item", goldName);
        EXPECT_EQ(com::getProperty(gold.pdispVal, "Sigma").toDouble(), 9.58);
        const com::Variant table = com::getProperty(disp.get(), "Table");
        EXPECT_EQ(com::getProperty(table.pdispVal, "Count").toLong(), 832);

        // Failures carry the class's ProgID as their source.
        com::ComPtr<IScofieldEntry> none;
        EXPECT_EQ(lookup->get_Item(com::Variant("Xx 9"), none.put()), DISP_E_EXCEPTION);
        const com::ErrorDetails details = com::takeErrorInfo();
        EXPECT_EQ(details.description, "Scofield Lookup: item Xx 9 not found");
        EXPECT_EQ(details.source, "MirlCrossSections.Lookup");
        EXPECT_EQ(details.iid, ILookup::uuid);

        // Without a window in the process the search ends with the built-in table.
        VARIANT_BOOL loaded = VARIANT_TRUE;
        EXPECT_EQ(lookup->UISearchAndLoad(&loaded), S_OK);
        EXPECT_EQ(loaded, VARIANT_FALSE);

        const auto entryObject =
            com::createInstance<IScofieldEntry>("MirlCrossSections.ScofieldEntry");
        double sigma = 0;
        EXPECT_EQ(entryObject->get_Sigma(&sigma), S_OK);
        EXPECT_EQ(sigma, 999.0);
        const auto range =
            com::createInstance<IScofieldEntryRange>("MirlCrossSections.ScofieldEntryRange");
        LONG count = -1;
        EXPECT_EQ(range->get_Count(&count), S_OK);
        EXPECT_EQ(count, 0);
        // One copy of the server's classes in the process: the library's objects are of the
        // shared layer this test links too, and raise its one lock count.
        EXPECT_TRUE(testsupport::sameClass(
            lookup.get(),
            testsupport::fromClassTable<ILookup>(scofield::mirlCrossSectionsModule(), CLSID_Lookup)
                .get()));
        EXPECT_GT(scofield::mirlCrossSectionsModule().lock().count(), ownLocks);
    }
    CoFreeUnusedLibraries();
}

} // namespace
