#pragma once

#include <cstdint>

#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class Texture;

// A texture drawn as a screen rectangle: the transform's position and scale
// in viewport units plus a pixel inset, optionally nine-sliced with pixel
// borders. Its colour multiplies the texture twice over, so the default grey
// shows the texture as it is.
// Thread safety: main thread only.
class GUITexture : public GUIElement
{
public:
    static constexpr int kClassID = 131;
    static constexpr bool kIsAbstract = false;
    typedef GUIElement Super;
    static const char* GetClassStringStatic() { return "GUITexture"; }

    explicit GUITexture(MemoryLabel label);
    ~GUITexture() override {}
    int GetClassID() const override { return kClassID; }

    // Stored form: the Behaviour fields, "m_Texture", "m_Color",
    // "m_PixelInset", "m_LeftBorder", "m_RightBorder", "m_TopBorder",
    // "m_BottomBorder".
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }
    // The "_MainTex" scale and offset the last sheet rebuild chose.
    const Vector4f& GetTextureScaleOffset() const { return m_ScaleOffset; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

private:
    void RebuildSheet();

    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;
    // What the sheet was built for: the texture's size and the master
    // texture limit then (0 for a texture without mipmaps).
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedMipLimit = 0;
    Vector4f m_ScaleOffset;
};

// One vertex of the GUI draws: position, 8-bit colour, texture coordinate.
struct GUIVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");

// The GUI draws' geometry: 16 vertices in 4 rows of 4 and 54 indices for a
// nine-slice, or 4 vertices and 6 indices for one quad.
struct GUIMesh
{
    static constexpr int kMaxVertices = 16;
    static constexpr int kMaxIndices = 54;
    GUIVertex vertices[kMaxVertices];
    uint16_t indices[kMaxIndices];
    int vertexCount = 0;
    int indexCount = 0;
};

// A pixel coordinate snapped as the GUI draws snap it: floor(v + 0.5)
// (-0.5 becomes 0, -0.6 becomes -1).
float SnapGUICoordinate(float value);
// A nine-slice from column positions `xs` and row positions `ys` (4 each)
// with their texture coordinates `us` and `vs`; every vertex gets `color`.
void BuildNineSliceMesh(const float xs[4], const float ys[4], const float us[4], const float vs[4], ColorRGBA32 color,
    GUIMesh& mesh);
// A GUI texture element's mesh: always the nine-slice, rows bottom up.
void BuildGUITextureMesh(const Rectf& rect, int left, int right, int top, int bottom, int textureWidth,
    int textureHeight, ColorRGBA32 color, GUIMesh& mesh);
// DrawGUITexture's mesh: rows top down in screen space; a nine-slice when a
// border is set, else one quad.
void BuildDrawTextureMesh(const Rectf& screenRect, const Rectf& sourceRect, int left, int right, int top, int bottom,
    int textureWidth, int textureHeight, ColorRGBA32 color, GUIMesh& mesh);

// The "_MainTex" scale and offset the GUI shader needs for `texture`: below
// 1 for a texture stored padded to a power of two (the sizes shifted by
// `mipShift` first), else (1, 1, 0, 0).
Vector4f ComputeGUITextureScaleOffset(const Texture& texture, int width, int height, int mipShift);
// Sets "_MainTex" on `material` with that scale and offset.
void SetGUITextureOnMaterial(Material& material, Texture& texture);

// Draws `texture` into `screenRect` (pixels of the current pixel matrix):
// the `sourceRect` part of it, nine-sliced when a border is set, tinted by
// `color`, with `material` or the GUI material. A null texture logs
// "DrawGUITexture: texture is null".
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material);
void DrawGUITextureFullSource(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material);
void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
    int topBorder, int bottomBorder, ColorRGBA32 color, Material* material);

// The GUI shader's hidden material ("Internal-GUITexture.shader"), made
// once; null without that built-in resource.
Material* GetGUITextureMaterial();
