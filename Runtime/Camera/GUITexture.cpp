/*
 * Draws textured screen rectangles, either for a component placed by its transform or at once for
 * callers that pass a rectangle. Both paths fill a GUIMesh on the stack, set "_MainTex" with its
 * scale and offset on a material, then copy the mesh into the dynamic vertex buffer for each pass.
 * The component keeps the texture's size and mip limit and recomputes its scale when they change,
 * while the immediate path computes the scale on each draw. Both can share one lazily made
 * material, so each draw must set its own texture and scale first.
 */
#include "Runtime/Camera/GUITexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/FloatRounding.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
constexpr int kGUIMaterialHideFlags = 61;
constexpr int kTextureUsageAlwaysPadded = 6;
// These are the three channels GUIVertex supplies; the mask has to agree with the layout in
// GUIVertexDeclaration.
constexpr uint32_t kGUIChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

Material* s_GUIMaterial = nullptr;

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 100 & 99 is
// 96. The sign test comes first because zero would otherwise pass.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The byte offsets mirror GUIVertex: three floats end at 12, four colour bytes end at 16, and two
// floats complete the 24 bytes. A change to that struct must be repeated here.
VertexDeclaration* GUIVertexDeclaration(GfxDevice& device)
{
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    return device.GetVertexDeclaration(layout);
}

// The name is resolved on the first call and kept in the function's static, so later calls only
// test its validity.
const FastPropertyName& MainTexName()
{
    static FastPropertyName name;
    if (!name.IsValid())
        name.Init("_MainTex");
    return name;
}

// The master limit counts as a shift only for textures with mipmaps. The cap of 31 keeps later
// shifts of 32-bit sizes defined.
int MipShiftOf(const Texture& texture)
{
    return texture.HasMipMap() ? std::min(Texture::GetMasterTextureLimit(), 31) : 0;
}

// Draws the mesh once per pass of `material`'s active subshader.
void DrawGUIMesh(const GUIMesh& mesh, Material& material)
{
    Shader* shader = material.GetShader();
    Tesslar::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // Leaving on an empty shader also protects the clamp below, whose upper bound would otherwise
    // be -1, under its lower bound.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return;
    const int active = std::clamp(parsed->GetActiveSubShaderIndex(), 0, parsed->GetSubShaderCount() - 1);
    const Tesslar::SubShader& sub = parsed->GetSubShader(active);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    ShaderPassContext& context = GetShaderPassContext();
    for (int p = 0; p < sub.GetPassCount(); ++p)
    {
        const ChannelAssigns* channels = material.SetPass(p, context, active);
        // A pass that yields no channel assignments is skipped, and the later passes still get
        // their turn.
        if (channels == nullptr)
            continue;
        DynamicVBOChunkHandle chunk;
        // Each pass asks for its own chunk and copies the mesh again. A failed request ends the
        // whole draw, though passes already issued stay drawn.
        if (!vbo.GetChunk(sizeof(GUIVertex), uint32_t(mesh.vertexCount), uint32_t(mesh.indexCount), kPrimitiveTriangles,
                &chunk))
            return;
        std::memcpy(chunk.vbPtr, mesh.vertices, sizeof(GUIVertex) * size_t(mesh.vertexCount));
        std::memcpy(chunk.ibPtr, mesh.indices, sizeof(uint16_t) * size_t(mesh.indexCount));
        // The copies are complete before the chunk is released with the counts actually written,
        // and the draw follows the release.
        vbo.ReleaseChunk(chunk, uint32_t(mesh.vertexCount), uint32_t(mesh.indexCount));
        vbo.DrawChunk(chunk, *channels, kGUIChannelMask, GUIVertexDeclaration(device), nullptr, 0);
    }
}
} // namespace

// ---------------------------------------------------------------- geometry

float SnapGUICoordinate(float value)
{
    return float(FloorRound(value));
}

