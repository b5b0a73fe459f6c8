/*
 * Draws a camera's sky as six textured cube faces or as a dome, chosen by the pass count of the
 * material's active subshader. RenderCameraSkybox finds the material and hands it to RenderSkybox,
 * which sets matrices and lighting before drawing; RenderSkyboxForCapture shares the lighting and
 * drawing but keeps the caller's view and projection. The dome and the vertex buffers are shared
 * state, built on first use and dropped by ReleaseSkyboxMeshes. Where a buffer could not be made,
 * the same vertices go through immediate mode.
 */
#include "Runtime/Lighting/SkyboxRenderer.h"

#include <cmath>
#include <vector>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightPassSetup.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
constexpr int kSkyboxClearFlags = 1;
// A subshader with exactly this many passes is drawn face by face. The pass number is then also
// the face number in kCube, in the order +z, -z, +x, -x, +y, -y.
constexpr int kSkyboxFaceCount = 6;

// Corners seen from inside as top-left, top-right, bottom-right, top-left,
// bottom-right, bottom-left. The +y and -y faces follow the same pattern:
// +y seen from inside with -z at its top, -y with +z at its top.
const SkyboxVertex kCube[36] = {
    {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, 1, 1, 0, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0},
    {1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, 1, -1, 0, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0},
    {1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, 1, 1, 0, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0},
    {-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, 1, -1, 0, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0},
    {-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, -1, 0, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0},
    {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, 1, 0, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0},
};

// Dome positions as flat x, y, z triples, three vertices to a triangle. Null until
// GetSkyboxDomeVertexCount builds it, and again after ReleaseSkyboxMeshes.
std::vector<float>* s_Dome = nullptr;

// The cube's and the dome's vertices in the device's buffers, in the
// immediate-mode vertex layout, made on first use on the device of the time;
// a draw on another device makes them again there (the device that made them
// frees its own buffers when it goes).
struct SkyboxBuffers
{
    // Compared by address to tell whether the buffers belong to the device being drawn on; null
    // means none have been made.
    GfxDevice* device = nullptr;
    VertexBuffer* cube = nullptr;
    VertexBuffer* dome = nullptr;
    uint32_t domeVertices = 0;
};
SkyboxBuffers s_Buffers;

ImmediateVertex SkyVertex(float x, float y, float z, float u, float v, float w)
{
    ImmediateVertex vertex = {};
    vertex.vertex = Vector3f(x, y, z);
    vertex.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Each texture coordinate set gets the same value, as with ImmediateTexCoordAll on the other
    // path, so it does not matter which set the pass reads.
    for (Vector3f& texCoord : vertex.texCoords)
        texCoord = Vector3f(u, v, w);
    return vertex;
}

VertexBuffer* UploadVertices(GfxDevice& device, const std::vector<ImmediateVertex>& vertices)
{
    // A null result is passed on and kept by BuffersOn; the draw functions take it as the sign to
    // use immediate mode.
    VertexBuffer* buffer = device.CreateVertexBuffer();
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, 0, 0, vertices.size() * sizeof(ImmediateVertex), vertices.data(), 0);
    return buffer;
}

// The buffers on `device`; null members where it makes none (then the sky is
// sent through immediate mode).
const SkyboxBuffers& BuffersOn(GfxDevice& device);

// Draws `count` vertices of `buffer` from `first` with the pass's channels.
void DrawSkyVertices(GfxDevice& device, VertexBuffer* buffer, uint32_t first, uint32_t count,
    const ChannelAssigns* channels)
{
    // Null channels stand for the immediate-mode defaults. The declaration is built from the same
    // assignment's source map, so the two agree on how an ImmediateVertex is read.
    const ChannelAssigns& assigns = channels != nullptr ? *channels : device.GetImmediateMode().GetDefaultChannels();
    VertexDeclaration* declaration =
        device.GetVertexDeclaration(ImmediateModeGeometry::GetVertexLayout(assigns.GetSourceMap()));
    const VertexStreamSource stream = {buffer, sizeof(ImmediateVertex)};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, assigns);
}

struct Direction
{
    float x, y, z;
};

