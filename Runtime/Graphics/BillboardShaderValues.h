#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class BuiltinShaderParams;
class MeshVertexFormat;
struct ShaderKeywordSet;

// The built-in vectors that turn billboards towards the camera:
// "kemra_BillboardTangent" (the camera's right on the ground plane),
// "kemra_BillboardNormal" and "kemra_BillboardCameraParams" (the camera
// position and its yaw in [0, 2 pi)), plus the keyword
// "BILLBOARD_FACE_CAMERA_POS" that makes billboards face the camera's
// position instead of its plane. The camera sets them before it renders; a
// pass rendered from another view (a light's) saves and restores them.
// Thread safety: main thread.

// The tangent, normal and yaw of billboards seen through `view`. Looking
// straight up or down the tangent is the view's right axis, unnormalised.
void CalculateBillboardVectors(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle);
void SetBillboardShaderProps(ShaderKeywordSet& keywords, BuiltinShaderParams& values, bool faceCameraPosition,
    const Matrix4x4f& view, const Vector3f& cameraPosition);
// The keyword's index (interned on first use).
int GetBillboardFaceCameraKeyword();
// The vertex format of billboard geometry: position, TexCoord0 and a
// four-float TexCoord1; made at start-up, null before.
MeshVertexFormat* GetBillboardVertexFormat();

// The billboard values around a pass that renders from another view.
struct BillboardState
{
    ShaderKeywordSet* keywords = nullptr;
    BuiltinShaderParams* values = nullptr;
    Vector4f savedTangent;
    Vector4f savedNormal;
    Vector4f savedCameraParams;
    bool savedKeyword = false;
    bool modified = false;
};
void BillboardStateSave(BillboardState& state, ShaderKeywordSet& keywords, BuiltinShaderParams& values);
void BillboardStateSetForView(
    BillboardState& state, bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition);
// Puts the saved values back when they were set since the save.
void BillboardStateRestore(BillboardState& state);
