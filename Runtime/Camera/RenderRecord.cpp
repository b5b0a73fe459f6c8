#include "Runtime/Camera/RenderRecord.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"

namespace
{
// The two flat-colour shaders a checker can draw: one opaque, one blended by
// the colour's alpha.
constexpr const char* kOpaqueColourShader = "Unlit/Color";
constexpr const char* kBlendedColourShader = "Unlit/Transparent Color";
// The opaque shaders that draw their main texture times "_Color", the run's
// world dropping texels whose alpha lies below "_Cutoff": a checker draws
// them when the texture is small, sampled point by point from one image and
// opaque, as the record then carries its texels, and as their colour when
// they have no texture (their default texture is white).
constexpr const char* kTexturedShaders[] = {"Unlit/Texture", "Run/World"};
constexpr int kMaxRecordedTexels = 64 * 64;

struct RecordState
{
    EngineString path;
    // The render pass the cameras below belong to; a new pass starts over.
    int pass = -1;
    EngineString cameras;
    bool linear = false;
};

RecordState& State()
{
    static RecordState state;
    return state;
}

void AppendNumber(EngineString& out, double value)
{
    char text[32];
    // JSON has no NaN or infinity; a checker refuses the record instead.
    if (std::isfinite(value))
        std::snprintf(text, sizeof(text), "%.9g", value);
    else
        std::snprintf(text, sizeof(text), "null");
    out += text;
}

void AppendNumbers(EngineString& out, const float* values, int count)
{
    out += "[";
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            out += ", ";
        AppendNumber(out, values[i]);
    }
    out += "]";
}

// A builder primitive by its shape: the quad's four corners at z 0, the
// cube's 24 vertices (four a face), both of side 1 about the origin.
const char* MeshKindOf(const BaseRenderer& renderer)
{
    // Other kinds report the mesh type too (meshes drawn by hand, test
    // renderers): only a mesh renderer has a cached mesh to look at.
    const MeshRenderer* meshRenderer =
        renderer.GetRendererType() == kRendererMesh ? dynamic_cast<const MeshRenderer*>(&renderer) : nullptr;
    const Mesh* mesh = meshRenderer != nullptr ? meshRenderer->GetCachedMesh() : nullptr;
    if (mesh == nullptr)
        return "other";
    const AABB& bounds = mesh->GetLocalAABB();
    const auto near = [](float a, float b) { return std::fabs(a - b) < 1e-5f; };
    const bool unitSquare = near(bounds.m_Center.x, 0) && near(bounds.m_Center.y, 0) && near(bounds.m_Center.z, 0) &&
                            near(bounds.m_Extent.x, 0.5f) && near(bounds.m_Extent.y, 0.5f);
    if (!unitSquare)
        return "other";
    if (mesh->GetVertexCount() == 4 && near(bounds.m_Extent.z, 0))
        return "quad";
    if (mesh->GetVertexCount() == 24 && near(bounds.m_Extent.z, 0.5f))
        return "cube";
    return "other";
}

// Whether the checker can draw the node's material: one of the flat-colour
// shaders, no texture, no per-renderer properties.
bool IsTexturedShader(const RenderNode& node)
{
    for (const char* name : kTexturedShaders)
        if (node.shader != nullptr && std::strcmp(node.shader->GetName(), name) == 0)
            return true;
    return false;
}

bool IsFlatColour(const RenderNode& node, bool& blends)
{
    static FastPropertyName mainTexture;
    if (!mainTexture.IsValid())
        mainTexture.Init("_MainTex");
    if (node.material == nullptr || node.shader == nullptr)
        return false;
    const BaseRenderer* renderer = node.visibleRecord->renderer;
    if (renderer->GetCustomProperties() != nullptr)
        return false;
    if (node.material->HasProperty(mainTexture.index) && node.material->GetTexture(mainTexture.index) != nullptr)
        return false;
    const char* shader = node.shader->GetName();
    blends = std::strcmp(shader, kBlendedColourShader) == 0;
    // A textured shader without a texture samples its white default.
    return blends || std::strcmp(shader, kOpaqueColourShader) == 0 || IsTexturedShader(node);
}

