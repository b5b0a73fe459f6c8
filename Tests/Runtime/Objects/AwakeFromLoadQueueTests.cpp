/*
 * Drives the load queue with recording objects that add to a shared event list when they are
 * checked or awakened, then compares that list with the expected order. Items are sorted into
 * buckets by class as they are added; an awake goes through the buckets from 0 up and orders the
 * items inside each by ID, or by execution order for scripts. Some hooks destroy objects in the
 * middle of an awake, to show that later items are looked up before use. The fixture clears the
 * events before each test and frees what is left after it.
 */
#include <gtest/gtest.h>

#include "Runtime/Animator/AnimatorClasses.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"

// Initialised before main runs, so the environment is registered by the time the tests start.
// GoogleTest owns it and deletes it.
testing::Environment* const s_SceneStartup = testing::AddGlobalTestEnvironment(new SceneStartup());

namespace
{
class AwakeFromLoadQueueTests : public testing::Test
{
protected:
    void SetUp() override { ProbeEvents().clear(); }
    void TearDown() override
    {
        // A hook may already have destroyed the object, so the stored pointer may dangle. It is
        // only compared with what the map holds under the ID, and used only if they match.
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (Object::IDToPointer(m_IDs[i]) == m_Objects[i])
                DeleteObject(m_Objects[i]);
    }
    // Reads the ID at once, so an object needs its ID before it is tracked.
    template<class T>
    Recording<T>* Track(Recording<T>* object)
    {
        m_Objects.push_back(object);
        m_IDs.push_back(object->GetInstanceID());
        return object;
    }
    std::vector<Object*> m_Objects;
    std::vector<int32_t> m_IDs;
};
}

