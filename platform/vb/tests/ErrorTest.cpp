#include "platform/vb/Error.h"

#include "platform/com/Object.h"

#define COM_IDL_FILE "platform/vb/tests/ErrorTest.idl"
#include "platform/com/IdlDeclare.h"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

#include <gtest/gtest.h>
#include <string>

namespace {

com::ModuleLock raiserLock;

class Raiser : public com::ObjectRoot, public com::DispatchImpl<IRaiser> {
public:
    using Interfaces = com::InterfaceList<IRaiser>;
    static com::ModuleLock& moduleLock() { return raiserLock; }

    HRESULT Raise(LONG number, BSTR description, BSTR source) override {
        return com::guard(IRaiser::uuid, GUID_NULL, [&]() -> HRESULT {
            throw vb::Error(number, com::toUtf8(description), com::toUtf8(source));
        });
    }
};

TEST(VbError, NumbersReachTheCallerOfAMember) {
    struct Case {
        int32_t number;
        const char* description; // empty: the run time's text
        const char* source;
        const char* seen;
    };
    const Case cases[] = {
        {vb::errOverflow, "", "", "Overflow"},
        {vb::errObjectNotSet, "", "VDataSer", "Object variable or With block variable not set"},
        {3021, "No current record.", "DAO", "No current record."},
        {6666, "Reduced data present", "MdbEdit", "Reduced data present"},
        {-2147220991, "Custom", "VDataSer", "Custom"}, // vbObjectError + 513
    };
    const auto raiser = com::ComObject<Raiser>::create();
    const auto disp = raiser.query<IDispatch>();
    for (const auto& c : cases) {
        const com::Bstr description(c.description);
        const com::Bstr source(c.source);
        const HRESULT hr = raiser->Raise(c.number, description.get(), source.get());
        EXPECT_EQ(hr, com::hresultFromNumber(c.number)) << c.number;
        try {
            com::check(hr);
            FAIL() << c.number;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_STREQ(e.what(), c.seen);
            EXPECT_EQ(e.source(), c.source);
        }

        const com::Variant args[] = {com::Variant(LONG(c.number)), com::Variant(description),
                                     com::Variant(source)};
        try {
            com::callMethod(disp.get(), "Raise", args);
            FAIL() << c.number;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_STREQ(e.what(), c.seen);
            EXPECT_EQ(e.source(), c.source);
        }
    }
}

TEST(VbError, IsTheComErrorOfItsNumber) {
    const vb::Error e(3265, "Item not found in this collection.", "DAO");
    const com::Error& asCom = e;
    EXPECT_EQ(asCom.hr(), HRESULT(0x800A0CC1u));
    EXPECT_EQ(asCom.number(), 3265);
    EXPECT_EQ(asCom.source(), "DAO");
    EXPECT_EQ(e.number(), 3265);
    EXPECT_EQ(vb::Error(0).number(), 0) << "kept as raised, answered as error 5";
    EXPECT_EQ(vb::Error(0).hr(), com::hresultFromNumber(vb::errInvalidProcedureCall));
}

} // namespace
