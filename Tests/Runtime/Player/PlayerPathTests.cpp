// Script components in the player: their stored form, the loader hook that
// gives a loaded component its script and instance, the per-frame finaliser
// pass, and the whole path from the player-data builder to frames of script
// calls. The player runs in this process through its own entries, on data
// that a test build of the player-data builder wrote with this program's
// script classes ("KemraTests.dll").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Tests/Runtime/Mono/CoroutineProbes.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"
#include "Tests/Runtime/Mono/ScriptComponentProbes.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

namespace
{
// The scene of the test build: one game object per script, so each
// component's calls can be told apart by its game object, and a camera whose
// render calls the scripts' OnRenderObject once a frame.
// The whole path's scene.
const char* const kSceneDescription = R"({"gameObjects": [
    {"name": "Root"},
    {"name": "Camera", "components": [{"class": "Camera"}]},
    {"name": "Probe", "components": [{"class": "MonoBehaviour", "script": "LifecycleProbe"}]},
    {"name": "Coroutines", "components": [{"class": "MonoBehaviour", "script": "CoroutineProbe"}]},
    {"name": "Second", "components": [{"class": "MonoBehaviour", "script": "OrderProbeA"}]}]})";

constexpr double kFrameSeconds = 1.0 / 64.0;
constexpr float kFixedStepSeconds = 1.0f / 32.0f;

double s_FakeNow = 100.0;
double FakeClock()
{
    return s_FakeNow;
}

// What script code reports goes to the script-event recorder, as
// "frame/pass/who.event": frame 0 is the start-up and the first scene's
// load; the passes are marked through the player loop's hooks (see
// PassMarkers).
void SetPass(const char* pass)
{
    scriptloop::SetScriptEventPosition(scriptloop::CurrentFrame(), pass);
}

const std::vector<std::string>& Events()
{
    return scriptloop::RecordedScriptEvents();
}
}

namespace
{
class PlayerPathEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const std::string scene = s_Data.Path() + "/scene.json";
        std::ofstream(scene) << kSceneDescription;
        BuildPlayerDataFixture(s_Data.Path(), "--scene '" + scene + "'");

        // The clock moves 1/64 s a frame.
        SetPlatformTimeFunction(&FakeClock);
        scriptloop::RecordedScriptEvents().clear();
        scriptloop::SetScriptEventPosition(0, "setup");
        scriptprobes::SetEventSink(&scriptloop::RecordScriptEvent);
        // The scene's coroutine probe runs Start as a coroutine that yields once.
        kemratests::CoroutineProbe::s_YieldInStart = true;
        s_StartupLog = new DispatchCapture();
        const char* argv[] = {"test_player_path", "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
        s_StartupEntries = s_StartupLog->Entries();
        delete s_StartupLog;
        s_StartupLog = nullptr;
        if (TimeManager* time = GetTimeManagerPtr())
            time->SetFixedDeltaTime(kFixedStepSeconds);
    }

    void TearDown() override
    {
        if (!s_ShutDown)
            KemraCleanupEngine();
        SetPlatformTimeFunction(nullptr);
        scriptprobes::SetEventSink(nullptr);
    }

    static TemporaryFolder s_Data;
    static DispatchCapture* s_StartupLog;
    static std::vector<DispatchCapture::Entry> s_StartupEntries;
    static bool s_ShutDown;
};

TemporaryFolder PlayerPathEnvironment::s_Data;
DispatchCapture* PlayerPathEnvironment::s_StartupLog = nullptr;
std::vector<DispatchCapture::Entry> PlayerPathEnvironment::s_StartupEntries;
bool PlayerPathEnvironment::s_ShutDown = false;

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PlayerPathEnvironment());

// The script asset of a test script class, from those the player loaded.
MonoScript* ScriptOf(const char* className)
{
    MonoManager* manager = GetMonoManagerIfAsset();
    if (manager == nullptr)
        return nullptr;
    for (const PPtr<MonoScript>& script : manager->GetScripts())
    {
        MonoScript* asset = script;
        if (asset != nullptr && asset->GetScriptClassName() == className)
            return asset;
    }
    return nullptr;
}

