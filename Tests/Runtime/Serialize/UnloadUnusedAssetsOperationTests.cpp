/*
 * Tests the queued operation that closes unused serialized files and unloads unreferenced assets,
 * a job split between two threads. The loading thread runs an operation's Perform, and the main
 * thread finishes it during UpdatePreloading, where the collection takes place. The tests watch
 * both halves from outside, through captured console lines and a counter raised by each
 * collection. One test checks what is unloaded and in which order, the other that the loading
 * thread does not go on to the next operation while a collection is pending.
 */
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/UnloadUnusedAssetsOperation.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Runtime/Objects/UnloadTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"

namespace
{
// Console lines come from both threads: the loading thread closes files, the
// main thread collects.
std::mutex s_ConsoleMutex;
std::string s_Console;
// Formats into a fixed buffer before taking the lock, so the lock covers just the append.
// vsnprintf cuts a line off at 1023 characters and still ends it with a zero.
int CaptureConsole(int, const char* format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    s_Console += line;
    return 0;
}
// Returns a copy made under the lock, so the caller can search it while the other thread goes on
// printing.
std::string Console()
{
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    return s_Console;
}

// Counted in the collection's mark phase, that is inside the main-thread step.
std::atomic<int> s_Collections{0};
void CountCollection(GenericSlowGarbageCollector&)
{
    s_Collections.fetch_add(1);
}

// Queued behind the unload: remembers how many collections had run when the
// loading thread came to it.
class AfterOperation : public PreloadManagerOperation
{
public:
    // Runs on the loading thread while the counter is raised on the main thread, hence the atomic.
    // The initial -1 sets "never performed" apart from "performed before a collection", which
    // would give 0.
    void Perform() override { collectionsWhenPerformed = s_Collections.load(); }
    void IntegrateMainThread() override {}

    // Written before the state turns performed.
    int collectionsWhenPerformed = -1;
};

// Keeps the loading thread in its Perform until the test opens the gate, so
// that the first frame, which starts the thread, cannot integrate anything.
class GateOperation : public PreloadManagerOperation
{
public:
    void Perform() override
    {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void IntegrateMainThread() override {}

    // Set by the test's thread and polled by the loading thread. Perform does not return until it
    // is true, so a test that queues a gate has to open it.
    std::atomic<bool> open{false};
};

constexpr const char* kAssetFile = "unused.assets";

class UnloadUnusedAssetsOperationTest : public PersistentManagerFixture
{
protected:
    void SetUp() override
    {
        PersistentManagerFixture::SetUp();
        // Whatever start-up left unreferenced goes now, so that the count of
        // unloaded objects is this test's own.
        CollectUnusedAssets(false);
        m_Before = AllInstanceIDs();
        GlobalCallbacks::Get().unloadUnusedAssetsCollect.Register(&CountCollection);
        s_Collections = 0;
        s_Console.clear();
        // Installed after the clean-up collection and after the text is cleared, so the capture
        // starts with the test's own lines.
        SetConsolePrintHook(&CaptureConsole);
    }
    void TearDown() override
    {
        // The manager goes first, while the console hook and the collection callback are still in
        // place. The objects the test created are deleted before the base fixture is torn down.
        DestroyPreloadManager();
        SetConsolePrintHook(nullptr);
        GlobalCallbacks::Get().unloadUnusedAssetsCollect.Unregister(&CountCollection);
        DeleteObjectsCreatedSince(m_Before);
        PersistentManagerFixture::TearDown();
    }

    // Integrates until `operation` is done, as the player loop would.
    static void RunFramesUntilDone(PreloadManagerOperation& operation)
    {
        // The loop below has no limit of its own, so the watchdog is what ends a run in which the
        // operation never completes.
        TestWatchdog watchdog(30.0, "the unload operation to complete");
        while (!operation.IsDone())
        {
            GetPreloadManager().UpdatePreloading();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::set<int32_t> m_Before;
    NamedIDs m_Names;
};
}

TEST_F(UnloadUnusedAssetsOperationTest, ClosesUnusedFilesOnTheLoadingThreadThenUnloadsWhatNothingReferences)
{
    ASSERT_TRUE(WriteAndForget(kAssetFile, {{MakeObject(kAssetFile, 1), 1, 0, -1}}));
    const int32_t fromFile = Manager().GetInstanceIDFromPathAndFileID(kAssetFile, 1);
    // Dereferencing the pointer loads the object from the file and so opens its stream. Both are
    // needed later: the open file for the loading thread to close, and the loaded object for the
    // collection to unload.
    ASSERT_NE(nullptr, PPtr<Object>::FromInstanceID(fromFile).Dereference());
    ASSERT_TRUE(Manager().IsStreamLoaded(kAssetFile));

    GameObject& scene = NewSceneGameObject("Scene", m_Names);
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(scene, MeshFilter::kClassID, nullptr, nullptr));
    ASSERT_NE(nullptr, filter);
    // This reference from a component in the scene is the one difference between the two meshes,
    // and so the reason "Used" survives and "Unused" does not.
    filter->m_Mesh = PPtr<Mesh>(&NewObject<Mesh>("Used", m_Names));
    NewObject<Mesh>("Unused", m_Names);

