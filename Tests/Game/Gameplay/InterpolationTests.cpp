#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/Interpolation.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;
using Ease = Interpolation::EaseType;

// Everything a sequence yields, stopping after `limit` steps.
std::vector<covane::Object*> Drain(covane::CoroutineEnumerator* sequence, size_t limit = 10000)
{
    std::vector<covane::Object*> values;
    while (values.size() < limit && sequence->MoveNext())
        values.push_back(sequence->get_Current());
    return values;
}

std::vector<float> Floats(covane::CoroutineEnumerator* sequence)
{
    std::vector<float> values;
    for (covane::Object* value : Drain(sequence))
        values.push_back(Interpolation::FloatOf(value));
    return values;
}

std::vector<Vector3> Points(covane::CoroutineEnumerator* sequence, size_t limit = 10000)
{
    std::vector<Vector3> values;
    for (covane::Object* value : Drain(sequence, limit))
        values.push_back(Interpolation::VectorOf(value));
    return values;
}

covane::Array* Vectors(const std::vector<Vector3>& points)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName(Vector3::kScriptTypeName), points.size());
    auto* out = reinterpret_cast<Vector3*>(covane::ArrayElements(array));
    for (size_t i = 0; i < points.size(); ++i)
        out[i] = points[i];
    return array;
}

void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

struct ScopedFrameTime
{
    ScopedFrameTime(bool frozen, float scale)
    {
        FrameTime::frozen = frozen;
        FrameTime::timeScale = scale;
    }
    ~ScopedFrameTime()
    {
        FrameTime::frozen = false;
        FrameTime::timeScale = 1.0f;
    }
};
}

using InterpolationTest = GameplayTest;

TEST(InterpolationEasingTests, CurvesGiveTheirValuesAtStartZeroDistanceTenDurationOne)
{
    const struct
    {
        Ease ease;
        float elapsed;
        float value;
    } rows[] = {
        {Ease::Linear, 0.25f, 2.5f},
        {Ease::EaseInQuad, 0.5f, 2.5f},
        {Ease::EaseOutQuad, 0.5f, 7.5f},
        {Ease::EaseInOutQuad, 0.25f, 1.25f},
        {Ease::EaseInOutQuad, 0.75f, 8.75f},
        {Ease::EaseInCubic, 0.5f, 1.25f},
        {Ease::EaseOutCubic, 0.5f, 8.75f},
        {Ease::EaseInOutCubic, 0.75f, 9.375f},
        {Ease::EaseInQuart, 0.5f, 0.625f},
        {Ease::EaseOutQuart, 0.5f, 9.375f},
        {Ease::EaseInOutQuart, 0.75f, 9.6875f},
        {Ease::EaseInQuint, 0.5f, 0.3125f},
        {Ease::EaseOutQuint, 0.5f, 9.6875f},
        {Ease::EaseInOutQuint, 0.25f, 0.15625f},
        {Ease::EaseInSine, 0.5f, 2.9289322f},
        {Ease::EaseOutSine, 0.5f, 7.0710678f},
        {Ease::EaseInOutSine, 0.5f, 5.0f},
        {Ease::EaseInExpo, 0.0f, 0.009765625f},
        {Ease::EaseOutExpo, 1.0f, 9.990234f},
        {Ease::EaseInOutExpo, 1.0f, 9.995117f},
        {Ease::EaseInCirc, 0.5f, 1.339746f},
        {Ease::EaseOutCirc, 0.5f, 8.660254f},
        {Ease::EaseInOutCirc, 0.75f, 9.330127f},
    };
    for (const auto& row : rows)
    {
        Interpolation::EaseFunction ease = Interpolation::EaseFor(row.ease);
        ASSERT_NE(ease, nullptr);
        EXPECT_NEAR(row.value, ease(0.0f, 10.0f, row.elapsed, 1.0f), 5e-6f)
            << static_cast<int>(row.ease) << " at " << row.elapsed;
    }
}