Direction Normalized(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

Direction Midpoint(const Direction& a, const Direction& b)
{
    // Normalizing the sum puts the midpoint back on the unit sphere: (1, 0, 0) and (0, 1, 0) give
    // about (0.707, 0.707, 0). Opposite points would sum to zero and divide by zero, but the edges
    // here start at 90 degrees and get shorter with each split.
    return Normalized(a.x + b.x, a.y + b.y, a.z + b.z);
}

void SplitInFour(const Direction* t, std::vector<Direction>& out)
{
    const Direction ab = Midpoint(t[0], t[1]), bc = Midpoint(t[1], t[2]), ca = Midpoint(t[2], t[0]);
    // Three corner triangles, then the middle one, each in the parent's winding order.
    const Direction parts[12] = {t[0], ab, ca, ab, t[1], bc, ca, bc, t[2], ab, bc, ca};
    out.insert(out.end(), parts, parts + 12);
}

// An octahedron split three times into fours, then twice more near and above
// the horizon: every triangle whose lowest corner lies above -threshold is
// split into four again (our rule; it keeps the dome closed and denser where
// procedural skies change fastest).
void BuildDome(std::vector<float>& vertices)
{
    const Direction axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<Direction> triangles;
    // Takes one x, one y and one z axis for each of the 2 x 2 x 2 = 8 octants.
    for (int sx = 0; sx < 2; ++sx)
        for (int sy = 2; sy < 4; ++sy)
            for (int sz = 4; sz < 6; ++sz)
            {
                const Direction t[3] = {axes[sx], axes[sy], axes[sz]};
                triangles.insert(triangles.end(), t, t + 3);
            }
    // Each pass multiplies the count by four: 8, 32, 128, then 512 triangles, or 1536 corners.
    for (int pass = 0; pass < 3; ++pass)
    {
        std::vector<Direction> next;
        for (size_t i = 0; i < triangles.size(); i += 3)
            SplitInFour(&triangles[i], next);
        triangles.swap(next);
    }
    for (float threshold : {0.5f, 0.25f})
    {
        std::vector<Direction> next;
        for (size_t i = 0; i < triangles.size(); i += 3)
        {
            const float lowest = std::min({triangles[i].y, triangles[i + 1].y, triangles[i + 2].y});
            // A triangle whose lowest corner is at y = -0.3 is split in the first round (-0.3 >
            // -0.5), but the quarter holding that corner is kept whole in the second, as -0.3 is
            // not above -0.25. One reaching down to -0.8 is copied unchanged both times.
            if (lowest > -threshold)
                SplitInFour(&triangles[i], next);
            else
                next.insert(next.end(), triangles.begin() + long(i), triangles.begin() + long(i) + 3);
        }
        triangles.swap(next);
    }
    vertices.clear();
    for (const Direction& d : triangles)
    {
        vertices.push_back(d.x);
        vertices.push_back(d.y);
        vertices.push_back(d.z);
    }
}

Tesslar::SubShader* ActiveSubShader(const Material& material)
{
    Shader* shader = material.GetShader();
    Tesslar::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // The count is tested first because GetSubShader gives a reference, which cannot stand for
    // "none". On null both render functions return without drawing.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return nullptr;
    return &parsed->GetSubShader(parsed->GetActiveSubShaderIndex());
}

const ChannelAssigns* SetPass(Material& material, Tesslar::SubShader& subShader, int pass)
{
    Tesslar::Pass* p = subShader.GetPass(pass);
    if (p == nullptr)
        return nullptr;
    // The shader is dereferenced without a test: the subshader comes from ActiveSubShader, which
    // answers null for a material without a shader.
    return material.SetPassWithShader(*p, GetShaderPassContext(), *material.GetShader(), pass);
}

void DrawSkyboxFace(Material& material, Tesslar::SubShader& subShader, int face)
{
    const ChannelAssigns* channels = SetPass(material, subShader, face);
    GfxDevice& device = GetGfxDevice();
    if (VertexBuffer* cube = BuffersOn(device).cube)
    {
        // Face 2, for example, starts at vertex 12 and takes the six vertices of its two
        // triangles.
        DrawSkyVertices(device, cube, uint32_t(face * 6), 6, channels);
        return;
    }
    device.ImmediateBegin(kPrimitiveTriangles, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (int k = 0; k < 6; ++k)
    {
        const SkyboxVertex& v = kCube[face * 6 + k];
        device.ImmediateTexCoordAll(v.u, v.v, 0.0f);
        device.ImmediateVertex(v.x, v.y, v.z);
    }
    device.ImmediateEnd();
}

void DrawSkyboxSphere(Material& material, Tesslar::SubShader& subShader)
{
    const int count = GetSkyboxDomeVertexCount();
    const float* vertices = GetSkyboxDomeVertices();
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* dome = BuffersOn(device).dome;
    for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
    {
        Tesslar::Pass* p = subShader.GetPass(pass);
        // Plain, vertex-lit and forward base passes draw the sky.
        const int type = p != nullptr ? p->GetPassType() : -1;
        // A missing pass counts as -1 and is skipped here too, so SetPass below gets an existing
        // pass.
        if (type != 0 && type != 1 && type != 4)
            continue;
        const ChannelAssigns* channels = SetPass(material, subShader, pass);
        if (dome != nullptr)
        {
            DrawSkyVertices(device, dome, 0, uint32_t(count), channels);
            continue;
        }
        device.ImmediateBegin(kPrimitiveTriangles, channels);
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < count; ++i)
        {
            const float* v = vertices + i * 3;
            // The coordinate is the unit direction itself, matching what BuffersOn stores for the
            // dome.
            device.ImmediateTexCoordAll(v[0], v[1], v[2]);
            device.ImmediateVertex(v[0], v[1], v[2]);
        }
        device.ImmediateEnd();
    }
}

const SkyboxBuffers& BuffersOn(GfxDevice& device)
{
    // The device is recorded even when a buffer came out null, so a failed creation is not tried
    // again on each draw.
    if (s_Buffers.device == &device)
        return s_Buffers;
    // The old pointers are dropped without deleting them, since this device did not make them.
    s_Buffers = SkyboxBuffers();
    s_Buffers.device = &device;
    std::vector<ImmediateVertex> vertices;
    for (const SkyboxVertex& v : kCube)
        vertices.push_back(SkyVertex(v.x, v.y, v.z, v.u, v.v, 0.0f));
    s_Buffers.cube = UploadVertices(device, vertices);
    vertices.clear();
    const int count = GetSkyboxDomeVertexCount();
    const float* dome = GetSkyboxDomeVertices();
    for (int i = 0; i < count; ++i)
    {
        const float* v = dome + i * 3;
        vertices.push_back(SkyVertex(v[0], v[1], v[2], v[0], v[1], v[2]));
    }
    s_Buffers.dome = UploadVertices(device, vertices);
    s_Buffers.domeVertices = uint32_t(count);
    return s_Buffers;
}

// The camera's frustum (only the depth row depends on the near distance, and
// it is replaced) with the far plane at infinity: the sky is never clipped.
Matrix4x4f SkyboxProjection(const Camera& camera)
{
    // A hundredth of the camera's near distance: 0.3 becomes 0.003.
    const float n = camera.GetNear() * 0.01f;
    // An orthographic projection has no field of view to reuse. Identity gives x and y scales of
    // 1, and the w row set below still makes the sky a perspective view.
    Matrix4x4f projection = camera.GetOrthographic() ? Matrix4x4f::Identity() : camera.GetProjectionMatrix();
    // For a perspective camera w is the view depth d, so depth after the divide is 0.999999 -
    // 1.999999 * n / d. That is -1 at d = n and approaches 0.999999 as d grows, staying just below
    // the far limit of 1 however large the sky is scaled.
    projection.Get(2, 2) = -0.99999899f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = -1.9999990f * n;
    return projection;
}
}