void BuildNineSliceMesh(const float xs[4], const float ys[4], const float us[4], const float vs[4], ColorRGBA32 color,
    GUIMesh& mesh)
{
    // Vertices are stored row by row, so the one at a given row and column has index row * 4 +
    // column. The index loop below depends on this order.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            mesh.vertices[row * 4 + column] =
                GUIVertex{Vector3f(xs[column], ys[row], 0.0f), color, Vector2f(us[column], vs[row])};
    mesh.vertexCount = 16;
    int n = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // The cell's first corner is a, its neighbour in the next column is a + 1 and the one
            // in the next row is a + 4. For row 1, column 2, a is 6 and the triangles are 6, 10, 7
            // and 7, 10, 11.
            const uint16_t a = uint16_t(row * 4 + column);
            const uint16_t cell[6] = {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4),
                uint16_t(a + 5)};
            std::copy(cell, cell + 6, mesh.indices + n);
            n += 6;
        }
    // Nine cells of six indices make n 54, which fills the index array exactly. Cells of zero
    // width or height are still emitted, so the count doesn't depend on the borders.
    mesh.indexCount = n;
}

void BuildGUITextureMesh(const Rectf& rect, int left, int right, int top, int bottom, int textureWidth,
    int textureHeight, ColorRGBA32 color, GUIMesh& mesh)
{
    // The far edge is snapped as a position, not as a snapped width, so rectangles that share an
    // edge coordinate also share the snapped edge. With x 10.4 and width 100 the edges become 10
    // and 110.
    const float x0 = SnapGUICoordinate(rect.x), x1 = SnapGUICoordinate(rect.x + rect.width);
    const float y0 = SnapGUICoordinate(rect.y), y1 = SnapGUICoordinate(rect.y + rect.height);
    // A size of zero is raised to 1 so the border divisions below stay finite.
    const float w = float(std::max(textureWidth, 1)), h = float(std::max(textureHeight, 1));
    // Borders are added after snapping, so corners keep their pixel size however far the middle
    // stretches. Edges 10 and 110 with borders of 8 give 10, 18, 102, 110; for a texture 64 wide
    // the matching u values are 0, 0.125, 0.875, 1.
    const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
    const float ys[4] = {y0, y0 + float(bottom), y1 - float(top), y1};
    const float us[4] = {0.0f, float(left) / w, 1.0f - float(right) / w, 1.0f};
    const float vs[4] = {0.0f, float(bottom) / h, 1.0f - float(top) / h, 1.0f};
    BuildNineSliceMesh(xs, ys, us, vs, color, mesh);
}

void BuildDrawTextureMesh(const Rectf& screenRect, const Rectf& sourceRect, int left, int right, int top, int bottom,
    int textureWidth, int textureHeight, ColorRGBA32 color, GUIMesh& mesh)
{
    const float x0 = SnapGUICoordinate(screenRect.x), x1 = SnapGUICoordinate(screenRect.x + screenRect.width);
    const float y0 = SnapGUICoordinate(screenRect.y), y1 = SnapGUICoordinate(screenRect.y + screenRect.height);
    const float uMin = sourceRect.x, uMax = sourceRect.x + sourceRect.width;
    const float vMin = sourceRect.y, vMax = sourceRect.y + sourceRect.height;
    // Without borders a single quad is enough, and the texture size isn't needed at all.
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        // Here y grows downwards, so the lowest v belongs to y1, the bottom edge on screen, and
        // the highest v to y0.
        mesh.vertices[0] = GUIVertex{Vector3f(x0, y1, 0.0f), color, Vector2f(uMin, vMin)};
        mesh.vertices[1] = GUIVertex{Vector3f(x1, y1, 0.0f), color, Vector2f(uMax, vMin)};
        mesh.vertices[2] = GUIVertex{Vector3f(x0, y0, 0.0f), color, Vector2f(uMin, vMax)};
        mesh.vertices[3] = GUIVertex{Vector3f(x1, y0, 0.0f), color, Vector2f(uMax, vMax)};
        // This is the same triangle pattern as a nine-slice cell, with two vertices per row
        // instead of four, so both shapes wind alike.
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, mesh.indices);
        mesh.vertexCount = 4;
        mesh.indexCount = 6;
        return;
    }
    const float w = float(std::max(textureWidth, 1)), h = float(std::max(textureHeight, 1));
    const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
    // Rows start at the bottom edge and move up by subtracting. With y0 20, y1 120, bottom 10 and
    // top 5 they are 120, 110, 25, 20.
    const float ys[4] = {y1, y1 - float(bottom), y0 + float(top), y0};
    // Borders are measured in texels of the whole texture, not of the source part. With uMin 0.5,
    // a left border of 16 and a width of 64, the second column is at 0.75.
    const float us[4] = {uMin, uMin + float(left) / w, uMax - float(right) / w, uMax};
    const float vs[4] = {vMin, vMin + float(bottom) / h, vMax - float(top) / h, vMax};
    BuildNineSliceMesh(xs, ys, us, vs, color, mesh);
}