TEST(InterpolationEasingTests, EveryKindStartsAtStartAndEndsAtStartPlusDistance)
{
    for (int32_t type = 0; type < Interpolation::kEaseTypeCount; ++type)
    {
        const auto ease = static_cast<Ease>(type);
        Interpolation::EaseFunction function = Interpolation::EaseFor(ease);
        // The exponential kinds keep their formula's ends.
        const float atStart = ease == Ease::EaseInExpo ? 3.0f + 4.0f / 1024.0f
            : ease == Ease::EaseInOutExpo                ? 3.0f + 2.0f / 1024.0f
                                                         : 3.0f;
        const float atEnd = ease == Ease::EaseOutExpo ? 7.0f - 4.0f / 1024.0f
            : ease == Ease::EaseInOutExpo               ? 7.0f - 2.0f / 1024.0f
                                                        : 7.0f;
        EXPECT_NEAR(atStart, function(3.0f, 4.0f, 0.0f, 2.0f), 1e-5f) << type;
        for (float elapsed : {2.0f, 2.5f, 100.0f})
            EXPECT_NEAR(atEnd, function(3.0f, 4.0f, elapsed, 2.0f), 1e-5f) << type << " at " << elapsed;
    }
}

TEST(InterpolationEasingTests, OnlyTheTwentyTwoTypesHaveAFunction)
{
    EXPECT_EQ(Interpolation::EaseFor(static_cast<Ease>(-1)), nullptr);
    EXPECT_EQ(Interpolation::EaseFor(static_cast<Ease>(22)), nullptr);
    EXPECT_NE(Interpolation::EaseFor(Ease::EaseInOutCirc), nullptr);
}

TEST_F(InterpolationTest, ATimerYieldsZeroThenTheRunningSumThenTheFirstSumPastItsDuration)
{
    ScopedFrameTime scaled(false, 1.0f);
    // Between frames the clock's delta is the last frame's.
    RunFrames(2);
    const float delta = FrameTime::Delta(true);
    ASSERT_GT(delta, 0.0f);
    const std::vector<float> values = Floats(Interpolation::MakeTimer(delta * 2.5f));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_FLOAT_EQ(values[1], delta);
    EXPECT_FLOAT_EQ(values[2], 2.0f * delta);
    // Past the duration the sum itself, not the duration.
    EXPECT_FLOAT_EQ(values[3], 3.0f * delta);
}

TEST_F(InterpolationTest, ATimerWithoutDurationYieldsNothingAndAFrozenOneRepeats)
{
    EXPECT_TRUE(Floats(Interpolation::MakeTimer(0.0f)).empty());
    EXPECT_TRUE(Floats(Interpolation::MakeTimer(-1.0f)).empty());

    ScopedFrameTime frozen(true, 1.0f);
    covane::CoroutineEnumerator* timer = Interpolation::MakeTimer(1.0f);
    for (int step = 0; step < 5; ++step)
    {
        ASSERT_TRUE(timer->MoveNext());
        EXPECT_EQ(Interpolation::FloatOf(timer->get_Current()), 0.0f);
    }
}

TEST_F(InterpolationTest, ACounterCountsByItsStepUpToItsEnd)
{
    std::vector<int32_t> values;
    for (covane::Object* value : Drain(Interpolation::MakeCounter(2, 11, 3)))
        values.push_back(Interpolation::IntOf(value));
    EXPECT_EQ(values, (std::vector<int32_t>{2, 5, 8, 11}));
    EXPECT_TRUE(Drain(Interpolation::MakeCounter(3, 2, 1)).empty());
    // An end at the limit ends rather than wrapping.
    EXPECT_EQ(Drain(Interpolation::MakeCounter(INT32_MAX - 1, INT32_MAX, 1)).size(), 2u);
}

TEST_F(InterpolationTest, AnEasedPathBySlicesRunsFromStartToEndOverSlicesPlusTwoPoints)
{
    const std::vector<Vector3> points =
        Points(Interpolation::MakeEasedPath(Ease::Linear, Vector3(0, 0, 0), Vector3(30, -9, 3), int32_t{2}));
    ASSERT_EQ(points.size(), 4u);
    ExpectNear(Vector3(0, 0, 0), points[0]);
    ExpectNear(Vector3(10, -3, 1), points[1]);
    ExpectNear(Vector3(30, -9, 3), points[3]);
}

