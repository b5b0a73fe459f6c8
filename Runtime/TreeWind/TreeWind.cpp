/*
 * Simulates wind for a tree and writes it out as a table of vectors. SetTarget starts timed
 * transitions of direction and strength. Step advances them together with random gusts, adds
 * strength and gust into one value from 0 to 1, moves the oscillators on and has WriteOutputs
 * sample the parameter curves at that value; when disabled it writes rest values instead. Times
 * are absolute and come from the caller of Step, and SetTarget starts its transitions at the time
 * of the last Step. The random sequence is shared between instances, so one tree's draws change
 * what the next one gets.
 */
#include "Runtime/TreeWind/TreeWind.h"

#include <algorithm>
#include <cmath>

namespace
{
// 1.1920930376163597e-07: the float with bits 0x34000001.
constexpr float kRandomScale = 1.1920930376163597e-07f;
constexpr float kTwitchRateEpsilon = 1.1920929e-07f;

// Normalised, or (0, 0, 0) without length.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

// The transition's progress in [0, 1]; `equal` when it starts where it ends.
double Progress(double now, double start, double end, double equal)
{
    if (start == end)
        return equal;
    return std::clamp((now - start) / (end - start), 0.0, 1.0);
}

// An S-curve that is 0.5 at u = 0.5 but stops short of its ends: about 0.0025 at 0 and 0.9975 at
// 1.
double Logistic(double u)
{
    return 1.0 / (1.0 + std::exp(6.0 - 12.0 * u));
}
}

// Interpolates between neighbouring entries. In a curve of ten entries, strength 0.25 gives f =
// 2.25, so entry 2 weighs 0.75 and entry 3 weighs 0.25. The strength must be finite, as converting
// NaN to int is undefined.
float SampleTreeWindCurve(const TreeWindCurve& curve, float strength)
{
    const float f = strength * 9.0f;
    const int i = int(f);
    if (i >= kTreeWindCurveEntries - 1)
        return curve.entries[kTreeWindCurveEntries - 1];
    if (i < 0)
        return curve.entries[0];
    const float fraction = f - float(i);
    return curve.entries[i] * (1.0f - fraction) + curve.entries[i + 1] * fraction;
}

// Xorshift over four words; a state of four zeros would yield zeros for ever. The low 23 bits are
// scaled to 0 to 1, and the largest value, 8388607, rounds to exactly 1.
float TreeWindRandom::Next()
{
    const uint32_t t = m_X ^ (m_X << 11);
    m_X = m_Y;
    m_Y = m_Z;
    m_Z = m_W;
    m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
    return float(m_W & 0x7FFFFFu) * kRandomScale;
}

void TreeWindRandom::Reset()
{
    *this = TreeWindRandom();
}

TreeWindRandom& GetTreeWindRandom()
{
    static TreeWindRandom s_Random;
    return s_Random;
}

void TreeWind::SetTarget(const Vector3f& direction, float strength)
{
    // Scene data may hold anything: a strength that is not a number would
    // pass every clamp below and reach the curves' integer index.
    const Vector3f d = IsFinite(direction) ? direction : m_TargetDirection;
    const float w = std::isfinite(strength) ? strength : 0.0f;
    const double T = m_LastStepTime;
    if (d.x != m_TargetDirection.x || d.y != m_TargetDirection.y || d.z != m_TargetDirection.z)
    {
        m_TargetDirection = d;
        // c is 1 for equal and 0 for opposite unit directions, so a reversal takes the full
        // response time and a slight turn about half. With response 2, a right angle gives c = 0.5
        // and 2 * 0.5 + 1 * 0.5 = 1.5.
        const float c = (Dot(m_CurrentDirection, d) + 1.0f) * 0.5f;
        const float response = params.directionResponse;
        const float duration = response * (1.0f - c) + response * 0.5f * c;
        m_DirectionStart = T;
        m_DirectionEnd = T + duration;
        m_DirectionAtStart = m_CurrentDirection;
        m_MiddleDirection = NormalizeOrZero((m_CurrentDirection + d) * 0.5f);
    }
    if (w != m_TargetStrength)
    {
        const float a = std::fabs(w - m_CurrentStrength);
        const float response = params.strengthResponse;
        const float duration = response * a + response * 0.5f * (1.0f - a);
        m_StrengthStart = T;
        m_StrengthEnd = T + duration;
        m_StrengthAtStart = m_CurrentStrength;
        m_TargetStrength = w;
    }
}

