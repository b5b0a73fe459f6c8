/*
 * Works out the ground-plane axes and yaw that turn billboards towards a view, and writes them
 * with the face-camera keyword into the shader state. A start-up hook interns the property names
 * and obtains the billboard vertex format; the shutdown hook drops that record. For a pass from
 * another view the calls go in the order save, set for view, restore, with BillboardState carrying
 * the old values between them.
 */
#include "Runtime/Graphics/BillboardShaderValues.h"

#include <cmath>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const char* const kFaceCameraKeyword = "BILLBOARD_FACE_CAMERA_POS";
constexpr float kTwoPi = 6.2831855f;

// What the billboard code keeps from start-up to shutdown.
struct BillboardRegistrations
{
    MeshVertexFormat* vertexFormat = nullptr;
};
BillboardRegistrations* s_Registrations = nullptr;

// Names the billboard shaders read; interned at start-up (their text must
// live for the whole run).
const char* const kBillboardPropertyNames[] = {"kemra_BillboardTangent", "kemra_BillboardNormal",
    "kemra_BillboardCameraParams", "kemra_BillboardInfo", "kemra_BillboardSize", "kemra_BillboardImageTexCoords0",
    "kemra_BillboardImageTexCoords1", "kemra_BillboardImageTexCoords2", "kemra_BillboardImageTexCoords3",
    "kemra_BillboardImageTexCoords4", "kemra_BillboardImageTexCoords5", "kemra_BillboardImageTexCoords6",
    "kemra_BillboardImageTexCoords7", "kemra_BillboardImageTexCoords8", "kemra_BillboardImageTexCoords9",
    "kemra_BillboardImageTexCoords10", "kemra_BillboardImageTexCoords11", "kemra_BillboardImageTexCoords12",
    "kemra_BillboardImageTexCoords13", "kemra_BillboardImageTexCoords14", "kemra_BillboardImageTexCoords15"};

constexpr int kBillboardPropertyCount = int(sizeof(kBillboardPropertyNames) / sizeof(kBillboardPropertyNames[0]));
// Kept for the run: a name interned before the table exists is filled in later.
FastPropertyName s_BillboardPropertyNames[kBillboardPropertyCount];

void RegisterBillboardValues(void*)
{
    for (int i = 0; i < kBillboardPropertyCount; ++i)
        s_BillboardPropertyNames[i].Init(kBillboardPropertyNames[i]);
    s_Registrations = KEMRA_NEW(BillboardRegistrations, kMemTerrain)();
    VertexChannelFormats formats = VertexChannelFormats::Default;
    // TexCoord1 is widened to four floats before the layout is built; the other channels in the
    // mask keep their default formats.
    formats.channels[kShaderChannelTexCoord1] = {kChannelFormatFloat, 4};
    VertexChannelsLayout layout;
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);
    BuildChannelLayoutFromMask(channels, formats, layout);
    s_Registrations->vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
}

void ReleaseBillboardValues(void*)
{
    // Deletes the record but not the vertex format, which came from the format manager. The
    // pointer is nulled so that GetBillboardVertexFormat answers null again after shutdown.
    KEMRA_DELETE(s_Registrations, kMemTerrain);
    s_Registrations = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_BillboardRecord(&RegisterBillboardValues, &ReleaseBillboardValues, 0);
} // namespace

int GetBillboardFaceCameraKeyword()
{
    return ShaderKeyword::Create(kFaceCameraKeyword);
}

MeshVertexFormat* GetBillboardVertexFormat()
{
    return s_Registrations != nullptr ? s_Registrations->vertexFormat : nullptr;
}

void CalculateBillboardVectors(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle)
{
    // After the transpose, elements 0-2 and 8-10 hold elements 0, 4, 8 and 2, 6, 10 of the view,
    // which are the camera's axes in world space.
    Matrix4x4f transposed = view;
    transposed.Transpose();
    const Vector3f forward(transposed[8], transposed[9], transposed[10]);
    const Vector3f right(transposed[0], transposed[1], transposed[2]);
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // With up as (0, 1, 0) this comes to (-forward.z, 0, forward.x), so the tangent lies flat. Its
    // squared length is that of forward's horizontal part, and the fallback below starts once that
    // part is about 0.001 long or less.
    tangent = Cross(forward, up);
    // Looking straight up or down the cross product vanishes.
    if (SqrMagnitude(tangent) <= 1e-6f)
        tangent = right;
    else
        tangent = Normalize(tangent);
    // For a flat tangent this is forward with its height removed.
    normal = Normalize(Cross(up, tangent));
    // Example: forward (0, 0, -1) gives tangent (1, 0, 0), so atan2(-1, 0) is -pi/2, and adding a
    // full turn makes the yaw 3 pi/2, about 4.712.
    angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kTwoPi;
}

void SetBillboardShaderProps(ShaderKeywordSet& keywords, BuiltinShaderParams& values, bool faceCameraPosition,
    const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    // The keyword is written in both cases, so a value left by an earlier view cannot carry over.
    const int keyword = GetBillboardFaceCameraKeyword();
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    Vector3f tangent, normal;
    float angle;
    CalculateBillboardVectors(view, tangent, normal, angle);
    values.GetVectorParam(kShaderVecBillboardTangent) = Vector4f(tangent.x, tangent.y, tangent.z, 0.0f);
    values.GetVectorParam(kShaderVecBillboardNormal) = Vector4f(normal.x, normal.y, normal.z, 0.0f);
    // The yaw travels in w beside the camera position.
    values.GetVectorParam(kShaderVecBillboardCameraParams) =
        Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle);
}

void BillboardStateSave(BillboardState& state, ShaderKeywordSet& keywords, BuiltinShaderParams& values)
{
    // The state keeps pointers to both objects, so they must outlive it.
    state.keywords = &keywords;
    state.values = &values;
    state.savedTangent = values.GetVectorParam(kShaderVecBillboardTangent);
    state.savedNormal = values.GetVectorParam(kShaderVecBillboardNormal);
    state.savedCameraParams = values.GetVectorParam(kShaderVecBillboardCameraParams);
    state.savedKeyword = keywords.IsEnabled(GetBillboardFaceCameraKeyword());
    // Saving changes no shader state, so a restore without a set in between has nothing to undo.
    state.modified = false;
}

void BillboardStateSetForView(
    BillboardState& state, bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    SetBillboardShaderProps(*state.keywords, *state.values, faceCameraPosition, view, cameraPosition);
    // Setting several views in a row is fine: the saved values are not touched here, and the
    // restore goes back to those from before the first one.
    state.modified = true;
}

void BillboardStateRestore(BillboardState& state)
{
    if (!state.modified)
        return;
    if (state.savedKeyword)
        state.keywords->Enable(GetBillboardFaceCameraKeyword());
    else
        state.keywords->Disable(GetBillboardFaceCameraKeyword());
    state.values->GetVectorParam(kShaderVecBillboardTangent) = state.savedTangent;
    state.values->GetVectorParam(kShaderVecBillboardNormal) = state.savedNormal;
    state.values->GetVectorParam(kShaderVecBillboardCameraParams) = state.savedCameraParams;
    // A second restore does nothing until another view is set.
    state.modified = false;
}
