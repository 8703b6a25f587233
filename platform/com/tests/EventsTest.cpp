/*
 * Checks events sent from a COM source to its sinks through connection points. A sink is created
 * for one event interface, gets handlers by name or DISPID, and is advised on the source; raise
 * then calls the connected sinks in order, passing by-reference arguments along so that handlers
 * can answer. The link lasts as long as the Connection returned by advise. Other tests use the raw
 * interfaces for cookies, enumeration and refusals, and a shared module lock shows which server
 * objects are still alive.
 */
#include "platform/com/Events.h"

#include "platform/com/EventSink.h"
#include "platform/com/tests/TestInterfaces.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Shared by the sources of all tests here, so its count falls to zero only when no source, point
// or enumerator is left from any of them.
com::ModuleLock sourceLock;

// The order of the event interfaces in the template list matters: it is the order in which
// EnumConnectionPoints is expected to return their points.
class TestSource
    : public com::ObjectRoot,
      public com::ConnectionPointContainerImpl<TestSource, ITestEvents, ITestMoreEvents> {
public:
    using Interfaces = com::InterfaceList<IConnectionPointContainer>;
    static com::ModuleLock& moduleLock() { return sourceLock; }
};

using Source = com::ComObject<TestSource>;

// A source with one sink that records what each event brought.
class EventsTest : public ::testing::Test {
protected:
    com::ComPtr<com::EventSink> newSink() { return com::EventSink::create(ITestEvents::info()); }

    // The connection point of ITestEvents.
    com::ComPtr<IConnectionPoint> point() {
        com::ComPtr<IConnectionPoint> p;
        EXPECT_EQ(source->FindConnectionPoint(ITestEvents::uuid, p.put()), S_OK);
        return p;
    }

    // The answer works in both directions: handlers see the caller's starting value, and what they
    // write comes back in it. The question string is owned here and outlives the call.
    HRESULT ask(VARIANT_BOOL& answer) {
        const com::Bstr question("Overwrite?");
        return source->raise<ITestEvents>().OnAsk(nullptr, question.get(), &answer);
    }

    // Tests may set this to null to end the source early, because gtest builds a new fixture
    // object for each test.
    com::ComPtr<Source> source = Source::create();
    std::vector<std::string> heard;
};

// The answer starts as no. The first handler sees no and sets yes, the second sees yes and sets 0,
// which becomes no, and the third sees that no, which is also what the raiser gets. Handlers are
// found by name regardless of case, or by DISPID.
TEST_F(EventsTest, HandlersRunInSubscriptionOrderAndSeeEarlierAnswers) {
    auto first = newSink();
    first->on("OnAsk", [&](com::EventArgs& args) {
        heard.push_back("first " + args[1].toString() + " " + (args[2].toBool() ? "yes" : "no"));
        args.answer(2, com::Variant(true));
    });
    auto second = newSink();
    second->on(2, [&](com::EventArgs& args) { // by DISPID
        heard.push_back(std::string("second ") + (args[2].toBool() ? "yes" : "no"));
        args.answer(2, com::Variant(LONG(0))); // converted to the argument's type
    });
    auto third = newSink();
    third->on("onask", [&](com::EventArgs& args) {
        heard.push_back(std::string("third ") + (args[2].toBool() ? "yes" : "no"));
    });
    // The connections need names: a discarded one would unadvise at the end of its statement,
    // before the event is raised.
    const com::Connection c1 = first->advise(source.get());
    const com::Connection c2 = second->advise(source.get());
    const com::Connection c3 = third->advise(source.get());

    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(ask(answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(heard, (std::vector<std::string>{"first Overwrite? no", "second yes", "third no"}));
}

TEST_F(EventsTest, ArgumentsArriveAsDeclared) {
    auto sink = newSink();
    sink->on("OnChange", [&](com::EventArgs& args) {
        // Index 0 is the first declared argument. OnChange(5, "five") is recorded as "2 5 five 3":
        // two arguments, their values, and VT_I4, which is 3.
        heard.push_back(std::to_string(args.size()) + " " + std::to_string(args[0].toLong()) + " " +
                        args[1].toString() + " " + std::to_string(args.raw(0).vt));
    });
    sink->on("OnCount", [&](com::EventArgs& args) {
        // Recorded before answering, so the type is noted even when the answer fails. With a real
        // pointer, the text "12" is converted and written through it as the number 12.
        heard.push_back(std::to_string(args.raw(0).vt));
        args.answer(0, com::Variant("12"));
    });
    const com::Connection c = sink->advise(source.get());

    const com::Bstr text("five");
    EXPECT_EQ(source->raise<ITestEvents>().OnChange(5, text.get()), S_OK);
    LONG count = 0;
    EXPECT_EQ(source->raise<ITestEvents>().OnCount(&count), S_OK);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(source->raise<ITestEvents>().OnCount(nullptr), DISP_E_TYPEMISMATCH)
        << "a null by-reference argument arrives as missing, which cannot be answered";
    EXPECT_EQ(heard, (std::vector<std::string>{"2 5 five 3", std::to_string(VT_BYREF | VT_I4),
                                               std::to_string(VT_ERROR)}));
    // The failed answer above can leave an error object on the thread, and this fixture has no
    // SetUp to clear it, so it is taken here to keep it from later tests.
    com::takeErrorInfo();
}

// The answer keeps its starting VARIANT_TRUE with no sink, and also with a sink that has no
// matching handler. Both count as success.
TEST_F(EventsTest, AnUnansweredEventAndAnUnheardSourceRaiseNothing) {
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(ask(answer), S_OK); // no point made yet
    auto sink = newSink();
    const com::Connection c = sink->advise(source.get());
    EXPECT_EQ(ask(answer), S_OK); // a sink without a handler for it
    EXPECT_EQ(answer, VARIANT_TRUE);
    EXPECT_EQ(source->raise<ITestMoreEvents>().OnPing(), S_OK);
}

// Both handlers throw, but raising goes on to the second sink and then reports the first failure.
// An exception must not cross the COM call, so it travels as an HRESULT plus the thread's error
// object, from which check rebuilds number, text and source.
TEST_F(EventsTest, AHandlersFailureReachesTheRaiserAfterEverySink) {
    auto failing = newSink();
    failing->on("OnAsk", [](com::EventArgs&) {
        throw com::Error(com::hresultFromNumber(6666), "Reduced data present", "Test.Handler");
    });
    auto plain = newSink();
    plain->on("OnAsk", [&](com::EventArgs&) {
        heard.push_back("plain");
        throw std::runtime_error("handler broke");
    });
    com::Connection c1 = failing->advise(source.get());
    const com::Connection c2 = plain->advise(source.get());

    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = ask(answer);
    EXPECT_EQ(heard, std::vector<std::string>{"plain"}); // the second sink still heard it
    try {
        com::check(hr);
        FAIL() << "the failure was lost";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), 6666);
        EXPECT_STREQ(e.what(), "Reduced data present");
        EXPECT_EQ(e.source(), "Test.Handler");
        EXPECT_EQ(e.iid(), ITestEvents::uuid);
    }

    c1.disconnect(); // only the plain failure is left
    // An exception that is not a com::Error carries no HRESULT, so it arrives as DISP_E_EXCEPTION
    // with its what() as the description.
    EXPECT_EQ(ask(answer), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "handler broke");
}

