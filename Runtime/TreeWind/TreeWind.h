#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

// The wind of one tree: follows a target direction and strength with
// response times, adds random gusts, advances ten oscillators and samples
// the tree's parameter curves by the current strength into the fifteen
// vectors a tree shader reads. The tree data fills the parameters; the
// manager sets targets and steps the winds.
// Thread safety: main thread only; the gust generator is shared by all winds.

constexpr int kTreeWindCurveEntries = 10;
constexpr int kTreeWindOscillators = 10;

// Ten values sampled by strength in [0, 1].
struct TreeWindCurve
{
    float entries[kTreeWindCurveEntries] = {};
};
float SampleTreeWindCurve(const TreeWindCurve& curve, float strength);

struct TreeWindBranchParams
{
    TreeWindCurve distance;
    TreeWindCurve directionAdherence;
    TreeWindCurve whip;
    float turbulence = 0.0f;
    float twitch = 0.0f;
    float twitchFrequencyScale = 0.0f;
};

struct TreeWindLeafParams
{
    TreeWindCurve rippleDistance;
    TreeWindCurve tumbleFlip;
    TreeWindCurve tumbleTwist;
    TreeWindCurve tumbleDirectionAdherence;
    TreeWindCurve twitchThrow;
    // [0] twitch sharpness, [5] ripple scalar; the others are not read here.
    float scalars[6] = {};
};

// What the tree data sets; read-only to the simulation.
struct TreeWindParams
{
    float strengthResponse = 0.0f;
    float directionResponse = 0.0f;
    float anchorOffset = 0.0f;
    float anchorDistanceScale = 0.0f;
    TreeWindCurve oscillation[kTreeWindOscillators];
    float globalHeight = 0.0f;
    float globalHeightExponent = 0.0f;
    TreeWindCurve globalDistance;
    TreeWindCurve globalDirectionAdherence;
    TreeWindBranchParams branch[2];
    TreeWindLeafParams leaf[2];
    TreeWindCurve frondRippleDistance;
    float frondRippleTile = 0.0f;
    float frondRippleLightingScalar = 0.0f;
    float planarTravelSpeed = 0.0f;
    float gustFrequency = 0.0f;
    float gustStrengthMax = 0.0f;
    float gustStrengthMin = 0.0f;
    float gustDurationMax = 0.0f;
    float gustDurationMin = 0.0f;
    float gustRiseScalar = 0.0f;
    float gustFallScalar = 0.0f;
    Vector3f anchorBase = Vector3f(0, 0, 0);
    float treeScale = 1.0f;
    // The branch levels' direction adherence scaled by the tree scale.
    uint8_t scaleBranch1Adherence = 0;
    uint8_t scaleBranch2Adherence = 0;
};

// The shader vectors, in the order of their property names.
enum TreeWindOutput
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kTreeWindOutputCount
};

// The xorshift generator all winds draw from, created on first use.
class TreeWindRandom
{
public:
    // A value in [0, 1).
    float Next();
    // Back to the four start words.
    void Reset();

private:
    uint32_t m_X = 0, m_Y = 1, m_Z = 0x6C078966u, m_W = 0x714ACB3Fu;
};
TreeWindRandom& GetTreeWindRandom();

class TreeWind
{
public:
    // Starts direction and strength transitions from the last step time when
    // the values differ from the targets. A non-finite strength counts as 0
    // and a non-finite direction as the current target direction.
    void SetTarget(const Vector3f& direction, float strength);
    // Advances to `now` and recomputes the outputs; not enabled writes the rest values.
    void Step(bool enabled, double now);
    void ResetClock(double now) { m_LastStepTime = now; }

    const Vector4f& GetOutput(int output) const { return m_Outputs[output]; }
    float GetCurrentStrength() const { return m_CurrentStrength; }
    const Vector3f& GetCurrentDirection() const { return m_CurrentDirection; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    float GetGustValue() const { return m_GustValue; }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetOscillatorTime(int k) const { return m_OscillatorTimes[k]; }
    float GetPlanarTravel(int axis) const { return m_PlanarTravel[axis]; }

    TreeWindParams params;
    bool gustingEnabled = false;

private:
    void StepGust(double now, double dt);
    void StartGust(double now);
    void StepDirection(double now);
    void StepStrength(double now);
    void WriteOutputs(float s);
    void WriteRestValues();

    float m_CurrentStrength = 0.0f;
    Vector3f m_CurrentDirection = Vector3f(1, 0, 0);
    double m_LastStepTime = -1.0;
    float m_GustValue = 0.0f;
    double m_GustTarget = 0.0;
    double m_GustRiseEnd = 0.0;
    double m_GustEnd = 0.0;
    double m_GustStart = 0.0;
    double m_GustStartValue = 0.0;
    double m_GustHoldEnd = 0.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthStart = 0.0;
    double m_StrengthEnd = 0.0;
    float m_StrengthAtStart = 0.0f;
    Vector3f m_TargetDirection = Vector3f(1, 0, 0);
    Vector3f m_MiddleDirection = Vector3f(1, 0, 0);
    double m_DirectionStart = 0.0;
    double m_DirectionEnd = 0.0;
    Vector3f m_DirectionAtStart = Vector3f(1, 0, 0);
    float m_PlanarTravel[2] = {0.0f, 0.0f};
    float m_OscillatorSteps[kTreeWindOscillators] = {};
    float m_OscillatorTimes[kTreeWindOscillators] = {};
    Vector4f m_Outputs[kTreeWindOutputCount] = {};
};
