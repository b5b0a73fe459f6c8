/*
 * Checks playable nodes whose behaviour lives in script objects, from creation through frame
 * callbacks to release. The script classes are plain C++ structs registered under a test assembly
 * name, so a node built from such a class gets a wrapper object whose m_Ptr leads back to the
 * node. Callbacks report through static counters, which the fixture partly resets before each
 * test. Tests drive everything by calling ExecutePhase on the director manager and then read the
 * counters, the manager's lists and the GC handle count. The bridge has to be installed before
 * script nodes are made and stays in place until they are gone.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Mono/PlayableScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "ScriptAPI/core/Playable.h"
#include "Tests/Runtime/Animator/DirectorTestSupport.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using KemraEngine::Experimental::Director::FrameData;
using ScriptPlayableBase = KemraEngine::Experimental::Director::Playable;

constexpr const char* kAssembly = "AnimatorTests.dll";

// Records every callback with the thread it ran on.
struct RecordingScriptPlayable : ScriptPlayableBase
{
    static constexpr const char* kScriptTypeName = "AnimatorTests.RecordingScriptPlayable";
    void PrepareFrame(FrameData data)
    {
        // Counts calls separately from off-thread calls, so a test can prove both that the
        // callback ran and that no run left the main thread.
        ++prepareCalls;
        if (!CurrentThreadIsMainThread())
            ++offMainThread;
        lastFrame = data;
    }
    // Unlike PrepareFrame this does not look at the thread, so offMainThread speaks for prepare
    // calls alone.
    void ProcessFrame(FrameData data, covane::Object* userData)
    {
        ++processCalls;
        lastFrame = data;
        lastUserData = userData;
    }
    void OnSetTime(float time) { lastSetTime = time; }
    void OnSetPlayState(int32_t state) { lastPlayState = state; }

    // Static because the tests create these objects by class name and look at results without
    // holding a typed instance. DerivedScriptPlayable shares the same counters. SetUp leaves
    // lastFrame, lastSetTime and lastPlayState as they were, so a test has to trigger the callback
    // before it reads them.
    static inline int prepareCalls = 0;
    static inline int processCalls = 0;
    static inline int offMainThread = 0;
    static inline FrameData lastFrame = {};
    static inline covane::Object* lastUserData = nullptr;
    static inline float lastSetTime = -1.0f;
    static inline int32_t lastPlayState = -1;
};

// Derives the callbacks from its base.
struct DerivedScriptPlayable : RecordingScriptPlayable
{
    static constexpr const char* kScriptTypeName = "AnimatorTests.DerivedScriptPlayable";
};

// Implements none of the four callbacks.
struct PlainScriptPlayable : ScriptPlayableBase
{
    static constexpr const char* kScriptTypeName = "AnimatorTests.PlainScriptPlayable";
    // Gives the class a method that is not one of the callbacks, so having methods at all is not
    // enough to count as scripted.
    void Update() {}
};

struct UserObject : covane::Object
{
    static constexpr const char* kScriptTypeName = "AnimatorTests.UserObject";
};

using namespace covane;

constexpr MethodDef kRecordingMethods[] = {
    COVANE_METHOD(RecordingScriptPlayable, PrepareFrame, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(RecordingScriptPlayable, ProcessFrame, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(RecordingScriptPlayable, OnSetTime, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(RecordingScriptPlayable, OnSetPlayState, kMethodPublic | kMethodVirtual),
};
// The registered size is that of the C++ struct, which is what lets the tests cast a managed
// object to the struct and read its fields.
constexpr ClassDef kRecording = WithMethods(DeclareClass(kAssembly, "AnimatorTests", "RecordingScriptPlayable",
    "KemraEngine.Experimental.Director.Playable", kTypePublic, sizeof(RecordingScriptPlayable)), kRecordingMethods);
COVANE_REGISTER_CLASS(AnimatorTestsRecording, kRecording)
constexpr ClassDef kDerived = DeclareClass(kAssembly, "AnimatorTests", "DerivedScriptPlayable",
    "AnimatorTests.RecordingScriptPlayable", kTypePublic, sizeof(DerivedScriptPlayable));
// No method table is attached here. The callbacks can be found only by following the parent name
// to RecordingScriptPlayable, which is the case the derived node tests.
COVANE_REGISTER_CLASS(AnimatorTestsDerived, kDerived)
constexpr MethodDef kPlainMethods[] = {COVANE_METHOD(PlainScriptPlayable, Update, kMethodPublic)};
constexpr ClassDef kPlain = WithMethods(DeclareClass(kAssembly, "AnimatorTests", "PlainScriptPlayable",
    "KemraEngine.Experimental.Director.Playable", kTypePublic, sizeof(PlainScriptPlayable)), kPlainMethods);
COVANE_REGISTER_CLASS(AnimatorTestsPlain, kPlain)
constexpr ClassDef kUser = DeclareClass(kAssembly, "AnimatorTests", "UserObject", "System.Object", kTypePublic,
    sizeof(UserObject));
COVANE_REGISTER_CLASS(AnimatorTestsUser, kUser)

ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingClassFromName(ScriptingOpenAssemblyImage(kAssembly), "AnimatorTests", name);
}

// Equal size and field offsets let a frame be handed across the script boundary without
// conversion. A field moved in one of the two structs stops the build here.
static_assert(sizeof(FrameData) == sizeof(PlayableFrameData), "the script frame value is the engine's");
static_assert(offsetof(FrameData, m_Time) == offsetof(PlayableFrameData, time));
static_assert(offsetof(FrameData, m_LastTime) == offsetof(PlayableFrameData, previousTime));
static_assert(offsetof(FrameData, m_TimeScale) == offsetof(PlayableFrameData, timeScale));

class ScriptPlayableTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotests::ScriptingFixture::SetUp();
        // The test image joins the manager's list before the bridge is installed, so the classes
        // above can already be reached when the bridge is set up.
        m_Manager->images.push_back(ScriptingOpenAssemblyImage(kAssembly));
        InstallPlayableScriptingBridge();
        // Replacing the manager gives each test empty lists, which the exact sizes checked below
        // depend on.
        DestroyDirectorManager();
        CreateDirectorManager();
        CreateJobSystem(2);
        RecordingScriptPlayable::prepareCalls = 0;
        RecordingScriptPlayable::processCalls = 0;
        RecordingScriptPlayable::offMainThread = 0;
        RecordingScriptPlayable::lastUserData = nullptr;
        // Taken last in the setup, so handles made by the setup itself are not counted against the
        // test.
        m_HandlesBefore = covane::GCHandleCount();
    }
    void TearDown() override
    {
        // Players go first, while the manager and the nodes they played still exist. The manager
        // goes next, and the engine nodes are deleted after it.
        for (TestPlayer* player : m_Players)
            DeleteObject(player);
        DestroyDirectorManager();
        for (Playable* node : m_EngineNodes)
            KEMRA_DELETE(node, kMemDirector);
        DestroyJobSystem();
        // By now the remaining script nodes must have given back their handles. The check comes
        // before the bridge is removed and compares with the count from SetUp, so a leaked handle
        // fails the test that made it.
        EXPECT_EQ(covane::GCHandleCount(), m_HandlesBefore);
        RemovePlayableScriptingBridge();
        // Leaves a manager in place again for whatever runs after this fixture.
        CreateDirectorManager();
        monotests::ScriptingFixture::TearDown();
    }

    TestPlayer* NewPlayer()
    {
        TestPlayer* player = static_cast<TestPlayer*>(ProduceObject<TestPlayer>(kMemBaseObject, kCreateObjectDefault));
        AllocateInstanceID(player);
        m_Players.push_back(player);
        return player;
    }
    RecordingPlayable* NewNode()
    {
        RecordingPlayable* node = KEMRA_NEW(RecordingPlayable, kMemDirector)();
        m_EngineNodes.push_back(node);
        return node;
    }
    // The node is not added to m_EngineNodes, so the fixture does not delete it; its end is left
    // to the manager. EXPECT is used because a fatal gtest assertion needs a function that returns
    // void.
    Playable* NewScriptNode(const char* className)
    {
        ScriptingClassPtr klass = TestClass(className);
        EXPECT_NE(klass, nullptr) << className;
        return KEMRA_NEW(Playable, kMemDirector)(klass);
    }
    // Goes from node to wrapper and back through m_Ptr. The node must have a managed object, and
    // the result is null once the node has been released.
    static Playable* NativeOf(Playable* node)
    {
        return static_cast<Playable*>(reinterpret_cast<ScriptPlayableBase*>(node->GetManaged())->m_Ptr);
    }

    std::vector<TestPlayer*> m_Players;
    std::vector<Playable*> m_EngineNodes;
    uint32_t m_HandlesBefore = 0;
};
}

TEST_F(ScriptPlayableTests, AScriptPlayableKnowsItsNodeAndItsCallbacks)
{
    Playable* node = NewScriptNode("RecordingScriptPlayable");
    ASSERT_NE(node->GetManaged(), nullptr);
    EXPECT_EQ(NativeOf(node), node);
    EXPECT_NE(node->GetGCHandle(), 0u);
    EXPECT_FALSE(node->IsNative());
    EXPECT_GT(node->GetScriptMethodIndex(), 0);

    // 2.5 has an exact float form, so the narrowed value can be compared for equality.
    node->SetTime(2.5);
    EXPECT_EQ(RecordingScriptPlayable::lastSetTime, 2.5f);
    node->SetPlayState(kPlayStatePaused);
    EXPECT_EQ(RecordingScriptPlayable::lastPlayState, kPlayStatePaused);

    Playable* derived = NewScriptNode("DerivedScriptPlayable");
    EXPECT_FALSE(derived->IsNative());
    Playable* plain = NewScriptNode("PlainScriptPlayable");
    // Update is not a playable callback, so this node counts as native although it has a script
    // object.
    EXPECT_TRUE(plain->IsNative());

    // Release cuts the wrapper's link at once, yet the node can still be read on the next line.
    // Destruction waits for the phase, after which two of the three nodes remain: derived and
    // plain.
    Playable::ReleaseEnginePlayable(node);
    EXPECT_EQ(reinterpret_cast<ScriptPlayableBase*>(node->GetManaged())->m_Ptr, nullptr);
    GetDirectorManager().ExecutePhase(2);
    EXPECT_EQ(GetDirectorManager().GetLivePlayables().size(), 2u);
}

TEST_F(ScriptPlayableTests, ProcessFrameGraphsRunOnTheMainThreadWithTheirFrameAndUserObject)
{
    Playable* scripted = NewScriptNode("RecordingScriptPlayable");
    RecordingPlayable* root = NewNode();
    // Connected before Play, so the graph is already on the main-thread list when it is first
    // registered.
    ASSERT_TRUE(Playable::Connect(scripted, root, -1, -1));
    ScriptingObjectPtr user = ScriptingNewObject(TestClass("UserObject"));
    TestPlayer* player = NewPlayer();
    player->useBaseCallbacks = true;
    player->Play(root, user);
    EXPECT_EQ(GetDirectorManager().GetMainThreadList(2).size(), 1u);
    // The step of 0.25 from a new graph is the time the script must see, together with frame ID 1.
    player->GetGraph()->AdvanceTime(0.25);
    GetDirectorManager().ExecutePhase(2);
    EXPECT_EQ(RecordingScriptPlayable::processCalls, 1);
    EXPECT_EQ(RecordingScriptPlayable::offMainThread, 0);
    EXPECT_EQ(RecordingScriptPlayable::lastFrame.m_FrameID, 1);
    EXPECT_EQ(RecordingScriptPlayable::lastFrame.m_Time, 0.25);
    EXPECT_EQ(RecordingScriptPlayable::lastUserData, user);
}

TEST_F(ScriptPlayableTests, AScriptPlayableConnectedAfterPlayPreparesOnlyOnTheMainThread)
{
    RecordingPlayable* root = NewNode();
    TestPlayer* player = NewPlayer();
    player->Play(root, nullptr);
    // With only an engine node the graph starts on the job list, which makes the later move to the
    // main-thread list visible.
    ASSERT_EQ(GetDirectorManager().GetJobList(2).size(), 1u);
    Playable* scripted = NewScriptNode("RecordingScriptPlayable");
    ASSERT_TRUE(Playable::Connect(scripted, root, -1, -1));
    for (int i = 0; i < 4; ++i)
        GetDirectorManager().ExecutePhase(2);
    // Four phases must give four prepares, the first of them included. A move that came one phase
    // late would show up in offMainThread or in the count.
    EXPECT_EQ(RecordingScriptPlayable::prepareCalls, 4);
    EXPECT_EQ(RecordingScriptPlayable::offMainThread, 0);
    EXPECT_EQ(GetDirectorManager().GetMainThreadList(2).size(), 1u);
}

TEST_F(ScriptPlayableTests, UnloadDestroysScriptPlayablesAndFreesTheirHandles)
{
    NewScriptNode("RecordingScriptPlayable");
    // The first node has been through a phase and the next one has not, so unloading is checked
    // for nodes in both situations.
    GetDirectorManager().ExecutePhase(2);
    Playable* late = NewScriptNode("PlainScriptPlayable");
    // The wrapper is fetched now because the node itself is gone after the unload.
    ScriptPlayableBase* lateWrapper = reinterpret_cast<ScriptPlayableBase*>(late->GetManaged());
    RecordingPlayable* engineNode = NewNode();
    // Two script nodes hold one handle each, and the engine node adds none.
    EXPECT_EQ(covane::GCHandleCount(), m_HandlesBefore + 2);
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    EXPECT_TRUE(GetDirectorManager().GetLivePlayables().empty());
    EXPECT_EQ(covane::GCHandleCount(), m_HandlesBefore);
    EXPECT_EQ(lateWrapper->m_Ptr, nullptr);
    // Reading the engine node shows that unloading took only the script nodes.
    EXPECT_EQ(engineNode->GetOutputCount(), 1);
}
