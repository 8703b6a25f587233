// The registry scanner and its parameter file: a save and a load give back both trees exactly,
// the reader's rules as a table of small files, and the scanner's failures.
#include "VtSetup/RegScanner.h"

#include "platform/testsupport/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using vtsetup::TRegKey;
using vtsetup::TRegScanner;

void setValue(const std::string& path, const std::string& name, DWORD type,
              const std::string& bytes) {
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key.get(), name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                            bytes.size()),
              ERROR_SUCCESS);
}

std::string dwordBytes(DWORD v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

// Every key and value of a registry tree, one line each, in enumeration order.
void dumpKey(HKEY parent, const std::string& name, const std::string& indent, std::string& out) {
    reg::Key key;
    if (key.open(parent, name) != ERROR_SUCCESS) {
        out += indent + name + " (missing)\n";
        return;
    }
    out += indent + name + "\n";
    for (DWORD i = 0;; ++i) {
        std::string value;
        DWORD type = 0;
        if (RegEnumValue(key.get(), i, &value, &type) != ERROR_SUCCESS)
            break;
        std::vector<uint8_t> data;
        RegQueryValueEx(key.get(), value, &type, &data);
        out += indent + "  [" + value + "] " + std::to_string(type) + " " +
               vtsetup::bytesToHex(std::string(data.begin(), data.end())) + "\n";
    }
    for (DWORD i = 0;; ++i) {
        std::string sub;
        if (RegEnumKeyEx(key.get(), i, &sub) != ERROR_SUCCESS)
            break;
        dumpKey(key.get(), sub, indent + "  ", out);
    }
}

std::string dumpTree(const std::string& path) {
    std::string out;
    dumpKey(HKEY_LOCAL_MACHINE, path, "", out);
    return out;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

constexpr const char* Maker = "Software\\Norvane";
constexpr const char* Driver = "SYSTEM\\CurrentControlSet\\Services\\Ridezo\\Ridezo0";

class RegScannerTest : public ::testing::Test {
protected:
    void fillTrees() {
        setValue(std::string(Maker) + "\\Veltro\\Configuration", "ReferenceEnergy", REG_SZ,
                 "1486.6");
        setValue(std::string(Maker) + "\\Veltro\\Configuration", "MaxCounts", REG_DWORD,
                 dwordBytes(4294967295u));
        setValue(std::string(Maker) + "\\Veltro\\Configuration", "", REG_SZ, "default value");
        setValue(std::string(Maker) + "\\Veltro\\Configuration", "Empty", REG_SZ, "");
        setValue(std::string(Maker) + "\\Veltro\\Configuration", "Path", REG_EXPAND_SZ,
                 "%HOME%\\data");
        setValue(std::string(Maker) + "\\Veltro\\Configuration", "Ümlaut Ω", REG_SZ, "Grüße");
        setValue(std::string(Maker) + "\\Veltro\\Configuration\\Detector", "Blob", REG_BINARY,
                 std::string("\x00\x7f\x0a\xff\x00", 5));
        setValue(std::string(Maker) + "\\Veltro\\Configuration\\Detector", "Nothing", REG_BINARY,
                 "");
        reg::Key empty;
        ASSERT_EQ(empty.create(HKEY_LOCAL_MACHINE, std::string(Maker) + "\\Empty Key"),
                  ERROR_SUCCESS);
        setValue(std::string(Driver) + "\\Parameters", "DetectorOffset", REG_DWORD,
                 dwordBytes(300));
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
};

TEST_F(RegScannerTest, ASaveAndALoadGiveBackBothTreesExactly) {
    fillTrees();
    const std::string maker = dumpTree(Maker);
    const std::string driver = dumpTree(Driver);
    {
        TRegScanner scanner;
        scanner.AddTree(HKEY_LOCAL_MACHINE, Maker);
        scanner.AddTree(HKEY_LOCAL_MACHINE, Driver);
        scanner.SaveToXml((m_dir / "params.xml").string());
    }
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, Maker), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, Driver), ERROR_SUCCESS);

    TRegScanner loaded;
    loaded.LoadFromXml((m_dir / "params.xml").string());
    ASSERT_EQ(loaded.Trees().size(), 2u);
    EXPECT_EQ(loaded.Trees()[0].path, Maker);
    EXPECT_EQ(loaded.Trees()[1].root, HKEY_LOCAL_MACHINE);
    loaded.WriteToRegistry();
    EXPECT_EQ(dumpTree(Maker), maker);
    EXPECT_EQ(dumpTree(Driver), driver);
}