TEST_F(EventsTest, SinksNameOnlyEventsOfTheirInterface) {
    auto sink = newSink();
    struct Case {
        std::function<void()> on;
        HRESULT hr;
    };
    // The handlers can be empty because the lookup throws at registration: an unknown name and an
    // unknown DISPID give different codes.
    const Case cases[] = {{[&] { sink->on("OnNothing", {}); }, DISP_E_UNKNOWNNAME},
                          {[&] { sink->on(99, {}); }, DISP_E_MEMBERNOTFOUND}};
    for (const auto& c : cases) {
        try {
            c.on();
            FAIL() << std::hex << c.hr;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), c.hr);
        }
    }
    EXPECT_EQ(com::dispIdOf(sink.get(), "oncount"), 3);
    DISPPARAMS none{};
    EXPECT_EQ(sink->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // The sink answers QueryInterface for the event interface it was created with, and not for the
    // source's other one.
    EXPECT_TRUE(com::ComPtr<IDispatch>(sink.get()).query<ITestEvents>());
    EXPECT_FALSE(com::ComPtr<IDispatch>(sink.get()).query<ITestMoreEvents>());
}

TEST_F(EventsTest, AdviseGivesCookiesThatUnadviseTakesBack) {
    const auto cp = point();
    IID iid{};
    EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, ITestEvents::uuid);
    com::ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(cp->GetConnectionPointContainer(container.put()), S_OK);
    EXPECT_EQ(com::identity(container.get()), com::identity(source.get()));

    auto a = newSink();
    auto b = newSink();
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(a.get()), &ca), S_OK);
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(b.get()), &cb), S_OK);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);

    com::ComPtr<IEnumConnections> connections;
    ASSERT_EQ(cp->EnumConnections(connections.put()), S_OK);
    CONNECTDATA data[3]{};
    ULONG fetched = 0;
    // Asking for three with two connected gives S_FALSE and a fetched count of 2, so fetched, not
    // the array size, says which entries are valid.
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, ca);
    // Compared by identity, since pointers to different interfaces of one object need not be
    // equal.
    EXPECT_EQ(com::identity(data[0].pUnk), com::identity(static_cast<IDispatch*>(a.get())));
    EXPECT_EQ(data[1].dwCookie, cb);
    // Next handed out a counted reference with each entry, and the caller has to give it back.
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();

    EXPECT_EQ(cp->Unadvise(ca), S_OK);
    EXPECT_EQ(cp->Unadvise(ca), CONNECT_E_NOCONNECTION);
    DWORD cc = 0;
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(a.get()), &cc), S_OK);
    EXPECT_NE(cc, ca) << "a cookie is never given twice";
    EXPECT_EQ(cp->Unadvise(cb), S_OK);
    EXPECT_EQ(cp->Unadvise(cc), S_OK);
}