const char* ClassNameOf(ScriptingObjectPtr instance)
{
    ScriptingClassPtr klass = instance != nullptr ? ScriptingObjectGetClass(instance) : nullptr;
    return klass != nullptr ? ScriptingClassGetName(klass) : "";
}

// The scene's game object of that name.
GameObject* SceneGameObject(const char* name)
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, true);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject != nullptr && std::strcmp(gameObject->GetName(), name) == 0)
            return gameObject;
    }
    return nullptr;
}

std::vector<MonoBehaviour*> ScriptComponentsOf(GameObject& gameObject)
{
    std::vector<MonoBehaviour*> found;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) == MonoBehaviour::kClassID)
            found.push_back(static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i)));
    }
    return found;
}

// Marks the passes of each frame in the player's own hooks, each calling the
// entry it replaced first: "start" (the frame's start with its delayed
// calls), "fixed" (each fixed step), "update", "afterUpdate" (the delayed
// calls after Update: Start and coroutines), "late", "afterLate", "render",
// and "endOfFrame" (opened by a delayed call that the render step queues
// ahead of every end-of-frame call).
class PassMarkers
{
public:
    PassMarkers()
    {
        s_Saved = GetPlayerLoopHooks();
        s_Marker = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        PlayerLoopHooks& hooks = GetPlayerLoopHooks();
        Install<PlayerLoopHooks::kFrameStart, &kStart>(hooks);
        Install<PlayerLoopHooks::kDirectorFixedStep, &kFixed>(hooks);
        Install<PlayerLoopHooks::kTreeWindUpdate, &kUpdate>(hooks);
        Install<PlayerLoopHooks::kDirectorUpdate, &kAfterUpdate>(hooks);
        Install<PlayerLoopHooks::kParticleSystemStartFrame, &kLate>(hooks);
        Install<PlayerLoopHooks::kDirectorLateUpdate, &kAfterLate>(hooks);
        hooks.entries[PlayerLoopHooks::kAfterMainThreadJob] = &MarkRender;
    }
    ~PassMarkers()
    {
        GetPlayerLoopHooks() = s_Saved;
        if (DelayedCallManager* calls = static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManager)))
            calls->CancelCallDelayed(s_Marker->GetInstanceID(), &MarkEndOfFrame, nullptr, nullptr);
        DeleteObject(s_Marker);
        s_Marker = nullptr;
    }

    // Advances the clock by a frame and runs the player's frame, `count` times.
    static void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            scriptloop::SetScriptEventPosition(scriptloop::CurrentFrame() + 1, "setup");
            s_FakeNow += kFrameSeconds;
            ASSERT_FALSE(RunPlayerLoopAndHandleQuit());
            SetPass("setup");
        }
    }

private:
    static constexpr const char* kStart = "start";
    static constexpr const char* kFixed = "fixed";
    static constexpr const char* kUpdate = "update";
    static constexpr const char* kAfterUpdate = "afterUpdate";
    static constexpr const char* kLate = "late";
    static constexpr const char* kAfterLate = "afterLate";

    template<PlayerLoopHooks::Entry kEntry, const char* const* kPass>
    static void Install(PlayerLoopHooks& hooks)
    {
        hooks.entries[kEntry] = &Mark<kEntry, kPass>;
    }
    template<PlayerLoopHooks::Entry kEntry, const char* const* kPass>
    static void Mark()
    {
        if (s_Saved.entries[kEntry] != nullptr)
            s_Saved.entries[kEntry]();
        SetPass(*kPass);
    }
    static void MarkEndOfFrame(Object*, void*) { SetPass("endOfFrame"); }
    static void MarkRender()
    {
        if (s_Saved.entries[PlayerLoopHooks::kAfterMainThreadJob] != nullptr)
            s_Saved.entries[PlayerLoopHooks::kAfterMainThreadJob]();
        SetPass("render");
        if (DelayedCallManager* calls = static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManager)))
            calls->CallDelayed(&MarkEndOfFrame, s_Marker->GetInstanceID(), -2.0f, nullptr, 0.0f, nullptr,
                DelayedCallManager::kEndOfFrame);
    }

    static inline PlayerLoopHooks s_Saved;
    static inline Object* s_Marker = nullptr;
};

