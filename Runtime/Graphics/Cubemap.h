#pragma once

#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/PPtr.h"

// A 2D texture whose storage holds six square faces as images 0-5, in the
// order +X, -X, +Y, -Y, +Z, -Z. Faces upload at their stored size (no
// master limit, no padding) and always clamp-wrapped. Everything else
// (pixel access by image index, copy on write, readability) is Texture2D's.
// Thread safety: main thread.
class Cubemap : public Texture2D
{
public:
    static constexpr int kClassID = 89;
    static constexpr bool kIsAbstract = false;
    static constexpr int kFaceCount = 6;
    typedef Texture2D Super;
    static const char* GetClassStringStatic() { return "Cubemap"; }
    static void InitializeClass() {}
    static void CleanupClass() {}

    explicit Cubemap(MemoryLabel label);
    ~Cubemap() override;
    int GetClassID() const override { return kClassID; }
    int GetRuntimeMemorySize() const override { return int(sizeof(Cubemap)); }
    DECLARE_OBJECT_SERIALIZE()

    int GetDimension() const override { return 4; }
    // Power-of-two square faces only; always six images, whatever is asked.
    bool InitTexture(int width, int height, TextureFormat format, int flags = 0, int imageCount = 6,
        int mipCount = -1, void* nativeTexture = nullptr) override;
    void UploadTexture(bool dontUseSubImage) override;
    void RebuildMipMap() override;

    static Cubemap* CreateFromCode(AwakeFromLoadMode awakeMode = kDefaultAwakeFromLoad, MemoryLabel label = kMemBaseObject);

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

private:
    // The faces' source textures, kept for the stored form only.
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};