// The node's main texture, when a checker can sample it as the device does:
// a readable 2D image of one mip level, point sampled, every texel opaque.
const Texture2D* RecordableTexture(const RenderNode& node)
{
    static FastPropertyName mainTexture;
    if (!mainTexture.IsValid())
        mainTexture.Init("_MainTex");
    if (node.material == nullptr || node.shader == nullptr ||
        node.visibleRecord->renderer->GetCustomProperties() != nullptr)
        return nullptr;
    if (!IsTexturedShader(node) || !node.material->HasProperty(mainTexture.index))
        return nullptr;
    const Texture2D* texture = dynamic_cast<const Texture2D*>(node.material->GetTexture(mainTexture.index));
    if (texture == nullptr || texture->GetRawImageData() == nullptr || texture->GetImageCount() != 1 ||
        texture->CountMipmaps() != 1 || texture->GetSettings().m_FilterMode != 0 ||
        texture->GetWidth() * texture->GetHeight() > kMaxRecordedTexels)
        return nullptr;
    for (int y = 0; y < texture->GetHeight(); ++y)
        for (int x = 0; x < texture->GetWidth(); ++x)
            if ((texture->GetPixelRGBA(x, y) & 0xFFu) != 0xFFu)
                return nullptr;
    return texture;
}

// The texture's size, wrap mode and texels (R, G, B, bottom row first) and
// the material's tiling and offset of it.
void AppendTexture(EngineString& out, const Texture2D& texture, const Vector4f& scaleOffset)
{
    out += ", \"texture\": {\"size\": [";
    AppendNumber(out, texture.GetWidth());
    out += ", ";
    AppendNumber(out, texture.GetHeight());
    out += "], \"wrap\": ";
    AppendNumber(out, texture.GetSettings().m_WrapMode);
    out += ", \"texels\": [";
    for (int y = 0; y < texture.GetHeight(); ++y)
        for (int x = 0; x < texture.GetWidth(); ++x)
        {
            const uint32_t rgba = texture.GetPixelRGBA(x, y);
            char text[16];
            std::snprintf(text, sizeof(text), "%s%u, %u, %u", x + y == 0 ? "" : ", ", rgba >> 24, (rgba >> 16) & 0xFFu,
                (rgba >> 8) & 0xFFu);
            out += text;
        }
    const float st[4] = {scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
    out += "], \"scaleOffset\": ";
    AppendNumbers(out, st, 4);
    out += "}";
}

// The node's world bounds on the screen, clamped to the camera's pixels; the
// whole of them when a corner lies behind the camera.
void AppendSkipRectangle(EngineString& out, const AABB& bounds, const Matrix4x4f& worldToClip, const RectInt& pixels)
{
    float box[4] = {float(pixels.x + pixels.width), float(pixels.y + pixels.height), float(pixels.x), float(pixels.y)};
    bool behind = false;
    for (int corner = 0; corner < 8 && !behind; ++corner)
    {
        const Vector3f p(bounds.m_Center.x + ((corner & 1) ? bounds.m_Extent.x : -bounds.m_Extent.x),
            bounds.m_Center.y + ((corner & 2) ? bounds.m_Extent.y : -bounds.m_Extent.y),
            bounds.m_Center.z + ((corner & 4) ? bounds.m_Extent.z : -bounds.m_Extent.z));
        float clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = worldToClip.Get(row, 0) * p.x + worldToClip.Get(row, 1) * p.y + worldToClip.Get(row, 2) * p.z +
                        worldToClip.Get(row, 3);
        if (clip[3] <= 1e-6f)
        {
            behind = true;
            break;
        }
        const float x = pixels.x + (clip[0] / clip[3] + 1.0f) * 0.5f * pixels.width;
        const float y = pixels.y + (clip[1] / clip[3] + 1.0f) * 0.5f * pixels.height;
        box[0] = std::fmin(box[0], x);
        box[1] = std::fmin(box[1], y);
        box[2] = std::fmax(box[2], x);
        box[3] = std::fmax(box[3], y);
    }
    if (behind)
    {
        box[0] = float(pixels.x);
        box[1] = float(pixels.y);
        box[2] = float(pixels.x + pixels.width);
        box[3] = float(pixels.y + pixels.height);
    }
    out += "{\"mesh\": \"other\", \"skip\": ";
    AppendNumbers(out, box, 4);
    out += "}";
}

void AppendNode(EngineString& out, const RenderNode& node, const Matrix4x4f& worldToClip, const RectInt& pixels)
{
    static FastPropertyName colour;
    if (!colour.IsValid())
        colour.Init("_Color");
    static FastPropertyName cutoff;
    if (!cutoff.IsValid())
        cutoff.Init("_Cutoff");
    static FastPropertyName mainTexture;
    if (!mainTexture.IsValid())
        mainTexture.Init("_MainTex");
    const VisibleNode& visible = *node.visibleRecord;
    const char* mesh = MeshKindOf(*visible.renderer);
    bool blends = false;
    const bool other = std::strcmp(mesh, "other") == 0;
    const Texture2D* texture = other ? nullptr : RecordableTexture(node);
    const ColorRGBAf c = node.material != nullptr && node.material->HasProperty(colour.index)
        ? node.material->GetColor(colour.index)
        : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // An opaque texel times a colour below the cutoff is dropped everywhere:
    // the checker draws no such node.
    const bool dropped = !other && node.material != nullptr && IsTexturedShader(node) &&
        node.material->HasProperty(cutoff.index) &&
        c.a < node.material->GetFloat(cutoff.index);
    if (other || dropped || (texture == nullptr && !IsFlatColour(node, blends)))
    {
        AppendSkipRectangle(out, visible.transformInfo.worldAABB, worldToClip, pixels);
        return;
    }
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    out += "{\"mesh\": \"";
    out += mesh;
    out += "\", \"localToWorld\": ";
    AppendNumbers(out, visible.transformInfo.worldMatrix.GetPtr(), 16);
    out += ", \"color\": ";
    AppendNumbers(out, rgba, 4);
    if (texture != nullptr)
        AppendTexture(out, *texture, node.material->GetTextureScaleAndOffset(mainTexture.index));
    out += ", \"queue\": ";
    AppendNumber(out, node.queue);
    out += blends ? ", \"blend\": true}" : ", \"blend\": false}";
}

void AppendNodes(EngineString& out, const dynamic_array<RenderNode>& nodes, const Matrix4x4f& worldToClip,
    const RectInt& pixels, bool& first)
{
    for (const RenderNode& node : nodes)
    {
        if (node.visibleRecord == nullptr || node.visibleRecord->renderer == nullptr)
            continue;
        out += first ? "\n    " : ",\n    ";
        first = false;
        AppendNode(out, node, worldToClip, pixels);
    }
}
}