std::vector<std::string> EventsOf(const std::vector<std::string>& events, const std::string& who)
{
    std::vector<std::string> found;
    for (const std::string& event : events)
    {
        // "frame/pass/who.event": the part after the second '/'.
        const size_t at = event.find('/', event.find('/') + 1);
        if (at != std::string::npos && event.compare(at + 1, who.size(), who) == 0)
            found.push_back(event);
    }
    return found;
}
}

// The builder wrote the scene, the player started on it and runs its frames:
// the scripts get their lifecycle and per-frame calls in the player's order.
TEST(PlayerPathTests, TheWholePathRunsTheScenesScriptsFrameByFrame)
{
    for (const DispatchCapture::Entry& entry : PlayerPathEnvironment::s_StartupEntries)
        EXPECT_EQ(0, entry.mode & (kLogModeError | kLogModeAssert | kLogModeException)) << entry.message;
    {
        PassMarkers markers;
        PassMarkers::RunFrames(8);
    }

    // The scene's load awoke and enabled each component, in file order.
    // Frame 1 is the first after the load's time reset: it runs the Start
    // calls queued at enabling and the fixed step at time 0, and frame n runs
    // at (n - 1)/64 s, so the 1/32 s fixed steps fall in the odd frames.
    // Every frame then runs Update, LateUpdate and the render step's
    // OnRenderObject, component by component.
    auto expectedFor = [](const std::string& who) {
        std::vector<std::string> lines = {"0/setup/" + who + ".Awake", "0/setup/" + who + ".OnEnable"};
        for (int frame = 1; frame <= 8; ++frame)
        {
            const std::string at = std::to_string(frame) + "/";
            if (frame == 1)
                lines.push_back(at + "start/" + who + ".Start");
            if (frame % 2 == 1)
                lines.push_back(at + "fixed/" + who + ".FixedUpdate");
            lines.push_back(at + "update/" + who + ".Update");
            lines.push_back(at + "late/" + who + ".LateUpdate");
            lines.push_back(at + "render/" + who + ".OnRenderObject");
        }
        return lines;
    };
    EXPECT_EQ(expectedFor("Probe"), EventsOf(Events(), "Probe."));
    EXPECT_EQ(expectedFor("Second"), EventsOf(Events(), "Second."));
    // Past the load, the two lifecycle probes take turns in every pass, in
    // load order.
    std::vector<std::string> lifecycle;
    for (const std::string& event : Events())
        if (event.find("/Coroutines.") == std::string::npos)
            lifecycle.push_back(event);
    ASSERT_GT(lifecycle.size(), 4u);
    for (size_t i = 4; i + 1 < lifecycle.size(); i += 2)
    {
        ASSERT_NE(std::string::npos, lifecycle[i].find("/Probe.")) << lifecycle[i];
        EXPECT_EQ(lifecycle[i].substr(lifecycle[i].find("/Probe.") + 7),
            lifecycle[i + 1].substr(lifecycle[i + 1].find("/Second.") + 8));
    }

    // The coroutine probe beside them: Start is a coroutine that yields null
    // once and resumes in the next frame, after its Update and before its
    // LateUpdate.
    std::vector<std::string> expected = {"1/start/Coroutines.Start"};
    for (int frame = 1; frame <= 8; ++frame)
    {
        const std::string at = std::to_string(frame) + "/";
        if (frame % 2 == 1)
            expected.push_back(at + "fixed/Coroutines.FixedUpdate");
        expected.push_back(at + "update/Coroutines.Update");
        if (frame == 2)
            expected.push_back("2/Coroutines.Start resumed");
        expected.push_back(at + "late/Coroutines.LateUpdate");
    }
    std::vector<std::string> seen;
    for (const std::string& line : EventsOf(Events(), "Coroutines."))
    {
        // The pass that resumes it is the coroutine machinery's business.
        if (line.find(".Start resumed") != std::string::npos)
            seen.push_back(line.substr(0, line.find('/') + 1) + "Coroutines.Start resumed");
        else
            seen.push_back(line);
    }
    EXPECT_EQ(expected, seen);
}

