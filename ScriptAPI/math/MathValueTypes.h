#pragma once

#include <cstdint>

// The engine's small script value types, by layout: the fields native code
// reads and writes in place (script fields, internal-call records). Their
// members come with their families; here they are data only.
namespace KemraEngine
{
struct Vector2
{
    float x, y;
    static constexpr const char* kScriptTypeName = "KemraEngine.Vector2";
};
struct Vector3
{
    float x, y, z;
    static constexpr const char* kScriptTypeName = "KemraEngine.Vector3";
};
struct Vector4
{
    float x, y, z, w;
    static constexpr const char* kScriptTypeName = "KemraEngine.Vector4";
};
struct Quaternion
{
    float x, y, z, w;
    static constexpr const char* kScriptTypeName = "KemraEngine.Quaternion";
};
// Column by column: the element of row r, column c is m<r><c>, at r + 4c.
struct Matrix4x4
{
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;
    static constexpr const char* kScriptTypeName = "KemraEngine.Matrix4x4";
};
struct Bounds
{
    Vector3 center;
    Vector3 extents;  // half the size on each axis
    static constexpr const char* kScriptTypeName = "KemraEngine.Bounds";
};
struct Rect
{
    float x, y, width, height;
    static constexpr const char* kScriptTypeName = "KemraEngine.Rect";
};
struct Color
{
    float r, g, b, a;
    static constexpr const char* kScriptTypeName = "KemraEngine.Color";
};
struct alignas(4) Color32
{
    uint8_t r, g, b, a;
    static constexpr const char* kScriptTypeName = "KemraEngine.Color32";
};
struct LayerMask
{
    int32_t mask;  // bit n set: layer n included
    static constexpr const char* kScriptTypeName = "KemraEngine.LayerMask";
};

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Quaternion) == 16,
    "vector layouts");
static_assert(sizeof(Matrix4x4) == 64 && sizeof(Bounds) == 24 && sizeof(Rect) == 16 && sizeof(Color) == 16,
    "matrix, bounds, rectangle and colour layouts");
static_assert(sizeof(Color32) == 4 && sizeof(LayerMask) == 4, "packed colour and layer mask layouts");
}
