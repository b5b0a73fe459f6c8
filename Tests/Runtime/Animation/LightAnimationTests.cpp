// A legacy clip drives a light through the light's own animation binding:
// the curve's value reaches the light by its setters, once the binding is
// registered with the animation module by the first light loaded. The
// module is started for the test (the object model alone does not start it).
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightPropertyBinding.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Tests/Support/PlayerLoopFrames.h"

namespace
{
constexpr double kFrame = 1.0 / 64.0;
constexpr float kFixedStep = 1.0f / 32.0f;

class LightAnimationTests : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Frames.Start());
        m_Frames.Frame();
        m_Registry = GetAnimationBindingRegistry();
        ASSERT_NE(nullptr, m_Registry);
        m_ClassMapSize = m_Registry->classMap.size();
        m_Started = GetIAnimation() == nullptr;
        if (m_Started)
            KinetraAnimation::Create();
        // A light loaded before the module started registered nothing.
        UnregisterLightPropertyBinding();
    }
    void TearDown() override
    {
        LegacyAnimationTest::TearDown();
        UnregisterLightPropertyBinding();
        if (m_Registry != nullptr)
        {
            EXPECT_EQ(nullptr, m_Registry->GetBinding(LightPropertyBinding::kBindingSlot));
            m_Registry->classMap.resize_uninitialized(m_ClassMapSize);
        }
        if (m_Started)
            KinetraAnimation::Destroy();
        m_Frames.Stop();
    }

    PlayerLoopFrames m_Frames{kFrame, kFixedStep};
    AnimationBindingRegistry* m_Registry = nullptr;
    size_t m_ClassMapSize = 0;
    bool m_Started = false;
};
}

TEST_F(LightAnimationTests, AClipAnimatingTheIntensityFromZeroToTwoGivesOneAtHalfASecond)
{
    Kemra::GameObject& lamp = NewGameObject("Lamp");
    Light& light = Add<Light>(lamp);
    light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    ASSERT_EQ(1.0f, light.GetIntensity());

    AnimationClip& clip = NewClip("Dim");
    FloatCurve intensity;
    intensity.attribute = "m_Intensity";
    intensity.classID = Light::kClassID;
    intensity.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f, 2.0f, 2.0f));
    intensity.curve.AddKey(KeyframeTpl<float>(1.0f, 2.0f, 2.0f, 2.0f));
    clip.GetFloatCurves().push_back(intensity);
    clip.SetWrapMode(StateWrap::kClampForever);
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);

    Animation& animation = Add<Animation>(lamp);
    animation.GetClipReferences().push_back(PPtr<AnimationClip>(&clip));
    animation.GetClipReference() = PPtr<AnimationClip>(&clip);
    animation.SetPlayAutomatically(false);
    animation.EnsureStateList();
    AnimationState& state = *animation.GetState("Dim");
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    state.SetSpeed(0.0f);

    const struct
    {
        float time, expected;
    } rows[] = {{0.5f, 1.0f}, {0.0f, 0.0f}, {1.0f, 2.0f}, {0.25f, 0.5f}};
    for (const auto& row : rows)
    {
        state.SetTime(row.time);
        animation.Sample();
        EXPECT_NEAR(row.expected, light.GetIntensity(), 1e-5f) << row.time;
        // The write went through the setter: the derived colour follows.
        EXPECT_NEAR(row.expected, light.GetSharedLightData().m_ColorLinear.a, 1e-5f) << row.time;
    }
}