// ---------------------------------------------------------------- texture scale

Vector4f ComputeGUITextureScaleOffset(const Texture& texture, int width, int height, int mipShift)
{
    // The width and height arguments serve only this power-of-two test; the ratio further down
    // uses the sizes the texture itself reports. Any one of these conditions means no scaling is
    // applied.
    if (texture.GetDimension() != 2 || (IsPowerOfTwo(width) && IsPowerOfTwo(height)) || texture.CanUseNPOTSize() ||
        texture.GetUsageMode() == kTextureUsageAlwaysPadded)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const int shift = std::clamp(mipShift, 0, 31);
    // Both sizes are shifted as integers before dividing, so the ratio follows the truncated mip
    // sizes. For 100 texels stored in 128, a shift of 1 gives 50 / 64 = 0.78125, while a shift of
    // 3 gives 12 / 16 = 0.75.
    const int paddedWidth = texture.GetGLWidth() >> shift, paddedHeight = texture.GetGLHeight() >> shift;
    // A large shift can bring the padded size to zero; the scale then stays 1 instead of dividing
    // by it.
    const float scaleX = paddedWidth < 1 ? 1.0f : float(texture.GetDataWidth() >> shift) / float(paddedWidth);
    const float scaleY = paddedHeight < 1 ? 1.0f : float(texture.GetDataHeight() >> shift) / float(paddedHeight);
    return Vector4f(scaleX, scaleY, 0.0f, 0.0f);
}

void SetGUITextureOnMaterial(Material& material, Texture& texture)
{
    const Vector4f st =
        ComputeGUITextureScaleOffset(texture, texture.GetDataWidth(), texture.GetDataHeight(), MipShiftOf(texture));
    material.SetTexture(MainTexName().index, &texture);
    material.SetTextureScaleAndOffset(MainTexName().index, Vector2f(st.x, st.y), Vector2f(st.z, st.w));
}

Material* GetGUITextureMaterial()
{
    if (s_GUIMaterial != nullptr)
        return s_GUIMaterial;
    // The lookup goes through a hook that may be unset. A failed lookup leaves the shared pointer
    // null, so the next call tries again.
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    Object* found = getResource != nullptr ? getResource(Shader::kClassID, "Internal-GUITexture.shader") : nullptr;
    // The hook returns a plain Object, so the class ID is checked before the static_cast to
    // Shader.
    if (found == nullptr || found->GetClassID() != Shader::kClassID)
        return nullptr;
    s_GUIMaterial = Material::CreateMaterial(static_cast<Shader*>(found), kGUIMaterialHideFlags);
    return s_GUIMaterial;
}

// ---------------------------------------------------------------- immediate draw

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material)
{
    Material* guiMaterial = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        LogError("DrawGUITexture: texture is null");
        return;
    }
    GUIMesh mesh;
    BuildDrawTextureMesh(screenRect, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder,
        texture->GetDataWidth(), texture->GetDataHeight(), color, mesh);
    // A caller's material takes precedence over the shared one. With neither available the draw is
    // dropped without a message.
    Material* drawWith = material != nullptr ? material : guiMaterial;
    if (drawWith == nullptr)
        return;
    // The material takes the texture in its own copy of the shared data, so
    // other users of that data keep theirs.
    SetGUITextureOnMaterial(*drawWith, *texture);
    DrawGUIMesh(mesh, *drawWith);
}

