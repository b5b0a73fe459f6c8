#pragma once

#include <cmath>

// The mixer's cheap powers: they run per parameter per audio frame and in
// every fader set-up, where a few parts in 10^4 do not matter.

// 2^x as 2^floor(x) times a quadratic in the fraction; x below -127 counts as -127.
// Double precision: the ballistics take 1 - 2^x of an x near 0.
inline double MixerFastExp2(double x)
{
    if (x < -127.0)
        x = -127.0;
    const double whole = std::floor(x);
    const double f = x - whole;
    return std::ldexp(1.0 + 0.6822701 * f + 0.3177299 * f * f, int(whole));
}

// 10^y as 2^(3.3229959 y).
inline double MixerFastPow10(double y) { return MixerFastExp2(3.3229959 * y); }

// log2 v for v > 0, v = 2^e (1 + m), as e plus a cubic in m.
inline double MixerFastLog2(double v)
{
    int e = 0;
    const double mantissa = std::frexp(v, &e); // v = mantissa * 2^e, 0.5 <= mantissa < 1
    const double m = mantissa * 2.0 - 1.0;
    return double(e - 1) + 1.4379071 * m - 0.6322882 * m * m + 0.1943811 * m * m * m;
}

// A level in decibels as a linear gain: -80 dB and below are silence.
inline float MixerDecibelsToGain(float decibels)
{
    return decibels <= -80.0f ? 0.0f : float(MixerFastPow10(decibels / 20.0));
}

// The weight of a snapshot transition at progress t for curve `type`, or
// a negative value for the jump curves, which the caller resolves.
enum MixerCurveType
{
    kMixerCurveLinear = 0,
    kMixerCurveSmooth = 1,
    kMixerCurveSquare = 2,
    kMixerCurveSquareRoot = 3,
    kMixerCurveJumpAtStart = 4,
    kMixerCurveJumpAtEnd = 5,
};

// The value between `start` and `target` at progress t along curve `type`;
// an unknown type gives 0.
inline float MixerTransitionValue(int type, float start, float target, float t)
{
    switch (type)
    {
    case kMixerCurveLinear:
        return start + (target - start) * t;
    case kMixerCurveSmooth:
    {
        const float c = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        return start + (target - start) * (3.0f * c * c - 2.0f * c * c * c);
    }
    case kMixerCurveSquare:
        return start + (target - start) * t * t;
    case kMixerCurveSquareRoot:
        return start + (target - start) * std::sqrt(t);
    case kMixerCurveJumpAtStart:
        return t > 1e-9f ? target : start;
    case kMixerCurveJumpAtEnd:
        return t >= 1.0f ? target : start;
    default:
        return 0.0f;
    }
}
