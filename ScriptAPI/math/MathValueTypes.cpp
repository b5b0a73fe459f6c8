/*
 * Implements the script-side vector, quaternion, matrix, colour, rectangle, bounds, ray and plane
 * value types and describes them to the script runtime. Hash codes, Equals and ToString share a
 * few private helpers that work on raw float bits, NaN-tolerant comparison and boxed format
 * arguments. Work done by the engine goes through pairs of functions: the by-value one takes the
 * addresses of its own copies, and the INTERNAL_CALL one casts them to engine types and makes the
 * call. The tables in the second half give the runtime each type's size, fields and static
 * methods, so a change to a listed member needs a matching change there.
 */
#include "ScriptAPI/math/MathValueTypes.h"

#include <bit>
#include <cstddef>
#include <type_traits>

#include "ScriptAPI/core/ScriptHelpers.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "ScriptAPI/math/Mathf.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/core/KemraString.h"

// Internal calls hand these to the engine by address as its own types.
static_assert(sizeof(KemraEngine::Vector3) == sizeof(Vector3f) && offsetof(KemraEngine::Vector3, z) == offsetof(Vector3f, z),
    "Vector3 is laid out as Vector3f");
// The casts to Quaternionf* below depend on this. Besides the size, the offset of w is compared,
// because a type that stored w first would have the same size and still be read wrongly.
static_assert(sizeof(KemraEngine::Quaternion) == sizeof(Quaternionf) &&
        offsetof(KemraEngine::Quaternion, w) == offsetof(Quaternionf, w),
    "Quaternion is laid out as Quaternionf");
// Size is what this compares; the order of the elements has to be kept in step with Matrix4x4f by
// hand when either type changes.
static_assert(sizeof(KemraEngine::Matrix4x4) == sizeof(Matrix4x4f), "Matrix4x4 is laid out as Matrix4x4f");
// A copy constructor or destructor added to one of these types would not run when its bytes are
// copied, so such a change stops the build here.
static_assert(std::is_trivially_copyable_v<KemraEngine::Vector2> && std::is_trivially_copyable_v<KemraEngine::Vector3> &&
        std::is_trivially_copyable_v<KemraEngine::Vector4> && std::is_trivially_copyable_v<KemraEngine::Quaternion> &&
        std::is_trivially_copyable_v<KemraEngine::Matrix4x4>,
    "value types are copied as bytes into script memory");

