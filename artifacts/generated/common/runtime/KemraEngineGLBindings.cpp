/*
 * Passes script calls for immediate drawing, matrices and clearing on to the graphics device. A
 * shape is drawn by GL_CUSTOM_Begin, then vertices with their colours and texture coordinates,
 * then GL_CUSTOM_End. Pushing and popping matrices works on one shared set of view, world and
 * projection stacks, so pushes and pops have to pair up across all callers. The gizmo calls do
 * nothing.
 */
#include "artifacts/generated/common/runtime/KemraEngineGLBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/ScriptingEngineObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "artifacts/generated/common/runtime/KemraEngineMaterialBindings.h"

namespace
{
// The script modes and the device's immediate shapes they start.
struct ModeShape
{
    int32_t mode;
    GfxPrimitiveType shape;
};
constexpr ModeShape kModeShapes[] = {
    {1, kPrimitiveLines},
    {4, kPrimitiveTriangles},
    {5, kPrimitiveTriangleStrip},
    {7, kPrimitiveQuads},
};
}

GLMatrixStacks& GetGLMatrixStacks()
{
    // Built on the first call and kept from then on, so every caller works on the same three
    // stacks.
    static GLMatrixStacks s_Stacks;
    return s_Stacks;
}

void GL_CUSTOM_Begin(int32_t mode)
{
    for (const ModeShape& entry : kModeShapes)
    {
        // Mode 7 matches the last entry and starts quads. A mode such as 2 matches none, and the
        // exception is raised with nothing begun on the device.
        if (entry.mode != mode)
            continue;
        // The channels are read at this moment, so whatever sets the immediate draw state has to
        // run before Begin.
        GetGfxDevice().ImmediateBegin(entry.shape, GetImmediateDrawState().channels);
        return;
    }
    RaiseKemraException("Invalid mode for GL.Begin");
}

void GL_CUSTOM_End()
{
    GetGfxDevice().ImmediateEnd();
}

void GL_CUSTOM_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}

void GL_CUSTOM_INTERNAL_CALL_Color(ColorRGBAf* color)
{
    GetGfxDevice().ImmediateColor(color->r, color->g, color->b, color->a);
}

void GL_CUSTOM_TexCoord2(float x, float y)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}

void GL_CUSTOM_MultiTexCoord2(int32_t unit, float x, float y)
{
    // The immediate-mode object refuses units outside its four.
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}

void GL_CUSTOM_LoadOrtho()
{
    GfxDevice& device = GetGfxDevice();
    // A null surface counts as the back buffer in the test below.
    RenderSurfaceHandle active = device.GetActiveRenderColorSurface(0);
    // Render textures lie the other way up from the back buffer; only they
    // take the half-texel shift.
    const bool backBuffer = active == nullptr || active->backBuffer != 0;
    LoadPixelMatrix(-1.0f, 100.0f, backBuffer, device);
}

void GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4f* matrix)
{
    GetGfxDevice().SetProjectionMatrix(*matrix);
}

void GL_CUSTOM_LoadIdentity()
{
    // Only the view matrix is reset; world and projection stay as they are.
    GetGfxDevice().SetViewMatrix(Matrix4x4f::Identity());
}

void GL_CUSTOM_PushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    GLMatrixStacks& stacks = GetGLMatrixStacks();
    stacks.view.Push(device.GetViewMatrix());
    stacks.world.Push(device.GetWorldMatrix());
    stacks.projection.Push(device.GetProjectionMatrix());
}

void GL_CUSTOM_PopMatrix()
{
    GfxDevice& device = GetGfxDevice();
    GLMatrixStacks& stacks = GetGLMatrixStacks();
    // All three stacks are popped together, just as they are pushed together, which keeps their
    // depths equal. The device is then loaded from the new tops.
    stacks.world.Pop();
    stacks.view.Pop();
    stacks.projection.Pop();
    device.SetViewMatrix(stacks.view.Top());
    device.SetWorldMatrix(stacks.world.Top());
    device.SetProjectionMatrix(stacks.projection.Top());
}

void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ColorRGBAf* backgroundColor, float depth)
{
    uint32_t flags = 0;
    if (clearColor)
        flags |= kGfxClearColor;
    if (clearDepth)
        flags |= kGfxClearDepthStencil;
    // The colour is dereferenced even when only depth is cleared, so the pointer must be valid
    // either way.
    GraphicsHelper::Clear(flags, *backgroundColor, depth, 0, GetShaderPassContext());
}

void GL_CUSTOM_ClearWithSkybox(bool clearDepth, ScriptingObjectPtr camera)
{
    Camera* native = static_cast<Camera*>(ScriptingObjectGetCachedPtr(camera));
    // Leaving here also skips the depth clear, so without a native camera the target stays
    // untouched.
    if (native == nullptr)
        return;
    // Depth goes to 1.0 before the skybox is drawn. The zero colour is only a filler argument, as
    // the colour flag is not set.
    if (clearDepth)
        GraphicsHelper::Clear(kGfxClearDepthStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, GetShaderPassContext());
    native->RenderSkybox();
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(Vector3f*, Vector3f*)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere(Vector3f*, float)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(Vector3f*, float)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube(Vector3f*, Vector3f*)
{
}

void Gizmos_CUSTOM_INTERNAL_set_color(ColorRGBAf*)
{
}
