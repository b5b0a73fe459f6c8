#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Object.h"

// The batch deleter on its own thread: the program's environment starts it.

namespace
{
std::atomic<int> s_Destroyed{0};
std::atomic<int> s_DestroyedOnMainThread{0};
std::thread::id s_MainThread;

// Counts its destructor and notes the thread that ran it.
class Counted : public EditorExtension
{
public:
    explicit Counted(MemoryLabel label) : EditorExtension(label) {}
    ~Counted() override
    {
        s_Destroyed.fetch_add(1);
        if (std::this_thread::get_id() == s_MainThread)
            s_DestroyedOnMainThread.fetch_add(1);
    }
};

Counted* NewCounted()
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Counted), 16);
    return static_cast<Counted*>(AllocateInstanceID(new (memory) Counted(kMemBaseObject)));
}

class BatchDeleteTests : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Destroyed = 0;
        s_DestroyedOnMainThread = 0;
        s_MainThread = std::this_thread::get_id();
    }
};
}

TEST_F(BatchDeleteTests, StoppingFinishesWhatWasCommittedOnTheThreadThenEndsIt)
{
    ASSERT_TRUE(IsBatchDeleteObjectsThreadRunning());
    std::vector<int32_t> ids;
    for (int i = 0; i < 1000; ++i)
        ids.push_back(NewCounted()->GetInstanceID());
    BatchDeleteObjectsByInstanceID(ids.data(), ids.size());
    // The main-thread half is done at once: no ID resolves any more.
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));

    StopBatchDeleteObjectsThread();
    EXPECT_FALSE(IsBatchDeleteObjectsThreadRunning());
    EXPECT_EQ(1000, s_Destroyed.load());
    EXPECT_EQ(0, s_DestroyedOnMainThread.load());

    // Without the thread the main thread frees; then it starts again.
    Counted* late = NewCounted();
    const int32_t lateID = late->GetInstanceID();
    BatchDeleteObjectsByInstanceID(&lateID, 1);
    EXPECT_EQ(1001, s_Destroyed.load());
    EXPECT_EQ(1, s_DestroyedOnMainThread.load());
    StartBatchDeleteObjectsThread();
    EXPECT_TRUE(IsBatchDeleteObjectsThreadRunning());
}

// Listed twice, unknown, or 0: each object is freed once and nothing else.
TEST_F(BatchDeleteTests, RepeatedAndUnknownIDsAreSkipped)
{
    Counted* object = NewCounted();
    const int32_t id = object->GetInstanceID();
    const int32_t ids[] = {id, id, 0, 99999, id};
    BatchDeleteObjectsByInstanceID(ids, 5);
    FlushBatchDelete();
    EXPECT_EQ(1, s_Destroyed.load());
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}

// An empty request must not reach the thread: a count of 0 is its stop sign.
TEST_F(BatchDeleteTests, EmptyBatchesReserveNothing)
{
    BatchDelete empty = CreateBatchDelete(0);
    EXPECT_EQ(0, empty.capacity);
    EXPECT_EQ(nullptr, empty.objects);
    CommitBatchDelete(empty);
    BatchDeleteObjectsByInstanceID(nullptr, 0);
    const int32_t id = NewCounted()->GetInstanceID();
    BatchDeleteObjectsByInstanceID(&id, 1);
    FlushBatchDelete();
    EXPECT_TRUE(IsBatchDeleteObjectsThreadRunning());
    EXPECT_EQ(1, s_Destroyed.load());
}

// Many small batches back to back keep the ring turning over.
TEST_F(BatchDeleteTests, ThousandsOfBatchesWrapTheStream)
{
    for (int round = 0; round < 3000; ++round)
    {
        BatchDelete batch = CreateBatchDelete(3);
        for (int i = 0; i < 3; ++i)
            AddObjectToBatchDelete(batch, NewCounted());
        // A fourth spills into a fresh batch of 256.
        AddObjectToBatchDelete(batch, NewCounted());
        EXPECT_EQ(256, batch.capacity);
        EXPECT_EQ(1, batch.count);
        CommitBatchDelete(batch);
    }
    FlushBatchDelete();
    EXPECT_EQ(12000, s_Destroyed.load());
    EXPECT_EQ(0, s_DestroyedOnMainThread.load());
}