const SkyboxVertex* GetSkyboxCubeVertices()
{
    return kCube;
}

int GetSkyboxDomeVertexCount()
{
    if (s_Dome == nullptr)
    {
        s_Dome = new std::vector<float>();
        BuildDome(*s_Dome);
    }
    return int(s_Dome->size() / 3);
}

const float* GetSkyboxDomeVertices()
{
    // Called to build the dome if needed. The returned pointer holds until ReleaseSkyboxMeshes.
    GetSkyboxDomeVertexCount();
    return s_Dome->data();
}

void ReleaseSkyboxMeshes()
{
    delete s_Dome;
    s_Dome = nullptr;
    // Only the device that made the buffers can free them; another device
    // in its place means it went, and its buffers with it.
    if (s_Buffers.device != nullptr && s_Buffers.device == &GetGfxDevice())
    {
        s_Buffers.device->DeleteBuffer(s_Buffers.cube);
        s_Buffers.device->DeleteBuffer(s_Buffers.dome);
    }
    // Cleared in either case, so the next draw uploads again instead of using deleted buffers.
    s_Buffers = SkyboxBuffers();
}

void SetupSkyboxLighting(GfxDevice& device)
{
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun != nullptr)
    {
        const SharedLightData& light = sun->GetSharedLightData();
        const ColorRGBAf& c = light.m_VertexLight.color;
        SetBuiltinVector(device, "_LightColor0", Vector4f(c.r, c.g, c.b, c.a));
        // The light shines along its local +z, so local -z in world space points back to the sun.
        // The w of 0 marks a direction, not a position.
        const Vector3f toSun = light.m_LocalToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
        SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(toSun.x, toSun.y, toSun.z, 0.0f));
    }
    else
    {
        // Without a sun the colour is black, while the direction keeps a fixed non-zero value.
        SetBuiltinVector(device, "_LightColor0", Vector4f(0, 0, 0, 0));
        SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(0, 0, -1, 0));
    }
    // No vertex lights and zero harmonics: this overwrites what earlier draws left in these
    // values, which would otherwise light the sky.
    SetupVertexLights(0, nullptr, GetShaderPassContext());
    static const char* const kHarmonics[7] = {
        "kemra_SHAr", "kemra_SHAg", "kemra_SHAb", "kemra_SHBr", "kemra_SHBg", "kemra_SHBb", "kemra_SHC"};
    for (const char* name : kHarmonics)
        SetBuiltinVector(device, name, Vector4f(0, 0, 0, 0));
}

