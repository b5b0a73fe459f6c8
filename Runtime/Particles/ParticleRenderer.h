#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class ParticleEmitter;

// The value of "m_StretchParticles".
enum ParticleRenderMode
{
    kLegacyRenderBillboard = 0,
    kLegacyRenderStretched = 1,
    kLegacyRenderSortedBillboard = 2,
    kLegacyRenderStretchedBackwards = 3,
    kLegacyRenderHorizontalBillboard = 4,
    kLegacyRenderVerticalBillboard = 5
};

// The texture sheet of the legacy renderer, stored as "UV Animation".
struct UVAnimation
{
    int xTile = 1;
    int yTile = 1;
    float cycles = 1.0f;

    DECLARE_SERIALIZE_NO_PPTR(UVAnimation)
};

template<class TransferFunction>
void UVAnimation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(xTile, "x Tile");
    transfer.Transfer(yTile, "y Tile");
    transfer.Transfer(cycles, "cycles");
}

// The 36-byte vertex the legacy renderer writes: already in view space.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "legacy particle vertices are 36 bytes");

// Everything the vertex writer needs of the camera and the renderer for one
// render call, so it runs without objects (and in the benchmark).
struct LegacyQuadContext
{
    // Particle space (world, or the emitter's unscaled space) to view space.
    Matrix4x4f particleToView;
    // The camera's velocity in particle space.
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // The flat modes' two axes in particle space.
    Vector3f flatRight = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f flatUp = Vector3f(0.0f, 0.0f, 1.0f);
    // maxParticleSize × the viewport's world width at the near plane.
    float sizeLimit = 0.0f;
    // 1 / near for a perspective camera (the limit grows with depth), else 0.
    float invNear = 0.0f;
    int mode = kLegacyRenderBillboard;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float cameraVelocityScale = 0.0f;
    // Null for a single tile.
    const Rectf* uvTiles = nullptr;
    int tileCount = 1;
    float cycles = 1.0f;
};

// The legacy renderer (class 26): draws the particles of the legacy emitter
// on its game object as one quad per particle in view space, camera-facing,
// stretched along their velocity or lying flat, with texture-sheet frames.
// It is in the culling scene exactly while the emitter has live particles.
// Thread safety: main thread only.
class ParticleRenderer : public Renderer
{
public:
    static constexpr int kClassID = 26;
    static constexpr bool kIsAbstract = false;
    typedef Renderer Super;
    static const char* GetClassStringStatic() { return "ParticleRenderer"; }
    static constexpr int kVersion = 2;
    // Texture sheets beyond this many columns or rows are data faults.
    static constexpr int kMaxTiles = 256;
    static constexpr uint32_t kChannelMask = 0x0F;

    explicit ParticleRenderer(MemoryLabel label);
    ~ParticleRenderer() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Renderer.
    void UpdateTransformInfo() override;
    void UpdateSceneMembership() override;
    bool HasOwnWorldAABB() const override { return true; }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // Rebuilds the tile rectangles from xTile and yTile (none for one tile).
    void SetupUVTiles();
    const Rectf* GetUVTiles() const { return m_UVTiles; }

    // The tile a particle shows: its age as a share of its start energy
    // walks `cycles` times through `tileCount` tiles; always in [0, tileCount).
    static int ComputeTileIndex(float energy, float startEnergy, int tileCount, float cycles);
    // The four corners of every particle into `out` (4 × count vertices);
    // returns the number of vertices written.
    static int WriteQuads(const LegacyQuadContext& context, const LegacyParticle* particles, int count,
        LegacyParticleVertex* out);
    // Farthest from the camera first, in place.
    static void SortByDepth(LegacyParticle* particles, int count, const Matrix4x4f& particleToView);
    // Grows the box by the tail points of stretched-backwards particles.
    static void ExtendBoundsForStretch(const LegacyParticle* particles, int count, float velocityScale,
        float lengthScale, MinMaxAABB& box);
    // Consistency rules of the tile counts: below 2 is 1, above kMaxTiles is kMaxTiles.
    static int ClampTileCount(int tiles);

    int m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    UVAnimation m_UVAnimation;

private:
    void SetDefaults();
    ParticleEmitter* FindEmitter() const;
    void FreeUVTiles();

    Rectf* m_UVTiles = nullptr;
};

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    if constexpr (TransferFunction::kIsReading)
    {
        // Version 1 kept only the column count.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
            return;
        }
    }
    transfer.Transfer(m_UVAnimation, "UV Animation");
}
