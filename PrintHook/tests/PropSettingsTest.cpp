// The tree of a chart setting: its shape, the lookup of dotted paths, and the ini file.
#include "PrintHook/PropSettingTest/Propsettings.h"

#include "PrintHook/PropSettingTest/PropInterfaces.h"
#include "PrintHook/tests/PropSettingsFixture.h"
#include "platform/ini/IniFile.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace PH_PropSettings;
using proptest::get;
using proptest::set;
using proptest::show;

// The thirty nodes in traversal order: dotted prefix and ini section.
struct NodeRow {
    // Dotted path of the node without a trailing dot; it is empty for the root, whose properties
    // are addressed by their bare names.
    const char* prefix;
    const char* section;
};
// The order is part of the expectation, because the first test compares the sections of a new file
// with these rows one by one. A node comes before its children, and the children of one node stay
// together.
constexpr NodeRow Nodes[] = {
    {"", "Chart"},
    {"AxisLeft", "ChartAxisLeft"},
    {"AxisLeft.AxisPen", "ChartAxisLeftAxisPen"},
    {"AxisLeft.GridPen", "ChartAxisLeftGridPen"},
    {"AxisLeft.Labels", "ChartAxisLeftLabels"},
    {"AxisLeft.Labels.Font", "ChartAxisLeftLabelsFont"},
    {"AxisLeft.Ticks", "ChartAxisLeftTicks"},
    {"AxisLeft.Title", "ChartAxisLeftTitle"},
    {"AxisLeft.Title.Font", "ChartAxisLeftTitleFont"},
    {"AxisLeft.MinorGrid", "ChartAxisLeftMinorGrid"},
    {"AxisBottom", "ChartAxisBottom"},
    {"AxisBottom.AxisPen", "ChartAxisBottomAxisPen"},
    {"AxisBottom.GridPen", "ChartAxisBottomGridPen"},
    {"AxisBottom.Labels", "ChartAxisBottomLabels"},
    {"AxisBottom.Labels.Font", "ChartAxisBottomLabelsFont"},
    {"AxisBottom.Ticks", "ChartAxisBottomTicks"},
    {"AxisBottom.Title", "ChartAxisBottomTitle"},
    {"AxisBottom.Title.Font", "ChartAxisBottomTitleFont"},
    {"AxisBottom.MinorGrid", "ChartAxisBottomMinorGrid"},
    {"Header", "ChartHeader"},
    {"Header.Brush", "ChartHeaderBrush"},
    {"Header.Font", "ChartHeaderFont"},
    {"Header.Frame", "ChartHeaderFrame"},
    {"Footer", "ChartFooter"},
    {"Footer.Brush", "ChartFooterBrush"},
    {"Footer.Font", "ChartFooterFont"},
    {"Footer.Frame", "ChartFooterFrame"},
    {"Legend", "ChartLegend"},
    {"Panel", "ChartPanel"},
    {"Aspect", "ChartAspect"},
};

class PropSettingsTest : public ::testing::Test {
protected:
    std::string file(const std::string& name = "look.ini") const { return (m_dir / name).string(); }
    // Reads in binary mode so that line ends are compared as they stand in the file. The empty
    // braces in the return make the end-of-stream iterator.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testsupport::TempDir m_dir;
    proptest::TestChart m_chart;
    TChartSettings m_settings;
};

TEST_F(PropSettingsTest, ANewFileHoldsThirtySectionsInTraversalOrderWithValueThenFlagKeys) {
    // Reading with false leaves the flags clear, which is what the loop below expects to find in
    // the flag keys.
    m_settings.ReadFromChart(m_chart.control, false);
    m_settings.WriteToIniFile(file());

    const IniFile ini(file());
    std::vector<std::string> sections;
    for (const NodeRow& node : Nodes)
        sections.push_back(node.section);
    ASSERT_EQ(ini.ReadSections(), sections);

    std::size_t keys = 0;
    for (const std::string& section : sections) {
        const std::vector<std::string> names = ini.ReadSection(section);
        // An odd count would make the pairwise loop below read one past the end at names[i + 1],
        // so the test stops here in that case.
        ASSERT_EQ(names.size() % 2, 0u) << section;
        for (std::size_t i = 0; i < names.size(); i += 2) {
            EXPECT_EQ(names[i + 1], names[i] + "_doModify") << section;
            // The default passed is true, the opposite of what is expected, so a flag that is
            // absent or cannot be read fails the check as well.
            EXPECT_FALSE(ini.ReadBool(section, names[i + 1], true)) << section << names[i];
        }
        keys += names.size();
    }
    // Two keys for each of the 188 properties: 188 * 2 = 376.
    EXPECT_EQ(keys, 376u);
    EXPECT_EQ(ini.ReadSection("ChartPanel"),
              (std::vector<std::string>{
                  "BevelInner",  "BevelInner_doModify",  "BevelOuter",   "BevelOuter_doModify",
                  "BevelWidth",  "BevelWidth_doModify",  "BevelOffset",  "BevelOffset_doModify",
                  "BorderStyle", "BorderStyle_doModify", "Color",        "Color_doModify",
                  "MarginLeft",  "MarginLeft_doModify",  "MarginTop",    "MarginTop_doModify",
                  "MarginRight", "MarginRight_doModify", "MarginBottom", "MarginBottom_doModify"}));
}

