// A described scene with a legacy animation component, built by the test
// build of the player-data builder and started in this process as the player
// starts it: the component plays its looping 1 s clip on load and the clip's
// events at 0.25 and 0.75 s reach the probe script component.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Mono/AnimationEventProbe.h"
#include "Tests/Runtime/Player/InProcessPlayerScene.h"

namespace
{
// The scene is started once, before the first test, and shared by all of them. Frames run by one
// test therefore move the animation state that later tests see. The test framework takes ownership
// of the environment.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new InProcessPlayerScene(
    KEMRA_PLAYER_DATA_BUILDER, KEMRA_DATA_FOLDER, KEMRA_LEGACY_ANIMATION_SCENE, "test_mono_legacyanimation"));

Animation* SceneAnimation()
{
    return InProcessPlayerScene::FindAnimation("Bobber");
}
}

TEST(PlayerLegacyAnimationTests, ALoopingClipPlaysOnLoadAndFiresItsEventsInOrder)
{
    Animation* animation = SceneAnimation();
    ASSERT_NE(nullptr, animation);
    ASSERT_EQ(1, animation->GetStateCount());
    EXPECT_TRUE(animation->IsPlaying());
    EXPECT_EQ(std::string("Bob"), animation->GetStateAt(0)->GetName().c_str());
    // The probe's list belongs to the process, so it is emptied before the frames whose events are
    // counted.
    kemratests::AnimationEventProbeTimes().clear();
    // At 1/64 s a frame this is about 1.41 s, enough to pass 0.25 and 0.75 and then the first
    // event again in the second loop, but not the one at 1.75. That third event is recorded as
    // 1.25, so the time is not wrapped back to the clip's length.
    for (int frame = 0; frame < 90; ++frame)
    {
        InProcessPlayerScene::Frame();
    }
    const std::vector<float> times = kemratests::AnimationEventProbeTimes();
    ASSERT_EQ(3u, times.size());
    EXPECT_FLOAT_EQ(0.25f, times[0]);
    EXPECT_FLOAT_EQ(0.75f, times[1]);
    EXPECT_FLOAT_EQ(1.25f, times[2]);
    // The component is ticked once a frame: the state has played about the frames' time.
    EXPECT_GT(animation->GetStateAt(0)->GetTime(), 1.25);
    // The expected time is about 1.41 s; two ticks a frame would give about 2.8 and break this
    // bound.
    EXPECT_LT(animation->GetStateAt(0)->GetTime(), 1.5);
    // The clip's position curve moves the game object between its keys.
    const float height = animation->GetGameObject().GetTransformComponent()->GetLocalPosition().y;
    EXPECT_GT(height, 0.0f);
    EXPECT_LT(height, 0.5f);
}

TEST(PlayerLegacyAnimationTests, ScriptsReadAClipsLengthThroughItsNative)
{
    Animation* animation = SceneAnimation();
    ASSERT_NE(nullptr, animation);
    AnimationClip* clip = animation->GetClipReference();
    ASSERT_NE(nullptr, clip);
    bool registered = false;
    // A row with the right name but no function still leaves the flag false, so the native must be
    // both listed and bound.
    for (const InternalCallRow& row : kInternalCallTable)
        if (std::strcmp(row.className, "KemraEngine.AnimationClip") == 0 && std::strcmp(row.member, "get_length") == 0)
            registered = row.function != nullptr;
    EXPECT_TRUE(registered);
    EXPECT_EQ(1.0f, AnimationClip_get_length(ScriptingObjectFromNative(clip)));
}

TEST(PlayerLegacyAnimationTests, AnEventParameterReceivesTheEventValueWithItsState)
{
    Animation* animation = SceneAnimation();
    ASSERT_NE(nullptr, animation);
    AnimationState* state = animation->GetStateAt(0);
    // Built by hand and fired directly, so the test needs no frames and does not depend on the
    // clip's own events or on how far the state has played.
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "OnAnimationEventValue";
    event.data = "hello";
    event.floatParameter = 2.5f;
    event.intParameter = 7;
    // Cleared first, so that a value found afterwards can only come from this firing.
    kemratests::LastAnimationEventValue() = nullptr;
    EXPECT_TRUE(FireEvent(event, *animation, state, nullptr, nullptr));
    KemraEngine::AnimationEvent* value = kemratests::LastAnimationEventValue();
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(0.5f, value->m_Time);
    EXPECT_EQ(2.5f, value->m_FloatParameter);
    EXPECT_EQ(7, value->m_IntParameter);
    EXPECT_EQ(1, value->m_Source);
    EXPECT_EQ(nullptr, value->m_ObjectReferenceParameter);
    EngineString text;
    ScriptingStringToUTF8(text, value->m_StringParameter);
    EXPECT_EQ(std::string("hello"), text.c_str());
    ASSERT_NE(nullptr, value->m_StateSender);
    // The value refers to the state through a script wrapper, whose pointer must lead back to the
    // native state passed to FireEvent.
    EXPECT_EQ(state, value->m_StateSender->m_Ptr);
    // The state keeps one wrapper.
    kemratests::LastAnimationEventValue() = nullptr;
    // The second firing has to deliver a value again, and its sender must be the very same wrapper
    // object, not a second one around the same state.
    FireEvent(event, *animation, state, nullptr, nullptr);
    ASSERT_NE(nullptr, kemratests::LastAnimationEventValue());
    EXPECT_EQ(value->m_StateSender, kemratests::LastAnimationEventValue()->m_StateSender);
}

