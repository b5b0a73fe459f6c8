/*
 * Supplies the out-of-line parts of the script maths and random classes, and the tables that
 * describe those classes to the script runtime. Array minimum and maximum share one scan, while
 * the random functions forward to engine internal calls. The floating-point limits are set during
 * static initialisation, where a run-time probe decides which one becomes Epsilon. The tables at
 * the end hold the addresses of these constants and functions, so scripts reach the same code and
 * storage as native callers.
 */
#include "ScriptAPI/math/Mathf.h"

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/core/EngineAssembly.h"

namespace KemraEngine
{
namespace
{
// Half of the smallest normal float is a denormal, 2^-127. It compares equal to zero only when the
// floating-point mode flushes denormals, so the answer reflects the mode in force when this runs.
bool MeasureFlushToZero()
{
    // volatile keeps the compiler from folding the halving at build time.
    volatile float smallestNormal = MathfInternal::FloatMinNormal;
    float half = smallestNormal * 0.5f;
    return half == 0.0f;
}

// Keeps the first element until `better` prefers a later one, so ties keep the earlier value. Both
// callers pass strict comparisons, which are false for NaN: a leading NaN stays the result, a
// later one is skipped. Min of {3, NaN, 1} is 1, but of {NaN, 1} is NaN.
template<class Better>
float Extreme(covane::Array* values, Better better)
{
    // Null raises, whereas an empty array quietly gives 0.
    if (values == nullptr)
        RaiseNullException(values);
    size_t length = covane::ArrayLength(values);
    if (length == 0)
        return 0.0f;
    // The elements are reinterpreted without a type check, so the array must hold floats.
    const float* elements = reinterpret_cast<const float*>(covane::ArrayElements(values));
    float result = elements[0];
    for (size_t i = 1; i < length; ++i)
    {
        if (better(elements[i], result))
            result = elements[i];
    }
    return result;
}
}

// Defined in this order in this one file, so Epsilon is set after the
// values it is chosen from.
const float MathfInternal::FloatMinNormal = std::bit_cast<float>(0x00800000u);
const float MathfInternal::FloatMinDenormal = std::bit_cast<float>(0x00000001u);
const bool MathfInternal::IsFlushToZeroEnabled = MeasureFlushToZero();
// Where denormals are flushed, the smallest denormal would act as zero, so the smallest normal is
// used. The probe runs at startup, so another file's static initialiser may still read 0 here.
const float Mathf::Epsilon =
    MathfInternal::IsFlushToZeroEnabled ? MathfInternal::FloatMinNormal : MathfInternal::FloatMinDenormal;
const float Mathf::ApproximatelyNearZero = Mathf::Epsilon * 8.0f;

float Mathf::Min(covane::Array* values)
{
    return Extreme(values, [](float candidate, float current) { return candidate < current; });
}

float Mathf::Max(covane::Array* values)
{
    return Extreme(values, [](float candidate, float current) { return candidate > current; });
}

double Mathf::RoundToEven(float f)
{
    // In double, 0.49999997 + 0.5 stays below 1 and floors to 0; in float the sum would round up
    // to 1.
    double d = static_cast<double>(f);
    double integral = 0.0;
    double fraction = std::modf(d, &integral);
    if (f >= 0.0f)
    {
        // A float with a fraction of exactly one half is below 2^23 in magnitude, so the integer
        // cast for the parity test cannot overflow.
        if (fraction == 0.5)
            return (static_cast<int64_t>(integral) & 1) != 0 ? integral + 1.0 : integral;
        return std::floor(d + 0.5);
    }
    // Negative values mirror the branch above; NaN also lands here and passes through ceil as NaN.
    if (fraction == -0.5)
        return (static_cast<int64_t>(integral) & 1) != 0 ? integral - 1.0 : integral;
    return std::ceil(d - 0.5);
}

float Random::get_value()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Random::get_value()", float())();
}

float Random::Range(float min, float max)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Random::Range(System.Single,System.Single)",
        float(float, float))(min, max);
}

int32_t Random::RandomRangeInt(int32_t min, int32_t max)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Random::RandomRangeInt(System.Int32,System.Int32)",
        int32_t(int32_t, int32_t))(min, max);
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic;
constexpr uint32_t kStaticClass = kTypePublic | kTypeSealed | kTypeAbstract;
constexpr uint16_t kReadOnlyStatic = kFieldPublic | kFieldStatic | kFieldInitOnly;

// Records the address, not the value, so the tables can be constexpr although some constants are
// computed at startup. The cast drops const only to fit the record: the targets are const objects
// and must not be written through it.
constexpr FieldDef StaticField(const char* name, const char* typeName, const void* address)
{
    return FieldDef{name, typeName, 0, kReadOnlyStatic, const_cast<void*>(address), nullptr};
}

