#pragma once

#include <cstdint>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Stored as a 16-bit word, so any stored value is one of its values.
enum ParticleSystemRenderMode : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4
};

enum ParticleSystemSortMode
{
    kParticleSortNone = 0,
    kParticleSortDistance = 1,
    kParticleSortOldestLast = 2,
    kParticleSortYoungestLast = 3
};

enum ParticleRenderAlignment
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2
};

class Camera;
class Object;
class SharedMeshData;
struct ParticleArrays;
struct ParticleSystemParticles;

// What a geometry job knows of the camera and the system: the preparation
// fills the camera and system part, the job completes the rest.
struct ParticleGeometryContext
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f systemMatrix;
    Matrix4x4f systemToCamera;
    Matrix4x4f localAlignment;
    Vector3f cameraVelocity;
    float sizeClampAMin, sizeClampAMax;
    float sizeClampBMin, sizeClampBMax;
    uint16_t tilesX;
    // The top bit says the frame array exists.
    uint16_t tilesY;
    float tileCount, invTilesX, invTilesY;
    Vector3f quadRight, quadUp;
    float normalSpherical;
    Vector3f normalFacing;
    Vector3f systemScale;
    bool uniformRotation;
};

// Per-particle values the render-time modules produce, in one block.
struct ParticleTempArrays
{
    ColorRGBA32* color = nullptr;
    float* size = nullptr;
    // Null without the texture-sheet module.
    float* frame = nullptr;
    size_t count = 0;
};

// How the mesh particles of one renderer are laid out this frame: which
// meshes, their vertex layout, and the 16-bit chunks the particles are split
// into (a chunk's indices address at most 32,767 vertices).
struct MeshParticleDrawInfo
{
    static constexpr int kMaxChunks = 8;
    static constexpr uint32_t kChunkVertexLimit = 32768;
    static constexpr uint32_t kMeshChoiceSalt = 3159510623u;

    struct UsedMesh
    {
        uint32_t vertexCount;
        uint32_t indexCount;
        const uint16_t* indices;
        // One reference, released by the job.
        SharedMeshData* data;
        uint8_t texCoordDimension[4];
    };

    // 0: nothing to draw.
    uint16_t meshCount = 0;
    uint16_t stride = 0;
    uint16_t chunkCount = 0;
    // Per chunk, at its end: the first particle not in it, and the
    // cumulative vertex and index counts.
    uint32_t chunkParticle[kMaxChunks] = {};
    uint32_t chunkVertices[kMaxChunks] = {};
    uint32_t chunkIndices[kMaxChunks] = {};
    uint32_t largestVertexCount = 0;
    UsedMesh meshes[4] = {};
    uint8_t texCoordDimension[4] = {};
    uint32_t texCoordChannels = 0;
    // 130 normal and tangent, 2 normal, 0 neither.
    uint32_t normalTangentMask = 0;
    uint32_t channelMask = 0;
    VertexChannelsLayout layout;
    VertexDeclaration* declaration = nullptr;

    uint32_t GetTotalVertices() const { return chunkCount > 0 ? chunkVertices[chunkCount - 1] : 0; }
    uint32_t GetTotalIndices() const { return chunkCount > 0 ? chunkIndices[chunkCount - 1] : 0; }
    // The mesh particle i draws: stable from frame to frame, as it depends only on its seed.
    static int ChooseMesh(uint32_t randomSeed, int meshCount);
};

// One job of a prepared renderer (or the quad-index job, without particles).
// The device writes the destinations into `output` before the job runs.
struct alignas(16) ParticleRenderJobData
{
    GeometryJobOutput output;
    uint32_t indexCount;
    ParticleGeometryContext context;
    ParticleTempArrays temp;
    ParticleRendererSettings settings;
    MeshParticleDrawInfo meshPlan;
    // One reference held; the modules ride with it.
    ParticleSystemParticles* particles;
};

// The 52-byte vertex of the billboard modes.
struct ParticleBillboardVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
    float tangent[4];
};
static_assert(sizeof(ParticleBillboardVertex) == 52, "billboard vertices are 52 bytes");

// The renderer of the particle system on the same game object: its drawing
// settings and the world bounds the system hands it after each update. After
// a camera's culling it builds the particles' geometry on job workers into
// the device's dynamic buffer, and draws it with its material.
// Thread safety: main thread; geometry jobs read only their job data.
class ParticleSystemRenderer : public Renderer
{
public:
    static constexpr int kClassID = 199;
    static constexpr bool kIsAbstract = false;
    typedef Renderer Super;
    static const char* GetClassStringStatic() { return "ParticleSystemRenderer"; }
    enum { kMaxMeshes = 4 };
    enum { kRendererType = 8 };
    static constexpr uint32_t kBillboardChannelMask = 0x8F;
    static constexpr uint32_t kBillboardStride = 52;
    static constexpr int kMaxParticlesPerBatch = 16384;
    static constexpr int kMaxQuadIndices = 6 * kMaxParticlesPerBatch;

    explicit ParticleSystemRenderer(MemoryLabel label);
    ~ParticleSystemRenderer() override {}
    int GetClassID() const override { return kClassID; }
    static void PostInitializeClass() {}
    DECLARE_OBJECT_SERIALIZE()
    // Register and remove the marking that keeps its meshes and materials loaded.
    static void InitializeClass();
    static void CleanupClass();

