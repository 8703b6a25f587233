/*
 * Checks the COM error object that a thread carries beside a failing HRESULT, and the helpers that
 * turn the two into a C++ exception. The raw calls come first: an object is filled through
 * ICreateErrorInfo, stored with SetErrorInfo and taken back with GetErrorInfo, which empties the
 * slot. The com helpers are then run over the same slot, with check consuming the stored object as
 * it throws. That slot outlives a test body, so the fixture empties it on both sides of a test.
 * The tests of number mapping and system messages need no slot and use no fixture.
 */
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/Unknown.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

constexpr IID SomeInterface = com::guid("BA6681A3-30B9-433C-A7FD-4C87A7941797");
constexpr CLSID SomeClass = com::guid("A9CFF5AC-2DBA-11D3-9BB8-000000000000");

// Each test starts and ends with no error object on its thread.
class ErrorInfo : public ::testing::Test {
protected:
    void SetUp() override { SetErrorInfo(0, nullptr); }
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

// Fills the object through ICreateErrorInfo, then returns the reading interface of that same
// object. The result owns a reference, so a call such as SetErrorInfo(0,
// makeErrorInfo(u"one").get()) keeps the temporary alive until the call has returned.
com::ComPtr<IErrorInfo> makeErrorInfo(const char16_t* description) {
    com::ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetGUID(SomeInterface);
    // The setters take a non-const LPOLESTR although these are literals, hence the casts.
    create->SetSource(const_cast<LPOLESTR>(u"Veltro.Source"));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetHelpFile(const_cast<LPOLESTR>(u"help.chm"));
    create->SetHelpContext(17);
    com::ComPtr<IErrorInfo> info;
    EXPECT_EQ(create.query(info), S_OK);
    return info;
}

// Takes the getter as a member pointer, so one helper serves source, description and help file.
// The getter hands over a BSTR that the caller must free, so the text is copied into s before
// SysFreeString ends the life of what the view refers to.
std::u16string text(IErrorInfo* info, HRESULT (IErrorInfo::*getter)(BSTR*)) {
    BSTR b = nullptr;
    EXPECT_EQ((info->*getter)(&b), S_OK);
    const std::u16string s(com::view(b));
    SysFreeString(b);
    return s;
}

TEST_F(ErrorInfo, NoErrorObjectGivesFalseAndNull) {
    // A non-null start value, never dereferenced, shows that GetErrorInfo itself writes null when
    // there is no object.
    IErrorInfo* info = reinterpret_cast<IErrorInfo*>(this);
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfo, ErrorObjectKeepsWhatWasSet) {
    const auto info = makeErrorInfo(u"Dwell Time must be greater than zero");
    GUID guid = GUID_NULL;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, SomeInterface);
    EXPECT_EQ(text(info.get(), &IErrorInfo::GetSource), u"Veltro.Source");
    EXPECT_EQ(text(info.get(), &IErrorInfo::GetDescription),
              u"Dwell Time must be greater than zero");
    EXPECT_EQ(text(info.get(), &IErrorInfo::GetHelpFile), u"help.chm");
    DWORD context = 0;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 17u);
}

TEST_F(ErrorInfo, FreshErrorObjectHasNullTexts) {
    com::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    const auto info = create.query<IErrorInfo>();
    ASSERT_TRUE(info);
    BSTR description = reinterpret_cast<BSTR>(this); // overwritten with null
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfo, ErrorObjectAnswersItsInterfacesWithOneIdentity) {
    com::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    const auto fromCreate = com::identity(create.get());
    const auto info = create.query<IErrorInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(com::identity(info.get()), fromCreate);
    EXPECT_TRUE(info.query<ICreateErrorInfo>());
    // Starts non-null so that the check below proves a refused QueryInterface clears its out
    // pointer.
    void* other = this;
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(ErrorInfo, GetErrorInfoHandsTheObjectOverAndClearsIt) {
    const auto info = makeErrorInfo(u"first");
    ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, info.get());
    // GetErrorInfo handed over a counted reference, so attach adopts it without adding one. Adding
    // another would leave the object with a reference that nobody releases.
    const auto owned = com::ComPtr<IErrorInfo>::attach(taken);
    IErrorInfo* again = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
}

