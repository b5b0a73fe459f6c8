/*
 * Checks the tree wind simulation at two levels: one wind stepped by hand, and winds driven by the
 * manager. The direct tests fill a wind's parameters, call Step with chosen times and compare the
 * shader outputs with values worked out on paper; a wind's first Step just sets its clock, so
 * movement is expected from the second on. The manager tests put emitters into a shared list, mark
 * a wind and call Update, which derives the target from the emitters and steps the wind. Gusts
 * draw from one shared random generator, so tests that count draws or compare runs reset it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/TreeWind/TreeWind.h"
#include "Runtime/TreeWind/TreeWindManager.h"

// Tests stand in for the tree data: they fill a wind's parameters, register
// winds and emitter records themselves and mark the winds they "drew".
namespace
{
// A flat curve gives the same sample at each position, so an expected output built on it does not
// depend on the strength at which the wind samples.
TreeWindCurve Constant(float value)
{
    TreeWindCurve curve;
    for (float& entry : curve.entries)
        entry = value;
    return curve;
}

// Entry i = i / 9: the sample at s is s.
TreeWindCurve Identity()
{
    // Nine equal steps span 0 to 1, so an output read from this curve shows directly which
    // strength was used for the sampling.
    TreeWindCurve curve;
    for (int i = 0; i < kTreeWindCurveEntries; ++i)
        curve.entries[i] = float(i) / 9.0f;
    return curve;
}

// Parameters whose outputs are easy to work out by hand.
TreeWindParams HandParams()
{
    // Fields not set here keep their defaults, among them the gust fields, which the gust tests
    // set for themselves.
    TreeWindParams p;
    p.strengthResponse = 2.0f;
    p.directionResponse = 2.0f;
    p.anchorOffset = 1.0f;
    p.anchorDistanceScale = 0.5f;
    // Each oscillator gets a rate of its own, k + 1, so a time in an output tells which oscillator
    // it came from: after 0.75 seconds oscillator 0 stands at 0.75, oscillator 3 at 3.0 and
    // oscillator 9 at 7.5.
    for (int k = 0; k < kTreeWindOscillators; ++k)
        p.oscillation[k] = Constant(float(k + 1));
    p.globalHeight = 4.0f;
    p.globalHeightExponent = 1.5f;
    p.globalDistance = Identity();
    p.globalDirectionAdherence = Constant(0.25f);
    p.branch[0].distance = Constant(0.3f);
    p.branch[1].distance = Constant(0.6f);
    p.branch[0].directionAdherence = Constant(0.5f);
    p.branch[1].directionAdherence = Constant(0.75f);
    p.branch[0].whip = Constant(0.125f);
    p.branch[1].whip = Constant(0.375f);
    p.branch[0].turbulence = 0.1f;
    p.branch[1].turbulence = 0.2f;
    p.branch[0].twitch = 0.4f;
    p.branch[1].twitch = 0.8f;
    p.branch[0].twitchFrequencyScale = 1.5f;
    p.branch[1].twitchFrequencyScale = 2.5f;
    p.leaf[0].rippleDistance = Constant(0.05f);
    p.leaf[0].twitchThrow = Constant(0.7f);
    p.leaf[0].scalars[0] = 3.0f;
    p.leaf[0].scalars[5] = 0.9f;
    // The second leaf group gets just this scalar. Its curves stay at their defaults, so the first
    // component of its twitch output is expected to be 0.
    p.leaf[1].scalars[0] = 4.0f;
    p.frondRippleDistance = Constant(0.15f);
    p.frondRippleTile = 6.0f;
    p.frondRippleLightingScalar = 0.35f;
    p.planarTravelSpeed = 2.0f;
    p.anchorBase = Vector3f(0, 1, 0);
    p.treeScale = 2.0f;
    p.scaleBranch1Adherence = 1;
    return p;
}

// The trace adds the vector's name to a failure, because the reported line lies in this helper and
// not in the test. The tolerance leaves room for float rounding in the square roots and blends.
void ExpectVector(const Vector4f& v, float x, float y, float z, float w, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
    EXPECT_NEAR(v.w, w, 1e-5f);
}

// Flattens the output vectors, the strength and the gust into one list, so that two winds or two
// runs can be compared as a whole. Comparing such lists with == also fails on a NaN, which is
// unequal to itself.
std::vector<float> AllOutputs(const TreeWind& wind)
{
    std::vector<float> values;
    for (int o = 0; o < kTreeWindOutputCount; ++o)
    {
        const Vector4f& v = wind.GetOutput(o);
        values.insert(values.end(), {v.x, v.y, v.z, v.w});
    }
    values.push_back(wind.GetCurrentStrength());
    values.push_back(wind.GetGustValue());
    return values;
}

// The random words after `draws` draws from the start words, as a value.
float DrawAfter(int draws)
{
    // A new generator begins at the start words, which makes it a yardstick for the shared one: if
    // the shared generator's next value equals DrawAfter(n), it has made n draws since its reset.
    // DrawAfter(1) discards one value and returns the second.
    TreeWindRandom random;
    for (int i = 0; i < draws; ++i)
        random.Next();
    return random.Next();
}

// Owns the module for one test and empties the emitter list afterwards.
struct TreeWindModule : ::testing::Test
{
    void SetUp() override
    {
        // Stopping first means that each test gets a manager made by its own start, whatever ran
        // before. The emitter list and the generator are reached through their own accessors, so
        // they are emptied and reset separately.
        StopTreeWind();
        StartTreeWind();
        GetTreeWindEmitters().clear();
        GetTreeWindRandom().Reset();
    }
    void TearDown() override
    {
        // The list holds plain pointers to emitters on a test's stack, so they must be dropped
        // before another Update reads them.
        GetTreeWindEmitters().clear();
        StopTreeWind();
    }
};
}

TEST(TreeWind, CurveSamplingBlendsNeighboursAndClampsTheEnds)
{
    TreeWindCurve curve = Identity();
    // With 5 in place of 1 as the last entry, the results at 1 and 3 show that the entry itself is
    // returned, not the position and not a line carried on past the end.
    curve.entries[9] = 5.0f;
    // Position 0.5 falls at 0.5 x 9 = 4.5, halfway between entries 4 and 5, so each of them counts
    // half.
    EXPECT_FLOAT_EQ(SampleTreeWindCurve(curve, 0.5f), 0.5f * (4.0f / 9.0f) + 0.5f * (5.0f / 9.0f));
    EXPECT_FLOAT_EQ(SampleTreeWindCurve(curve, 1.0f), 5.0f);
    EXPECT_FLOAT_EQ(SampleTreeWindCurve(curve, 3.0f), 5.0f);
    EXPECT_FLOAT_EQ(SampleTreeWindCurve(curve, -0.5f), 0.0f);
}

TEST(TreeWind, TheRandomGeneratorFollowsTheXorshiftWords)
{
    // t = 0 ^ 0 = 0; words become (1, 0x6C078966, 0x714ACB3F, w'), with
    // w' = w ^ (w >> 19) ^ 0 ^ 0.
    const uint32_t w = 0x714ACB3Fu;
    const uint32_t next = w ^ (w >> 19);
    TreeWindRandom random;
    // The mask keeps 23 bits, which a float holds exactly, so the conversion loses nothing and an
    // exact comparison is in order.
    EXPECT_EQ(random.Next(), float(next & 0x7FFFFFu) * 1.1920930376163597e-07f);
    for (int i = 0; i < 1000; ++i)
    {
        const float r = random.Next();
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
}

TEST(TreeWind, TheFirstStepUsesNoTimeSoNothingMovesAndNoGustStarts)
{
    GetTreeWindRandom().Reset();
    TreeWind wind;
    wind.params = HandParams();
    // Frequency 100 makes a gust check succeed whenever time has passed, so the gust of 0 below is
    // due to the zero time step alone.
    wind.params.gustFrequency = 100.0f;
    wind.params.gustStrengthMax = wind.params.gustStrengthMin = 0.5f;
    wind.gustingEnabled = true;
    wind.Step(true, 5.0);
    EXPECT_EQ(wind.GetLastStepTime(), 5.0);
    for (int k = 0; k < kTreeWindOscillators; ++k)
        EXPECT_EQ(wind.GetOscillatorTime(k), 0.0f);
    EXPECT_EQ(wind.GetGustValue(), 0.0f);
    EXPECT_EQ(wind.GetPlanarTravel(0), 0.0f);
    // Only the start check drew: the next draw is the second of the sequence.
    EXPECT_EQ(GetTreeWindRandom().Next(), DrawAfter(1));
}

TEST(TreeWind, EqualTransitionTimesKeepTheStrengthAndTakeTheDirectionAtOnce)
{
    TreeWind wind;
    wind.params = HandParams();
    // Responses of 0 give both transitions no length: start and end coincide and no progress
    // between them can be computed. The two are settled differently, the strength staying at its
    // old 0 while the direction jumps to its target.
    wind.params.strengthResponse = 0.0f;
    wind.params.directionResponse = 0.0f;
    wind.Step(true, 1.0);
    wind.SetTarget(Vector3f(0, 0, 1), 0.7f);
    wind.Step(true, 2.0);
    EXPECT_EQ(wind.GetCurrentStrength(), 0.0f);
    EXPECT_EQ(wind.GetCurrentDirection().z, 1.0f);
    EXPECT_EQ(wind.GetCurrentDirection().x, 0.0f);
    ExpectVector(wind.GetOutput(kWindVector), 0, 0, 1, 0, "_ST_WindVector");
}

TEST(TreeWind, TheFirstStepsMatchTheValuesWorkedOutByHand)
{
    TreeWind wind;
    wind.params = HandParams();
    // This step sets the clock to 0. Without it the step at 0.75 would be the first one and would
    // use no time.
    wind.Step(true, 0.0);
    // At T = 0: direction (1,0,0) -> (0,0,1): c = 0.5, duration 2(0.5) + 1(0.5) = 1.5;
    // strength 0 -> 0.5: a = 0.5, duration 2(0.5) + 1(0.5) = 1.5.
    wind.SetTarget(Vector3f(0, 0, 1), 0.5f);
    wind.Step(true, 0.75);
    // u = 0.5 for both: b = 0.25 + 0.5(0.25)(2) = 0.5, so the middle direction
    // (sqrt(1/2), 0, sqrt(1/2)); strength 0.5 x 0.5 = 0.25 = s.
    const float h = std::sqrt(0.5f);
    ExpectVector(wind.GetOutput(kWindVector), h, 0, h, 0.25f, "_ST_WindVector");
    // Oscillator k: 0.75 (k + 1); global distance curve at s = s; 1 / 4.
    ExpectVector(wind.GetOutput(kWindGlobal), 0.75f, 0.25f, 0.25f, 1.5f, "_ST_WindGlobal");
    // Oscillators 1 and 2 run at rates 2 and 3, which gives the times 1.5 and 2.25; each stands
    // before the flat distance of its branch level.
    ExpectVector(wind.GetOutput(kWindBranch), 1.5f, 0.3f, 2.25f, 0.6f, "_ST_WindBranch");
    ExpectVector(wind.GetOutput(kWindBranchTwitch), 0.4f, 1.5f, 0.8f, 2.5f, "_ST_WindBranchTwitch");
    ExpectVector(wind.GetOutput(kWindBranchWhip), 0.125f, 0.375f, 0, 0, "_ST_WindBranchWhip");
    // v = normalize(h, 1, h) = (0.5, h, 0.5); anchor = (0,1,0) + v x 2 x 0.5 =
    // (0.5, 1 + h, 0.5), length sqrt(0.5 + (1 + h)^2).
    const float length = std::sqrt(0.5f + (1.0f + h) * (1.0f + h));
    ExpectVector(wind.GetOutput(kWindBranchAnchor), 0.5f / length, (1.0f + h) / length, 0.5f / length, length,
        "_ST_WindBranchAnchor");
    // Branch 1's adherence scaled by the tree scale 2, branch 2's not.
    ExpectVector(wind.GetOutput(kWindBranchAdherences), 0.25f, 1.0f, 0.75f, 0, "_ST_WindBranchAdherences");
    ExpectVector(wind.GetOutput(kWindTurbulences), 0.1f, 0.2f, 0, 0, "_ST_WindTurbulences");
    // The time 3.0 is oscillator 3 at rate 4, and 0.9 comes from scalars[5].
    ExpectVector(wind.GetOutput(kWindLeaf1Ripple), 3.0f, 0.05f, 0.9f, 0, "_ST_WindLeaf1Ripple");
    // Twitch: 10 x 3 / rate 6 = 5; oscillator 5 = 4.5.
    ExpectVector(wind.GetOutput(kWindLeaf1Twitch), 0.7f, 5.0f, 4.5f, 0, "_ST_WindLeaf1Twitch");
    // Here oscillator 8 with rate 9 is used: 0.75 x 9 = 6.75 for the time and 10 x 4 / 9 for the
    // twitch.
    ExpectVector(wind.GetOutput(kWindLeaf2Twitch), 0, 10.0f * 4.0f / 9.0f, 6.75f, 0, "_ST_WindLeaf2Twitch");
    ExpectVector(wind.GetOutput(kWindFrondRipple), 7.5f, 0.15f, 6.0f, 0.35f, "_ST_WindFrondRipple");
    // Planar travel: 0.75 x 2 x h x 0.25 along x, nothing along the y component 0.
    EXPECT_NEAR(wind.GetPlanarTravel(0), 0.75f * 2.0f * h * 0.25f, 1e-6f);
    EXPECT_EQ(wind.GetPlanarTravel(1), 0.0f);

    // Another 0.75 seconds bring both transitions exactly to their duration of 1.5.
    wind.Step(true, 1.5);
    // u = 1: the target direction and strength; s = 0.5.
    ExpectVector(wind.GetOutput(kWindVector), 0, 0, 1, 0.5f, "_ST_WindVector at 1.5");
    ExpectVector(wind.GetOutput(kWindGlobal), 1.5f, 0.5f, 0.25f, 1.5f, "_ST_WindGlobal at 1.5");
    // The direction has no x part any more, so this step adds nothing along x and the earlier sum
    // must stand.
    EXPECT_NEAR(wind.GetPlanarTravel(0), 0.75f * 2.0f * h * 0.25f, 1e-6f);
}

TEST(TreeWind, ASeededRunOf120StepsRepeatsBitForBit)
{
    // The reset and the wind lie inside the lambda so that both runs start from the same words and
    // an untouched wind; state carried over from the first run would show as a difference.
    const auto run = []
    {
        GetTreeWindRandom().Reset();
        TreeWind wind;
        wind.params = HandParams();
        wind.params.gustFrequency = 30.0f;
        wind.params.gustStrengthMax = 0.6f;
        wind.params.gustStrengthMin = 0.1f;
        wind.params.gustDurationMax = 0.5f;
        wind.params.gustDurationMin = 0.1f;
        wind.params.gustRiseScalar = 1.0f;
        wind.params.gustFallScalar = 1.5f;
        wind.gustingEnabled = true;
        std::vector<float> values;
        bool gusted = false;
        for (int step = 0; step < 120; ++step)
        {
            // The target changes at 10 / 30 = 0.33 and at 60 / 30 = 2 seconds, so the compared
            // values cover rest, turns and changes of strength as well as gusts.
            if (step == 10)
                wind.SetTarget(Vector3f(0, 0, 1), 0.5f);
            if (step == 60)
                wind.SetTarget(Vector3f(-1, 0, 0), 0.9f);
            wind.Step(true, step / 30.0);
            const std::vector<float> outputs = AllOutputs(wind);
            values.insert(values.end(), outputs.begin(), outputs.end());
            gusted |= wind.GetGustValue() > 0.0f;
            const float s = wind.GetOutput(kWindVector).w;
            EXPECT_GE(s, 0.0f);
            EXPECT_LE(s, 1.0f);
        }
        // A run without a gust would leave the random part unexercised. A fatal assertion cannot
        // stand here, because it returns without a value and this lambda returns a vector.
        EXPECT_TRUE(gusted);
        return values;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    // memcmp reads first.size() floats from both lists, so equal sizes must be settled by a fatal
    // check. Comparing bytes is stricter than ==, which takes 0 and -0 as equal.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST(TreeWind, AGustNeverLiftsTheStrengthAboveOne)
{
    GetTreeWindRandom().Reset();
    TreeWind wind;
    wind.params = HandParams();
    wind.params.gustFrequency = 100.0f;
    // A gust of 1.0 on a strength of 0.8 would reach 1.8 without a cap; there is room for 0.2.
    wind.params.gustStrengthMax = 1.0f;
    wind.params.gustStrengthMin = 1.0f;
    wind.params.gustDurationMax = 0.2f;
    wind.params.gustDurationMin = 0.1f;
    wind.params.gustRiseScalar = 0.5f;
    wind.params.gustFallScalar = 0.5f;
    // The strength settles at 0.8 first; the gusts then start from it.
    wind.Step(true, 0.0);
    wind.SetTarget(Vector3f(1, 0, 0), 0.8f);
    // Ten seconds are far longer than the transition, so the strength has become the target itself
    // and can be compared exactly.
    wind.Step(true, 10.0);
    ASSERT_EQ(wind.GetCurrentStrength(), 0.8f);
    wind.gustingEnabled = true;
    bool gusted = false;
    for (int step = 1; step <= 200; ++step)
    {
        wind.Step(true, 10.0 + step * 0.05);
        gusted |= wind.GetGustValue() > 0.1f;
        // This sum is formed in the test and may round slightly above 1, hence the allowance; the
        // written output gets none.
        EXPECT_LE(wind.GetCurrentStrength() + wind.GetGustValue(), 1.0f + 1e-6f);
        EXPECT_LE(wind.GetOutput(kWindVector).w, 1.0f);
    }
    EXPECT_TRUE(gusted);
}

TEST(TreeWind, FrequencyHundredStartsAGustOnEveryStepWhileIdle)
{
    GetTreeWindRandom().Reset();
    TreeWind wind;
    wind.params = HandParams();
    // Rise, hold and fall take no time: every gust has ended by the next step.
    wind.params.gustFrequency = 100.0f;
    wind.params.gustStrengthMax = 0.3f;
    wind.params.gustStrengthMin = 0.3f;
    wind.params.gustRiseScalar = 0.0f;
    wind.params.gustFallScalar = 0.0f;
    wind.gustingEnabled = true;
    // The first step checks (no gust has run yet, its end 0 lies before 1) but
    // cannot start one with dt 0.
    wind.Step(true, 1.0);
    int draws = 1;
    // Drawing from a copy leaves the shared generator where it is, so looking at it does not
    // disturb the count.
    EXPECT_EQ(TreeWindRandom(GetTreeWindRandom()).Next(), DrawAfter(draws));
    for (int step = 1; step <= 10; ++step)
    {
        wind.Step(true, 1.0 + step * 0.1);
        // The check and the four draws of a start.
        draws += 5;
        // The count is 1 + 5 = 6 after step 1 and 51 after step 10. A step that found a gust still
        // running or started none would draw fewer values and shift the sequence.
        TreeWindRandom copy = GetTreeWindRandom();
        EXPECT_EQ(copy.Next(), DrawAfter(draws)) << "step " << step;
    }
}

TEST(TreeWind, SteppingDisabledWritesTheRestValues)
{
    TreeWind wind;
    wind.params = HandParams();
    wind.Step(true, 0.0);
    wind.SetTarget(Vector3f(0, 0, 1), 0.5f);
    wind.Step(true, 0.75);
    // Read before the disabled step, which rewrites this output but must keep the length in w.
    const float anchorLength = wind.GetOutput(kWindBranchAnchor).w;
    // Rest does not mean all zeros: the direction falls back to +x at once although the wind was
    // turning towards +z, and some components, such as the last two of _ST_WindGlobal, rest at 1.
    wind.Step(false, 1.0);
    ExpectVector(wind.GetOutput(kWindVector), 1, 0, 0, 0, "_ST_WindVector");
    ExpectVector(wind.GetOutput(kWindGlobal), 0, 0, 1, 1, "_ST_WindGlobal");
    ExpectVector(wind.GetOutput(kWindLeaf1Ripple), 0, 0, 1, 0, "_ST_WindLeaf1Ripple");
    ExpectVector(wind.GetOutput(kWindLeaf2Ripple), 0, 0, 1, 0, "_ST_WindLeaf2Ripple");
    ExpectVector(wind.GetOutput(kWindFrondRipple), 0, 0, 0, 1, "_ST_WindFrondRipple");
    ExpectVector(wind.GetOutput(kWindBranchAnchor), 0, 0, 0, anchorLength, "_ST_WindBranchAnchor");
    ExpectVector(wind.GetOutput(kWindBranch), 0, 0, 0, 0, "_ST_WindBranch");
    ExpectVector(wind.GetOutput(kWindLeaf1Twitch), 0, 0, 0, 0, "_ST_WindLeaf1Twitch");
    // The clock moves on while stepping is disabled, so a later enabled step does not count the
    // time spent at rest.
    EXPECT_EQ(wind.GetLastStepTime(), 1.0);
}

TEST_F(TreeWindModule, StartUpInstallsTheHookAndCleanUpTakesItBack)
{
    ASSERT_NE(GetTreeWindManager(), nullptr);
    EXPECT_NE(GetPlayerLoopHooks().entries[PlayerLoopHooks::kTreeWindUpdate], nullptr);
    // This tree wind is not removed, so StopTreeWind below runs with a local wind still
    // registered.
    EXPECT_NE(GetTreeWindManager()->AddLocalWind(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), nullptr);
    StopTreeWind();
    EXPECT_EQ(GetTreeWindManager(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().entries[PlayerLoopHooks::kTreeWindUpdate], nullptr);
    // Started again so that TearDown finds the module running, as it does after the other tests.
    StartTreeWind();
}

TEST_F(TreeWindModule, WithoutEmittersEveryWindKeepsItsTargetWithStrengthZero)
{
    TreeWindManager& manager = *GetTreeWindManager();
    TreeWind wind;
    wind.params = HandParams();
    // The target +y differs from the direction +x a wind starts with, so an update that replaced
    // it would be noticed.
    wind.SetTarget(Vector3f(0, 1, 0), 0.0f);
    manager.AddWind(wind);
    manager.MarkNeedsStep(wind);
    manager.Update(1.0f);
    EXPECT_EQ(wind.GetTargetDirection().y, 1.0f);
    EXPECT_EQ(wind.GetOutput(kWindVector).w, 0.0f);
    EXPECT_EQ(wind.GetLastStepTime(), 1.0);
    // The manager was handed a wind that lives on this stack frame, so it has to be taken out
    // before the function returns.
    manager.RemoveWind(wind);
}

TEST_F(TreeWindModule, DirectionalEmittersSumIntoTheGlobalWind)
{
    TreeWindEmitter a, b;
    a.forward = Vector3f(1, 0, 0);
    a.mainStrength = 0.3f;
    b.forward = Vector3f(0, 0, 1);
    b.mainStrength = 0.4f;
    GetTreeWindEmitters().push_back(&a);
    GetTreeWindEmitters().push_back(&b);
    TreeWind wind;
    wind.params = HandParams();
    // With no response time the direction arrives at once while the strength keeps its old value.
    // That is why w is 0 below although the emitters add up to 0.5.
    wind.params.strengthResponse = 0.0f;
    wind.params.directionResponse = 0.0f;
    TreeWindManager& manager = *GetTreeWindManager();
    manager.AddWind(wind);
    manager.MarkNeedsStep(wind);
    manager.Update(0.5f);
    // |(0.3, 0, 0.4)| = 0.5.
    EXPECT_NEAR(wind.GetTargetDirection().x, 0.6f, 1e-6f);
    EXPECT_NEAR(wind.GetTargetDirection().z, 0.8f, 1e-6f);
    ExpectVector(wind.GetOutput(kWindVector), 0.6f, 0, 0.8f, 0, "_ST_WindVector");
    manager.RemoveWind(wind);
}

TEST_F(TreeWindModule, SphericalEmittersReachOnlyTreesWithinTheirRadius)
{
    TreeWindEmitter near, far;
    near.mode = far.mode = TreeWindEmitter::kSpherical;
    near.position = Vector3f(-3, 1, 0);
    near.radius = 3.0f;
    near.mainStrength = 0.5f;
    far.position = Vector3f(0, 0, 20);
    far.radius = 5.0f;
    far.mainStrength = 1.0f;
    GetTreeWindEmitters().push_back(&near);
    GetTreeWindEmitters().push_back(&far);
    TreeWindManager& manager = *GetTreeWindManager();
    // The second vector is a half size: the box reaches from (-1, -2, -1) to (1, 2, 1), and its
    // point nearest to the first emitter is (-1, 1, 0). The other emitter is 19 away along z,
    // against a radius of 5.
    LocalTreeWind* tree = manager.AddLocalWind(Vector3f(0, 0, 0), Vector3f(1, 2, 1));
    ASSERT_NE(tree, nullptr);
    tree->wind.params = HandParams();
    tree->needsStep = 1;
    manager.Update(1.0f);
    // Distance to the box 2 < 3; direction from (-3, 1, 0) to (0, 1, 0) is +x.
    EXPECT_NEAR(tree->wind.GetTargetDirection().x, 1.0f, 1e-6f);
    // Had the far emitter counted, its strength of 1 would have turned the direction towards -z.
    EXPECT_NEAR(tree->wind.GetTargetDirection().z, 0.0f, 1e-6f);
    // Update takes the mark back, so a tree must be marked again for the next frame that draws it.
    EXPECT_EQ(tree->needsStep, 0);
    manager.RemoveLocalWind(tree);
}

TEST_F(TreeWindModule, AWindUnusedFor100FramesStepsFromTheCurrentTime)
{
    TreeWindManager& manager = *GetTreeWindManager();
    TreeWind wind;
    wind.params = HandParams();
    manager.AddWind(wind);
    manager.MarkNeedsStep(wind);
    manager.Update(0.0f);
    manager.MarkNeedsStep(wind);
    manager.Update(0.25f);
    const float before = wind.GetOscillatorTime(0);
    EXPECT_EQ(before, 0.25f);
    float time = 0.25f;
    // These updates run without a mark and end at 25.25 seconds. Quarter seconds are exact in
    // binary, which permits the equality checks below.
    for (int frame = 0; frame < 100; ++frame)
    {
        time += 0.25f;
        manager.Update(time);
    }
    EXPECT_EQ(wind.GetLastStepTime(), double(time));
    EXPECT_EQ(wind.GetOscillatorTime(0), before);
    manager.MarkNeedsStep(wind);
    manager.Update(time + 0.25f);
    // One frame's worth (rate 1), not 101.
    EXPECT_EQ(wind.GetOscillatorTime(0), 0.5f);
    manager.RemoveWind(wind);
}

TEST_F(TreeWindModule, ANonFiniteEmitterGivesTheOutputsOfStrengthZero)
{
    TreeWind calm, stormy, pointed;
    calm.params = stormy.params = pointed.params = HandParams();
    TreeWindManager& manager = *GetTreeWindManager();
    // The calm wind supplies the reference: no emitter, one update that sets the clock and a
    // second half a second later. It keeps its outputs after it leaves the manager, so the other
    // winds can be compared with it.
    manager.AddWind(calm);
    manager.MarkNeedsStep(calm);
    manager.Update(1.0f);
    manager.MarkNeedsStep(calm);
    manager.Update(1.5f);

    TreeWindEmitter nanStrength;
    nanStrength.mainStrength = std::numeric_limits<float>::quiet_NaN();
    GetTreeWindEmitters().push_back(&nanStrength);
    manager.RemoveWind(calm);
    manager.AddWind(stormy);
    manager.MarkNeedsStep(stormy);
    manager.Update(1.0f);
    manager.MarkNeedsStep(stormy);
    manager.Update(1.5f);
    EXPECT_EQ(AllOutputs(stormy), AllOutputs(calm));

    GetTreeWindEmitters().clear();
    TreeWindEmitter infiniteForward;
    infiniteForward.forward = Vector3f(std::numeric_limits<float>::infinity(), 0, 0);
    infiniteForward.mainStrength = 1.0f;
    GetTreeWindEmitters().push_back(&infiniteForward);
    manager.RemoveWind(stormy);
    manager.AddWind(pointed);
    manager.MarkNeedsStep(pointed);
    // Starting at 2.0 instead of 1.0 changes nothing: the first step uses no time and the second
    // again covers 0.5 seconds.
    manager.Update(2.0f);
    manager.MarkNeedsStep(pointed);
    manager.Update(2.5f);
    EXPECT_EQ(AllOutputs(pointed), AllOutputs(calm));
    manager.RemoveWind(pointed);

    // SetTarget itself: a NaN strength counts as 0, a NaN direction as the target.
    TreeWind direct;
    direct.params = HandParams();
    direct.Step(true, 0.0);
    direct.SetTarget(Vector3f(std::nanf(""), 0, 0), std::nanf(""));
    direct.Step(true, 1.0);
    EXPECT_EQ(direct.GetOutput(kWindVector).w, 0.0f);
    // The target was still the initial +x, and that is what stands in for the NaN direction.
    EXPECT_EQ(direct.GetTargetDirection().x, 1.0f);
}

TEST_F(TreeWindModule, TheNamesAreInternedInOrderAndTheWindFreeSheetsWritten)
{
    // The module interned its seventeen names at static initialisation; the
    // table gives them their values in queue order when it is created.
    if (!ShaderPropertyNamesExist())
        InitializeShaderPropertyNames();
    const char* const names[17] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch",
        "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences",
        "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple",
        "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled"};
    // Comparing neighbours needs no knowledge of the first id, so names interned earlier by other
    // modules merely shift the whole run.
    for (int k = 1; k < 17; ++k)
        EXPECT_EQ(FastPropertyName::IDFromName(names[k - 1]) + 1, FastPropertyName::IDFromName(names[k])) << names[k];

    // The module is restarted now that the name table exists, so the sheets read below come from a
    // start at which the ids were available.
    StopTreeWind();
    StartTreeWind();
    const ShaderPropertySheet* full = GetTreeWindFreeProperties(false);
    const ShaderPropertySheet* reduced = GetTreeWindFreeProperties(true);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(16, full->GetPropertyCount());
    EXPECT_EQ(4, reduced->GetPropertyCount());
    const int enabled = FastPropertyName::IDFromName("_WindEnabled");
    for (const ShaderPropertySheet* sheet : {full, reduced})
    {
        // FindPropertyIndex answers the value's offset, not its position.
        const int enabledOffset = sheet->FindPropertyIndex(enabled, ShaderPropertySheet::kFloat);
        // A negative answer means the property is absent. It must not reach GetValueAt as an
        // offset, hence the fatal check.
        ASSERT_GE(enabledOffset, 0);
        EXPECT_EQ(0.0f, sheet->GetValueAt<float>(enabledOffset));
        const int vectorOffset = sheet->FindPropertyIndex(FastPropertyName::IDFromName("_ST_WindBranchAdherences"),
            ShaderPropertySheet::kVector);
        ASSERT_GE(vectorOffset, 0);
        const Vector4f value = sheet->GetValueAt<Vector4f>(vectorOffset);
        EXPECT_EQ(0.0f, value.x + value.y + value.z + value.w);
        EXPECT_NE(0u, sheet->GetHash());
    }
    EXPECT_LT(reduced->FindPropertyIndex(FastPropertyName::IDFromName("_ST_WindBranch"), ShaderPropertySheet::kVector),
        0);
    EXPECT_NE(full->GetHash(), reduced->GetHash());
}
