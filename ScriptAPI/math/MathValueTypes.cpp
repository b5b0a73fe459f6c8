#include "ScriptAPI/math/MathValueTypes.h"

#include "ScriptAPI/core/EngineAssembly.h"

namespace KemraEngine
{
namespace
{
using namespace covane;

constexpr uint32_t kValueTypeFlags = kTypePublic | kTypeSealed | kTypeSerializable;

template<class T>
constexpr ClassDef DeclareValueType(const char* name)
{
    return DeclareEngineClass("KemraEngine", name, "System.ValueType", kValueTypeFlags, kObjectHeaderSize + sizeof(T));
}

constexpr FieldDef kVector2Fields[] = {COVANE_FIELD(Vector2, x, kFieldPublic), COVANE_FIELD(Vector2, y, kFieldPublic)};
KEMRA_ENGINE_CLASS(Vector2, WithFields(DeclareValueType<Vector2>("Vector2"), kVector2Fields))

constexpr FieldDef kVector3Fields[] = {COVANE_FIELD(Vector3, x, kFieldPublic), COVANE_FIELD(Vector3, y, kFieldPublic),
    COVANE_FIELD(Vector3, z, kFieldPublic)};
KEMRA_ENGINE_CLASS(Vector3, WithFields(DeclareValueType<Vector3>("Vector3"), kVector3Fields))

constexpr FieldDef kVector4Fields[] = {COVANE_FIELD(Vector4, x, kFieldPublic), COVANE_FIELD(Vector4, y, kFieldPublic),
    COVANE_FIELD(Vector4, z, kFieldPublic), COVANE_FIELD(Vector4, w, kFieldPublic)};
KEMRA_ENGINE_CLASS(Vector4, WithFields(DeclareValueType<Vector4>("Vector4"), kVector4Fields))

constexpr FieldDef kQuaternionFields[] = {COVANE_FIELD(Quaternion, x, kFieldPublic),
    COVANE_FIELD(Quaternion, y, kFieldPublic), COVANE_FIELD(Quaternion, z, kFieldPublic),
    COVANE_FIELD(Quaternion, w, kFieldPublic)};
KEMRA_ENGINE_CLASS(Quaternion, WithFields(DeclareValueType<Quaternion>("Quaternion"), kQuaternionFields))

#define MATRIX_COLUMN(c)                                                                                         \
    COVANE_FIELD(Matrix4x4, m0##c, kFieldPublic), COVANE_FIELD(Matrix4x4, m1##c, kFieldPublic),                \
        COVANE_FIELD(Matrix4x4, m2##c, kFieldPublic), COVANE_FIELD(Matrix4x4, m3##c, kFieldPublic)
constexpr FieldDef kMatrix4x4Fields[] = {MATRIX_COLUMN(0), MATRIX_COLUMN(1), MATRIX_COLUMN(2), MATRIX_COLUMN(3)};
#undef MATRIX_COLUMN
KEMRA_ENGINE_CLASS(Matrix4x4, WithFields(DeclareValueType<Matrix4x4>("Matrix4x4"), kMatrix4x4Fields))

constexpr FieldDef kBoundsFields[] = {COVANE_FIELD(Bounds, center, kFieldPrivate),
    COVANE_FIELD(Bounds, extents, kFieldPrivate)};
KEMRA_ENGINE_CLASS(Bounds, WithFields(DeclareValueType<Bounds>("Bounds"), kBoundsFields))

constexpr FieldDef kRectFields[] = {COVANE_FIELD(Rect, x, kFieldPrivate), COVANE_FIELD(Rect, y, kFieldPrivate),
    COVANE_FIELD(Rect, width, kFieldPrivate), COVANE_FIELD(Rect, height, kFieldPrivate)};
KEMRA_ENGINE_CLASS(Rect, WithFields(DeclareValueType<Rect>("Rect"), kRectFields))

constexpr FieldDef kColorFields[] = {COVANE_FIELD(Color, r, kFieldPublic), COVANE_FIELD(Color, g, kFieldPublic),
    COVANE_FIELD(Color, b, kFieldPublic), COVANE_FIELD(Color, a, kFieldPublic)};
KEMRA_ENGINE_CLASS(Color, WithFields(DeclareValueType<Color>("Color"), kColorFields))

constexpr FieldDef kColor32Fields[] = {COVANE_FIELD(Color32, r, kFieldPublic), COVANE_FIELD(Color32, g, kFieldPublic),
    COVANE_FIELD(Color32, b, kFieldPublic), COVANE_FIELD(Color32, a, kFieldPublic)};
KEMRA_ENGINE_CLASS(Color32, WithFields(DeclareValueType<Color32>("Color32"), kColor32Fields))

constexpr FieldDef kLayerMaskFields[] = {COVANE_FIELD(LayerMask, mask, kFieldPrivate)};
KEMRA_ENGINE_CLASS(LayerMask, WithFields(DeclareValueType<LayerMask>("LayerMask"), kLayerMaskFields))
}
}
