#include "platform/com/WeakRef.h"

#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"
#include "platform/com/tests/TestInterfaces.h"
#include "platform/com/tests/ValueTestObjects.h"

#include <gtest/gtest.h>

namespace {

com::ModuleLock weakLock;

class Owned : public com::ObjectRoot, public com::DispatchImpl<ITestBase> {
public:
    using Interfaces = com::InterfaceList<ITestBase>;
    static com::ModuleLock& moduleLock() { return weakLock; }

    HRESULT get_Number(LONG* p) override { return *p = 7, S_OK; }
    HRESULT put_Number(LONG) override { return S_OK; }
    HRESULT get_Text(BSTR* p) override { return *p = nullptr, S_OK; }
    HRESULT put_Text(BSTR) override { return S_OK; }
    HRESULT Sum(LONG, double, VARIANT, double* result) override { return *result = 0, S_OK; }
};

TEST(WeakRef, ReadsTheObjectWhileItLivesAndNullAfterwards) {
    auto object = com::ComObject<Owned>::create();
    const com::WeakRef<ITestBase> weak(object.get());
    const com::WeakRef<IDispatch> asDispatch(object.get());
    EXPECT_EQ(object->m_dwRef, 1) << "a weak reference keeps no count";
    ASSERT_TRUE(weak.get());
    LONG n = 0;
    weak.get()->get_Number(&n);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(com::identity(asDispatch.get().get()), com::identity(object.get()));
    EXPECT_EQ(object->m_dwRef, 1);

    object = nullptr;
    EXPECT_FALSE(weak.get());
    EXPECT_TRUE(asDispatch.empty());
    EXPECT_EQ(weakLock.count(), 0);
}

TEST(WeakRef, IsEmptyForNullAndForObjectsWithoutWeakSupport) {
    EXPECT_TRUE(com::WeakRef<IDispatch>().empty());
    comtest::CountedDispatch plain;
    const ULONG before = plain.refs();
    const com::WeakRef<IDispatch> weak(&plain);
    EXPECT_TRUE(weak.empty());
    EXPECT_EQ(plain.refs(), before);
}

TEST(WeakRef, ResetDropsTheReference) {
    auto object = com::ComObject<Owned>::create();
    com::WeakRef<ITestBase> weak(object.get());
    weak.reset();
    EXPECT_TRUE(weak.empty());
    weak.reset(object.get());
    EXPECT_FALSE(weak.empty());
}

} // namespace
