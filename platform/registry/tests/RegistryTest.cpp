#include "platform/registry/Registry.h"

#include "platform/testsupport/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// prefix followed by the number (appended, not "+": GCC 12 warns falsely on that at -O3).
std::string numbered(std::string prefix, int number) {
    prefix += std::to_string(number);
    return prefix;
}

reg::Key create(HKEY root, const std::string& path, REGSAM sam = KEY_ALL_ACCESS) {
    reg::Key key;
    EXPECT_EQ(key.create(root, path, sam), ERROR_SUCCESS) << path;
    return key;
}

reg::Key open(HKEY root, const std::string& path, REGSAM sam = KEY_READ) {
    reg::Key key;
    EXPECT_EQ(key.open(root, path, sam), ERROR_SUCCESS) << path;
    return key;
}

std::string readString(HKEY key, const std::string& name) {
    std::string value;
    EXPECT_EQ(reg::getString(key, name, &value), ERROR_SUCCESS) << name;
    return value;
}

std::vector<std::string> subKeyNames(HKEY key) {
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

std::vector<std::string> valueNames(HKEY key) {
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; RegEnumValue(key, i, &name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

class Registry : public ::testing::Test {
protected:
    testsupport::ScopedRegistry registry;
};

// --- names and paths ---------------------------------------------------------------------------

TEST_F(Registry, KeyNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    const reg::Key first = create(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Veltro");
    ASSERT_EQ(reg::setString(first.get(), "Probe", "here"), ERROR_SUCCESS);

    DWORD disposition = 0;
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\NORVANE\\veltro", KEY_ALL_ACCESS,
                             &handle, &disposition),
              ERROR_SUCCESS);
    const reg::Key again(handle);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(readString(again.get(), "Probe"), "here");

    const reg::Key software = open(HKEY_LOCAL_MACHINE, "software");
    EXPECT_EQ(subKeyNames(software.get()), std::vector<std::string>{"Norvane"});
    const reg::Key root = open(HKEY_LOCAL_MACHINE, "");
    EXPECT_EQ(subKeyNames(root.get()), std::vector<std::string>{"Software"});
}

TEST_F(Registry, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Software\\Norvane\\DynamicPref");
    ASSERT_EQ(reg::setString(key.get(), "Xmin", "1"), ERROR_SUCCESS);
    EXPECT_EQ(readString(key.get(), "XMin"), "1");
    ASSERT_EQ(reg::setString(key.get(), "XMIN", "2"), ERROR_SUCCESS);
    EXPECT_EQ(readString(key.get(), "xmin"), "2");
    EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{"Xmin"});
}

TEST_F(Registry, NonAsciiNamesIgnoreCase) {
    struct Case {
        std::string created;
        std::string opened;
    };
    const Case cases[] = {
        {"Ärger", "äRGER"}, {"Łódź", "łÓDŹ"}, {"Ωmega", "ωMEGA"}, {"Привет", "пРИВЕТ"}};
    for (const Case& c : cases) {
        const reg::Key key = create(HKEY_CURRENT_USER, c.created);
        ASSERT_EQ(reg::setString(key.get(), c.created, "v"), ERROR_SUCCESS);
        const reg::Key same = open(HKEY_CURRENT_USER, c.opened);
        EXPECT_EQ(readString(same.get(), c.opened), "v") << c.opened;
    }
    const reg::Key root = open(HKEY_CURRENT_USER, "");
    EXPECT_EQ(subKeyNames(root.get()).size(), std::size(cases));
}

TEST_F(Registry, PathSpellingsNameTheSameKey) {
    const reg::Key key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\Configuration");
    ASSERT_EQ(reg::setString(key.get(), "GridRounding", "5"), ERROR_SUCCESS);
    const std::string paths[] = {
        "\\SOFTWARE\\Norvane\\Veltro\\Configuration",
        "SOFTWARE\\Norvane\\Veltro\\Configuration",
        "SOFTWARE\\Norvane\\Veltro\\Configuration\\",
        "\\\\SOFTWARE\\\\Norvane\\\\\\Veltro\\Configuration",
        "software\\norvane\\veltro\\CONFIGURATION",
    };
    for (const std::string& path : paths) {
        const reg::Key same = open(HKEY_LOCAL_MACHINE, path);
        EXPECT_EQ(readString(same.get(), "GridRounding"), "5") << path;
    }
    const reg::Key parent = open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane");
    const reg::Key relative = open(parent.get(), "\\Veltro\\Configuration");
    EXPECT_EQ(readString(relative.get(), "GridRounding"), "5");
}

TEST_F(Registry, OpeningAMissingKeyFailsWithFileNotFound) {
    create(HKEY_CURRENT_USER, "Software\\Norvane");
    const std::string paths[] = {"Missing", "Software\\Missing",
                                 "Software\\Norvane\\Missing\\Deeper"};
    for (const std::string& path : paths) {
        HKEY handle = HKEY_CURRENT_USER;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &handle),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(handle, nullptr);
    }
    HKEY handle = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Norvane", 0, KEY_READ, &handle),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CreateMakesEveryMissingKeyOnThePath) {
    HKEY handle = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A\\B\\C", KEY_ALL_ACCESS, &handle, &disposition),
              ERROR_SUCCESS);
    const reg::Key c(handle);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(subKeyNames(open(HKEY_CURRENT_USER, "A").get()), std::vector<std::string>{"B"});
    EXPECT_EQ(subKeyNames(open(HKEY_CURRENT_USER, "A\\B").get()), std::vector<std::string>{"C"});

    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\\b\\D", KEY_ALL_ACCESS, &handle, &disposition),
              ERROR_SUCCESS);
    const reg::Key d(handle);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(subKeyNames(open(HKEY_CURRENT_USER, "A\\B").get()),
              (std::vector<std::string>{"C", "D"}));
}

