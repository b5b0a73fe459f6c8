/*
 * Checks the order in which one thread may take the two persistent locks and the object registry:
 * main, then loading, then registry. The fixture sends reported breaches into a static list that
 * is emptied before each test, and the tests count and search that list after locking in a good or
 * a bad order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/LockOrderCheck.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{

std::vector<std::string> s_Violations;
void RecordViolation(const char* message)
{
    s_Violations.push_back(message);
}

// Swaps the failing hook for a recorder for the test's lifetime.
class LockOrderCheckTests : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Violations.clear();
        SetLockOrderViolationHook(&RecordViolation);
    }
    void TearDown() override { SetLockOrderViolationHook(nullptr); }
};
}

TEST_F(LockOrderCheckTests, OrderMainLoadingRegistryPasses)
{
    CheckedPersistentMutex main(kPersistentMainLock);
    CheckedPersistentMutex loading(kPersistentLoadingLock);
    main.Lock();
    loading.Lock();
    Object::LockRegistry();
    // Re-entering what the thread holds never waits.
    loading.Lock();
    main.Lock();
    // Main and loading have both been locked twice here, so each needs a second unlock further
    // down before its held depth is back at zero.
    main.Unlock();
    loading.Unlock();
    Object::UnlockRegistry();
    loading.Unlock();
    main.Unlock();
    EXPECT_TRUE(s_Violations.empty());
    EXPECT_EQ(0, GetHeldLockDepth(kPersistentMainLock));
    EXPECT_EQ(0, GetHeldLockDepth(kPersistentLoadingLock));
}

TEST_F(LockOrderCheckTests, BreachesAreLoggedAndReported)
{
    CheckedPersistentMutex main(kPersistentMainLock);
    CheckedPersistentMutex loading(kPersistentLoadingLock);
    LogCapture log;

    loading.Lock();
    main.Lock();  // M after L without M
    main.Unlock();
    loading.Unlock();

    Object::LockRegistry();
    main.Lock();  // M after R without M
    main.Unlock();
    loading.Lock();  // L after R
    loading.Unlock();
    Object::UnlockRegistry();

    // One report per bad step, in the order made: main after loading, main after registry, loading
    // after registry.
    ASSERT_EQ(3u, s_Violations.size());
    EXPECT_NE(std::string::npos, s_Violations[0].find("main lock"));
    EXPECT_NE(std::string::npos, s_Violations[1].find("main lock"));
    EXPECT_NE(std::string::npos, s_Violations[2].find("loading lock"));
    EXPECT_EQ(3u, log.CountContaining("Lock order violation"));
}

TEST_F(LockOrderCheckTests, TryLockAndDisabledCheckStaySilent)
{
    CheckedPersistentMutex main(kPersistentMainLock);
    CheckedPersistentMutex loading(kPersistentLoadingLock);
    loading.Lock();
    // A try does not wait, so taking main while holding loading is accepted here, though a plain
    // Lock in the same order is reported.
    ASSERT_TRUE(main.TryLock());
    main.Unlock();
    // The switch belongs to no mutex object, so it is turned on again below for the tests that
    // follow.
    SetLockOrderCheckEnabled(false);
    main.Lock();
    main.Unlock();
    SetLockOrderCheckEnabled(true);
    loading.Unlock();
    EXPECT_TRUE(s_Violations.empty());
}