namespace KemraEngine
{
namespace
{
using namespace covane;

// Gives the float's bit pattern, not its rounded value, so fractions count: 1.0f gives 0x3F800000
// and 0.5f gives 0x3F000000.
int32_t FloatHash(float f)
{
    return std::bit_cast<int32_t>(f);
}

// Left shifts as 32-bit unsigned (the bits shifted out are lost); right
// shifts arithmetic.
int32_t ShiftLeft(int32_t h, int bits)
{
    // The sign bit and the bit below it fall off in a shift by 2: 1.0f (0x3F800000) and -1.0f
    // (0xBF800000) both become 0xFE000000. The callers accept such collisions, since Equals
    // decides.
    return static_cast<int32_t>(static_cast<uint32_t>(h) << bits);
}

// Comparison used by the Equals methods. Plain == is false for NaN against NaN, so without the
// first test a value holding a NaN would not equal its own boxed copy. There is no tolerance: two
// floats that differ in the last bit are unequal.
bool ComponentEquals(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Boxes each float as System.Single into an object array, so that values[i] fills placeholder {i}.
// The count must cover the highest placeholder in the format; a format ending in {3:F1} needs 4.
String* FormatFloats(const char* format, const float* values, size_t count)
{
    // Both classes are looked up on the first call and kept for later ones.
    static Class* objectClass = ClassFromFullName("System.Object");
    static Class* singleClass = ClassFromFullName("System.Single");
    Array* args = ArrayNew(objectClass, static_cast<int64_t>(count));
    // BoxValue is given the address of the float, which is why callers gather their members in a
    // local array first.
    for (size_t i = 0; i < count; ++i)
        ArraySetObject(args, i, BoxValue(singleClass, &values[i]));
    return KemraString::Format(StringNew(format), args);
}

// The texts go in as strings: the value types' ToString is C++ code, not a
// method the formatter could call on a boxed value.
String* FormatTexts(const char* format, String* first, String* second)
{
    // Just the object class is needed here, because the two arguments are already script objects
    // and go into the array without boxing.
    static Class* objectClass = ClassFromFullName("System.Object");
    Array* args = ArrayNew(objectClass, 2);
    ArraySetObject(args, 0, first);
    ArraySetObject(args, 1, second);
    return KemraString::Format(StringNew(format), args);
}
}

// The shift makes the order of the components matter, so (1, 0) and (0, 1) hash differently. For
// (1, 1) the result is 0x3F800000 ^ 0xFE000000 = 0xC1800000.
int32_t Vector2::GetHashCode() const
{
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2);
}

bool Vector2::Equals(covane::Object* other) const
{
    // A null result means there is no Vector2 to compare with, and the answer is then false rather
    // than an exception.
    const Vector2* v = UnboxExactly<Vector2>(other);
    return v != nullptr && ComponentEquals(x, v->x) && ComponentEquals(y, v->y);
}

String* Vector2::ToString() const
{
    const float values[] = {x, y};
    // One decimal is shown, so this text is for reading and not for restoring the value: 0.04
    // appears as 0.0.
    return FormatFloats("({0:F1}, {1:F1})", values, 2);
}

int32_t Vector3::GetHashCode() const
{
    // The right shift works on a signed integer and copies the sign bit down: z = -1 (0xBF800000)
    // contributes 0xEFE00000, while z = 1 contributes 0x0FE00000. An unsigned shift would change
    // the hash of vectors with negative z. For (1, 1, 1) the whole result is 0xCE600000.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2);
}

// Compares bit-for-bit equal, NaN and signed-zero components as equal, through ComponentEquals; a
// failed unboxing gives false. Bounds::Equals calls this with vectors it boxes itself.
bool Vector3::Equals(covane::Object* other) const
{
    const Vector3* v = UnboxExactly<Vector3>(other);
    return v != nullptr && ComponentEquals(x, v->x) && ComponentEquals(y, v->y) && ComponentEquals(z, v->z);
}

String* Vector3::ToString() const
{
    const float values[] = {x, y, z};
    return FormatFloats("({0:F1}, {1:F1}, {2:F1})", values, 3);
}

int32_t Vector4::GetHashCode() const
{
    // Each component gets its own shift, none for x, so that swapping two of them normally changes
    // the code. With all four at 1 the terms are 0x3F800000, 0xFE000000, 0x0FE00000 and
    // 0x1FC00000, and the result is 0xD1A00000.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

// The comparison without the boxing, split from Equals so that Matrix4x4::Equals can use it on
// columns without allocating an object for each.
bool Vector4::EqualsValue(Vector4 other) const
{
    return ComponentEquals(x, other.x) && ComponentEquals(y, other.y) && ComponentEquals(z, other.z) &&
        ComponentEquals(w, other.w);
}

bool Vector4::Equals(covane::Object* other) const
{
    const Vector4* v = UnboxExactly<Vector4>(other);
    return v != nullptr && EqualsValue(*v);
}

String* Vector4::ToString() const
{
    const float values[] = {x, y, z, w};
    return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", values, 4);
}

int32_t Color::GetHashCode() const
{
    // Goes through Vector4 with r, g, b, a in the places of x, y, z, w, so a change to Vector4's
    // hash changes the colour's too.
    return Vector4(r, g, b, a).GetHashCode();
}

bool Color::Equals(covane::Object* other) const
{
    const Color* c = UnboxExactly<Color>(other);
    return c != nullptr && ComponentEquals(r, c->r) && ComponentEquals(g, c->g) && ComponentEquals(b, c->b) &&
        ComponentEquals(a, c->a);
}

String* Color::ToString() const
{
    const float values[] = {r, g, b, a};
    // Three decimals instead of the vectors' one: a component of 0.25 reads 0.250 here, where F1
    // would lose its second digit.
    return FormatFloats("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", values, 4);
}

// Builds its own argument array because FormatFloats boxes System.Single. The channels are boxed
// as System.Byte and the placeholders carry no precision, so 255 reads 255.
String* Color32::ToString() const
{
    static Class* objectClass = ClassFromFullName("System.Object");
    static Class* byteClass = ClassFromFullName("System.Byte");
    Array* args = ArrayNew(objectClass, 4);
    const uint8_t values[] = {r, g, b, a};
    for (size_t i = 0; i < 4; ++i)
        ArraySetObject(args, i, BoxValue(byteClass, &values[i]));
    return KemraString::Format(StringNew("RGBA({0}, {1}, {2}, {3})"), args);
}

int32_t Rect::GetHashCode() const
{
    // The order of mixing is x, width, y, height, not the order in which the fields are declared
    // to the runtime. Width takes the left shift and y the right shift by 2; swapping them would
    // change the codes of existing rectangles.
    return FloatHash(x) ^ ShiftLeft(FloatHash(width), 2) ^ (FloatHash(y) >> 2) ^ (FloatHash(height) >> 1);
}

bool Rect::Equals(covane::Object* other) const
{
    const Rect* o = UnboxExactly<Rect>(other);
    return o != nullptr && ComponentEquals(x, o->x) && ComponentEquals(y, o->y) && ComponentEquals(width, o->width) &&
        ComponentEquals(height, o->height);
}

String* Rect::ToString() const
{
    const float values[] = {x, y, width, height};
    return FormatFloats("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", values, 4);
}

int32_t Bounds::GetHashCode() const
{
    // Combines two finished vector hashes in the way Vector2 combines two floats: the extents'
    // code is shifted by 2 so that exchanging center and extents normally gives another result.
    return center.GetHashCode() ^ ShiftLeft(extents.GetHashCode(), 2);
}

bool Bounds::Equals(covane::Object* other) const
{
    static Class* vectorClass = ClassFromFullName(Vector3::kScriptTypeName);
    const Bounds* o = UnboxExactly<Bounds>(other);
    // Vector3::Equals takes an object, so the other side's vectors are boxed first. The && chain
    // boxes center only after a successful unboxing, and extents only when the centers match.
    return o != nullptr && center.Equals(BoxValue(vectorClass, &o->center)) &&
        extents.Equals(BoxValue(vectorClass, &o->extents));
}

String* Bounds::ToString() const
{
    // Each vector is turned into text by Vector3::ToString, so both show one decimal, as in
    // "Center: (0.0, 0.0, 0.0), Extents: (1.0, 1.0, 1.0)".
    return FormatTexts("Center: {0}, Extents: {1}", center.ToString(), extents.ToString());
}

float Bounds::Internal_SqrDistance(Bounds bounds, Vector3 point)
{
    // The parameters are this function's own copies, so their addresses stay valid for the whole
    // call and the caller's values cannot be changed through them.
    return INTERNAL_CALL_Internal_SqrDistance(&bounds, &point);
}

// The string identifies the engine function by its script signature, and the C++ type beside it
// must list the same arguments in the same order. The cast relies on Bounds being laid out as
// AABB, so the two must change together.
float Bounds::INTERNAL_CALL_Internal_SqrDistance(Bounds* bounds, Vector3* point)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(KemraEngine.Bounds&,KemraEngine.Vector3&)",
        float(AABB*, Vector3f*))(
        reinterpret_cast<AABB*>(bounds), reinterpret_cast<Vector3f*>(point));
}

