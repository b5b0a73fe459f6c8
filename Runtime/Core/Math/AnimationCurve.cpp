/*
 * Evaluates keyframed curves of floats, vectors or quaternions as cubic Hermite segments. Evaluate
 * and EvaluateClamp first try a cached polynomial that covers a span of time; on a miss they
 * handle times outside the keys, find the segment, and refill the cache. Each has its own cache,
 * because Evaluate may store repeated segments where EvaluateClamp stores constants. Evaluation
 * writes these caches, so one curve must not be evaluated by two threads at once. Keys must stay
 * sorted by time, and the methods that edit them discard both caches.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// These overloads let the loops below treat each value type as an array of kComponents floats.
inline float* Components(float& v) { return &v; }
inline const float* Components(const float& v) { return &v; }
inline float* Components(Vector3f& v) { return v.GetPtr(); }
inline const float* Components(const Vector3f& v) { return v.GetPtr(); }
inline float* Components(Quaternionf& v) { return v.GetPtr(); }
inline const float* Components(const Quaternionf& v) { return v.GetPtr(); }

// All exponent bits set: infinity or NaN.
inline bool IsInvalidFloat(float f)
{
    // For example, 1.0f has the bits 0x3F800000 and passes, since its exponent bits are not all
    // set.
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

template<class T>
bool IsInvalidValue(const T& v)
{
    const float* c = Components(v);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
        if (IsInvalidFloat(c[i]))
            return true;
    return false;
}

// Only positive infinity in a slope marks a step; the segment then holds its left value until the
// next key.
template<class T>
bool AnyStep(const T& m1, const T& m2)
{
    const float* a = Components(m1);
    const float* b = Components(m2);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
        if (a[i] == kInfinity || b[i] == kInfinity)
            return true;
    return false;
}
} // namespace

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp), m_RotationOrder(kOrderZXY)
{
    for (Cache* cache : { &m_Cache, &m_ClampCache })
    {
        cache->timeEnd = 0.0f;
        for (T& c : cache->coeff)
            c = CurveValueTraits<T>::Zero();
    }
    InvalidateCache();
}

// An infinite start time makes the range test fail for each finite t, which forces a refill. The
// index returns to 0 because it also serves as the search hint.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.index = 0;
    m_Cache.time = kInfinity;
    m_ClampCache.index = 0;
    m_ClampCache.time = kInfinity;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateCache(const Cache& cache, float t) const
{
    // The polynomial is evaluated relative to the segment start, so coeff[3] is the value at
    // cache.time and coeff[0] is the cubic term.
    float u = t - cache.time;
    T result;
    float* r = Components(result);
    const float* a = Components(cache.coeff[0]);
    const float* b = Components(cache.coeff[1]);
    const float* c = Components(cache.coeff[2]);
    const float* d = Components(cache.coeff[3]);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
        r[i] = d[i] + u * (c[i] + u * (b[i] + u * a[i]));
    return result;
}

// With the three higher coefficients zero, EvaluateCache returns the value whatever the time. The
// index is left alone, so the next search still starts near the last real segment.
template<class T>
void AnimationCurveTpl<T>::SetConstantCache(Cache& cache, float time, float timeEnd, const T& value) const
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveValueTraits<T>::Zero();
    cache.coeff[3] = value;
}

// Finds the keys around t, trying the cached segment and up to two neighbours in the direction of
// t before a binary search. With key times 0, 1, 2, 3 and hint 0, t = 2.5 is found at k = 2,
// giving keys 2 and 3. At or beyond the last key both indices name that key. The curve must not be
// empty.
template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = static_cast<int>(m_Curve.size());
    const int i = cache.index;
    // The hint may be stale after keys were removed; use it only inside the array.
    if (i >= 0 && i < n)
    {
        if (t > m_Curve[i].time)
        {
            for (int k = 0; k < 3; ++k)
                if (i + k + 1 < n && t < m_Curve[i + k + 1].time)
                {
                    lhs = i + k;
                    rhs = std::min(i + k + 1, n - 1);
                    return;
                }
        }
        else
        {
            for (int k = 0; k < 3; ++k)
                if (i - k >= 0 && t >= m_Curve[i - k].time)
                {
                    lhs = i - k;
                    rhs = std::min(i - k + 1, n - 1);
                    return;
                }
        }
    }
    // The first key strictly later than t is the right end, so a t equal to a key's time starts
    // the segment at that key.
    auto upper = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
        [](float value, const Key& key) { return value < key.time; });
    int p = static_cast<int>(upper - m_Curve.begin());
    if (p == 0)
    {
        // A wrapped time can land a rounding error below the first key: use
        // the first segment rather than a key before the array.
        lhs = 0;
        rhs = std::min(1, n - 1);
        return;
    }
    lhs = p - 1;
    rhs = std::min(p, n - 1);
}

// Converts the Hermite segment into polynomial coefficients in time since the left key. With dx =
// 2, values 0 and 4 and flat slopes, a is -1 and b is 3, which gives 2 at u = 1 and 4 at u = 2.
// The timeOffset moves the cached span to the cycle being sampled, so callers can pass unwrapped
// times.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Key& left = m_Curve[lhs];
    const Key& right = m_Curve[rhs];
    cache.index = lhs;
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;

    // The lower limit keeps the divisions finite when both keys share a time or are the same key.
    const float dx = std::max(0.0001f, right.time - left.time);
    const float r = 1.0f / (dx * dx);
    const int kCount = CurveValueTraits<T>::kComponents;
    const float* v0 = Components(left.value);
    const float* v1 = Components(right.value);
    const float* m1s = Components(left.outSlope);
    const float* m2s = Components(right.inSlope);
    float* a = Components(cache.coeff[0]);
    float* b = Components(cache.coeff[1]);
    float* c = Components(cache.coeff[2]);
    float* d = Components(cache.coeff[3]);
    // A quaternion steps as a whole; float and vector curves per component.
    const bool wholeStep = kCount == 4 && AnyStep(left.outSlope, right.inSlope);
    for (int i = 0; i < kCount; ++i)
    {
        float m1 = m1s[i], m2 = m2s[i];
        float dy = v1[i] - v0[i];
        if (wholeStep || m1 == kInfinity || m2 == kInfinity)
        {
            // A step must bypass the formulas below, where an infinite slope would yield
            // infinities or NaN.
            a[i] = b[i] = c[i] = 0.0f;
            d[i] = v0[i];
            continue;
        }
        a[i] = (dx * m1 + dx * m2 - dy - dy) * r / dx;
        b[i] = (3.0f * dy - dx * m1 - dx * m1 - dx * m2) * r;
        c[i] = m1;
        d[i] = v0[i];
    }
}

// Maps t into the key range by the wrap mode of the side it falls on. For keys from 0 to 2, t = 5
// repeats to 1, while t = 3 ping-pongs back to 1.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    if (m_Curve.empty())
        return t;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (t < first && m_PreInfinity == kWrapClamp)
        return first;
    if (t > last && m_PostInfinity == kWrapClamp)
        return last;
    if (t >= first && t <= last)
        return t;
    const float length = last - first;
    // Keys sharing one time leave no period to wrap into.
    if (!(length > 0.0f))
        return t < first ? first : last;
    const int mode = t < first ? m_PreInfinity : m_PostInfinity;
    const float u = t - first;
    if (mode == kWrapPingPong)
    {
        // One ping-pong period is twice the length. Using floor keeps v non-negative before the
        // first key too: with length 2, t = -0.5 gives v = 3.5 and a result of 0.5.
        float v = u - 2.0f * length * std::floor(u / (2.0f * length));
        return first + (length - std::fabs(v - length));
    }
    return first + (u - length * std::floor(u / length));
}

// Evaluates through the Hermite basis and only reads the cache, for its search hint. Evaluate
// comes here for times outside the keys that neither repeat nor clamp, as in ping-pong, where a
// mirrored segment runs backwards in time.
template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const
{
    if (m_Curve.empty())
        return CurveValueTraits<T>::Zero();
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    const float w = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, w, lhs, rhs);
    const Key& left = m_Curve[lhs];
    const Key& right = m_Curve[rhs];
    const float dx = right.time - left.time;
    float s = 0.0f;
    // When both indices name the last key, s stays 0 and the result is that key's value.
    if (dx != 0.0f)
        s = (w - left.time) / dx;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = 3.0f * s2 - 2.0f * s3;
    const float h11 = s3 - s2;
    const bool wholeStep = CurveValueTraits<T>::kComponents == 4 && AnyStep(left.outSlope, right.inSlope);
    T result;
    float* out = Components(result);
    const float* p0 = Components(left.value);
    const float* p1 = Components(right.value);
    const float* m1s = Components(left.outSlope);
    const float* m2s = Components(right.inSlope);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (wholeStep || m1s[i] == kInfinity || m2s[i] == kInfinity)
        {
            out[i] = p0[i];
            continue;
        }
        // The basis functions work on s from 0 to 1, so slopes per unit of time are scaled by the
        // segment's duration.
        float m1 = dx != 0.0f ? m1s[i] * dx : 0.0f;
        float m2 = dx != 0.0f ? m2s[i] * dx : 0.0f;
        out[i] = h00 * p0[i] + h10 * m1 + h01 * p1[i] + h11 * m2;
    }
    return result;
}

// Samples a repeating curve and caches the segment shifted to the cycle of t. With keys from 0 to
// 2, t = 5 wraps to 1 and the shift is 4, so later calls in the same segment hit the cache without
// wrapping again. The caller must ensure there are keys and that the length is above zero.
template<class T>
T AnimationCurveTpl<T>::EvaluateRepeated(float t, bool clampWrapped)
{
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float length = last - first;
    float w = first + ((t - first) - length * std::floor((t - first) / length));
    if (clampWrapped)
        w = std::min(std::max(w, first), last);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, w, lhs, rhs);
    CalculateCacheData(m_Cache, lhs, rhs, t - w);
    return EvaluateCache(m_Cache, t);
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float t)
{
    const int n = static_cast<int>(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    // The cached span is in unwrapped time, so this test precedes all wrapping. Cached results
    // also depend on the wrap modes, so changing a mode calls for InvalidateCache.
    if (t >= m_Cache.time && t < m_Cache.timeEnd)
        return EvaluateCache(m_Cache, t);
    if (n == 0)
        return CurveValueTraits<T>::Zero();

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    // Keys sharing one time have no period: repeat and ping-pong would divide
    // by zero, so such a curve clamps.
    const bool hasPeriod = last - first > 0.0f;
    // The last key's own time counts as outside, so a repeating curve gives its first key's value
    // there.
    if (t >= last)
    {
        if (m_PostInfinity == kWrapRepeat && hasPeriod)
            return EvaluateRepeated(t, true);
        if (m_PostInfinity == kWrapClamp || !hasPeriod)
        {
            SetConstantCache(m_Cache, last, kInfinity, m_Curve[n - 1].value);
            return m_Curve[n - 1].value;
        }
        return EvaluateWithoutCache(t);
    }
    if (t < first)
    {
        if (m_PreInfinity == kWrapRepeat && hasPeriod)
            return EvaluateRepeated(t, false);
        if (m_PreInfinity == kWrapClamp || !hasPeriod)
        {
            // Starting the span 1000 before t lets somewhat earlier times hit the cache as well;
            // it ends at the first key, where the curve proper begins.
            SetConstantCache(m_Cache, t - 1000.0f, first, m_Curve[0].value);
            return m_Curve[0].value;
        }
        return EvaluateWithoutCache(t);
    }
    int lhs, rhs;
    FindIndexForSampling(m_Cache, t, lhs, rhs);
    CalculateCacheData(m_Cache, lhs, rhs, 0.0f);
    return EvaluateCache(m_Cache, t);
}

// Holds the end values outside the keys whatever the wrap modes are, and so needs a cache that
// Evaluate does not touch.
template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float t)
{
    const int n = static_cast<int>(m_Curve.size());
    if (n == 0)
        return CurveValueTraits<T>::Zero();
    if (n == 1)
        return m_Curve[0].value;
    if (t >= m_ClampCache.time && t < m_ClampCache.timeEnd)
        return EvaluateCache(m_ClampCache, t);
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (last < t)
    {
        SetConstantCache(m_ClampCache, last, kInfinity, m_Curve[n - 1].value);
        return EvaluateCache(m_ClampCache, t);
    }
    if (t < first)
    {
        SetConstantCache(m_ClampCache, t - 1000.0f, first, m_Curve[0].value);
        return EvaluateCache(m_ClampCache, t);
    }
    int lhs, rhs;
    FindIndexForSampling(m_ClampCache, t, lhs, rhs);
    CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    return EvaluateCache(m_ClampCache, t);
}

// Inserts the key in time order and returns its index, or -1 with the keys unchanged when one
// already has exactly that time.
template<class T>
int AnimationCurveTpl<T>::AddKey(const Key& key)
{
    InvalidateCache();
    auto lower = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
        [](const Key& k, float value) { return k.time < value; });
    if (lower != m_Curve.end() && lower->time == key.time)
        return -1;
    int index = static_cast<int>(lower - m_Curve.begin());
    // Doubling the capacity keeps the number of reallocations low when keys are added one by one.
    if (m_Curve.size() == m_Curve.capacity())
        m_Curve.reserve(std::max(m_Curve.size() + 1, m_Curve.capacity() * 2));
    m_Curve.insert(m_Curve.begin() + index, key);
    return index;
}

// Removes the keys from first up to but not including last. An empty range succeeds, while an
// invalid one returns false and changes no key, though the caches are discarded either way.
template<class T>
bool AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    if (first < 0 || first > last || last > static_cast<int>(m_Curve.size()))
        return false;
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    return true;
}

template<class T>
void AnimationCurveTpl<T>::StripInvalidKeys()
{
    // Slopes are not tested, since an infinite slope is the legitimate mark of a step.
    auto kept = std::remove_if(m_Curve.begin(), m_Curve.end(),
        [](const Key& k) { return IsInvalidFloat(k.time) || IsInvalidValue(k.value); });
    if (kept == m_Curve.end())
        return;
    m_Curve.erase(kept, m_Curve.end());
    // A cached segment may name keys that are gone.
    InvalidateCache();
}

template<class T>
bool AnimationCurveTpl<T>::ScaleTime(float factor)
{
    // A zero or non-finite factor would collapse the keys or turn them into NaN.
    if (factor == 0.0f || !std::isfinite(factor))
        return false;
    for (Key& key : m_Curve)
    {
        key.time *= factor;
        float* in = Components(key.inSlope);
        float* out = Components(key.outSlope);
        for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
        {
            // Slopes are value per time, so they shrink as time stretches: a factor of 2 moves a
            // key from 3 to 6 and turns slope 4 into 2, keeping the curve's shape.
            in[i] /= factor;
            out[i] /= factor;
        }
    }
    InvalidateCache();
    return true;
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted range is neutral when ranges are merged by minimum and maximum.
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// Copies the keys as given without sorting them, so the caller must supply them in ascending time
// order for the searches to work.
template<class T>
void AnimationCurveTpl<T>::Assign(const Key* begin, const Key* end)
{
    InvalidateCache();
    m_Curve.assign(begin, end);
}

// A further value type needs its own Components overloads and CurveValueTraits as well as an
// instantiation here.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
