#include "platform/com/Dispatch.h"

#include "platform/com/CallFault.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/tests/TestInterfaces.h"

#define COM_IDL_FILE "platform/com/tests/TestInterfaces.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

com::ModuleLock testLock;

// Member names match without regard to letter case, and only to letter case: characters that
// sit 0x20 apart without being letters stay apart.
TEST(DispatchNames, MatchIgnoringOnlyLetterCase) {
    struct Case {
        std::u16string_view asked;
        const char* member;
        bool same;
    };
    const Case cases[] = {
        {u"Name", "Name", true},      {u"name", "NAME", true},
        {u"nAmE", "NaMe", true},      {u"", "", true},
        {u"Nam", "Name", false},      {u"Names", "Name", false},
        {u"Name", "Mame", false},     {u"[x]", "{x}", false},
        {u"@", "`", false},           {u"Peak_1", "PEAK_1", true},
        {u"Peak_1", "Peak-1", false}, {u"\u00c4", "A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(com::sameNameIgnoringCase(c.asked, c.member), c.same);
    }
}

class TestObject : public com::ObjectRoot, public com::DispatchImpl<ITestDerived> {
public:
    using Interfaces = com::InterfaceList<ITestDerived>;
    static com::ModuleLock& moduleLock() { return testLock; }

    HRESULT get_Number(LONG* p) override { return *p = number, S_OK; }
    HRESULT put_Number(LONG v) override { return number = v, S_OK; }
    HRESULT get_Text(BSTR* p) override { return *p = text.copy(), S_OK; }
    HRESULT put_Text(BSTR v) override { return text = com::Bstr::copyOf(v), S_OK; }
    HRESULT Sum(LONG a, double b, VARIANT c, double* result) override {
        lastOptional = c.vt;
        *result = a + b + (c.vt == VT_R8 ? c.dblVal : 0);
        return S_OK;
    }
    HRESULT get_Flag(VARIANT_BOOL* p) override { return *p = flag, S_OK; }
    HRESULT put_Flag(VARIANT_BOOL v) override { return flag = v, S_OK; }
    HRESULT get_When(DATE* p) override { return *p = when, S_OK; }
    HRESULT put_When(DATE v) override { return when = v, S_OK; }
    HRESULT Twice(LONG* value) override { return *value *= 2, S_OK; }
    HRESULT Self(ITestBase** self) override {
        *self = this;
        AddRef();
        return S_OK;
    }
    HRESULT Values(SAFEARRAY** values) override {
        *values = SafeArrayCreateVector(VT_I4, 0, 3);
        return S_OK;
    }
    HRESULT get_Item(VARIANT Index, VARIANT* pVal) override {
        com::Variant key;
        VariantChangeType(&key, &Index, 0, VT_BSTR);
        return VariantCopy(pVal, &items[key.toString()]);
    }
    HRESULT put_Item(VARIANT Index, VARIANT newVal) override {
        com::Variant key;
        VariantChangeType(&key, &Index, 0, VT_BSTR);
        items[key.toString()] = newVal;
        return S_OK;
    }
    HRESULT Fail(BSTR message) override {
        com::setErrorInfo(ITestDerived::uuid, "Test.Object", com::toUtf8(message));
        return DISP_E_EXCEPTION;
    }
    HRESULT Accept(ITestBase* other, LONG* out) override {
        if (!other)
            return E_INVALIDARG;
        return other->get_Number(out);
    }
    HRESULT Raise(LONG n) override {
        return com::guard(ITestDerived::uuid, GUID_NULL, [&]() -> HRESULT {
            if (n == 0)
                throw std::runtime_error("plain failure");
            if (n == -1)
                throw std::bad_alloc();
            throw com::Error(com::hresultFromNumber(n), "raised " + std::to_string(n),
                             "Test.Raiser");
        });
    }
    // Describes what arrived: the values, "null" for null pointers, "missing" for a missing
    // VARIANT; adds 1 to the group it was given.
    HRESULT Options(LONG first, VARIANT_BOOL yes, LONG count, double factor, BSTR label,
                    ITestBase* other, LONG* group, VARIANT extra, BSTR* note,
                    BSTR* summary) override {
        std::ostringstream s;
        s << first << ' ' << (yes ? "T" : "F") << ' ' << count << ' ' << factor << ' '
          << com::toUtf8(label) << ' ' << (other ? "object" : "null") << ' '
          << (group ? std::to_string((*group)++) : "null") << ' '
          << (com::disp::isLeftOut(extra) ? "missing" : com::Variant(extra).toString()) << ' '
          << (note ? com::toUtf8(*note) : "null");
        *summary = com::Bstr(s.str()).detach();
        return S_OK;
    }
    HRESULT Pair(LONG a, LONG b) override {
        pair = {a, b};
        return S_OK;
    }

    LONG number = 0;
    com::Bstr text;
    VARIANT_BOOL flag = VARIANT_FALSE;
    DATE when;
    VARTYPE lastOptional = VT_EMPTY;
    std::map<std::string, com::Variant> items;
    std::pair<LONG, LONG> pair;
};

class DispatchTest : public ::testing::Test {
protected:
    DispatchTest()
        : object(com::ComObject<TestObject>::create()), disp(object.query<IDispatch>()) {}
    com::ComPtr<com::ComObject<TestObject>> object;
    com::ComPtr<IDispatch> disp;
};

TEST_F(DispatchTest, NamesResolveWithoutRegardToCaseAcrossBaseInterfaces) {
    struct Case {
        const char* name;
        DISPID id;
    };
    const Case cases[] = {{"Number", 1}, {"NUMBER", 1}, {"text", 2}, {"Flag", 10}, {"item", 15}};
    for (const auto& c : cases)
        EXPECT_EQ(com::dispIdOf(disp.get(), c.name), c.id) << c.name;
    EXPECT_THROW(com::dispIdOf(disp.get(), "Nothing"), com::Error);
}

TEST_F(DispatchTest, PropertiesConvertTheirArguments) {
    com::putProperty(disp.get(), "Number", com::Variant("42"));
    EXPECT_EQ(object->number, 42);
    const com::Variant number = com::getProperty(disp.get(), "Number");
    EXPECT_EQ(number.vt, VT_I4);
    com::putProperty(disp.get(), "Number", com::Variant(2.5)); // halves round to even
    EXPECT_EQ(object->number, 2);
    EXPECT_THROW(com::putProperty(disp.get(), "Number", com::Variant("many")), com::Error);

    com::putProperty(disp.get(), "Flag", com::Variant(LONG(5)));
    EXPECT_EQ(object->flag, VARIANT_TRUE);
    EXPECT_EQ(com::getProperty(disp.get(), "Flag").vt, VT_BOOL);
    com::putProperty(disp.get(), "When", com::Variant(DATE(29222.5)));
    EXPECT_EQ(com::getProperty(disp.get(), "When").vt, VT_DATE);
    com::putProperty(disp.get(), "Text", com::Variant(LONG(7)));
    EXPECT_EQ(object->text.str(), "7");
}

TEST_F(DispatchTest, OptionalVariantsArriveAsMissing) {
    const com::Variant args2[] = {com::Variant(LONG(1)), com::Variant(2.5)};
    EXPECT_DOUBLE_EQ(com::callMethod(disp.get(), "Sum", args2).toDouble(), 3.5);
    EXPECT_EQ(object->lastOptional, VT_ERROR);
    const com::Variant args3[] = {com::Variant(LONG(1)), com::Variant(2.5), com::Variant(1.0)};
    EXPECT_DOUBLE_EQ(com::callMethod(disp.get(), "Sum", args3).toDouble(), 4.5);
    const com::Variant args1[] = {com::Variant(LONG(1))};
    try {
        com::callMethod(disp.get(), "Sum", args1);
        FAIL();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_PARAMNOTOPTIONAL);
    }
    const com::Variant args4[] = {com::Variant(LONG(1)), com::Variant(LONG(1)),
                                  com::Variant(LONG(1)), com::Variant(LONG(1))};
    try {
        com::callMethod(disp.get(), "Sum", args4);
        FAIL();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_BADPARAMCOUNT);
    }
}