String* Ray::ToString() const
{
    return FormatTexts("Origin: {0}, Dir: {1}", origin.ToString(), direction.ToString());
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    return INTERNAL_CALL_AngleAxis(angle, &axis);
}

Quaternion Quaternion::INTERNAL_CALL_AngleAxis(float angle, Vector3* axis)
{
    // The engine returns the quaternion through a final out argument instead of a return value.
    // The local gives it somewhere to write and is set to zeros first, so no uninitialised floats
    // can be returned. The other INTERNAL_CALL functions below with a struct result work the same
    // way.
    Quaternion result{0.0f, 0.0f, 0.0f, 0.0f};
    KEMRA_INTERNAL_CALL("KemraEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,KemraEngine.Vector3&,"
                 "KemraEngine.Quaternion&)", void(float, Vector3f*, Quaternionf*))(
        angle, reinterpret_cast<Vector3f*>(axis), reinterpret_cast<Quaternionf*>(&result));
    return result;
}

Quaternion Quaternion::LookRotation(Vector3 forward)
{
    // This form takes no up direction and supplies Vector3::get_up(). It is stored in a local
    // because the engine wants an address.
    Vector3 up = Vector3::get_up();
    return INTERNAL_CALL_LookRotation(&forward, &up);
}

Quaternion Quaternion::INTERNAL_CALL_LookRotation(Vector3* forward, Vector3* up)
{
    Quaternion result{0.0f, 0.0f, 0.0f, 0.0f};
    KEMRA_INTERNAL_CALL("KemraEngine.Quaternion::INTERNAL_CALL_LookRotation(KemraEngine.Vector3&,KemraEngine.Vector3&,"
                 "KemraEngine.Quaternion&)",
        void(Vector3f*, Vector3f*, Quaternionf*))(reinterpret_cast<Vector3f*>(forward), reinterpret_cast<Vector3f*>(up),
        reinterpret_cast<Quaternionf*>(&result));
    return result;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    // The factor t is passed on as given; it is not limited to the range 0 to 1 on this side.
    return INTERNAL_CALL_Slerp(&a, &b, t);
}

Quaternion Quaternion::INTERNAL_CALL_Slerp(Quaternion* a, Quaternion* b, float t)
{
    Quaternion result{0.0f, 0.0f, 0.0f, 0.0f};
    KEMRA_INTERNAL_CALL("KemraEngine.Quaternion::INTERNAL_CALL_Slerp(KemraEngine.Quaternion&,KemraEngine.Quaternion&,"
                 "System.Single,KemraEngine.Quaternion&)",
        void(Quaternionf*, Quaternionf*, float, Quaternionf*))(reinterpret_cast<Quaternionf*>(a),
        reinterpret_cast<Quaternionf*>(b), t, reinterpret_cast<Quaternionf*>(&result));
    return result;
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    return INTERNAL_CALL_Inverse(&rotation);
}