namespace
{
// A script component of no game object, with a script and a name.
class ScriptComponentTransferTests : public testing::Test
{
protected:
    void SetUp() override
    {
        lifecycle = ScriptOf("LifecycleProbe");
        ordered = ScriptOf("OrderProbeB");
        ASSERT_NE(nullptr, lifecycle);
        ASSERT_NE(nullptr, ordered);
    }
    void TearDown() override
    {
        for (MonoBehaviour* behaviour : made)
            DestroyObjectImmediate(behaviour, true);
    }

    MonoBehaviour* Make(MonoScript* script, const char* name)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(behaviour);
        if (script != nullptr)
            behaviour->SetScript(PPtr<MonoScript>(script));
        behaviour->SetName(name);
        return behaviour;
    }

    MonoScript* lifecycle = nullptr;
    MonoScript* ordered = nullptr;
    std::vector<MonoBehaviour*> made;
};
}

TEST_F(ScriptComponentTransferTests, StreamedRoundTripKeepsScriptAndNameAndBuildsTheInstance)
{
    MonoBehaviour* source = Make(lifecycle, "ab");
    ASSERT_TRUE(source->HasInstance());
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    // The game object reference (none), the enabled byte and its alignment,
    // the script reference (outside a file: the instance ID as the file ID, a
    // zero path ID), the name as a counted, aligned array of char; no script
    // bytes after them.
    const int32_t script = lifecycle->GetInstanceID();
    std::vector<uint8_t> expected(12, 0);
    expected.insert(expected.end(), {1, 0, 0, 0});
    for (int shift = 0; shift < 32; shift += 8)
        expected.push_back((uint8_t)(script >> shift));
    expected.insert(expected.end(), 8, 0);
    expected.insert(expected.end(), {2, 0, 0, 0, 'a', 'b', 0, 0});
    EXPECT_EQ(expected, bytes);

    LogCapture log;
    MonoBehaviour* read = Make(nullptr, "");
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromVector(*read, buffer, 0);
    EXPECT_EQ(lifecycle->GetInstanceID(), read->GetScript().GetInstanceID());
    EXPECT_STREQ("ab", read->GetName());
    ASSERT_TRUE(read->HasInstance());
    EXPECT_STREQ("LifecycleProbe", ClassNameOf(read->GetInstance()));
    EXPECT_TRUE(read->IsStillAlive());
    EXPECT_EQ(0u, log.CountContaining("were not read"));
}

// The streamed reader reads a script's fields through its commands: what
// follows the fields of a script without any is left to the caller's range
// check, and no warning about unread fields is logged.
TEST_F(ScriptComponentTransferTests, BytesLeftAfterTheFieldsOfAScriptWithoutFieldsAreNotWarnedAbout)
{
    MonoScript* const scripts[] = {lifecycle, ordered};
    LogCapture log;
    for (MonoScript* script : scripts)
    {
        std::vector<uint8_t> bytes = WriteObjectBytes(*Make(script, "WithFields"));
        bytes.insert(bytes.end(), {0, 0, 0x20, 0x40});
        MonoBehaviour* read = Make(nullptr, "");
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromVector(*read, buffer, 0);
        EXPECT_EQ(script->GetInstanceID(), read->GetScript().GetInstanceID());
        EXPECT_STREQ("WithFields", read->GetName());
        EXPECT_TRUE(read->HasInstance());
    }
    EXPECT_EQ(0u, log.CountContaining("were not read"));
}

TEST_F(ScriptComponentTransferTests, TheTreeIsBaseMonoBehaviourAndTheTreeReaderSetsTheScript)
{
    MonoBehaviour* source = Make(ordered, "Treed");
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_STREQ("Base", root.GetName());
    EXPECT_STREQ("MonoBehaviour", root.GetTypeName());
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.push_back(std::string(child.GetName()) + ":" + child.GetTypeName());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Script:PPtr<MonoScript>",
                  "m_Name:string"}),
        fields);

    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    MonoBehaviour* read = Make(nullptr, "");
    ReadObjectWithTypeTree(tree, bytes, *read);
    EXPECT_EQ(ordered->GetInstanceID(), read->GetScript().GetInstanceID());
    EXPECT_STREQ("Treed", read->GetName());
    EXPECT_STREQ("OrderProbeB", ClassNameOf(read->GetInstance()));
}