// The 188 paths are exactly the chart's properties on the thirty nodes (the titles' Caption being
// their Text), and each one reaches a property of its own.
TEST_F(PropSettingsTest, PathsCoverTheChartPropertiesOfTheThirtyNodes) {
    const std::vector<std::string> paths = m_settings.PropertyPaths();
    ASSERT_EQ(paths.size(), 188u);

    std::set<std::string> prefixes;
    for (const NodeRow& node : Nodes)
        prefixes.insert(node.prefix);
    std::set<std::string> expected;
    for (const std::string& path : m_chart.model->propertyPaths()) {
        // The last dot separates node from property: "AxisLeft.Labels.Font.Size" belongs to the
        // node "AxisLeft.Labels.Font". A path without a dot belongs to the root, whose prefix is
        // empty. Chart properties on nodes outside the table are left out of the comparison.
        const std::size_t dot = path.rfind('.');
        if (prefixes.count(dot == std::string::npos ? "" : path.substr(0, dot)))
            expected.insert(path);
    }
    // Compared as sets, so neither order nor repetition shows here; that two paths do not share
    // one property is proved by the marking loop below.
    std::set<std::string> covered;
    for (const std::string& path : paths)
        covered.insert(proptest::modelPath(path));
    EXPECT_EQ(covered, expected);

    // Marking one path after the other marks one more property each time.
    m_settings.ReadFromChart(m_chart.control, false);
    // The flags set in earlier rounds stay set, so after round i exactly the paths 0 to i must be
    // marked. If paths 3 and 7 reached the same property, round 3 would find path 7 marked too
    // early. The value is written back unchanged, as only the flag matters here.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        set(m_settings, paths[i], get(m_settings, paths[i]).value, true);
        for (std::size_t j = 0; j < paths.size(); ++j)
            ASSERT_EQ(get(m_settings, paths[j]).doModify, j <= i) << paths[i] << " " << paths[j];
    }
}

TEST_F(PropSettingsTest, TheRootWritesItsDestructorLine) {
    // The capture has to exist before the setting is destroyed at the end of the inner block.
    // Comparing the whole list also shows that the child nodes write no lines of their own.
    trace::ScopedCapture capture;
    { TChartSettings settings; }
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"TChartClassTree destructor"});
}