TEST_F(DispatchTest, LeftOutArgumentsTakeTheirDefaults) {
    const com::Variant skipped = com::Variant::error(DISP_E_PARAMNOTFOUND);
    const com::Variant one(LONG(1));
    struct Case {
        std::vector<com::Variant> args;
        const char* summary;
    };
    const Case cases[] = {
        {{one}, "1 T -1 0.5 none null null missing n/a"},
        {{one, com::Variant(false), com::Variant(LONG(3))}, "1 F 3 0.5 none null null missing n/a"},
        {{one, skipped, com::Variant(LONG(3)), skipped, com::Variant("x")},
         "1 T 3 0.5 x null null missing n/a"},
        {{one, com::Variant(), com::Variant(), com::Variant(), com::Variant()},
         "1 F 0 0  null null missing n/a"}, // Empty is a value, converted as any other
        {{one, com::Variant(true), com::Variant("4"), com::Variant(LONG(2)), com::Variant("y"),
          com::Variant(static_cast<IDispatch*>(object.get())), com::Variant(LONG(41)),
          com::Variant(LONG(5)), com::Variant("memo")},
         "1 T 4 2 y object 41 5 memo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(com::callMethod(disp.get(), "Options", c.args).toString(), c.summary)
            << c.summary;

    const com::Variant pair[] = {com::Variant(LONG(3))};
    com::callMethod(disp.get(), "Pair", pair);
    EXPECT_EQ(object->pair, std::make_pair(LONG(3), LONG(7)));
    try {
        com::callMethod(disp.get(), "Options");
        FAIL() << "a parameter without a default was left out";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_PARAMNOTOPTIONAL);
    }
}

TEST_F(DispatchTest, ByReferenceArgumentsAreWrittenBack) {
    LONG value = 21;
    VARIANT byRef{};
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &value;
    const com::Variant args[] = {com::Variant(byRef)};
    com::callMethod(disp.get(), "Twice", args);
    EXPECT_EQ(value, 42);

    LONG group = 41; // an optional by-reference parameter given
    VARIANT groupRef{};
    groupRef.vt = VT_BYREF | VT_I4;
    groupRef.plVal = &group;
    const com::Variant options[] = {
        com::Variant(LONG(1)), com::Variant(true), com::Variant(LONG(1)), com::Variant(1.0),
        com::Variant("a"),     com::Variant(),     com::Variant(groupRef)};
    com::callMethod(disp.get(), "Options", options);
    EXPECT_EQ(group, 42);
}

TEST_F(DispatchTest, ResultsOfEveryForm) {
    const com::Variant self = com::callMethod(disp.get(), "Self");
    ASSERT_EQ(self.vt, VT_DISPATCH);
    EXPECT_EQ(com::identity(self.pdispVal), com::identity(disp.get()));
    const com::Variant values = com::callMethod(disp.get(), "Values");
    EXPECT_EQ(values.vt, VT_ARRAY | VT_I4);
    object->number = 9;
    const com::Variant args[] = {self};
    EXPECT_EQ(com::callMethod(disp.get(), "Accept", args).toLong(), 9);
}

TEST_F(DispatchTest, IndexedPropertiesTakeTheValueLast) {
    const com::Variant index[] = {com::Variant("k")};
    com::putProperty(disp.get(), "Item", com::Variant(3.25), index);
    EXPECT_DOUBLE_EQ(com::getProperty(disp.get(), "Item", index).toDouble(), 3.25);
}

TEST_F(DispatchTest, FailuresCarryTheirErrorInformation) {
    const com::Variant args[] = {com::Variant("it broke")};
    try {
        com::callMethod(disp.get(), "Fail", args);
        FAIL();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_EXCEPTION);
        EXPECT_STREQ(e.what(), "it broke");
        EXPECT_EQ(e.source(), "Test.Object");
    }
    const com::Variant none[] = {com::Variant()};
    try {
        com::callMethod(disp.get(), "Accept", none);
        FAIL();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), E_INVALIDARG); // a plain failure code reaches the client as itself
    }
}