namespace
{
// Answers one script's ID for another's.
class ReplaceScript : public GenerateIDFunctor
{
public:
    ReplaceScript(int32_t from, int32_t to) : m_From(from), m_To(to) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        return instanceID == m_From ? m_To : instanceID;
    }

private:
    int32_t m_From;
    int32_t m_To;
};
}

TEST_F(ScriptComponentTransferTests, ARemapThatWritesBackMovesTheInstanceToTheNewScript)
{
    MonoBehaviour* behaviour = Make(lifecycle, "Remapped");
    ReplaceScript functor(lifecycle->GetInstanceID(), ordered->GetInstanceID());
    {
        // Without write-back nothing changes.
        PPtrRemapTransfer visit(0, false);
        visit.SetGenerateIDFunctor(&functor);
        behaviour->VirtualRedirectTransfer(visit);
    }
    EXPECT_EQ(lifecycle->GetInstanceID(), behaviour->GetScript().GetInstanceID());
    EXPECT_STREQ("LifecycleProbe", ClassNameOf(behaviour->GetInstance()));

    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    behaviour->VirtualRedirectTransfer(remap);
    EXPECT_EQ(ordered->GetInstanceID(), behaviour->GetScript().GetInstanceID());
    EXPECT_STREQ("OrderProbeB", ClassNameOf(behaviour->GetInstance()));
    EXPECT_TRUE(behaviour->IsStillAlive());
}

TEST_F(ScriptComponentTransferTests, StoredReferencesTurnIntoTheirManagedObjects)
{
    MonoBehaviour* behaviour = Make(lifecycle, "Referenced");
    struct Row
    {
        const char* what;
        int32_t instanceID;
        ScriptingObjectPtr expected;
    };
    const Row rows[] = {
        {"null", 0, nullptr},
        {"a script component: its instance", behaviour->GetInstanceID(), behaviour->GetInstance()},
        {"an asset: its wrapper", lifecycle->GetInstanceID(), ScriptingObjectFromNative(lifecycle)},
        {"an ID of nothing", -987654, nullptr},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.expected, ScriptingObjectFromInstanceID(row.instanceID, 0)) << row.what;
        EXPECT_EQ(row.expected, ScriptingObjectFromInstanceID(row.instanceID, kThreadedSerialization)) << row.what;
    }
    EXPECT_EQ(static_cast<void*>(lifecycle), ScriptingObjectGetCachedPtr(ScriptingObjectFromInstanceID(lifecycle->GetInstanceID(), 0)));
}

// Script-field readers on the loading thread turn references into managed
// objects under the registry lock; the main thread then sees the same ones.
TEST(PlayerPathTests, TheLoadingThreadTurnsReferencesIntoTheSameManagedObjects)
{
    GameObject* second = SceneGameObject("Second");
    ASSERT_NE(nullptr, second);
    std::vector<MonoBehaviour*> scripts = ScriptComponentsOf(*second);
    ASSERT_EQ(1u, scripts.size());
    // The game object has had no managed object so far: the loading thread makes it.
    ASSERT_EQ(nullptr, second->GetCachedScriptingObject());
    const int32_t ids[] = {second->GetInstanceID(), scripts[0]->GetInstanceID(), 0};
    ScriptingObjectPtr found[3] = {};
    std::thread loading([&] {
        ScriptingThreadAttachScope attach(ScriptingGetDomain());
        for (int i = 0; i < 3; ++i)
            found[i] = ScriptingObjectFromInstanceID(ids[i], kThreadedSerialization);
    });
    loading.join();
    ASSERT_NE(nullptr, found[0]);
    EXPECT_EQ(static_cast<void*>(second), ScriptingObjectGetCachedPtr(found[0]));
    EXPECT_EQ(found[0], second->GetCachedScriptingObject());
    EXPECT_EQ(found[0], ScriptingObjectFromInstanceID(ids[0], 0));
    EXPECT_EQ(scripts[0]->GetInstance(), found[1]);
    EXPECT_EQ(nullptr, found[2]);
}

