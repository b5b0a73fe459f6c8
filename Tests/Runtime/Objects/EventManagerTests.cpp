/*
 * Registers callbacks on an object, fires them through InvokeEvent or by deleting the object, and
 * compares the calls that arrived with an expected list. The callbacks share one log, s_Calls,
 * which SetUp clears before each fixture test and some tests clear again between two rounds. A
 * listener is told apart by a small integer passed as its user data pointer, so each log entry
 * pairs that integer with the event number. The fixture also counts the live entries of the event
 * manager around each test, so a listener left behind on m_Object has to be released when the
 * object is deleted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/Object.h"

namespace
{
struct Call
{
    int listener;
    int eventNumber;
    bool operator==(const Call& other) const { return listener == other.listener && eventNumber == other.eventNumber; }
};
std::vector<Call> s_Calls;

void Record(void* userData, void*, int eventNumber)
{
    // The pointer is converted through intptr_t first because a direct cast from a 64-bit pointer
    // to int does not compile.
    s_Calls.push_back({(int)(intptr_t)userData, eventNumber});
}

void RemoveSelf(void* userData, void* sender, int eventNumber)
{
    Record(userData, sender, eventNumber);
    // The removal has to name the same callback and user data as the registration. It runs while
    // the list that holds this entry is still being walked.
    Object::RemoveEvent(static_cast<Object*>(sender), RemoveSelf, userData);
}

// Removes the listener registered before it, which InvokeEvent reaches next.
void RemoveLater(void* userData, void* sender, int eventNumber)
{
    Record(userData, sender, eventNumber);
    Object::RemoveEvent(static_cast<Object*>(sender), Record, (void*)1);
}

void DestroySender(void* userData, void* sender, int eventNumber)
{
    Record(userData, sender, eventNumber);
    // DeleteObject sends the destruction event to this same listener, so the callback is entered a
    // second time from inside itself. The test on eventNumber stops that inner call from deleting
    // the object again.
    if (eventNumber != kObjectEventWillBeDestroyed)
        DeleteObject(static_cast<Object*>(sender));
}

class EventManagerTests : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        m_Object = CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault);
        // Taken before a test adds listeners, so the comparison in TearDown measures just what the
        // test and the deletion of m_Object leave behind.
        m_LiveEntries = GetEventManager().GetLiveEntryCount();
    }
    void TearDown() override
    {
        DeleteObject(m_Object);
        EXPECT_EQ(m_LiveEntries, GetEventManager().GetLiveEntryCount());
    }
    Object* m_Object = nullptr;
    size_t m_LiveEntries = 0;
};
}

TEST_F(EventManagerTests, AListenerAddedTwiceIsCalledTwiceUntilRemovedOnce)
{
    // Equal registrations are kept as separate entries: two adds give two calls, and one removal
    // takes away one of them.
    Object::AddEvent(m_Object, Record, (void*)1);
    Object::AddEvent(m_Object, Record, (void*)1);
    Object::InvokeEvent(m_Object, 0);
    EXPECT_EQ((std::vector<Call>{{1, 0}, {1, 0}}), s_Calls);
    Object::RemoveEvent(m_Object, Record, (void*)1);
    EXPECT_TRUE(Object::HasEvent(m_Object, Record, (void*)1));
    s_Calls.clear();
    Object::InvokeEvent(m_Object, 1);
    EXPECT_EQ((std::vector<Call>{{1, 1}}), s_Calls);
    Object::RemoveEvent(m_Object, Record, (void*)1);
    EXPECT_FALSE(Object::HasEvent(m_Object, Record, (void*)1));
    // A removal that finds no match changes nothing, and the object holds a null list once its
    // last listener has gone.
    Object::RemoveEvent(m_Object, Record, (void*)1);
    EXPECT_EQ(nullptr, m_Object->GetEventList());
}

TEST_F(EventManagerTests, RemovalMatchesCallbackAndUserData)
{
    Object::AddEvent(m_Object, Record, (void*)1);
    Object::AddEvent(m_Object, Record, (void*)2);
    // Two near misses come first: the right callback with unknown user data, then known user data
    // with the wrong callback. Both leave the list alone, so the third removal is the one that
    // takes out listener 1.
    Object::RemoveEvent(m_Object, Record, (void*)3);
    Object::RemoveEvent(m_Object, RemoveSelf, (void*)1);
    Object::RemoveEvent(m_Object, Record, (void*)1);
    Object::InvokeEvent(m_Object, 3);
    EXPECT_EQ((std::vector<Call>{{2, 3}}), s_Calls);
}

TEST_F(EventManagerTests, AListenerThatRemovesItselfLetsTheOthersRun)
{
    Object::AddEvent(m_Object, Record, (void*)1);
    Object::AddEvent(m_Object, RemoveSelf, (void*)2);
    Object::AddEvent(m_Object, Record, (void*)3);
    Object::InvokeEvent(m_Object, 0);
    // Listeners run newest first: added as 1, 2, 3, they are called as 3, 2, 1.
    EXPECT_EQ((std::vector<Call>{{3, 0}, {2, 0}, {1, 0}}), s_Calls);
    EXPECT_FALSE(Object::HasEvent(m_Object, RemoveSelf, (void*)2));
    s_Calls.clear();
    Object::InvokeEvent(m_Object, 0);
    EXPECT_EQ((std::vector<Call>{{3, 0}, {1, 0}}), s_Calls);
}

TEST_F(EventManagerTests, AListenerThatRemovesTheNextOneSkipsIt)
{
    Object::AddEvent(m_Object, Record, (void*)1);
    // Added last and therefore called first, so listener 1 is still waiting for its turn when it
    // is removed.
    Object::AddEvent(m_Object, RemoveLater, (void*)2);
    Object::InvokeEvent(m_Object, 0);
    EXPECT_EQ((std::vector<Call>{{2, 0}}), s_Calls);
    EXPECT_FALSE(Object::HasEvent(m_Object, Record, (void*)1));
    s_Calls.clear();
    Object::InvokeEvent(m_Object, 0);
    EXPECT_EQ((std::vector<Call>{{2, 0}}), s_Calls);
}

TEST_F(EventManagerTests, DestructionSendsEventTwoOnceNewestFirst)
{
    Object* object = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    Object::AddEvent(object, Record, (void*)1);
    Object::AddEvent(object, RemoveSelf, (void*)2);
    Object::AddEvent(object, Record, (void*)3);
    // Listener 2 removes itself during the destruction event too, and listener 1 is still reached
    // after it.
    DeleteObject(object);
    EXPECT_EQ((std::vector<Call>{{3, 2}, {2, 2}, {1, 2}}), s_Calls);
}

TEST_F(EventManagerTests, AListenerThatDestroysTheSenderEndsTheInvocation)
{
    // A separate object is needed here, because TearDown deletes m_Object and the callback
    // destroys the object it is called for.
    Object* object = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    Object::AddEvent(object, Record, (void*)1);
    Object::AddEvent(object, DestroySender, (void*)2);
    Object::InvokeEvent(object, 0);
    // The destruction event reaches both; the older listener hears nothing of event 0.
    EXPECT_EQ((std::vector<Call>{{2, 0}, {2, 2}, {1, 2}}), s_Calls);
}

TEST(EventPoolTests, EntriesComeFromPooledBubbles)
{
    static_assert(sizeof(EventEntry) == 24, "three pointers on this host");
    const MemoryPool& pool = GetEventManager().GetPool();
    EXPECT_EQ(24u, pool.GetBlockSize());
    EXPECT_EQ(4096u, pool.GetBubbleSize());
    // 4096 / 24 is 170 with 16 bytes left over, so a bubble holds 170 whole blocks.
    EXPECT_EQ(170u, pool.GetBlocksPerBubble());
}