// Eases with the mean of a straight line and a smoothstep: u = 0.25 gives b = 0.5 * 0.25 + 0.5 *
// 0.15625 = 0.203. The blend runs through the middle direction, reached at b = 0.5, and is
// normalised because interpolation shortens it.
void TreeWind::StepDirection(double now)
{
    const float u = float(Progress(now, m_DirectionStart, m_DirectionEnd, 1.0));
    const float b = 0.5f * u + 0.5f * u * u * (3.0f - 2.0f * u);
    const Vector3f blend = b < 0.5f ? Lerp(m_DirectionAtStart, m_MiddleDirection, 2.0f * b)
                                    : Lerp(m_MiddleDirection, m_TargetDirection, 2.0f * (b - 0.5f));
    m_CurrentDirection = NormalizeOrZero(blend);
}

void TreeWind::StepStrength(double now)
{
    const float u = float(Progress(now, m_StrengthStart, m_StrengthEnd, 0.0));
    const float smooth = u * u * (3.0f - 2.0f * u);
    m_CurrentStrength = m_TargetStrength * smooth + m_StrengthAtStart * (1.0f - smooth);
}

void TreeWind::StartGust(double now)
{
    TreeWindRandom& random = GetTreeWindRandom();
    const float strength = m_CurrentStrength;
    m_GustStart = now;
    // The rise blends from the current value, so a gust that begins while another holds carries on
    // from there.
    m_GustStartValue = m_GustValue;
    float r = random.Next();
    double target = double(params.gustStrengthMax) * r + double(params.gustStrengthMin) * (1.0f - r);
    // Strength and gust together never pass 1.
    if (target > 1.0 - strength)
        target = 1.0 - strength;
    m_GustTarget = target;
    const double a = std::fabs(target - strength);
    const double response = params.strengthResponse;
    const double D = response * a + response * 0.5 * (1.0 - a);
    const double scalar = target > m_GustValue ? params.gustRiseScalar : params.gustFallScalar;
    r = random.Next();
    // The rise lasts between D (r = 1) and 2 * D (r = 0), times the scalar; the fall below lasts 2
    // * D to 3 * D in the same way.
    m_GustRiseEnd = now + scalar * (D * r + 2.0 * D * (1.0 - r));
    r = random.Next();
    m_GustHoldEnd = m_GustRiseEnd + double(params.gustDurationMax) * r + double(params.gustDurationMin) * (1.0 - r);
    r = random.Next();
    m_GustEnd = m_GustHoldEnd + double(params.gustFallScalar) * (2.0 * D * r + 3.0 * D * (1.0 - r));
}

void TreeWind::StepGust(double now, double dt)
{
    const bool ended = m_GustEnd < now;
    const bool holding = now > m_GustRiseEnd && now < m_GustHoldEnd;
    // A gust may begin after the last one ended or while it holds, not during its rise or fall.
    if (ended || holding)
    {
        const float r = GetTreeWindRandom().Next();
        // For dt above 0 it cancels out, so gustFrequency 5 starts a gust in about 5 of 100 such
        // steps. With dt 0 both sides are 0 and none starts.
        if (dt * (1.0 - r) < double(params.gustFrequency) * dt * 0.01)
            StartGust(now);
    }
    double value = m_GustValue;
    if (now < m_GustRiseEnd)
    {
        const double u = (now - m_GustStart) / (m_GustRiseEnd - m_GustStart);
        const double L = Logistic(u);
        value = m_GustTarget * L + m_GustStartValue * (1.0 - L);
    }
    else if (now > m_GustHoldEnd && m_GustEnd > 0.0 && m_GustEnd > m_GustHoldEnd)
    {
        // Past m_GustEnd u exceeds 1 and the value soon turns negative; the clamp below holds it
        // at 0. While a gust holds, neither branch runs and the value stays.
        const double u = (now - m_GustHoldEnd) / (m_GustEnd - m_GustHoldEnd);
        const double L = 0.5 * u + 0.5 * Logistic(u);
        value = m_GustTarget * (1.0 - L);
    }
    m_GustValue = float(std::clamp(value, 0.0, 1.0));
}

void TreeWind::Step(bool enabled, double now)
{
    const double dt = m_LastStepTime == -1.0 ? 0.0 : now - m_LastStepTime;
    // Updated even when disabled, so that enabling the wind again does not bring one huge dt.
    m_LastStepTime = now;
    if (!enabled)
    {
        WriteRestValues();
        return;
    }
    if (gustingEnabled)
        StepGust(now, dt);
    StepDirection(now);
    StepStrength(now);
    const float s = std::clamp(m_CurrentStrength + m_GustValue, 0.0f, 1.0f);
    const float fdt = float(dt);
    m_PlanarTravel[0] += fdt * params.planarTravelSpeed * m_CurrentDirection.x * s;
    m_PlanarTravel[1] += fdt * params.planarTravelSpeed * m_CurrentDirection.y * s;
    for (int k = 0; k < kTreeWindOscillators; ++k)
    {
        // Adding up rate times dt lets the rate change with the strength without a jump in phase.
        m_OscillatorSteps[k] = fdt * SampleTreeWindCurve(params.oscillation[k], s);
        m_OscillatorTimes[k] += m_OscillatorSteps[k];
    }
    WriteOutputs(s);
}

