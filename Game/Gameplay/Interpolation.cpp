/*
 * Produces positions along straight, Bezier and Catmull-Rom paths as coroutines that yield one
 * boxed vector a step. The eased and Bezier makers pair an easing function with a driver, a timer
 * or a counter; the path coroutine advances the driver, unboxes its value and uses it as elapsed
 * time against the driver's total. Catmull-Rom paths count their own steps and use no easing.
 * Invalid input to a path shows as an empty sequence, not as an error.
 */
#include "Game/Gameplay/Interpolation.h"

#include <algorithm>
#include <cmath>

#include "Game/Gameplay/FrameTime.h"
#include "ScriptAPI/core/Transform.h"

using KemraEngine::Vector3;

namespace
{
// The single-precision constants the curves are defined with.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

// The clamped ratio, and the in-out kinds' doubled ratio (2 past the end).
float Ratio(float e, float d) { return e > d ? 1.0f : e / d; }
// The in-out curves switch formula at 1. With d 4, e 1 gives 0.5 in the first half and e 3 gives
// 1.5 in the second.
float Halves(float e, float d) { return e > d ? 2.0f : e / (d / 2.0f); }
// Returns a time, not a ratio; callers still divide by the total.
float Clamped(float e, float d) { return std::min(e, d); }
float Pow2(float x) { return std::pow(2.0f, x); }
float Square(float x) { return x * x; }
float Cube(float x) { return x * x * x; }
float Fourth(float x) { return Square(Square(x)); }
float Fifth(float x) { return Fourth(x) * x; }

// All curves take the start, the distance to cover (not the end), the elapsed time and the total.
// Start 10, distance 20 and elapsed 1 of 4 give 15.
float Linear(float s, float d, float e, float D) { return d * (Clamped(e, D) / D) + s; }
float InQuad(float s, float d, float e, float D) { return d * Square(Ratio(e, D)) + s; }
float OutQuad(float s, float d, float e, float D)
{
    const float t = Ratio(e, D);
    // The product t * (t - 2) falls from 0 to -1, so subtracting it rises to s + d; half the time
    // covers 75% of the distance.
    return s - d * t * (t - 2.0f);
}
float InOutQuad(float s, float d, float e, float D)
{
    const float h = Halves(e, D);
    if (h < 1.0f)
        return d / 2.0f * Square(h) + s;
    const float u = h - 1.0f;
    // At u = 0 this gives s + d / 2, where the first half ends, so the curve has no jump.
    return s - d / 2.0f * (u * (u - 2.0f) - 1.0f);
}

// The polynomial kinds of a power p: in, out and in-out share one shape, the
// even powers' halves mirrored with a minus.
template<float (*Power)(float), bool kEven>
float InPower(float s, float d, float e, float D)
{
    // kEven changes nothing here, because the ratio of a non-negative time needs no sign
    // correction.
    return d * Power(Ratio(e, D)) + s;
}
template<float (*Power)(float), bool kEven>
float OutPower(float s, float d, float e, float D)
{
    // The offset u runs from -1 to 0. An odd power keeps the minus sign and an even one loses it,
    // hence the two forms. At half time a cube covers 1 - 0.125 = 0.875 of the distance and a
    // fourth power 0.9375.
    const float u = e > D ? 0.0f : Ratio(e, D) - 1.0f;
    return kEven ? s - d * (Power(u) - 1.0f) : d * (Power(u) + 1.0f) + s;
}
template<float (*Power)(float), bool kEven>
float InOutPower(float s, float d, float e, float D)
{
    const float h = Halves(e, D);
    if (h < 1.0f)
        return d / 2.0f * Power(h) + s;
    // Runs from -1 to 0 over the second half; at -1 both forms give s + d / 2 and join the first
    // half.
    const float u = h - 2.0f;
    return kEven ? s - d / 2.0f * (Power(u) - 2.0f) : d / 2.0f * (Power(u) + 2.0f) + s;
}

float InSine(float s, float d, float e, float D) { return s + d - d * std::cos(Clamped(e, D) / D * kHalfPi); }
float OutSine(float s, float d, float e, float D) { return d * std::sin(Clamped(e, D) / D * kHalfPi) + s; }
float InOutSine(float s, float d, float e, float D)
{
    return s - d / 2.0f * (std::cos(kPi * Clamped(e, D) / D) - 1.0f);
}

// At time 0 the power is 2^-10, so the curve starts about a thousandth of the distance past s.
// OutExpo likewise ends that much short of s + d.
float InExpo(float s, float d, float e, float D) { return d * Pow2(10.0f * (Clamped(e, D) / D - 1.0f)) + s; }
float OutExpo(float s, float d, float e, float D) { return d * (1.0f - Pow2(-10.0f * Clamped(e, D) / D)) + s; }
float InOutExpo(float s, float d, float e, float D)
{
    const float h = Halves(e, D);
    if (h < 1.0f)
        return d / 2.0f * Pow2(10.0f * (h - 1.0f)) + s;
    return d / 2.0f * (2.0f - Pow2(-10.0f * (h - 1.0f))) + s;
}

// The cap in Ratio also keeps the root's argument from going negative once the time passes the
// end.
float InCirc(float s, float d, float e, float D) { return s - d * (std::sqrt(1.0f - Square(Ratio(e, D))) - 1.0f); }
float OutCirc(float s, float d, float e, float D)
{
    const float u = e > D ? 0.0f : Ratio(e, D) - 1.0f;
    return d * std::sqrt(1.0f - Square(u)) + s;
}
float InOutCirc(float s, float d, float e, float D)
{
    const float h = Halves(e, D);
    if (h < 1.0f)
        return s - d / 2.0f * (std::sqrt(1.0f - Square(h)) - 1.0f);
    const float u = h - 2.0f;
    return d / 2.0f * (std::sqrt(1.0f - Square(u)) + 1.0f) + s;
}

// Indexed by the integer value of EaseType, so the rows must keep the enum's order. The assertion
// below checks only their number, not their order.
constexpr Interpolation::EaseFunction kEaseFunctions[] = {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InPower<Cube, false>,
    OutPower<Cube, false>,
    InOutPower<Cube, false>,
    InPower<Fourth, true>,
    OutPower<Fourth, true>,
    InOutPower<Fourth, true>,
    InPower<Fifth, false>,
    OutPower<Fifth, false>,
    InOutPower<Fifth, false>,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
};
static_assert(std::size(kEaseFunctions) == Interpolation::kEaseTypeCount, "one easing function per EaseType");

covane::Class* ClassNamed(const char* name) { return covane::ClassFromFullName(name); }

covane::Object* BoxFloat(float value)
{
    // The class is looked up on the first call and reused, as boxing happens at every step.
    static covane::Class* single = ClassNamed("System.Single");
    return covane::BoxValue(single, &value);
}

covane::Object* BoxInt(int32_t value)
{
    static covane::Class* int32 = ClassNamed("System.Int32");
    return covane::BoxValue(int32, &value);
}

covane::Object* BoxVector(Vector3 value)
{
    static covane::Class* vector3 = ClassNamed(Vector3::kScriptTypeName);
    return covane::BoxValue(vector3, &value);
}

// The axes are eased separately but with the same times, so they start and arrive together.
Vector3 EaseVector(Interpolation::EaseFunction ease, Vector3 start, Vector3 distance, float elapsed, float total)
{
    return Vector3(ease(start.x, distance.x, elapsed, total), ease(start.y, distance.y, elapsed, total),
        ease(start.z, distance.z, elapsed, total));
}

Vector3 Difference(Vector3 a, Vector3 b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

// The driver of a duration form is a timer (floats), of a slices form a
// counter (integers) over 0 .. slices + 1.
struct Driver
{
    covane::CoroutineEnumerator* steps;
    float total;
    bool counted;
};

Driver TimedDriver(float duration) { return {Interpolation::MakeTimer(duration), duration, false}; }

Driver CountedDriver(int32_t slices)
{
    // Four slices count 0 to 5 against a total of 5: six positions, with both ends included.
    return {Interpolation::MakeCounter(0, slices + 1, 1), static_cast<float>(slices) + 1.0f, true};
}

float DriverValue(const Driver& driver)
{
    covane::Object* current = driver.steps->get_Current();
    // The flag must match what the driver yields, since unboxing reads the raw value as the type
    // asked for.
    return driver.counted ? static_cast<float>(Interpolation::IntOf(current)) : Interpolation::FloatOf(current);
}

// The driver is taken by value so that it lives in the coroutine's frame after the maker has
// returned.
covane::CoroutineEnumerator* EasedPath(Interpolation::EaseFunction ease, Vector3 start, Vector3 end, Driver driver)
{
    if (ease == nullptr || driver.steps == nullptr)
        co_return;
    // Fixed at the start; the curves want the distance, not the end point.
    const Vector3 distance = Difference(end, start);
    while (driver.steps->MoveNext())
        co_yield BoxVector(EaseVector(ease, start, distance, DriverValue(driver), driver.total));
}

covane::CoroutineEnumerator* BezierPath(Interpolation::EaseType ease, covane::Array* nodes,
    Interpolation::ToVector3 toVector3, Driver driver)
{
    const size_t count = covane::ArrayLength(nodes);
    if (count < 2 || driver.steps == nullptr || Interpolation::EaseFor(ease) == nullptr)
        co_return;
    static covane::Class* vector3 = ClassNamed(Vector3::kScriptTypeName);
    covane::Array* points = covane::ArrayNew(vector3, static_cast<int64_t>(count));
    if (points == nullptr)
        co_return;
    auto* point = reinterpret_cast<Vector3*>(covane::ArrayElements(points));
    while (driver.steps->MoveNext())
    {
        // Refilled before each position because BezierPoint overwrites its points. Reading the
        // nodes again also lets the path follow nodes that move.
        for (size_t i = 0; i < count; ++i)
            point[i] = toVector3(nodes, i);
        co_yield BoxVector(Interpolation::BezierPoint(ease, points, DriverValue(driver), driver.total));
    }
}

// The four nodes around segment `segment`; at the ends a path without loop
// repeats its end nodes, a loop wraps.
struct Segment
{
    size_t previous, start, end, next;
};

// With four nodes and no loop, segment 0 gives 0, 0, 1, 2 and segment 2 gives 1, 2, 3, 3. In a
// loop, segment 3 closes the path with 2, 3, 0, 1.
Segment SegmentAt(size_t segment, size_t last, bool loop)
{
    Segment s;
    s.start = segment;
    s.previous = segment == 0 ? (loop ? last : 0) : segment - 1;
    s.end = segment == last ? 0 : segment + 1;
    s.next = s.end == last ? (loop ? 0 : last) : s.end + 1;
    return s;
}
}

Interpolation::EaseFunction Interpolation::EaseFor(EaseType type)
{
    const auto index = static_cast<int32_t>(type);
    // An out-of-range value gives null, which the eased and Bezier paths turn into an empty
    // sequence and BezierPoint into a zero vector.
    if (index < 0 || index >= kEaseTypeCount)
        return nullptr;
    return kEaseFunctions[index];
}

Vector3 Interpolation::PositionOf(covane::Array* transforms, size_t index)
{
    return static_cast<KemraEngine::Transform*>(covane::ArrayGetObject(transforms, index))->get_position();
}

// The counterpart of PositionOf for arrays that hold the vectors themselves; the index is not
// checked here.
Vector3 Interpolation::SameVector(covane::Array* vectors, size_t index)
{
    return reinterpret_cast<Vector3*>(covane::ArrayElements(vectors))[index];
}

covane::CoroutineEnumerator* Interpolation::MakeTimer(float duration)
{
    float elapsed = 0.0f;
    // Written as a negation so that a NaN duration ends here too, along with zero and negative
    // ones. Such a timer yields nothing, not even its start.
    if (!(elapsed < duration))
        co_return;
    co_yield BoxFloat(elapsed);
    for (;;)
    {
        // Time advances only when the coroutine is resumed, so it expects one step a frame.
        elapsed += FrameTime::Delta(true);
        co_yield BoxFloat(elapsed);
        // Tested after the yield, so the last value reaches or passes the duration: with 1.0 and
        // steps of 0.4 it yields 0, 0.4, 0.8 and 1.2. The curves cap that overshoot, which lets a
        // path finish at its end.
        if (!(elapsed < duration))
            co_return;
    }
}

// The end is included, and step must be positive because only the upper bound stops the loop.
covane::CoroutineEnumerator* Interpolation::MakeCounter(int32_t start, int32_t end, int32_t step)
{
    // Counted in 64 bits so that an end near the integer limit ends instead
    // of wrapping.
    for (int64_t i = start; i <= end; i += step)
        co_yield BoxInt(static_cast<int32_t>(i));
}

covane::CoroutineEnumerator* Interpolation::MakeEasedPath(EaseType ease, Vector3 start, Vector3 end, float duration)
{
    return EasedPath(EaseFor(ease), start, end, TimedDriver(duration));
}

// The type of the last argument selects the form: 2.0f is a duration, while 2 means two slices and
// so four positions.
covane::CoroutineEnumerator* Interpolation::MakeEasedPath(EaseType ease, Vector3 start, Vector3 end, int32_t slices)
{
    return EasedPath(EaseFor(ease), start, end, CountedDriver(slices));
}

covane::CoroutineEnumerator* Interpolation::MakeBezierPath(EaseType ease, covane::Array* nodes, ToVector3 toVector3,
    float duration)
{
    return BezierPath(ease, nodes, toVector3, TimedDriver(duration));
}

covane::CoroutineEnumerator* Interpolation::MakeBezierPath(EaseType ease, covane::Array* nodes, ToVector3 toVector3,
    int32_t slices)
{
    return BezierPath(ease, nodes, toVector3, CountedDriver(slices));
}

covane::CoroutineEnumerator* Interpolation::MakeCatmullRomPath(covane::Array* nodes, ToVector3 toVector3,
    int32_t slices, bool loop)
{
    const size_t count = covane::ArrayLength(nodes);
    if (count < 2)
        co_return;
    const size_t last = count - 1;
    // Slices are the points between two nodes, so three slices make four steps and the last lands
    // on the end node.
    const int32_t steps = slices + 1;
    // The first node is yielded once here and segments begin at step 1, so joints are not
    // repeated. Three nodes with three slices and no loop give 1 + 2 * 4 = 9 positions. A loop
    // never ends by itself; the caller has to stop stepping.
    co_yield BoxVector(toVector3(nodes, 0));
    for (size_t i = 0; loop || i < last; i = loop ? (i + 1) % count : i + 1)
    {
        const Segment segment = SegmentAt(i, last, loop);
        for (int32_t step = 1; step <= steps; ++step)
        {
            co_yield BoxVector(CatmullRomPoint(toVector3(nodes, segment.previous), toVector3(nodes, segment.start),
                toVector3(nodes, segment.end), toVector3(nodes, segment.next), static_cast<float>(step),
                static_cast<float>(steps)));
        }
    }
}

// Works in place and destroys the contents of points, so callers must pass a copy. A single point
// is returned as it is.
Vector3 Interpolation::BezierPoint(EaseType ease, covane::Array* points, float elapsedTime, float duration)
{
    EaseFunction function = EaseFor(ease);
    const size_t count = covane::ArrayLength(points);
    auto* point = reinterpret_cast<Vector3*>(covane::ArrayElements(points));
    if (function == nullptr || count == 0)
        return Vector3(0.0f, 0.0f, 0.0f);
    for (size_t j = count - 1; j >= 1; --j)
    {
        // Each round replaces neighbours by the eased point between them, leaving one fewer: 0,
        // 10, 20 at linear half time become 5, 15 and then 10. Going upwards is required, as
        // point[i + 1] must still hold its old value when point[i] is computed. The easing applies
        // in every round, not once to the time.
        for (size_t i = 0; i < j; ++i)
            point[i] = EaseVector(function, point[i], Difference(point[i + 1], point[i]), elapsedTime, duration);
    }
    return point[0];
}

Vector3 Interpolation::CatmullRomPoint(Vector3 previous, Vector3 start, Vector3 end, Vector3 next, float elapsedTime,
    float duration)
{
    const float t = elapsedTime / duration;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The four weights add up to 1. At t = 0 only b is 1 and at t = 1 only c, so the curve passes
    // through start and end; at 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625.
    const float a = -0.5f * t3 + t2 - 0.5f * t;
    const float b = 1.5f * t3 - 2.5f * t2 + 1.0f;
    const float c = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
    const float d = 0.5f * t3 - 0.5f * t2;
    auto blend = [&](float p, float s, float e, float n) { return p * a + s * b + e * c + n * d; };
    return Vector3(blend(previous.x, start.x, end.x, next.x), blend(previous.y, start.y, end.y, next.y),
        blend(previous.z, start.z, end.z, next.z));
}

// No type check is made in these three readers: the caller must know what was boxed.
float Interpolation::FloatOf(covane::Object* boxed) { return *static_cast<float*>(covane::UnboxValue(boxed)); }

int32_t Interpolation::IntOf(covane::Object* boxed) { return *static_cast<int32_t*>(covane::UnboxValue(boxed)); }

Vector3 Interpolation::VectorOf(covane::Object* boxed) { return *static_cast<Vector3*>(covane::UnboxValue(boxed)); }

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(Interpolation, MakeTimer, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Interpolation, MakeCounter, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Interpolation, CatmullRomPoint, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(InterpolationClass, WithMethods(Game::DeclareGameClass("Interpolation", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(Interpolation)), kMethods))
}
