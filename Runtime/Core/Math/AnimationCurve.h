#pragma once

#include <utility>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/STLAllocator.h"

// Component access shared by the three curve value types.
template<class T> struct CurveValueTraits;
template<> struct CurveValueTraits<float>
{
    static const int kComponents = 1;
    static float Zero() { return 0.0f; }
};
template<> struct CurveValueTraits<Vector3f>
{
    static const int kComponents = 3;
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};
template<> struct CurveValueTraits<Quaternionf>
{
    static const int kComponents = 4;
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

// A Hermite key. A slope component of +infinity makes the segment next to it
// a step (the left key's value holds); -infinity does not.
template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl()
        : time(0.0f), value(CurveValueTraits<T>::Zero()), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero()) {}
    // Both slopes 0.
    KeyframeTpl(float t, const T& v)
        : time(t), value(v), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero()) {}
    KeyframeTpl(float t, const T& v, const T& in, const T& out) : time(t), value(v), inSlope(in), outSlope(out) {}
};
typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(KeyframeTpl<float>) == 16, "float keys are 16 bytes");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "vector keys are 40 bytes");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "quaternion keys are 52 bytes");

enum WrapMode
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,   // also any value other than 0 and 2
    kWrapClamp = 2
};

// A time-sorted array of keys with pre- and post-wrap modes, evaluated through
// two caches holding the cubic of the last segment used (one for wrapped, one
// for clamped evaluation). Evaluating writes the caches: one thread at a time
// per curve. Keys live in a standard vector charged to kMemAnimation.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Key;
    typedef std::vector<Key, stl_allocator<Key, kMemAnimation>> KeyframeContainer;

    // The cubic a·u³ + b·u² + c·u + d with u = t - time, valid in [time, timeEnd).
    struct Cache
    {
        int index;
        float time;
        float timeEnd;
        T coeff[4];
    };

    AnimationCurveTpl();

    // Value with the wrap modes, through the evaluation cache (float curve).
    T Evaluate(float t);
    // The same computed directly; the cache index is only read as a hint.
    T EvaluateWithoutCache(float t) const;
    // Value with t clamped to the key range, through the clamp cache. 0 for
    // no keys; a quaternion result is not normalised.
    T EvaluateClamp(float t);
    // t mapped into the key range by the wrap modes.
    float WrapTime(float t) const;

    // Segment around t: lhs the left key, rhs the right (equal at the ends).
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // Index of the new key, or -1 when a key has exactly that time.
    int AddKey(const Key& key);
    // Removes [first, last); false for a range outside 0 <= first <= last <= size.
    bool RemoveKeys(int first, int last);
    // Removes keys whose time or value is infinite or NaN.
    void StripInvalidKeys();
    // Times multiplied, slopes divided by factor; false for 0 or a non-finite factor.
    bool ScaleTime(float factor);
    // (first time, last time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;
    void InvalidateCache();

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Key& GetKey(int i) const { return m_Curve[i]; }
    // Replaces all keys (which must be sorted by time).
    void Assign(const Key* begin, const Key* end);
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode) { m_PreInfinity = mode; InvalidateCache(); }
    void SetPostInfinity(int mode) { m_PostInfinity = mode; InvalidateCache(); }
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    const Cache& GetEvaluationCache() const { return m_Cache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

private:
    T EvaluateCache(const Cache& cache, float t) const;
    void SetConstantCache(Cache& cache, float time, float timeEnd, const T& value) const;
    T EvaluateRepeated(float t, bool clampWrapped);

    Cache m_Cache;
    Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int m_PreInfinity;
    int m_PostInfinity;
    int m_RotationOrder;
};

typedef AnimationCurveTpl<float> AnimationCurve;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