TEST_F(InterpolationTest, AnEasedPathByDurationFollowsTheGameClock)
{
    ScopedFrameTime scaled(false, 1.0f);
    // Between frames the clock's delta is the last frame's.
    RunFrames(2);
    const float delta = FrameTime::Delta(true);
    const std::vector<Vector3> points =
        Points(Interpolation::MakeEasedPath(Ease::Linear, Vector3(0, 0, 0), Vector3(3.5f, 0, 0), delta * 3.5f));
    ASSERT_EQ(points.size(), 5u);
    ExpectNear(Vector3(1, 0, 0), points[1]);
    ExpectNear(Vector3(3.5f, 0, 0), points[4]);
}

TEST_F(InterpolationTest, ABezierPointIsDeCasteljausConstructionAndOverwritesItsPoints)
{
    covane::Array* points = Vectors({{0, 0, 0}, {10, 20, 0}, {20, 0, 0}});
    // Quadratic Bezier at one half: (1/4, 1/2, 1/4) of the three points.
    ExpectNear(Vector3(10, 10, 0), Interpolation::BezierPoint(Ease::Linear, points, 0.5f, 1.0f));
    const auto* after = reinterpret_cast<Vector3*>(covane::ArrayElements(points));
    ExpectNear(Vector3(15, 10, 0), after[1]);
}

TEST_F(InterpolationTest, ABezierPathRereadsItsNodesAtEveryStep)
{
    covane::Array* nodes = Vectors({{0, 0, 0}, {8, 0, 0}});
    covane::CoroutineEnumerator* path =
        Interpolation::MakeBezierPath(Ease::Linear, nodes, Interpolation::SameVector, int32_t{3});
    ASSERT_TRUE(path->MoveNext());
    ExpectNear(Vector3(0, 0, 0), Interpolation::VectorOf(path->get_Current()));
    reinterpret_cast<Vector3*>(covane::ArrayElements(nodes))[1] = Vector3(0, 16, 0);
    ASSERT_TRUE(path->MoveNext());
    ExpectNear(Vector3(0, 4, 0), Interpolation::VectorOf(path->get_Current()));
    EXPECT_EQ(Drain(path).size(), 3u);
    EXPECT_TRUE(Drain(Interpolation::MakeBezierPath(Ease::Linear, Vectors({{1, 1, 1}}), Interpolation::SameVector,
        int32_t{3})).empty());
}

TEST_F(InterpolationTest, ACatmullRomPathHasOnePlusSegmentsTimesStepsPointsEndingOnEachNode)
{
    const std::vector<Vector3> nodes = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 5}};
    const std::vector<Vector3> points =
        Points(Interpolation::MakeCatmullRomPath(Vectors(nodes), Interpolation::SameVector, 4, false));
    ASSERT_EQ(points.size(), 1u + 3u * 5u);
    ExpectNear(nodes[0], points[0]);
    for (size_t segment = 1; segment <= 3; ++segment)
        ExpectNear(nodes[segment], points[segment * 5]);
    EXPECT_TRUE(Points(Interpolation::MakeCatmullRomPath(Vectors({{1, 2, 3}}), Interpolation::SameVector, 4, false))
                    .empty());
}

TEST_F(InterpolationTest, ALoopedCatmullRomPathNeverEndsAndComesBackToItsFirstNode)
{
    const std::vector<Vector3> nodes = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    const std::vector<Vector3> points =
        Points(Interpolation::MakeCatmullRomPath(Vectors(nodes), Interpolation::SameVector, 1, true), 500);
    ASSERT_EQ(points.size(), 500u);
    // Each closing segment of a lap (2 points each, three per lap) ends on node 0.
    ExpectNear(nodes[0], points[6]);
    ExpectNear(nodes[0], points[12]);
    ExpectNear(nodes[1], points[8]);
}

TEST(InterpolationCatmullRomTests, APointBlendsTheFourNodesByTheCubicWeights)
{
    const Vector3 p(0, 0, 0), s(1, 0, 0), e(2, 1, 0), n(3, 3, 0);
    ExpectNear(s, Interpolation::CatmullRomPoint(p, s, e, n, 0.0f, 2.0f));
    ExpectNear(e, Interpolation::CatmullRomPoint(p, s, e, n, 2.0f, 2.0f));
    // t = 0.5: weights (-0.0625, 0.5625, 0.5625, -0.0625).
    ExpectNear(Vector3(1.5f, 0.375f, 0.0f), Interpolation::CatmullRomPoint(p, s, e, n, 1.0f, 2.0f));
}
}
