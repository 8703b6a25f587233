#include "platform/com/Apartment.h"

#include "platform/com/EventSink.h"
#include "platform/com/Events.h"
#include "platform/com/Object.h"
#include "platform/com/tests/TestInterfaces.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

com::ModuleLock apartmentLock;

// An object with a dispatch interface and events.
class Resident : public com::ObjectRoot,
                 public com::DispatchImpl<ITestBase>,
                 public com::ConnectionPointContainerImpl<Resident, ITestEvents> {
public:
    using Interfaces = com::InterfaceList<ITestBase, IConnectionPointContainer>;
    static com::ModuleLock& moduleLock() { return apartmentLock; }

    HRESULT get_Number(LONG* p) override { return *p = 1, S_OK; }
    HRESULT put_Number(LONG) override { return S_OK; }
    HRESULT get_Text(BSTR* p) override { return *p = nullptr, S_OK; }
    HRESULT put_Text(BSTR) override { return S_OK; }
    HRESULT Sum(LONG, double, VARIANT, double* result) override { return *result = 0, S_OK; }
};

void onAnotherThread(const std::function<void()>& call) {
    std::thread other(call);
    other.join();
}

TEST(Apartment, AnObjectBelongsToTheThreadThatMadeIt) {
    const com::ThreadAffinity here;
    EXPECT_TRUE(here.onOwningThread());
    bool ownedThere = true;
    std::thread::id copiedOwner;
    onAnotherThread([&] {
        ownedThere = here.onOwningThread();
        const com::ThreadAffinity copy = here; // a copy belongs to the thread that makes it
        copiedOwner = copy.owner();
    });
    EXPECT_FALSE(ownedThere);
    EXPECT_NE(copiedOwner, here.owner());
}

TEST(ApartmentDeathTest, ObjectsRefuseCallsFromOtherThreads) {
#ifdef NDEBUG
    GTEST_SKIP() << "the owning thread is checked in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto object = com::ComObject<Resident>::create();
    const auto sink = com::EventSink::create(ITestEvents::info());
    const com::Connection connection = sink->advise(static_cast<ITestBase*>(object.get()));
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { object->AddRef(); }, "AddRef: object of thread"},
        {[&] { object->Release(); }, "Release: object of thread"},
        {[&] { com::getProperty(object.get(), "Number"); }, "Invoke: object of thread"},
        {[&] { object->raise<ITestEvents>().OnCount(nullptr); }, "an event: object of thread"},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(onAnotherThread(c.call), c.message);
#endif
}

} // namespace
