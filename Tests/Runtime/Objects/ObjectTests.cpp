/*
 * Tests the life of an object: creation by class ID, entry into the map from instance IDs to
 * objects, lookup through PPtr, search by class, and destruction. Run-time objects take even
 * negative IDs counting down, persistent ones have positive IDs, and an absent positive ID is
 * passed to the persistent manager to load. The fixture hooks in a fake manager that records these
 * requests. The map, the ID counter and the insertion counts are global, so tests compare against
 * values read beforehand and delete what they create. Some calls need the registry lock to be held
 * by the caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A stand-in persistent manager: counts what it is asked and can hand out one object.
struct FakePersistentManager
{
    // The hooks are plain functions without a context argument, so the fake keeps its state in
    // statics, and SetUp resets what the tests count.
    static inline int loads = 0;
    static inline int32_t lastLoaded = 0;
    static inline Object* answer = nullptr;
    static inline std::vector<std::pair<int32_t, int>> unpersisted;

    // A null answer plays the part of an ID that no file holds.
    static Object* Load(int32_t id)
    {
        ++loads;
        lastLoaded = id;
        return answer;
    }
    // Keeps the calls in order together with their second argument, which tells deleting from
    // unloading.
    static void MakeUnpersistent(int32_t id, int record) { unpersisted.emplace_back(id, record); }
};

class ObjectTests : public testing::Test
{
protected:
    void SetUp() override
    {
        FakePersistentManager::loads = 0;
        FakePersistentManager::answer = nullptr;
        FakePersistentManager::unpersisted.clear();
        PersistentManagerHooks hooks = {};
        hooks.loadObject = FakePersistentManager::Load;
        hooks.makeObjectUnpersistent = FakePersistentManager::MakeUnpersistent;
        SetPersistentManagerHooks(&hooks);
    }
    void TearDown() override
    {
        // Removes the fake so that later tests do not reach it.
        SetPersistentManagerHooks(nullptr);
    }
};

// Watches its own clean-up.
class ProbeObject : public Transform
{
public:
    explicit ProbeObject(MemoryLabel label) : Transform(label) {}
    // Notes what the object can still see during its own clean-up: it should have left the map but
    // still know its ID. The lookup uses seenID, which the test sets beforehand.
    void MainThreadCleanup() override
    {
        cleanupCalls++;
        inMapAtCleanup = Object::IDToPointer(seenID) == this;
        idAtCleanup = GetInstanceID();
    }
    static inline int cleanupCalls = 0;
    // Starts as true, the failing value, so a clean-up that never ran cannot pass for a correct
    // one.
    static inline bool inMapAtCleanup = true;
    static inline int32_t idAtCleanup = 0;
    static inline int32_t seenID = 0;
};

// A probe has no class ID in the factory, so it is built by hand: memory from the same label the
// constructor is given, then an ID from AllocateInstanceID.
ProbeObject* NewProbe()
{
    ProbeObject* probe = new (KEMRA_MALLOC(kMemBaseObject, sizeof(ProbeObject))) ProbeObject(kMemBaseObject);
    return static_cast<ProbeObject*>(AllocateInstanceID(probe));
}
}

TEST(InstanceIDHashTests, KnownAnswers)
{
    // Pins the hash to exact values, with zero and a negative key among them, so that a change in
    // the mixing or in the treatment of the sign shows up.
    const struct { int32_t key; uint32_t hash; } cases[] = {
        {0, 0x6b4ed927u}, {1, 0xb48681b6u}, {-12, 0x8a5e3b9bu}, {10002, 0x3ebe7d8bu}};
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, InstanceIDHashFunctor()(c.key)) << c.key;
}

TEST_F(ObjectTests, CreatedObjectIsFoundByItsNewNegativeID)
{
    int32_t counter = GetRuntimeInstanceIDCounter();
    Object* object = CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    // IDs go down in steps of two. With the counter at -10 the new object would get -12.
    EXPECT_EQ(counter - 2, object->GetInstanceID());
    EXPECT_EQ(1, object->GetClassIDFromFlags());
    EXPECT_STREQ("GameObject", object->GetClassName());
    EXPECT_EQ(object, PPtr<Object>(object).Dereference());
    EXPECT_EQ(object, PPtr<GameObject>(static_cast<GameObject*>(object)).Dereference());
    // Both lookups were answered from the map, without asking for a load.
    EXPECT_EQ(0, FakePersistentManager::loads);
    int32_t id = object->GetInstanceID();
    DeleteObject(object);
    // After deletion the ID resolves to null, and since it is negative no load is attempted.
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(id).Dereference());
    EXPECT_EQ(0, FakePersistentManager::loads);
}

TEST_F(ObjectTests, AbstractAndUnknownClassesCreateNothingAndKeepTheCounter)
{
    int32_t counter = GetRuntimeInstanceIDCounter();
    size_t loaded = Object::GetLoadedObjectCount();
    // A refused class must fail before an ID is drawn and before anything is entered, which the
    // two comparisons after the loop check.
    const int classes[] = {0, 8, 25, 130, 7, 327, 1011, -1};
    for (int classID : classes)
        EXPECT_EQ(nullptr, CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault)) << classID;
    EXPECT_EQ(counter, GetRuntimeInstanceIDCounter());
    EXPECT_EQ(loaded, Object::GetLoadedObjectCount());
}

TEST_F(ObjectTests, MarkerIDsAreRefusedBeforeTheFactoryRuns)
{
    size_t loaded = Object::GetLoadedObjectCount();
    // The map uses -1 and -2 as its own markers, so an object under either would corrupt it. Each
    // creation mode is tried because each enters objects differently.
    for (int32_t id : {-1, -2})
    {
        for (ObjectCreationMode mode : {kCreateObjectDefault, kCreateObjectFromNonMainThread, kCreateObjectDefaultNoLock})
        {
            LogCapture log;
            EXPECT_EQ(nullptr, CreateObjectFromClassID(4, id, kMemBaseObject, mode)) << id;
            EXPECT_TRUE(log.Contains("is reserved")) << id;
        }
    }
    EXPECT_EQ(loaded, Object::GetLoadedObjectCount());
    EXPECT_EQ(nullptr, Object::IDToPointer(-1));
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(-2).Dereference());
}

TEST_F(ObjectTests, CreationStopsAtTheLowestEvenID)
{
    int32_t saved = GetRuntimeInstanceIDCounter();
    // One step above the end: the next ID is INT32_MIN, and another step down would overflow.
    SetRuntimeInstanceIDCounter(INT32_MIN + 2);
    Object* last = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(INT32_MIN, last->GetInstanceID());
    {
        LogCapture log;
        EXPECT_EQ(nullptr, CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault));
        // The lower-level call reports the same exhaustion with 0, the null ID.
        EXPECT_EQ(0, AllocateInstanceIDNoLock());
        EXPECT_TRUE(log.Contains("No run-time instance IDs are left"));
    }
    // The failed attempts did not move the counter.
    EXPECT_EQ(INT32_MIN, GetRuntimeInstanceIDCounter());
    DeleteObject(last);
    // Later tests need IDs again, so the counter goes back.
    SetRuntimeInstanceIDCounter(saved);
}

TEST_F(ObjectTests, GivenIDsAreEnteredByMode)
{
    Object* mode0 = CreateObjectFromClassID(4, 20002, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, mode0);
    EXPECT_EQ(mode0, Object::IDToPointer(20002));

    // This mode leaves the object out of the map, though its class bits are written;
    // RegisterInstanceIDLocked enters it afterwards.
    Object* mode1 = CreateObjectFromClassID(4, 20004, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, mode1);
    EXPECT_EQ(4, mode1->GetClassIDFromFlags());
    EXPECT_EQ(nullptr, Object::IDToPointer(20004));
    Object::RegisterInstanceIDLocked(mode1);
    EXPECT_EQ(mode1, Object::IDToPointer(20004));

    // The no-lock mode enters the object in the map without locking, so the caller holds the lock
    // around it.
    Object::LockRegistry();
    EXPECT_EQ(1, Object::RegistryLockDepth());
    Object* mode2 = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    Object::UnlockRegistry();
    EXPECT_EQ(0, Object::RegistryLockDepth());
    ASSERT_NE(nullptr, mode2);
    EXPECT_EQ(mode2, Object::IDToPointer(mode2->GetInstanceID()));

    // A second object under a taken ID is not reachable by it.
    Object* duplicate = CreateObjectFromClassID(4, 20002, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(mode0, Object::IDToPointer(20002));
    // The duplicate never entered the map, so its memory is released directly; the entry for 20002
    // belongs to mode0.
    Object::DestroyMemory(duplicate);

    for (Object* object : {mode0, mode1, mode2})
        DeleteObject(object);
}

// Only objects entering the map under a persistent (positive) ID move the
// persistent count; a run-time object, a refused duplicate and a
// destruction leave it.
TEST_F(ObjectTests, ThePersistentInsertionCountMovesOnlyForPositiveIDsEnteringTheMap)
{
    // The count covers the whole process, so the test compares differences from here.
    const uint32_t before = GetPersistentMapInsertionCount();
    Object* runtime = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, runtime);
    EXPECT_EQ(before, GetPersistentMapInsertionCount());

    Object* persistent = CreateObjectFromClassID(4, 20102, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, persistent);
    EXPECT_EQ(before + 1, GetPersistentMapInsertionCount());

    Object* unregistered = CreateObjectFromClassID(4, 20104, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, unregistered);
    EXPECT_EQ(before + 1, GetPersistentMapInsertionCount());
    // The count moves on registration, not on creation.
    Object::RegisterInstanceIDLocked(unregistered);
    EXPECT_EQ(before + 2, GetPersistentMapInsertionCount());

    Object* duplicate = CreateObjectFromClassID(4, 20102, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(before + 2, GetPersistentMapInsertionCount());
    Object::DestroyMemory(duplicate);

    for (Object* object : {runtime, persistent, unregistered})
        DeleteObject(object);
    // Destruction does not lower it: this counts insertions, not objects present.
    EXPECT_EQ(before + 2, GetPersistentMapInsertionCount());
}

// A batch ends as one SetClassIDAndRegister per object would: each object
// under its ID with its class bits set, a taken ID (in the map before or
// earlier in the batch) keeping its first object and counting nothing, a
// marker ID refused with an error, and the counts moved by what entered.
TEST_F(ObjectTests, ABatchRegistersAsOneByOneDoes)
{
    // Nothing else holds a RectTransform: its count shows whether a refused
    // duplicate was counted.
    ASSERT_FALSE(AnyMappedObjectOfClass(224));
    Object* taken = CreateObjectFromClassID(4, 20302, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, taken);
    // Makes objects that are not in the map and clears their class bits, so that the batch has to
    // do both jobs.
    auto make = [](int classID, int32_t id) {
        Object* object = CreateObjectFromClassID(classID, id, kMemBaseObject, kCreateObjectFromNonMainThread);
        EXPECT_NE(nullptr, object) << id;
        object->SetClassIDBits(0);
        return object;
    };
    Object* first = make(4, 20304);
    Object* rect = make(224, 20306);
    // A RectTransform under an ID held by a plain Transform: counting it by mistake would show in
    // the count for class 224.
    Object* duplicateOfTaken = make(224, 20302);
    Object* runtime = make(224, -700002);
    Object* repeated = make(4, 20304);
    // Creation refuses marker IDs, so the object starts with an ordinary one and is renamed.
    Object* marker = make(4, 20308);
    marker->SetInstanceID(-2);
    Object* last = make(4, 20310);
    // Created with its class bits written, as a loader's objects are: the
    // batch registers it under its own class all the same.
    Object* settled = CreateObjectFromClassID(224, 20312, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, settled);
    ASSERT_EQ(224, settled->GetClassIDFromFlags());

    const size_t loaded = Object::GetLoadedObjectCount();
    const uint32_t insertions = GetObjectMapInsertionCount();
    const uint32_t persistent = GetPersistentMapInsertionCount();
    Object* batch[] = {first, rect, duplicateOfTaken, runtime, repeated, marker, last, settled};
    {
        LogCapture log;
        // The batch call does not get the lock from anyone else, so it is taken around it here.
        Object::LockRegistry();
        Object::SetClassIDAndRegisterAll(batch, sizeof(batch) / sizeof(batch[0]));
        Object::UnlockRegistry();
        EXPECT_TRUE(log.Contains("is reserved"));
    }

    // Of eight objects five enter: first, rect, runtime, last and settled. The two duplicates and
    // the marker stay out.
    EXPECT_EQ(loaded + 5, Object::GetLoadedObjectCount());
    EXPECT_EQ(insertions + 5, GetObjectMapInsertionCount());
    // One fewer than above, because runtime has a negative ID.
    EXPECT_EQ(persistent + 4, GetPersistentMapInsertionCount());
    EXPECT_EQ(first, Object::IDToPointer(20304));
    EXPECT_EQ(rect, Object::IDToPointer(20306));
    EXPECT_EQ(taken, Object::IDToPointer(20302));
    EXPECT_EQ(runtime, Object::IDToPointer(-700002));
    EXPECT_EQ(runtime, PPtr<Object>::FromInstanceID(-700002).Dereference());
    EXPECT_EQ(last, Object::IDToPointer(20310));
    EXPECT_EQ(nullptr, Object::IDToPointer(20308));
    EXPECT_EQ(settled, Object::IDToPointer(20312));
    // Covers the refused objects as well: their class bits are written even though they did not
    // enter the map.
    for (Object* object : batch)
        EXPECT_EQ(object->GetClassID(), object->GetClassIDFromFlags()) << object->GetInstanceID();
    EXPECT_TRUE(AnyMappedObjectOfClass(224));

    // These three are not in the map, so they are freed directly and not through DeleteObject.
    for (Object* object : {duplicateOfTaken, repeated, marker})
        Object::DestroyMemory(object);
    for (Object* object : {taken, first, rect, runtime, last, settled})
        DeleteObject(object);
    // False again only if the refused RectTransform was not counted; a stray count would remain
    // after the others had gone.
    EXPECT_FALSE(AnyMappedObjectOfClass(224));
    // The starting count included taken: five were added and six deleted, which leaves one fewer.
    EXPECT_EQ(loaded - 1, Object::GetLoadedObjectCount());
}

TEST_F(ObjectTests, GivenNegativeIDsAreFoundWhereverTheyFall)
{
    // Even IDs deep in the run-time range, odd ones, and ones past the
    // deepest run-time IDs: each is found by its ID, keeps the first object
    // entered under it, and is gone once that object is deleted.
    for (int32_t id : {-600000, -20001, -(1 << 22), -(1 << 22) - 2, INT32_MIN})
    {
        const size_t loaded = Object::GetLoadedObjectCount();
        Object* first = CreateObjectFromClassID(4, id, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, first) << id;
        EXPECT_EQ(first, Object::IDToPointer(id)) << id;
        EXPECT_EQ(first, PPtr<Object>::FromInstanceID(id).Dereference()) << id;
        // The next even ID up must stay empty, so a lookup that lands on a neighbouring slot is
        // caught.
        EXPECT_EQ(nullptr, Object::IDToPointer(id + 2)) << id;

        Object* duplicate = CreateObjectFromClassID(4, id, kMemBaseObject, kCreateObjectDefault);
        EXPECT_EQ(first, Object::IDToPointer(id)) << id;
        Object::DestroyMemory(duplicate);

        DeleteObject(first);
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
        EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(id).Dereference()) << id;
        // The refused duplicate was not counted either, so one deletion brings the count back.
        EXPECT_EQ(loaded, Object::GetLoadedObjectCount()) << id;
    }
    EXPECT_EQ(0, FakePersistentManager::loads);
}

TEST_F(ObjectTests, RunTimeIDsFarApartAreFoundTogether)
{
    // IDs 2^19 apart share whatever cache slot they have; each is still
    // found while the other lives, and after the other is deleted, in
    // either order. Dereferencing hands the slot to the object looked up,
    // so the rounds below pass it back and forth between the three.
    constexpr int32_t kApart = 1 << 19;
    // Looks up the three IDs as 0, 1, 2 and then as 2, 1, 0, so that each takes the shared slot
    // from a different neighbour. Pass -1 as deleted when all three are alive.
    auto expectFound = [](const int32_t* ids, Object* const* objects, int deleted) {
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 3; ++k)
            {
                const int i = round == 0 ? k : 2 - k;
                Object* expected = i == deleted ? nullptr : objects[i];
                EXPECT_EQ(expected, PPtr<Object>::FromInstanceID(ids[i]).Dereference()) << i;
                EXPECT_EQ(expected, Object::IDToPointer(ids[i])) << i;
            }
    };
    for (bool newerFirst : {false, true})
    {
        // Gives -700000, -1224288 and -1748576.
        const int32_t ids[] = {-700000, -700000 - kApart, -700000 - 2 * kApart};
        Object* objects[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            objects[i] = CreateObjectFromClassID(4, ids[i], kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(nullptr, objects[i]);
        }
        expectFound(ids, objects, -1);
        // Deletes either the oldest or the newest of the three, to show that removing one clears
        // neither of the others from view.
        const int deleted = newerFirst ? 2 : 0;
        DeleteObject(objects[deleted]);
        expectFound(ids, objects, deleted);
        for (int i = 0; i < 3; ++i)
            if (i != deleted)
                DeleteObject(objects[i]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(ids[i]).Dereference()) << i;
    }
}

TEST_F(ObjectTests, DereferenceAsksThePersistentManagerOnlyForAbsentPositiveIDs)
{
    // ID 0 is the null reference and is not passed on for loading.
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(0).Dereference());
    // A run-time ID no object holds (the class start-up's own objects take
    // the first few).
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(-99998).Dereference());
    EXPECT_EQ(0, FakePersistentManager::loads);
    // The first absent positive ID, and so the first load; the fake answers null and the result is
    // null too.
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(10002).Dereference());
    EXPECT_EQ(1, FakePersistentManager::loads);
    EXPECT_EQ(10002, FakePersistentManager::lastLoaded);
    // Calling the loader directly makes no difference: a negative ID cannot come from a file.
    EXPECT_EQ(nullptr, LoadObjectByInstanceID(-99998));
    EXPECT_EQ(1, FakePersistentManager::loads);
}

TEST_F(ObjectTests, TypedPointersRefuseObjectsOfAnotherClass)
{
    Object* gameObject = CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault);
    Object* rect = CreateObjectFromClassID(224, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, gameObject);
    ASSERT_NE(nullptr, rect);
    // The object exists, but a GameObject is no Transform. The same ID through PPtr<Object> does
    // find it.
    EXPECT_EQ(nullptr, PPtr<Transform>::FromInstanceID(gameObject->GetInstanceID()).Dereference());
    EXPECT_EQ(gameObject, PPtr<Object>::FromInstanceID(gameObject->GetInstanceID()).Dereference());
    // A derived class is accepted: RectTransform is a Transform.
    EXPECT_EQ(rect, PPtr<Transform>::FromInstanceID(rect->GetInstanceID()).Dereference());
    ResolvedPPtr<Transform> resolved;
    resolved.ResolveInstanceID(gameObject->GetInstanceID(), false);
    EXPECT_EQ(nullptr, resolved.Get());
    resolved.ResolveInstanceID(rect->GetInstanceID(), false);
    EXPECT_EQ(rect, resolved.Get());
    EXPECT_EQ(rect->GetInstanceID(), resolved.GetInstanceID());
    // A file object that loads as the wrong class is refused too.
    FakePersistentManager::answer = gameObject;
    // The class is checked again after loading, so an object fresh from the manager gets no
    // exception.
    EXPECT_EQ(nullptr, PPtr<Transform>::FromInstanceID(30002).Dereference());
    EXPECT_EQ(gameObject, PPtr<Object>::FromInstanceID(30002).Dereference());
    DeleteObject(gameObject);
    DeleteObject(rect);
}

namespace
{
// What the destroy event saw; held in statics for the test to read after the object has been
// cleaned up.
struct CleanupWatch
{
    static inline bool inMapAtEvent = false;
    static inline int events = 0;
};

// Checks that the event arrives while the object can still be found by its ID, so listeners can
// resolve it.
void WatchDestroyEvent(void*, void* sender, int eventNumber)
{
    ++CleanupWatch::events;
    Object* object = static_cast<Object*>(sender);
    CleanupWatch::inMapAtEvent =
        eventNumber == kObjectEventWillBeDestroyed && Object::IDToPointer(object->GetInstanceID()) == object;
}
}

TEST_F(ObjectTests, CleanupRunsInOrder)
{
    ProbeObject* probe = NewProbe();
    ASSERT_NE(nullptr, probe);
    int32_t id = probe->GetInstanceID();
    ProbeObject::seenID = id;
    ProbeObject::cleanupCalls = 0;
    Object::AddEvent(probe, WatchDestroyEvent, nullptr);

    // CleanupObject is called with the registry lock held.
    Object::LockRegistry();
    Object::CleanupObject(probe);
    Object::UnlockRegistry();

    EXPECT_EQ(1, CleanupWatch::events);
    // The order shown by these checks is: the event while still in the map, removal from the map,
    // MainThreadCleanup with the ID intact, and then the ID and event list cleared.
    EXPECT_TRUE(CleanupWatch::inMapAtEvent);
    EXPECT_EQ(1, ProbeObject::cleanupCalls);
    EXPECT_FALSE(ProbeObject::inMapAtCleanup);
    EXPECT_EQ(id, ProbeObject::idAtCleanup);
    EXPECT_EQ(0, probe->GetInstanceID());
    EXPECT_EQ(nullptr, probe->GetEventList());
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // Clean-up leaves the memory allocated, which is why the checks above may still read the
    // probe.
    Object::DestroyMemory(probe);
}

TEST_F(ObjectTests, DeletingAFileObjectTellsThePersistentManagerToForgetIt)
{
    Object* persistent = CreateObjectFromClassID(4, 40002, kMemBaseObject, kCreateObjectDefault);
    // Deleting tells the manager to forget an object that carries this flag.
    persistent->SetIsPersistent(1);
    EXPECT_TRUE(persistent->IsPersistent());
    DeleteObject(persistent);
    Object* unloaded = CreateObjectFromClassID(4, 40004, kMemBaseObject, kCreateObjectDefault);
    UnloadPersistentObject(40004);
    // No object has this ID, yet the manager is still told, as the expected list shows.
    UnloadPersistentObject(40006);
    (void)unloaded;
    // The second number is 1 for a deleted object and 0 for an unloaded one.
    const std::vector<std::pair<int32_t, int>> expected = {{40002, 1}, {40004, 0}, {40006, 0}};
    EXPECT_EQ(expected, FakePersistentManager::unpersisted);
    EXPECT_EQ(nullptr, Object::IDToPointer(40002));
    EXPECT_EQ(nullptr, Object::IDToPointer(40004));
    // Deleting null is allowed and does nothing.
    DeleteObject(nullptr);
}

TEST_F(ObjectTests, FlagsWordKeepsItsFieldsApart)
{
    Object* object = CreateObjectFromClassID(224, 0, kMemDefault, kCreateObjectDefault);
    // Hide flags, persistence, class ID and memory label share one word, so each is written and
    // the others are read back.
    object->SetHideFlags(61);
    object->SetIsPersistent(1);
    EXPECT_EQ(kMemDefault, object->GetMemoryLabel());
    EXPECT_EQ(61, object->GetHideFlags());
    EXPECT_EQ(224, object->GetClassIDFromFlags());
    // The field is six bits wide. The seventh bit of 0x7F is dropped, leaving 0x3F, and must not
    // spill into a neighbouring field.
    object->SetHideFlags(0x7F);
    EXPECT_EQ(0x3F, object->GetHideFlags());
    object->SetIsPersistent(0);
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_EQ(224, object->GetClassIDFromFlags());
    EXPECT_EQ(kMemDefault, object->GetMemoryLabel());
    DeleteObject(object);
}

// The search answers from the per-class counts when no loaded object is of
// the class or derives from it: an object found through its base class,
// then gone once destroyed, and a class past the table finds nothing.
TEST_F(ObjectTests, ASearchFollowsObjectsOfTheClassAndItsSubclassesAsTheyComeAndGo)
{
    // Runs both forms of the search, by object and by ID, and requires them to agree on the number
    // found.
    auto countOf = [](int classID) {
        ObjectArray found;
        Object::FindObjectsOfClass(classID, found, false);
        InstanceIDArray ids;
        Object::FindInstanceIDsOfClass(classID, ids, false);
        EXPECT_EQ(found.size(), ids.size()) << classID;
        return found.size();
    };
    const size_t ofBase = countOf(4);
    const size_t ofDerived = countOf(224);
    Object* derived = CreateObjectFromClassID(224, 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(ofDerived + 1, countOf(224));
    // Class 224 derives from 4, so one new object raises both counts.
    EXPECT_EQ(ofBase + 1, countOf(4));
    DeleteObject(derived);
    EXPECT_EQ(ofDerived, countOf(224));
    EXPECT_EQ(ofBase, countOf(4));
    // Classes outside the table, above or below, find nothing instead of reading past its ends.
    EXPECT_EQ(0u, countOf(kMaxClassCount));
    EXPECT_EQ(0u, countOf(-1));
}

TEST_F(ObjectTests, FindsObjectsOfAClassAndItsSubclasses)
{
    // The class start-up leaves objects of its own (the renderers' hidden
    // identity transform); the query must find exactly these three besides.
    InstanceIDArray before;
    Object::FindInstanceIDsOfClass(4, before, true);
    ObjectArray allBefore;
    // Class 0 is the root of the classes, so it matches each loaded object.
    Object::FindObjectsOfClass(0, allBefore, true);
    Object* a = CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault);
    Object* b = CreateObjectFromClassID(224, 0, kMemBaseObject, kCreateObjectDefault);
    Object* c = CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault);
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(4, ids, true);
    // The newest object comes first: b was created after a and so has the lower ID. The objects
    // present before are older and follow in their own order.
    InstanceIDArray expected{b->GetInstanceID(), a->GetInstanceID()};
    expected.insert(expected.end(), before.begin(), before.end());
    EXPECT_EQ(expected, ids);
    ObjectArray objects;
    Object::FindObjectsOfClass(0, objects, true);
    EXPECT_EQ(allBefore.size() + 3u, objects.size());
    EXPECT_EQ(c, objects.front());
    // The map's own markers are never loaded IDs: they stay as they are.
    int32_t filter[] = {a->GetInstanceID(), -99998, c->GetInstanceID(), -1, -2};
    Object::LockRegistry();
    Object::FilterOutLoadedIDs(filter, 5);
    Object::UnlockRegistry();
    EXPECT_EQ(0, filter[0]);
    EXPECT_EQ(-99998, filter[1]);
    EXPECT_EQ(0, filter[2]);
    EXPECT_EQ(-1, filter[3]);
    EXPECT_EQ(-2, filter[4]);
    EXPECT_TRUE(IsObjectAvailable(b->GetInstanceID()));
    EXPECT_FALSE(IsObjectAvailable(-99998));
    for (Object* object : {a, b, c})
        DeleteObject(object);
}

TEST_F(ObjectTests, OtherThreadsResolveWhileTheMainThreadCreatesAndDeletes)
{
    // These objects and their IDs are filled in before the readers start and not changed until
    // they have finished, so the threads can read both lists without a lock.
    std::vector<int32_t> ids;
    std::vector<Object*> stable;
    for (int i = 0; i < 64; ++i)
    {
        stable.push_back(CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault));
        ids.push_back(stable.back()->GetInstanceID());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    auto reader = [&] {
        while (!stop.load())
        {
            for (size_t i = 0; i < ids.size(); ++i)
            {
                if (PPtr<Transform>::FromInstanceID(ids[i]).Dereference() != stable[i])
                    wrong.fetch_add(1);
                // Looks for IDs that no object here holds, so that misses run alongside the
                // changes to the map as well as hits. The result does not matter.
                Object::IDToObjectOptionalLock(ids[i] - 1000000, true);
            }
        }
    };
    std::thread first(reader), second(reader);
    // Enough churn to make the main thread grow and shrink the map meanwhile.
    std::vector<Object*> churn;
    // 40 rounds of 200 game objects, 8000 in all, each round deleted before the next.
    for (int round = 0; round < 40; ++round)
    {
        for (int i = 0; i < 200; ++i)
            churn.push_back(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        for (Object* object : churn)
            DeleteObject(object);
        churn.clear();
    }
    stop.store(true);
    // Both threads must have ended before the count is read and the stable objects deleted.
    first.join();
    second.join();
    EXPECT_EQ(0, wrong.load());
    for (Object* object : stable)
        DeleteObject(object);
}

TEST(PPtrTests, HoldsOnlyTheIDAndStoresTwelveBytes)
{
    // A PPtr is just a 32-bit ID, so it can be held in place of a pointer at no extra cost.
    static_assert(sizeof(PPtr<Transform>) == 4);
    static_assert(sizeof(StoredPPtr) == 16, "padded on this host");
    // In memory the struct is padded to 16 bytes, so code that steps through stored data must use
    // this constant and not sizeof.
    EXPECT_EQ(12u, kStoredPPtrSize);
    EXPECT_EQ(0, PPtr<Transform>().GetInstanceID());
    EXPECT_TRUE(PPtr<Transform>().IsNull());
    EXPECT_EQ(0, ResolvedPPtr<Transform>().GetInstanceID());
}