TEST(PlayerLegacyAnimationTests, AMethodWithTwoParametersIsReported)
{
    Animation* animation = SceneAnimation();
    ASSERT_NE(nullptr, animation);
    AnimationEvent event;
    event.functionName = "OnTwoParameters";
    // The capture has to exist before the event is fired, or the message would be missed.
    LogCapture log;
    FireEvent(event, *animation, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Failed to call AnimationEvent OnTwoParameters of class AnimationEventProbe.\n"
                             "The function must have either 0 or 1 parameters and the parameter can only be: string, "
                             "float, int, enum, Object and AnimationEvent."));
}

// Writes each broken clip into a folder of its own, with a minimal scene that refers to it, and
// runs the builder on that as a separate process. The build must fail with the message that names
// the clip file and, once the JSON parses, the key at fault.
TEST(PlayerLegacyAnimationTests, MalformedClipDescriptionsFailTheBuildNamingTheirFile)
{
    struct Case
    {
        const char* clip;
        const char* message;
    };
    // The cases also fix the order of checks. The last two name the same unknown script class, but
    // the one without an attribute is reported for that, so the attribute is checked before the
    // class is looked up. Wrap mode 3 is refused although 1 and 2 are valid, so modes do not
    // combine.
    const Case cases[] = {
        {"{", "Animations/Bad.anim.json: not valid JSON"},
        {"{\"legacy\": true}", "Animations/Bad.anim.json: \"name\": a clip needs a non-empty name"},
        {"{\"name\": \"A\", \"speed\": 1}", "Animations/Bad.anim.json: \"speed\": unknown key"},
        {"{\"name\": \"A\", \"wrapMode\": 3}", "Animations/Bad.anim.json: \"wrapMode\": a wrap mode is 0, 1, 2, 4 or 8"},
        {"{\"name\": \"A\", \"events\": [{\"time\": 0.5}]}",
            "Animations/Bad.anim.json: \"events.function\": an event needs the name of the method it calls"},
        {"{\"name\": \"A\", \"positionCurves\": [{\"keys\": [[0, 1, 2]]}]}",
            "Animations/Bad.anim.json: \"positionCurves.keys\": a key is [time, x, y, z]"},
        {"{\"name\": \"A\", \"scriptCurves\": [{\"script\": \"Nowhere.Probe\", \"attribute\": \"m_Enabled\", "
         "\"keys\": []}]}",
            "Animations/Bad.anim.json: \"scriptCurves.script\": no script class \"Nowhere.Probe\" is compiled in"},
        {"{\"name\": \"A\", \"scriptCurves\": [{\"script\": \"Nowhere.Probe\"}]}",
            "Animations/Bad.anim.json: \"scriptCurves.attribute\": a curve needs the name of the value it animates"},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder folder;
        std::filesystem::create_directories(folder.Path() + "/Animations");
        // The temporary streams close at the end of their statements, so both files are complete
        // on disk before the builder reads them.
        std::ofstream(folder.Path() + "/Animations/Bad.anim.json") << c.clip;
        std::ofstream(folder.Path() + "/scene.json")
            << "{\"gameObjects\": [{\"name\": \"A\", \"components\": [{\"class\": \"Animation\", "
               "\"m_Animation\": {\"asset\": \"Animations/Bad.anim.json\"}}]}]}";
        // The same folder serves as the data folder, which is why the messages give the clip's
        // path relative to it.
        const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
            "/out' --data '" + folder.Path() + "' --scene '" + folder.Path() + "/scene.json'");
        // The exit code alone is not enough, since the build could fail for another reason; the
        // message ties the failure to this case.
        EXPECT_NE(0, built.exitCode) << c.clip;
        EXPECT_NE(std::string::npos, built.output.find(c.message)) << c.clip << "\n" << built.output;
    }
}