    // Create also puts the operation in the queue, so there are two references from the start. The
    // caller's own keeps the object valid for the checks made after the queue has dropped its one.
    UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::Create(true);
    EXPECT_TRUE(operation->GetIncludeScripts());
    EXPECT_EQ(2, operation->GetRefCount()) << "the caller's and the queue's";
    EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_FALSE(GetPreloadManager().IsRunning()) << "queueing does not start the thread";
    EXPECT_EQ(PreloadManagerOperation::kQueued, operation->GetState());
    EXPECT_EQ(0.0f, operation->GetProgress());

    RunFramesUntilDone(*operation);

    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(1, s_Collections.load());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_EQ(1, operation->GetRefCount()) << "the queue let go of its reference";
    operation->Release();

    EXPECT_FALSE(Manager().IsStreamLoaded(kAssetFile));
    EXPECT_EQ(nullptr, Object::IDToPointer(fromFile)) << "an asset from a file that nothing references";
    EXPECT_EQ(nullptr, Object::IDToPointer(m_Names["Unused"]));
    EXPECT_NE(nullptr, Object::IDToPointer(m_Names["Used"])) << "referenced by a scene component";
    EXPECT_NE(nullptr, Object::IDToPointer(m_Names["Scene"]));

    // The files are closed in Perform, before the main thread collects.
    const std::string console = Console();
    const size_t files = console.find("Unloading 1 Unused Serialized files");
    // The two are the object loaded from the file and the mesh "Unused". SetUp's own collection
    // keeps leftovers from start-up out of this number.
    const size_t assets = console.find("Unloading 2 unused Assets to reduce memory usage.");
    ASSERT_NE(std::string::npos, files) << console;
    ASSERT_NE(std::string::npos, assets) << console;
    EXPECT_LT(files, assets);
}

TEST_F(UnloadUnusedAssetsOperationTest, TheNextOperationIsPerformedOnlyAfterTheCollection)
{
    PreloadManager& manager = GetPreloadManager();
    GateOperation* gate = new GateOperation();
    manager.AddToQueue(gate);
    // Create queues at once, so the order of these statements is the order of the queue: gate,
    // unload, after.
    UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::Create(false);
    EXPECT_FALSE(operation->GetIncludeScripts());
    AfterOperation* after = new AfterOperation();
    manager.AddToQueue(after);

    // This single frame starts the loading thread, which then stays in the gate's Perform. None of
    // the three operations can be finished by this call.
    manager.UpdatePreloading();
    ASSERT_TRUE(manager.IsRunning());
    EXPECT_FALSE(gate->IsDone());
    gate->open = true;
    {
        TestWatchdog watchdog(30.0, "the unload operation to be performed");
        // Polls without calling UpdatePreloading, so the unload gets through Perform but its
        // main-thread half cannot run. That holds open the moment the next checks look at.
        while (operation->GetState() != PreloadManagerOperation::kPerformed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Not integrated yet: the loading thread must be waiting, not performing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(PreloadManagerOperation::kQueued, after->GetState()) << "performed while the collection was pending";
    EXPECT_EQ(0, s_Collections.load());

    // Frames run again from here: the collection takes place on this thread, and the loading
    // thread may then go on to `after`, which should find a count of 1.
    RunFramesUntilDone(*after);
    EXPECT_TRUE(gate->IsDone());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1, s_Collections.load());
    EXPECT_EQ(1, after->collectionsWhenPerformed) << "performed before the collection ran";
    // Gives up the test's own reference to each operation, after the last look at their state.
    for (PreloadManagerOperation* created : {static_cast<PreloadManagerOperation*>(gate),
             static_cast<PreloadManagerOperation*>(operation), static_cast<PreloadManagerOperation*>(after)})
        created->Release();
}