TEST_F(DispatchTest, ErrorNumbersCrossTheMemberBoundary) {
    const LONG numbers[] = {5, 3021, 3265, 6666, 6667, 65535, -2147221004 /* vbObjectError+500 */};
    for (const LONG n : numbers) {
        const HRESULT hr = object->Raise(n);
        EXPECT_EQ(hr, com::hresultFromNumber(n)) << n;
        try {
            com::check(hr);
            FAIL() << n;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.number(), n);
            EXPECT_EQ(e.source(), "Test.Raiser");
            EXPECT_EQ(e.what(), "raised " + std::to_string(n));
        }
        const com::Variant args[] = {com::Variant(n)};
        try {
            com::callMethod(disp.get(), "Raise", args);
            FAIL() << n;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.number(), n);
            EXPECT_EQ(e.hr(), com::hresultFromNumber(n));
            EXPECT_EQ(e.source(), "Test.Raiser");
            EXPECT_EQ(e.what(), "raised " + std::to_string(n));
        }
    }
}

TEST_F(DispatchTest, OtherExceptionsKeepTheirCodes) {
    EXPECT_EQ(object->Raise(-1), E_OUTOFMEMORY);
    const com::Variant args[] = {com::Variant(LONG(0))};
    try {
        com::callMethod(disp.get(), "Raise", args);
        FAIL();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_EXCEPTION);
        EXPECT_STREQ(e.what(), "plain failure");
    }
}

