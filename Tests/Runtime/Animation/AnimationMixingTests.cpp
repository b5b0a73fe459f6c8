/*
 * Checks how the legacy Animation component mixes clips that play together: shares by layer and
 * weight, rotation blending, rebinding after an object is destroyed, and the calls made on
 * animated components. A test first makes its clips, then builds the component over them, then
 * holds chosen states at a fixed time and weight and samples. That order matters because the
 * component takes the clips collected up to then. With time held still, the expected values follow
 * by hand from the curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Tests/Support/PlayerLoopFrames.h"

namespace
{
// Both steps are powers of two, hence exact in binary, and one fixed step spans two frames.
constexpr double kFrame = 1.0 / 64.0;
constexpr float kFixedStep = 1.0f / 32.0f;

// The axis must have unit length, since the sine scales it as it stands. Degrees times pi over 360
// is half the angle in radians, so 90 degrees about y gives (0, 0.7071, 0, 0.7071).
Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    const double half = degrees * 3.14159265358979323846 / 360.0;
    const float s = (float)std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, (float)std::cos(half));
}

// Linear from `from` at 0 to `to` at 1.
Vector3Curve LinearVectorCurve(const char* path, const Vector3f& from, const Vector3f& to)
{
    Vector3Curve curve;
    curve.path = path;
    // The keys lie one second apart, so the plain difference is also the slope; as both tangents
    // it makes the cubic segment a straight line. From 0 to (2, 0, 0) the value at 0.5 is (1, 0,
    // 0).
    const Vector3f slope = to - from;
    curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, from, slope, slope));
    curve.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, to, slope, slope));
    return curve;
}

// Keys at 0 and 1 with zero tangents.
QuaternionCurve RotationCurve(const char* path, const Quaternionf& from, const Quaternionf& to)
{
    // Halfway, zero tangents give the plain average of the components: identity to 90 degrees
    // about y averages to (0, 0.354, 0, 0.854), which normalises to the 45 degree turn.
    QuaternionCurve curve;
    curve.path = path;
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, from));
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, to));
    return curve;
}

FloatCurve ConstantFloatCurve(const char* path, const char* attribute, float value)
{
    FloatCurve curve;
    curve.path = path;
    curve.attribute = attribute;
    curve.classID = BindingFixture::kClassID;
    curve.curve.AddKey(KeyframeTpl<float>(0.0f, value));
    curve.curve.AddKey(KeyframeTpl<float>(1.0f, value));
    return curve;
}

// Compares component by component, so a quaternion and its negative count as different although
// they are the same rotation.
void ExpectRotationNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

class AnimationMixingTests : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Frames.Start());
        m_Frames.Frame();
        m_Root = &NewGameObject("Animated");
        m_Body = &NewGameObject("Body", m_Root);
    }

    void TearDown() override
    {
        LegacyAnimationTest::TearDown();
        m_Frames.Stop();
    }

    AnimationClip& Clip(const char* name, const std::function<void(AnimationClip&)>& fill)
    {
        AnimationClip& clip = NewClip(name);
        fill(clip);
        clip.SetWrapMode(StateWrap::kClampForever);
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Clips.push_back(&clip);
        return clip;
    }

    AnimationClip& PositionClip(const char* name, const Vector3f& from, const Vector3f& to)
    {
        return Clip(name, [&](AnimationClip& clip) { clip.GetPositionCurves().push_back(LinearVectorCurve("Body", from, to)); });
    }

    // The component over every clip made so far, its states made.
    Animation& Component()
    {
        // Needs at least one clip, because the first becomes the default. Automatic play is off so
        // that a test decides which states run, and the state list is built here because Drive
        // looks states up by name right away.
        Animation& animation = Add<Animation>(*m_Root);
        for (AnimationClip* clip : m_Clips)
            animation.GetClipReferences().push_back(PPtr<AnimationClip>(clip));
        animation.GetClipReference() = PPtr<AnimationClip>(m_Clips.front());
        animation.SetPlayAutomatically(false);
        animation.EnsureStateList();
        return animation;
    }

    // Plays `name` held at `time` with the given layer and weight.
    AnimationState& Drive(Animation& animation, const char* name, int layer, float weight, float time = 0.5f)
    {
        // The lookup is dereferenced unchecked, so the name must belong to a clip made before
        // Component. Speed 0 keeps the time where it is set; the default 0.5 is the middle of the
        // one-second clips.
        AnimationState& state = *animation.GetState(name);
        state.SetEnabled(true);
        state.SetLayer(layer);
        state.SetWeight(weight);
        state.SetSpeed(0.0f);
        state.SetTime(time);
        return state;
    }

    Transform& Body() { return *m_Body->GetTransformComponent(); }

    PlayerLoopFrames m_Frames{kFrame, kFixedStep};
    Kemra::GameObject* m_Root = nullptr;
    Kemra::GameObject* m_Body = nullptr;
    std::vector<AnimationClip*> m_Clips;
};
}

TEST_F(AnimationMixingTests, AHigherLayerTakesItsWeightFirstAndALowerLayerKeepsWhatOnlyItAnimates)
{
    Clip("A", [](AnimationClip& clip) {
        clip.GetPositionCurves().push_back(LinearVectorCurve("Body", Vector3f(0, 0, 0), Vector3f(2, 0, 0)));
        clip.GetRotationCurves().push_back(
            RotationCurve("Body", Quaternionf::identity(), AxisAngle(Vector3f(0, 1, 0), 90.0f)));
        clip.GetScaleCurves().push_back(LinearVectorCurve("Body", Vector3f(1.5f, 1.5f, 1.5f), Vector3f(1.5f, 1.5f, 1.5f)));
    });
    Clip("B", [](AnimationClip& clip) {
        clip.GetPositionCurves().push_back(LinearVectorCurve("Body", Vector3f(0, 0, 0), Vector3f(0, 4, 0)));
        clip.GetRotationCurves().push_back(
            RotationCurve("Body", Quaternionf::identity(), AxisAngle(Vector3f(0, 0, 1), 90.0f)));
    });
    Animation& animation = Component();
    Drive(animation, "A", 0, 1.0f);
    Drive(animation, "B", 1, 0.3f);
    animation.Sample();
    // Layer 1 takes its 0.3 first and leaves 0.7 for layer 0. Halfway, A is at x = 1 and B at y =
    // 2, giving 0.7 * 1 and 0.3 * 2.
    const Vector3f position = Body().GetLocalPosition();
    EXPECT_NEAR(0.7f, position.x, 1e-6f);
    EXPECT_NEAR(0.6f, position.y, 1e-6f);
    EXPECT_NEAR(0.0f, position.z, 1e-6f);
    // The sum 0.7 * (0, 0.3827, 0, 0.9239) + 0.3 * (0, 0, 0.3827, 0.9239) has length 0.9688;
    // dividing by it gives these numbers.
    ExpectRotationNear(Quaternionf(0.0f, 0.2765173f, 0.1185074f, 0.9536740f), Body().GetLocalRotation(), 1e-6f);
    // B has no scale curve, so A's scale arrives whole and not cut to the 0.7 its position gets.
    EXPECT_NEAR(1.5f, Body().GetLocalScale().x, 1e-6f);
    EXPECT_NEAR(1.5f, Body().GetLocalScale().z, 1e-6f);
    // The sort put the higher layer first.
    EXPECT_EQ(1, animation.GetStateAt(0)->GetLayer());
}

TEST_F(AnimationMixingTests, PositionWeightsFollowTheLayerRules)
{
    struct Row
    {
        const char* name;
        int layerA, layerB;
        float weightA, weightB;
        Vector3f expected;
    };
    // A moves along x to 2 and B along y to 4; both sampled halfway.
    const Row rows[] = {
        {"B alone at 0.5 writes at full strength", 0, 1, 0.0f, 0.5f, Vector3f(0, 2, 0)},
        {"two of one layer at 0.8 share evenly", 0, 0, 0.8f, 0.8f, Vector3f(0.5f, 1, 0)},
        {"an upper layer at weight 1 leaves nothing below", 0, 1, 1.0f, 1.0f, Vector3f(0, 2, 0)},
        {"an upper layer at 0.3 over a lower one at 1", 0, 1, 1.0f, 0.3f, Vector3f(0.7f, 0.6f, 0)},
    };
    PositionClip("A", Vector3f(0, 0, 0), Vector3f(2, 0, 0));
    PositionClip("B", Vector3f(0, 0, 0), Vector3f(0, 4, 0));
    Animation& animation = Component();
    // Each row sets layer and weight of both states again, so neither carries over. In the second
    // row the weights sum to 1.6 and become one half each: x = 0.5 * 1, y = 0.5 * 2.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Drive(animation, "A", row.layerA, row.weightA);
        Drive(animation, "B", row.layerB, row.weightB);
        animation.Sample();
        const Vector3f position = Body().GetLocalPosition();
        EXPECT_NEAR(row.expected.x, position.x, 1e-6f);
        EXPECT_NEAR(row.expected.y, position.y, 1e-6f);
        EXPECT_NEAR(row.expected.z, position.z, 1e-6f);
    }
}

TEST_F(AnimationMixingTests, OppositeSignsBlendAlongTheShorterPathAndAVanishingBlendIsTheIdentity)
{
    const Quaternionf at80 = AxisAngle(Vector3f(0, 1, 0), 80.0f);
    // Negating keeps the rotation but turns the dot product with the 80 degree one from about
    // 0.985 to -0.985. Added as they stand the two would give -90 degrees; with one sign flipped
    // they give +90.
    const Quaternionf at100 = AxisAngle(Vector3f(0, 1, 0), 100.0f) * -1.0f;
    Clip("Near", [&](AnimationClip& clip) { clip.GetRotationCurves().push_back(RotationCurve("Body", at80, at80)); });
    Clip("Far", [&](AnimationClip& clip) { clip.GetRotationCurves().push_back(RotationCurve("Body", at100, at100)); });
    // Has no length to divide by when normalising, so the mix must fall back to the identity,
    // checked below with tolerance 0.
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    Clip("Zero", [&](AnimationClip& clip) { clip.GetRotationCurves().push_back(RotationCurve("Body", zero, zero)); });
    Animation& animation = Component();
    Drive(animation, "Near", 0, 1.0f);
    Drive(animation, "Far", 0, 1.0f);
    animation.Sample();
    ExpectRotationNear(AxisAngle(Vector3f(0, 1, 0), 90.0f), Body().GetLocalRotation(), 1e-6f);

    animation.GetState("Near")->SetEnabled(false);
    animation.GetState("Far")->SetEnabled(false);
    Drive(animation, "Zero", 0, 1.0f);
    animation.Sample();
    ExpectRotationNear(Quaternionf::identity(), Body().GetLocalRotation(), 0.0f);
}

TEST_F(AnimationMixingTests, ADestroyedAnimatedObjectMakesTheNextSampleRebind)
{
    Kemra::GameObject& arm = NewGameObject("Arm", m_Root);
    Clip("Move", [](AnimationClip& clip) {
        clip.GetPositionCurves().push_back(LinearVectorCurve("Body", Vector3f(0, 0, 0), Vector3f(2, 0, 0)));
        clip.GetPositionCurves().push_back(LinearVectorCurve("Arm", Vector3f(0, 0, 0), Vector3f(0, 2, 0)));
        // A second curve on the same object: the object is still found lost.
        clip.GetScaleCurves().push_back(LinearVectorCurve("Arm", Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    });
    Animation& animation = Component();
    Drive(animation, "Move", 0, 1.0f, 0.25f);
    animation.Sample();
    ASSERT_EQ(2u, animation.GetAnimatedTransforms().size());
    DestroyObjectImmediate(&arm, true);
    // At 0.75 Body must read 2 * 0.75 = 1.5; a leftover 0.5 would mean the sample after the loss
    // wrote nothing.
    Drive(animation, "Move", 0, 1.0f, 0.75f);
    animation.Sample();
    EXPECT_NEAR(1.5f, Body().GetLocalPosition().x, 1e-6f);
    ASSERT_EQ(1u, animation.GetAnimatedTransforms().size());
    EXPECT_EQ(&Body(), animation.GetAnimatedTransforms()[0]);
    // Of the three curves, the two on Arm have lost their target, which leaves Body's position as
    // the one still bound.
    int bound = 0;
    for (const LegacyBoundCurve& curve : animation.GetBoundCurves())
        bound += curve.BaseKind() != kLegacyUnbound ? 1 : 0;
    EXPECT_EQ(1, bound);
}

TEST_F(AnimationMixingTests, MoreActiveStatesThanTheTableHoldsMixEveryOneOnTheGeneralPath)
{
    std::vector<std::string> names;
    // Runs to 32 inclusive, so 33 clips are made, each holding its own index as x.
    for (int i = 0; i <= 32; ++i)
    {
        names.push_back("S" + std::to_string(100 + i));
        const float x = (float)i;
        PositionClip(names.back().c_str(), Vector3f(x, 0, 0), Vector3f(x, 0, 0));
    }
    Animation& animation = Component();
    for (int i = 0; i < 32; ++i)
        Drive(animation, names[i].c_str(), 0, 1.0f);
    animation.Sample();
    // Equal weights give the mean: 0 to 31 add up to 496, and 496 / 32 = 15.5. The 33rd state
    // below makes it 528 / 33 = 16, so leaving it out would show.
    EXPECT_NEAR(15.5f, Body().GetLocalPosition().x, 1e-4f);
    EXPECT_EQ(32, animation.GetActiveStateCount());
    Drive(animation, names[32].c_str(), 0, 1.0f);
    animation.Sample();
    EXPECT_NEAR(16.0f, Body().GetLocalPosition().x, 1e-4f);
}

TEST_F(AnimationMixingTests, TwoFieldsOfOneComponentGetOneAfterLoadCall)
{
    BindingFixture& fixture = Add<BindingFixture>(*m_Body);
    Clip("Fields", [](AnimationClip& clip) {
        clip.GetFloatCurves().push_back(ConstantFloatCurve("Body", "m_Speed", 3.0f));
        clip.GetFloatCurves().push_back(ConstantFloatCurve("Body", "m_Color.r", 0.25f));
    });
    Animation& animation = Component();
    Drive(animation, "Fields", 0, 0.4f);
    fixture.m_AwakeModes.clear();
    animation.Sample();
    EXPECT_FLOAT_EQ(3.0f, fixture.m_Speed);
    EXPECT_FLOAT_EQ(0.25f, fixture.m_Color.r);
    EXPECT_EQ(std::vector<int>{kDefaultAwakeFromLoad}, fixture.m_AwakeModes);
}

TEST_F(AnimationMixingTests, TheChangeNotificationCarriesTheBindMaskAndThePhysicsBit)
{
    BindingFixture& fixture = Add<BindingFixture>(*m_Body);
    PositionClip("Move", Vector3f(0, 0, 0), Vector3f(2, 0, 0));
    Animation& animation = Component();
    Drive(animation, "Move", 0, 1.0f);
    animation.Sample();
    EXPECT_EQ((uint32_t)TransformChange::Position, fixture.m_TransformChangeMask);
    animation.SetAnimatePhysics(true);
    // The state has not moved, yet this sample must notify again for the new mask to reach the
    // fixture.
    animation.Sample();
    EXPECT_EQ((uint32_t)(TransformChange::Position | TransformChange::PhysicsAnimation), fixture.m_TransformChangeMask);
}
