/*
 * Tests the native functions behind the script classes for animation by calling them directly with
 * script objects, as the runtime would. The fixture registers the internal calls and builds a
 * small Animation component; tests then wrap it in a script object, call the natives and compare
 * the results with the native side. Script exceptions are caught as class name and message, and
 * log output is captured. The looked-up script classes are cached globally, so the fixture
 * releases them before and after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Mono/AnimationScriptingSeam.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "artifacts/generated/common/runtime/KemraEngineAnimationBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// Names are spelled as the internal call table formats them, with the namespace, the class and the
// method after a double colon. The INTERNAL_CALL_ prefix is part of the method name.
const char* const kAnimationNatives[] = {"KemraEngine.AnimationClip::get_length", "KemraEngine.Animation::INTERNAL_CALL_Stop",
    "KemraEngine.Animation::INTERNAL_CALL_Sample", "KemraEngine.Animation::get_isPlaying", "KemraEngine.Animation::IsPlaying",
    "KemraEngine.Animation::Play", "KemraEngine.Animation::CrossFade", "KemraEngine.Animation::Blend", "KemraEngine.Animation::PlayQueued",
    "KemraEngine.Animation::PlayDefaultAnimation", "KemraEngine.Animation::GetState", "KemraEngine.Animation::GetStateAtIndex",
    "KemraEngine.Animation::GetStateCount", "KemraEngine.AnimationState::get_time", "KemraEngine.AnimationState::set_time",
    "KemraEngine.AnimationState::get_speed", "KemraEngine.AnimationState::set_speed", "KemraEngine.AnimationState::get_length",
    "KemraEngine.AnimationState::set_layer", "KemraEngine.AnimationState::get_clip", "KemraEngine.AnimationState::get_name",
    "KemraEngine.Animator::StringToHash"};

// Owns the game object and clips a test creates. Tests that need no component skip MakeAnimation,
// and TearDown then finds a null object and an empty clip list.
class AnimationNativesTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        RegisterAllInternalCalls();
        // Drops classes cached earlier, so that lookups in this test go through the scripting
        // manager the base fixture has just set up.
        ReleaseAnimationScriptClasses();
    }
    void TearDown() override
    {
        // The component refers to the clips, so its game object goes first. The base fixture is
        // torn down last because the steps before it still work with scripting state.
        if (m_GameObject != nullptr)
            DestroyObjectImmediate(m_GameObject, false);
        for (Object* clip : m_Clips)
            DestroyObjectImmediate(clip, false);
        ReleaseAnimationScriptClasses();
        ScriptingFixture::TearDown();
    }
    // An Animation component with two legacy clips, "walk" (1 s) and "run".
    Animation& MakeAnimation()
    {
        m_GameObject = CreateGameObject("Animated", "Transform");
        for (const char* name : {"walk", "run"})
        {
            // The clips are made by hand, so they go through the steps loading would take:
            // defaults first, then the name and legacy flag, and waking once these are set.
            AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            clip->Reset();
            clip->SetName(name);
            clip->SetLegacy(true);
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_Clips.push_back(clip);
        }
        Animation* animation = static_cast<Animation*>(CreateObjectFromClassID(Animation::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        animation->Reset();
        // The order of this list decides the state order: "walk" becomes index 0 and "run" index
        // 1, which the index test relies on. "walk" is also the default clip.
        for (Object* clip : m_Clips)
            animation->GetClipReferences().push_back(PPtr<AnimationClip>(static_cast<AnimationClip*>(clip)));
        animation->GetClipReference() = PPtr<AnimationClip>(static_cast<AnimationClip*>(m_Clips[0]));
        // Nothing may start by itself, or the playing checks would not show the effect of Play.
        // This and the clip list are set before the component is added, because adding it wakes
        // it.
        animation->SetPlayAutomatically(false);
        m_GameObject->AddComponentAndAwake(animation);
        return *animation;
    }
    Kemra::GameObject* m_GameObject = nullptr;
    std::vector<Object*> m_Clips;
};
}

TEST_F(AnimationNativesTests, EveryAnimationNameIsRegisteredOnceWithItsNative)
{
    for (const char* name : kAnimationNatives)
    {
        // The scan runs through the whole table instead of stopping at the first match, so a name
        // registered twice gives 2 and fails just like a missing one.
        int count = 0;
        const InternalCallRow* found = nullptr;
        for (const InternalCallRow& row : kInternalCallTable)
        {
            char text[kMaxInternalCallNameLength];
            FormatInternalCallName(row, text, sizeof(text));
            if (std::string(text) == name)
            {
                ++count;
                found = &row;
            }
        }
        ASSERT_EQ(1, count) << name;
        EXPECT_NE(nullptr, found->function) << name;
    }
}

TEST_F(AnimationNativesTests, StringToHashIsTheSignedCrcOfTheBytesBeforeTheFirstZero)
{
    EXPECT_EQ(0, Animator_StringToHash(nullptr));
    EXPECT_EQ(0, Animator_StringToHash(ScriptingStringNew("")));
    // The hash is a 32-bit CRC read as a signed number. This one lies below 2^31 and stays
    // positive; the CRC of "ab" is 2659403885, which becomes -1635563411 after subtracting 2^32.
    EXPECT_EQ(2105523844, Animator_StringToHash(ScriptingStringNew("GravityWeight")));
    // Ties the script-side hash to the engine's own table, whose entry 43 must hash to the same
    // bits.
    EXPECT_EQ((int32_t)kinetra::WellKnownValueHash(43), Animator_StringToHash(ScriptingStringNew("GravityWeight")));
    // The explicit length of 4 keeps the zero and the "c" in the script string. The result still
    // has to equal the hash of "ab", since hashing ends at the zero.
    EXPECT_EQ(-1635563411, Animator_StringToHash(ScriptingStringNewLength("ab\0c", 4)));
    EXPECT_EQ(Animator_StringToHash(ScriptingStringNew("ab")), Animator_StringToHash(ScriptingStringNewLength("ab\0c", 4)));
}

TEST_F(AnimationNativesTests, StatesAreReachedByNameAndIndexWithinTheirCount)
{
    Animation& animation = MakeAnimation();
    ScriptingObjectPtr self = ScriptingObjectFromNative(&animation);
    ASSERT_EQ(2, Animation_GetStateCount(self));
    // With two states the valid indices are 0 and 1, so -1 and 2 are the nearest values outside on
    // either side.
    for (int32_t index : {-1, 2})
    {
        const Raised raised = RaisedBy([&] { Animation_GetStateAtIndex(self, index); });
        EXPECT_EQ("KemraEngine.KemraException", raised.className) << index;
        EXPECT_EQ("Animation State out of bounds!", raised.message) << index;
    }
    ScriptingObjectPtr walk = Animation_GetState(self, ScriptingStringNew("walk"));
    ASSERT_NE(nullptr, walk);
    // Both lookups must return the very same script object, not two wrappers around one state. An
    // unknown name, unlike a bad index, gives null without an exception.
    EXPECT_EQ(walk, Animation_GetStateAtIndex(self, 0));
    EXPECT_EQ(nullptr, Animation_GetState(self, ScriptingStringNew("swim")));
    AnimationState_set_time(walk, 1.5f);
    EXPECT_EQ(1.5f, AnimationState_get_time(walk));
    AnimationState_set_speed(walk, -2.0f);
    EXPECT_EQ(-2.0f, AnimationState_get_speed(walk));
    AnimationState_set_layer(walk, 3);
    EXPECT_EQ(3, animation.GetState("walk")->GetLayer());
    // Changing the layer has to flag the states for sorting again, so the test looks at the native
    // dirty bits as well as the stored layer.
    EXPECT_NE(0u, animation.GetState("walk")->GetDirtyBits() & AnimationState::kResortStates);
    EXPECT_EQ(ScriptingObjectFromNative(m_Clips[0]), AnimationState_get_clip(walk));
    EngineString name;
    ScriptingStringToUTF8(name, AnimationState_get_name(walk));
    EXPECT_EQ("walk", std::string(name.c_str()));

    // "run" is not the default clip, so this shows that the name picks the state.
    EXPECT_TRUE(Animation_Play(self, ScriptingStringNew("run"), 0));
    EXPECT_TRUE(Animation_IsPlaying(self, ScriptingStringNew("run")));
    EXPECT_TRUE(Animation_get_isPlaying(self));
    Animation_INTERNAL_CALL_Stop(self);
    EXPECT_FALSE(Animation_get_isPlaying(self));
}

TEST_F(AnimationNativesTests, UnknownQueuedNameGivesNullAndTheComponentsMessage)
{
    Animation& animation = MakeAnimation();
    LogCapture log;
    EXPECT_EQ(nullptr, Animation_PlayQueued(ScriptingObjectFromNative(&animation), ScriptingStringNew("swim"), 0, 0));
    EXPECT_EQ(1u, log.CountContaining("The animation state swim could not be played because it couldn't be found!"));
    // The same call with a known name succeeds, which shows that the null above came from the name
    // and not from the two zero arguments.
    EXPECT_NE(nullptr, Animation_PlayQueued(ScriptingObjectFromNative(&animation), ScriptingStringNew("walk"), 0, 0));
}

TEST_F(AnimationNativesTests, StateWrapperWithoutItsStateRaisesGetRef)
{
    ScriptingClassPtr stateClass = GetAnimationScriptClasses().animationState;
    ASSERT_NE(nullptr, stateClass);
    // A wrapper created straight from its class has no native state bound to it. Reading it must
    // fail in the same way as passing null, with "GetRef" as the message, whereas a null component
    // raises the same exception class with an empty message.
    ScriptingObjectPtr orphan = ScriptingNewObject(stateClass);
    for (const Raised& raised : {RaisedBy([&] { AnimationState_get_speed(orphan); }), RaisedBy([&] { AnimationState_get_time(nullptr); })})
    {
        EXPECT_EQ("System.NullReferenceException", raised.className);
        EXPECT_EQ("GetRef", raised.message);
    }
    const Raised component = RaisedBy([&] { Animation_GetStateCount(nullptr); });
    EXPECT_EQ("System.NullReferenceException", component.className);
    EXPECT_EQ("", component.message);
}

TEST_F(AnimationNativesTests, MissingClassesAreLoggedOnlyForTheFiveThatSaySo)
{
    {
        // The inner block ends this capture before the second one begins, so the counts of the two
        // lookups stay apart.
        LogCapture log;
        const AnimationScriptClasses& classes = GetAnimationScriptClasses();
        EXPECT_NE(nullptr, classes.humanBone);
        EXPECT_NE(nullptr, classes.animatorControllerPlayable);
        EXPECT_EQ(0u, log.CountContaining("Unable to find type"));
    }
    // Without this release the lookup would return the classes cached above, and the hidden names
    // would have no effect.
    ReleaseAnimationScriptClasses();
    m_Manager->hidden = {"HumanBone", "Animator"};
    LogCapture log;
    const AnimationScriptClasses& classes = GetAnimationScriptClasses();
    EXPECT_EQ(nullptr, classes.humanBone);
    EXPECT_EQ(nullptr, classes.animator);
    EXPECT_EQ(1u, log.CountContaining("Unable to find type [KemraEngine.dll]KemraEngine.HumanBone"));
    // Two classes are hidden but one message is expected in total: HumanBone reports its absence,
    // while Animator is left null silently.
    EXPECT_EQ(1u, log.CountContaining("Unable to find type"));
    // The cached table must start at an address divisible by 16.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&classes) % 16);
}
