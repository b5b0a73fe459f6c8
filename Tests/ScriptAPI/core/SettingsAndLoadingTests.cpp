// Preferences, quality, screen, time, text assets, scene and resource loading
// and the asynchronous operations, as scripts call them.
#include <string>
#include <vector>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/SceneLoadHooks.h"
#include "Runtime/Objects/SceneListHooks.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/LoadRequests.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/core/Time.h"
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SlotManager.h"

using namespace scriptapitests;
using KemraEngine::PlayerPrefs;

namespace
{
// Preferences are shared by the whole program, so they are wiped on both sides of a test: before,
// against leftovers, and after, so that none reach the next one. The base fixture is set up first
// and torn down last.
class SettingsTests : public ScriptAPITest
{
protected:
    void SetUp() override
    {
        ScriptAPITest::SetUp();
        PlayerPrefsDeleteAll();
    }
    void TearDown() override
    {
        PlayerPrefsDeleteAll();
        ScriptAPITest::TearDown();
    }
};
using LoadingTests = ScriptAPITest;
}

TEST_F(SettingsTests, EachKindReadsOnlyAsItselfAndEveryKindIsAKey)
{
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    const struct
    {
        const char* kind;
        void (*set)(covane::String* key);
    } setters[] = {
        {"int", [](covane::String* key) { PlayerPrefs::SetInt(key, 7); }},
        {"float", [](covane::String* key) { PlayerPrefs::SetFloat(key, 2.5f); }},
        {"string", [](covane::String* key) { PlayerPrefs::SetString(key, Text("seven")); }},
    };
    // Every kind uses the same key, and the entry is deleted at the end of each pass, so a value
    // read back cannot come from the kind before.
    for (const auto& setter : setters)
    {
        covane::String* key = Text("entry");
        setter.set(key);
        EXPECT_TRUE(PlayerPrefs::HasKey(key)) << setter.kind;
        // As a std::string the comparisons below compare text; two const char pointers would
        // compare addresses.
        const std::string kind = setter.kind;
        // The fallback differs from the stored value, so a read of the wrong kind shows as -1.
        // After SetFloat, for example, GetInt gives -1 and not 2.
        EXPECT_EQ(kind == "int" ? 7 : -1, PlayerPrefs::GetInt(key, -1)) << setter.kind;
        EXPECT_EQ(kind == "float" ? 2.5f : -1.0f, PlayerPrefs::GetFloat(key, -1.0f)) << setter.kind;
        EXPECT_EQ(kind == "string" ? "seven" : "none", Utf8(PlayerPrefs::GetString(key, Text("none")))) << setter.kind;
        PlayerPrefs::DeleteKey(key);
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << setter.kind;
    }
}

// The mapping is checked in both directions: written as a@b and read as a_b, then written as x_y
// and read as x@y.
TEST_F(SettingsTests, AtSignsNameTheUnderscoreEntryAndMissingTextIsEmpty)
{
    PlayerPrefs::SetInt(Text("a@b"), 3);
    EXPECT_EQ(3, PlayerPrefs::GetIntOrZero(Text("a_b")));
    PlayerPrefs::SetString(Text("x_y"), Text("under"));
    EXPECT_EQ("under", Utf8(PlayerPrefs::GetStringOrEmpty(Text("x@y"))));
    covane::String* missing = PlayerPrefs::GetStringOrEmpty(Text("missing"));
    // A missing text must be an empty string object, not null; the ASSERT stops the test before
    // the null would be converted.
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ("", Utf8(missing));
    EXPECT_EQ(0, PlayerPrefs::GetIntOrZero(Text("missing")));
    // There is no one-argument GetFloat row.
    const covane::Class* klass = covane::ClassFromFullName(PlayerPrefs::kScriptTypeName);
    EXPECT_EQ(nullptr, covane::ClassGetMethod(klass, "GetFloat", 1));
    // These two lookups find their methods, which shows that the null for GetFloat comes from the
    // missing overload and not from a failing lookup.
    EXPECT_NE(nullptr, covane::ClassGetMethod(klass, "GetInt", 1));
    EXPECT_NE(nullptr, covane::ClassGetMethod(klass, "GetString", 1));
}