TEST_F(DispatchTest, UnknownMembersAndWrongKinds) {
    DISPPARAMS none{};
    com::Variant result;
    EXPECT_EQ(disp->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(disp->Invoke(12, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

// A step whose failure is passed over goes on after a failure of the member, but never after a
// call refused for how it was made: a name the object lacks, a member of another kind, arguments
// too many or too few.
TEST_F(DispatchTest, CallFaultsAreNeverPassedOver) {
    const com::Variant message[] = {com::Variant("it broke")};
    EXPECT_FALSE(com::passOverFailure([&] { com::callMethod(disp.get(), "Fail", message); }));
    EXPECT_FALSE(com::passOverFailure([] { throw std::runtime_error("plain"); }));
    EXPECT_TRUE(com::passOverFailure([&] { com::getProperty(disp.get(), "Number"); }));

    const com::Variant two[] = {com::Variant(LONG(1)), com::Variant(LONG(2))};
    const std::pair<const char*, std::function<void()>> faults[] = {
        {"unknown name", [&] { com::callMethod(disp.get(), "Nothing"); }},
        {"too many", [&] { com::callMethod(disp.get(), "Fail", two); }},
        {"too few", [&] { com::callMethod(disp.get(), "Sum"); }},
        {"a method written", [&] { com::putProperty(disp.get(), "Twice", com::Variant(LONG(1))); }},
    };
    for (const auto& [what, call] : faults) {
        try {
            com::passOverFailure(call);
            ADD_FAILURE() << what << ": passed over";
        } catch (const com::Error& e) {
            EXPECT_TRUE(com::isCallFault(e)) << what << ": " << e.what();
        }
    }
    EXPECT_FALSE(com::isCallFault(com::Error(DISP_E_TYPEMISMATCH, "data")));
}

// A handler that passes over what it catches raises a call fault again, as it was raised.
TEST_F(DispatchTest, AHandlerThatPassesOverRaisesACallFaultAgain) {
    const auto passOver = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            com::raiseCallFault(e);
        }
    };
    const com::Variant message[] = {com::Variant("it broke")};
    EXPECT_NO_THROW(passOver([&] { com::callMethod(disp.get(), "Fail", message); }));
    EXPECT_NO_THROW(passOver([] { throw std::runtime_error("plain"); }));
    try {
        passOver([&] { com::callMethod(disp.get(), "Nothing"); });
        ADD_FAILURE() << "passed over";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_UNKNOWNNAME);
    }
}

// An outer object that aggregates a TestObject.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IUnknown::uuid) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
    LONG refs = 1;
    com::ComPtr<IUnknown> inner;
};