void RequestRenderRecord(const char* path)
{
    RecordState& state = State();
    state.path = path != nullptr ? path : "";
    state.pass = -1;
    state.cameras.clear();
}

bool IsRenderRecordRequested()
{
    return !State().path.empty();
}

void RecordRenderLoop(const RenderLoop& loop)
{
    RecordState& state = State();
    // Off-screen cameras draw into textures the screenshot does not show.
    if (state.path.empty() || loop.camera.GetTargetTexture() != nullptr)
        return;
    const int pass = GetRenderManager().GetRenderCamerasCallCount();
    if (pass != state.pass)
    {
        state.pass = pass;
        state.cameras.clear();
    }
    state.linear = GetActiveColorSpace() == kLinearColorSpace;
    const Camera& camera = loop.camera;
    const RectInt pixels = RectfToRectInt(camera.GetScreenViewportRect());
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    const Matrix4x4f worldToClip = projection * loop.worldToCamera;
    const ColorRGBAf& background = camera.GetBackgroundColor();
    const float rect[4] = {float(pixels.x), float(pixels.y), float(pixels.width), float(pixels.height)};
    const float clearColour[4] = {background.r, background.g, background.b, background.a};
    EngineString& out = state.cameras;
    out += state.cameras.empty() ? "\n  {" : ",\n  {";
    out += "\"depth\": ";
    AppendNumber(out, camera.GetDepth());
    out += ", \"pixelRect\": ";
    AppendNumbers(out, rect, 4);
    out += ", \"clearFlags\": ";
    AppendNumber(out, camera.GetClearFlags());
    out += ", \"backgroundColor\": ";
    AppendNumbers(out, clearColour, 4);
    out += ",\n   \"worldToCamera\": ";
    AppendNumbers(out, loop.worldToCamera.GetPtr(), 16);
    out += ",\n   \"projection\": ";
    AppendNumbers(out, projection.GetPtr(), 16);
    out += ",\n   \"nodes\": [";
    bool first = true;
    AppendNodes(out, loop.opaqueNodes, worldToClip, pixels, first);
    AppendNodes(out, loop.transparentNodes, worldToClip, pixels, first);
    out += "]}";
}

bool WriteRenderRecord()
{
    RecordState& state = State();
    if (state.path.empty())
        return true;
    const EngineString path = state.path;
    EngineString text = "{\"colorSpace\": ";
    text += state.linear ? "\"linear\"" : "\"gamma\"";
    text += ", \"cameras\": [";
    text += state.cameras;
    text += "]}\n";
    RequestRenderRecord(nullptr);
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (!written || !closed)
    {
        LogError("Failed to store render record");
        return false;
    }
    return true;
}