// The loader hook: script components read from "level0" have their script
// and an instance of its class before anything calls them.
TEST(PlayerPathTests, SceneScriptComponentsLoadWithTheirScriptsAndInstances)
{
    struct Row
    {
        const char* gameObject;
        std::vector<std::string> classes;
    };
    const Row rows[] = {
        {"Root", {}}, {"Probe", {"LifecycleProbe"}}, {"Coroutines", {"CoroutineProbe"}}, {"Second", {"OrderProbeA"}}};
    for (const Row& row : rows)
    {
        GameObject* gameObject = SceneGameObject(row.gameObject);
        ASSERT_NE(nullptr, gameObject) << row.gameObject;
        std::vector<std::string> classes;
        for (MonoBehaviour* behaviour : ScriptComponentsOf(*gameObject))
        {
            MonoScript* script = behaviour->GetScript();
            ASSERT_NE(nullptr, script) << row.gameObject;
            EXPECT_EQ(script, ScriptOf(script->GetScriptClassName().c_str()));
            EXPECT_TRUE(behaviour->IsStillAlive());
            classes.push_back(ClassNameOf(behaviour->GetInstance()));
            EXPECT_EQ(script->GetScriptClassName(), classes.back().c_str());
        }
        EXPECT_EQ(row.classes, classes) << row.gameObject;
    }
}

TEST(PlayerPathTests, TheManagerOpensTheAssemblyOfTheBuildsScripts)
{
    MonoManager* manager = GetMonoManagerIfAsset();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ((std::vector<std::string>{"KemraEngine.dll", "Game.dll", kemratests::kAssembly}),
        std::vector<std::string>(manager->GetAssemblyNames().begin(), manager->GetAssemblyNames().end()));
}

TEST(PlayerPathTests, TheManagersPreloadDataListsEveryScriptAsset)
{
    MonoManager* manager = GetMonoManagerIfAsset();
    ASSERT_NE(nullptr, manager);
    std::vector<int32_t> scripts;
    for (const PPtr<MonoScript>& script : manager->GetScripts())
        scripts.push_back(script.GetInstanceID());
    // Every script class of the test assembly that can be a component.
    EXPECT_NE(nullptr, ScriptOf("LifecycleProbe"));
    EXPECT_NE(nullptr, ScriptOf("Thrower"));

    const int32_t preloadID = GetPersistentManager().GetInstanceIDFromPathAndFileID("globalgamemanagers.assets", 1);
    PreloadData* preload = dynamic_cast<PreloadData*>(DereferenceInstanceID(preloadID));
    ASSERT_NE(nullptr, preload);
    dynamic_array<int32_t> listed(kMemTempAlloc);
    preload->GetAssets(listed);
    std::vector<int32_t> preloaded(listed.begin(), listed.end());
    std::sort(preloaded.begin(), preloaded.end());
    std::sort(scripts.begin(), scripts.end());
    EXPECT_EQ(scripts, preloaded);
}

namespace
{
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
}

TEST(PlayerDataBuilderSceneTests, EqualScenesGiveEqualBytesAndUnknownScriptsFail)
{
    TemporaryFolder first;
    TemporaryFolder second;
    TemporaryFolder other;
    const std::string scene = first.Path() + "/scene.json";
    std::ofstream(scene) << kSceneDescription;
    const std::string otherScene = other.Path() + "/scene.json";
    std::ofstream(otherScene) << R"({"gameObjects": [{"name": "Root"},
        {"name": "Probe", "components": [{"class": "MonoBehaviour", "script": "CoroutineProbe"}]}]})";
    BuildPlayerDataFixture(first.Path(), "--scene '" + scene + "'");
    BuildPlayerDataFixture(second.Path(), "--scene '" + scene + "'");
    BuildPlayerDataFixture(other.Path(), "--scene '" + otherScene + "'");
    for (const char* file : kPlayerDataFiles)
    {
        const std::string bytes = FileBytes(first.Path() + "/Data/" + file);
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes, FileBytes(second.Path() + "/Data/" + file)) << file;
        // Only the scene's own file depends on the scene.
        if (std::strcmp(file, "level0") == 0)
        {
            EXPECT_NE(bytes, FileBytes(other.Path() + "/Data/" + file));
        }
        else
        {
            EXPECT_EQ(bytes, FileBytes(other.Path() + "/Data/" + file)) << file;
        }
    }

    const std::string unknown = other.Path() + "/unknown.json";
    std::ofstream(unknown) << R"({"gameObjects": [{"name": "Root", "components": [{"class": "MonoBehaviour", "script": "NoSuchScript"}]}]})";
    const ProcessResult failed =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + other.Path() + "/bad' --scene '" + unknown + "'");
    EXPECT_EQ(1, failed.exitCode);
    EXPECT_NE(std::string::npos, failed.output.find("\"NoSuchScript\", which is not a registered script")) << failed.output;
}