TEST_F(SettingsTests, QualityLevelsClampAndTheirPreferenceHoldsTheClampedIndex)
{
    SlotManager<QualitySettings> quality(kQualitySettings);
    // Three names make 0 to 2 the valid levels, so -1 clamps to 0 and 99 clamps to 2.
    quality->SetLevelNames({"Fastest", "Fast", "Good"});
    // Each row selects a level other than the one before it (0, 2, 1), so a call that changed
    // nothing would be noticed.
    const struct
    {
        int32_t asked;
        int32_t selected;
    } rows[] = {{-1, 0}, {99, 2}, {1, 1}};
    for (const auto& row : rows)
    {
        KemraEngine::QualitySettings::SetQualityLevelApplied(row.asked);
        EXPECT_EQ(row.selected, KemraEngine::QualitySettings::GetQualityLevel()) << row.asked;
        // The preference must hold the clamped index, 2 and not 99. The fallback of -1 matches no
        // row, so an entry that was never written fails too.
        EXPECT_EQ(row.selected, PlayerPrefs::GetInt(Text(QualitySettings::kPlayerPrefsKey), -1)) << row.asked;
    }
    covane::Array* names = KemraEngine::QualitySettings::get_names();
    ASSERT_EQ(3, covane::ArrayLength(names));
    EXPECT_EQ("Good", Utf8(static_cast<covane::String*>(covane::ArrayGetObject(names, 2))));
}

// With a fixed step of 0.02, asking for 0.01 gives 0.02, while 0.08 is kept. Exact comparison
// works because the result is one of the given floats, not a computed one.
TEST_F(SettingsTests, TheLargestStepIsNeverBelowTheFixedStep)
{
    SlotManager<TimeManager> time(kTimeManager);
    time->SetFixedDeltaTime(0.02f);
    KemraEngine::Time::set_maximumDeltaTime(0.01f);
    EXPECT_EQ(0.02f, KemraEngine::Time::get_maximumDeltaTime());
    KemraEngine::Time::set_maximumDeltaTime(0.08f);
    EXPECT_EQ(0.08f, KemraEngine::Time::get_maximumDeltaTime());
}