// Node names in any case, property names only as written; a failure names the path that was
// left at the level where it failed.
TEST_F(PropSettingsTest, PathLookup) {
    struct Case {
        const char* path;
        const char* reaches; // the property's own path, or null when the lookup fails
        const char* notFound;
    };
    // An unknown node is reported from that node on, so "AxisLeft.Foo.Bold" gives "Foo.Bold". An
    // unknown property on a node that was found is reported with its whole path, as
    // "AxisLeft.Labels.Foo" is, and so are the paths with an empty part. "Chart" is the root's
    // section and not a node name, so it cannot start a path.
    const Case cases[] = {
        {"Panel.Color", "Panel.Color", nullptr},
        {"panel.Color", "Panel.Color", nullptr},
        {"axisleft.LABELS.font.Size", "AxisLeft.Labels.Font.Size", nullptr},
        {"AXISBOTTOM.title.Caption", "AxisBottom.Title.Caption", nullptr},
        {"Visible", "Visible", nullptr},
        {"Header.Caption", "Header.Caption", nullptr},
        {"Panel.color", nullptr, "Panel.color"},
        {"AxisLeft.visible", nullptr, "AxisLeft.visible"},
        {"Panel.", nullptr, "Panel."},
        {".Color", nullptr, ".Color"},
        {".Visible", nullptr, ".Visible"},
        {"Panel..Color", nullptr, "Panel..Color"},
        {"", nullptr, ""},
        {"AxisLeft.Foo.Bold", nullptr, "Foo.Bold"},
        {"AxisLeft.Labelz.Font.Size", nullptr, "Labelz.Font.Size"},
        {"Panel.Color.Red", nullptr, "Color.Red"},
        {"Chart.Visible", nullptr, "Chart.Visible"},
        {"AxisLeft.Labels.Foo", nullptr, "AxisLeft.Labels.Foo"},
    };
    m_settings.ReadFromChart(m_chart.control, false);
    const std::vector<std::string> all = m_settings.PropertyPaths();
    for (const Case& c : cases) {
        if (!c.reaches) {
            try {
                set(m_settings, c.path, com::Variant(LONG(1)));
                ADD_FAILURE() << c.path << " was found";
            } catch (const PH_PropSettings::Exception& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Property " + std::string(c.notFound) + " not found");
            }
            // Reading must fail on the same paths as writing, since both have to look the property
            // up first.
            EXPECT_THROW(get(m_settings, c.path), PH_PropSettings::Exception) << c.path;
            continue;
        }
        // Marking the property through the alias marks exactly the one it names.
        m_settings.ReadFromChart(m_chart.control, false);
        set(m_settings, c.path, get(m_settings, c.reaches).value, true);
        // The chart was read again just before, which cleared the mark of the previous row. The
        // comparison goes by text, as the left side is a std::string.
        for (const std::string& path : all)
            EXPECT_EQ(get(m_settings, path).doModify, path == c.reaches) << c.path << " " << path;
    }
}

TEST_F(PropSettingsTest, FontSetFindsNamesAsWritten) {
    TChartFontTranslatorImpl font("ChartHeaderFont");
    TAbstractSetProperty* height = font.FindProperty("Height");
    ASSERT_NE(height, nullptr);
    // The cast checks the concrete class, so a lookup that returned some other property of the
    // font would fail here.
    EXPECT_NE(dynamic_cast<TChartFontHeight*>(height), nullptr);
    EXPECT_EQ(font.FindProperty("height"), nullptr);
    EXPECT_EQ(font.GetNames(),
              (std::vector<std::string>{"Name", "Size", "Bold", "Italic", "Underline",
                                        "Strikethrough", "Charset", "Color", "Height"}));
}

// Every value and flag comes back from the file, a caption of several lines and a system colour
// (top bit set, negative in the file) among them.
TEST_F(PropSettingsTest, EveryPropertyRoundTripsThroughTheFile) {
    // Starts with each flag set; some of the calls below pass false, so both states of the flag
    // travel through the file.
    m_settings.ReadFromChart(m_chart.control, true);
    set(m_settings, "Header.Caption", com::Variant("C 1s\r\nsurvey = 2\\3"), true);
    set(m_settings, "Panel.Color", [] {
        // Filled in by hand because the value has to be unsigned: 0x80000005 is 2147483653, above
        // the largest signed 32-bit number.
        com::Variant v;
        v.vt = VT_UI4;
        v.ulVal = 0x80000005u;
        return v;
    }());
    set(m_settings, "Header.Font.Color", com::Variant(LONG(0x8000000F)), false);
    set(m_settings, "AxisLeft.Minimum", com::Variant(-0.1), false);
    set(m_settings, "AxisBottom.Labels.ValueFormat", com::Variant(""), true);
    set(m_settings, "Legend.Alignment", com::Variant(LONG(3)), false);
    set(m_settings, "AxisLeft.Title.Font.Charset", com::Variant(LONG(-1)), true);
    m_settings.WriteToIniFile(file());

    const IniFile ini(file());
    // The file holds the same 32 bits as a signed number: 2147483653 - 4294967296 = -2147483643.
    EXPECT_EQ(ini.ReadInteger("ChartPanel", "Color", 0), int32_t(0x80000005u));
    EXPECT_EQ(ini.ReadInteger("ChartHeaderFont", "Color", 0), int32_t(0x8000000Fu));

    // This setting has never read a chart, so what it holds afterwards can only come from the file
    // or from the defaults.
    TChartSettings loaded;
    loaded.ReadFromIniFile(file());
    for (const std::string& path : m_settings.PropertyPaths()) {
        const TPropSpecifier written = get(m_settings, path);
        const TPropSpecifier read = get(loaded, path);
        // The shown text starts with the variant type, so a value that comes back with equal
        // digits but in another type fails as well.
        EXPECT_EQ(show(read.value), show(written.value)) << path;
        EXPECT_EQ(read.doModify, written.doModify) << path;
    }
    // These two compare with literals, because the loop above would not notice a value that was
    // already wrong in m_settings before it was written.
    EXPECT_EQ(get(loaded, "Header.Caption").value.toString(), "C 1s\r\nsurvey = 2\\3");
    EXPECT_EQ(get(loaded, "Panel.Color").value.ulVal, 0x80000005u);
}

