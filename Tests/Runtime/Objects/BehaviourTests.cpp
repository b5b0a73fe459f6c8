/*
 * Checks when a behaviour joins and leaves the manager's update lists, and that a pass survives
 * changes made while it runs. The test behaviour records its updates, its list changes and the
 * registration flag it sees at each change; the fixture makes such behaviours, runs a pass and
 * returns the names that were updated as one string. Later tests tie registration to a game
 * object's activity and follow the enabled flag through serialization.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"

namespace
{
std::vector<std::string> s_Calls;
// Names of behaviours whose RemoveFromManager ran; survives the behaviour.
std::vector<std::string> s_Removed;

// Joins the update list under its own execution order and records what it
// sees of its registration flag.
class ListedBehaviour : public Behaviour
{
public:
    explicit ListedBehaviour(MemoryLabel label) : Behaviour(label), m_Node(this) {}
    ~ListedBehaviour() override {}

    void Update() override
    {
        // Recorded before the callback, so a behaviour that unlists itself in its own update still
        // counts as run.
        s_Calls.push_back(name);
        if (onUpdate)
            onUpdate();
    }
    void AddToManager() override
    {
        // Taken first, to show the flag as it stands before any list changes. The onAdd hook runs
        // last, when the node is already in a list and can be taken out again.
        seenOnAdd.push_back(IsAddedToManager());
        GetBehaviourManager().AddBehaviour(m_Node, executionOrder);
        if (onAdd)
            onAdd();
    }
    void RemoveFromManager() override
    {
        seenOnRemove.push_back(IsAddedToManager());
        m_Node.RemoveFromList();
        ++removals;
        s_Removed.push_back(name);
    }
    bool IsListed() const { return m_Node.IsInList(); }

    std::string name;
    int executionOrder = 0;
    std::function<void()> onUpdate;
    std::function<void()> onAdd;
    std::vector<bool> seenOnAdd;
    std::vector<bool> seenOnRemove;
    int removals = 0;

private:
    BehaviourListNode m_Node;
};

class BehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_Removed.clear();
    }
    void TearDown() override
    {
        // Tests free some behaviours themselves: only IDs still in the map are deleted.
        for (int32_t instanceID : made)
        {
            if (Object* behaviour = Object::IDToPointer(instanceID))
                DeleteObject(behaviour);
        }
    }

    ListedBehaviour* Make(const char* name, int order = 0, bool listed = true)
    {
        ListedBehaviour* behaviour = static_cast<ListedBehaviour*>(ProduceObject<ListedBehaviour>(kMemBaseObject,
            kCreateObjectDefault));
        EXPECT_NE(nullptr, AllocateInstanceID(behaviour));
        behaviour->name = name;
        // Must be set before UpdateEnabledState, because AddToManager reads it to choose the place
        // in the update order.
        behaviour->executionOrder = order;
        made.push_back(behaviour->GetInstanceID());
        if (listed)
            behaviour->UpdateEnabledState(true);
        return behaviour;
    }
    // Runs one update pass and joins the recorded names with spaces; an empty string means that
    // nothing ran.
    std::string Pass()
    {
        s_Calls.clear();
        GetBehaviourManager().Update();
        std::string text;
        for (const std::string& call : s_Calls)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }

    std::vector<int32_t> made;
};
}

TEST_F(BehaviourTest, BucketsRunInAscendingExecutionOrder)
{
    Make("ten", 10);
    Make("minusFive", -5);
    Make("zero", 0);
    Make("zeroToo", 0);
    // Equal orders keep the sequence of registration, and the second pass shows that running
    // leaves the lists as they were.
    EXPECT_EQ("minusFive zero zeroToo ten", Pass());
    EXPECT_EQ("minusFive zero zeroToo ten", Pass());
}

TEST_F(BehaviourTest, BehaviourAddedDuringAPassWaitsForTheNext)
{
    ListedBehaviour* a = Make("a");
    ListedBehaviour* b = Make("b", 0, false);
    ListedBehaviour* high = Make("high", 50, false);
    // b joins the order-0 bucket that is being run, while high needs order 50, which the pass has
    // not yet reached. Both would run at once if the pass followed the live lists.
    a->onUpdate = [b, high] {
        b->UpdateEnabledState(true);
        high->UpdateEnabledState(true);
    };
    EXPECT_EQ("a", Pass()) << "neither the same bucket nor a new later one runs the addition";
    a->onUpdate = nullptr;
    EXPECT_EQ("a b high", Pass());
}

TEST_F(BehaviourTest, RemovalsDuringAPass)
{
    ListedBehaviour* a = Make("a");
    ListedBehaviour* self = Make("self");
    ListedBehaviour* b = Make("b");
    Make("c");
    // a removes b, which is still ahead in the same bucket, and self removes itself while it runs.
    // That c still follows shows that the pass loses its place in neither case.
    a->onUpdate = [b] { b->UpdateEnabledState(false); };
    self->onUpdate = [self] { self->UpdateEnabledState(false); };
    EXPECT_EQ("a self c", Pass());
    EXPECT_FALSE(self->IsListed());
    a->onUpdate = nullptr;
    EXPECT_EQ("a c", Pass());
}

TEST_F(BehaviourTest, AnEmptyManagerPassDoesNothing)
{
    LateBehaviourManager& late = GetLateBehaviourManager();
    size_t buckets = late.GetBucketCount();
    late.Update();
    GetUpdateManager().Update();
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(buckets, late.GetBucketCount());
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(BehaviourTest, RegistrationFollowsEnabledAndActiveWithTheFlagSetFirst)
{
    ListedBehaviour* behaviour = Make("b", 0, false);
    behaviour->UpdateEnabledState(false);
    EXPECT_TRUE(behaviour->seenOnAdd.empty());
    EXPECT_TRUE(behaviour->seenOnRemove.empty());

    behaviour->UpdateEnabledState(true);
    // The repeated call must do nothing: seenOnAdd holds a single entry, and it is true because
    // the flag is set before AddToManager runs.
    behaviour->UpdateEnabledState(true);
    EXPECT_EQ(std::vector<bool>{true}, behaviour->seenOnAdd);
    EXPECT_TRUE(behaviour->IsListed());

    behaviour->UpdateEnabledState(false);
    EXPECT_EQ(std::vector<bool>{false}, behaviour->seenOnRemove);
    EXPECT_FALSE(behaviour->IsListed());

    // Leaving the lists from inside AddToManager sees the flag already set and
    // leaves it consistent.
    behaviour->onAdd = [behaviour] { behaviour->Deactivate(0); };
    behaviour->UpdateEnabledState(true);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_FALSE(behaviour->IsListed());
    // One removal comes from the disabling above, the other from the Deactivate inside onAdd.
    EXPECT_EQ(2, behaviour->removals);
}

TEST_F(BehaviourTest, ABehaviourFreedWhileListedLeavesItsLists)
{
    ListedBehaviour* a = Make("a");
    ListedBehaviour* doomed = Make("doomed");
    Make("c");
    // Unloading a persistent object frees it without deactivating it first.
    UnloadPersistentObject(doomed->GetInstanceID());
    // The record comes from the override in ListedBehaviour, which a virtual call from a base
    // destructor would no longer reach. The removal therefore has to happen before destruction
    // begins.
    EXPECT_EQ(std::vector<std::string>{"doomed"}, s_Removed);
    EXPECT_EQ("a c", Pass());

    ListedBehaviour* selfDestroying = Make("selfDestroying");
    // The deletion is done by a, not by the behaviour itself. It was listed last, so it vanishes
    // while the pass still has it ahead.
    a->onUpdate = [selfDestroying] { DeleteObject(selfDestroying); };
    EXPECT_EQ("a c", Pass());
    EXPECT_EQ((std::vector<std::string>{"doomed", "selfDestroying"}), s_Removed);
    // The callback holds a pointer to the deleted behaviour and must not run again.
    a->onUpdate = nullptr;
    EXPECT_EQ("a c", Pass());
}

TEST_F(BehaviourTest, EnabledStateFollowsTheGameObject)
{
    GameObject* gameObject = static_cast<GameObject*>(
        CreateObjectFromClassID(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, gameObject);
    Object* transform = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    gameObject->AddComponentAndAwake(static_cast<Component*>(transform));
    ListedBehaviour* behaviour = Make("b", 0, false);
    gameObject->AddComponentAndAwake(behaviour);
    EXPECT_FALSE(behaviour->IsAddedToManager()) << "the game object is inactive";

    // While inactive only the flag changes, and re-setting the current state calls nothing.
    behaviour->SetEnabled(false);
    EXPECT_FALSE(behaviour->GetEnabled());
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->seenOnAdd.empty());
    EXPECT_TRUE(behaviour->seenOnRemove.empty());

    gameObject->Activate();
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ("b", Pass());
    behaviour->SetEnabled(true);
    EXPECT_EQ(1u, behaviour->seenOnAdd.size());

    behaviour->SetEnabled(false);
    EXPECT_EQ("", Pass());
    behaviour->SetEnabled(true);
    EXPECT_EQ("b", Pass());

    gameObject->Deactivate(0);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ("", Pass());
    // One removal came from SetEnabled(false) and one from deactivating the game object, which
    // leaves the enabled flag alone.
    EXPECT_EQ(2u, behaviour->seenOnRemove.size());
    // Destroying the game object destroys its components.
    const int32_t transformID = transform->GetInstanceID();
    DestroyObjectImmediate(gameObject, false);
    EXPECT_EQ(nullptr, Object::IDToPointer(transformID));
}

TEST_F(BehaviourTest, EnabledStreamsAsAnAlignedByteKeptAsRead)
{
    ListedBehaviour* behaviour = Make("b", 0, false);
    auto write = [behaviour] {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter sink(buffer);
        StreamedWriter writer(0);
        writer.GetCachedWriter().InitWrite(sink);
        behaviour->VirtualRedirectTransfer(writer);
        // The writer works through a cache, so the buffer is complete only after this call.
        writer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    };
    std::vector<uint8_t> bytes = write();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes({1, 0, 0, 0}), std::vector<uint8_t>(bytes.end() - 4, bytes.end()));

    // The flag is the first of the last four bytes, followed by three of padding. 2 must read as
    // enabled and be written as 2 again, which would fail if the flag were reduced to 0 or 1 on
    // the way in.
    bytes[bytes.size() - 4] = 2;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    behaviour->VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_EQ(bytes, write()) << "the byte is kept as read";
}