// The type information of a table: one function per entry, the base's first, each with the
// parameters a late-bound caller passes.
struct Described {
    std::vector<std::string> names;
    std::vector<com::ParamDesc> params;
    SHORT optional = 0;
    VARTYPE result = VT_EMPTY;
};

Described describe(ITypeInfo* info, MEMBERID id, com::INVOKEKIND kind) {
    Described found;
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    for (UINT i = 0; attr && i < attr->cFuncs; ++i) {
        FUNCDESC* desc = nullptr;
        EXPECT_EQ(info->GetFuncDesc(i, &desc), S_OK);
        if (desc->memid == id && desc->invkind == kind) {
            for (SHORT p = 0; p < desc->cParams; ++p)
                found.params.push_back({desc->lprgelemdescParam[p].tdesc.vt,
                                        desc->lprgelemdescParam[p].paramdesc.wParamFlags});
            found.optional = desc->cParamsOpt;
            found.result = desc->elemdescFunc.tdesc.vt;
        }
        info->ReleaseFuncDesc(desc);
    }
    info->ReleaseTypeAttr(attr);
    BSTR names[16] = {};
    UINT count = 0;
    EXPECT_EQ(info->GetNames(id, names, 16, &count), S_OK);
    for (UINT i = 0; i < count; ++i)
        found.names.push_back(com::toUtf8(com::Bstr::attach(names[i]).view()));
    return found;
}

std::vector<VARTYPE> typesOf(const Described& d) {
    std::vector<VARTYPE> types;
    for (const com::ParamDesc& p : d.params)
        types.push_back(p.vt);
    return types;
}