TEST_F(Registry, HivesHoldKeysOfTheirOwn) {
    const HKEY hives[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (const HKEY hive : hives) {
        const reg::Key key = create(hive, "Shared\\Name");
        ASSERT_EQ(reg::setDword(key.get(), "", DWORD(reinterpret_cast<uintptr_t>(hive))),
                  ERROR_SUCCESS);
    }
    for (const HKEY hive : hives) {
        DWORD value = 0;
        EXPECT_EQ(reg::getDword(open(hive, "Shared\\Name").get(), "", &value), ERROR_SUCCESS);
        EXPECT_EQ(value, DWORD(reinterpret_cast<uintptr_t>(hive)));
    }
}

// --- values ------------------------------------------------------------------------------------

TEST_F(Registry, ValuesKeepTheirTypeAndBytes) {
    struct Case {
        std::string name;
        DWORD type;
        Bytes data;
    };
    const Case cases[] = {
        {"", REG_SZ, bytesOf("default value")},
        {"Empty", REG_SZ, {}},
        {"Text", REG_SZ, bytesOf("Résumé \\ path")},
        {"Expand", REG_EXPAND_SZ, bytesOf("%HOME%\\data")},
        {"Number", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Binary", REG_BINARY, {0x00, 0x01, 0x00, 0x00, 0xFF, 0x00}},
        {"NoBytes", REG_BINARY, {}},
        {"List", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {"EmptyList", REG_MULTI_SZ, {0}},
        {"None", REG_NONE, {0x00}},
    };
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueEx(key.get(), c.name, c.type, c.data.data(), c.data.size()),
                  ERROR_SUCCESS)
            << c.name;
    const reg::Key reader = open(HKEY_CURRENT_USER, "Values");
    for (const Case& c : cases) {
        DWORD type = 0xDEAD;
        Bytes data{0x55};
        ASSERT_EQ(RegQueryValueEx(reader.get(), c.name, &type, &data), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(reader.get(), "number", &type, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
}

TEST_F(Registry, EmptyStringDiffersFromMissingValue) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    std::string value = "unchanged";
    EXPECT_EQ(reg::getString(key.get(), "Name", &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg::getString(key.get(), "", &value), ERROR_FILE_NOT_FOUND); // no default value yet
    EXPECT_EQ(value, "unchanged");
    ASSERT_EQ(reg::setString(key.get(), "Name", ""), ERROR_SUCCESS);
    EXPECT_EQ(reg::getString(key.get(), "Name", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, "");
    EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{"Name"});
}

TEST_F(Registry, MultiStringsRoundTripIncludingTheEmptyList) {
    const std::vector<std::vector<std::string>> lists = {{}, {"one"}, {"a", "b c", "ü\\x"}};
    const reg::Key key = create(HKEY_CURRENT_USER, "Lists");
    for (const auto& list : lists) {
        ASSERT_EQ(reg::setMultiString(key.get(), "List", list), ERROR_SUCCESS);
        std::vector<std::string> read{"stale"};
        ASSERT_EQ(reg::getMultiString(key.get(), "List", &read), ERROR_SUCCESS);
        EXPECT_EQ(read, list);
    }
}

TEST_F(Registry, MultiStringsWithoutTheFinalNulStillRead) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Lists");
    const Bytes data = {'a', 0, 'b'};
    ASSERT_EQ(RegSetValueEx(key.get(), "List", REG_MULTI_SZ, data.data(), data.size()),
              ERROR_SUCCESS);
    std::vector<std::string> read;
    ASSERT_EQ(reg::getMultiString(key.get(), "List", &read), ERROR_SUCCESS);
    EXPECT_EQ(read, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Registry, InvalidDataIsRefusedAndLeavesTheOldValue) {
    struct Case {
        const char* what;
        std::function<LONG(HKEY)> write;
    };
    const Bytes three = {1, 2, 3};
    const Bytes innerNul = {'a', 0, 'b'};
    const Case cases[] = {
        {"short dword", [&](HKEY k) { return RegSetValueEx(k, "V", REG_DWORD, three.data(), 3); }},
        {"nul in text", [&](HKEY k) { return RegSetValueEx(k, "V", REG_SZ, innerNul.data(), 3); }},
        {"unknown type", [&](HKEY k) { return RegSetValueEx(k, "V", 11, three.data(), 3); }},
        {"null data", [](HKEY k) { return RegSetValueEx(k, "V", REG_BINARY, nullptr, 2); }},
        {"empty list text",
         [](HKEY k) {
             return reg::setMultiString(k, "V", {"a", ""});
         }},
        {"nul in list text",
         [](HKEY k) { return reg::setMultiString(k, "V", {std::string("a\0b", 3)}); }},
        {"nul in string", [](HKEY k) { return reg::setString(k, "V", std::string("a\0b", 3)); }},
        {"string as dword", [](HKEY k) { return reg::setString(k, "V", "1", REG_DWORD); }},
    };
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    ASSERT_EQ(reg::setString(key.get(), "V", "old"), ERROR_SUCCESS);
    for (const Case& c : cases) {
        EXPECT_EQ(c.write(key.get()), ERROR_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(readString(key.get(), "V"), "old") << c.what;
    }
}

TEST_F(Registry, TextTerminatorsAreDropped) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    const Bytes data = {'a', 'b', 'c', 0, 0};
    ASSERT_EQ(RegSetValueEx(key.get(), "V", REG_SZ, data.data(), data.size()), ERROR_SUCCESS);
    Bytes read;
    ASSERT_EQ(RegQueryValueEx(key.get(), "V", nullptr, &read), ERROR_SUCCESS);
    EXPECT_EQ(read, bytesOf("abc"));
}

TEST_F(Registry, DwordsAreStoredLittleEndian) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    ASSERT_EQ(reg::setDword(key.get(), "V", 0x01020304), ERROR_SUCCESS);
    Bytes read;
    ASSERT_EQ(RegQueryValueEx(key.get(), "V", nullptr, &read), ERROR_SUCCESS);
    EXPECT_EQ(read, (Bytes{4, 3, 2, 1}));
}

TEST_F(Registry, TypedReadsRefuseOtherTypes) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    ASSERT_EQ(reg::setDword(key.get(), "Number", 1), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), "Text", "1"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setMultiString(key.get(), "List", {"1"}), ERROR_SUCCESS);
    const Bytes eight(8, 0);
    ASSERT_EQ(RegSetValueEx(key.get(), "Binary", REG_BINARY, eight.data(), 4), ERROR_SUCCESS);
    std::string text;
    DWORD number = 0;
    std::vector<std::string> list;
    EXPECT_EQ(reg::getString(key.get(), "Number", &text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(reg::getString(key.get(), "List", &text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(reg::getDword(key.get(), "Text", &number), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(reg::getDword(key.get(), "Binary", &number), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(reg::getMultiString(key.get(), "Text", &list), ERROR_UNSUPPORTED_TYPE);
}

TEST_F(Registry, OverwritingAValueChangesItsTypeAndKeepsItsPlace) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    ASSERT_EQ(reg::setString(key.get(), "First", "1"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), "Second", "2"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setDword(key.get(), "FIRST", 7), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"First", "Second"}));
    DWORD number = 0;
    EXPECT_EQ(reg::getDword(key.get(), "first", &number), ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
}

TEST_F(Registry, DeleteValueRemovesOnlyThatValue) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    ASSERT_EQ(reg::setString(key.get(), "", "default"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), "Keep", "k"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), "Drop", "d"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key.get(), "DROP"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key.get(), "Drop"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"", "Keep"}));
    EXPECT_EQ(RegDeleteValue(key.get(), ""), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{"Keep"});
}

// --- enumeration -------------------------------------------------------------------------------

TEST_F(Registry, SubKeysEnumerateByNameIgnoringCase) {
    for (const char* name : {"gamma", "Beta", "alpha", "Delta"})
        create(HKEY_CURRENT_USER, std::string("Parent\\") + name);
    create(HKEY_CURRENT_USER, "Parent\\Beta\\Child");
    EXPECT_EQ(subKeyNames(open(HKEY_CURRENT_USER, "Parent").get()),
              (std::vector<std::string>{"alpha", "Beta", "Delta", "gamma"}));
}

TEST_F(Registry, ValuesEnumerateInCreationOrderWithTheirTypes) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Values");
    ASSERT_EQ(reg::setString(key.get(), "Zulu", "z"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setDword(key.get(), "alpha", 1), ERROR_SUCCESS);
    ASSERT_EQ(reg::setMultiString(key.get(), "Mike", {}), ERROR_SUCCESS);
    const std::vector<std::pair<std::string, DWORD>> expected = {
        {"Zulu", REG_SZ}, {"alpha", REG_DWORD}, {"Mike", REG_MULTI_SZ}};
    for (DWORD i = 0; i < expected.size(); ++i) {
        std::string name;
        DWORD type = 0;
        ASSERT_EQ(RegEnumValue(key.get(), i, &name, &type), ERROR_SUCCESS);
        EXPECT_EQ(name, expected[i].first);
        EXPECT_EQ(type, expected[i].second);
    }
}

TEST_F(Registry, EnumerationPastTheEndReportsNoMoreItems) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Parent");
    std::string name = "unchanged";
    EXPECT_EQ(RegEnumKeyEx(key.get(), 0, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValue(key.get(), 0, &name), ERROR_NO_MORE_ITEMS);
    create(key.get(), "Child");
    ASSERT_EQ(reg::setString(key.get(), "Value", ""), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumKeyEx(key.get(), 1, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValue(key.get(), 1, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyEx(key.get(), 0, nullptr), ERROR_INVALID_PARAMETER);
}

// --- deleting keys -----------------------------------------------------------------------------

TEST_F(Registry, DeleteKeyRefusesAKeyWithSubKeys) {
    create(HKEY_CURRENT_USER, "Parent\\Child");
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(subKeyNames(open(HKEY_CURRENT_USER, "Parent").get()),
              std::vector<std::string>{"Child"});
}

TEST_F(Registry, DeleteKeyRemovesALeafWithItsValues) {
    {
        const reg::Key child = create(HKEY_CURRENT_USER, "Parent\\Child");
        ASSERT_EQ(reg::setString(child.get(), "V", "v"), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "parent\\CHILD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Parent\\Child"), ERROR_FILE_NOT_FOUND);
    const reg::Key again = create(HKEY_CURRENT_USER, "Parent\\Child");
    EXPECT_TRUE(valueNames(again.get()).empty());
}

TEST_F(Registry, DeleteKeyWithAnEmptyPathDeletesTheOpenKey) {
    const reg::Key child = create(HKEY_CURRENT_USER, "Parent\\Child");
    EXPECT_EQ(RegDeleteKey(child.get(), ""), ERROR_SUCCESS);
    EXPECT_TRUE(subKeyNames(open(HKEY_CURRENT_USER, "Parent").get()).empty());
}

TEST_F(Registry, HivesCannotBeDeleted) {
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    const reg::Key hive = open(HKEY_CURRENT_USER, "", KEY_ALL_ACCESS);
    EXPECT_EQ(RegDeleteKey(hive.get(), ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg::setString(hive.get(), "Still", "there"), ERROR_SUCCESS);
}

TEST_F(Registry, DeleteTreeRemovesEverythingBelowAndNothingBeside) {
    std::string deep = "Tree";
    for (int level = 0; level < 100; ++level)
        deep += numbered("\\Level", level);
    {
        const reg::Key bottom = create(HKEY_CURRENT_USER, deep);
        ASSERT_EQ(reg::setString(bottom.get(), "V", "v"), ERROR_SUCCESS);
        const reg::Key side = create(HKEY_CURRENT_USER, "Tree\\Level0\\Side");
        ASSERT_EQ(reg::setString(side.get(), "V", "v"), ERROR_SUCCESS);
        const reg::Key sibling = create(HKEY_CURRENT_USER, "Sibling");
        ASSERT_EQ(reg::setString(sibling.get(), "V", "kept"), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "TREE"), ERROR_SUCCESS);
    EXPECT_EQ(subKeyNames(open(HKEY_CURRENT_USER, "").get()), std::vector<std::string>{"Sibling"});
    EXPECT_EQ(readString(open(HKEY_CURRENT_USER, "Sibling").get(), "V"), "kept");
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Tree"), ERROR_FILE_NOT_FOUND);

    // Nothing of the old tree comes back with a new key of the same name.
    const reg::Key again = create(HKEY_CURRENT_USER, "Tree\\Level0");
    EXPECT_TRUE(subKeyNames(again.get()).empty());
    EXPECT_TRUE(valueNames(again.get()).empty());
}

// Counts the rows of a table of the store, read with SQLite itself.
int64_t rowsIn(const std::string& store, const std::string& table) {
    sqlite3* db = nullptr;
    int64_t rows = -1;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT count(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

TEST_F(Registry, DeletedKeysLeaveNoRowsBehind) {
    {
        const reg::Key leaf = create(HKEY_CURRENT_USER, "Tree\\A\\B\\C");
        ASSERT_EQ(reg::setString(leaf.get(), "V", "v"), ERROR_SUCCESS);
        const reg::Key a = open(HKEY_CURRENT_USER, "Tree\\A", KEY_ALL_ACCESS);
        ASSERT_EQ(reg::setString(a.get(), "V", "v"), ERROR_SUCCESS);
        const reg::Key single = create(HKEY_CURRENT_USER, "Single");
        ASSERT_EQ(reg::setString(single.get(), "V", "v"), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Tree"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Single"), ERROR_SUCCESS);
    EXPECT_EQ(rowsIn(registry.path(), "reg_keys"), 3); // the hives' roots
    EXPECT_EQ(rowsIn(registry.path(), "reg_values"), 0);
}

TEST_F(Registry, DeleteTreeWithAnEmptyPathClearsTheKeyButKeepsIt) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Parent");
    create(key.get(), "A\\B");
    ASSERT_EQ(reg::setString(key.get(), "V", "v"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(key.get(), ""), ERROR_SUCCESS);
    EXPECT_TRUE(subKeyNames(key.get()).empty());
    EXPECT_TRUE(valueNames(key.get()).empty());
    EXPECT_EQ(reg::setString(key.get(), "V", "again"), ERROR_SUCCESS);
}

// --- access and handles ------------------------------------------------------------------------

TEST_F(Registry, ReadOnlyHandlesRefuseWritesAndAllowReads) {
    {
        const reg::Key key = create(HKEY_CURRENT_USER, "Parent\\Child");
        ASSERT_EQ(reg::setString(key.get(), "V", "v"), ERROR_SUCCESS);
    }
    struct Case {
        const char* what;
        std::function<LONG(HKEY)> write;
    };
    const Case cases[] = {
        {"set value", [](HKEY k) { return reg::setString(k, "W", "w"); }},
        {"overwrite value", [](HKEY k) { return reg::setString(k, "V", "w"); }},
        {"delete value", [](HKEY k) { return RegDeleteValue(k, "V"); }},
        {"create subkey",
         [](HKEY k) {
             HKEY h = nullptr;
             return RegCreateKeyEx(k, "New", KEY_ALL_ACCESS, &h);
         }},
        {"delete key", [](HKEY k) { return RegDeleteKey(k, "Child"); }},
        {"delete tree", [](HKEY k) { return RegDeleteTree(k, "Child"); }},
        {"clear key", [](HKEY k) { return RegDeleteTree(k, ""); }},
    };
    for (const REGSAM sam : {KEY_READ, KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS}) {
        const reg::Key key = open(HKEY_CURRENT_USER, "Parent", sam);
        for (const Case& c : cases)
            EXPECT_EQ(c.write(key.get()), ERROR_ACCESS_DENIED) << c.what;
    }
    const reg::Key key = open(HKEY_CURRENT_USER, "Parent\\Child", KEY_READ);
    EXPECT_EQ(readString(key.get(), "V"), "v");
    EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{"V"});
    EXPECT_EQ(subKeyNames(open(HKEY_CURRENT_USER, "Parent").get()),
              std::vector<std::string>{"Child"});
}

TEST_F(Registry, WritableAccessesAllowWrites) {
    create(HKEY_CURRENT_USER, "Parent");
    for (const REGSAM sam : {KEY_WRITE, KEY_SET_VALUE, KEY_ALL_ACCESS}) {
        const reg::Key key = open(HKEY_CURRENT_USER, "Parent", sam);
        EXPECT_EQ(reg::setString(key.get(), "V", "v"), ERROR_SUCCESS) << sam;
    }
}

TEST_F(Registry, ReadOnlyHandlesOpenExistingSubKeysThroughCreate) {
    create(HKEY_CURRENT_USER, "Parent\\Child");
    const reg::Key parent = open(HKEY_CURRENT_USER, "Parent");
    HKEY handle = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(parent.get(), "CHILD", KEY_ALL_ACCESS, &handle, &disposition),
              ERROR_SUCCESS);
    const reg::Key child(handle);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(reg::setString(child.get(), "V", "v"), ERROR_SUCCESS); // the new handle may write
}

TEST_F(Registry, HandleOfAKeyDeletedElsewhereReportsKeyDeleted) {
    const reg::Key victim = create(HKEY_CURRENT_USER, "Parent\\Child");
    ASSERT_EQ(reg::setString(victim.get(), "V", "v"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Parent"), ERROR_SUCCESS);

    struct Case {
        const char* what;
        std::function<LONG(HKEY)> use;
    };
    const Case cases[] = {
        {"query", [](HKEY k) { return RegQueryValueEx(k, "V", nullptr, nullptr); }},
        {"set", [](HKEY k) { return reg::setString(k, "V", "w"); }},
        {"delete value", [](HKEY k) { return RegDeleteValue(k, "V"); }},
        {"enum keys",
         [](HKEY k) {
             std::string name;
             return RegEnumKeyEx(k, 0, &name);
         }},
        {"enum values",
         [](HKEY k) {
             std::string name;
             return RegEnumValue(k, 0, &name);
         }},
        {"open",
         [](HKEY k) {
             HKEY h = nullptr;
             return RegOpenKeyEx(k, "", 0, KEY_READ, &h);
         }},
        {"create",
         [](HKEY k) {
             HKEY h = nullptr;
             return RegCreateKeyEx(k, "Sub", KEY_ALL_ACCESS, &h);
         }},
        {"delete tree", [](HKEY k) { return RegDeleteTree(k, ""); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.use(victim.get()), ERROR_KEY_DELETED) << c.what;

    // A new key of the same name is another key.
    const reg::Key successor = create(HKEY_CURRENT_USER, "Parent\\Child");
    for (const Case& c : cases)
        EXPECT_EQ(c.use(victim.get()), ERROR_KEY_DELETED) << c.what;
}

TEST_F(Registry, ClosedAndUnknownHandlesAreInvalid) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Key", KEY_ALL_ACCESS, &handle), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
    std::string value;
    EXPECT_EQ(reg::getString(handle, "V", &value), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg::setString(nullptr, "V", "v"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS); // the hives stay usable
    EXPECT_EQ(reg::setString(HKEY_LOCAL_MACHINE, "V", "v"), ERROR_SUCCESS);
}

TEST_F(Registry, KeyOwnsOneHandleAndClosesIt) {
    reg::Key first = create(HKEY_CURRENT_USER, "Key");
    const HKEY handle = first.get();
    reg::Key second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), handle);
    reg::Key third;
    third = std::move(second);
    EXPECT_EQ(third.get(), handle);
    EXPECT_EQ(third.open(HKEY_CURRENT_USER, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(third);
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE); // closed by the failed open
}

// --- the store ---------------------------------------------------------------------------------

// Starts the child program; given a channel, that is the child's standard input and output.
pid_t startChild(const std::vector<std::string>& args, int channel = -1) {
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "registry_test_child")
            .string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    pid_t pid = 0;
    const bool started =
        (channel < 0 ||
         (posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO) == 0 &&
          posix_spawn_file_actions_adddup2(&actions, channel, STDOUT_FILENO) == 0)) &&
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

int waitForChild(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int runChild(const std::vector<std::string>& args) {
    return waitForChild(startChild(args));
}

TEST_F(Registry, AWriteByAnotherProcessShowsAtTheNextRead) {
    const reg::Key key = create(HKEY_CURRENT_USER, "Shared");
    ASSERT_EQ(reg::setString(key.get(), "Value", "first"), ERROR_SUCCESS);
    EXPECT_EQ(readString(key.get(), "Value"), "first");
    std::string absent;
    EXPECT_EQ(reg::getString(key.get(), "Other", &absent), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(runChild({"Shared", "VALUE", "second"}), 0);
    ASSERT_EQ(runChild({"shared", "Other", "new"}), 0);

    EXPECT_EQ(readString(key.get(), "Value"), "second");
    EXPECT_EQ(readString(key.get(), "Other"), "new");
    EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"Value", "Other"}));
}

TEST_F(Registry, ProcessesWritingAtOnceWaitForEachOther) {
    constexpr int Children = 4;
    constexpr int Writes = 40;
    const reg::Key key = create(HKEY_CURRENT_USER, "Shared");
    std::vector<pid_t> children;
    for (int c = 0; c < Children; ++c)
        children.push_back(
            startChild({"Shared", numbered("C", c) + "_", "v", std::to_string(Writes)}));
    for (int i = 0; i < Writes; ++i)
        ASSERT_EQ(reg::setDword(key.get(), numbered("P", i), DWORD(i)), ERROR_SUCCESS);
    for (const pid_t child : children)
        EXPECT_EQ(waitForChild(child), 0);
    EXPECT_EQ(valueNames(key.get()).size(), std::size_t((Children + 1) * Writes));
}

// A child of the --open form, driven one open at a time through a socket that is its standard
// input and output.
class Opener {
public:
    explicit Opener(const std::vector<std::string>& args) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        m_channel = ends[0];
        m_pid = startChild(args, ends[1]);
        close(ends[1]);
    }
    Opener(Opener&& o) noexcept
        : m_pid(std::exchange(o.m_pid, -1)), m_channel(std::exchange(o.m_channel, -1)) {}
    Opener& operator=(Opener&&) = delete;
    ~Opener() { finish(); }

    // Lets the child make its next open; a child that is gone is ignored here and fails result().
    void go() const {
        const char next = 'g';
        send(m_channel, &next, 1, MSG_NOSIGNAL); // ignored: result() reports the child's end
    }
    // True when the open that go() allowed succeeded.
    bool result() const {
        char answer = 0;
        return recv(m_channel, &answer, 1, 0) == 1 && answer == '.';
    }
    // Ends the child's input and returns its exit status, -1 when it did not exit.
    int finish() {
        if (m_channel >= 0)
            close(m_channel);
        m_channel = -1;
        return waitForChild(std::exchange(m_pid, -1));
    }

private:
    pid_t m_pid = -1;
    int m_channel = -1;
};

// Lets every opener make its next open at the same moment, steps times over; returns the number
// of opens that failed.
int openTogether(std::vector<Opener>& openers, int steps) {
    int failures = 0;
    for (int step = 0; step < steps; ++step) {
        for (const Opener& opener : openers)
            opener.go();
        for (const Opener& opener : openers)
            failures += opener.result() ? 0 : 1;
    }
    return failures;
}

// The names of the values below HKEY_CURRENT_USER in the store at path, sorted.
std::vector<std::string> storeValueNames(const std::string& path) {
    const std::string previous = reg::storePath();
    reg::setStorePath(path);
    std::vector<std::string> names = valueNames(HKEY_CURRENT_USER);
    reg::setStorePath(previous);
    std::sort(names.begin(), names.end());
    return names;
}

// Processes open the same store at the same moment, over and over, racing the others' opens,
// writes and closes (the last close of a store checkpoints it and removes its log), and the
// making of its folders where they are missing.
TEST_F(Registry, EveryOpenSucceedsWhileOtherProcessesOpenTheSameStore) {
    constexpr int Children = 8;
    struct Case {
        const char* what;
        int stores;
        int rounds;
        bool existing;
        bool newFolders;
    };
    const Case cases[] = {
        {"new stores", 40, 1, false, false},
        {"existing stores", 2, 20, true, false},
        {"new stores in new folders", 10, 1, false, true},
    };
    for (const Case& c : cases) {
        const testsupport::TempDir dir;
        std::vector<std::string> stores;
        for (int s = 0; s < c.stores; ++s)
            stores.push_back((c.newFolders ? dir / numbered("folder", s) / "veltro" / "store.db"
                                           : dir / (numbered("store", s) + ".db"))
                                 .string());
        const auto opener = [&](const std::string& name, int rounds) {
            std::vector<std::string> args{"--open", name, std::to_string(rounds)};
            args.insert(args.end(), stores.begin(), stores.end());
            return Opener(args);
        };
        std::vector<std::string> expected;
        if (c.existing) {
            std::vector<Opener> maker;
            maker.push_back(opener("Existing", 1));
            ASSERT_EQ(openTogether(maker, c.stores), 0);
            ASSERT_EQ(maker.front().finish(), 0);
            expected.push_back("Existing");
        }

        std::vector<Opener> openers;
        for (int i = 0; i < Children; ++i) {
            expected.push_back(numbered("C", i));
            openers.push_back(opener(expected.back(), c.rounds));
        }
        EXPECT_EQ(openTogether(openers, c.stores * c.rounds), 0) << c.what;
        for (Opener& child : openers)
            EXPECT_EQ(child.finish(), 0) << c.what;

        std::sort(expected.begin(), expected.end());
        for (const std::string& store : stores)
            EXPECT_EQ(storeValueNames(store), expected) << c.what << ": " << store;
    }
}

TEST_F(Registry, StoreUsesTheWriteAheadLog) {
    create(HKEY_CURRENT_USER, "Key");
    std::ifstream file(registry.path(), std::ios::binary);
    std::vector<char> header(20);
    ASSERT_TRUE(file.read(header.data(), std::streamsize(header.size())));
    EXPECT_EQ(std::string(header.data(), 15), "SQLite format 3");
    EXPECT_EQ(header[18], 2); // write and read versions 2: WAL
    EXPECT_EQ(header[19], 2);
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
    constexpr int Threads = 4;
    constexpr int Writes = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            reg::Key key;
            key.create(HKEY_CURRENT_USER, numbered("Threads\\T", t));
            for (int i = 0; i < Writes; ++i)
                reg::setDword(key.get(), numbered("V", i), DWORD(t * 100 + i));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t) {
        const reg::Key key = open(HKEY_CURRENT_USER, numbered("Threads\\T", t));
        EXPECT_EQ(valueNames(key.get()).size(), std::size_t(Writes));
        DWORD value = 0;
        EXPECT_EQ(reg::getDword(key.get(), "V7", &value), ERROR_SUCCESS);
        EXPECT_EQ(value, DWORD(t * 100 + 7));
    }
}

TEST(RegistryStore, ChangingTheStorePathSwitchesStoresForNewCalls) {
    testsupport::ScopedRegistry first;
    const reg::Key old = create(HKEY_CURRENT_USER, "Key");
    ASSERT_EQ(reg::setString(old.get(), "V", "first"), ERROR_SUCCESS);
    {
        testsupport::ScopedRegistry second;
        HKEY handle = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Key", 0, KEY_READ, &handle),
                  ERROR_FILE_NOT_FOUND);
        // A handle stays with the store it was opened in.
        EXPECT_EQ(readString(old.get(), "V"), "first");
        ASSERT_EQ(reg::setString(old.get(), "V", "still first"), ERROR_SUCCESS);
    }
    EXPECT_EQ(readString(open(HKEY_CURRENT_USER, "Key").get(), "V"), "still first");
}

TEST(RegistryStore, MissingFoldersAreCreatedPrivate) {
    const testsupport::TempDir dir;
    const std::string previous = reg::storePath();
    const auto path = dir / "a/b/registry.db";
    reg::setStorePath(path.string());
    const LONG result = reg::setString(HKEY_CURRENT_USER, "V", "v");
    reg::setStorePath(previous);
    ASSERT_EQ(result, ERROR_SUCCESS);
    for (const auto& folder : {dir / "a", dir / "a/b"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(RegistryStore, AFileThatIsNotAStoreIsRefusedAndLeftAlone) {
    const testsupport::TempDir dir;
    const auto path = dir / "registry.db";
    const std::string content = "these are not the keys you are looking for\n";
    std::ofstream(path) << content;
    const std::string previous = reg::storePath();
    reg::setStorePath(path.string());
    HKEY handle = nullptr;
    const LONG created = RegCreateKeyEx(HKEY_CURRENT_USER, "Key", KEY_ALL_ACCESS, &handle);
    const LONG written = reg::setString(HKEY_CURRENT_USER, "V", "v");
    reg::setStorePath(previous);
    EXPECT_EQ(created, ERROR_CANTOPEN);
    EXPECT_EQ(written, ERROR_CANTOPEN);
    std::ifstream file(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), content);
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Another program's SQLite database (a table, in rollback and in WAL mode) and a project database
// as the store: every call is refused with ERROR_CANTOPEN, and each file keeps its bytes, with no
// journal left beside it.
TEST(RegistryStore, AnotherProgramsDatabaseIsRefusedAndLeftAlone) {
    const testsupport::TempDir dir;
    const auto makeForeign = [&](const std::string& name, const char* journal) {
        const auto path = dir / name;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string sql = std::string("PRAGMA journal_mode = ") + journal +
                                "; CREATE TABLE readings (id INTEGER PRIMARY KEY, value REAL);"
                                " INSERT INTO readings (value) VALUES (1.5), (2.5);";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return path;
    };
    const auto project = dir / "Project.mdb";
    std::filesystem::copy_file(testsupport::binDir() / "VezoTemplate.mdb", project);
    for (const auto& path :
         {makeForeign("other.db", "DELETE"), makeForeign("other-wal.db", "WAL"), project}) {
        const std::string before = fileBytes(path);
        ASSERT_FALSE(before.empty()) << path;
        const std::string previous = reg::storePath();
        reg::setStorePath(path.string());
        HKEY handle = nullptr;
        const LONG created = RegCreateKeyEx(HKEY_CURRENT_USER, "Key", KEY_ALL_ACCESS, &handle);
        const LONG written = reg::setString(HKEY_CURRENT_USER, "V", "v");
        const LONG opened = RegOpenKeyEx(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &handle);
        reg::setStorePath(previous);
        EXPECT_EQ(created, ERROR_CANTOPEN) << path;
        EXPECT_EQ(written, ERROR_CANTOPEN) << path;
        EXPECT_EQ(opened, ERROR_CANTOPEN) << path;
        EXPECT_EQ(fileBytes(path), before) << path;
        for (const char* journal : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(std::filesystem::exists(path.string() + journal)) << path << journal;
    }
}

// Sets environment variables for its lifetime and clears the process's store override.
class ScopedEnvironment {
public:
    ScopedEnvironment() : m_previousStore(reg::storePath()) {
        for (const char* name : Names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        reg::setStorePath("");
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        reg::setStorePath(m_previousStore);
    }
    void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    static constexpr const char* Names[] = {"VELTRO_REGISTRY", "XDG_DATA_HOME", "HOME"};
    std::string m_previousStore;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(RegistryStorePath, ComesFromTheEnvironment) {
    struct Case {
        const char* registry;
        const char* dataHome;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/tmp/x/reg.db", "/data", "/home/u", "/tmp/x/reg.db"},
        {nullptr, "/data", "/home/u", "/data/veltro/registry.db"},
        {"", "/data", "/home/u", "/data/veltro/registry.db"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/veltro/registry.db"},
        {nullptr, "", "/home/u", "/home/u/.local/share/veltro/registry.db"},
        {nullptr, "relative/data", "/home/u", "/home/u/.local/share/veltro/registry.db"},
    };
    ScopedEnvironment environment;
    for (const Case& c : cases) {
        environment.set("VELTRO_REGISTRY", c.registry);
        environment.set("XDG_DATA_HOME", c.dataHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(reg::storePath(), c.expected);
    }
}

TEST(RegistryStorePath, SetStorePathOverridesTheEnvironmentUntilCleared) {
    ScopedEnvironment environment;
    environment.set("VELTRO_REGISTRY", "/tmp/from-environment.db");
    reg::setStorePath("/tmp/override.db");
    EXPECT_EQ(reg::storePath(), "/tmp/override.db");
    reg::setStorePath("");
    EXPECT_EQ(reg::storePath(), "/tmp/from-environment.db");
}

TEST(RegistryStorePath, TheEnvironmentPathIsTheStoreUsed) {
    const testsupport::TempDir dir;
    ScopedEnvironment environment;
    const std::string path = (dir / "env.db").string();
    environment.set("VELTRO_REGISTRY", path.c_str());
    ASSERT_EQ(reg::setString(HKEY_LOCAL_MACHINE, "V", "v"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace

TEST(RegistrySystemMessage, NamesTheCodesTheApiAnswers) {
    EXPECT_EQ(reg::systemMessage(ERROR_FILE_NOT_FOUND),
              "The system cannot find the file specified.");
    EXPECT_EQ(reg::systemMessage(ERROR_ACCESS_DENIED), "Access is denied.");
    EXPECT_EQ(reg::systemMessage(ERROR_UNSUPPORTED_TYPE), "Data of this type is not supported.");
    EXPECT_EQ(reg::systemMessage(424242), "Unknown error 424242");
}