TEST_F(ErrorInfo, SetErrorInfoHoldsItsOwnReference) {
    // Deliberately uncounted: it must not keep the object alive, or the test would prove nothing
    // about the slot's own reference.
    IErrorInfo* raw = nullptr;
    {
        const auto info = makeErrorInfo(u"kept");
        raw = info.get();
        ASSERT_EQ(SetErrorInfo(0, raw), S_OK);
    } // the thread's reference keeps the object alive
    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, raw);
    EXPECT_EQ(text(taken, &IErrorInfo::GetDescription), u"kept");
    // After the inner scope ended, the slot held the last reference, and GetErrorInfo passed that
    // one on. A count of 0 here shows that no extra reference was left behind by either call.
    EXPECT_EQ(taken->Release(), 0u);
}

TEST_F(ErrorInfo, SettingNullClearsAndSettingAgainReplaces) {
    // The temporaries are gone at the end of these statements, so "one" and "two" live on through
    // the slot alone, and the second call has to displace the first.
    SetErrorInfo(0, makeErrorInfo(u"one").get());
    SetErrorInfo(0, makeErrorInfo(u"two").get());
    com::ComPtr<IErrorInfo> taken;
    ASSERT_EQ(GetErrorInfo(0, taken.put()), S_OK);
    EXPECT_EQ(text(taken.get(), &IErrorInfo::GetDescription), u"two");
    SetErrorInfo(0, makeErrorInfo(u"three").get());
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(GetErrorInfo(0, taken.put()), S_FALSE);
}

TEST_F(ErrorInfo, EachThreadHasItsOwnErrorObject) {
    SetErrorInfo(0, makeErrorInfo(u"main").get());
    // E_FAIL is neither of the results GetErrorInfo is expected to give, so a lambda that never
    // stored its result would be noticed.
    HRESULT seenByOther = E_FAIL;
    std::u16string otherOwn;
    // The lambda writes to locals of the test by reference. They are read after join, which orders
    // those writes before the reads.
    std::thread other([&] {
        IErrorInfo* info = nullptr;
        seenByOther = GetErrorInfo(0, &info);
        SetErrorInfo(0, makeErrorInfo(u"other").get());
        com::ComPtr<IErrorInfo> own;
        if (GetErrorInfo(0, own.put()) == S_OK)
            otherOwn = text(own.get(), &IErrorInfo::GetDescription);
        // Ends the thread with its slot filled. The main thread's own object must still be there
        // afterwards.
        SetErrorInfo(0, makeErrorInfo(u"left at thread end").get());
    });
    other.join();
    EXPECT_EQ(seenByOther, S_FALSE);
    EXPECT_EQ(otherOwn, u"other");
    com::ComPtr<IErrorInfo> mine;
    ASSERT_EQ(GetErrorInfo(0, mine.put()), S_OK);
    EXPECT_EQ(text(mine.get(), &IErrorInfo::GetDescription), u"main");
}

TEST_F(ErrorInfo, HelpersRoundTripUtf8Details) {
    // The bytes C3 84 are the UTF-8 form of U+00C4. In the error object's BSTR that is a single
    // UTF-16 unit, and takeErrorInfo must give the two bytes back.
    com::setErrorInfo(SomeInterface, "Veltro.Dataset", "SpectrumDataset is locked. \xC3\x84");
    const com::ErrorDetails details = com::takeErrorInfo();
    EXPECT_TRUE(details.present);
    EXPECT_EQ(details.iid, SomeInterface);
    EXPECT_EQ(details.source, "Veltro.Dataset");
    EXPECT_EQ(details.description, "SpectrumDataset is locked. \xC3\x84");
    EXPECT_FALSE(com::takeErrorInfo().present);
}

TEST_F(ErrorInfo, CheckPassesSuccessThrough) {
    EXPECT_EQ(com::check(S_OK), S_OK);
    // S_FALSE is a success code other than zero, so check has to judge by the failure bit and
    // return the code unchanged for callers that tell the two apart.
    EXPECT_EQ(com::check(S_FALSE), S_FALSE);
}

TEST_F(ErrorInfo, CheckThrowsWithTheThreadsDescription) {
    com::setErrorInfo(SomeInterface, "Veltro.Dataset",
                      "SpectrumDataset is locked. Write access denied.");
    try {
        // The stored description wins: the class passed here does not show up in what().
        com::check(DISP_E_EXCEPTION, SomeClass);
        FAIL() << "no exception";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_EXCEPTION);
        EXPECT_STREQ(e.what(), "SpectrumDataset is locked. Write access denied.");
        EXPECT_EQ(e.source(), "Veltro.Dataset");
        EXPECT_EQ(e.iid(), SomeInterface);
    }
    EXPECT_FALSE(com::takeErrorInfo().present); // taken by check
}