TEST_F(RegScannerTest, TheFileIsCompactUtf8WithTheDocumentedElements) {
    setValue("Software\\Norvane\\K", "n", REG_DWORD, dwordBytes(300));
    setValue("Software\\Norvane\\K", "b", REG_BINARY, std::string("\x0a\xff\x10", 3));
    setValue("Software\\Norvane\\K", "s", REG_SZ, "");
    TRegScanner scanner;
    scanner.AddTree(HKEY_LOCAL_MACHINE, "Software\\Norvane");
    scanner.SaveToXml((m_dir / "p.xml").string());
    const std::string text = readText(m_dir / "p.xml");
    EXPECT_EQ(text.rfind("<RegParams xlmns=\"", 0), 0u) << text; // no declaration, no BOM
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("<hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"Software\\Norvane\">"
                        "<values/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<value name=\"n\" type=\"REG_DWORD\" radix=\"decimal\">300</value>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<value name=\"b\" type=\"REG_BINARY\">0a ff 10 </value>"),
              std::string::npos)
        << text;
}

// Texts that an XML reader changes on the way unless the writer guards them (line ends, tabs and
// other control characters, a text of white space alone, quotes and markup) come back exactly,
// in value names and in contents alike.
TEST_F(RegScannerTest, TextsAReaderWouldChangeComeBackExactly) {
    const std::string texts[] = {"a\rb", "a\r\nb",   "a\nb",  "\tx\t",  " ",     "  \n ",
                                 "\r",   "\x01\x1f", "\"q\"", "<&>]]>", " lead", "trail "};
    int n = 0;
    for (const std::string& text : texts) {
        const std::string key = std::string(Maker) + "\\K" + std::to_string(n++);
        setValue(key, "v", REG_SZ, text + '\0');
        setValue(key, text, REG_SZ, std::string("named") + '\0');
    }
    const std::string before = dumpTree(Maker);
    {
        TRegScanner scanner;
        scanner.AddTree(HKEY_LOCAL_MACHINE, Maker);
        scanner.SaveToXml((m_dir / "params.xml").string());
    }
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, Maker), ERROR_SUCCESS);
    TRegScanner loaded;
    loaded.LoadFromXml((m_dir / "params.xml").string());
    loaded.WriteToRegistry();
    EXPECT_EQ(dumpTree(Maker), before) << readText(m_dir / "params.xml");
}

