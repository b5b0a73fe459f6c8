// The light colour, time, random and preference natives.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/RandomState.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineLightBindings.h"
#include "artifacts/generated/common/runtime/KemraEnginePlayerPrefsBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineRandomBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineTimeBindings.h"

namespace
{
using ValueBindingsTests = BindingsTest;

// The light is created by its class ID and then attached and awoken through the game object, so
// destroying that game object also ends the returned reference.
Light& AddLight(Kemra::GameObject& gameObject)
{
    auto* light = static_cast<Light*>(CreateObjectFromClassID(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentAndAwake(light);
    return *light;
}

// The engine's time members as scripts see them in a fixed step.
std::vector<float> s_FixedDeltas;
// The loop hook is a plain function that carries no state of its own, so the values it reads go to
// the file-level vector for the test to check afterwards.
void RecordFixedDelta()
{
    s_FixedDeltas.push_back(Time_Get_Custom_PropDeltaTime());
}

// Overwrites all four words of the global generator, so the next draw depends only on the values
// given here and not on tests that ran before.
void SetRandomState(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    *GetGlobalRandom() = RandomState{x, y, z, w};
}

bool SameState(const RandomState& a, const RandomState& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}

TEST_F(ValueBindingsTests, ALightsColourRoundTripsThroughItsSharedRecord)
{
    Light& light = AddLight(NewGameObject("Lamp"));
    ScriptingObjectPtr script = ScriptingObjectFromNative(&light);
    // The four components differ, so swapped channels would show, and each is a sum of powers of
    // two, so the exact comparisons below are sound.
    ColorRGBAf colour(0.25f, 0.5f, 0.75f, 0.125f);
    Light_CUSTOM_INTERNAL_set_color(script, &colour);
    // Looks at the record itself, which checks the setter without relying on the getter read
    // further down.
    const ColorRGBAf& shared = light.GetSharedLightData().m_Color;
    EXPECT_EQ(0.25f, shared.r);
    EXPECT_EQ(0.125f, shared.a);
    ColorRGBAf read;
    Light_CUSTOM_INTERNAL_get_color(script, &read);
    EXPECT_EQ(0.25f, read.r);
    EXPECT_EQ(0.5f, read.g);
    EXPECT_EQ(0.75f, read.b);
    EXPECT_EQ(0.125f, read.a);
}

TEST_F(ValueBindingsTests, ALightsSharedRecordOutlivesTheLightForItsHolders)
{
    Kemra::GameObject& lamp = NewGameObject("Lamp");
    Light& light = AddLight(lamp);
    ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    light.SetColor(red);
    SharedLightData& shared = light.GetSharedLightData();
    // This reference must be taken before the game object is destroyed. The light gives up its own
    // with it, which leaves the count of 1 expected below.
    shared.AddRef();
    DestroyObjectImmediate(&lamp, true);
    EXPECT_EQ(1.0f, shared.m_Color.r);
    EXPECT_EQ(1, shared.GetRefCount());
    // Gives back the last reference, so the record must not be touched after this line.
    shared.Release(kMemRenderer);
}

TEST_F(ValueBindingsTests, ALightMemberOnANullLightRaisesWithoutAMessage)
{
    ColorRGBAf colour;
    const Raised raised = RaisedBy([&] { Light_CUSTOM_INTERNAL_get_color(nullptr, &colour); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ("", raised.message);
}

// The clock moves 1/64 s a frame; the first frame after the reset is at 0
// and the next advances by the nominal 0.02 s.
TEST_F(ValueBindingsTests, TimeFollowsTheTimeManagersCurrentClock)
{
    // These three frames advance the clock by 0.02, 1/64 and 1/64 s, which gives 0.05125 s. The
    // frame at 0 is not one of them.
    RunFrames(3);
    const double expected = 0.02 + 2.0 / 64.0;
    EXPECT_FLOAT_EQ(static_cast<float>(expected), Time_Get_Custom_PropTime());
    // Exact, unlike the line above: the native must give the manager's own time narrowed to float,
    // while the hand-computed sum may differ in its last bits.
    EXPECT_EQ(static_cast<float>(m_Time->GetCurTime()), Time_Get_Custom_PropTime());
    EXPECT_FLOAT_EQ(1.0f / 64.0f, Time_Get_Custom_PropDeltaTime());
    EXPECT_EQ(m_Time->GetSmoothDeltaTime(), Time_Get_Custom_PropSmoothDeltaTime());
    EXPECT_EQ(1.0f, Time_Get_Custom_PropTimeScale());
    // An exact match needs a real-time clock that stands still between the two calls.
    EXPECT_EQ(static_cast<float>(m_Time->GetRealtimeSinceStartup()), Time_Get_Custom_PropRealtimeSinceStartup());
}

TEST_F(ValueBindingsTests, DeltaTimeInsideAFixedStepIsTheFixedStep)
{
    // The vector outlives a single test run, so values left from an earlier run are dropped first.
    s_FixedDeltas.clear();
    GetPlayerLoopHooks().entries[31] = &RecordFixedDelta;
    RunFrames(4);
    // The hook table is global. The entry is cleared before the assertion below, which returns
    // from the test when it fails and would otherwise leave the hook installed for later tests.
    GetPlayerLoopHooks().entries[31] = nullptr;
    // Without this check an uncalled hook would leave the loop below with nothing to compare, and
    // the test would pass.
    ASSERT_FALSE(s_FixedDeltas.empty());
    for (float delta : s_FixedDeltas)
        EXPECT_EQ(kFixedStepSeconds, delta);
    // Once the fixed steps are over, the same member answers the frame's delta again.
    EXPECT_FLOAT_EQ(1.0f / 64.0f, Time_Get_Custom_PropDeltaTime());
}

TEST_F(ValueBindingsTests, TimeSinceLevelLoadStartsAgainAtASingleLoad)
{
    RunFrames(5);
    // Only the level's start is moved. The next frame reads 0 and the one after it 0.02, while the
    // overall time keeps the five earlier frames and so stays larger.
    m_Time->ResetLevelLoadTime();
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.0f, Time_Get_Custom_PropTimeSinceLevelLoad());
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.02f, Time_Get_Custom_PropTimeSinceLevelLoad());
    EXPECT_GT(Time_Get_Custom_PropTime(), Time_Get_Custom_PropTimeSinceLevelLoad());
}

TEST_F(ValueBindingsTests, AMaximumDeltaTimeBelowTheFixedStepStoresTheFixedStep)
{
    // The limit is raised when it is stored, so the getter already answers the fixed step. A value
    // above the step, such as 0.5, is kept as given.
    Time_Set_Custom_PropMaximumDeltaTime(0.001f);
    EXPECT_EQ(kFixedStepSeconds, Time_Get_Custom_PropMaximumDeltaTime());
    Time_Set_Custom_PropMaximumDeltaTime(0.5f);
    EXPECT_EQ(0.5f, Time_Get_Custom_PropMaximumDeltaTime());
}

TEST(RandomBindingsTests, EqualBoundsAnswerTheBoundWithoutAStep)
{
    // The four words all differ, so a step that moved them along would be seen in the comparison.
    SetRandomState(1, 2, 3, 4);
    const RandomState before = *GetGlobalRandom();
    EXPECT_EQ(5, Random_CUSTOM_RandomRangeInt(5, 5));
    EXPECT_TRUE(SameState(before, *GetGlobalRandom()));
}

TEST(RandomBindingsTests, IntegerRangesStayWithinTheirBounds)
{
    SetRandomState(11, 22, 33, 44);
    for (int i = 0; i < 200; ++i)
    {
        // With the bounds reversed the first is still included and the second still excluded: 5
        // down to 2 gives 5, 4 or 3, and 2 up to 5 gives 2, 3 or 4.
        const int32_t down = Random_CUSTOM_RandomRangeInt(5, 2);
        EXPECT_TRUE(down == 5 || down == 4 || down == 3) << down;
        const int32_t up = Random_CUSTOM_RandomRangeInt(2, 5);
        EXPECT_TRUE(up >= 2 && up < 5) << up;
        // The span is taken in unsigned 32 bits: the full range does not overflow.
        const int32_t full = Random_CUSTOM_RandomRangeInt(INT_MIN, INT_MAX);
        EXPECT_TRUE(full >= INT_MIN && full < INT_MAX) << full;
    }
}

TEST(RandomBindingsTests, TheFullIntegerRangeUsesTheUnsignedSpan)
{
    // With x = 0 the step answers w ^ (w >> 19): 0x7FFFF0 gives 0x7FFFFF.
    SetRandomState(0, 0, 0, 0x7FFFF0u);
    // The subtraction wraps to 0xFFFFFFFF, where a signed one would overflow. The draw 0x7FFFFF is
    // below that span, so the remainder leaves it unchanged and the result is INT_MIN + 8388607,
    // or -2139095041.
    const uint32_t span = static_cast<uint32_t>(INT_MAX) - static_cast<uint32_t>(INT_MIN);
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(INT_MIN) + 0x7FFFFFu % span),
        Random_CUSTOM_RandomRangeInt(INT_MIN, INT_MAX));
}

TEST(RandomBindingsTests, AllLow23BitsSetIsExactlyOne)
{
    SetRandomState(0, 0, 0, 0x7FFFF0u);
    EXPECT_EQ(1.0f, Random_Get_Custom_PropValue());
    // The draw above has moved the state on, so it is set again to get the same t = 1.
    SetRandomState(0, 0, 0, 0x7FFFF0u);
    // t = 1 answers a; t = 0 answers b.
    EXPECT_EQ(3.0f, Random_CUSTOM_RangeFloat(3.0f, 9.0f));
    // With every word zero the step answers 0, so t = 0.
    SetRandomState(0, 0, 0, 0);
    EXPECT_EQ(9.0f, Random_CUSTOM_RangeFloat(3.0f, 9.0f));
}

TEST(PlayerPrefsBindingsTests, TheStoresRulesShowThroughTheMembers)
{
    using covane::StringNew;
    // The preferences are shared by the whole process, so each test here clears them at both its
    // start and its end.
    PlayerPrefsDeleteAll();
    EXPECT_TRUE(PlayerPrefs_CUSTOM_TrySetInt(StringNew("count"), 7));
    EXPECT_EQ(7, PlayerPrefs_CUSTOM_GetInt(StringNew("count"), -1));
    // An integer read as a float answers the default.
    EXPECT_EQ(2.5f, PlayerPrefs_CUSTOM_GetFloat(StringNew("count"), 2.5f));
    EXPECT_TRUE(PlayerPrefs_CUSTOM_TrySetFloat(StringNew("volume"), 0.75f));
    EXPECT_EQ(0.75f, PlayerPrefs_CUSTOM_GetFloat(StringNew("volume"), 0.0f));
    // The types do not convert in this direction either: a stored float read as an integer answers
    // the default.
    EXPECT_EQ(-1, PlayerPrefs_CUSTOM_GetInt(StringNew("volume"), -1));
    // "@" and "_" name the same preference.
    EXPECT_TRUE(PlayerPrefs_CUSTOM_TrySetSetString(StringNew("a@b"), StringNew("at")));
    EXPECT_EQ("at", covane::StringToUTF8(PlayerPrefs_CUSTOM_GetString(StringNew("a_b"), StringNew("none"))));
    EXPECT_TRUE(PlayerPrefs_CUSTOM_HasKey(StringNew("a_b")));
    // A null key is the empty key; a null default the empty text.
    EXPECT_TRUE(PlayerPrefs_CUSTOM_TrySetInt(nullptr, 3));
    EXPECT_EQ(3, PlayerPrefs_CUSTOM_GetInt(StringNew(""), 0));
    EXPECT_EQ("", covane::StringToUTF8(PlayerPrefs_CUSTOM_GetString(StringNew("missing"), nullptr)));
    // Deleting by one spelling removes the entry for the other as well, since both lead to the
    // same stored key.
    PlayerPrefs_CUSTOM_DeleteKey(StringNew("a@b"));
    EXPECT_FALSE(PlayerPrefs_CUSTOM_HasKey(StringNew("a_b")));
    EXPECT_EQ("none", covane::StringToUTF8(PlayerPrefs_CUSTOM_GetString(StringNew("a_b"), StringNew("none"))));
    PlayerPrefsDeleteAll();
}

TEST(PlayerPrefsBindingsTests, KeysMetLatelyNameTheirOwnPreferenceAndValuesAreReadFresh)
{
    using covane::StringNew;
    PlayerPrefsDeleteAll();
    // The first three share length and both ends, so each takes the others'
    // place among the keys met lately; the others are non-ASCII, long (past
    // what is kept) and differing only in the middle.
    const std::string keys[] = {"kA_x", "kB_x", "kC_x", "cl\xc3\xa9", std::string(40, 'q') + "z", "kAAx"};
    // The same keys in the same order as above, as UTF-16. The two arrays must be kept in step,
    // because index i is written through one and read through the other. The accented letter is
    // two bytes there but one unit here.
    const std::u16string unitKeys[] = {u"kA_x", u"kB_x", u"kC_x", u"cl\u00e9", std::u16string(40, u'q') + u"z", u"kAAx"};
    for (int round = 0; round < 3; ++round)
    {
        for (size_t i = 0; i < std::size(keys); ++i)
        {
            // Written behind the script's back: the read must see it.
            const int value = int(i) * 10 + round;
            // The value differs for each key and each round, for example 21 for the third key in
            // the second round, so a stale value or another key's value would be noticed.
            PlayerPrefsSetInt(keys[i], value);
            covane::String* key = covane::StringNewUTF16(unitKeys[i].data(), unitKeys[i].size());
            EXPECT_EQ(value, PlayerPrefs_CUSTOM_GetInt(key, -1)) << keys[i];
            EXPECT_TRUE(PlayerPrefs_CUSTOM_HasKey(key)) << keys[i];
        }
        // Through the script side, and read back from the store by its text.
        for (size_t i = std::size(keys); i-- > 0;)
        {
            // Walking the keys backwards changes which key was met just before each one, so the
            // lookalikes displace each other in the other order too.
            covane::String* key = covane::StringNewUTF16(unitKeys[i].data(), unitKeys[i].size());
            EXPECT_TRUE(PlayerPrefs_CUSTOM_TrySetInt(key, 100 + int(i)));
            EXPECT_EQ(100 + int(i), PlayerPrefsGetInt(keys[i], -1)) << keys[i];
        }
    }
    // The last backward pass left 100 under "kA_x" and 101 under "kB_x". Deleting one must not
    // disturb its lookalike.
    PlayerPrefs_CUSTOM_DeleteKey(StringNew("kB_x"));
    EXPECT_EQ(-1, PlayerPrefs_CUSTOM_GetInt(StringNew("kB_x"), -1));
    EXPECT_EQ(100, PlayerPrefs_CUSTOM_GetInt(StringNew("kA_x"), -1));
    PlayerPrefsDeleteAll();
}

TEST(PlayerPrefsBindingsTests, EachThreadNamesTheKeysItMetWithItsOwnText)
{
    using covane::StringNew;
    PlayerPrefsDeleteAll();
    PlayerPrefsSetInt("left", 1);
    PlayerPrefsSetInt("right", 2);
    // A thread that met the keys and has ended leaves nothing this thread's
    // reads depend on, and this thread's keys mean the same to a new thread.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Made here: only attached threads make script strings.
        covane::String* left = StringNew("left");
        covane::String* right = StringNew("right");
        // Starts at 0, which is neither a stored value nor the default, so a slot the thread never
        // filled would show.
        int seen[2] = {0, 0};
        std::thread reader([&seen, left, right] {
            seen[0] = PlayerPrefs_CUSTOM_GetInt(left, -1);
            seen[1] = PlayerPrefs_CUSTOM_GetInt(right, -1);
        });
        // The join must come before the checks: it ends the thread and makes its writes to the
        // array visible here.
        reader.join();
        EXPECT_EQ(1, seen[0]);
        EXPECT_EQ(2, seen[1]);
        // Read in the opposite order to the thread, and through new string objects, so neither
        // position nor object identity can stand in for the key's text.
        EXPECT_EQ(2, PlayerPrefs_CUSTOM_GetInt(StringNew("right"), -1));
        EXPECT_EQ(1, PlayerPrefs_CUSTOM_GetInt(StringNew("left"), -1));
    }
    PlayerPrefsDeleteAll();
}

TEST(PlayerPrefsBindingsTests, SaveWritesTheStoreToItsFile)
{
    using covane::StringNew;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kemra-bindings-prefs";
    // An earlier run that stopped midway may have left its folder, and an old file there could
    // satisfy the searches below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "prefs.plist").string();
    // The file is opened before the store is cleared, so the clearing and the write that follow
    // apply to the store tied to this path.
    PlayerPrefsOpenFile(path);
    PlayerPrefsDeleteAll();
    PlayerPrefs_CUSTOM_TrySetInt(StringNew("best@score"), 1234);
    PlayerPrefs_CUSTOM_Save();
    std::ifstream file(path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The key was set as "best@score", so finding the underscore form shows that the file holds
    // the key as the store names it.
    EXPECT_NE(std::string::npos, text.find("best_score")) << text;
    EXPECT_NE(std::string::npos, text.find("1234")) << text;
    PlayerPrefsDeleteAll();
    // The store is pointed away from the temporary file before the folder is removed, so later
    // tests do not work against a deleted path.
    PlayerPrefsOpenFile("");
    std::filesystem::remove_all(folder);
}
