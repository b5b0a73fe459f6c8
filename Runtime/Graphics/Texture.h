#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The base of every texture asset in its least form: the device texture id
// it is bound by, its sizes and the values shader property sheets read. The
// texture kinds fill them when they upload.
// Thread safety: main thread, but for construction (the loading thread).
class Texture : public ObjectPlaceholder<27, NamedObject, "Texture", true, 1>
{
public:
    explicit Texture(MemoryLabel label);
    ~Texture() override {}

    // 2 for 2D textures, 4 for cube maps.
    virtual int GetDimension() const { return m_Dimension; }
    // The id to bind: the texture's own unless a kind reports a second one.
    virtual TextureID GetActiveTextureID() const { return m_TexID; }
    // The sizes scripts see, and those of the texture data (the same here).
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual int GetDataWidth() const { return GetWidth(); }
    virtual int GetDataHeight() const { return GetHeight(); }

    TextureID GetTextureID() const { return m_TexID; }
    // Sets the sizes and the texel size from them.
    void SetSize(int width, int height);
    void SetDimension(int dimension) { m_Dimension = dimension; }
    // A texture rendered upside down keeps a negative texel height.
    void SetVerticalTexelSizeSign(bool flipped);

    // Installs the graphics assets' seams: the texture side of shader
    // property sheets and what device creation asks of render textures.
    static void InitializeClass();
    static void CleanupClass();

    TextureID m_TexID;
    float m_TexelSizeX;
    float m_TexelSizeY;
    // The lightmap usage, which decides the decode vector.
    int m_UsageMode;
    // 1 when the stored data is sRGB.
    int m_ColorSpace;

private:
    int m_Width;
    int m_Height;
    int m_Dimension;
};