TEST_F(DispatchTest, TypeInformationDescribesEveryMemberOfTheTable) {
    com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(disp->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, ITestDerived::uuid);
    EXPECT_EQ(attr->cFuncs, ITestBase::info().members.size() + ITestDerived::info().members.size());
    EXPECT_EQ(attr->cImplTypes, 1);
    info->ReleaseTypeAttr(attr);

    // Optional parameters and a result: the result is the call's, the defaults count as optional.
    const Described options = describe(info.get(), 19, com::INVOKE_FUNC);
    EXPECT_EQ(options.names,
              (std::vector<std::string>{"Options", "first", "flag", "count", "factor", "label",
                                        "other", "group", "extra", "note"}));
    EXPECT_EQ(typesOf(options),
              (std::vector<VARTYPE>{VT_I4, VT_BOOL, VT_I4, VT_R8, VT_BSTR, VT_DISPATCH,
                                    VT_BYREF | VT_I4, VT_VARIANT, VT_BYREF | VT_BSTR}));
    EXPECT_EQ(options.optional, 8);
    EXPECT_EQ(options.params[0].flags, com::PARAMFLAG_FIN);
    EXPECT_EQ(options.params[6].flags,
              com::PARAMFLAG_FIN | com::PARAMFLAG_FOUT | com::PARAMFLAG_FOPT);
    EXPECT_EQ(options.result, VT_BSTR);
    // An indexed property: the put's value is a parameter without a name.
    const Described put = describe(info.get(), 15, com::INVOKE_PROPERTYPUT);
    EXPECT_EQ(put.names, (std::vector<std::string>{"Item", "Index"}));
    EXPECT_EQ(typesOf(put), (std::vector<VARTYPE>{VT_VARIANT, VT_VARIANT}));
    const Described get = describe(info.get(), 15, com::INVOKE_PROPERTYGET);
    EXPECT_EQ(typesOf(get), std::vector<VARTYPE>{VT_VARIANT});
    EXPECT_EQ(get.result, VT_VARIANT);
    const Described values = describe(info.get(), 14, com::INVOKE_FUNC);
    EXPECT_EQ(values.result, VT_SAFEARRAY);
    // A member of the base, its help text, and the base as the implemented type.
    const Described sum = describe(info.get(), 3, com::INVOKE_FUNC);
    EXPECT_EQ(sum.names, (std::vector<std::string>{"Sum", "a", "b", "c"}));
    EXPECT_EQ(sum.result, VT_R8);
    BSTR name = nullptr, help = nullptr;
    ASSERT_EQ(info->GetDocumentation(2, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(name).view()), "Text");
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(help).view()), "a text");
    HREFTYPE ref = 0;
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    com::ComPtr<ITypeInfo> base;
    ASSERT_EQ(info->GetRefTypeInfo(ref, base.put()), S_OK);
    ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, ITestBase::uuid);
    EXPECT_EQ(attr->cFuncs, ITestBase::info().members.size());
    base->ReleaseTypeAttr(attr);
    // Names and parameters back to identifiers; a call through the type information.
    const com::Bstr member("OPTIONS"), parameter("Label"), unknown("none");
    LPOLESTR texts[] = {member.get(), parameter.get(), unknown.get()};
    MEMBERID ids[3] = {};
    EXPECT_EQ(info->GetIDsOfNames(texts, 3, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 19);
    EXPECT_EQ(ids[1], 4);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    object->number = 17;
    VARIANT result{};
    DISPPARAMS none{};
    ASSERT_EQ(info->Invoke(static_cast<ITestDerived*>(object.get()), 1, DISPATCH_PROPERTYGET, &none,
                           &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 17);

    // An outgoing interface: its events with their parameters; not dual.
    com::ComPtr<ITypeInfo> events;
    ASSERT_EQ(com::typeInfoOf(ITestEvents::info(), disp.get(), events.put()), S_OK);
    ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->wTypeFlags & com::TYPEFLAG_FDUAL, 0);
    events->ReleaseTypeAttr(attr);
    const Described ask = describe(events.get(), 2, com::INVOKE_FUNC);
    EXPECT_EQ(ask.names, (std::vector<std::string>{"OnAsk", "from", "question", "answer"}));
    EXPECT_EQ(typesOf(ask), (std::vector<VARTYPE>{VT_DISPATCH, VT_BSTR, VT_BYREF | VT_BOOL}));
    EXPECT_EQ(ask.result, VT_VOID);

    // The type information keeps its object, and so the object's library, alive.
    const LONG live = testLock.count();
    object = nullptr;
    disp = nullptr;
    base = nullptr;
    events = nullptr;
    EXPECT_EQ(testLock.count(), live);
    info = nullptr;
    EXPECT_EQ(testLock.count(), live - 1);
}