namespace
{
int s_Finalised = 0;
void CountFinalised(covane::Object*)
{
    ++s_Finalised;
}

// Objects made and dropped in a frame of their own, so no stale pointer on
// this test's stack keeps them reachable.
__attribute__((noinline)) void DropObjectsWithFinalisers(int count)
{
    ScriptingClassPtr klass = kemratests::TestClass("", "Collider");
    for (int i = 0; i < count; ++i)
        covane::RegisterFinalizer(ScriptingNewObject(klass), &CountFinalised);
}
}

TEST(PlayerPathTests, EachFrameRunsTheFinalisersOfCollectedObjects)
{
    s_Finalised = 0;
    DropObjectsWithFinalisers(64);
    ScriptingCollectGarbage();
    // Collected objects wait for the frame's finaliser pass.
    EXPECT_EQ(0, s_Finalised);
    s_FakeNow += 1.0 / 64.0;
    ASSERT_FALSE(RunPlayerLoopAndHandleQuit());
    EXPECT_GT(s_Finalised, 0);
    const int afterFrame = s_Finalised;
    s_FakeNow += 1.0 / 64.0;
    ASSERT_FALSE(RunPlayerLoopAndHandleQuit());
    EXPECT_EQ(afterFrame, s_Finalised);
}

// With scripting up and the scene's scripts called every frame, the frame
// itself (the finaliser pass included) takes nothing from the allocators once
// warmed up.
TEST(PlayerPathTests, FramesWithScriptsAllocateNothingAfterAWarmUp)
{
    PassMarkers::RunFrames(10);
    scriptloop::RecordedScriptEvents().reserve(scriptloop::RecordedScriptEvents().size() + 200 * 16);
    const size_t eventsBefore = Events().size();
    uint64_t before = GetMemoryManager().GetAllocationRequestCount();
    PassMarkers::RunFrames(100);
    size_t frames = 100;
    // A loaded machine can hold the camera's jobs or the GL driver back long
    // enough to push a pool to a new high-water mark once; the 100 frames
    // after that must take nothing.
    if (GetMemoryManager().GetAllocationRequestCount() != before)
    {
        before = GetMemoryManager().GetAllocationRequestCount();
        PassMarkers::RunFrames(100);
        frames += 100;
    }
    EXPECT_EQ(before, GetMemoryManager().GetAllocationRequestCount());
    // The scripts did run in those frames.
    size_t updates = 0;
    for (size_t i = eventsBefore; i < Events().size(); ++i)
        updates += Events()[i].find("/Probe.Update") != std::string::npos ? 1 : 0;
    EXPECT_EQ(frames, updates);
}

// Runs last: it shuts the player down.
TEST(PlayerPathZShutdownTests, ScriptLogsCarryATraceUntilScriptingIsCleanedUp)
{
    {
        DispatchCapture capture;
        ScriptingInvocation invocation(kemratests::TestClass("", "ScriptLog"), "Write");
        ASSERT_FALSE(invocation.method.IsNull());
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        bool found = false;
        for (const DispatchCapture::Entry& entry : capture.Entries())
        {
            if (entry.message == "written by a script")
            {
                found = true;
                EXPECT_NE(std::string::npos, entry.stackTrace.find("ScriptLog:Write")) << entry.stackTrace;
            }
        }
        EXPECT_TRUE(found);
    }
    KemraCleanupEngine();
    PlayerPathEnvironment::s_ShutDown = true;
    EXPECT_FALSE(covane::IsRunning());
    DispatchCapture capture;
    LogString("after the player's clean-up", 0, "", 0, kLogModeLog);
    const std::vector<DispatchCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("", entries[0].stackTrace);
}
