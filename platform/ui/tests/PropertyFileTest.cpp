/*
 * Checks the bag that keeps named property values and the text file that stores such bags. A bag
 * drops values equal to their defaults, so a reader has to pass the same default to get them back.
 * A file holds each bag under a [name] heading with one typed value per line, and parsing that
 * text must restore kind and value exactly. Malformed text and missing files are reported as
 * vb::Error with a number.
 */
#include "platform/ui/PropertyFile.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <string>

namespace {

com::Variant byteValue(BYTE b) {
    com::Variant v;
    v.vt = VT_UI1;
    v.bVal = b;
    return v;
}

// VT_CY holds the amount times 10,000, so a scaled value of -123456789 stands for -12345.6789.
com::Variant currencyValue(int64_t scaled) {
    com::Variant v;
    v.vt = VT_CY;
    v.cyVal.int64 = scaled;
    return v;
}

// Gives 0 when the text parses, so a malformed text that is accepted shows up as a mismatch with
// the expected number.
int32_t errorOf(const std::string& text) {
    try {
        ui::PropertyFile::parse(text);
    } catch (const vb::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(PropertyBag, ValueEqualToItsDefaultIsNotKept) {
    ui::PropertyBag bag;
    bag.WriteProperty("ShowIn", com::Variant(false), com::Variant(false));
    EXPECT_FALSE(bag.contains("ShowIn"));
    bag.WriteProperty("ShowIn", com::Variant(true), com::Variant(false));
    EXPECT_TRUE(bag.ReadProperty("showin", com::Variant(false)).toBool());
    // The value is a SHORT and the default a Boolean, yet they count as equal, so this write also
    // removes the True kept above.
    bag.WriteProperty("SHOWIN", com::Variant(SHORT(0)), com::Variant(false)); // False = 0
    EXPECT_FALSE(bag.contains("ShowIn"));
    EXPECT_EQ(bag.ReadProperty("Missing", com::Variant(LONG(5))).toLong(), 5);
    EXPECT_TRUE(bag.ReadProperty("Missing").isEmpty());
}

TEST(PropertyBag, ObjectsAreRefused) {
    ui::PropertyBag bag;
    try {
        // Even a null reference is refused, so the check cannot depend on there being an object
        // behind it.
        bag.WriteProperty("Object", com::Variant(static_cast<IDispatch*>(nullptr)));
        FAIL() << "an object was kept";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::errTypeMismatch);
    }
}

TEST(PropertyFile, EveryKindOfValueComesBackExactly) {
    // 0.1f and 1/3 have no short exact decimal form, so they show whether the text carries enough
    // digits. The long string has blanks, quotes, a backslash and a line break that must survive a
    // format of one value per line, and an empty string must stay distinct from Null.
    const com::Variant values[] = {
        com::Variant(true),
        com::Variant(SHORT(-32768)),
        com::Variant(LONG(2147483647)),
        byteValue(255),
        com::Variant(0.1f),
        com::Variant(1486.6),
        com::Variant(1.0 / 3.0),
        currencyValue(-123456789),
        com::Variant(DATE(45000.75)),
        com::Variant("two  blanks, \"quotes\", a \\ and\r\na line break\tand a tab"),
        com::Variant(""),
        com::Variant::null(),
    };
    ui::PropertyFile file;
    for (std::size_t i = 0; i < std::size(values); ++i)
        file.bag("Control1").WriteProperty("Value" + std::to_string(i), values[i]);
    file.bag("Control2").WriteProperty("Caption", com::Variant("Current  Source File"));

    const auto read = ui::PropertyFile::parse(file.text());
    ASSERT_NE(read.find("CONTROL1"), nullptr);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const com::Variant back = read.find("control1")->ReadProperty("Value" + std::to_string(i));
        EXPECT_EQ(back.vt, values[i].vt) << i;
        // A string variant holds a pointer, which differs between the two copies, so strings are
        // compared by content.
        if (values[i].vt == VT_BSTR)
            EXPECT_EQ(back.toString(), values[i].toString()) << i;
        else
            EXPECT_EQ(back.llVal, values[i].llVal) << i; // the bits of every scalar kind
    }
    EXPECT_EQ(read.text(), file.text());
}

TEST(PropertyFile, TextFormIsReadable) {
    const auto file = ui::PropertyFile::parse("; a comment\n"
                                              "# another\n"
                                              "\n"
                                              "[DocCtl1]\r\n"
                                              "  ShowIn = Boolean false  \n"
                                              "Left=Long 360\n"
                                              "Ratio = Double 0.25\n"
                                              "Rate = Currency 1.5\n");
    const ui::PropertyBag* bag = file.find("docctl1");
    ASSERT_NE(bag, nullptr);
    EXPECT_FALSE(bag->ReadProperty("ShowIn", com::Variant(true)).toBool());
    EXPECT_EQ(bag->ReadProperty("Left").toLong(), 360);
    EXPECT_EQ(bag->ReadProperty("Ratio").toDouble(), 0.25);
    // Currency is scaled by 10,000, so 1.5 is held as 15000.
    EXPECT_EQ(bag->ReadProperty("Rate").cyVal.int64, 15000);
    EXPECT_EQ(file.find("Gproject1"), nullptr);
}

TEST(PropertyFile, MalformedLinesAreInvalidFileFormat) {
    // Integer is 16 bits wide with a top value of 32767, so 40000 is refused rather than wrapped.
    const char* texts[] = {
        "Left = Long 3\n",                 // outside any bag
        "[Bag]\nLeft Long 3\n",            // no "="
        "[Bag]\nLeft = Long three\n",      // not a number
        "[Bag]\nLeft = Integer 40000\n",   // out of range
        "[Bag]\nLeft = Pointer 3\n",       // no such kind
        "[Bag]\nName = String \"open\n",   // unterminated text
        "[Bag]\nName = String \"a\"b\"\n", // a bare quote inside
        "[Bag\n",
        "[Bag]\n = Long 3\n", // no name
    };
    for (const char* text : texts)
        EXPECT_EQ(errorOf(text), 321) << text;
}

TEST(PropertyFile, FileIsSavedAndLoaded) {
    const testsupport::TempDir dir;
    ui::PropertyFile file;
    file.bag("DocCtl1").WriteProperty("ShowIn", com::Variant(true));
    file.save(dir / "frmMain.frx");
    // False is passed as the default, so a True result must have come from the file. The loaded
    // file is a temporary, and the pointer from find is used before the statement ends and
    // destroys it.
    EXPECT_TRUE(ui::PropertyFile::load(dir / "frmMain.frx")
                    .find("DocCtl1")
                    ->ReadProperty("ShowIn", com::Variant(false))
                    .toBool());
    try {
        ui::PropertyFile::load(dir / "missing.frx");
        FAIL() << "a missing file was read";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), 53);
    }
}

} // namespace