Quaternion Quaternion::INTERNAL_CALL_Inverse(Quaternion* rotation)
{
    Quaternion result{0.0f, 0.0f, 0.0f, 0.0f};
    // Input and output have the same type here, so the compiler would not notice if they were
    // exchanged: the rotation comes first, the result second.
    KEMRA_INTERNAL_CALL("KemraEngine.Quaternion::INTERNAL_CALL_Inverse(KemraEngine.Quaternion&,KemraEngine.Quaternion&)",
        void(Quaternionf*, Quaternionf*))(
        reinterpret_cast<Quaternionf*>(rotation), reinterpret_cast<Quaternionf*>(&result));
    return result;
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
{
    return INTERNAL_CALL_Internal_ToEulerRad(&rotation);
}

Vector3 Quaternion::INTERNAL_CALL_Internal_ToEulerRad(Quaternion* rotation)
{
    Vector3 result{0.0f, 0.0f, 0.0f};
    // The argument types are the reverse of the FromEuler call below: a quaternion goes in and a
    // vector comes out.
    KEMRA_INTERNAL_CALL("KemraEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(KemraEngine.Quaternion&,"
                 "KemraEngine.Vector3&)",
        void(Quaternionf*, Vector3f*))(reinterpret_cast<Quaternionf*>(rotation), reinterpret_cast<Vector3f*>(&result));
    return result;
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    return INTERNAL_CALL_Internal_FromEulerRad(&euler);
}

Quaternion Quaternion::INTERNAL_CALL_Internal_FromEulerRad(Vector3* euler)
{
    Quaternion result{0.0f, 0.0f, 0.0f, 0.0f};
    KEMRA_INTERNAL_CALL("KemraEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(KemraEngine.Vector3&,"
                 "KemraEngine.Quaternion&)",
        void(Vector3f*, Quaternionf*))(reinterpret_cast<Vector3f*>(euler), reinterpret_cast<Quaternionf*>(&result));
    return result;
}

String* Quaternion::ToString() const
{
    const float values[] = {x, y, z, w};
    return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", values, 4);
}

int32_t Quaternion::GetHashCode() const
{
    // Same shifts as Vector4::GetHashCode, so a quaternion and a Vector4 with the same four floats
    // get the same code.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

// Compares components, not rotations: q and -q describe the same rotation but are unequal here.
bool Quaternion::Equals(covane::Object* other) const
{
    const Quaternion* q = UnboxExactly<Quaternion>(other);
    return q != nullptr && ComponentEquals(x, q->x) && ComponentEquals(y, q->y) && ComponentEquals(z, q->z) &&
        ComponentEquals(w, q->w);
}

void Matrix4x4::CheckIndex(int32_t index)
{
    // The cast lets one test cover both ends of the range 0 to 15: -1 becomes 4294967295 and is
    // rejected like 16.
    if (static_cast<uint32_t>(index) > 15u)
        RaiseIndexOutOfRangeException("Invalid matrix index!");
}

int32_t Matrix4x4::GetHashCode() const
{
    // Applies the Vector4 scheme one level up, with the four column hashes in the places of x, y,
    // z and w. Hashing by rows would give other codes for the same matrix.
    return GetColumn(0).GetHashCode() ^ ShiftLeft(GetColumn(1).GetHashCode(), 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
        (GetColumn(3).GetHashCode() >> 1);
}

// Column by column as the boxed comparison does, without the boxing.
bool Matrix4x4::Equals(covane::Object* other) const
{
    // Must be tested before the loop, which reads the other matrix through this pointer.
    const Matrix4x4* m = UnboxExactly<Matrix4x4>(other);
    if (m == nullptr)
        return false;
    // Stops at the first column that differs. NaN elements in the same place count as equal, as
    // Vector4::EqualsValue compares them.
    for (int32_t k = 0; k < 4; ++k)
    {
        if (!GetColumn(k).EqualsValue(m->GetColumn(k)))
            return false;
    }
    return true;
}

Matrix4x4 Matrix4x4::Inverse(Matrix4x4 m)
{
    return INTERNAL_CALL_Inverse(&m);
}

Matrix4x4 Matrix4x4::INTERNAL_CALL_Inverse(Matrix4x4* m)
{
    // Starts from an empty matrix that the engine fills through the second argument.
    Matrix4x4 result{};
    KEMRA_INTERNAL_CALL("KemraEngine.Matrix4x4::INTERNAL_CALL_Inverse(KemraEngine.Matrix4x4&,KemraEngine.Matrix4x4&)",
        void(Matrix4x4f*, Matrix4x4f*))(
        reinterpret_cast<Matrix4x4f*>(m), reinterpret_cast<Matrix4x4f*>(&result));
    return result;
}

Matrix4x4 Matrix4x4::get_identity()
{
    // The braces supply the zeros off the diagonal, so just the four diagonal elements need to be
    // set.
    Matrix4x4 m{};
    m.m00 = 1.0f;
    m.m11 = 1.0f;
    m.m22 = 1.0f;
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s)
{
    return INTERNAL_CALL_TRS(&pos, &q, &s);
}

Matrix4x4 Matrix4x4::INTERNAL_CALL_TRS(Vector3* pos, Quaternion* q, Vector3* s)
{
    Matrix4x4 result{};
    // Position, rotation and scale are passed in this order. Position and scale have the same
    // type, so exchanging them would compile and give a wrong matrix.
    KEMRA_INTERNAL_CALL("KemraEngine.Matrix4x4::INTERNAL_CALL_TRS(KemraEngine.Vector3&,KemraEngine.Quaternion&,"
                 "KemraEngine.Vector3&,KemraEngine.Matrix4x4&)",
        void(Vector3f*, Quaternionf*, Vector3f*, Matrix4x4f*))(reinterpret_cast<Vector3f*>(pos),
        reinterpret_cast<Quaternionf*>(q), reinterpret_cast<Vector3f*>(s), reinterpret_cast<Matrix4x4f*>(&result));
    return result;
}

String* Matrix4x4::ToString() const
{
    float values[16];
    for (int32_t r = 0; r < 4; ++r)
    {
        // The text reads row by row although the fields are declared by column, so the elements
        // are fetched by row and column and renumbered: row 1, column 2 goes to index 6, the third
        // entry of the second line.
        for (int32_t c = 0; c < 4; ++c)
            values[r * 4 + c] = get_Item(r, c);
    }
    // Tabs separate the columns and each row ends in a newline, the last one included.
    return FormatFloats("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                        "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
        values, 16);
}

// Element (r, c) is row r of lhs times column c of rhs, so with column vectors rhs is applied
// first. The order of the operands matters, as matrix products do not commute.
Matrix4x4 Matrix4x4::op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
{
    Matrix4x4 result{};
    for (int32_t r = 0; r < 4; ++r)
    {
        for (int32_t c = 0; c < 4; ++c)
        {
            // The parentheses fix the order of the additions. Float addition is not associative,
            // so another grouping could change the last bits of the result.
            float value = ((lhs.get_Item(r, 0) * rhs.get_Item(0, c) + lhs.get_Item(r, 1) * rhs.get_Item(1, c)) +
                              lhs.get_Item(r, 2) * rhs.get_Item(2, c)) +
                lhs.get_Item(r, 3) * rhs.get_Item(3, c);
            result.set_Item(r, c, value);
        }
    }
    return result;
}

namespace
{

// Shared by the value types declared below: each is public, sealed and serializable.
constexpr uint32_t kValueTypeFlags = kTypePublic | kTypeSealed | kTypeSerializable;

// Builds the part of a class description common to these types; the With and WithFields calls
// below add the tables. The size is that of a boxed instance, header included, so a Vector3 adds
// 12 bytes to kObjectHeaderSize.
template<class T>
constexpr ClassDef DeclareValueType(const char* name)
{
    return DeclareEngineClass("KemraEngine", name, "System.ValueType", kValueTypeFlags, kObjectHeaderSize + sizeof(T));
}

// The static members as method rows; the instance members are C++ const
// members, called directly by script code and not through invoke.
constexpr uint32_t kStatic = kMethodPublic;
#define STATIC_ROW(Type, member) COVANE_METHOD(Type, member, kStatic)
// Taking the address of an overloaded member is ambiguous, so the cast to an exact signature picks
// one. A plain function pointer type also leaves out non-static members of the same name.
#define OVERLOAD_ROW(name, Type, signature, member) \
    COVANE_METHOD_NAMED(name, static_cast<signature>(&Type::member), kStatic)

// Both op_Multiply rows have the same name and are told apart by their signatures, vector times
// float and float times vector. The op_Implicit rows cover the two directions between Vector2 and
// Vector3.
constexpr MethodDef kVector2Methods[] = {
    STATIC_ROW(Vector2, Lerp),
    STATIC_ROW(Vector2, Scale),
    STATIC_ROW(Vector2, Dot),
    STATIC_ROW(Vector2, Angle),
    STATIC_ROW(Vector2, Distance),
    OVERLOAD_ROW("SqrMagnitude", Vector2, float (*)(Vector2), SqrMagnitude),
    STATIC_ROW(Vector2, get_zero),
    STATIC_ROW(Vector2, get_one),
    STATIC_ROW(Vector2, op_Addition),
    STATIC_ROW(Vector2, op_Subtraction),
    STATIC_ROW(Vector2, op_UnaryNegation),
    OVERLOAD_ROW("op_Multiply", Vector2, Vector2 (*)(Vector2, float), op_Multiply),
    OVERLOAD_ROW("op_Multiply", Vector2, Vector2 (*)(float, Vector2), op_Multiply),
    STATIC_ROW(Vector2, op_Division),
    STATIC_ROW(Vector2, op_Equality),
    STATIC_ROW(Vector2, op_Inequality),
    OVERLOAD_ROW("op_Implicit", Vector2, Vector2 (*)(Vector3), op_Implicit),
    OVERLOAD_ROW("op_Implicit", Vector2, Vector3 (*)(Vector2), op_Implicit),
};

// Scale and Normalize name their signatures because the member names are overloaded; these rows
// select the static forms that return a new vector.
constexpr MethodDef kVector3Methods[] = {
    STATIC_ROW(Vector3, Lerp),
    OVERLOAD_ROW("Scale", Vector3, Vector3 (*)(Vector3, Vector3), Scale),
    STATIC_ROW(Vector3, Cross),
    OVERLOAD_ROW("Normalize", Vector3, Vector3 (*)(Vector3), Normalize),
    STATIC_ROW(Vector3, Dot),
    STATIC_ROW(Vector3, Angle),
    STATIC_ROW(Vector3, Distance),
    STATIC_ROW(Vector3, Magnitude),
    STATIC_ROW(Vector3, SqrMagnitude),
    STATIC_ROW(Vector3, Min),
    STATIC_ROW(Vector3, Max),
    STATIC_ROW(Vector3, get_zero),
    STATIC_ROW(Vector3, get_one),
    STATIC_ROW(Vector3, get_forward),
    STATIC_ROW(Vector3, get_back),
    STATIC_ROW(Vector3, get_up),
    STATIC_ROW(Vector3, get_down),
    STATIC_ROW(Vector3, get_left),
    STATIC_ROW(Vector3, get_right),
    STATIC_ROW(Vector3, op_Addition),
    STATIC_ROW(Vector3, op_Subtraction),
    STATIC_ROW(Vector3, op_UnaryNegation),
    OVERLOAD_ROW("op_Multiply", Vector3, Vector3 (*)(Vector3, float), op_Multiply),
    OVERLOAD_ROW("op_Multiply", Vector3, Vector3 (*)(float, Vector3), op_Multiply),
    STATIC_ROW(Vector3, op_Division),
    STATIC_ROW(Vector3, op_Equality),
    STATIC_ROW(Vector3, op_Inequality),
};

constexpr MethodDef kVector4Methods[] = {
    STATIC_ROW(Vector4, Dot),
    STATIC_ROW(Vector4, SqrMagnitude),
    STATIC_ROW(Vector4, get_zero),
    STATIC_ROW(Vector4, op_Subtraction),
    STATIC_ROW(Vector4, op_Multiply),
    STATIC_ROW(Vector4, op_Equality),
    STATIC_ROW(Vector4, op_Inequality),
    OVERLOAD_ROW("op_Implicit", Vector4, Vector4 (*)(Vector3), op_Implicit),
    OVERLOAD_ROW("op_Implicit", Vector4, Vector4 (*)(Vector2), op_Implicit),
};

// The by-value functions and their INTERNAL_CALL partners each have a row. The op_Multiply rows
// differ in the right operand and the return type: a quaternion gives a quaternion, a Vector3
// gives a Vector3.
constexpr MethodDef kQuaternionMethods[] = {
    STATIC_ROW(Quaternion, get_identity),
    STATIC_ROW(Quaternion, Dot),
    STATIC_ROW(Quaternion, AngleAxis),
    STATIC_ROW(Quaternion, INTERNAL_CALL_AngleAxis),
    STATIC_ROW(Quaternion, LookRotation),
    STATIC_ROW(Quaternion, INTERNAL_CALL_LookRotation),
    STATIC_ROW(Quaternion, Slerp),
    STATIC_ROW(Quaternion, INTERNAL_CALL_Slerp),
    STATIC_ROW(Quaternion, Inverse),
    STATIC_ROW(Quaternion, INTERNAL_CALL_Inverse),
    OVERLOAD_ROW("Euler", Quaternion, Quaternion (*)(float, float, float), Euler),
    OVERLOAD_ROW("Euler", Quaternion, Quaternion (*)(Vector3), Euler),
    STATIC_ROW(Quaternion, Internal_ToEulerRad),
    STATIC_ROW(Quaternion, INTERNAL_CALL_Internal_ToEulerRad),
    STATIC_ROW(Quaternion, Internal_FromEulerRad),
    STATIC_ROW(Quaternion, INTERNAL_CALL_Internal_FromEulerRad),
    OVERLOAD_ROW("op_Multiply", Quaternion, Quaternion (*)(Quaternion, Quaternion), op_Multiply),
    OVERLOAD_ROW("op_Multiply", Quaternion, Vector3 (*)(Quaternion, Vector3), op_Multiply),
    STATIC_ROW(Quaternion, op_Equality),
    STATIC_ROW(Quaternion, op_Inequality),
};

constexpr MethodDef kMatrix4x4Methods[] = {
    STATIC_ROW(Matrix4x4, Inverse),
    STATIC_ROW(Matrix4x4, INTERNAL_CALL_Inverse),
    STATIC_ROW(Matrix4x4, get_identity),
    STATIC_ROW(Matrix4x4, TRS),
    STATIC_ROW(Matrix4x4, INTERNAL_CALL_TRS),
    STATIC_ROW(Matrix4x4, op_Multiply),
};
#undef STATIC_ROW
#undef OVERLOAD_ROW

// Each row names a C++ member, so renaming a member breaks the build here instead of leaving the
// description out of date.
constexpr FieldDef kVector2Fields[] = {COVANE_FIELD(Vector2, x, kFieldPublic), COVANE_FIELD(Vector2, y, kFieldPublic)};
KEMRA_ENGINE_CLASS(Vector2, With(DeclareValueType<Vector2>("Vector2"), kVector2Fields, kVector2Methods))

constexpr FieldDef kVector3Fields[] = {COVANE_FIELD(Vector3, x, kFieldPublic), COVANE_FIELD(Vector3, y, kFieldPublic),
    COVANE_FIELD(Vector3, z, kFieldPublic)};
KEMRA_ENGINE_CLASS(Vector3, With(DeclareValueType<Vector3>("Vector3"), kVector3Fields, kVector3Methods))

constexpr FieldDef kVector4Fields[] = {COVANE_FIELD(Vector4, x, kFieldPublic), COVANE_FIELD(Vector4, y, kFieldPublic),
    COVANE_FIELD(Vector4, z, kFieldPublic), COVANE_FIELD(Vector4, w, kFieldPublic)};
KEMRA_ENGINE_CLASS(Vector4, With(DeclareValueType<Vector4>("Vector4"), kVector4Fields, kVector4Methods))

constexpr FieldDef kQuaternionFields[] = {COVANE_FIELD(Quaternion, x, kFieldPublic),
    COVANE_FIELD(Quaternion, y, kFieldPublic), COVANE_FIELD(Quaternion, z, kFieldPublic),
    COVANE_FIELD(Quaternion, w, kFieldPublic)};
KEMRA_ENGINE_CLASS(Quaternion, With(DeclareValueType<Quaternion>("Quaternion"), kQuaternionFields, kQuaternionMethods))

#define MATRIX_COLUMN(c)                                                                                         \
    COVANE_FIELD(Matrix4x4, m0##c, kFieldPublic), COVANE_FIELD(Matrix4x4, m1##c, kFieldPublic),                \
        COVANE_FIELD(Matrix4x4, m2##c, kFieldPublic), COVANE_FIELD(Matrix4x4, m3##c, kFieldPublic)
constexpr FieldDef kMatrix4x4Fields[] = {MATRIX_COLUMN(0), MATRIX_COLUMN(1), MATRIX_COLUMN(2), MATRIX_COLUMN(3)};
#undef MATRIX_COLUMN
// The macro pastes the column number into the names, so the fields are listed column by column:
// m00, m10, m20, m30, then m01 and so on.
KEMRA_ENGINE_CLASS(Matrix4x4, With(DeclareValueType<Matrix4x4>("Matrix4x4"), kMatrix4x4Fields, kMatrix4x4Methods))

constexpr FieldDef kBoundsFields[] = {COVANE_FIELD(Bounds, center, kFieldPrivate),
    COVANE_FIELD(Bounds, extents, kFieldPrivate)};
// Both rows are private, as are the fields above: the runtime knows them, but they are not offered
// as public members.
constexpr MethodDef kBoundsMethods[] = {
    COVANE_METHOD(Bounds, Internal_SqrDistance, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Bounds, INTERNAL_CALL_Internal_SqrDistance, kMethodPrivate | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Bounds, With(DeclareValueType<Bounds>("Bounds"), kBoundsFields, kBoundsMethods))

constexpr FieldDef kRectFields[] = {COVANE_FIELD(Rect, x, kFieldPrivate), COVANE_FIELD(Rect, y, kFieldPrivate),
    COVANE_FIELD(Rect, width, kFieldPrivate), COVANE_FIELD(Rect, height, kFieldPrivate)};
constexpr MethodDef kRectMethods[] = {
    COVANE_METHOD(Rect, MinMaxRect, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Rect, op_Equality, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Rect, op_Inequality, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Rect, With(DeclareValueType<Rect>("Rect"), kRectFields, kRectMethods))

constexpr FieldDef kRayFields[] = {COVANE_FIELD(Ray, origin, kFieldPublic), COVANE_FIELD(Ray, direction, kFieldPublic)};
// Fields alone are described, without method rows; Ray::ToString is an instance member that C++
// calls directly.
KEMRA_ENGINE_CLASS(Ray, WithFields(DeclareValueType<Ray>("Ray"), kRayFields))

constexpr FieldDef kPlaneFields[] = {COVANE_FIELD(Plane, normal, kFieldPrivate),
    COVANE_FIELD(Plane, distance, kFieldPrivate)};
KEMRA_ENGINE_CLASS(Plane, WithFields(DeclareValueType<Plane>("Plane"), kPlaneFields))

constexpr FieldDef kColorFields[] = {COVANE_FIELD(Color, r, kFieldPublic), COVANE_FIELD(Color, g, kFieldPublic),
    COVANE_FIELD(Color, b, kFieldPublic), COVANE_FIELD(Color, a, kFieldPublic)};
// The product of two colours is op_MultiplyColors in C++ but is listed as op_Multiply, next to the
// row for the other product. The separate C++ name makes a cast to pick the overload unnecessary.
constexpr MethodDef kColorMethods[] = {
    COVANE_METHOD(Color, get_red, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_green, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_blue, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_white, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_black, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_yellow, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_cyan, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_magenta, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_clear, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_grey, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, get_gray, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, Lerp, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, op_Addition, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, op_Subtraction, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, op_Multiply, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("op_Multiply", &Color::op_MultiplyColors, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, op_Equality, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, op_Inequality, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Color, op_Implicit, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Color, With(DeclareValueType<Color>("Color"), kColorFields, kColorMethods))

constexpr FieldDef kColor32Fields[] = {COVANE_FIELD(Color32, r, kFieldPublic), COVANE_FIELD(Color32, g, kFieldPublic),
    COVANE_FIELD(Color32, b, kFieldPublic), COVANE_FIELD(Color32, a, kFieldPublic)};
constexpr MethodDef kColor32Methods[] = {
    COVANE_METHOD(Color32, op_Implicit, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Color32, With(DeclareValueType<Color32>("Color32"), kColor32Fields, kColor32Methods))

constexpr FieldDef kLayerMaskFields[] = {COVANE_FIELD(LayerMask, mask, kFieldPrivate)};
// Two conversions share the script name op_Implicit. The one from an integer is called FromInt in
// C++, so each address is unambiguous.
constexpr MethodDef kLayerMaskMethods[] = {
    COVANE_METHOD(LayerMask, op_Implicit, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("op_Implicit", &LayerMask::FromInt, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(LayerMask, With(DeclareValueType<LayerMask>("LayerMask"), kLayerMaskFields, kLayerMaskMethods))

constexpr FieldDef kKeyframeFields[] = {
    COVANE_FIELD(Keyframe, time, kFieldPrivate),
    COVANE_FIELD(Keyframe, value, kFieldPrivate),
    COVANE_FIELD(Keyframe, inTangent, kFieldPrivate),
    COVANE_FIELD(Keyframe, outTangent, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(Keyframe, WithFields(DeclareValueType<Keyframe>("Keyframe"), kKeyframeFields))
}

// Finds where the ray meets the plane, whose points p satisfy Dot(p, normal) + distance = 0. The
// result is in multiples of ray.direction, so it is a length only if that vector has length 1.
// enter must not be null, as both paths write it.
bool Plane::Raycast(Ray ray, float* enter) const
{
    const float along = Vector3::Dot(ray.direction, normal);
    const float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
    // A ray parallel to the plane has along near 0 and no single meeting point. Leaving here also
    // avoids dividing by a value that is almost zero.
    if (Mathf::Approximately(along, 0.0f))
    {
        *enter = 0.0f;
        return false;
    }
    *enter = toPlane / along;
    // With normal (0, 1, 0), distance 0, origin (0, 5, 0) and direction (0, -1, 0), along is -1
    // and toPlane is -5, so enter is 5 and the result true. Pointing up instead gives -5 and
    // false, with the negative value left in enter. A ray starting on the plane gives 0 and false.
    return *enter > 0.0f;
}
}
