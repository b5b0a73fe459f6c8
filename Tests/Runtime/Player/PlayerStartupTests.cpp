// A program of its own: one environment starts the engine through the shell's
// entries on built player data, as the player does; each test then checks the
// running engine or shuts it down itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/GlobalManagers.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenshotWriter.h"
#include "Runtime/iOS/GLESContext.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/RenderingAPIs.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/ProcessThreads.h"
#include "artifacts/generated/common/runtime/RegisterAllModules.h"

namespace
{
// The collector's marker threads start with scripting and live as long as the
// process: they are not the engine's.
bool IsCountedThread(const std::string& name)
{
    return name.rfind("GC-marker-", 0) != 0;
}

std::multiset<std::string> ThreadNames()
{
    std::multiset<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (IsCountedThread(name))
            names.insert(name);
    }
    closedir(tasks);
    return names;
}

// A joined thread's task can still be listed for a moment: the join returns
// once the thread has cleared its ID, before the kernel has reaped it. Waits
// until the listing has let it go, so that it is not counted.
void StartAndJoinAThread()
{
    pid_t tid = 0;
    std::thread([&tid] { tid = gettid(); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    struct stat info;
    while (stat(task.c_str(), &info) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The threads listed once the joined ones have left the listing (see above).
size_t SettledThreadCount(size_t expected)
{
    return CountProcessThreadsNamedAfterJoin(IsCountedThread, int(expected));
}

class PlayerStartupEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // A sanitizer's run time starts a helper thread of its own with the
        // process's first thread, and keeps it to the end; one thread started
        // and joined first makes it part of the count. Without a sanitizer
        // nothing is left of it, so a leaked engine thread still shows.
        StartAndJoinAThread();
        s_ThreadsBefore = ThreadNames().size();
        BuildPlayerDataFixture(s_Data.Path());
        BuildPlayerDataFixture(s_WrongTimeManager.Path(), "--put globalgamemanagers:8:78");
        BuildPlayerDataFixture(s_WrongQualitySettings.Path(), "--put globalgamemanagers:12:5");
        const char* argv[] = {"test_player_startup", "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
    }

    void TearDown() override
    {
        if (!s_ShutDown)
            KemraCleanupEngine();
    }

    static TemporaryFolder s_Data;
    static TemporaryFolder s_WrongTimeManager;
    static TemporaryFolder s_WrongQualitySettings;
    static size_t s_ThreadsBefore;
    static bool s_ShutDown;
};

TemporaryFolder PlayerStartupEnvironment::s_Data;
TemporaryFolder PlayerStartupEnvironment::s_WrongTimeManager;
TemporaryFolder PlayerStartupEnvironment::s_WrongQualitySettings;
size_t PlayerStartupEnvironment::s_ThreadsBefore = 0;
bool PlayerStartupEnvironment::s_ShutDown = false;

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PlayerStartupEnvironment());

void ExpectEverythingShutDown()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetManagerFromContext(slot)) << "slot " << slot;
    EXPECT_EQ(0u, Object::GetLoadedObjectCount());
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ((uint32_t)kPlayerPaused, PlayerGetPauseState());
}

void FinishShutdown()
{
    RuntimeCleanup();
    PlayerStartupEnvironment::s_ShutDown = true;
    // Every engine thread has been joined: the process is back to the threads it had.
    EXPECT_EQ(PlayerStartupEnvironment::s_ThreadsBefore, SettledThreadCount(PlayerStartupEnvironment::s_ThreadsBefore));
}
}

TEST(PlayerStartupTests, TheEngineThreadsRunUnderTheirShortenedNames)
{
    const std::multiset<std::string> names = ThreadNames();
    EXPECT_EQ(1u, names.count("BatchDeleteObje"));
    EXPECT_EQ(1u, names.count("AsyncReadManage"));
    EXPECT_EQ((size_t)GetJobQueueThreadCount(), names.count("Worker Thread"));
    // The count the job system itself asks for: the processors this process
    // may run on (taskset narrows them), not every one online.
    const int processors = GetProcessorCountForJobs();
    EXPECT_EQ(std::min(std::max(processors, 1) - 1, 128), GetJobQueueThreadCount());
}