void DrawGUITextureFullSource(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material)
{
    // Zero borders lead to the single-quad mesh, and the unit rectangle covers the whole texture.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}

void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
    int topBorder, int bottomBorder, ColorRGBA32 color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder,
        bottomBorder, color, material);
}

// ---------------------------------------------------------------- the element

IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

GUITexture::GUITexture(MemoryLabel label)
    : GUIElement(label), m_Color(0.5f, 0.5f, 0.5f, 0.5f), m_ScaleOffset(1.0f, 1.0f, 0.0f, 0.0f)
{
}

// The cached size and scale are left as they are. With the texture cleared, RenderGUIElement
// returns before it reads them, and assigning a texture refreshes them.
void GUITexture::Reset()
{
    Super::Reset();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_Texture = PPtr<Texture>();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf();
}

// Only the authored fields are stored. The cached size, mip limit and scale are derived from the
// texture, so AwakeFromLoad computes them again.
template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The cache has to be filled before RebuildSheet, which reads the size from it. If the
    // reference yields no texture, cache and scale both keep their values.
    if (Texture* texture = GetTexture())
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    }
    RebuildSheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture.Dereference();
}

// Clearing the texture keeps the old size and scale but sets the mip limit to 0; RebuildSheet then
// returns early.
void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture);
    if (texture != nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
    }
    m_CachedMipLimit = texture != nullptr && texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    RebuildSheet();
}

// No rebuild is needed, because borders are read afresh for each mesh and play no part in the
// texture scale.
void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

// Callers must update the cached size first. The mip shift is read from the texture at this point
// instead of from the cache.
void GUITexture::RebuildSheet()
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    m_ScaleOffset = ComputeGUITextureScaleOffset(*texture, m_CachedWidth, m_CachedHeight, MipShiftOf(*texture));
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    // An element without a transform acts as if it were at the origin with unit scale.
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Rectf& inset = m_PixelInset;
    Rectf r;
    // The origin is set before the width, which subtracts it. With position 0.5, scale 0.25, a
    // camera width of 800 and an inset of x 10, width 20, the left edge is 310, the right edge 530
    // and the width 220. The camera rectangle's own x and y are not added.
    r.x = (p.x - 0.5f * s.x) * cameraRect.width + inset.x;
    r.width = (p.x + 0.5f * s.x) * cameraRect.width + inset.x + inset.width - r.x;
    r.y = (p.y - 0.5f * s.y) * cameraRect.height + inset.y;
    r.height = (p.y + 0.5f * s.y) * cameraRect.height + inset.y + inset.height - r.y;
    return r;
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const int mipLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // A texture can change size, or the master limit can change, without SetTexture being called,
    // so each draw compares the current values with those the scale was built for.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        mipLimit != m_CachedMipLimit)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = mipLimit;
        RebuildSheet();
    }
    Material* material = GetGUITextureMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // The matrices are saved before the pixel matrix replaces them, and this object lives until
    // the draw is done.
    DeviceMatricesState savedMatrices(device);
    // The pixel space starts at zero, matching GetScreenRect, whose result is relative to the
    // camera rectangle's corner.
    LoadPixelMatrixForRect(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true);
    GUIMesh mesh;
    BuildGUITextureMesh(GetScreenRect(cameraRect), m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder,
        m_CachedWidth, m_CachedHeight, ToColorRGBA32(m_Color), mesh);
    // The shared material may still hold another draw's texture and scale, so both are set again
    // for this element.
    material->SetTexture(MainTexName().index, texture);
    material->SetTextureScaleAndOffset(MainTexName().index, Vector2f(m_ScaleOffset.x, m_ScaleOffset.y),
        Vector2f(m_ScaleOffset.z, m_ScaleOffset.w));
    DrawGUIMesh(mesh, *material);
}