void TreeWind::WriteOutputs(float s)
{
    const TreeWindParams& p = params;
    const auto at = [s](const TreeWindCurve& curve) { return SampleTreeWindCurve(curve, s); };
    const float* t = m_OscillatorTimes;
    Vector4f* out = m_Outputs;
    const Vector3f& d = m_CurrentDirection;
    out[kWindVector] = Vector4f(d.x, d.y, d.z, s);
    out[kWindGlobal] = Vector4f(t[0], at(p.globalDistance), p.globalHeight == 0.0f ? 1.0f : 1.0f / p.globalHeight,
        p.globalHeightExponent);
    out[kWindBranch] = Vector4f(t[1], at(p.branch[0].distance), t[2], at(p.branch[1].distance));
    out[kWindBranchTwitch] = Vector4f(
        p.branch[0].twitch, p.branch[0].twitchFrequencyScale, p.branch[1].twitch, p.branch[1].twitchFrequencyScale);
    out[kWindBranchWhip].x = at(p.branch[0].whip);
    out[kWindBranchWhip].y = at(p.branch[1].whip);

    const Vector3f v = NormalizeOrZero(Vector3f(d.x, d.y + p.anchorOffset, d.z));
    const Vector3f anchor = p.anchorBase + v * p.treeScale * p.anchorDistanceScale;
    const float anchorLength = Magnitude(anchor);
    out[kWindBranchAnchor] = anchorLength > 0.0f
        ? Vector4f(anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength)
        : Vector4f(0, 0, 0, 0);

    out[kWindBranchAdherences].x = at(p.globalDirectionAdherence);
    out[kWindBranchAdherences].y = at(p.branch[0].directionAdherence) * (p.scaleBranch1Adherence ? p.treeScale : 1.0f);
    out[kWindBranchAdherences].z = at(p.branch[1].directionAdherence) * (p.scaleBranch2Adherence ? p.treeScale : 1.0f);
    out[kWindTurbulences].x = p.branch[0].turbulence;
    out[kWindTurbulences].y = p.branch[1].turbulence;

    for (int leaf = 0; leaf < 2; ++leaf)
    {
        const TreeWindLeafParams& l = p.leaf[leaf];
        // Oscillators 3 to 5 drive the first leaf group and 6 to 8 the second. The outputs
        // likewise come in threes, so the enumerators from kWindLeaf1Ripple on must stay
        // consecutive.
        const int first = 3 + 3 * leaf;
        const int base = kWindLeaf1Ripple + 3 * leaf;
        out[base].x = t[first];
        out[base].y = at(l.rippleDistance);
        out[base].z = l.scalars[5];
        out[base + 1] = Vector4f(t[first + 1], at(l.tumbleFlip), at(l.tumbleTwist), at(l.tumbleDirectionAdherence));
        const float rate = at(p.oscillation[first + 2]);
        out[base + 2].x = at(l.twitchThrow);
        out[base + 2].y = rate < kTwitchRateEpsilon ? 0.0f : 10.0f * l.scalars[0] / rate;
        out[base + 2].z = t[first + 2];
    }
    out[kWindFrondRipple] = Vector4f(t[9], at(p.frondRippleDistance), p.frondRippleTile, p.frondRippleLightingScalar);
}

// Rest is not zero throughout: the reciprocal height, its exponent and the z of both leaf ripples
// are 1. The oscillator times are left alone, so the motion resumes from where it stopped.
void TreeWind::WriteRestValues()
{
    Vector4f* out = m_Outputs;
    out[kWindVector] = Vector4f(1, 0, 0, 0);
    out[kWindGlobal] = Vector4f(0, 0, 1, 1);
    out[kWindBranch] = Vector4f(0, 0, 0, 0);
    out[kWindBranchTwitch] = Vector4f(0, 0, 0, 0);
    out[kWindBranchWhip].x = out[kWindBranchWhip].y = 0.0f;
    // The anchor keeps its length.
    out[kWindBranchAnchor] = Vector4f(0, 0, 0, out[kWindBranchAnchor].w);
    out[kWindBranchAdherences].x = out[kWindBranchAdherences].y = out[kWindBranchAdherences].z = 0.0f;
    out[kWindTurbulences].x = out[kWindTurbulences].y = 0.0f;
    for (int leaf = 0; leaf < 2; ++leaf)
    {
        const int base = kWindLeaf1Ripple + 3 * leaf;
        out[base].x = 0.0f;
        out[base].y = 0.0f;
        out[base].z = 1.0f;
        out[base + 1] = Vector4f(0, 0, 0, 0);
        out[base + 2].x = out[base + 2].y = out[base + 2].z = 0.0f;
    }
    out[kWindFrondRipple] = Vector4f(0, 0, 0, 1);
}
