// SpectrometerConfigurator and its collections against a registry of the test's own: the first
// run's defaults, reading and writing entries by name, the errors of a read and a write, and the
// rules of the collections (bounds, read-only, notification, comparison, snapshots).
#include "VeltroCyUsbController/InstrumentConstants.h"
#include "VeltroCyUsbController/ParameterTable.h"
#include "VeltroCyUsbController/SpectrometerConfiguratorImpl.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/registry/TRegistry.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace veltro;

std::string configuratorError() {
    return com::takeErrorInfo().description;
}

com::Variant item(ICollection* collection, LONG index) {
    com::Variant value;
    EXPECT_EQ(collection->get_Item(index, &value), S_OK) << index;
    return value;
}

LONG countOf(ICollection* collection) {
    LONG count = -1;
    collection->get_Count(&count);
    return count;
}

class ConfiguratorTest : public ::testing::Test {
protected:
    com::ComPtr<ICollection> collection(HRESULT (ISpectrometerConfigurator::*get)(ICollection**)) {
        com::ComPtr<ICollection> c;
        EXPECT_EQ((m_configurator.get()->*get)(c.put()), S_OK);
        return c;
    }
    com::Variant entry(const char* name) {
        com::Variant value;
        EXPECT_EQ(m_configurator->get_ValueEntry(com::Bstr(name).get(), &value), S_OK);
        return value;
    }
    static TRegistry& key(TRegistry& registry, const char* path) {
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(registry.OpenKey(path, false)) << path;
        return registry;
    }

    testsupport::ScopedRegistry m_registry;
    com::ComPtr<com::ComObject<TSpectrometerConfiguratorImpl>> m_configurator =
        com::ComObject<TSpectrometerConfiguratorImpl>::create();
};

TEST_F(ConfiguratorTest, AFirstRunListsEveryRowWithItsDefaultAndWritesThemAll) {
    const std::size_t rows = ParameterTable().size();
    const auto values = collection(&ISpectrometerConfigurator::get_Values);
    const auto errors = collection(&ISpectrometerConfigurator::get_ReadErrors);
    for (auto get :
         {&ISpectrometerConfigurator::get_RegistryKeys, &ISpectrometerConfigurator::get_ValueNames,
          &ISpectrometerConfigurator::get_DataTypes, &ISpectrometerConfigurator::get_Values,
          &ISpectrometerConfigurator::get_Notes})
        EXPECT_EQ(countOf(collection(get).get()), LONG(rows));
    EXPECT_EQ(countOf(errors.get()), LONG(rows));
    EXPECT_EQ(item(errors.get(), 13).toString(),
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane\\Veltro\\Configuration\\DetWidthRes1: Value "
              "does not exist");
    EXPECT_EQ(entry("DetWidthRes1").toString(), "3.641179");
    EXPECT_EQ(entry("DetConstantsRes1").toString(), "0,0,0.0284467122130491");
    EXPECT_EQ(entry("InterfaceType").vt, VT_I4);
    EXPECT_EQ(entry("BufferMemoryType").toString(), "2412");
    EXPECT_EQ(item(collection(&ISpectrometerConfigurator::get_DataTypes).get(), 2).toString(),
              "DWORD");
    EXPECT_EQ(entry("detwidthres1").vt, VT_EMPTY) << "names are compared exactly";
    VARIANT_BOOL dirty = VARIANT_TRUE;
    m_configurator->get_IsDirty(&dirty);
    EXPECT_EQ(dirty, VARIANT_FALSE);

    ASSERT_EQ(m_configurator->WriteToRegistry(), S_OK) << configuratorError();
    EXPECT_EQ(countOf(collection(&ISpectrometerConfigurator::get_WriteErrors).get()), 0);
    TRegistry registry;
    EXPECT_EQ(key(registry, ConfigurationBlockKeyPath).ReadString("InterfaceType"), "0");
    EXPECT_EQ(registry.ReadString("DetWidthRes1"), "3.641179");
    EXPECT_EQ(key(registry, LegacyDriverKeyPath).ReadInteger("MsResSettleTime"), 12000);
    EXPECT_EQ(key(registry, DetectorKeyPath).ReadString("DetConstantsRes5"), "0,0,0.011328125");
    ASSERT_EQ(m_configurator->ReadFromRegistry(), S_OK);
    EXPECT_EQ(countOf(collection(&ISpectrometerConfigurator::get_ReadErrors).get()), 0);
}