// What a client of type information relies on, as the system's own objects give it.
TEST_F(DispatchTest, OneTypeInformationAtIndexZero) {
    UINT count = 7;
    ASSERT_EQ(disp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(disp->GetTypeInfoCount(nullptr), E_POINTER);
    com::ComPtr<ITypeInfo> info;
    EXPECT_EQ(disp->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);
    EXPECT_FALSE(info);
    EXPECT_EQ(disp->GetTypeInfo(0, 0, nullptr), E_POINTER);
    ASSERT_EQ(disp->GetTypeInfo(0, 0x409, info.put()), S_OK); // any locale
    com::ComPtr<ITypeInfo> again;
    EXPECT_EQ(info->QueryInterface(ITypeInfo::uuid, again.putVoid()), S_OK);
    com::ComPtr<IDispatch> notDispatch;
    EXPECT_EQ(info->QueryInterface(IDispatch::uuid, notDispatch.putVoid()), E_NOINTERFACE);
}

// Every entry of the tables is one function; its name and DISPID are those the object's own
// GetIDsOfNames and the type information's agree on, and the names a function gives are its own
// and those of the parameters a caller passes.
TEST_F(DispatchTest, EveryFunctionIsNamedAndNumberedAsTheObjectCallsIt) {
    com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(disp->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    std::multiset<std::tuple<std::string, MEMBERID, int>> described;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
        EXPECT_EQ(desc->funckind, com::FUNC_DISPATCH);
        BSTR names[16] = {};
        UINT count = 0;
        ASSERT_EQ(info->GetNames(desc->memid, names, 16, &count), S_OK);
        ASSERT_GE(count, 1u);
        const std::string name = com::toUtf8(std::u16string_view(names[0]));
        SCOPED_TRACE(name);
        const bool put = desc->invkind & (com::INVOKE_PROPERTYPUT | com::INVOKE_PROPERTYPUTREF);
        // GetNames answers for the first function of that DISPID: a property's get.
        if (!put) {
            EXPECT_EQ(count, UINT(desc->cParams) + 1);
        }
        for (UINT k = 0; k < count; ++k)
            SysFreeString(names[k]);
        described.insert({name, desc->memid, int(desc->invkind)});

        const com::Bstr text(name);
        LPOLESTR asked[] = {text.get()};
        DISPID byObject = 0;
        EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, asked, 1, 0, &byObject), S_OK);
        EXPECT_EQ(byObject, desc->memid);
        MEMBERID byInfo = 0;
        EXPECT_EQ(info->GetIDsOfNames(asked, 1, &byInfo), S_OK);
        EXPECT_EQ(byInfo, desc->memid);
        BSTR documented = nullptr;
        ASSERT_EQ(info->GetDocumentation(desc->memid, &documented, nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(com::toUtf8(com::Bstr::attach(documented).view()), name);
        info->ReleaseFuncDesc(desc);
    }
    info->ReleaseTypeAttr(attr);

    std::multiset<std::tuple<std::string, MEMBERID, int>> tables;
    for (const com::InterfaceInfo* level : {&ITestBase::info(), &ITestDerived::info()})
        for (const com::DispMember& m : level->members)
            tables.insert({m.name, m.id, int(m.kind)});
    EXPECT_EQ(described, tables);
}

TEST_F(DispatchTest, TypeInformationRefusesWhatItDoesNotHold) {
    com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(disp->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    const UINT functions = attr->cFuncs;
    EXPECT_EQ(attr->cVars, 0);
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(info->GetTypeAttr(nullptr), E_POINTER);

    FUNCDESC earlier;
    FUNCDESC* desc = &earlier;
    EXPECT_EQ(info->GetFuncDesc(functions, &desc), com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(desc, nullptr);
    info->ReleaseFuncDesc(nullptr);
    BSTR names[2] = {};
    UINT count = 5;
    EXPECT_EQ(info->GetNames(999, names, 2, &count), com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(count, 0u);
    // A short array takes the first names only.
    ASSERT_EQ(info->GetNames(19, names, 2, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(names[0]).view()), "Options");
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(names[1]).view()), "first");
    BSTR name = nullptr;
    EXPECT_EQ(info->GetDocumentation(999, &name, nullptr, nullptr, nullptr),
              com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(name, nullptr);
    HREFTYPE ref = 0;
    EXPECT_EQ(info->GetRefTypeOfImplType(1, &ref), com::TYPE_E_ELEMENTNOTFOUND);
    com::ComPtr<ITypeInfo> none;
    EXPECT_EQ(info->GetRefTypeInfo(7, none.put()), com::TYPE_E_ELEMENTNOTFOUND);
    EXPECT_FALSE(none);
    const com::Bstr unknown("Nothing");
    LPOLESTR asked[] = {unknown.get()};
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(asked, 1, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, com::MEMBERID_NIL);
}

// A property put and a method with arguments through the type information's Invoke, on the
// object it is handed, as a client's own IDispatch would forward them.
TEST_F(DispatchTest, TypeInformationInvokesTheMembersOfTheObjectItIsGiven) {
    com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(disp->GetTypeInfo(0, 0, info.put()), S_OK);
    ITestDerived* self = object.get();
    com::Variant value(LONG(23));
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    ASSERT_EQ(info->Invoke(self, 1, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(object->number, 23);
    VARIANT args[3] = {}; // in reverse: c, b, a
    args[0].vt = VT_R8;
    args[0].dblVal = 0.25;
    args[1].vt = VT_R8;
    args[1].dblVal = 2.0;
    args[2].vt = VT_I4;
    args[2].lVal = 1;
    DISPPARAMS call{args, nullptr, 3, 0};
    VARIANT result{};
    ASSERT_EQ(info->Invoke(self, 3, DISPATCH_METHOD, &call, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_DOUBLE_EQ(result.dblVal, 3.25);
    EXPECT_EQ(info->Invoke(self, 999, DISPATCH_METHOD, &call, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(info->Invoke(nullptr, 3, DISPATCH_METHOD, &call, &result, nullptr, nullptr),
              E_INVALIDARG);
}

constexpr com::CoclassInfo TestClass{"TestClass", com::guid("9E506162-7384-4F95-80A6-B1C2D3E4F506"),
                                     "a class of the tests"};

// A class's type information: its default interface and its default source, each as the
// interface's own type information; no functions of its own.
TEST_F(DispatchTest, AClassNamesItsDefaultAndSourceInterfaces) {
    com::ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(com::classInfoOf(TestClass, ITestDerived::info(), &ITestEvents::info(), disp.get(),
                               coclass.put()),
              S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, com::TKIND_COCLASS);
    EXPECT_EQ(attr->guid, TestClass.clsid);
    EXPECT_EQ(attr->cFuncs, 0);
    EXPECT_EQ(attr->cImplTypes, 2);
    EXPECT_NE(attr->wTypeFlags & com::TYPEFLAG_FCANCREATE, 0);
    coclass->ReleaseTypeAttr(attr);
    BSTR name = nullptr, help = nullptr;
    ASSERT_EQ(coclass->GetDocumentation(com::MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(name).view()), "TestClass");
    EXPECT_EQ(com::toUtf8(com::Bstr::attach(help).view()), "a class of the tests");
    FUNCDESC* desc = nullptr;
    EXPECT_EQ(coclass->GetFuncDesc(0, &desc), com::TYPE_E_ELEMENTNOTFOUND);

    const std::pair<IID, INT> implemented[] = {
        {ITestDerived::uuid, com::IMPLTYPEFLAG_FDEFAULT},
        {ITestEvents::uuid, com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE}};
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, implemented[i].second);
        HREFTYPE ref = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
        com::ComPtr<ITypeInfo> itf;
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, itf.put()), S_OK);
        ASSERT_EQ(itf->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, implemented[i].first);
        EXPECT_EQ(attr->typekind, com::TKIND_DISPATCH);
        itf->ReleaseTypeAttr(attr);
    }
    INT flags = 0;
    EXPECT_EQ(coclass->GetImplTypeFlags(2, &flags), com::TYPE_E_ELEMENTNOTFOUND);
}

TEST(Aggregation, InnerInterfacesCountOnTheOuterObject) {
    Outer outer;
    com::ComAggObject<TestObject>* agg = nullptr;
    ASSERT_EQ(com::ComAggObject<TestObject>::CreateInstance(&outer, &agg), S_OK);
    EXPECT_EQ(testLock.count(), 1);
    ASSERT_EQ(com::queryNew(agg, IUnknown::uuid, outer.inner.putVoid()), S_OK);
    {
        com::ComPtr<ITestBase> base;
        ASSERT_EQ(outer.QueryInterface(ITestBase::uuid, base.putVoid()), S_OK);
        EXPECT_EQ(outer.refs, 2);
        com::ComPtr<IUnknown> identity;
        base->QueryInterface(IUnknown::uuid, identity.putVoid()); // the outer's identity
        EXPECT_EQ(identity.get(), &outer);
    }
    EXPECT_EQ(outer.refs, 1);
    outer.inner.reset();
    EXPECT_EQ(testLock.count(), 0);
}

} // namespace
