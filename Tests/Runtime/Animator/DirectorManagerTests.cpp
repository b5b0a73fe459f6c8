/*
 * Plays small node graphs on TestPlayer objects and drives the director by hand, through direct
 * ExecutePhase and PrepareFrame calls. A graph whose nodes are native goes on a phase's job list,
 * and one script node with callbacks moves it to the main-thread list. Player callbacks are
 * grouped by function and phase, and RecordCallback logs each call to s_Calls and then runs
 * s_DuringCallback, which lets a test change players in the middle of a phase. Changes made inside
 * a phase wait until the next ExecutePhase, whatever its number, while those made between phases
 * act at once.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Tests/Runtime/Animator/DirectorTestSupport.h"
#include "Tests/Runtime/Animator/FakeScriptingHooks.h"

namespace
{
// Holds one call of a callback, not one player: two players sharing a callback give a single
// record with entries equal to 2.
struct CallbackCall
{
    std::string name;
    size_t entries;
};
std::vector<CallbackCall> s_Calls;
// What a callback does to the test while it runs.
void (*s_DuringCallback)() = nullptr;

// The tag gives each instantiation its own address. RecordCallback<1> and RecordCallback<2> are
// therefore different callbacks to the director and land in different groups.
template<int kTag>
void RecordCallback(dynamic_array<DirectorPlayerEntry>& entries)
{
    // Recorded before the hook runs, so the entry count is the one the director passed in,
    // untouched by what the hook does.
    s_Calls.push_back({"callback" + std::to_string(kTag), entries.size()});
    if (s_DuringCallback != nullptr)
        s_DuringCallback();
}

class DirectorManagerTests : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        // The log is a static that outlives each test, so calls left by the previous one would
        // spoil the counts.
        s_Calls.clear();
        s_DuringCallback = nullptr;
    }
    void TearDown() override
    {
        // Cleared ahead of the base teardown, so a callback that ran from there would not act on
        // test objects.
        s_DuringCallback = nullptr;
        DirectorTest::TearDown();
    }

    // The phase given here is when the callback runs. It is separate from player->phase, which
    // picks where the graph is processed. The player is returned unplayed, so a test can still set
    // its mode or phase before Play.
    TestPlayer* PlayerWithCallback(DirectorPhaseCallbackFunction callback, int phase)
    {
        TestPlayer* player = NewPlayer();
        player->callbacks.push_back({callback, phase});
        return player;
    }

    // Every nine ExecutePhase in order, once.
    void RunAllPhases()
    {
        for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
            Director().ExecutePhase(phase);
    }

    // The first flag gives the class a prepare callback and the second a process callback. A class
    // with neither, like noCallbacks, yields playables that count as native.
    fakescripting::FakeClass scriptedPrepare{true, false, false, false};
    fakescripting::FakeClass scriptedProcess{false, true, false, false};
    fakescripting::FakeClass noCallbacks{};
};

// s_DuringCallback is a plain function pointer, so its lambdas cannot capture. What they work on
// has to be static, and a test sets it before the phase that runs them.
TestPlayer* s_Player = nullptr;
Playable* s_Root = nullptr;
}

TEST_F(DirectorManagerTests, InitializeFillsTheNineHooksAndTheThreeLists)
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (PlayerLoopHooks::Entry entry :
        {PlayerLoopHooks::kDirectorPrepareFrame, PlayerLoopHooks::kDirectorFixedStep, PlayerLoopHooks::kDirectorFixedUpdate,
            PlayerLoopHooks::kDirectorAfterFixedPhysics, PlayerLoopHooks::kDirectorUpdate,
            PlayerLoopHooks::kDirectorBeforeAnimation, PlayerLoopHooks::kDirectorAfterAnimation,
            PlayerLoopHooks::kDirectorLateUpdate, PlayerLoopHooks::kDirectorBeforeRender})
        EXPECT_NE(hooks.entries[entry], nullptr) << entry;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // A count above zero, not an exact one, leaves room for other subscribers on these global
    // lists.
    EXPECT_GT(callbacks.didUnloadScene.Count(), 0);
    EXPECT_GT(callbacks.beforeManagersCleanup.Count(), 0);
    EXPECT_GT(callbacks.renderFrame.Count(), 0);
}

TEST_F(DirectorManagerTests, ANativeGraphIsProcessedInAJobAndItsPlayersInTheirGroup)
{
    TestPlayer* player = PlayerWithCallback(&RecordCallback<1>, 3);
    RecordingPlayable* root = NewNode();
    RecordingPlayable* leaf = NewNode();
    ASSERT_TRUE(Playable::Connect(leaf, root, -1, -1));
    player->Play(root, nullptr);
    ASSERT_NE(player->GetGraph(), nullptr);
    EXPECT_EQ(player->GetGraph()->frame.allNative, 1);
    EXPECT_EQ(Director().GetJobList(2).size(), 1u);
    EXPECT_TRUE(Director().GetMainThreadList(2).empty());
    // Play may already have prepared the nodes, so the phase is measured as a difference from this
    // count.
    const int boundPrepares = leaf->prepareCount.load();

    Director().ExecutePhase(2);
    EXPECT_EQ(leaf->prepareCount.load(), boundPrepares + 1);
    // The graph is processed in phase 2, but its player's callback is bound to phase 3 and has to
    // wait for it.
    EXPECT_TRUE(s_Calls.empty());
    Director().ExecutePhase(3);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].entries, 1u);
    EXPECT_EQ(player->changes, 0);
}

TEST_F(DirectorManagerTests, TwoPlayersOfOneCallbackShareOneCall)
{
    TestPlayer* first = PlayerWithCallback(&RecordCallback<1>, 5);
    TestPlayer* second = PlayerWithCallback(&RecordCallback<1>, 5);
    TestPlayer* other = PlayerWithCallback(&RecordCallback<2>, 5);
    first->Play(NewNode(), nullptr);
    second->Play(NewNode(), nullptr);
    other->Play(NewNode(), nullptr);
    // Three players make two groups: first and second share one function, other has its own.
    EXPECT_EQ(Director().GetCallbackGroupCount(5), 2u);
    Director().ExecutePhase(5);
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Calls[0].name, "callback1");
    EXPECT_EQ(s_Calls[0].entries, 2u);
    EXPECT_EQ(s_Calls[1].name, "callback2");
    EXPECT_EQ(s_Calls[1].entries, 1u);
}

TEST_F(DirectorManagerTests, PlayAndStopInACallbackActAtTheNextPhase)
{
    s_Player = PlayerWithCallback(&RecordCallback<1>, 2);
    s_Root = NewNode();
    TestPlayer* trigger = PlayerWithCallback(&RecordCallback<2>, 2);
    trigger->Play(NewNode(), nullptr);
    s_DuringCallback = [] {
        // Every recorded callback runs this hook, so the check keeps a second run from playing the
        // same player again.
        if (s_Player->GetGraph() == nullptr)
            s_Player->Play(s_Root, nullptr);
    };
    Director().ExecutePhase(2);
    // The group of s_Player did not join the phase already running, so the trigger's call is the
    // single one.
    ASSERT_EQ(s_Calls.size(), 1u);
    // Registered only when the next phase starts.
    EXPECT_EQ(Director().GetJobList(2).size(), 1u);
    s_DuringCallback = nullptr;
    // Phase 4 has nothing to do with either graph. Its start is enough to apply the queued Play to
    // the list of phase 2.
    Director().ExecutePhase(4);
    EXPECT_EQ(Director().GetJobList(2).size(), 2u);
    s_Calls.clear();
    Director().ExecutePhase(2);
    EXPECT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Player->changes, 0);

    // Both groups now belong to phase 2, so the hook can run twice and Stop can reach a player
    // that is already stopped.
    s_DuringCallback = [] { s_Player->Stop(); };
    s_Calls.clear();
    Director().ExecutePhase(2);
    EXPECT_EQ(Director().GetJobList(2).size(), 2u);
    s_DuringCallback = nullptr;
    Director().ExecutePhase(0);
    // The trigger's graph is the one that remains.
    EXPECT_EQ(Director().GetJobList(2).size(), 1u);
    EXPECT_EQ(Director().GetPrepareFrameGraphs().size(), 1u);
}

TEST_F(DirectorManagerTests, AChangedShapeIsReportedOnceWithItsFlag)
{
    TestPlayer* player = NewPlayer();
    Playable* root = NewNode();
    player->Play(root, nullptr);
    Director().ExecutePhase(2);
    EXPECT_EQ(player->changes, 0);
    // Connecting after Play alters a graph that is already registered, and the next phase is what
    // notices it.
    ASSERT_TRUE(Playable::Connect(NewNode(), root, -1, -1));
    Director().ExecutePhase(2);
    EXPECT_EQ(player->changes, 1);
    // Masked, because the flags may carry other bits besides the shape one.
    EXPECT_EQ(player->lastChangedFlags & kDirectorFrameShapeChanged, kDirectorFrameShapeChanged);
    // Reporting uses the change up: with no new connection, a further phase leaves the count at 1.
    Director().ExecutePhase(2);
    EXPECT_EQ(player->changes, 1);
}

TEST_F(DirectorManagerTests, AManualGraphIsNeverRegistered)
{
    TestPlayer* player = NewPlayer();
    // Set before Play, since Play is where the mode decides whether the graph is registered.
    player->mode = kDirectorTimeUpdateManual;
    player->Play(NewNode(), nullptr);
    // Manual mode keeps the graph off the lists but does not stop it from being started.
    EXPECT_EQ(player->GetGraph()->started, 1);
    EXPECT_TRUE(Director().GetPrepareFrameGraphs().empty());
    EXPECT_TRUE(Director().GetJobList(2).empty());
    player->Stop();
    // Any work that Stop left queued is carried out here, for a graph that was on no list.
    Director().ExecutePhase(2);
}

TEST_F(DirectorManagerTests, SwitchingToManualTakesARegisteredGraphOff)
{
    TestPlayer* player = NewPlayer();
    player->Play(NewNode(), nullptr);
    ASSERT_EQ(Director().GetPrepareFrameGraphs().size(), 1u);
    // No phase is running, so the graph leaves both lists at once instead of waiting for the next
    // phase.
    player->GetGraph()->SetTimeUpdateMode(kDirectorTimeUpdateManual);
    EXPECT_TRUE(Director().GetPrepareFrameGraphs().empty());
    EXPECT_TRUE(Director().GetJobList(2).empty());
}

TEST_F(DirectorManagerTests, RemovingAPlayerTakesItsGraphsOffEveryList)
{
    TestPlayer* player = PlayerWithCallback(&RecordCallback<1>, 4);
    // A phase 0 graph is stepped by the fixed clock, so it goes on the fixed-step list and not the
    // prepare-frame list.
    player->phase = 0;
    player->Play(NewNode(), nullptr);
    ASSERT_EQ(Director().GetFixedStepGraphs().size(), 1u);
    ASSERT_EQ(Director().GetJobList(0).size(), 1u);
    Director().RemovePlayer(player);
    EXPECT_TRUE(Director().GetFixedStepGraphs().empty());
    EXPECT_TRUE(Director().GetJobList(0).empty());
    // The group itself stays at index 0 with no entries, and a group without entries is not
    // called.
    EXPECT_TRUE(Director().GetCallbackGroup(4, 0).entries.empty());
    Director().ExecutePhase(4);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(DirectorManagerTests, DestroyingThePlayerObjectLeavesTheDirector)
{
    TestPlayer* player = PlayerWithCallback(&RecordCallback<1>, 2);
    player->Play(NewNode(), nullptr);
    // Emptied first, so the fixture keeps no pointer to the player that is deleted next.
    m_Players.clear();
    DeleteObject(player);
    RunAllPhases();
    EXPECT_TRUE(Director().GetPrepareFrameGraphs().empty());
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(DirectorManagerTests, BaseProcessFrameCallbackRunsProcessFrameOverTheTree)
{
    TestPlayer* player = NewPlayer();
    player->useBaseCallbacks = true;
    RecordingPlayable* root = NewNode();
    RecordingPlayable* leaf = NewNode();
    RecordingPlayable* silent = NewNode();
    ASSERT_TRUE(Playable::Connect(leaf, root, -1, -1));
    ASSERT_TRUE(Playable::Connect(silent, root, -1, -1));
    // Inputs connected with port -1 take the next place: leaf became input 0 and silent input 1. A
    // weight of zero on input 1 keeps ProcessFrame from visiting silent.
    Playable::SetInputWeight(root, 1, 0.0f);
    player->Play(root, nullptr);
    Director().ExecutePhase(2);
    EXPECT_EQ(root->processCount.load(), 1);
    EXPECT_EQ(leaf->processCount.load(), 1);
    EXPECT_EQ(silent->processCount.load(), 0);
}

TEST_F(DirectorManagerTests, AScriptGraphIsProcessedOnTheMainThread)
{
    fakescripting::Scope scripting;
    fakescripting::FakeObject script{&scriptedProcess};
    Playable* scripted = KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(script));
    // Constructing the playable links both ways: the script object now points back at it.
    EXPECT_EQ(script.native, scripted);
    EXPECT_FALSE(scripted->IsNative());
    TestPlayer* player = NewPlayer();
    player->useBaseCallbacks = true;
    RecordingPlayable* root = NewNode();
    ASSERT_TRUE(Playable::Connect(scripted, root, -1, -1));
    player->Play(root, nullptr);
    // The root is native, yet one script node below it is enough to turn the whole graph over to
    // the main thread.
    EXPECT_EQ(player->GetGraph()->frame.allNative, 0);
    EXPECT_EQ(Director().GetMainThreadList(2).size(), 1u);
    EXPECT_TRUE(Director().GetJobList(2).empty());
    Director().ExecutePhase(2);
    EXPECT_EQ(script.processCalls.load(), 1);
    // The live list holds the script playable. The root made by NewNode is alive too but is not
    // counted there.
    EXPECT_EQ(Director().GetLivePlayables().size(), 1u);
    Playable::ReleaseEnginePlayable(scripted);
    EXPECT_EQ(script.native, nullptr);
}

TEST_F(DirectorManagerTests, AScriptClassWithoutCallbacksIsNative)
{
    fakescripting::Scope scripting;
    fakescripting::FakeObject script{&noCallbacks};
    Playable* plain = KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(script));
    EXPECT_TRUE(plain->IsNative());
    fakescripting::FakeObject second{&noCallbacks};
    Playable* another = KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(second));
    EXPECT_TRUE(another->IsNative());
    // Classes without callbacks take no row in the method table, so two of them leave it empty.
    EXPECT_EQ(Director().GetScriptMethodTableSize(), 0u);
    fakescripting::FakeObject third{&scriptedPrepare};
    Playable* scripted = KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(third));
    // The first class that has a callback gets index 1, not 0.
    EXPECT_EQ(scripted->GetScriptMethodIndex(), 1);
    // The fake script objects are locals, so the playables tied to them are destroyed before they
    // go out of scope.
    Director().DestroyAllPlayables();
}

TEST_F(DirectorManagerTests, AScriptNodeJoiningANativeGraphNeverRunsInAJob)
{
    fakescripting::Scope scripting;
    TestPlayer* player = NewPlayer();
    RecordingPlayable* root = NewNode();
    RecordingPlayable* nativeLeaf = NewNode();
    ASSERT_TRUE(Playable::Connect(nativeLeaf, root, -1, -1));
    player->Play(root, nullptr);
    ASSERT_EQ(Director().GetJobList(2).size(), 1u);

    fakescripting::FakeObject script{&scriptedPrepare};
    Playable* scripted = KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(script));
    ASSERT_TRUE(Playable::Connect(scripted, root, -1, -1));
    const int nativeBefore = nativeLeaf->prepareCount.load();
    // The graph is still on the job list when this loop begins. The first pass has to move it
    // before any job starts, or the script's prepare would run off the main thread.
    for (int frame = 0; frame < 3; ++frame)
        Director().ExecutePhase(2);
    EXPECT_EQ(script.prepareCalls.load(), 3);
    EXPECT_EQ(script.prepareCallsOffMainThread.load(), 0);
    // Each node still prepares once per phase.
    EXPECT_EQ(nativeLeaf->prepareCount.load(), nativeBefore + 3);
    EXPECT_TRUE(Director().GetJobList(2).empty());
    EXPECT_EQ(Director().GetMainThreadList(2).size(), 1u);
    EXPECT_EQ(player->GetGraph()->frame.allNative, 0);
    // Joining the node is one change of shape, reported once over the three phases.
    EXPECT_EQ(player->changes, 1);
}

TEST_F(DirectorManagerTests, DestroyAllTakesPlayablesCreatedThisFrameAndKeepsEngineNodes)
{
    fakescripting::Scope scripting;
    // The handle counter is global, so the test compares against its starting value instead of
    // zero.
    const int handlesBefore = fakescripting::s_LiveHandles.load();
    fakescripting::FakeObject early{&scriptedPrepare};
    KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(early));
    // This phase separates the two script playables: early has been through one, while late is
    // still new when the scene unloads. Both have to be destroyed.
    Director().ExecutePhase(2);
    ASSERT_EQ(Director().GetLivePlayables().size(), 1u);
    fakescripting::FakeObject late{&scriptedPrepare};
    KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(late));
    RecordingPlayable* engineNode = NewNode();
    // Each script playable holds one handle and the engine node holds none.
    EXPECT_EQ(fakescripting::s_LiveHandles.load(), handlesBefore + 2);

    GlobalCallbacks::Get().didUnloadScene.Invoke();
    EXPECT_TRUE(Director().GetLivePlayables().empty());
    EXPECT_EQ(fakescripting::s_LiveHandles.load(), handlesBefore);
    EXPECT_EQ(early.native, nullptr);
    EXPECT_EQ(late.native, nullptr);
    EXPECT_EQ(Director().GetScriptMethodTableSize(), 0u);
    // Reading the node after the unload shows that it was left alive.
    EXPECT_EQ(engineNode->GetOutputCount(), 1);
}

TEST_F(DirectorManagerTests, ShutdownTearsDownPlayersThenDestroysPlayables)
{
    fakescripting::Scope scripting;
    const int handlesBefore = fakescripting::s_LiveHandles.load();
    fakescripting::FakeObject script{&scriptedPrepare};
    KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(script));
    TestPlayer* player = NewPlayer();
    player->Play(NewNode(), nullptr);
    // The player is still playing here, so its graph has to be torn down along with the script
    // playable.
    GlobalCallbacks::Get().beforeManagersCleanup.Invoke();
    EXPECT_TRUE(Director().GetLivePlayables().empty());
    EXPECT_EQ(fakescripting::s_LiveHandles.load(), handlesBefore);
}

TEST_F(DirectorManagerTests, AGraphsUserObjectIsHandedToProcessFrame)
{
    fakescripting::Scope scripting;
    fakescripting::FakeObject script{&scriptedProcess};
    fakescripting::FakeObject user{&noCallbacks};
    Playable* scripted = KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(script));
    TestPlayer* player = NewPlayer();
    player->useBaseCallbacks = true;
    player->Play(scripted, fakescripting::AsScript(user));
    EXPECT_EQ(player->GetGraph()->frame.userData, fakescripting::AsScript(user));
    Director().ExecutePhase(2);
    EXPECT_EQ(script.lastUserData, fakescripting::AsScript(user));
    const int handles = fakescripting::s_LiveHandles.load();
    player->Stop();
    // Stop frees the graph's handle on the user object. The playable's own handle on its script
    // stays, hence a drop of exactly one.
    EXPECT_EQ(fakescripting::s_LiveHandles.load(), handles - 1);
}

TEST_F(DirectorManagerTests, PrepareFrameTrimsThePool)
{
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    std::vector<Playable*> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(NewNode());
    const int32_t allocated = pool.GetAllocated(0);
    // Making the three nodes is what marks the pool dirty; without that mark there would be
    // nothing to show for the trim.
    ASSERT_TRUE(pool.IsDirty());
    Director().PrepareFrame();
    EXPECT_FALSE(pool.IsDirty());
    // The pass also sets how much is held for entry 0: a count of 4 before it would become 8.
    EXPECT_EQ(pool.GetAllocated(0), 2 * allocated);
}

TEST_F(DirectorManagerTests, AnUnloadedScriptRootLeavesItsGraphRootless)
{
    fakescripting::Scope scripting;
    fakescripting::FakeObject script{&scriptedProcess};
    Playable* scriptedRoot = KEMRA_NEW(Playable, kMemDirector)(fakescripting::AsScript(script));
    TestPlayer* player = NewPlayer();
    player->useBaseCallbacks = true;
    player->Play(scriptedRoot, nullptr);
    Director().ExecutePhase(2);
    ASSERT_EQ(script.processCalls.load(), 1);
    // The unload destroys the playable while a player still has it as root. The graph and its list
    // entry survive, and both must drop the pointer before the next phase walks them.
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    RunAllPhases();
    EXPECT_EQ(player->GetGraph()->roots[0], nullptr);
    EXPECT_EQ(Director().GetMainThreadList(2)[0].root, nullptr);
    EXPECT_EQ(script.processCalls.load(), 1);
}

TEST_F(DirectorManagerTests, AGraphTakenOffAndReleasedInOnePhaseIsFreedOnce)
{
    s_Player = PlayerWithCallback(&RecordCallback<1>, 2);
    s_Player->Play(NewNode(), nullptr);
    // Inside a phase both the switch to manual and the release are queued.
    s_DuringCallback = [] {
        // The mode switch needs the graph, so it comes before Stop gives it up.
        s_Player->GetGraph()->SetTimeUpdateMode(kDirectorTimeUpdateManual);
        s_Player->Stop();
    };
    Director().ExecutePhase(2);
    s_DuringCallback = nullptr;
    // Both requests are still waiting, so the graph remains listed after the phase ends.
    EXPECT_EQ(Director().GetPrepareFrameGraphs().size(), 1u);
    // The start of this phase takes the graph off its lists and releases it, two requests that
    // must end in a single free.
    Director().ExecutePhase(3);
    EXPECT_TRUE(Director().GetPrepareFrameGraphs().empty());
    EXPECT_TRUE(Director().GetJobList(2).empty());
}