TEST_F(ErrorInfo, CheckWithoutDescriptionNamesTheClass) {
    try {
        com::check(E_FAIL, SomeClass);
        FAIL() << "no exception";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), E_FAIL);
        EXPECT_STREQ(e.what(), "OleAutomation error CLSID {A9CFF5AC-2DBA-11D3-9BB8-000000000000}, "
                               "no description available");
    }
    // Now an error object is present, yet the fallback text still appears, while the object's
    // source is kept. With no class passed, the text shows the null CLSID.
    com::setErrorInfo(SomeInterface, "Source only", "");
    try {
        com::check(E_FAIL);
        FAIL() << "no exception";
    } catch (const com::Error& e) {
        EXPECT_STREQ(e.what(), "OleAutomation error CLSID {00000000-0000-0000-0000-000000000000}, "
                               "no description available");
        EXPECT_EQ(e.source(), "Source only");
    }
}

// Numbers from 1 to 65535 go into the low 16 bits of 0x800A0000: 3021 is 0xBCD, giving 0x800A0BCD,
// and reading back strips the upper half. Negative numbers are taken as HRESULTs already and pass
// both ways unchanged. Zero and 70000 fit neither form and become error 5, so they do not survive
// the round trip.
TEST(ErrorNumbers, NumbersAndHresultsMapOntoEachOther) {
    struct Case {
        int32_t number;
        HRESULT hr;
        int32_t readBack;
    };
    const Case cases[] = {
        {5, HRESULT(0x800A0005u), 5},
        {3021, HRESULT(0x800A0BCDu), 3021},
        {6666, HRESULT(0x800A1A0Au), 6666},
        {65535, HRESULT(0x800AFFFFu), 65535},
        {-2147221004, HRESULT(0x800401F4u), -2147221004}, // vbObjectError + 500: itself
        {0, HRESULT(0x800A0005u), 5},                     // cannot be raised
        {70000, HRESULT(0x800A0005u), 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(com::hresultFromNumber(c.number), c.hr) << c.number;
        EXPECT_EQ(com::numberFromHresult(c.hr), c.readBack) << c.number;
    }
    // A failure outside the 0x800A range is its own number. The next value has the same facility
    // bits, but its failure bit is clear, so it too comes back whole.
    EXPECT_EQ(com::numberFromHresult(E_FAIL), E_FAIL);
    EXPECT_EQ(com::numberFromHresult(HRESULT(0x000A0005)), 0x000A0005) << "a success is no number";
}

TEST_F(ErrorInfo, CheckReadsTheNumberBack) {
    com::setErrorInfo(SomeInterface, "DAO", "No current record.");
    try {
        // 3021 travels as 0x800A0BCD, and number() on the caught error undoes the mapping.
        com::check(com::hresultFromNumber(3021));
        FAIL() << "no exception";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), 3021);
        EXPECT_STREQ(e.what(), "No current record.");
        EXPECT_EQ(e.source(), "DAO");
    }
}

TEST(SystemMessage, CommonCodesHaveTheSystemsTexts) {
    struct Case {
        HRESULT hr;
        const char* text;
    };
    // The comparison is exact, and some texts end in a full stop while others do not.
    const Case cases[] = {
        {E_FAIL, "Unspecified error"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_INVALIDARG, "The parameter is incorrect."},
        {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {E_NOTIMPL, "Not implemented"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {DISP_E_EXCEPTION, "Exception occurred."},
        {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
        {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_CLASSSTRING, "Invalid class string"},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_UNKNOWNNAME, "Unknown name."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {DISP_E_PARAMNOTFOUND, "Parameter not found."},
        {DISP_E_BADINDEX, "Invalid index."},
        {DISP_E_BADVARTYPE, "Bad variable type."},
        {DISP_E_ARRAYISLOCKED, "Memory is locked."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(com::systemMessage(c.hr), c.text) << std::hex << c.hr;
}

TEST(SystemMessage, UnknownCodeHasNoText) {
    EXPECT_EQ(com::systemMessage(HRESULT(0x80041234u)), "");
}

} // namespace