TEST(PlayerStartupTests, EveryRegisteredGlobalSlotHoldsItsManagerAndTheOthersStayEmpty)
{
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = GetManagerContext().GetClassID(slot);
        Object* manager = GetManagerFromContext(slot);
        if (classID == -1)
        {
            EXPECT_EQ(nullptr, manager) << "slot " << slot;
            continue;
        }
        ASSERT_NE(nullptr, manager) << "slot " << slot;
        EXPECT_TRUE(manager->IsDerivedFromClassID(classID)) << "slot " << slot;
    }
    for (int slot : {15, 16, 17, 18, 20, 21, 22})
        EXPECT_EQ(-1, GetManagerContext().GetClassID(slot)) << "slot " << slot;
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_EQ(kKemraRenderingAPIOpenGLES3, KemraGetChosenRenderingAPI());
}

TEST(PlayerStartupTests, ModuleRegistrationsRanOnceAndTheModulesArePublished)
{
    EngineModuleCallbacks& modules = GetEngineModuleCallbacks();
    EXPECT_TRUE(modules.registrationsRan);
    EXPECT_EQ(8, modules.initialize.Count());
    EXPECT_EQ(8, modules.hooks.Count());
    EXPECT_EQ(8, modules.cleanup.Count());
    EXPECT_NE(nullptr, GetIPhysics());
    EXPECT_NE(nullptr, GetIAnimation());
    EXPECT_NE(nullptr, GetIAudio());
    EXPECT_NE(nullptr, GetIParticleSystem());
    EXPECT_NE(nullptr, GetITextRendering());
    EXPECT_NE(nullptr, GetIIMGUI());
    modules.RunRegistrationsOnce(&RegisterAllModules);
    EXPECT_EQ(8, modules.initialize.Count());
    EXPECT_EQ(8, modules.cleanup.Count());
}

TEST(PlayerStartupTests, ASecondGraphicsInitialisationKeepsTheOneJobSystem)
{
    JobQueue* queue = GetJobQueue();
    ASSERT_NE(nullptr, queue);
    const size_t threads = ThreadNames().size();
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_EQ(queue, GetJobQueue());
    EXPECT_EQ(threads, SettledThreadCount(threads));
}

TEST(PlayerStartupTests, AManagerOfAnotherClassNeverStaysInItsSlot)
{
    const std::string wrongTime = PlayerStartupEnvironment::s_WrongTimeManager.Path() + "/Data/";
    const EngineString error = LoadAllGlobalManagers((wrongTime + "globalgamemanagers").c_str(),
        (wrongTime + "globalgamemanagers.assets").c_str(), 1u << kTimeManager);
    EXPECT_EQ(std::string("Failed to load TimeManager (internal index #7).\r\nMost likely data file is corrupted, or built "
                          "with mismatching\r\neditor and platform support versions."),
        std::string(error.c_str()));
    EXPECT_EQ(nullptr, GetManagerFromContext(kTimeManager));
    // The good file puts the loaded manager back.
    EXPECT_TRUE(LoadAllGlobalManagers(kGlobalGameManagersFile, kGlobalGameManagersAssetsFile, 1u << kTimeManager).empty());
    ASSERT_NE(nullptr, GetManagerFromContext(kTimeManager));
    EXPECT_TRUE(GetManagerFromContext(kTimeManager)->IsDerivedFromClassID(TimeManager::kClassID));

    const std::string wrongQuality = PlayerStartupEnvironment::s_WrongQualitySettings.Path() + "/Data/globalgamemanagers";
    const EngineString startupError = LoadStartupGlobalManagers(wrongQuality.c_str());
    EXPECT_NE(std::string::npos, std::string(startupError.c_str()).find("Failed to load QualitySettings (internal index #11)."));
    EXPECT_EQ(nullptr, GetManagerFromContext(kQualitySettings));
    EXPECT_TRUE(LoadStartupGlobalManagers(kGlobalGameManagersFile).empty());
    EXPECT_NE(nullptr, GetManagerFromContext(kQualitySettings));
}

