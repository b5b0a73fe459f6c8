/*
 * Loads small files written by the tests through the persistent manager and follows the objects
 * from record to live object. A load on a loading thread leaves read objects in the loading table,
 * where the instance-ID map does not see them; integration then registers and awakens them. A
 * dereference on the main thread does all of this at once. Counters on the test object show how
 * often it was read and awakened, and static hooks let a test look in from inside a read. Those
 * statics outlive a test, so each test that sets them puts them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "Runtime/Core/Thread.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{


class LoadingTests : public PersistentManagerFixture
{
protected:
    // Writes two files: b.assets with object 2, and a.assets with objects 1, 3, 4 and 6, where 3
    // refers to 1 and 1 refers to object 2 of the other file. Objects 4 and 6 have no reference.
    void WriteChain()
    {
        SerializedFileTestObject* b2 = MakeObject("b.assets", 2);
        ASSERT_TRUE(WriteAndForget("b.assets", {{b2, 2, 0, -1}}));
        SerializedFileTestObject* a1 = MakeObject("a.assets", 1);
        // Named by path and file ID, since b.assets has already been written and the reference has
        // to cross files.
        a1->m_Reference = PPtr<Object>::FromInstanceID(Manager().GetInstanceIDFromPathAndFileID("b.assets", 2));
        SerializedFileTestObject* a3 = MakeObject("a.assets", 3);
        a3->m_Reference = PPtr<Object>(a1);
        SerializedFileTestObject* a4 = MakeObject("a.assets", 4);
        SerializedFileTestObject* a6 = MakeObject("a.assets", 6);
        ASSERT_TRUE(WriteAndForget("a.assets", {{a1, 1, 0, -1}, {a3, 3, 0, -1}, {a4, 4, 0, -1}, {a6, 6, 0, -1}}));
    }
    // Null and objects of another class both give null, so callers assert on the result before
    // using it.
    static SerializedFileTestObject* AsTest(Object* object) { return dynamic_cast<SerializedFileTestObject*>(object); }
};

// The records of the chain's objects that hold an object: every record of
// the table when none was left behind by an object that was not produced.
size_t ChainRecordsHoldingObjects(PersistentManager& manager)
{
    size_t held = 0;
    for (const char* path : {"a.assets", "b.assets"})
    {
        // Asks for all five path IDs in both files. Pairs that no file holds add zero, so
        // comparing the sum with the size of the table uncovers a record left without an object.
        for (int64_t pathID : {1, 2, 3, 4, 6})
            held += manager.FindObjectBeingLoadedAny(manager.GetInstanceIDFromPathAndFileID(path, pathID)) != nullptr;
    }
    return held;
}
}

TEST_F(LoadingTests, DereferenceLoadsAcrossFiles)
{
    WriteChain();
    PPtr<SerializedFileTestObject> a1 = PPtr<SerializedFileTestObject>::FromInstanceID(Manager().GetInstanceIDFromPathAndFileID("a.assets", 1));
    // The conversion to a pointer is what triggers the load.
    SerializedFileTestObject* object = a1;
    ASSERT_NE(nullptr, object);
    // The test object stores its path ID times ten plus one, so 1 gives 11 and 2 gives 21. The
    // tests use this to tell which object's bytes were read.
    EXPECT_EQ(11, object->m_Value);
    EXPECT_EQ("text of 1", object->m_Text);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), object->m_Numbers);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(1, object->m_AwakeCount);
    EXPECT_EQ(kDidLoadFromDisk, object->m_LastAwakeMode);
    EXPECT_EQ(1, object->m_AwakeThreadedCount);
    SerializedFileTestObject* b2 = AsTest(object->m_Reference.Dereference());
    ASSERT_NE(nullptr, b2);
    EXPECT_EQ(21, b2->m_Value);
    // A dereference on the main thread also integrates, so no record remains in the table.
    EXPECT_EQ(0u, Manager().GetLoadingObjectCount());
}

TEST_F(LoadingTests, DereferenceDuringAReadIsRefused)
{
    WriteChain();
    SerializedFileTestObject::s_DereferenceWhileReading = true;
    // A made-up address that is not null: finding null afterwards proves that the read stored its
    // refused result here. It is compared and not followed.
    SerializedFileTestObject::s_DereferencedWhileReading = reinterpret_cast<Object*>(1);
    LogCapture log;
    Object* a3 = DereferenceInstanceID(Manager().GetInstanceIDFromPathAndFileID("a.assets", 3));
    SerializedFileTestObject::s_DereferenceWhileReading = false;
    ASSERT_NE(nullptr, a3);
    EXPECT_EQ(nullptr, SerializedFileTestObject::s_DereferencedWhileReading);
    EXPECT_TRUE(log.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading."));
}

namespace
{
// What a3's read found when it dereferenced a1, read earlier in the same load.
struct SeenFromInsideARead
{
    int32_t a3 = 0;
    int32_t a1 = 0;
    Object* dereferenced = nullptr;
    // This default and the one below are the wrong answers, so a hook that did not run makes the
    // test fail.
    bool a1Registered = true;
    int a1AwakeCount = -1;
};
// At file level because the hook below captures nothing and has no other way to reach it.
SeenFromInsideARead s_Seen;
}

// A damaged script reference that names a game object of the scene being
// read took that game object out of the load and integrated it alone; the
// unload of the scene before then destroyed it with its components, still
// pending in the scene's queue, which were then registered freed.
TEST_F(LoadingTests, DereferenceDuringABulkReadSeesAnObjectReadEarlierWithoutIntegratingIt)
{
    WriteChain();
    s_Seen = SeenFromInsideARead();
    s_Seen.a3 = Manager().GetInstanceIDFromPathAndFileID("a.assets", 3);
    s_Seen.a1 = Manager().GetInstanceIDFromPathAndFileID("a.assets", 1);
    SerializedFileTestObject::s_DereferenceWhileReading = true;
    SerializedFileTestObject::s_OnAwakeThreaded = [](SerializedFileTestObject& object) {
        // The hook runs for the other objects of the file as well, and their results would
        // overwrite what the third object saw.
        if (object.GetInstanceID() != s_Seen.a3)
            return;
        // Set during the read itself, which has just finished when this hook runs.
        s_Seen.dereferenced = SerializedFileTestObject::s_DereferencedWhileReading;
        // The instance-ID map must not know the first object yet; it is known to the loading table
        // alone until integration.
        s_Seen.a1Registered = Object::IDToPointer(s_Seen.a1) != nullptr;
        if (SerializedFileTestObject* a1 = AsTest(s_Seen.dereferenced))
            s_Seen.a1AwakeCount = a1->m_AwakeCount;
    };
    std::vector<int32_t> ids;
    LoadProgress progress;
    {
        LogCapture log;
        // The threaded load is called on the test's own thread here. It leaves its objects waiting
        // for integration all the same.
        EXPECT_EQ(0, Manager().LoadFileCompletelyThreaded("a.assets", nullptr, ids, -1, false, progress));
    }
    SerializedFileTestObject::s_DereferenceWhileReading = false;
    SerializedFileTestObject::s_OnAwakeThreaded = nullptr;

    // Seen as read, still in the loading table, not awakened.
    ASSERT_NE(nullptr, s_Seen.dereferenced);
    EXPECT_EQ(s_Seen.dereferenced, Manager().FindObjectBeingLoaded(s_Seen.a1));
    EXPECT_FALSE(s_Seen.a1Registered);
    EXPECT_EQ(0, s_Seen.a1AwakeCount);
    // The four objects of a.assets. Object 2 of the other file, which the first one refers to, is
    // not pulled in by the load.
    EXPECT_EQ(4u, Manager().GetLoadingObjectCount());
    // Integrated once, with the others.
    Manager().IntegrateAllThreadedObjects();
    for (int32_t id : ids)
    {
        SerializedFileTestObject* object = AsTest(Object::IDToPointer(id));
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(1, object->m_AwakeCount);
    }
}

TEST_F(LoadingTests, ThreadedFileLoadWaitsForIntegration)
{
    WriteChain();
    struct Job
    {
        PersistentManager* manager;
        std::vector<int32_t> ids;
        LoadProgress progress;
        // Not zero, so a job that did not run cannot pass as a success.
        int result = -1;
    } job;
    job.manager = &Manager();
    Thread thread;
    ASSERT_TRUE(thread.Run(
        [](void* data) -> uint32_t {
            Job& j = *static_cast<Job*>(data);
            j.result = j.manager->LoadFileCompletelyThreaded("a.assets", nullptr, j.ids, -1, false, j.progress);
            return 0;
        },
        &job));
    // The job lives on this stack and is written by the thread, so it may be read, or go out of
    // scope, only after this wait.
    thread.WaitForExit();
    ASSERT_EQ(0, job.result);
    ASSERT_EQ(4u, job.ids.size());
    // Read on the loading thread, invisible to the map until integrated.
    EXPECT_EQ(nullptr, Object::IDToPointer(job.ids[0]));
    EXPECT_NE(nullptr, Manager().FindObjectBeingLoaded(job.ids[0]));
    // The load sets the total from the number of objects in the file.
    EXPECT_EQ(4.0f, job.progress.total);

    // The loading lock is taken before TakeLoadedObject, here and in the stress test below, and
    // neither place unlocks after the call.
    Manager().LockLoading();
    SerializedFileTestObject* first = AsTest(Manager().TakeLoadedObject(job.ids[0]));
    ASSERT_NE(nullptr, first);
    // Taking the object registers and awakens this one alone; the other three wait for the call
    // below.
    EXPECT_EQ(first, Object::IDToPointer(job.ids[0]));
    EXPECT_EQ(1, first->m_AwakeCount);
    Manager().IntegrateAllThreadedObjects();
    for (int32_t id : job.ids)
    {
        SerializedFileTestObject* object = AsTest(Object::IDToPointer(id));
        ASSERT_NE(nullptr, object);
        // This includes the object taken earlier, which the general integration must not awaken a
        // second time.
        EXPECT_EQ(1, object->m_AwakeCount);
        EXPECT_EQ(kDidLoadFromDisk, object->m_LastAwakeMode);
    }
    EXPECT_EQ(0u, Manager().GetLoadingObjectCount());
}

TEST_F(LoadingTests, ProgressSteps)
{
    std::atomic<float> output{-1.0f};
    LoadProgress progress;
    progress.progress = &output;
    // No total is set yet, and the step reports the load as complete instead of dividing by zero.
    progress.Step();
    EXPECT_EQ(1.0f, output.load());
    progress.total = 4.0f;
    progress.weight = 0.5f;
    progress.Step();
    progress.Step();
    progress.Step();
    // Three steps of four at half weight: 3 / 4 * 0.5 = 0.375. The step made before there was a
    // total does not count.
    EXPECT_FLOAT_EQ(0.375f, output.load());
}

TEST_F(LoadingTests, LoadObjectsThreadedStepsForEveryPosition)
{
    WriteChain();
    const int32_t a1 = Manager().GetInstanceIDFromPathAndFileID("a.assets", 1);
    const int32_t a4 = Manager().GetInstanceIDFromPathAndFileID("a.assets", 4);
    ASSERT_NE(nullptr, DereferenceInstanceID(a1));  // alive already
    // Four cases in one list: an object already alive, a zero ID, an object still to be read and
    // an ID that belongs to no file.
    const int32_t ids[] = {a1, 0, a4, 999998};
    std::atomic<float> output{0.0f};
    LoadProgress progress;
    progress.progress = &output;
    // Twice the length of the list, so that four steps end at 4 / 8 = 0.5 and the load is seen to
    // keep the total it was given.
    progress.total = 8.0f;
    int calls = 0;
    LoadProgress::CallbackEntry entry = {[](Object*, void* data) { ++*static_cast<int*>(data); }, &calls};
    progress.callbacks = &entry;
    progress.capacity = progress.count = 1;
    Manager().LoadObjectsThreaded(ids, 4, progress);
    EXPECT_EQ(4.0f, progress.done);
    EXPECT_FLOAT_EQ(0.5f, output.load());
    // All four positions advance the progress, but the callback runs just for the object that was
    // really read.
    EXPECT_EQ(1, calls);
    EXPECT_NE(nullptr, Manager().FindObjectBeingLoaded(a4));
    Manager().IntegrateAllThreadedObjects();
    EXPECT_NE(nullptr, Object::IDToPointer(a4));
}

namespace
{
Object* s_MadeDuringLoad = nullptr;
int32_t s_IDToMakeDuringLoad = 0;

// Loads a.assets whole or by its IDs while the progress callback of its first
// object makes an object under the ID of a4 itself.
void LoadWhileMakingA4(PersistentManager& manager, bool wholeFile)
{
    const int32_t a4 = manager.GetInstanceIDFromPathAndFileID("a.assets", 4);
    // Both tests that use this helper share the pointer, so the one left by an earlier run has to
    // go first.
    s_MadeDuringLoad = nullptr;
    s_IDToMakeDuringLoad = a4;
    LoadProgress progress;
    LoadProgress::CallbackEntry entry = {[](Object*, void*) {
        // The callback runs again for later objects, and a second object under the same ID must
        // not be made.
        if (s_MadeDuringLoad == nullptr)
            s_MadeDuringLoad = CreateObjectFromClassID(
                SerializedFileTestObject::kClassID, s_IDToMakeDuringLoad, kMemBaseObject, kCreateObjectDefault);
    }, nullptr};
    progress.callbacks = &entry;
    progress.capacity = progress.count = 1;
    if (wholeFile)
    {
        std::vector<int32_t> ids;
        ASSERT_EQ(0, manager.LoadFileCompletelyThreaded("a.assets", nullptr, ids, -1, false, progress));
    }
    else
    {
        // The fourth object is last in this list, so its ID is taken while the load is already
        // under way.
        const int32_t listed[] = {manager.GetInstanceIDFromPathAndFileID("a.assets", 1),
            manager.GetInstanceIDFromPathAndFileID("a.assets", 3), a4};
        manager.LoadObjectsThreaded(listed, 3, progress);
    }
    ASSERT_NE(nullptr, s_MadeDuringLoad);
    // The load gives up its own record for the ID instead of keeping one beside the object that
    // now has it.
    EXPECT_EQ(nullptr, manager.FindObjectBeingLoadedAny(a4));
    // Equal counts mean that no record without an object was left behind.
    EXPECT_EQ(ChainRecordsHoldingObjects(manager), manager.GetLoadingObjectCount());
    manager.IntegrateAllThreadedObjects();
    // Integration leaves the object made by the callback in the map.
    EXPECT_EQ(s_MadeDuringLoad, Object::IDToPointer(a4));
    SerializedFileTestObject* made = dynamic_cast<SerializedFileTestObject*>(s_MadeDuringLoad);
    ASSERT_NE(nullptr, made);
    // Both counters at zero: the load neither read data into the object nor awakened it.
    EXPECT_EQ(0, made->m_AwakeThreadedCount);
    EXPECT_EQ(0, made->m_AwakeCount);
    EXPECT_EQ(0u, manager.GetLoadingObjectCount());
}
}

// An object made under a listed ID after the load filtered its IDs is the
// ID's object: the load neither makes a second one nor reads into it.
TEST_F(LoadingTests, AnObjectMadeUnderAListedIDDuringAWholeFileLoadIsNotMadeTwice)
{
    WriteChain();
    LoadWhileMakingA4(Manager(), true);
}

TEST_F(LoadingTests, AnObjectMadeUnderAListedIDDuringALoadOfIDsIsNotMadeTwice)
{
    WriteChain();
    LoadWhileMakingA4(Manager(), false);
}

// Path IDs listed out of the file's order, one twice and one the file does
// not hold: each held object is read once from its own bytes, in the order
// listed.
TEST_F(LoadingTests, ALoadOfListedPathIDsInAnyOrderReadsEachHeldObject)
{
    WriteChain();
    const int64_t pathIDs[] = {6, 1, 99, 4, 3, 6};
    std::vector<int32_t> ids;
    LoadProgress progress;
    // Static so that the callback, which captures nothing, can use it without being passed a
    // pointer. It is emptied at once because it keeps its contents if the test is run again.
    static std::vector<int32_t> s_ReadValues;
    s_ReadValues.clear();
    LoadProgress::CallbackEntry entry = {[](Object* object, void*) {
        s_ReadValues.push_back(dynamic_cast<SerializedFileTestObject&>(*object).m_Value);
    }, nullptr};
    progress.callbacks = &entry;
    progress.capacity = progress.count = 1;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("a.assets", pathIDs, ids, 6, false, progress));
    // One ID per listed position, including the unknown path ID and the repeated one, so the
    // positions of the two lists match.
    ASSERT_EQ(6u, ids.size());
    // Path IDs 6, 1, 4 and 3 in the order listed. The unknown 99 and the second 6 cause no read.
    EXPECT_EQ((std::vector<int32_t>{61, 11, 41, 31}), s_ReadValues);
    EXPECT_EQ(nullptr, Manager().FindObjectBeingLoadedAny(ids[2]));
    Manager().IntegrateAllThreadedObjects();
    // Position 2 is the path ID the file lacks, and position 5 repeats position 0.
    for (size_t i : {0, 1, 3, 4})
    {
        SerializedFileTestObject* object = AsTest(Object::IDToPointer(ids[i]));
        ASSERT_NE(nullptr, object) << i;
        EXPECT_EQ(pathIDs[i] * 10 + 1, object->m_Value);
        EXPECT_EQ(1, object->m_AwakeThreadedCount) << i;
        EXPECT_EQ(1, object->m_AwakeCount) << i;
    }
    EXPECT_EQ(ids[0], ids[5]);
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[2]));
}

TEST_F(LoadingTests, PresetBlockGivesConsecutiveIDsAndNoPersistence)
{
    WriteChain();
    std::vector<int32_t> ids;
    LoadProgress progress;
    // Taken before the load, which itself hands out higher IDs. Instance IDs go up in steps of
    // two.
    const int32_t firstExpected = Manager().GetRemapper().GetHighestInstanceID() + 2;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("a.assets", nullptr, ids, -1, true, progress));
    ASSERT_EQ(4u, ids.size());
    const int64_t pathIDs[] = {1, 3, 4, 6};
    // The ID follows from the path ID and not from the position: 1, 3, 4 and 6 land at 2, 6, 8 and
    // 12 above the first, so gaps between path IDs remain gaps.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(firstExpected + 2 * pathIDs[i], ids[i]);
    // The block lasts for one load and is closed by the time the load returns.
    EXPECT_FALSE(Manager().GetRemapper().IsPresetBlockActive());
    SerializedObjectIdentifier back;
    // IDs from the block lead back to no file, which is why the objects below are not persistent.
    EXPECT_FALSE(Manager().InstanceIDToSerializedObjectLocked(ids[1], back));
    Manager().IntegrateAllThreadedObjects();
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        ASSERT_NE(nullptr, object);
        EXPECT_FALSE(object->IsPersistent());
    }
}

TEST_F(LoadingTests, PresetBlockFallsBackForPathIDsItCannotHold)
{
    // Only 7 would suit a block of instance IDs counted up from a start: 2 to the power of 40
    // exceeds 32 bits and -5 lies before the start.
    const int64_t pathIDs[] = {7, int64_t(1) << 40, -5};
    std::vector<SerializedFileWriterObject> objects;
    for (int64_t pathID : pathIDs)
        objects.push_back({MakeObject("wide.assets", pathID), pathID, 0, -1});
    ASSERT_TRUE(WriteAndForget("wide.assets", objects));
    std::vector<int32_t> ids;
    LoadProgress progress;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("wide.assets", nullptr, ids, -1, true, progress));
    ASSERT_EQ(3u, ids.size());
    std::set<int32_t> distinct(ids.begin(), ids.end());
    EXPECT_EQ(3u, distinct.size());
    // The IDs come back in path ID order, not in the order the objects were written.
    const int64_t sorted[] = {-5, 7, int64_t(1) << 40};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_GT(ids[i], 0);
        SerializedObjectIdentifier back;
        // Unlike IDs from a preset block, these lead back to the file, and that holds for 7 too:
        // the whole load falls back, not just the path IDs that do not fit.
        ASSERT_TRUE(Manager().InstanceIDToSerializedObjectLocked(ids[i], back));
        EXPECT_EQ(sorted[i], back.localIdentifierInFile);
    }
    Manager().IntegrateAllThreadedObjects();
}

TEST_F(LoadingTests, ReloadFromDisk)
{
    WriteChain();
    SerializedFileTestObject* a1 = AsTest(DereferenceInstanceID(Manager().GetInstanceIDFromPathAndFileID("a.assets", 1)));
    ASSERT_NE(nullptr, a1);
    // Changed in memory so that the reload has something to undo.
    a1->m_Value = 5;
    EXPECT_TRUE(Manager().ReloadFromDisk(a1));
    EXPECT_EQ(11, a1->m_Value);
    // Once for the first load and once for the reload.
    EXPECT_EQ(2, a1->m_AwakeCount);

    SerializedFileTestObject* runtime = static_cast<SerializedFileTestObject*>(
        CreateObjectFromClassID(SerializedFileTestObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    LogCapture log;
    EXPECT_FALSE(Manager().ReloadFromDisk(runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
    // A valid path with a path ID the file does not hold still yields an instance ID. The object
    // made under it is refused for a different reason than the one above, which belongs to no
    // file.
    const int32_t ghost = Manager().GetInstanceIDFromPathAndFileID("a.assets", 77);
    SerializedFileTestObject* unmatched = static_cast<SerializedFileTestObject*>(
        CreateObjectFromClassID(SerializedFileTestObject::kClassID, ghost, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(Manager().ReloadFromDisk(unmatched));
    EXPECT_TRUE(log.Contains("Trying to reload asset but can't find object on disk"));
}

TEST_F(LoadingTests, RecordWhoseFileWentAwayEndsThePendingReads)
{
    WriteChain();
    const int32_t a4 = Manager().GetInstanceIDFromPathAndFileID("a.assets", 4);
    // Produced, not claimed, not read.
    Object* produced = Manager().ReadObjectThreaded(a4);
    ASSERT_NE(nullptr, produced);
    // This lookup hides an object whose data has not been read yet, while the one below returns it
    // in any state.
    EXPECT_EQ(nullptr, Manager().FindObjectBeingLoaded(a4));
    EXPECT_EQ(produced, Manager().FindObjectBeingLoadedAny(a4));
    // With the mapping gone there is no file to read the record from, though the record itself
    // stays in the table.
    Manager().RemoveFileMappings("a.assets");

    LogCapture log;
    {
        // If the pending pass kept retrying a record it cannot read, it would not return, and the
        // watchdog ends the test instead of letting it hang.
        TestWatchdog watchdog(20.0, "the loading test");
        Manager().ReadPendingObjects();
    }
    EXPECT_TRUE(log.Contains(FormatString("instance ID %d could not be read", a4).c_str()));

    // Integrated anyway, from a clean state rather than its constructor's.
    log.Clear();
    Manager().IntegrateAllThreadedObjects();
    SerializedFileTestObject* object = AsTest(Object::IDToPointer(a4));
    ASSERT_EQ(produced, object);
    // The object is reset once in place of the read it did not get, which gives the value -1
    // checked below.
    EXPECT_EQ(1, object->m_ResetCount);
    EXPECT_EQ(-1, object->m_Value);
    EXPECT_EQ(1, object->m_AwakeCount);
    EXPECT_TRUE(log.Contains("is integrated without having been read"));
}

TEST_F(LoadingTests, ThreeThreadsLoadWithoutDeadlock)
{
    // Several files, so the loading thread, the main thread and a reader
    // thread cross each other's locks many times.
    const int kFiles = 4;
    const int kObjects = 40;
    std::vector<std::vector<int32_t>> fileIDs(kFiles);
    for (int f = 0; f < kFiles; ++f)
    {
        const std::string name = FormatString("stress%d.assets", f).c_str();
        std::vector<SerializedFileWriterObject> objects;
        for (int i = 1; i <= kObjects; ++i)
        {
            SerializedFileTestObject* object = MakeObject(name.c_str(), i);
            // Object i of a file refers to object i of the file before it, so the files are tied
            // together in a line.
            if (f > 0)
                object->m_Reference =
                    PPtr<Object>::FromInstanceID(Manager().GetInstanceIDFromPathAndFileID(FormatString("stress%d.assets", f - 1).c_str(), i));
            objects.push_back({object, i, 0, -1});
            fileIDs[f].push_back(Manager().GetInstanceIDFromPathAndFileID(name.c_str(), i));
        }
        ASSERT_TRUE(WriteAndForget(name.c_str(), objects));
    }

    std::atomic<bool> loadingDone(false);
    std::atomic<int> failures(0);
    {
        TestWatchdog watchdog(120.0, "the loading test");
        EngineThread loader([&] {
            // From the last file down, so the references of a file point into one that this thread
            // has not loaded yet.
            for (int f = kFiles - 1; f >= 0; --f)
            {
                std::vector<int32_t> ids;
                LoadProgress progress;
                // The count is raised here and checked after the join, because an ASSERT on this
                // thread would just leave the lambda.
                if (Manager().LoadFileCompletelyThreaded(FormatString("stress%d.assets", f).c_str(), nullptr, ids, -1, false, progress) != 0)
                    ++failures;
            }
            loadingDone.store(true);
        });
        EngineThread reader([&] {
            for (int round = 0; round < 3; ++round)
            {
                for (int f = 0; f < kFiles; ++f)
                {
                    // Requests objects one by one, three times over, while the loader may be
                    // working on the same file. The results are not used; the crossing of locks
                    // and records is the point.
                    for (int32_t id : fileIDs[f])
                        Manager().ReadObjectThreaded(id);
                }
            }
        });
        // The main thread dereferences and integrates meanwhile.
        while (!loadingDone.load())
        {
            for (int f = 0; f < kFiles; ++f)
            {
                // Tries instead of waiting, so the main thread goes on to the dereference below
                // when another thread holds the loading lock.
                if (Manager().TryLockLoading())
                    Manager().TakeLoadedObject(fileIDs[f][0]);
                // Index 20, path ID 21: an object in the middle of the file, which the main thread
                // may want while the loader is still busy with it.
                DereferenceInstanceID(fileIDs[f][kObjects / 2]);
            }
        }
        // Both threads must be finished before the last integration, or a record added after it
        // would stay unregistered and fail the check below.
        reader.Join();
        loader.Join();
        // This integration call is made with the manager's lock held, unlike
        // IntegrateAllThreadedObjects, which the other tests call without it.
        Manager().Lock();
        Manager().IntegrateLoadedObjects();
        Manager().Unlock();
    }
    EXPECT_EQ(0, failures.load());
    for (int f = 0; f < kFiles; ++f)
    {
        for (int32_t id : fileIDs[f])
        {
            SerializedFileTestObject* object = AsTest(Object::IDToPointer(id));
            ASSERT_NE(nullptr, object);
            // Whichever thread got to an object first, it was awakened exactly once.
            EXPECT_EQ(1, object->m_AwakeCount);
        }
    }
}

namespace
{
// Per path ID, what a bulk load of a long chain let the object see.
struct ChainRead
{
    // The defaults are values that no good load leaves behind, so an object that was skipped fails
    // the checks.
    int awakeThreadedAtCallback = -1;
    bool sawPreviousAsRead = false;
    int callbackOrder = -1;
};
// Indexed by path ID, which starts at 1, so slot 0 stays unused.
std::vector<ChainRead> s_Chain;
int s_ChainCallbacks = 0;
}

// Several batches of objects: each read once, in file order, each seeing the
// one before it (of its batch or of an earlier one) as read, and each handed
// to the progress callbacks after its read.
TEST_F(LoadingTests, ABulkLoadOfManyObjectsReadsEachOnceAndSeesTheObjectsReadBeforeIt)
{
    constexpr int kCount = 150;
    std::vector<SerializedFileWriterObject> objects;
    std::vector<SerializedFileTestObject*> made;
    for (int i = 1; i <= kCount; ++i)
    {
        SerializedFileTestObject* object = MakeObject("chain.assets", i);
        if (i > 1)
            object->m_Reference = PPtr<Object>(made.back());
        made.push_back(object);
        objects.push_back({object, i, 0, -1});
    }
    ASSERT_TRUE(WriteAndForget("chain.assets", objects));

    // One slot more than there are objects, to let path ID 150 be an index.
    s_Chain.assign(kCount + 1, ChainRead());
    s_ChainCallbacks = 0;
    SerializedFileTestObject::s_DereferenceWhileReading = true;
    SerializedFileTestObject::s_OnAwakeThreaded = [](SerializedFileTestObject& object) {
        // Undoes the stored value to get the path ID: (31 - 1) / 10 = 3.
        const int pathID = (object.m_Value - 1) / 10;
        // The first object has nothing before it, and the upper bound keeps the index inside the
        // vector. For path ID 3 the object dereferenced during the read must already hold 21.
        if (pathID > 1 && pathID <= kCount)
            s_Chain[pathID].sawPreviousAsRead = SerializedFileTestObject::s_DereferencedWhileReading != nullptr &&
                static_cast<SerializedFileTestObject*>(SerializedFileTestObject::s_DereferencedWhileReading)->m_Value ==
                    (pathID - 1) * 10 + 1;
    };
    LoadProgress progress;
    LoadProgress::CallbackEntry entry = {[](Object* object, void*) {
        SerializedFileTestObject* read = static_cast<SerializedFileTestObject*>(object);
        const int pathID = (read->m_Value - 1) / 10;
        if (pathID >= 1 && pathID <= kCount)
        {
            // Copied at the time of the callback: a 1 here means the object had been read before
            // it was handed over, which the counter looked up after the load could not show.
            s_Chain[pathID].awakeThreadedAtCallback = read->m_AwakeThreadedCount;
            s_Chain[pathID].callbackOrder = s_ChainCallbacks;
        }
        // Counted outside the range check, so a call with an unexpected object still upsets the
        // total of 150.
        ++s_ChainCallbacks;
    }, nullptr};
    progress.callbacks = &entry;
    progress.capacity = progress.count = 1;
    std::vector<int32_t> ids;
    {
        LogCapture log;
        EXPECT_EQ(0, Manager().LoadFileCompletelyThreaded("chain.assets", nullptr, ids, -1, false, progress));
        // A dereference during a read is refused when it would need a read of its own. Here the
        // object before is found already read, so no refusal is logged.
        EXPECT_FALSE(log.Contains("Recursive Serialization"));
    }
    SerializedFileTestObject::s_DereferenceWhileReading = false;
    SerializedFileTestObject::s_OnAwakeThreaded = nullptr;

    EXPECT_EQ(kCount, s_ChainCallbacks);
    EXPECT_EQ((float)kCount, progress.done);
    for (int i = 1; i <= kCount; ++i)
    {
        EXPECT_EQ(1, s_Chain[i].awakeThreadedAtCallback) << i;
        // The order starts at zero, so path ID 1 is handed over as number 0 and path ID 150 as
        // number 149.
        EXPECT_EQ(i - 1, s_Chain[i].callbackOrder) << i;
        if (i > 1)
        {
            EXPECT_TRUE(s_Chain[i].sawPreviousAsRead) << i;
        }
    }
    EXPECT_EQ((size_t)kCount, Manager().GetLoadingObjectCount());
    Manager().IntegrateAllThreadedObjects();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SerializedFileTestObject* object = AsTest(Object::IDToPointer(ids[i]));
        ASSERT_NE(nullptr, object);
        EXPECT_EQ((int32_t)(i + 1) * 10 + 1, object->m_Value);
        EXPECT_EQ("text of " + std::to_string(i + 1), std::string(object->m_Text.c_str()));
        EXPECT_EQ(1, object->m_AwakeCount);
        EXPECT_EQ(1, object->m_AwakeThreadedCount);
    }
}

// A record made without a reader (a dereference on a loading thread) is read
// by the pending pass of the next bulk load of another file, and one that a
// bulk load of its own file claims is read by that load, once.
// A listed path ID the file does not hold makes no object and leaves no
// record: the load's records are those of the objects it read.
TEST_F(LoadingTests, APathIDTheFileDoesNotHoldLeavesNoRecord)
{
    WriteChain();
    const int64_t pathIDs[] = {4, 99, 6};
    std::vector<int32_t> ids;
    LoadProgress progress;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("a.assets", pathIDs, ids, 3, false, progress));
    // The unknown path ID keeps its place in the list of IDs, though it has no record in the
    // table.
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(2u, Manager().GetLoadingObjectCount());
    EXPECT_EQ(2u, ChainRecordsHoldingObjects(Manager()));
    Manager().IntegrateAllThreadedObjects();
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[1]));
    EXPECT_NE(nullptr, Object::IDToPointer(ids[0]));
    EXPECT_NE(nullptr, Object::IDToPointer(ids[2]));
    EXPECT_EQ(0u, Manager().GetLoadingObjectCount());
}

TEST_F(LoadingTests, RecordsMadeWithoutAReaderAreReadByTheNextBulkLoad)
{
    WriteChain();
    const int32_t a4 = Manager().GetInstanceIDFromPathAndFileID("a.assets", 4);
    const int32_t a6 = Manager().GetInstanceIDFromPathAndFileID("a.assets", 6);
    ASSERT_NE(nullptr, Manager().ReadObjectThreaded(a4));
    // The object exists by now, but its data has not been read.
    EXPECT_EQ(nullptr, Manager().FindObjectBeingLoaded(a4));
    std::vector<int32_t> ids;
    LoadProgress progress;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("b.assets", nullptr, ids, -1, false, progress));
    // The load was for b.assets, yet its pending pass also read this object out of a.assets.
    SerializedFileTestObject* read = AsTest(Manager().FindObjectBeingLoaded(a4));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(41, read->m_Value);
    EXPECT_EQ(1, read->m_AwakeThreadedCount);

    ASSERT_NE(nullptr, Manager().ReadObjectThreaded(a6));
    // This time the load names the very object that is waiting, so it must take over the record
    // instead of making a second object.
    const int64_t pathIDs[] = {6};
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("a.assets", pathIDs, ids, 1, false, progress));
    read = AsTest(Manager().FindObjectBeingLoaded(a6));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(61, read->m_Value);
    // A 2 would mean that both the load itself and its pending pass had read the object.
    EXPECT_EQ(1, read->m_AwakeThreadedCount);
    Manager().IntegrateAllThreadedObjects();
    EXPECT_EQ(0u, Manager().GetLoadingObjectCount());
    for (int32_t id : {a4, a6})
    {
        SerializedFileTestObject* object = AsTest(Object::IDToPointer(id));
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(1, object->m_AwakeCount);
        EXPECT_EQ(1, object->m_AwakeThreadedCount);
    }
}

// A bulk load sizes the loading table once for the file's objects, at the
// table's fill; records taken out by ID leave the others findable, and the
// erases that empty the table leave it as small as before the load. A load
// that cannot open its file leaves the table as it was.
TEST_F(LoadingTests, TheLoadingTableGrowsOnceForABulkLoadAndIsSmallAgainOnceEmptied)
{
    constexpr int kCount = 150;
    std::vector<SerializedFileWriterObject> objects;
    for (int i = 1; i <= kCount; ++i)
        objects.push_back({MakeObject("many.assets", i), i, 0, -1});
    ASSERT_TRUE(WriteAndForget("many.assets", objects));
    // The smallest size, which the table has to return to in both rounds.
    const size_t emptyBuckets = Manager().GetLoadingTableBucketCount();
    ASSERT_EQ(0u, Manager().GetLoadingObjectCount());

    // The second round starts from a table that has grown and shrunk once, and must behave like
    // the first.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<int32_t> ids;
        LoadProgress progress;
        LogCapture log;
        // A file that cannot be opened gives 1 and must not size the table first.
        EXPECT_EQ(1, Manager().LoadFileCompletelyThreaded("missing.assets", nullptr, ids, -1, false, progress));
        EXPECT_EQ(0u, Manager().GetLoadingObjectCount());
        EXPECT_EQ(emptyBuckets, Manager().GetLoadingTableBucketCount());

        ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("many.assets", nullptr, ids, -1, false, progress));
        ASSERT_EQ((size_t)kCount, ids.size());
        EXPECT_EQ((size_t)kCount, Manager().GetLoadingObjectCount());
        const size_t buckets = Manager().GetLoadingTableBucketCount();
        EXPECT_LE((float)kCount, buckets * PersistentManager::kLoadingTableFill) << round;
        // Together with the line above this pins the size: enough buckets for 150 records at the
        // fill limit, but fewer than twice what that needs.
        EXPECT_GT((float)kCount, buckets * PersistentManager::kLoadingTableFill / 2) << round;

        // The first half leaves; the second stays, read, under its IDs.
        AwakeFromLoadQueue first(kMemTempAlloc);
        // 75 of the 150 records move into the queue and leave the table, while the other 75 must
        // stay findable after those erases.
        Manager().QueueThreadedObjects(ids.data(), kCount / 2, first);
        EXPECT_EQ((size_t)(kCount - kCount / 2), Manager().GetLoadingObjectCount());
        // Removing half of the records does not shrink the table; it gets small again once the
        // last one is out.
        EXPECT_EQ(buckets, Manager().GetLoadingTableBucketCount());
        EXPECT_EQ(nullptr, Manager().FindObjectBeingLoaded(ids[0]));
        for (int i = kCount / 2; i < kCount; ++i)
        {
            SerializedFileTestObject* object = AsTest(Manager().FindObjectBeingLoaded(ids[i]));
            ASSERT_NE(nullptr, object) << i;
            EXPECT_EQ((i + 1) * 10 + 1, object->m_Value) << i;
        }
        AwakeFromLoadQueue second(kMemTempAlloc);
        Manager().QueueThreadedObjects(ids.data() + kCount / 2, kCount - kCount / 2, second);
        EXPECT_EQ(0u, Manager().GetLoadingObjectCount());
        EXPECT_EQ(emptyBuckets, Manager().GetLoadingTableBucketCount()) << round;
        for (AwakeFromLoadQueue* queue : {&first, &second})
        {
            // Registered first, so the objects can be found by ID when they awaken.
            queue->RegisterObjects();
            queue->AwakeFromLoadSimple();
        }
        for (int32_t id : ids)
        {
            SerializedFileTestObject* object = AsTest(Object::IDToPointer(id));
            ASSERT_NE(nullptr, object);
            EXPECT_EQ(1, object->m_AwakeCount);
        }
        // The objects have to go before the next round, because a load passes over IDs whose
        // objects are alive and would leave the table empty. The registry stays locked across the
        // lookups and the destruction.
        Object::LockRegistry();
        for (int32_t id : ids)
            Object::DestroyAndFree(Object::IDToPointer(id));
        Object::UnlockRegistry();
    }
}

// A whole-file load leaves out the objects recorded as destroyed, and reads
// every other one from its own entry of the file.
TEST_F(LoadingTests, AWholeFileLoadLeavesOutObjectsRecordedAsDestroyed)
{
    std::vector<SerializedFileWriterObject> objects;
    for (int i = 1; i <= 6; ++i)
        objects.push_back({MakeObject("gaps.assets", i), i, 0, -1});
    ASSERT_TRUE(WriteAndForget("gaps.assets", objects));
    // Marks path IDs 2 and 5 as destroyed before anything is loaded; the file itself still holds
    // their data.
    for (int64_t pathID : {2, 5})
        Manager().MakeObjectUnpersistent(Manager().GetInstanceIDFromPathAndFileID("gaps.assets", pathID), 1);

    std::vector<int32_t> ids;
    LoadProgress progress;
    ASSERT_EQ(0, Manager().LoadFileCompletelyThreaded("gaps.assets", nullptr, ids, -1, false, progress));
    const std::vector<int64_t> kept = {1, 3, 4, 6};
    ASSERT_EQ(kept.size(), ids.size());
    EXPECT_EQ(kept.size(), Manager().GetLoadingObjectCount());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_EQ(Manager().GetInstanceIDFromPathAndFileID("gaps.assets", kept[i]), ids[i]) << kept[i];
        SerializedFileTestObject* object = AsTest(Manager().FindObjectBeingLoaded(ids[i]));
        ASSERT_NE(nullptr, object) << kept[i];
        // Had the remaining IDs been paired with file entries by position, the second one, path ID
        // 3, would hold 21 instead of 31.
        EXPECT_EQ(kept[i] * 10 + 1, object->m_Value) << kept[i];
    }
    Manager().IntegrateAllThreadedObjects();
    // Destroys the loaded objects with the registry locked, so that none of them stays alive after
    // the test.
    Object::LockRegistry();
    for (int32_t id : ids)
        Object::DestroyAndFree(Object::IDToPointer(id));
    Object::UnlockRegistry();
}