TEST_F(SettingsTests, TextEndsAtAZeroByteWhileBytesKeepEverything)
{
    auto* asset = static_cast<TextAsset*>(CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The length is passed because a plain C string would end at the zero byte. The five bytes are
    // a, b, zero, c and d, so the text is "ab" and index 4 of the byte array is 'd'.
    asset->SetScript(EngineString("ab\0cd", 5));
    auto* script = static_cast<KemraEngine::TextAsset*>(ScriptingObjectFromNative(asset));
    EXPECT_EQ("ab", Utf8(script->get_text()));
    EXPECT_EQ("ab", Utf8(script->ToString()));
    covane::Array* bytes = script->get_bytes();
    ASSERT_EQ(5, covane::ArrayLength(bytes));
    EXPECT_EQ('d', *static_cast<const char*>(covane::ArrayElementAddress(bytes, 4, 1)));
    // The asset was not made through NewGameObject, so the fixture does not know it and the test
    // destroys it itself.
    DestroyObjectImmediate(asset, true);
}

// The test asks for 30 and expects 60. Width and height are compared with the returned struct's
// own fields instead of 320 and 240, so only the refresh rate and the text format are fixed here.
TEST_F(SettingsTests, TheCurrentResolutionRefreshesAtSixtyWhateverWasAsked)
{
    KemraEngine::Screen::SetResolution(320, 240, true, 30);
    const KemraEngine::Resolution current = KemraEngine::Screen::get_currentResolution();
    EXPECT_EQ(60, current.m_RefreshRate);
    EXPECT_EQ(current.m_Height, current.get_height());
    const std::string text = Utf8(current.ToString());
    EXPECT_EQ(std::to_string(current.m_Width) + " x " + std::to_string(current.m_Height) + " @ 60Hz", text);
}

namespace
{
// Five listed scenes, "Level0" to "Level4".
const char* const kSceneNames[] = {"Level0", "Level1", "Level2", "Level3", "Level4"};
int FiveScenes()
{
    return 5;
}
// The index is not checked, so callers must stay within 0 to 4. The same function serves as scene
// path and as level file name.
const char* ScenePath(int index)
{
    return kSceneNames[index];
}
// An unknown name gives -1, the number the log message then shows in brackets. The bound of 5 must
// stay in step with kSceneNames and FiveScenes.
int SceneIndexByName(const char* name)
{
    for (int i = 0; i < 5; ++i)
        if (std::string(kSceneNames[i]) == name)
            return i;
    return -1;
}

// The scene list of the test, installed for its length.
class FiveSceneList
{
public:
    // Starts from a copy of the installed hooks, so those not replaced here keep working. The
    // destructor puts the old set back, also when a failed ASSERT ends the test early.
    FiveSceneList() : m_Previous(GetSceneListHooks())
    {
        SceneListHooks hooks = m_Previous;
        hooks.getSceneCount = &FiveScenes;
        hooks.getScenePath = &ScenePath;
        hooks.getLevelFileName = &ScenePath;
        hooks.getSceneIndexByName = &SceneIndexByName;
        SetSceneListHooks(&hooks);
    }
    ~FiveSceneList() { SetSceneListHooks(&m_Previous); }

private:
    SceneListHooks m_Previous;
};
}

TEST_F(LoadingTests, AnUnknownNameIsLoggedOnceWithIndexMinusOneAndRaisesNothing)
{
    FiveSceneList scenes;
    LogCapture log;
    const Raised raised = RaisedBy([] { KemraEngine::SceneManagement::SceneManager::LoadScene(Text("Nowhere")); });
    // An empty class name means that the call raised nothing.
    EXPECT_EQ("", raised.className);
    EXPECT_EQ(1u, log.CountContaining("Scene 'Nowhere' (-1) couldn't be loaded because it has not been added to the "
                                      "build settings or the AssetBundle has not been loaded."));
    // Cleared so that the count below covers only the second call, which goes through the older
    // Application entry point.
    log.Clear();
    KemraEngine::Application::LoadLevelNamed(Text("Nowhere either"));
    EXPECT_EQ(1u, log.CountContaining("Scene 'Nowhere either' (-1)"));
}

// Index 5 is the first one past the list. Unlike an unknown name, it must leave the log completely
// empty, so every entry is counted and not just matching ones.
TEST_F(LoadingTests, AnIndexPastTheListDoesNothingAndLogsNothing)
{
    FiveSceneList scenes;
    LogCapture log;
    KemraEngine::SceneManagement::SceneManager::LoadScene(5);
    KemraEngine::Application::LoadLevel(5);
    EXPECT_EQ(0u, log.Count());
}

namespace
{
// The loads the scene manager is asked to queue: build index, mode and
// whether the load must complete next frame. The stand-in queues nothing
// and takes the new record back out of the scene list.
struct QueuedLoad
{
    int buildIndex;
    int loadMode;
    bool mustCompleteNextFrame;
};
// The hook is a plain function without a context argument, so its records have to live outside the
// test.
std::vector<QueuedLoad> s_QueuedLoads;

// The build index is read before the scene is removed from the manager. Null is returned because
// no load operation exists.
LoadSceneOperation* RecordSceneLoad(KemraScene& scene, const char*, int loadMode, bool mustCompleteNextFrame)
{
    s_QueuedLoads.push_back({scene.GetBuildIndex(), loadMode, mustCompleteNextFrame});
    GetRuntimeSceneManager().RemoveScene(&scene);
    return nullptr;
}

class RecordedSceneLoads
{
public:
    // Clears the records of an earlier test, then replaces only the queueing hook; the others stay
    // as they were.
    RecordedSceneLoads() : m_Previous(GetSceneLoadHooks())
    {
        s_QueuedLoads.clear();
        SceneLoadHooks hooks = m_Previous;
        hooks.queueSceneLoad = &RecordSceneLoad;
        SetSceneLoadHooks(&hooks);
    }
    ~RecordedSceneLoads() { SetSceneLoadHooks(&m_Previous); }

private:
    SceneLoadHooks m_Previous;
};
}

// Only Additive (1) asks for an additive load: a mode of 2 loads single, as
// the default does, and every script load must complete next frame.
TEST_F(LoadingTests, EveryModeButAdditiveLoadsSingleAndCompletesNextFrame)
{
    FiveSceneList scenes;
    RecordedSceneLoads loads;
    // Taken before the loads and compared at the end, to show that four loads leave no extra scene
    // in the manager's list.
    const size_t listed = GetRuntimeSceneManager().GetSceneCount();
    using KemraEngine::SceneManagement::LoadSceneMode;
    using KemraEngine::SceneManagement::SceneManager;
    SceneManager::LoadScene(2, static_cast<LoadSceneMode>(2));
    SceneManager::LoadScene(3, LoadSceneMode::Additive);
    // The name is resolved through the installed list, where Level4 has index 4.
    SceneManager::LoadScene(Text("Level4"));
    KemraEngine::Application::LoadLevel(1);
    // The loop below indexes four records, so a wrong count must stop the test here.
    ASSERT_EQ(4u, s_QueuedLoads.size());
    const int kSingle = 0;
    const int kAdditive = 1;
    const QueuedLoad expected[] = {{2, kSingle, true}, {3, kAdditive, true}, {4, kSingle, true}, {1, kSingle, true}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].buildIndex, s_QueuedLoads[i].buildIndex) << i;
        EXPECT_EQ(expected[i].loadMode, s_QueuedLoads[i].loadMode) << i;
        EXPECT_EQ(expected[i].mustCompleteNextFrame, s_QueuedLoads[i].mustCompleteNextFrame) << i;
    }
    EXPECT_EQ(listed, GetRuntimeSceneManager().GetSceneCount());
}