constexpr FieldDef kMathfInternalFields[] = {
    StaticField("FloatMinNormal", "System.Single", &MathfInternal::FloatMinNormal),
    StaticField("FloatMinDenormal", "System.Single", &MathfInternal::FloatMinDenormal),
    StaticField("IsFlushToZeroEnabled", "System.Boolean", &MathfInternal::IsFlushToZeroEnabled),
};
KEMRA_ENGINE_CLASS(MathfInternal, WithFields(DeclareEngineClass("KemraEngineInternal", "MathfInternal", "System.Object",
    kStaticClass, kObjectHeaderSize), kMathfInternalFields))

using Float1 = float (*)(float);
using Float2 = float (*)(float, float);
using Float3 = float (*)(float, float, float);
using Int2 = int32_t (*)(int32_t, int32_t);
using FloatArray = float (*)(Array*);
constexpr FieldDef kMathfFields[] = {
    StaticField("Epsilon", "System.Single", &Mathf::Epsilon),
};
// Overloads share one script name, and each cast selects the C++ function behind that entry.
constexpr MethodDef kMathfMethods[] = {
    COVANE_METHOD(Mathf, Sin, kStatic),
    COVANE_METHOD(Mathf, Cos, kStatic),
    COVANE_METHOD(Mathf, Tan, kStatic),
    COVANE_METHOD(Mathf, Acos, kStatic),
    COVANE_METHOD(Mathf, Atan, kStatic),
    COVANE_METHOD(Mathf, Atan2, kStatic),
    COVANE_METHOD(Mathf, Sqrt, kStatic),
    COVANE_METHOD(Mathf, Abs, kStatic),
    COVANE_METHOD_NAMED("Min", static_cast<Float2>(&Mathf::Min), kStatic),
    COVANE_METHOD_NAMED("Min", static_cast<FloatArray>(&Mathf::Min), kStatic),
    COVANE_METHOD_NAMED("Min", static_cast<Int2>(&Mathf::Min), kStatic),
    COVANE_METHOD_NAMED("Max", static_cast<Float2>(&Mathf::Max), kStatic),
    COVANE_METHOD_NAMED("Max", static_cast<FloatArray>(&Mathf::Max), kStatic),
    COVANE_METHOD_NAMED("Max", static_cast<Int2>(&Mathf::Max), kStatic),
    COVANE_METHOD(Mathf, Pow, kStatic),
    COVANE_METHOD(Mathf, Log, kStatic),
    COVANE_METHOD(Mathf, Ceil, kStatic),
    COVANE_METHOD(Mathf, Floor, kStatic),
    COVANE_METHOD(Mathf, Round, kStatic),
    COVANE_METHOD(Mathf, CeilToInt, kStatic),
    COVANE_METHOD(Mathf, FloorToInt, kStatic),
    COVANE_METHOD(Mathf, RoundToInt, kStatic),
    COVANE_METHOD(Mathf, Sign, kStatic),
    COVANE_METHOD_NAMED("Clamp", static_cast<Float3>(&Mathf::Clamp), kStatic),
    COVANE_METHOD_NAMED("Clamp", static_cast<int32_t (*)(int32_t, int32_t, int32_t)>(&Mathf::Clamp), kStatic),
    COVANE_METHOD_NAMED("Clamp01", static_cast<Float1>(&Mathf::Clamp01), kStatic),
    COVANE_METHOD(Mathf, Lerp, kStatic),
    COVANE_METHOD(Mathf, LerpAngle, kStatic),
    COVANE_METHOD(Mathf, Approximately, kStatic),
    COVANE_METHOD(Mathf, Repeat, kStatic),
    COVANE_METHOD(Mathf, InverseLerp, kStatic),
};
KEMRA_ENGINE_CLASS(Mathf, With(DeclareEngineClass("KemraEngine", "Mathf", "System.Object", kStaticClass,
    kObjectHeaderSize), kMathfFields, kMathfMethods))

constexpr MethodDef kRandomMethods[] = {
    COVANE_METHOD(Random, get_value, kStatic),
    COVANE_METHOD_NAMED("Range", static_cast<Float2>(&Random::Range), kStatic),
    COVANE_METHOD_NAMED("Range", static_cast<Int2>(&Random::Range), kStatic),
    COVANE_METHOD(Random, RandomRangeInt, kStatic),
};
KEMRA_ENGINE_CLASS(Random, WithMethods(DeclareEngineClass("KemraEngine", "Random", "System.Object", kStaticClass,
    kObjectHeaderSize), kRandomMethods))
}
}