// The reader's rules: each file holds one value element in a key; what the value reads as.
TEST_F(RegScannerTest, TheReaderFollowsItsRules) {
    struct ReaderCase {
        const char* what;
        const char* body;     // inside <RegParams><hive name="HKEY_LOCAL_MACHINE"><key name="K">
        const char* expected; // "name type content" of each value, ";" after each; or an error
    };
    const ReaderCase cases[] = {
        {"dword decimal",
         "<values><value name=\"a\" type=\"REG_DWORD\">4294967295</value></values>",
         "a 4 4294967295;"},
        {"dword hex",
         "<values><value name=\"a\" type=\"REG_DWORD\" radix=\"hex\">ffffffff</value></values>",
         "a 4 4294967295;"},
        {"dword hexadecimal 0x",
         "<values><value name=\"a\" type=\"REG_DWORD\" radix=\"hexadecimal\"> "
         "0x10</value></values>",
         "a 4 16;"},
        {"radix in another case is decimal",
         "<values><value name=\"a\" type=\"REG_DWORD\" radix=\"HEX\">10</value></values>",
         "a 4 10;"},
        {"empty dword is 0", "<values><value name=\"a\" type=\"REG_DWORD\"/></values>", "a 4 0;"},
        {"whitespace-only text is empty",
         "<values><value name=\"a\" type=\"REG_SZ\">   </value></values>", "a 1 ;"},
        {"comment first child is no content",
         "<values><value name=\"a\" type=\"REG_SZ\"><!--c-->text</value></values>", "a 1 ;"},
        {"cdata first child is no content",
         "<values><value name=\"a\" type=\"REG_SZ\"><![CDATA[x]]></value></values>", "a 1 ;"},
        {"binary without final blank",
         "<values><value name=\"a\" type=\"REG_BINARY\">00 7f</value></values>", "a 3 00 7f ;"},
        {"value outside values and key inside values are ignored",
         "<value name=\"x\" type=\"REG_SZ\">1</value><values><key name=\"k\"/></values>", ""},
        {"element names are case-sensitive",
         "<Values><value name=\"x\" type=\"REG_SZ\">1</value></Values>", ""},
        {"a missing name is the default value", "<values><value type=\"REG_SZ\">d</value></values>",
         " 1 d;"},
        {"misspelt type fails", "<values><value name=\"a\" type=\"reg_sz\">1</value></values>",
         "!TRegScanner::TValue, unrecognized registry type: 0x0"},
        {"multi string fails", "<values><value name=\"a\" type=\"REG_MULTI_SZ\">1</value></values>",
         "!TRegScanner::TValue, unrecognized registry type: 0x7"},
        {"negative dword fails", "<values><value name=\"a\" type=\"REG_DWORD\">-1</value></values>",
         "!TRegScanner: value 'a' of type REG_DWORD holds '-1', which is no unsigned 32-bit "
         "number"},
        {"too large dword fails",
         "<values><value name=\"a\" type=\"REG_DWORD\">4294967296</value></values>",
         "!TRegScanner: value 'a' of type REG_DWORD holds '4294967296', which is no unsigned "
         "32-bit number"},
        {"hex dword without radix fails",
         "<values><value name=\"a\" type=\"REG_DWORD\">ff</value></values>",
         "!TRegScanner: value 'a' of type REG_DWORD holds 'ff', which is no unsigned 32-bit "
         "number"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(m_dir / "r.xml", std::string("<RegParams><hive name=\"HKEY_LOCAL_MACHINE\">"
                                               "<key name=\"K\">") +
                                       c.body + "</key></hive></RegParams>");
        TRegScanner scanner;
        std::string seen;
        try {
            scanner.LoadFromXml((m_dir / "r.xml").string());
            ASSERT_EQ(scanner.Trees().size(), 1u);
            for (const vtsetup::TValue& v : scanner.Trees()[0].key->values) {
                const std::string content = v.type == REG_DWORD ? std::to_string(v.dword)
                                            : v.type == REG_BINARY
                                                ? vtsetup::bytesToHex(vtsetup::hexToBytes(v.data))
                                                : v.data;
                seen += v.name + " " + std::to_string(v.type) + " " + content + ";";
            }
        } catch (const std::exception& e) {
            seen = std::string("!") + e.what();
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(RegScannerTest, TheDocumentElementAndNamespacesDecideWhatIsRead) {
    struct DocumentCase {
        const char* text;
        const char* expected; // number of trees, or the error
    };
    const DocumentCase cases[] = {
        {"<RegParams xlmns=\"x\"><hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"A\"/></hive>"
         "<hive name=\"HKEY_NOWHERE\"><key name=\"B\"/></hive></RegParams>",
         "2"},
        {"<p:RegParams xmlns:p=\"urn:x\"><hive name=\"HKEY_LOCAL_MACHINE\"/></p:RegParams>", "1"},
        {"<RegParams xmlns=\"urn:x\"><hive name=\"HKEY_LOCAL_MACHINE\"/></RegParams>", "0"},
        {"<regparams><hive name=\"HKEY_LOCAL_MACHINE\"/></regparams>",
         "TRegScanner: parsing invalid xml file"},
        {"<RegParams><hive>", "err parsing xml"},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(m_dir / "d.xml", c.text);
        TRegScanner scanner;
        std::string seen;
        try {
            scanner.LoadFromXml((m_dir / "d.xml").string());
            seen = std::to_string(scanner.Trees().size());
        } catch (const std::exception& e) {
            seen = e.what();
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(RegScannerTest, AHiveWithTwoKeysBecomesOneTree) {
    writeText(m_dir / "two.xml",
              "<RegParams><hive name=\"HKEY_LOCAL_MACHINE\">"
              "<key name=\"First\"><values><value name=\"a\" type=\"REG_SZ\">1</value></values>"
              "</key><key name=\"Second\"><values><value name=\"b\" type=\"REG_SZ\">2</value>"
              "</values><key name=\"Sub\"/></key></hive></RegParams>");
    TRegScanner scanner;
    scanner.LoadFromXml((m_dir / "two.xml").string());
    ASSERT_EQ(scanner.Trees().size(), 1u);
    const TRegKey& key = *scanner.Trees()[0].key;
    EXPECT_EQ(key.name, "Second");
    ASSERT_EQ(key.values.size(), 2u);
    EXPECT_EQ(key.values[0].name, "a");
    EXPECT_EQ(key.values[1].name, "b");
    ASSERT_EQ(key.subkeys.size(), 1u);
    EXPECT_EQ(key.subkeys[0]->parent, &key);
}

// A hive whose key elements nest levels deep, each key named by its level.
std::string nestedFile(int levels) {
    std::string text = "<RegParams><hive name=\"HKEY_LOCAL_MACHINE\">";
    for (int level = 1; level <= levels; ++level)
        text += "<key name=\"" + std::to_string(level) + "\"><values/>";
    for (int level = 1; level <= levels; ++level)
        text += "</key>";
    return text + "</hive></RegParams>";
}

// The registry nests keys 512 deep at most: such a file loads, saves and loads back; a file
// nested deeper (20,000 levels here, far beyond what the stack held) is refused as an invalid
// file, and the scanner holds nothing of it.
TEST_F(RegScannerTest, KeysNestedDeeperThanTheRegistryAllowsAreRefused) {
    writeText(m_dir / "deepest.xml", nestedFile(512));
    TRegScanner scanner;
    scanner.LoadFromXml((m_dir / "deepest.xml").string());
    ASSERT_EQ(scanner.Trees().size(), 1u);
    scanner.SaveToXml((m_dir / "again.xml").string());
    TRegScanner again;
    again.LoadFromXml((m_dir / "again.xml").string());
    int depth = 1;
    for (const TRegKey* key = again.Trees().at(0).key; !key->subkeys.empty();
         key = key->subkeys.front().get())
        ++depth;
    EXPECT_EQ(depth, 512);

    for (const int levels : {513, 20000}) {
        SCOPED_TRACE(levels);
        writeText(m_dir / "deep.xml", nestedFile(levels));
        TRegScanner refused;
        try {
            refused.LoadFromXml((m_dir / "deep.xml").string());
            ADD_FAILURE() << "the file was loaded";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "TRegScanner: parsing invalid xml file");
        }
        EXPECT_TRUE(refused.Trees().empty());
    }
}

TEST_F(RegScannerTest, ScanFailuresNameTheirCause) {
    TRegScanner scanner;
    try {
        scanner.AddTree(HKEY_LOCAL_MACHINE, "Software\\Missing");
        FAIL() << "a missing key was scanned";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "TRegScanner, opening of registry key Software\\Missing failed (2): The system "
                  "cannot find the file specified.");
    }
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, "Software\\Multi\\Deep"), ERROR_SUCCESS);
    ASSERT_EQ(reg::setMultiString(key.get(), "List", {"a", "b"}), ERROR_SUCCESS);
    try {
        scanner.AddTree(HKEY_LOCAL_MACHINE, "Software\\Multi");
        FAIL() << "a REG_MULTI_SZ value was scanned";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "TRegScanner::TValue, unrecognized registry type: 0x7");
    }
    EXPECT_TRUE(scanner.Trees().empty());
}

TEST_F(RegScannerTest, WritingMergesAndATreeWithoutRootFailsAtItsFirstKey) {
    setValue("Software\\Norvane\\K", "kept", REG_SZ, "old");
    setValue("Software\\Norvane\\K", "over", REG_SZ, "old");
    writeText(m_dir / "m.xml",
              "<RegParams><hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"Software\\Norvane\\K\">"
              "<values><value name=\"over\" type=\"REG_SZ\">new</value></values></key></hive>"
              "<hive name=\"HKEY_NOWHERE\"><key name=\"X\"/></hive></RegParams>");
    TRegScanner scanner;
    scanner.LoadFromXml((m_dir / "m.xml").string());
    EXPECT_THROW(scanner.WriteToRegistry(), std::exception);
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, "Software\\Norvane\\K"), ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(reg::getString(key.get(), "kept", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "old");
    EXPECT_EQ(reg::getString(key.get(), "over", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "new");
}

TEST_F(RegScannerTest, AFailedSaveLeavesTheOldFile) {
    setValue("Software\\Norvane", "v", REG_SZ, "1");
    writeText(m_dir / "old.xml", "previous");
    TRegScanner scanner;
    scanner.AddTree(HKEY_LOCAL_MACHINE, "Software\\Norvane");
    EXPECT_THROW(scanner.SaveToXml((m_dir / "missing-folder" / "x.xml").string()), std::exception);
    EXPECT_EQ(readText(m_dir / "old.xml"), "previous");
}

} // namespace

namespace {

TEST_F(RegScannerTest, AWriteThatFailsPartWayPutsTheTreesBack) {
    setValue("Software\\Norvane\\K", "kept", REG_SZ, "old");
    const std::string before = dumpTree("Software\\Norvane");
    writeText(m_dir / "f.xml",
              "<RegParams><hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"Software\\Norvane\">"
              "<values><value name=\"new\" type=\"REG_SZ\">1</value></values>"
              "<key name=\"K\"><values><value name=\"kept\" type=\"REG_SZ\">changed</value>"
              "</values></key></key></hive>"
              "<hive name=\"HKEY_LOCAL_MACHINE\"><key name=\"Software\\Fresh\"/></hive>"
              "<hive name=\"HKEY_NOWHERE\"><key name=\"X\"/></hive></RegParams>");
    TRegScanner scanner;
    scanner.LoadFromXml((m_dir / "f.xml").string());
    EXPECT_THROW(scanner.WriteToRegistryRestoringOnFailure(), std::exception);
    EXPECT_EQ(dumpTree("Software\\Norvane"), before);
    reg::Key fresh;
    EXPECT_EQ(fresh.open(HKEY_LOCAL_MACHINE, "Software\\Fresh"), ERROR_FILE_NOT_FOUND);
}

} // namespace
