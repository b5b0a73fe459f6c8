/*
 * Checks the two duties of an asynchronous operation: running its completion and cleanup
 * callbacks, and deleting itself when its last reference goes. The callbacks count their runs in a
 * Calls record passed as user data, and the test operation's destructor counts deletions. The rule
 * throughout is that a callback once set is used up by the first invoke or cancel, and that its
 * cleanup runs exactly once either way.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/AsyncOperation.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"

namespace
{
// Atomic because the last release may happen on a worker thread. The fixture's own operation lives
// until TearDown, so it does not add to the count during a test.
std::atomic<int> s_Deleted{0};

class TestOperation : public AsyncOperation
{
public:
    TestOperation() : AsyncOperation(1) {}
    ~TestOperation() override { s_Deleted.fetch_add(1); }
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
};

// What the callbacks saw, and what the completion should do to its own operation while it runs.
// `operation` must be set before either flag is used.
struct Calls
{
    int completions = 0;
    int cleanups = 0;
    Object* lastObject = nullptr;
    AsyncOperation* operation = nullptr;
    bool cancelFromCompletion = false;
    bool invokeFromCompletion = false;
};

void Complete(Object* object, void* userData)
{
    Calls& calls = *static_cast<Calls*>(userData);
    ++calls.completions;
    calls.lastObject = object;
    if (calls.cancelFromCompletion)
        calls.operation->CancelCompletionCallback();
    if (calls.invokeFromCompletion)
        calls.operation->InvokeCompletionCallback();
}

void Cleanup(void* userData)
{
    ++static_cast<Calls*>(userData)->cleanups;
}

class AsyncOperationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Deleted = 0;
        target = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, target);
        operation = new TestOperation();
        calls.operation = operation;
    }
    void TearDown() override
    {
        if (target != nullptr)
            DeleteObject(target);
        // Gives up the creator's reference, which deletes the operation; the tests never delete
        // one directly.
        operation->Release();
    }

    Object* target = nullptr;
    AsyncOperation* operation = nullptr;
    Calls calls;
};
}

TEST_F(AsyncOperationTest, InvokeRunsTheCompletionWithTheObjectThenTheCleanupOnce)
{
    operation->SetCompletionCallback(&Complete, target, &calls, &Cleanup);
    operation->InvokeCompletionCallback();
    // Neither this second invoke nor the cancel may run anything, as the first invoke used the
    // callback up.
    operation->InvokeCompletionCallback();
    operation->CancelCompletionCallback();
    EXPECT_EQ(1, calls.completions);
    EXPECT_EQ(target, calls.lastObject);
    EXPECT_EQ(1, calls.cleanups);
    EXPECT_FALSE(operation->HasCompletionCallback());
}

TEST_F(AsyncOperationTest, ADestroyedObjectSkipsTheCompletionButNotTheCleanup)
{
    operation->SetCompletionCallback(&Complete, target, &calls, &Cleanup);
    DeleteObject(target);
    // The object is gone, so TearDown must not delete it too. The cleanup still has to run, or the
    // user data would leak.
    target = nullptr;
    operation->InvokeCompletionCallback();
    EXPECT_EQ(0, calls.completions);
    EXPECT_EQ(1, calls.cleanups);
}

TEST_F(AsyncOperationTest, CancelRunsOnlyTheCleanup)
{
    operation->SetCompletionCallback(&Complete, target, &calls, &Cleanup);
    operation->CancelCompletionCallback();
    operation->InvokeCompletionCallback();
    EXPECT_EQ(0, calls.completions);
    EXPECT_EQ(1, calls.cleanups);
}

TEST_F(AsyncOperationTest, CancellingOrInvokingFromInsideTheCompletionCleansUpOnce)
{
    for (bool cancel : {true, false})
    {
        // Lives for one round only, so the callback must be used up before the round ends. An
        // inner invoke that ran the completion again would recurse without end.
        Calls inner;
        inner.operation = operation;
        inner.cancelFromCompletion = cancel;
        inner.invokeFromCompletion = !cancel;
        operation->SetCompletionCallback(&Complete, target, &inner, &Cleanup);
        operation->InvokeCompletionCallback();
        EXPECT_EQ(1, inner.completions) << cancel;
        EXPECT_EQ(1, inner.cleanups) << cancel;
    }
}

TEST_F(AsyncOperationTest, TheBaseHasNoPriorityAndAlwaysActivates)
{
    operation->SetPriority(7);
    operation->SetAllowSceneActivation(false);
    EXPECT_EQ(0, operation->GetPriority());
    EXPECT_TRUE(operation->GetAllowSceneActivation());
}

TEST_F(AsyncOperationTest, TheLastReleaseDeletes)
{
    AsyncOperation* counted = new TestOperation();
    // A new operation starts with one reference. Two retains make 3, two releases bring it back to
    // 1, and only the third release deletes.
    counted->Retain();
    counted->Retain();
    counted->Release();
    counted->Release();
    EXPECT_EQ(0, s_Deleted.load());
    EXPECT_EQ(1, counted->GetRefCount());
    counted->Release();
    EXPECT_EQ(1, s_Deleted.load());
}

TEST_F(AsyncOperationTest, RetainsAndReleasesOnTwoThreadsDeleteOnceOnTheLast)
{
    constexpr int kRounds = 20000;
    AsyncOperation* shared = new TestOperation();
    // One reference for each worker: the creator's and this one. Since a worker gives up its own
    // only after its loop, the count cannot reach zero while either is still looping.
    shared->Retain();
    auto worker = [shared]
    {
        for (int i = 0; i < kRounds; ++i)
        {
            shared->Retain();
            shared->Release();
        }
        shared->Release();
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(1, s_Deleted.load());
}