void RenderSkybox(Material& material, const Camera& camera)
{
    Tesslar::SubShader* subShader = ActiveSubShader(material);
    if (subShader == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMatricesState saved(device);
    // A far distance of 1000 puts the cube's faces 10000 away. SkyboxProjection must be set as
    // well, or the camera's own far plane would cut the sky off.
    const float scale = camera.GetFar() * 10.0f;
    Matrix4x4f world, scaling;
    // Centred on the camera, so the view's translation cancels out and the sky does not shift as
    // the camera moves. The view matrix itself is used as the caller left it.
    world.SetTranslate(camera.GetPosition());
    scaling.SetScale(Vector3f(scale, scale, scale));
    device.SetWorldMatrix(world * scaling);
    device.SetProjectionMatrix(SkyboxProjection(camera));
    SetupSkyboxLighting(device);
    // No shader of this build asks for the dome with six passes.
    if (subShader->GetPassCount() == kSkyboxFaceCount)
    {
        for (int face = 0; face < kSkyboxFaceCount; ++face)
            DrawSkyboxFace(material, *subShader, face);
    }
    else
        DrawSkyboxSphere(material, *subShader);
}

void RenderSkyboxForCapture(Material& material, int facePass, const Vector3f& toSun)
{
    Tesslar::SubShader* subShader = ActiveSubShader(material);
    if (subShader == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // The sky is drawn at unit size about the origin. The caller must have set view and projection
    // for this face, and the world matrix is left at identity.
    device.SetWorldMatrix(Matrix4x4f::Identity());
    SetupSkyboxLighting(device);
    // These two must follow SetupSkyboxLighting, which writes the same names from the scene's sun.
    // The caller's direction replaces the sun's, and the light colour is black.
    SetBuiltinVector(device, "_LightColor0", Vector4f(0, 0, 0, 0));
    SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(toSun.x, toSun.y, toSun.z, 0.0f));
    // With six passes just the face numbered facePass is drawn; the dome ignores that number and
    // is drawn whole.
    if (subShader->GetPassCount() == kSkyboxFaceCount)
        DrawSkyboxFace(material, *subShader, facePass);
    else
        DrawSkyboxSphere(material, *subShader);
}

void RenderCameraSkybox(Camera& camera)
{
    // Compared as a whole value, not as a bit, so any other clear setting draws no sky.
    if (camera.GetClearFlags() != kSkyboxClearFlags)
        return;
    Material* material = GetCameraSkyboxMaterial(camera);
    if (material == nullptr)
        return;
    // The render loop runs the command buffers of camera events 14 and 15
    // around this call.
    RenderSkybox(*material, camera);
}