TEST_F(LoadingTests, ResourcePathsTakeBackslashesAndANullTypeRaises)
{
    // The escaped literal is a path with a single backslash. The null type is what makes the call
    // raise.
    const Raised raised = RaisedBy([] { KemraEngine::Resources::Load(Text("a\\b"), nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ("(null)", raised.message);
}

TEST_F(LoadingTests, ANegativePriorityWarnsAndStoresZero)
{
    // Serves as a ready source of a real operation. The log capture starts after it, so only the
    // output of the priority calls is seen.
    KemraEngine::AsyncOperation* operation = KemraEngine::Resources::UnloadUnusedAssets();
    ASSERT_NE(nullptr, operation);
    LogCapture log;
    operation->set_priority(-5);
    EXPECT_TRUE(log.Contains("Priority can't be set to negative value"));
    EXPECT_EQ(0, operation->get_priority());
    operation->set_priority(3);
    EXPECT_EQ(3, operation->get_priority());
    EXPECT_TRUE(operation->get_allowSceneActivation());
}

namespace
{
// The finaliser is a plain function pointer and its lambda can capture nothing, so the flag is
// reached through a function.
bool& BaseFinalizerRan()
{
    static bool s_Ran = false;
    return s_Ran;
}
}

TEST_F(LoadingTests, AnOperationWithoutItsHandleRaisesGetRefAndStillFinalisesItsBase)
{
    covane::Class* klass = covane::ClassFromFullName(KemraEngine::ResourceRequest::kScriptTypeName);
    // Created straight from the class, the request has no native operation behind it, and both
    // getters must raise for that reason.
    auto* request = static_cast<KemraEngine::ResourceRequest*>(covane::NewObject(klass));
    EXPECT_EQ("GetRef", RaisedBy([&] { request->get_isDone(); }).message);
    EXPECT_EQ("GetRef", RaisedBy([&] { request->get_progress(); }).message);
    // The request's base chain ends in YieldInstruction, whose finaliser the
    // operation's finaliser runs in every case.
    covane::Class* base = covane::ClassFromFullName(KemraEngine::YieldInstruction::kScriptTypeName);
    // The class is shared by the whole process, so its finaliser is saved and put back right after
    // the call. The checks with EXPECT do not leave the test, so the restoring line is always
    // reached.
    void (*saved)(covane::Object*) = base->finalizer;
    base->finalizer = [](covane::Object*) { BaseFinalizerRan() = true; };
    BaseFinalizerRan() = false;
    // Called directly, so the test does not depend on when a garbage collection happens.
    KemraEngine::AsyncOperation::Finalize(request);
    base->finalizer = saved;
    EXPECT_TRUE(BaseFinalizerRan());
}