TEST_F(EventsTest, WrongRequestsAreRefused) {
    com::ComPtr<IConnectionPoint> none;
    EXPECT_EQ(source->FindConnectionPoint(IDispatch::uuid, none.put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(none);
    auto moreSink = com::EventSink::create(ITestMoreEvents::info());
    // Starts at 7 to show that a refused Advise resets the cookie to 0.
    DWORD cookie = 7;
    EXPECT_EQ(point()->Advise(static_cast<IDispatch*>(moreSink.get()), &cookie),
              CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point()->Advise(nullptr, &cookie), E_POINTER);

    auto sink = newSink();
    struct Case {
        IUnknown* source;
        IID events;
        HRESULT hr;
    };
    // The cases fail one step further along each time: no source, a source that is no connection
    // point container, a container without that point, and a point whose interface the sink does
    // not support.
    const Case cases[] = {{nullptr, ITestEvents::uuid, E_POINTER},
                          {static_cast<IDispatch*>(sink.get()), ITestEvents::uuid, E_NOINTERFACE},
                          {source.get(), IDispatch::uuid, CONNECT_E_NOCONNECTION},
                          {source.get(), ITestMoreEvents::uuid, CONNECT_E_CANNOTCONNECT}};
    for (const auto& c : cases) {
        try {
            com::advise(c.source, c.events, static_cast<IDispatch*>(sink.get()));
            FAIL() << std::hex << c.hr;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), c.hr);
        }
    }
}

TEST_F(EventsTest, AConnectionUnadvisesWhenItEnds) {
    auto sink = newSink();
    sink->on("OnChange", [&](com::EventArgs&) { heard.push_back("heard"); });
    {
        com::Connection c = sink->advise(source.get());
        EXPECT_TRUE(c.connected());
        source->raise<ITestEvents>().OnChange(1, nullptr);
        const com::Connection moved = std::move(c);
        // Reading c after the move is intended: it must have given up the connection, so that only
        // moved unadvises at the end of the block. Events 1 and 2 are heard and event 3 is not.
        EXPECT_FALSE(c.connected());
        EXPECT_TRUE(moved.connected());
        source->raise<ITestEvents>().OnChange(2, nullptr);
    }
    source->raise<ITestEvents>().OnChange(3, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"heard", "heard"}));
}

TEST_F(EventsTest, AGoneSourceLetsItsSinksGo) {
    auto sink = newSink();
    com::Connection c = sink->advise(source.get());
    const auto cp = point();
    EXPECT_GT(sourceLock.count(), 1); // the object and its point
    source = nullptr;
    // One reference is the test's own and the other is the one AddRef just made. The source has
    // therefore dropped its reference, and the Connection holds none on the sink.
    EXPECT_EQ(sink->AddRef(), 2u) << "only the test holds the sink";
    sink->Release();
    com::ComPtr<IConnectionPointContainer> container;
    // The point outlives its source because cp holds it, but it can no longer reach the container
    // and accepts no new sinks.
    EXPECT_EQ(cp->GetConnectionPointContainer(container.put()), E_UNEXPECTED);
    DWORD cookie = 0;
    EXPECT_EQ(cp->Advise(static_cast<IDispatch*>(sink.get()), &cookie), CONNECT_E_CANNOTCONNECT);
    c.disconnect(); // the cookie is gone with the source: nothing to undo
    EXPECT_FALSE(c.connected());
}

TEST_F(EventsTest, ThePointsEnumerateAndHoldTheServer) {
    com::ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(source->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* got[2]{};
    ULONG fetched = 0;
    ASSERT_EQ(points->Next(2, got, &fetched), S_OK);
    std::vector<IID> iids;
    for (IConnectionPoint* p : got) {
        IID iid{};
        p->GetConnectionInterface(&iid);
        iids.push_back(iid);
        p->Release();
    }
    EXPECT_EQ(iids, (std::vector<IID>{ITestEvents::uuid, ITestMoreEvents::uuid}));
    EXPECT_EQ(points->Skip(1), S_FALSE);
    com::ComPtr<IEnumConnectionPoints> clone;
    // The first Next used up both points. Reset must come before Clone, since a clone starts at
    // the position of its original and would otherwise find nothing.
    ASSERT_EQ(points->Reset(), S_OK);
    ASSERT_EQ(points->Clone(clone.put()), S_OK);
    IConnectionPoint* first = nullptr;
    // The fetched count may be null here because just one element is requested.
    ASSERT_EQ(clone->Next(1, &first, nullptr), S_OK);
    first->Release();

    // With the source gone, the lock is still held through the enumerators. It reaches 0 only
    // after both are released, which also requires that the points fetched above were given back.
    source = nullptr;
    EXPECT_GT(sourceLock.count(), 0); // the enumerators and the points they hold
    points = nullptr;
    clone = nullptr;
    EXPECT_EQ(sourceLock.count(), 0);
}

} // namespace
