/*
 * Runs the player's frame loop on a hand-moved clock and checks which stages ran and in what
 * order. Hooks, behaviours, the audio module, observers and delayed calls append short names to
 * one shared log, while the graphics calls go to a recording device. The fixture installs its own
 * time and delayed-call managers, and a test usually warms the loop up, runs one frame and
 * compares the joined log with the expected text. Because the log, the clock and the hook table
 * are global, set-up resets them and tear-down clears the hooks. Other tests cover frame rates,
 * allocations, input, the screen and the clean-up after a load.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Network/NetworkClasses.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPlatformHooks.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Player/SceneSwitchPlayerHooks.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/iOS/IOSPlayerPlatform.h"
#include "Tests/Runtime/Player/NullAudio.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Shared by the recorders below, so the position of an entry is the order of execution across
// hooks, scripts, audio and delayed calls.
std::vector<std::string> s_Log;
double s_FakeNow = 0.0;
// Extra work for hook 39, used to call the loop from inside itself. It is a plain function
// pointer, so a lambda assigned to it can't capture.
void (*s_OnHook39)() = nullptr;

// Time stands still until a test adds to s_FakeNow, which makes the number of fixed steps in a
// frame predictable.
double FakeClock()
{
    return s_FakeNow;
}

// A hook slot takes a function without arguments, so the slot number has to be part of the
// function's type: RecordHook<7> logs "h7".
template<int kEntry>
void RecordHook()
{
    // Logged before the extra work runs, so a nested frame's entries would come after "h39".
    s_Log.push_back("h" + std::to_string(kEntry));
    if (kEntry == 39 && s_OnHook39 != nullptr)
        s_OnHook39();
}

// Adds the display it was given, so slot 13 called for display 0 logs "h13(0)".
template<int kEntry>
void RecordDisplayHook(int display)
{
    s_Log.push_back("h" + std::to_string(kEntry) + "(" + std::to_string(display) + ")");
}

// The fold assigns one instantiation per number in the sequence. The numbers index the table
// directly, so they must stay below its entry count.
template<int... kEntries>
void InstallRecorders(PlayerLoopHooks& hooks, std::integer_sequence<int, kEntries...>)
{
    ((hooks.entries[kEntries] = &RecordHook<kEntries>), ...);
}

// Fill the slots for the allocation test, where the hooks must be called without building log
// strings.
void EmptyHook() {}
void EmptyDisplayHook(int) {}

class RecordingAudio : public NullAudio
{
public:
    void FixedUpdate() override { s_Log.push_back("audio.fixed"); }
    void Update() override { s_Log.push_back("audio.update"); }
    // Logged as "audio.end" because it comes after the second observer call, well apart from
    // "audio.update".
    void VideoTexturesUpdate() override { s_Log.push_back("audio.end"); }
};

// One behaviour per update list, named after the list it joins.
class ListBehaviour : public Behaviour
{
public:
    enum List { kFixed, kUpdate, kLate, kAdditional };

    // The node is tied to this object once, here; joining a list later just links the node.
    explicit ListBehaviour(MemoryLabel label) : Behaviour(label), m_Node(this) {}
    ~ListBehaviour() override {}

    void FixedUpdate() override { s_Log.push_back("FixedUpdate"); }
    // The normal and the additional update list both call Update, so the chosen list decides which
    // name is logged.
    void Update() override { s_Log.push_back(list == kAdditional ? "AdditionalUpdate" : "Update"); }
    void LateUpdate() override { s_Log.push_back("LateUpdate"); }
    // Reads the list field, so the field must be set before the behaviour is enabled; a later
    // change would not move a node that is already linked.
    void AddToManager() override
    {
        switch (list)
        {
            case kFixed: GetFixedBehaviourManager().AddBehaviour(m_Node, 0); break;
            case kUpdate: GetBehaviourManager().AddBehaviour(m_Node, 0); break;
            case kLate: GetLateBehaviourManager().AddBehaviour(m_Node, 0); break;
            case kAdditional: GetUpdateManager().AddBehaviour(m_Node, 0); break;
        }
    }
    // Unlinks through the node itself, so it needs no switch over the lists.
    void RemoveFromManager() override { m_Node.RemoveFromList(); }

    List list = kUpdate;

private:
    BehaviourListNode m_Node;
};

// The network test puts one instance into two manager slots, so a playing frame logs "network"
// twice.
class CountingNetworkManager : public NetworkManager
{
public:
    explicit CountingNetworkManager(MemoryLabel label) : NetworkManager(label) {}
    ~CountingNetworkManager() override {}
    void NetworkUpdate() override { s_Log.push_back("network"); }
};

class RecordingObserver : public IPlayerLoopObserver
{
public:
    void OnPlayerLoopStep() override { s_Log.push_back("observer"); }
};

// Handed to the delayed call as a raw user-data pointer, so an entry must outlive the queue's use
// of it.
struct QueuedCall
{
    const char* name;
    int mode;
};
// RunDelayed is a plain function and can't reach the fixture, so QueueDelayedCalls leaves the
// manager here for it.
DelayedCallManager* s_Calls = nullptr;

// Logs its name and queues itself again, as a waiting coroutine does: it runs
// once in each later pass of its mode.
void RunDelayed(Object* object, void* userData)
{
    QueuedCall* call = static_cast<QueuedCall*>(userData);
    s_Log.push_back(call->name);
    // Queued with no delay and the same mode. A frame with two fixed steps therefore logs
    // "delayed1" twice, and "delayed2" appears twice because mode 2 has two passes in a frame.
    s_Calls->CallDelayed(&RunDelayed, object->GetInstanceID(), 0.0f, call, 0.0f, nullptr, call->mode);
}

class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The statics outlive a fixture, so what an earlier test left in them is dropped first.
        s_Log.clear();
        s_OnHook39 = nullptr;
        s_FakeNow = 50.0;
        // Installed before the time manager is created and reset, so that its starting time comes
        // from the fake clock.
        SetPlatformTimeFunction(&FakeClock);
        SetWorldPlaying(true);
        // The frames run as the platform side runs them: its steps, and the
        // present that hands the statistics to the shell.
        InstallIOSPlayerPlatform();
        // The old device is kept because the recording one is a member and goes away with the
        // fixture.
        previousDevice = SetGfxDevice(&device);

        time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, time);
        // No file load brings this manager to life, so its defaults and its awakening are run by
        // hand.
        time->Reset();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(SetManagerInContext(kTimeManager, time));
        calls = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, calls);
        ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, calls));
        // Delayed calls are queued against an object's instance ID; this plain object serves as
        // their target.
        owner = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, owner);
        // Comes last, once the managers are in place, so that the test's first frame starts from a
        // fresh reset at 50 s.
        time->ResetTime(true);
    }

    void TearDown() override
    {
        // Assigning a fresh table removes the recorders, so a later test starts with the default
        // slots.
        GetPlayerLoopHooks() = PlayerLoopHooks();
        SetIAudio(nullptr);
        SetWorldPlaying(true);
        for (int32_t id : behaviours)
        {
            // Looked up by ID, so a behaviour that has already been deleted is skipped instead of
            // being deleted twice.
            if (Object* behaviour = Object::IDToPointer(id))
                DeleteObject(behaviour);
        }
        // The slots are emptied before the objects are deleted, so the context doesn't point at a
        // dead manager.
        SetManagerInContext(kDelayedCallManager, nullptr);
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(owner);
        DeleteObject(calls);
        DeleteObject(time);
        SetGfxDevice(previousDevice);
        SetPlatformTimeFunction(nullptr);
        s_OnHook39 = nullptr;
    }

    void InstallAllRecorders()
    {
        PlayerLoopHooks& hooks = GetPlayerLoopHooks();
        // The sequence runs from 0 to kEntryCount - 1, so a slot added to the table gets a
        // recorder without a change here.
        InstallRecorders(hooks, std::make_integer_sequence<int, PlayerLoopHooks::kEntryCount>());
        // 13 and 42 are told the display; the plain slots of those numbers stay unused.
        hooks.entries[PlayerLoopHooks::kRenderDisplay] = nullptr;
        hooks.entries[PlayerLoopHooks::kGUIRepaint] = nullptr;
        hooks.renderDisplay = &RecordDisplayHook<13>;
        hooks.guiRepaint = &RecordDisplayHook<42>;
    }

    void AddBehaviour(ListBehaviour::List list)
    {
        ListBehaviour* behaviour =
            static_cast<ListBehaviour*>(ProduceObject<ListBehaviour>(kMemBaseObject, kCreateObjectDefault));
        // A produced object has no instance ID yet; it needs one here because tear-down finds it
        // by that ID.
        ASSERT_NE(nullptr, AllocateInstanceID(behaviour));
        // Must come before enabling, since AddToManager picks its list from this field.
        behaviour->list = list;
        behaviour->UpdateEnabledState(true);
        behaviours.push_back(behaviour->GetInstanceID());
    }

    void QueueDelayedCalls()
    {
        // Static because the queue keeps pointers to these entries after this method returns. The
        // number in each name is the mode it is queued with.
        static QueuedCall queued[] = {{"delayed4", 4}, {"delayed1", 1}, {"delayed2", 2}, {"delayed32", 32}};
        s_Calls = calls;
        for (QueuedCall& call : queued)
            calls->CallDelayed(&RunDelayed, owner->GetInstanceID(), 0.0f, &call, 0.0f, nullptr, call.mode);
    }

    // Two frames bring the clock past the reset (one step each); the next
    // frame 40 ms later runs two fixed steps.
    void WarmUp()
    {
        PlayerLoop(false, true, nullptr);
        // The clock reads 50.00 in the first frame and 50.04 in the second, and is left at 50.08,
        // so the caller's next frame is 40 ms long without moving the clock itself.
        s_FakeNow += 0.04;
        PlayerLoop(false, true, nullptr);
        s_FakeNow += 0.04;
        // Drops what the two warm-up frames recorded, so a test sees its own frame alone.
        s_Log.clear();
        device.calls.clear();
    }

    // Every hook recorded, the audio module, one behaviour per list, the
    // clock past its reset and one delayed call of each pass kind queued.
    void PrepareFullFrame()
    {
        InstallAllRecorders();
        SetIAudio(&audio);
        AddBehaviour(ListBehaviour::kFixed);
        AddBehaviour(ListBehaviour::kUpdate);
        AddBehaviour(ListBehaviour::kLate);
        AddBehaviour(ListBehaviour::kAdditional);
        // The hooks and behaviours are in place before the warm-up, and the delayed calls are
        // queued after it. Queued earlier, they would already have run in the warm-up frames.
        WarmUp();
        QueueDelayedCalls();
    }

    std::string Joined() const
    {
        std::string text;
        // The separator goes in front of each entry but the first, so an empty log gives an empty
        // string and the text has no trailing space.
        for (const std::string& entry : s_Log)
            text += (text.empty() ? "" : " ") + entry;
        return text;
    }

    RecordingGfxDevice device;
    GfxDevice* previousDevice = nullptr;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    Object* owner = nullptr;
    std::vector<int32_t> behaviours;
    RecordingAudio audio;
};

// One fixed step as the loop runs it while the world plays; the first step of
// a frame adds hook 6.
const char* const kFixedStep = "h31 audio.fixed FixedUpdate h25 h10 h37 h2 h8 h28 delayed1";
const char* const kFirstFixedStep = "h31 h6 audio.fixed FixedUpdate h25 h10 h37 h2 h8 h28 delayed1";

// Spells out the 40 ms frame: a first fixed step with hook 6, a second without it, then the rest.
// Some names occur more than once on purpose: h10 runs in each fixed step and again after Update,
// and h14 runs near the start and after the late updates.
std::string ExpectedFrame(bool rendered)
{
    std::string frame = "h18 h17 h39 h34 h35 h19 h14 delayed4 h30 ";
    frame += std::string(kFirstFixedStep) + " " + kFixedStep;
    frame += " h3 h7 h43 h0 h32 Update h23 delayed2 h1 h26 h10 h27 h36 h20 LateUpdate h38 h40 h24 delayed2"
             " h14 h15 h16 audio.update h22 h5 h21 h33 observer AdditionalUpdate observer audio.end h29 h11 h12";
    // Drawing adds just the two display hooks; the end-of-frame calls and h41 follow in both
    // cases.
    if (rendered)
        frame += " h13(0) h42(0)";
    frame += " delayed32 h41";
    return frame;
}
}

TEST_F(PlayerLoopTest, OneFrameRunsEveryStageInItsOrder)
{
    PrepareFullFrame();
    // The count belongs to the whole process and earlier tests raise it, so the test compares the
    // difference.
    const int presentsBefore = KemraGetPresentCount();
    RecordingObserver observer;

    PlayerLoop(false, true, &observer);

    EXPECT_EQ(ExpectedFrame(true), Joined());
    // The statistics reach the shell with the present, then start again.
    EXPECT_EQ(presentsBefore + 1, KemraGetPresentCount());
    // The two fixed steps of the 40 ms frame, as handed over with the present.
    EXPECT_EQ(2, KemraGetLastFrameStats().counts[0]);
    EXPECT_EQ(0u, GetFrameStats().fixedUpdateCount);
    EXPECT_EQ(0u, GetFrameStats().behaviourUpdate);
    // The device frame ends and presents after the end-of-frame calls.
    const std::vector<std::string>& d = device.calls;
    auto end = std::find(d.begin(), d.end(), "EndFrame");
    ASSERT_NE(d.end(), end);
    // Searched from EndFrame onwards, so a present that came before the end of the frame would
    // fail.
    EXPECT_NE(d.end(), std::find(end, d.end(), "PresentFrame"));
    EXPECT_NE(d.end(), std::find(d.begin(), d.end(), "BeginFrame"));
}

TEST_F(PlayerLoopTest, ThePlatformStepsRunAtTheirPointsOfTheFrame)
{
    PrepareFullFrame();
    // The braces empty the steps that are not set below.
    PlayerPlatformHooks platform = {};
    platform.updateWebRequests = [] { s_Log.push_back("web"); };
    platform.dispatchEvents = [] { s_Log.push_back("events"); };
    platform.deliverPluginMessages = [] { s_Log.push_back("plugins"); };
    // Logs the counter as it stands during the present. "present(2)" shows that the frame's
    // statistics are still there at that point, and the last check shows that they are zero
    // afterwards.
    platform.presentFrame = [] { s_Log.push_back("present(" + std::to_string(GetFrameStats().fixedUpdateCount) + ")"); };
    platform.dispatchServiceResult = [] { s_Log.push_back("service"); };
    SetPlayerPlatformHooks(&platform);
    RecordingObserver observer;

    PlayerLoop(false, true, &observer);

    const std::string fixedSteps = std::string(kFirstFixedStep) + " " + kFixedStep;
    EXPECT_EQ("h18 h17 h39 h34 h35 web h19 h14 delayed4 events h30 " + fixedSteps +
                  " h3 h7 h43 h0 h32 Update h23 delayed2 h1 h26 h10 h27 h36 h20 LateUpdate h38 h40 h24 delayed2"
                  " h14 h15 h16 audio.update h22 h5 h21 h33 observer plugins AdditionalUpdate observer audio.end h29"
                  " h11 h12 h13(0) h42(0) delayed32 h41 present(2) service",
        Joined());
    EXPECT_EQ(0u, GetFrameStats().fixedUpdateCount);
}

TEST_F(PlayerLoopTest, WithoutThePlatformSideTheDeviceAlonePresents)
{
    WarmUp();
    // Done after the warm-up, because set-up has installed the platform's steps and this frame
    // must run without them. The shell's present count then stays put, yet the device presents and
    // the statistics still start again.
    SetPlayerPlatformHooks(nullptr);
    const int presentsBefore = KemraGetPresentCount();

    PlayerLoop(false, true, nullptr);

    EXPECT_EQ(presentsBefore, KemraGetPresentCount());
    const std::vector<std::string>& d = device.calls;
    auto end = std::find(d.begin(), d.end(), "EndFrame");
    ASSERT_NE(d.end(), end);
    EXPECT_NE(d.end(), std::find(end, d.end(), "PresentFrame"));
    EXPECT_EQ(0u, GetFrameStats().fixedUpdateCount);
}

TEST_F(PlayerLoopTest, BatchModeDrawsAndPresentsNothingButEndsTheFrame)
{
    PrepareFullFrame();
    const int presentsBefore = KemraGetPresentCount();
    const int batchBefore = GetRenderManager().GetBatchModeCallCount();
    const int renderBefore = GetRenderManager().GetRenderCamerasCallCount();
    RecordingObserver observer;

    // The first argument selects batch mode. The scripts, hooks and delayed calls run as usual,
    // but the render manager gets its batch-mode call in place of the camera rendering.
    PlayerLoop(true, true, &observer);

    EXPECT_EQ(ExpectedFrame(false), Joined());
    EXPECT_EQ(presentsBefore, KemraGetPresentCount());
    EXPECT_EQ(batchBefore + 1, GetRenderManager().GetBatchModeCallCount());
    EXPECT_EQ(renderBefore, GetRenderManager().GetRenderCamerasCallCount());
    for (const char* call : {"BeginFrame", "EndFrame", "PresentFrame"})
        EXPECT_EQ(device.calls.end(), std::find(device.calls.begin(), device.calls.end(), call)) << call;
}

TEST_F(PlayerLoopTest, WithoutRenderingTheEndOfFrameCallsStillRun)
{
    InstallAllRecorders();
    WarmUp();
    QueueDelayedCalls();
    const int presentsBefore = KemraGetPresentCount();

    // The second argument turns rendering off. Hooks 5, 29 and 13 drop out with it, while the mode
    // 32 calls and h41 still close the frame.
    PlayerLoop(false, false, nullptr);

    const std::string log = Joined();
    EXPECT_NE(std::string::npos, log.find("delayed32 h41")) << log;
    EXPECT_EQ(std::string::npos, log.find("h5 ")) << log;
    EXPECT_EQ(std::string::npos, log.find("h13")) << log;
    EXPECT_EQ(std::string::npos, log.find("h29")) << log;
    EXPECT_EQ(presentsBefore, KemraGetPresentCount());
}

TEST_F(PlayerLoopTest, AStoppedWorldCountsFixedStepsWithoutSimulating)
{
    InstallAllRecorders();
    SetIAudio(&audio);
    AddBehaviour(ListBehaviour::kFixed);
    WarmUp();
    QueueDelayedCalls();
    // Stopped after the warm-up, so the clock is already past its reset and the 40 ms frame still
    // holds two fixed steps.
    SetWorldPlaying(false);

    PlayerLoop(false, true, nullptr);

    const std::string log = Joined();
    // The trailing spaces keep a short name from matching a longer one: "h3" alone would be found
    // in "h30", and "h2" in "h20", both of which may run in a stopped world.
    for (const char* absent : {"h31", "h6 ", "audio.fixed", "FixedUpdate", "h25", "h10", "h37", "h2 ", "h8 ",
             "h28", "delayed1", "h3 ", "h7 ", "h26", "h27", "h36"})
        EXPECT_EQ(std::string::npos, log.find(absent)) << absent << " in " << log;
    // Both steps are counted although nothing was simulated in them.
    EXPECT_EQ(2, KemraGetLastFrameStats().counts[0]);
    // In a playing frame the fixed steps, h3 and h7 stand between h30 and h43; here the two are
    // neighbours.
    EXPECT_NE(std::string::npos, log.find("delayed4 h30 h43 h0 h32")) << log;
}

TEST_F(PlayerLoopTest, AZeroTimeScaleRunsItsHook)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // The one slot filled in this test, so the log is either empty or "h4".
    hooks.entries[PlayerLoopHooks::kPhysicsZeroTimeScale] = &RecordHook<4>;
    WarmUp();
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ("", Joined());
    // The frame before this ran at the starting time scale and left the log empty, so the hook is
    // tied to the scale of 0.
    time->SetTimeScale(0.0f);
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ("h4", Joined());
}

TEST_F(PlayerLoopTest, ARecursiveCallLogsOnceAndLeavesTimeAlone)
{
    InstallAllRecorders();
    WarmUp();
    // Hook 39 runs early in the frame, while the outer call is still active, so this call is the
    // recursive one.
    s_OnHook39 = [] { PlayerLoop(false, true, nullptr); };
    const int32_t framesBefore = time->GetFrameCount();
    LogCapture log;

    PlayerLoop(false, true, nullptr);

    EXPECT_EQ(1u, log.CountContaining("An abnormal situation has occurred: the PlayerLoop internal function has "
                                      "been called recursively. Please contact Customer Support with a sample "
                                      "project so that we can reproduce the problem and troubleshoot it."));
    // Up by one and not two: the inner call returned without advancing the time manager.
    EXPECT_EQ(framesBefore + 1, time->GetFrameCount());
    // The inner call ran nothing of its own: every start-of-frame hook ran once.
    EXPECT_EQ(1, std::count(s_Log.begin(), s_Log.end(), "h18"));
    EXPECT_EQ(1, std::count(s_Log.begin(), s_Log.end(), "h39"));
    // The outer frame finished and cleared its guard: the next frame runs.
    s_OnHook39 = nullptr;
    s_Log.clear();
    // Hook 39 does nothing extra by now, so this is an ordinary frame; h41, the last hook of a
    // frame, shows that it ran to its end.
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ(framesBefore + 2, time->GetFrameCount());
    EXPECT_EQ(1, std::count(s_Log.begin(), s_Log.end(), "h41"));
}

TEST_F(PlayerLoopTest, TheVerticalSyncRateIsStoredOnlyWithVerticalSync)
{
    WarmUp();
    // An arbitrary non-zero rate, so that the 0 read back must have been written by the timing
    // update.
    time->SetVSyncFrameRate(77);
    PlayerUpdateFrameTiming();
    // No quality level on this host: no vertical sync, so the rate is 0.
    EXPECT_EQ(0, time->GetVSyncFrameRate());
}

TEST(PlayerFrameRateTests, EffectiveRateFollowsVerticalSyncOrTheTarget)
{
    // With vertical sync the refresh rate is divided by the sync count and the target is ignored:
    // 60 / 2 gives 30, and a target of 30 on a 120 Hz display with count 1 gives 120. A refresh
    // rate of 0 counts as 60, so count 3 gives 20. Without vertical sync the target applies,
    // capped at 1000, and a target of 0 or -1 also gives 1000.
    const struct
    {
        int target;
        int vSync;
        int refresh;
        float rate;
    } cases[] = {
        {-1, 0, 60, 1000.0f}, {30, 0, 60, 30.0f}, {-1, 2, 60, 30.0f}, {5000, 0, 60, 1000.0f},
        {-1, 3, 0, 20.0f}, {0, 0, 60, 1000.0f}, {45, 0, 60, 45.0f}, {30, 1, 120, 120.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rate, ComputeEffectiveTargetFrameRate(c.target, c.vSync, c.refresh))
            << c.target << " " << c.vSync << " " << c.refresh;
}

TEST(PlayerFrameRateTests, TheTargetStartsUnsetAndEachChangeReachesTheShell)
{
    // Relies on no earlier code in the process having left a target set; the last line of the test
    // puts -1 back for the same reason.
    EXPECT_EQ(-1, GetTargetFrameRate());
    EXPECT_EQ(1000.0f, GetEffectiveTargetFrameRate(0));
    const int changes = KemraGetFramerateChangeCount();
    SetTargetFrameRate(24);
    EXPECT_EQ(24, GetTargetFrameRate());
    EXPECT_EQ(24, GetTargetFrameRate2());
    EXPECT_EQ(24.0f, GetEffectiveTargetFrameRate(0));
    EXPECT_EQ(24, KemraGetNotifiedFramerate());
    EXPECT_EQ(changes + 1, KemraGetFramerateChangeCount());
    SetTargetFrameRate(-1);
}

TEST_F(PlayerLoopTest, FramesAfterAWarmUpAllocateNothing)
{
    // The recording device stores the name of each call, so a device that keeps no such list takes
    // its place here.
    NullGfxDevice nullDevice;
    SetGfxDevice(&nullDevice);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (PlayerLoopHook& entry : hooks.entries)
        entry = &EmptyHook;
    hooks.renderDisplay = &EmptyDisplayHook;
    hooks.guiRepaint = &EmptyDisplayHook;
    AddBehaviour(ListBehaviour::kFixed);
    AddBehaviour(ListBehaviour::kUpdate);
    // The delayed calls queue themselves again in each pass: their nodes come
    // back to the queue's pool.
    QueueDelayedCalls();
    // Ten uncounted frames let pools and queues grow to the size they need.
    for (int i = 0; i < 10; ++i)
    {
        s_FakeNow += 0.016;
        PlayerLoop(false, true, nullptr);
    }
    s_Log.clear();
    // Room for 64 entries in each of the 100 frames, so the log doesn't have to grow while
    // requests are counted.
    s_Log.reserve(100 * 64);
    const int32_t framesBefore = time->GetFrameCount();
    const int presentsBefore = nullDevice.GetPresentFrameCount();
    // Read after the reserve, so that the test's own preparation is not counted.
    const uint64_t before = GetMemoryManager().GetAllocationRequestCount();
    for (int i = 0; i < 100; ++i)
    {
        s_FakeNow += 0.016;
        PlayerLoop(false, true, nullptr);
    }
    const uint64_t after = GetMemoryManager().GetAllocationRequestCount();
    EXPECT_EQ(before, after);
    // Shows that the 100 frames really ran and presented; a loop that returned early would also
    // allocate nothing.
    EXPECT_EQ(framesBefore + 100, time->GetFrameCount());
    EXPECT_EQ(presentsBefore + 100, nullDevice.GetPresentFrameCount());
    // The null device is a local of this test, so the fixture's device must be current again
    // before it goes out of scope.
    SetGfxDevice(&device);
}

TEST_F(PlayerLoopTest, NetworkManagersUpdateWhilePlayingWhenTheirSlotIsFilled)
{
    WarmUp();
    Object* network = ProduceObject<CountingNetworkManager>(kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, AllocateInstanceID(network));
    ASSERT_TRUE(SetManagerInContext(kNetworkManager, network));
    ASSERT_TRUE(SetManagerInContext(kMasterServerInterface, network));
    // Fills one slot, which shows that hook 36 follows both network updates and, like them, is
    // skipped in a stopped world.
    GetPlayerLoopHooks().entries[PlayerLoopHooks::kAfterNetworkUpdate] = &RecordHook<36>;

    PlayerLoop(false, true, nullptr);
    EXPECT_EQ("network network h36", Joined());
    s_Log.clear();
    SetWorldPlaying(false);
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ("", Joined());

    // Both slots hold the same object, so both are emptied before its single deletion.
    SetManagerInContext(kNetworkManager, nullptr);
    SetManagerInContext(kMasterServerInterface, nullptr);
    DeleteObject(network);
}

TEST_F(PlayerLoopTest, TheRenderFrameActivatesTheBackBufferDrawsTheDisplaysAndEndsTheGeometryJobs)
{
    WarmUp();
    device.calls.clear();

    // Calls the render step directly, so the device calls checked below come from it and not from
    // the rest of the loop.
    PlayerRenderFrame(true);

    // In this order, with whatever else the cameras do in between.
    const std::vector<std::string> order = {"IsValidState", "SetRenderTargets", "BeginFrame", "SetActiveDisplay(0)",
        "EndAllGeometryJobs", "EndFrame", "SetInvertProjectionMatrix(0)", "PresentFrame"};
    auto at = device.calls.begin();
    for (const std::string& call : order)
    {
        // Each search starts where the last one ended, so the calls must come in this order but
        // need not be adjacent. The names in the list differ, so one recorded call can't satisfy
        // two of them.
        at = std::find(at, device.calls.end(), call);
        ASSERT_NE(device.calls.end(), at) << call;
    }
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.lastRenderTargets.color[0]);
}

namespace
{
// Samples of axis 0 in joystick row 0, taken by whichever hooks SeeRowZero is installed in.
std::vector<float> s_RowZeroSeen;
void SeeRowZero()
{
    s_RowZeroSeen.push_back(GetInputManager().GetJoystickAxis(0, 0));
}
}

TEST_F(PlayerLoopTest, InputIsProcessedOnlyWhilePlayingAndItsFrameEndsEveryFrame)
{
    InputManager* input = static_cast<InputManager*>(
        CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(SetManagerInContext(kInputManager, input));
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Hook 19 runs just before the input, hook 30 after the start-of-frame delayed calls.
    hooks.entries[PlayerLoopHooks::kTextMeshGarbageCollect] = &SeeRowZero;
    hooks.entries[PlayerLoopHooks::kDirectorPrepareFrame] = &SeeRowZero;
    s_RowZeroSeen.clear();
    // Set on joystick 1 but read back through row 0, which shows the value once the input has been
    // processed.
    input->SetJoystickAxis(1, 0, 0.5f);
    input->SetKeyState(32, 1);
    GUIEvent event;
    event.type = GUIEvent::kMouseDown;
    GetGUIEventManager().QueueEvent(event);

    PlayerLoop(false, true, nullptr);
    // Still 0 at hook 19 and 0.5 at hook 30, so the processing falls between the two.
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f}), s_RowZeroSeen);
    // The press is over once the frame has ended, while the key itself still counts as held.
    EXPECT_FALSE(input->GetKeyDown(32));
    EXPECT_TRUE(input->GetKey(32));
    EXPECT_EQ(0u, GetGUIEventManager().GetEventCount());

    SetWorldPlaying(false);
    input->SetJoystickAxis(1, 0, 0.25f);
    input->SetKeyState(33, 1);
    GetGUIEventManager().QueueEvent(event);
    PlayerLoop(false, true, nullptr);
    // The stopped world did not process the input, so row 0 keeps 0.5 from the frame before
    // instead of taking 0.25.
    EXPECT_EQ(0.5f, input->GetJoystickAxis(0, 0));
    // The end of the input frame runs all the same: the new press is cleared and the event queue
    // emptied.
    EXPECT_FALSE(input->GetKeyDown(33));
    EXPECT_EQ(0u, GetGUIEventManager().GetEventCount());

    SetManagerInContext(kInputManager, nullptr);
    DeleteObject(input);
}

TEST_F(PlayerLoopTest, TheScreenLearnsWhetherTheMouseLiesOnIt)
{
    // The screen manager may already exist; it is released at the end just when this test created
    // it.
    const bool hadScreen = GetScreenManagerPtr() != nullptr;
    if (!hadScreen)
        InitScreenManager();
    ScreenManager& screen = *GetScreenManagerPtr();
    InputManager* input = static_cast<InputManager*>(
        CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(SetManagerInContext(kInputManager, input));
    const float width = (float)screen.GetWidth(), height = (float)screen.GetHeight();
    const struct
    {
        // Both edges count as inside: (0, 0) and (width, height) are on the screen, while half a
        // unit below 0 or one unit past the far edge is off it.
        float x, y;
        bool inside;
    } rows[] = {{0.0f, 0.0f, true}, {width, height, true}, {width * 0.5f, height * 0.5f, true}, {-1.0f, 5.0f, false},
        {5.0f, -0.5f, false}, {width + 1.0f, 5.0f, false}, {5.0f, height + 1.0f, false}};
    for (const auto& row : rows)
    {
        input->SetMousePosition(row.x, row.y);
        // Set to the wrong answer first, so a match proves that the update wrote the flag.
        screen.SetPointerInsideScreen(!row.inside);
        PlayerUpdateScreenAndInput();
        EXPECT_EQ(row.inside, screen.GetPointerInsideScreen()) << row.x << ", " << row.y;
    }
    SetManagerInContext(kInputManager, nullptr);
    DeleteObject(input);
    if (!hadScreen)
        ReleaseScreenManager();
}

TEST_F(PlayerLoopTest, ThePostLoadCleanUpReleasesUnusedTexturesAndInvalidatesTheDevice)
{
    const bool hadPool = GetTemporaryRenderTexturePool() != nullptr;
    if (!hadPool)
        TemporaryRenderTexturePool::Create();
    // Installed before the clean-up is called, as the pool and device work checked below belongs
    // to the player's side of a scene switch.
    InstallSceneSwitchPlayerHooks();
    const int32_t poolFrame = GetTemporaryRenderTexturePool()->GetFrame();
    device.calls.clear();

    PostLoadCleanup();

    // The clean-up moves the pool on by exactly one frame. The starting value is read beforehand
    // because an existing pool may already have counted some.
    EXPECT_EQ(poolFrame + 1, GetTemporaryRenderTexturePool()->GetFrame());
    EXPECT_EQ(1, std::count(device.calls.begin(), device.calls.end(), std::string("InvalidateState")));
    // A pool that was there before the test is left alone.
    if (!hadPool)
        TemporaryRenderTexturePool::Destroy();
}
