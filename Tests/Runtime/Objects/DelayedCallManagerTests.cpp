/*
 * Tests the queue of delayed calls: which calls an Update pass picks and in what order, how
 * repeats are rescheduled, and what cancelling, a vanished object or ClearAll does. Queue adds
 * calls whose callback Run and clean-up Clean write to one shared log. Log returns that text and
 * empties it, so an expectation covers just what happened since the previous one. Time moves when
 * a test calls NextFrame on the fake clock.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Every callback and clean-up appends "<tag>" or "~<tag>" to the fixture's log.

class DelayedCallTest : public testing::Test
{
public:
    void SetUp() override
    {
        manager = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, manager);
        owner = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, owner);
        // Run and Clean are static because the manager takes plain function pointers; this pointer
        // is their way back to the running fixture.
        s_Current = this;
    }
    void TearDown() override
    {
        // The manager goes first, while s_Current and the tags are still there: a clean-up run for
        // a call left in the queue would use both.
        DeleteObject(manager);
        if (owner != nullptr)
            DeleteObject(owner);
        s_Current = nullptr;
    }

    struct Tag
    {
        std::string name;
        std::function<void()> action;
    };

    // A call that logs its tag and then runs `action`.
    const DelayedCall* Queue(const char* name, float delay, int mode, float repeatRate = 0.0f,
        std::function<void()> action = nullptr, int32_t object = 0)
    {
        // The tag sits on the heap and is owned by `tags`, so the raw pointer given to the manager
        // stays good when the vector grows, also when a callback queues another call.
        tags.push_back(std::make_unique<Tag>(Tag{name, std::move(action)}));
        return manager->CallDelayed(&Run, object != 0 ? object : owner->GetInstanceID(), delay, tags.back().get(),
            repeatRate, &Clean, mode);
    }
    std::string Log()
    {
        std::string text;
        for (const std::string& entry : log)
            text += (text.empty() ? "" : " ") + entry;
        log.clear();
        return text;
    }

    static void Run(Object* object, void* userData)
    {
        EXPECT_NE(nullptr, object);
        Tag* tag = static_cast<Tag*>(userData);
        s_Current->log.push_back(tag->name);
        // The action runs after the name is logged, so whatever it triggers shows up behind that
        // name, as in "a ~b ~a".
        if (tag->action)
            tag->action();
    }
    static void Clean(void* userData)
    {
        s_Current->log.push_back("~" + static_cast<Tag*>(userData)->name);
    }

    static DelayedCallTest* s_Current;
    DelayedCallManager* manager = nullptr;
    Object* owner = nullptr;
    FakeTimeSource clock;
    std::vector<std::unique_ptr<Tag>> tags;
    std::vector<std::string> log;
};
DelayedCallTest* DelayedCallTest::s_Current = nullptr;
}

TEST_F(DelayedCallTest, PoolBlocksHoldOneQueueNode)
{
    Queue("a", 0, 2);
    MemoryPool* pool = GetDelayedCallPool();
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(32768u, pool->GetBubbleSize());
    // A 64-byte record behind the 32-byte red-black node header of a 64-bit
    // host; on the 32-bit target the same node was 64 bytes.
    EXPECT_EQ(64u, sizeof(DelayedCall));
    EXPECT_EQ(96u, pool->GetBlockSize());
}

TEST_F(DelayedCallTest, CallQueuedInAPassWaitsForTheNextMatchingPass)
{
    clock.NextFrame(1.0);
    // "late" is due at once and its mask matches, yet the running pass must leave it alone. If it
    // didn't, a callback that requeues itself without delay would keep one Update going forever.
    Queue("first", 0, 2, 0, [this] { Queue("late", 0, 2); });
    manager->Update(2);
    EXPECT_EQ("first ~first", Log());
    manager->Update(2);
    EXPECT_EQ("late ~late", Log());
}

TEST_F(DelayedCallTest, EqualDueTimesRunInQueueOrderAndMasksSelect)
{
    Queue("a", 0.5f, 2);
    Queue("fixed", 0.5f, 1);
    Queue("b", 0.5f, 2);
    // Queued last but due first, so it leads. Modes are bit masks: 2 | 4 shares a bit with pass 2
    // and runs, while "fixed" with 1 doesn't and stays queued although it is due.
    Queue("early", 0.25f, 2 | 4);
    manager->Update(2);
    EXPECT_EQ("", Log()) << "nothing is due at time 0";
    clock.NextFrame(0.5);
    manager->Update(2);
    EXPECT_EQ("early ~early a ~a b ~b", Log());
    EXPECT_EQ(1u, manager->GetQueuedCallCount());
    manager->Update(32);
    EXPECT_EQ("", Log());
    manager->Update(1);
    EXPECT_EQ("fixed ~fixed", Log());
}

TEST_F(DelayedCallTest, NextFrameCallWaitsForTheFollowingFrame)
{
    clock.NextFrame(1.0);
    // Bit 8 holds a due call back until the frame has changed, so both passes of the queuing frame
    // skip it. In the next frame pass 4 skips it too, since the mask 2 | 8 has no bit 4.
    Queue("wait", 0, 2 | 8);
    manager->Update(2);
    manager->Update(2);
    EXPECT_EQ("", Log());
    clock.NextFrame(1.0);
    manager->Update(4);
    EXPECT_EQ("", Log());
    manager->Update(2);
    EXPECT_EQ("wait ~wait", Log());
}

TEST_F(DelayedCallTest, LateRepeatingCallRunsOncePerPassAndAdvancesByItsRate)
{
    const DelayedCall* call = Queue("tick", 0.0f, 2, 0.5f);
    EXPECT_TRUE(call->repeat);
    clock.NextFrame(2.0);
    // The clock is at 2.0 and the call is due at 0.0. A pass runs it once and moves it to 0.5; the
    // next three passes take 0.5, 1.0 and 1.5. No "~tick" appears, because a call that stays
    // queued still needs its user data.
    manager->Update(2);
    EXPECT_EQ("tick", Log());
    ASSERT_EQ(1u, manager->GetQueuedCallCount());
    EXPECT_TRUE(manager->HasDelayedCall(owner->GetInstanceID(), &Run, nullptr, nullptr));
    manager->Update(2);
    manager->Update(2);
    manager->Update(2);
    EXPECT_EQ("tick tick tick", Log());
    // Due at 2.0 now, after four runs from 0.0; one more pass runs it, the next does not.
    manager->Update(2);
    EXPECT_EQ("tick", Log());
    manager->Update(2);
    EXPECT_EQ("", Log());
}

TEST_F(DelayedCallTest, CancellingTheNextCallFromACallbackSkipsIt)
{
    Object* other = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    const int32_t otherID = other->GetInstanceID();
    // Cancelling works by object, so "b" gets an object of its own to be singled out. Its clean-up
    // runs inside the callback of "a", hence "~b" before "~a", and the pass must go on to "c"
    // without touching the removed call.
    Queue("a", 0, 2, 0, [this, otherID] { manager->CancelCallDelayed(otherID, &Run, nullptr, nullptr); });
    Queue("b", 0, 2, 0, nullptr, otherID);
    Queue("c", 0, 2);
    manager->Update(2);
    EXPECT_EQ("a ~b ~a c ~c", Log());
    DeleteObject(other);
}

TEST_F(DelayedCallTest, MissingObjectDropsTheCallAndRunsOnlyItsCleanup)
{
    Object* doomed = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    // The repeat rate shows that a missing object ends even a repeating call instead of
    // rescheduling it.
    Queue("gone", 1.0f, 2, 0.25f, nullptr, doomed->GetInstanceID());
    DeleteObject(doomed);
    clock.NextFrame(1.0);
    manager->Update(2);
    EXPECT_EQ("~gone", Log());
    EXPECT_EQ(0u, manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, CancelRemovesEveryMatchBeforeAnyCleanupRuns)
{
    // Receives the call's user data and the data given to the cancel; true means cancel this call.
    auto allButNamed = [](void* callData, void* cancelData) {
        return static_cast<Tag*>(callData)->name != *static_cast<std::string*>(cancelData);
    };
    Queue("x", 5, 2);
    Queue("keep", 5, 2);
    Queue("y", 5, 2);
    std::string keep = "keep";
    manager->CancelCallDelayed(owner->GetInstanceID(), &Run, allButNamed, &keep);
    EXPECT_EQ("~x ~y", Log());
    EXPECT_EQ(1u, manager->GetQueuedCallCount());
    manager->CancelCallDelayedForObject(owner->GetInstanceID(), nullptr, &Run);
    EXPECT_EQ("~keep", Log());

    // Each clean-up looks for the other cancelled call: it is already gone.
    struct Probe
    {
        static void Cleanup(void* data)
        {
            DelayedCallTest* test = static_cast<DelayedCallTest*>(data);
            bool queued = test->manager->HasDelayedCall(test->owner->GetInstanceID(), &Run, nullptr, nullptr);
            test->log.push_back(queued ? "still queued" : "gone");
        }
    };
    // `this` is not a Tag, so Run must never receive it; both calls are cancelled before their due
    // time. Removing and cleaning up one call at a time would make the first clean-up log "still
    // queued".
    manager->CallDelayed(&Run, owner->GetInstanceID(), 5, this, 0, &Probe::Cleanup, 2);
    manager->CallDelayed(&Run, owner->GetInstanceID(), 5, this, 0, &Probe::Cleanup, 2);
    manager->CancelCallDelayed(owner->GetInstanceID(), &Run, nullptr, nullptr);
    EXPECT_EQ("gone gone", Log());
}

TEST_F(DelayedCallTest, NotANumberDueTimeNeverRunsAndKeepsTheQueueOrdered)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DelayedCall* bad = Queue("nan", nan, 2);
    // A NaN compares false with everything and would break a queue sorted by time. Infinity sorts
    // behind the real times and never comes due.
    EXPECT_TRUE(std::isinf(bad->time));
    Queue("a", 0, 2);
    const DelayedCall* badRepeat = Queue("r", 0, 2, nan);
    Queue("b", 0, 2);
    manager->Update(2);
    // "r" runs once, as its first due time is valid, but has no "~r": it remains queued with a
    // next time that never arrives, until ClearAll releases it.
    EXPECT_EQ("a ~a r b ~b", Log());
    (void)badRepeat;
    manager->Update(2);
    EXPECT_EQ("", Log()) << "the repeating call's next due time is not a number";
    EXPECT_EQ(2u, manager->GetQueuedCallCount());
    manager->ClearAll();
    EXPECT_EQ("~nan ~r", Log());
}

TEST_F(DelayedCallTest, ClearAllRunsMarkedCallsOfLiveObjectsThenEveryCleanup)
{
    Object* doomed = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Queue("plain", 9, 2);
    // Bit 0x40 asks for the call to run when the queue is cleared, even though it is due only at
    // 9. "plain" lacks the bit and "markedGone" lacks its object, so those two get just their
    // clean-up.
    Queue("marked", 9, 2 | 0x40);
    Queue("markedGone", 9, 2 | 0x40, 0, nullptr, doomed->GetInstanceID());
    DeleteObject(doomed);
    manager->ClearAll();
    EXPECT_EQ("marked ~plain ~marked ~markedGone", Log());
    EXPECT_EQ(0u, manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, ClearAllToleratesCallbacksThatCancelAndQueue)
{
    const int32_t ownerID = owner->GetInstanceID();
    Queue("canceller", 9, 0x40, 0, [this, ownerID] {
        manager->CancelCallDelayed(ownerID, &Run, nullptr, nullptr);
        Queue("queued", 0, 0x40);
    });
    Queue("victim", 9, 0x40);
    manager->ClearAll();
    // Both ran from the detached queue; the cancel found nothing queued; the call
    // queued meanwhile ran in a further round.
    EXPECT_EQ("canceller victim ~canceller ~victim queued ~queued", Log());
    EXPECT_EQ(0u, manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, ClearAllInsideAPassStopsThePass)
{
    // The running call is no longer part of what the nested ClearAll empties, so its own clean-up
    // comes last, once its callback has returned. "later" has no 0x40 and is only cleaned up.
    Queue("clear", 0, 2, 0, [this] { manager->ClearAll(); });
    Queue("after", 0, 2 | 0x40);
    Queue("later", 0, 2);
    manager->Update(2);
    EXPECT_EQ("clear after ~after ~later ~clear", Log());
    EXPECT_EQ(0u, manager->GetQueuedCallCount());
    manager->Update(2);
    EXPECT_EQ("", Log());
}

TEST_F(DelayedCallTest, ClearAllGivesSelfRequeueingCallsBoundedRounds)
{
    std::function<void()> again;
    // The copies stored in the tags refer back to the local `again`, which must therefore outlive
    // the clearing. Each run queues exactly one successor, so the number of runs equals the number
    // of rounds.
    again = [this, &again] { Queue("again", 0, 0x40, 0, again); };
    Queue("again", 0, 0x40, 0, again);
    LogCapture capture;
    manager->ClearAll();
    EXPECT_EQ(0u, manager->GetQueuedCallCount());
    EXPECT_TRUE(capture.Contains("kept being queued while clearing"));
    const std::string text = Log();
    size_t runs = 0;
    // The log holds "again" and "~again"; only those without the tilde are runs. The test for
    // position 0 avoids reading before the start of the text.
    for (size_t at = text.find("again"); at != std::string::npos; at = text.find("again", at + 1))
        runs += (at == 0 || text[at - 1] != '~');
    EXPECT_EQ((size_t)DelayedCallManager::kMaxClearAllRounds, runs);
}