    void CheckConsistency() override;
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Resolves the four mesh slots into the packed usable meshes (exactly
    // one sub-mesh each) with their triangle lists, and joins their user lists.
    void UpdateCachedMeshes();
    // The mesh is going away: every packed slot that holds it is cleared.
    void ClearCachedMesh(const Mesh* mesh);
    Mesh* GetCachedMesh(int slot) const { return m_CachedMeshes[slot]; }
    const dynamic_array<uint16_t>& GetCachedMeshIndices(int slot) const { return m_CachedMeshIndices[slot]; }

    // The particles' world bounds after the system's update.
    void SetWorldAABB(const AABB& bounds);
    const AABB& GetStoredWorldAABB() const { return m_Bounds; }

    // BaseRenderer / Renderer.
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    void UpdateSceneMembership() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    bool CanDynamicBatch() const override { return true; }
    bool HasOwnWorldAABB() const override { return true; }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RenderMultiple(const BatchEntry* entries, int count, bool dynamicBatching,
        const ChannelAssigns& channels) override;

    // The culling hook of particle renderers: waits for the update jobs and
    // prepares the visible renderers' geometry for `camera`.
    static void PrepareRenderHook(BaseRenderer* const* renderers, int count, Object& camera);
    static void PrepareGeometry(BaseRenderer* const* renderers, int count, Camera& camera);
    static void PrepareGeometryContext(ParticleSystemRenderer& renderer, class ParticleSystem& system,
        Camera& camera, float viewportWidth, ParticleGeometryContext& context);
    // Draws the renderers of `entries` from their chunks: runs of one chunk in one call.
    static void DrawBillboards(ParticleSystemRenderer* const* renderers, int count, const ChannelAssigns& channels);
    // Each mode-4 renderer of `renderers`: one draw per plan chunk, with its system matrix.
    static void DrawMeshes(ParticleSystemRenderer* const* renderers, int count, const ChannelAssigns& channels);

    // Plans the mesh particles of `system` (main thread): takes one
    // reference of each used mesh's data into `plan`.
    static void PrepareMeshParticleDraw(const ParticleSystemRenderer& renderer, MeshParticleDrawInfo& plan,
        const ParticleArrays& particles, size_t particleCount);
    // Drops the plan's mesh data references.
    static void ReleaseMeshPlan(MeshParticleDrawInfo& plan);

    // Job side.
    static void GeometryJob(void* task);
    static void PrepareGeometryFrame(ParticleRenderJobData& job);
    static void GenerateVertices(const ParticleGeometryContext& context, const ParticleRendererSettings& settings,
        const ParticleArrays& particles, const ParticleTempArrays& temp, ParticleBillboardVertex* destination);
    static void SortParticles(ParticleArrays& particles, int sortMode, const Matrix4x4f& systemToCamera,
        const Matrix4x4f& cameraToWorld);
    static void WriteQuadIndices(uint16_t* destination, uint32_t indexCount);
    // One transformed copy of its mesh per particle, chunk after chunk, with
    // the plan's vertex layout; indices relative to each chunk's first vertex.
    static void WriteMeshParticles(const ParticleGeometryContext& context, const ParticleRendererSettings& settings,
        const MeshParticleDrawInfo& plan, const ParticleArrays& particles, const ParticleTempArrays& temp,
        uint8_t* vertexDestination, uint16_t* indexDestination);
    static void ReleaseJobData(ParticleRenderJobData* job);

    // What the last preparation left.
    const DynamicVBOChunkHandle& GetChunkHandle() const { return m_ChunkHandle; }
    uint32_t GetPreparedParticleCount() const { return m_ParticleCount; }
    uint32_t GetVertexByteOffset() const { return m_VertexOffset; }
    uint32_t GetIndexByteOffset() const { return m_IndexOffset; }
    const MeshParticleDrawInfo& GetMeshPlan() const { return m_MeshPlan; }
    const Matrix4x4f& GetMeshWorldMatrix() const { return m_WorldMatrix; }

    ParticleSystemRenderMode GetRenderMode() const { return (ParticleSystemRenderMode)m_RenderMode; }
    ParticleSystemSortMode GetSortMode() const { return (ParticleSystemSortMode)m_SortMode; }
    float GetMinParticleSize() const { return m_MinParticleSize; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    float GetVelocityScale() const { return m_VelocityScale; }
    float GetLengthScale() const { return m_LengthScale; }
    float GetSortingFudge() const { return m_SortingFudge; }
    float GetNormalDirection() const { return m_NormalDirection; }
    ParticleRenderAlignment GetRenderAlignment() const { return (ParticleRenderAlignment)m_RenderAlignment; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    // The largest bounds-extent length of the usable meshes; 0 until the
    // mesh caches exist.
    float GetMaxMeshExtent() const { return m_MaxMeshExtent; }

    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int m_RenderAlignment;
    Vector3f m_Pivot;
    PPtr<Mesh> m_Meshes[kMaxMeshes];

private:
    void SetDefaults();
    void FillSettings(ParticleRendererSettings& settings) const;

    float m_MaxMeshExtent;
    Mesh* m_CachedMeshes[kMaxMeshes] = {};
    ListNode<Object> m_MeshUserNodes[kMaxMeshes];
    Mesh* m_LinkedMeshes[kMaxMeshes] = {};
    dynamic_array<uint16_t> m_CachedMeshIndices[kMaxMeshes];
    AABB m_Bounds;
    DynamicVBOChunkHandle m_ChunkHandle;
    uint32_t m_VertexOffset = 0;
    uint32_t m_IndexOffset = 0;
    uint32_t m_ParticleCount = 0;
    Matrix4x4f m_WorldMatrix;
    MeshParticleDrawInfo m_MeshPlan;
    Matrix4x4f m_PreparedWorldToClip;
    uint32_t m_PreparedCullingMask = 0;
    bool m_WarnedRenderMode = false;
};

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Pivot, "m_Pivot", kTransferAsColorOrBoundsMask);
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
}
