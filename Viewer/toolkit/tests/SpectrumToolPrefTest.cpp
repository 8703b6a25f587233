// The tools' preferences in a registry store of the test's own: the defaults each tool's upload
// writes, the text forms and their conversions, and what a save stores.
#include "Viewer/toolkit/SpectrumToolPref.h"

#include "platform/com/Bstr.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using Values = std::map<std::string, std::string>;

constexpr const char* Prefs = "SOFTWARE\\Norvane\\Veltro\\AnalyPrefs";

class SpectrumToolPrefTest : public ::testing::Test {
protected:
    SpectrumToolPrefTest() {
        reg::Key installed; // the suite's key exists on every installed machine
        EXPECT_EQ(installed.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro"), ERROR_SUCCESS);
    }

    // Every value of the tool's key, or none when the key is missing.
    static Values stored(const std::string& key) {
        reg::Key open;
        if (open.open(HKEY_LOCAL_MACHINE, std::string(Prefs) + "\\" + key) != ERROR_SUCCESS)
            return {};
        Values values;
        std::string name;
        for (DWORD i = 0; RegEnumValue(open.get(), i, &name) == ERROR_SUCCESS; ++i) {
            std::string text;
            EXPECT_EQ(reg::getString(open.get(), name, &text), ERROR_SUCCESS);
            values[name] = text;
        }
        return values;
    }
    static void store(const std::string& key, const Values& values) {
        reg::Key open;
        ASSERT_EQ(open.create(HKEY_LOCAL_MACHINE, std::string(Prefs) + "\\" + key), ERROR_SUCCESS);
        for (const auto& [name, text] : values)
            ASSERT_EQ(reg::setString(open.get(), name, text), ERROR_SUCCESS);
    }

    static auto fresh() { return com::ComObject<viewer::SpectrumToolPref>::create(); }

    testsupport::ScopedRegistry m_registry;
};

Values general(const std::string& regName) {
    return {{"OldNameP", "0"},
            {"OldNameS", "1"},
            {"RemoveP", "0"},
            {"RemoveS", "0"},
            {"RegName", regName}};
}

Values with(Values values, const Values& changed) {
    for (const auto& [name, text] : changed)
        values[name] = text;
    return values;
}

TEST_F(SpectrumToolPrefTest, AnUploadOnAnEmptyStoreWritesAndReadsTheToolsDefaults) {
    struct Case {
        std::string toolId;
        Values written;
        int16_t useCapture;
        double transmission;
        int32_t points;
    };
    const Values satellite{
        {"UseCaptVal", "1"}, {"FilterOn", "0"}, {"TrnNear", "1.0"}, {"TrnFar", "1.0"}};
    for (const Case& c : {
             Case{"SatSub", with(general("SatSub"), satellite), 1, 1.0, 0},
             Case{"Smooth", with(general("Smooth"), {{"SmoothMode", "0"}, {"NbrPoints", "8"}}), 0,
                  0, 8},
             Case{"Integrate", general("Integrate"), 0, 0, 0},
             Case{"Differentiate", general("Differentiate"), 0, 0, 0},
             Case{"Add", general("Add"), 0, 0, 0}, Case{"Sub", general("Sub"), 0, 0, 0},
             Case{"satsub", general("satsub"), 0, 0, 0}, // letter case counts: no extras
         }) {
        RegDeleteTree(HKEY_LOCAL_MACHINE, Prefs); // no preferences at all
        const auto prefs = fresh();
        prefs->uploadFromRegistry(c.toolId);
        EXPECT_EQ(stored(c.toolId), c.written) << c.toolId;
        EXPECT_EQ(prefs->OldNameP, 0) << c.toolId;
        EXPECT_EQ(prefs->OldNameS, 1) << c.toolId;
        EXPECT_EQ(prefs->RemovePri, 0) << c.toolId;
        EXPECT_EQ(prefs->RemoveSec, 0) << c.toolId;
        EXPECT_EQ(prefs->RegionName, c.toolId);
        EXPECT_EQ(prefs->UseCapturePram, c.useCapture) << c.toolId;
        EXPECT_EQ(prefs->FilterOn, 0) << c.toolId;
        EXPECT_EQ(prefs->TranNear, c.transmission) << c.toolId;
        EXPECT_EQ(prefs->TranFar, c.transmission) << c.toolId;
        EXPECT_EQ(prefs->SmoothMode, 0) << c.toolId;
        EXPECT_EQ(prefs->NbrPoints, c.points) << c.toolId;
    }
}

TEST_F(SpectrumToolPrefTest, AnEmptyValueReadsAsMissingAndGetsItsDefault) {
    store("Add", {{"RegName", ""}, {"OldNameS", ""}, {"OldNameP", "1"}});
    const auto prefs = fresh();
    prefs->uploadFromRegistry("Add");
    EXPECT_EQ(stored("Add"), with(general("Add"), {{"OldNameP", "1"}}));
    EXPECT_EQ(prefs->OldNameP, 1);
    EXPECT_EQ(prefs->RegionName, "Add");
}

TEST_F(SpectrumToolPrefTest, IntegersRoundHalvesToEven) {
    struct Case {
        const char* text;
        int16_t oldName;
    };
    for (const Case& c : {Case{"2.5", 2}, Case{"3.5", 4}, Case{"-1", -1}, Case{"0.5", 0}}) {
        store("Sub", {{"OldNameP", c.text}});
        const auto prefs = fresh();
        prefs->uploadFromRegistry("Sub");
        EXPECT_EQ(prefs->OldNameP, c.oldName) << c.text;
    }
    store("Smooth", {{"NbrPoints", "7.5"}});
    const auto prefs = fresh();
    prefs->uploadFromRegistry("Smooth");
    EXPECT_EQ(prefs->NbrPoints, 8);
}

TEST_F(SpectrumToolPrefTest, AStoredTextThatDoesNotConvertFailsAfterItsGroupsDefaults) {
    struct Case {
        const char* name;
        const char* text;
        int32_t number;
    };
    for (const Case& c : {Case{"OldNameS", "abc", vb::errTypeMismatch},
                          Case{"OldNameS", "40000", vb::errOverflow}}) {
        store("Integrate", {{"OldNameP", "1"}, {c.name, c.text}, {"RegName", ""}});
        const auto prefs = fresh();
        try {
            prefs->uploadFromRegistry("Integrate");
            ADD_FAILURE() << c.text << " was read";
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.text;
            const std::string message = e.what();
            EXPECT_NE(message.find("OldNameS"), std::string::npos) << message;
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
        }
        EXPECT_EQ(stored("Integrate").at("RegName"), "Integrate") << "defaults stay written";
        EXPECT_EQ(prefs->OldNameP, 1) << "converted before the failure";
    }
}

TEST_F(SpectrumToolPrefTest, ASaveWritesEveryValueOfTheToolAsText) {
    const auto prefs = fresh();
    prefs->OldNameP = 1;
    prefs->RemovePri = 2;
    prefs->RemoveSec = -3;
    prefs->RegionName = "";
    prefs->UseCapturePram = 0;
    prefs->FilterOn = 1;
    prefs->TranNear = 0.123456789012345678;
    prefs->TranFar = 0.5;
    prefs->updateRegistry("SatSub");
    EXPECT_EQ(stored("SatSub"), (Values{{"OldNameP", "1"},
                                        {"OldNameS", "0"}, // never set: over the default 1
                                        {"RemoveP", "2"},
                                        {"RemoveS", "-3"},
                                        {"RegName", ""},
                                        {"UseCaptVal", "0"},
                                        {"FilterOn", "1"},
                                        {"TrnNear", "0.123456789012346"},
                                        {"TrnFar", "0.5"}}));

    const auto again = fresh();
    again->uploadFromRegistry("SatSub");
    EXPECT_EQ(again->RegionName, "SatSub") << "the empty name reads as missing";
    EXPECT_EQ(again->TranNear, 0.123456789012346);
    EXPECT_EQ(again->RemoveSec, -3);

    prefs->SmoothMode = 1;
    prefs->NbrPoints = 100000;
    prefs->updateRegistry("Smooth");
    EXPECT_EQ(stored("Smooth").at("NbrPoints"), "100000");
    EXPECT_EQ(stored("Smooth").count("TrnNear"), 0U) << "the satellite values go to SatSub only";
}

TEST_F(SpectrumToolPrefTest, TheFormsNamesShareTheFieldsOfTheStoredNames) {
    const auto prefs = fresh();
    _SpectrumToolPref& members = *prefs;
    SHORT value = 0;
    ASSERT_EQ(members.put_OldNameC(1), S_OK);
    ASSERT_EQ(members.get_OldNameP(&value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(members.put_OldNameP(0), S_OK);
    ASSERT_EQ(members.get_OldNameC(&value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(members.put_RemoveCur(2), S_OK);
    ASSERT_EQ(members.get_RemovePri(&value), S_OK);
    EXPECT_EQ(value, 2);

    const com::Bstr sub("Sub");
    BSTR toolId = sub.get();
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(members.UpdateRegistry(&toolId, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    EXPECT_EQ(stored("Sub").at("RemoveP"), "2") << "RemoveCur is stored as RemoveP";
    EXPECT_EQ(stored("Sub").at("OldNameP"), "0");
}

TEST_F(SpectrumToolPrefTest, AFailingUploadReachesTheCallerOfTheMember) {
    store("Add", {{"RemoveS", "x"}});
    const auto prefs = fresh();
    const com::Bstr add("Add");
    BSTR toolId = add.get();
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_TRUE(FAILED(static_cast<_SpectrumToolPref&>(*prefs).UploadFromRegistry(&toolId, &done)));
}

} // namespace