TEST(PlayerStartupTests, TheBatchDeleteThreadFreesWhatTheMainThreadCleanedUp)
{
    ASSERT_TRUE(IsBatchDeleteObjectsThreadRunning());
    const size_t before = Object::GetLoadedObjectCount();
    int32_t ids[3];
    for (int32_t& id : ids)
    {
        Object* object = CreateObjectFromClassID(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, object);
        id = object->GetInstanceID();
    }
    EXPECT_EQ(before + 3, Object::GetLoadedObjectCount());
    BatchDeleteObjectsByInstanceID(ids, 3);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(before, Object::GetLoadedObjectCount());
    TestWatchdog watchdog(30.0, "the batch-delete thread");
    FlushBatchDelete();
}

TEST(PlayerStartupTests, TheFirstScenesLevelManagersSitInTheirSlots)
{
    KemraScene* scene = GetRuntimeSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, scene);
    for (int slot : {kRenderSettings, kLightmapSettings})
    {
        Object* manager = GetManagerFromContext(slot);
        ASSERT_NE(nullptr, manager) << "slot " << slot;
        EXPECT_EQ(GetManagerContext().GetClassID(slot), manager->GetClassID());
        // Both come from "level0" (its instance IDs are positive), not made afresh.
        EXPECT_GT(manager->GetInstanceID(), 0) << "slot " << slot;
    }
}

TEST(PlayerStartupTests, ShutdownEmptiesTheSlotsAndTheRegistryAndStopsEveryThread)
{
    EXPECT_EQ((uint32_t)kPlayerRunning, PlayerGetPauseState());
    ASSERT_NE(nullptr, GetManagerFromContext(kInputManager));
    EXPECT_FALSE(static_cast<InputManager*>(GetManagerFromContext(kInputManager))->GetShouldQuit());
    EXPECT_GT(Object::GetLoadedObjectCount(), 20u);

    EXPECT_TRUE(PlayerCleanup(true));
    ExpectEverythingShutDown();
    DestroyGfxDevice();
    // The display's surface goes after the device, as the engine's clean-up does.
    GLESDestroyMasterContext();
    FinishShutdown();
}

namespace
{
std::atomic<bool> s_WriterMayGo{false};
std::atomic<bool> s_WriterTouchedRegistry{false};

void LetTheWriterGo()
{
    s_WriterMayGo.store(true);
}

// A writer that logs or touches an object takes the registry lock.
void StandInWriter(void*)
{
    while (!s_WriterMayGo.load())
        Thread::Sleep(0.001);
    Object::LockRegistry();
    s_WriterTouchedRegistry.store(true);
    Object::UnlockRegistry();
}
}

TEST(PlayerStartupTests, ShutdownWaitsForTheScreenshotWriterBeforeLockingTheRegistry)
{
    ASSERT_TRUE(StartScreenshotWriter(StandInWriter, nullptr));
    GlobalCallbacks::Get().beforeManagersCleanup.Register(LetTheWriterGo);
    {
        TestWatchdog watchdog(60.0, "shutdown with a screenshot writer that needs the registry lock");
        EXPECT_TRUE(PlayerCleanup(true));
    }
    GlobalCallbacks::Get().beforeManagersCleanup.Unregister(LetTheWriterGo);
    EXPECT_TRUE(s_WriterTouchedRegistry.load());
    EXPECT_FALSE(IsScreenshotWriterRunning());
    ExpectEverythingShutDown();
    DestroyGfxDevice();
    // The display's surface goes after the device, as the engine's clean-up does.
    GLESDestroyMasterContext();
    FinishShutdown();
}