TEST_F(ConfiguratorTest, AWriteWithEntriesThatCannotBeWrittenFailsAndSaysHowMany) {
    ASSERT_EQ(
        m_configurator->put_ValueEntry(com::Bstr("MsResSettleTime").get(), com::Variant("abc")),
        S_OK);
    ASSERT_EQ(m_configurator->put_ValueEntry(com::Bstr("UnscannedRecoveryWriteEveryNReads").get(),
                                             com::Variant("25")),
              S_OK);
    ASSERT_EQ(
        m_configurator->put_ValueEntry(com::Bstr("ReferenceEnergy").get(), com::Variant(1253.5)),
        S_OK);
    EXPECT_EQ(m_configurator->put_ValueEntry(com::Bstr("NoSuchValue").get(), com::Variant(1)),
              S_OK);
    VARIANT_BOOL dirty = VARIANT_FALSE;
    m_configurator->get_IsDirty(&dirty);
    EXPECT_EQ(dirty, VARIANT_TRUE);

    EXPECT_EQ(m_configurator->WriteToRegistry(), DISP_E_EXCEPTION);
    EXPECT_EQ(configuratorError(), "SpectrometerConfigurator::WriteToRegistry: 1 of " +
                                       std::to_string(ParameterTable().size()) +
                                       " entries were not written; WriteErrors lists them");
    const auto errors = collection(&ISpectrometerConfigurator::get_WriteErrors);
    ASSERT_EQ(countOf(errors.get()), 1);
    EXPECT_EQ(item(errors.get(), 1).toString(),
              "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Ridezo\\Ridezo0\\Parameters"
              "\\MsResSettleTime: Error converting value to DWORD");
    TRegistry registry;
    EXPECT_EQ(
        key(registry, ConfigurationBlockKeyPath).ReadInteger("UnscannedRecoveryWriteEveryNReads"),
        25);
    EXPECT_EQ(registry.ReadString("ReferenceEnergy"), "1253.5");
    EXPECT_FALSE(key(registry, LegacyDriverKeyPath).ValueExists("MsResSettleTime"));

    m_configurator->ReadFromRegistry();
    m_configurator->get_IsDirty(&dirty);
    EXPECT_EQ(dirty, VARIANT_TRUE) << "neither reading nor writing clears it";
}

TEST_F(ConfiguratorTest, AValueOfTheOtherKindReadsAsItsDefaultWithAnError) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(ConfigurationBlockKeyPath, true));
    registry.WriteString("DetectorGateLeft", "7");
    registry.WriteInteger("PassEvRes1", 30);
    ASSERT_EQ(m_configurator->ReadFromRegistry(), S_OK);
    EXPECT_EQ(entry("DetectorGateLeft").toLong(), InstrumentConstants().DetectorGateLeft);
    EXPECT_EQ(entry("PassEvRes1").toString(), "32.192682");
    const auto errors = collection(&ISpectrometerConfigurator::get_ReadErrors);
    bool listed = false;
    for (LONG i = 1; i <= countOf(errors.get()); ++i) {
        const std::string text = item(errors.get(), i).toString();
        if (text.find("\\DetectorGateLeft: ") != std::string::npos)
            listed = text.find("Value does not exist") == std::string::npos;
    }
    EXPECT_TRUE(listed);
}

TEST_F(ConfiguratorTest, CollectionsKeepTheirRules) {
    const auto keys = collection(&ISpectrometerConfigurator::get_RegistryKeys);
    const auto names = collection(&ISpectrometerConfigurator::get_ValueNames);
    const auto notes = collection(&ISpectrometerConfigurator::get_Notes);
    const auto types = collection(&ISpectrometerConfigurator::get_DataTypes);
    com::Variant value;
    EXPECT_EQ(notes->get_Item(0, &value), E_INVALIDARG);
    EXPECT_EQ(notes->get_Item(countOf(notes.get()) + 1, &value), E_INVALIDARG);
    EXPECT_EQ(notes->put_Item(0, com::Variant(1)), E_INVALIDARG);
    // An entry's key cannot be moved: the value would be written somewhere else.
    EXPECT_EQ(keys->put_Item(1, com::Variant("\\SOFTWARE\\Elsewhere")), DISP_E_EXCEPTION);
    EXPECT_EQ(configuratorError(), "Collection is read only");
    EXPECT_EQ(names->put_Item(1, com::Variant("x")), DISP_E_EXCEPTION);
    VARIANT_BOOL dirty = VARIANT_TRUE;
    m_configurator->get_IsDirty(&dirty);
    EXPECT_EQ(dirty, VARIANT_FALSE) << "a refused replacement notifies nobody";

    // An enumerator walks the entries as they were when it was made.
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(notes->get__NewEnum(unknown.put()), S_OK);
    com::ComPtr<IEnumVARIANT> walk;
    ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::uuid, walk.putVoid()), S_OK);
    const std::string before = item(notes.get(), 1).toString();
    ASSERT_EQ(notes->put_Item(1, com::Variant("changed")), S_OK);
    m_configurator->get_IsDirty(&dirty);
    EXPECT_EQ(dirty, VARIANT_TRUE);
    com::Variant first;
    ULONG fetched = 0;
    ASSERT_EQ(walk->Next(1, &first, &fetched), S_OK);
    EXPECT_EQ(first.toString(), before);

    // Values are equal only of one type; texts letter by letter.
    LONG index = 0;
    com::Variant dword("DWORD");
    ASSERT_EQ(types->IndexByValue(&dword, &index), S_OK);
    EXPECT_EQ(index, 2);
    com::Variant lower("dword");
    types->IndexByValue(&lower, &index);
    EXPECT_EQ(index, -1);
    com::Variant byRef;
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &dword;
    types->IndexByValue(&byRef, &index);
    EXPECT_EQ(index, 2);
    const com::Variant five(LONG(5));
    const com::Variant shortFive(SHORT(5));
    EXPECT_TRUE(SameEntryValue(five, com::Variant(LONG(5))));
    EXPECT_FALSE(SameEntryValue(five, shortFive));
    com::Variant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    EXPECT_TRUE(SameEntryValue(nullText, nullText));
    EXPECT_FALSE(SameEntryValue(nullText, com::Variant("")));
    EXPECT_TRUE(SameEntryValue(com::Variant(true), com::Variant(true)));

    // A collection a client makes is empty and stays so.
    auto bare = com::ComObject<TCollectionImpl>::create();
    EXPECT_EQ(countOf(bare.get()), 0);
    EXPECT_EQ(bare->get_Item(1, &value), E_INVALIDARG);
}

} // namespace