TEST_F(PropSettingsTest, MissingKeysReadTheirDefaultsWithAClearFlag) {
    {
        std::ofstream out(file());
        out << "[ChartPanel]\nColor=255\nMarginLeft_doModify=1\n";
    }
    // Fills the setting with chart values and set flags first, so the rows below show that a
    // missing key replaces what was there and does not merely leave a fresh object alone.
    m_settings.ReadFromChart(m_chart.control, true);
    m_settings.ReadFromIniFile(file());
    struct Case {
        const char* path;
        const char* value;
        bool doModify;
    };
    // The number before the colon is the variant type: 3 is VT_I4, 5 VT_R8, 8 VT_BSTR, 11 VT_BOOL
    // and 19 VT_UI4. Texts default to "0" and not to an empty string. Value and flag are looked up
    // separately, so either may be missing without touching the other.
    const Case cases[] = {
        {"Panel.Color", "19:255", false},  // the value without its flag
        {"Panel.MarginLeft", "3:0", true}, // the flag without its value
        {"Panel.BevelWidth", "3:0", false},
        {"Visible", "11:0", false},
        {"AxisLeft.Maximum", "5:0", false},
        {"Header.Caption", "8:0", false},
        {"AxisLeft.Title.Caption", "8:0", false},
        {"Header.Font.Name", "8:0", false},
        {"AxisLeft.Labels.ValueFormat", "8:0", false},
    };
    for (const Case& c : cases) {
        const TPropSpecifier s = get(m_settings, c.path);
        EXPECT_EQ(show(s.value), c.value) << c.path;
        EXPECT_EQ(s.doModify, c.doModify) << c.path;
    }

    TChartSettings fromNothing;
    fromNothing.ReadFromIniFile(file("missing.ini"));
    for (const std::string& path : fromNothing.PropertyPaths())
        EXPECT_FALSE(get(fromNothing, path).doModify) << path;
    // Reading a file that does not exist is no error and must not create it.
    EXPECT_FALSE(std::filesystem::exists(file("missing.ini")));
}

TEST_F(PropSettingsTest, WritingKeepsWhatElseTheFileHoldsAndRepeatsItself) {
    {
        std::ofstream out(file());
        // Holds a foreign section, a foreign key inside one of the setting's own sections, and an
        // old value that has to be replaced in place.
        out << "[Mine]\nA=1\n[ChartPanel]\nOwn=x\nColor=1\n";
    }
    m_settings.ReadFromChart(m_chart.control, false);
    m_settings.WriteToIniFile(file());
    const std::string once = slurp(file());
    m_settings.WriteToIniFile(file());
    // The second write must find its keys and replace them; if it appended them again, the file
    // would grow and differ.
    EXPECT_EQ(slurp(file()), once);

    const IniFile ini(file());
    EXPECT_EQ(ini.ReadSections().front(), "Mine");
    EXPECT_EQ(ini.ReadString("Mine", "A", ""), "1");
    const std::vector<std::string> panel = ini.ReadSection("ChartPanel");
    // "Own" and "Color" keep their places at the front, and the missing keys are added behind
    // them, starting with "BevelInner". That is why the order here differs from that of a new
    // file.
    EXPECT_EQ(std::vector<std::string>(panel.begin(), panel.begin() + 3),
              (std::vector<std::string>{"Own", "Color", "BevelInner"}));
    // The thirty sections of the nodes and "Mine".
    EXPECT_EQ(ini.ReadSections().size(), 31u);
}

} // namespace