TEST_F(AwakeFromLoadQueueTests, BucketsFollowTheTableInOrder)
{
    // 1000 and even -3 get bucket 2, which they share with 28, 21 and 53, so the lookup must cope
    // with numbers outside the range of real classes.
    const struct { int classID; int bucket; } cases[] = {
        {95, 8}, {114, 9}, {156, 1}, {50, 5}, {54, 5}, {1, 7}, {223, 3}, {224, 4}, {4, 7}, {2, 7}, {65, 7}, {20, 7},
        {5, 0}, {78, 0}, {28, 2}, {21, 2}, {53, 2}, {1000, 2}, {-3, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bucket, AwakeFromLoadQueue::GetBucket(c.classID)) << c.classID;
}

TEST_F(AwakeFromLoadQueueTests, ALoadAwakensInBucketOrder)
{
    AwakeFromLoadQueue queue(kMemDynamicArray);
    queue.Reserve(8);
    // Added in the reverse of the order they must wake in.
    auto* script = Track(NewRecording<MonoBehaviour>("script"));
    auto* animator = Track(NewRecording<Animator>("animator"));
    auto* transform = Track(NewRecording<Transform>("transform"));
    auto* gameObject = Track(NewRecording<GameObject>("gameObject"));
    auto* rigidbody = Track(NewRecording<Rigidbody>("rigidbody"));
    auto* rect = Track(NewRecording<RectTransform>("rect"));
    auto* texture = Track(NewRecording<Texture2D>("texture"));
    auto* manager = Track(NewRecording<TimeManager>("manager"));
    for (Object* object : std::vector<Object*>{script, animator, transform, gameObject, rigidbody, rect, texture, manager})
        queue.Add(*object);
    // Buckets 1, 3 and 6 stay empty, 7 holds both the transform and the game object, and the
    // others checked hold one object each. Bucket 0 is not counted here; the manager waking first
    // covers it.
    for (int bucket = 1; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        EXPECT_EQ(bucket == 1 || bucket == 3 || bucket == 6 ? 0u : bucket == 7 ? 2u : 1u, queue.GetItemCount(bucket));
    // The 3 in the expected records is the awake mode. A simple awake gives the same number as
    // kDidLoadFromDisk does in a later test, while kActivateAwakeFromLoad gives 8.
    queue.AwakeFromLoadSimple();
    // The game object's ID is below the transform's: IDs run downward.
    EXPECT_EQ((std::vector<std::string>{"manager:Awake3", "texture:Awake3", "rect:Awake3", "rigidbody:Awake3",
                  "gameObject:Awake3", "transform:Awake3", "animator:Awake3", "script:Awake3"}),
        ProbeEvents());
}

TEST_F(AwakeFromLoadQueueTests, ScriptsRunByExecutionOrderWithLargerIDsFirstOnTies)
{
    FakeScriptingSeam seam;
    AwakeFromLoadQueue queue(kMemDynamicArray);
    auto* late = Track(NewRecording<MonoBehaviour>("late"));
    auto* early = Track(NewRecording<MonoBehaviour>("early"));
    auto* tieLow = Track(NewRecording<MonoBehaviour>("tieLow"));
    auto* tieHigh = Track(NewRecording<MonoBehaviour>("tieHigh"));
    auto* none = Track(NewRecording<MonoBehaviour>("none"));
    seam.executionOrders[late->GetInstanceID()] = 0;
    seam.executionOrders[early->GetInstanceID()] = -100;
    seam.executionOrders[tieLow->GetInstanceID()] = 5;
    seam.executionOrders[tieHigh->GetInstanceID()] = 5;
    // Run-time IDs count down: tieLow has the larger ID.
    ASSERT_GT(tieLow->GetInstanceID(), tieHigh->GetInstanceID());
    for (Object* object : std::vector<Object*>{late, early, tieLow, tieHigh, none})
        queue.Add(*object);
    queue.AwakeFromLoad(kActivateAwakeFromLoad, true);
    // Checks of the bucket first, then its awakes; "none" has no order (0),
    // and its ID is the smallest of the order-0 pair.
    const std::vector<std::string> awakes = Filter(ProbeEvents(), "Awake");
    // Sorted by order: -100, then the two at 0, then the two at 5. Ties go to the larger ID, the
    // reverse of the other buckets, so of two equal scripts the one made first wakes first.
    EXPECT_EQ((std::vector<std::string>{"early:Awake8", "late:Awake8", "none:Awake8", "tieLow:Awake8", "tieHigh:Awake8"}), awakes);
    EXPECT_EQ(5u, Filter(ProbeEvents(), "Check").size());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NE(std::string::npos, ProbeEvents()[i].find("Check")) << i;
    // One order lookup per item, not one per comparison.
    EXPECT_EQ(5, seam.executionOrderQueries);
}

TEST_F(AwakeFromLoadQueueTests, AnObjectDestroyedByAnEarlierHookIsSkippedAndNotLoaded)
{
    static Object* s_Victim = nullptr;
    static int s_Loads = 0;
    // The hooks capture nothing and so need statics, which keep their values if the test is
    // repeated in the same process.
    s_Loads = 0;
    auto* killer = Track(NewRecording<TimeManager>("killer"));
    // A file object (positive ID): a lookup that loads would ask for it again.
    Recording<Texture2D>* victim = new (KEMRA_MALLOC(kMemBaseObject, sizeof(Recording<Texture2D>))) Recording<Texture2D>(kMemBaseObject);
    victim->tag = "victim";
    victim->SetInstanceID(1000);
    Object::RegisterInstanceIDLocked(victim);
    Track(victim);
    s_Victim = victim;
    // The killer's bucket comes before the victim's, so it wakes first although it is added last.
    // The victim's item then points to freed memory, and only a lookup by ID can tell.
    killer->onAwake = [](Recording<TimeManager>&) { DeleteObject(s_Victim); };
    // Only the loader is replaced in this copy. It counts its calls and yields nothing, so an
    // attempt to load the destroyed object again would show in s_Loads.
    PersistentManagerHooks hooks = GetPersistentManagerHooks();
    hooks.loadObject = [](int32_t) -> Object* { ++s_Loads; return nullptr; };
    SetPersistentManagerHooks(&hooks);
    AwakeFromLoadQueue queue(kMemDynamicArray);
    queue.Add(*victim);
    queue.Add(*killer);
    queue.AwakeFromLoad(kDidLoadFromDisk, false);
    SetPersistentManagerHooks(nullptr);
    EXPECT_EQ((std::vector<std::string>{"killer:Awake3"}), ProbeEvents());
    EXPECT_EQ(0, s_Loads);
}

TEST_F(AwakeFromLoadQueueTests, RegisterObjectsEntersTheMap)
{
    Recording<Texture2D>* texture = new (KEMRA_MALLOC(kMemBaseObject, sizeof(Recording<Texture2D>))) Recording<Texture2D>(kMemBaseObject);
    texture->tag = "texture";
    texture->SetInstanceID(AllocateInstanceIDNoLock());
    Track(texture);
    m_IDs.back() = texture->GetInstanceID();
    // Having an ID does not make an object findable: the lookup fails here and succeeds only after
    // RegisterObjects.
    EXPECT_EQ(nullptr, Object::IDToPointer(texture->GetInstanceID()));
    AwakeFromLoadQueue queue(kMemDynamicArray);
    queue.Add(*texture);
    queue.RegisterObjects();
    EXPECT_EQ(texture, Object::IDToPointer(texture->GetInstanceID()));
    queue.AwakeFromLoadSimple();
    EXPECT_EQ((std::vector<std::string>{"texture:Awake3"}), ProbeEvents());
}

// The registered objects are awakened as they are only until a hook destroys
// one: from then on each is looked up again, and the destroyed one is skipped.
TEST_F(AwakeFromLoadQueueTests, ARegisteredObjectDestroyedByAnEarlierSimpleAwakeIsSkipped)
{
    static Object* s_Victim = nullptr;
    // Gives the object an ID but leaves it out of the map, since entering it there is the queue's
    // part in this test.
    auto make = [this](auto* object, const char* tag) {
        object->tag = tag;
        object->SetInstanceID(AllocateInstanceIDNoLock());
        Track(object);
        m_IDs.back() = object->GetInstanceID();
        return object;
    };
    // One class, so one bucket, woken by ascending ID; run-time IDs go down,
    // so the killer, made last, wakes first.
    auto* survivor = make(new (KEMRA_MALLOC(kMemBaseObject, sizeof(Recording<Texture2D>)))
                              Recording<Texture2D>(kMemBaseObject), "survivor");
    auto* victim = make(new (KEMRA_MALLOC(kMemBaseObject, sizeof(Recording<Texture2D>)))
                            Recording<Texture2D>(kMemBaseObject), "victim");
    auto* killer = make(new (KEMRA_MALLOC(kMemBaseObject, sizeof(Recording<Texture2D>)))
                            Recording<Texture2D>(kMemBaseObject), "killer");
    s_Victim = victim;
    // Wake order by ID is killer, victim, survivor. The victim goes before its turn, and the
    // survivor's record shows that the awake carries on past the gap.
    killer->onAwake = [](Recording<Texture2D>&) { DeleteObject(s_Victim); };
    AwakeFromLoadQueue queue(kMemDynamicArray);
    queue.Add(*victim);
    queue.Add(*survivor);
    queue.Add(*killer);
    queue.RegisterObjects();
    queue.AwakeFromLoadSimple();
    EXPECT_EQ((std::vector<std::string>{"killer:Awake3", "survivor:Awake3"}), ProbeEvents());
}

TEST_F(AwakeFromLoadQueueTests, ABucketWakesByAscendingIDWhateverOrderItArrivedIn)
{
    // Made in this order, so t0 has the highest ID and t5 the lowest.
    const char* const tags[] = {"t0", "t1", "t2", "t3", "t4", "t5"};
    std::vector<Object*> textures;
    for (const char* tag : tags)
        textures.push_back(Track(NewRecording<Texture2D>(tag)));
    const std::vector<std::string> ascending = {"t5:Awake3", "t4:Awake3", "t3:Awake3", "t2:Awake3", "t1:Awake3", "t0:Awake3"};
    // Indices into `textures`, in the order they are added.
    const struct
    {
        const char* name;
        // Index 5 has the lowest ID, so 5 to 0 is already sorted. In the wrapped case 2, 1, 0
        // ascends and then drops to 5, 4, 3, so swapping the two halves would sort it. In the
        // overlapping case both halves ascend too, but their IDs interleave and a swap is not
        // enough.
        std::vector<int> order;
    } cases[] = {
        {"ascending", {5, 4, 3, 2, 1, 0}},
        {"one run wrapped around", {2, 1, 0, 5, 4, 3}},
        {"two runs that overlap", {4, 2, 0, 5, 3, 1}},
        {"descending", {0, 1, 2, 3, 4, 5}},
        {"shuffled", {3, 0, 5, 1, 4, 2}},
    };
    for (const auto& c : cases)
    {
        ProbeEvents().clear();
        // The same textures are awakened again in each case; only the queue and the events start
        // afresh.
        AwakeFromLoadQueue queue(kMemDynamicArray);
        for (int index : c.order)
            queue.Add(*textures[(size_t)index]);
        queue.AwakeFromLoadSimple();
        EXPECT_EQ(ascending, ProbeEvents()) << c.name;
    }
}

TEST_F(AwakeFromLoadQueueTests, RegisteringABulkLoadEndsWithTheBucketsOneByOneInsertsReach)
{
    // After many erases the next insertion shrinks the map; a bulk load then
    // grows it once. Both ways must end at the same size from the same state.
    auto make = [](size_t count) {
        // Every batch starts at ID 4000002 and steps by 2, so one batch must be destroyed before
        // the next is made. Registering the objects is left to the caller, as that is what the
        // test compares.
        std::vector<Object*> objects;
        for (size_t i = 0; i < count; ++i)
            objects.push_back(CreateObjectFromClassID(TextAsset::kClassID, (int32_t)(4000002 + 2 * i), kMemBaseObject,
                kCreateObjectFromNonMainThread));
        return objects;
    };
    auto destroy = [](const std::vector<Object*>& objects) {
        Object::LockRegistry();
        for (Object* object : objects)
            Object::DestroyAndFree(object);
        Object::UnlockRegistry();
    };
    auto oneByOne = [&](size_t count) {
        std::vector<Object*> objects = make(count);
        for (Object* object : objects)
            Object::RegisterInstanceIDLocked(object);
        // Read while the objects are still in the map, before the erases.
        const size_t buckets = Object::GetInstanceIDMapBucketCount();
        destroy(objects);
        return buckets;
    };
    const size_t before = Object::GetLoadedObjectCount();
    const size_t large = oneByOne(40000);
    const size_t expected = oneByOne(3000);
    // The large round is repeated to bring the map back to where it was before the 3000 single
    // inserts: grown, with 40000 erases behind it. Otherwise the bulk load would start from a
    // smaller map and the comparison would prove nothing.
    ASSERT_EQ(large, oneByOne(40000));
    ASSERT_LT(expected, large);

    std::vector<Object*> objects = make(3000);
    AwakeFromLoadQueue queue(kMemDynamicArray);
    queue.Reserve(objects.size());
    for (Object* object : objects)
        queue.Add(*object);
    queue.RegisterObjects();
    EXPECT_EQ(expected, Object::GetInstanceIDMapBucketCount());
    EXPECT_EQ(before + objects.size(), Object::GetLoadedObjectCount());
    for (Object* object : objects)
        EXPECT_EQ(object, Object::IDToPointer(object->GetInstanceID()));
    destroy(objects);

    // An empty queue leaves the map as it is, even with erases pending.
    AwakeFromLoadQueue empty(kMemDynamicArray);
    const size_t kept = Object::GetInstanceIDMapBucketCount();
    empty.RegisterObjects();
    EXPECT_EQ(kept, Object::GetInstanceIDMapBucketCount());
}

TEST_F(AwakeFromLoadQueueTests, AReservedQueueKeepsEveryItemInItsBucketInOrder)
{
    // Items are borrowed and never read here: one object stands for all.
    auto* texture = Track(NewRecording<Texture2D>("texture"));
    const int classes[] = {28, 4, 224, 114, 5};
    // Each round adds 199 items, so 0, 6 and 50 announce too few and 400 more than enough.
    for (size_t reserved : {size_t(0), size_t(6), size_t(50), size_t(400)})
    {
        AwakeFromLoadQueue queue(kMemDynamicArray);
        std::vector<std::vector<int32_t>> expected(AwakeFromLoadQueue::kBucketCount);
        // One item before the reservation, then runs of one class each, past
        // what was announced and past the queue's own items.
        queue.Add(*texture, 1, 4);
        expected[7].push_back(1);
        queue.Reserve(reserved);
        for (int32_t id = 2; id < 200; ++id)
        {
            // Class changes every seven IDs: 7 to 13 get class 4 and go to bucket 7, 14 to 20 get
            // class 224 and go to bucket 4. From 35 on class 28 comes round again, so a bucket
            // must carry on where it stopped.
            const int classID = classes[(id / 7) % 5];
            queue.Add(*texture, id, classID);
            expected[(size_t)AwakeFromLoadQueue::GetBucket(classID)].push_back(id);
        }
        for (int b = 0; b < AwakeFromLoadQueue::kBucketCount; ++b)
        {
            ASSERT_EQ(expected[(size_t)b].size(), queue.GetItemCount(b)) << reserved << " " << b;
            for (size_t i = 0; i < expected[(size_t)b].size(); ++i)
            {
                const AwakeFromLoadQueue::Item& item = queue.GetItem(b, i);
                EXPECT_EQ(expected[(size_t)b][i], item.instanceID) << reserved << " " << b;
                EXPECT_EQ(texture, item.object);
                EXPECT_EQ(0, item.executionOrder);
            }
        }
        queue.Clear();
        for (int b = 0; b < AwakeFromLoadQueue::kBucketCount; ++b)
            EXPECT_EQ(0u, queue.GetItemCount(b));
    }
}
