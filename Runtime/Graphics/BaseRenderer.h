#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"

class BaseRenderer;
class Material;
class Mesh;
class RenderNodeQueue;
struct ChannelAssigns;
class ShaderPropertySheet;
class Transform;

// The part of a renderer that culling and the render loops copy as one block:
// a visible node record starts with exactly these four fields.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType;
};

// One queued draw of a batch: where it goes, what draws it and which subset.
struct BatchEntry
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer;
    // -1 for a draw added by renderer rather than by render node queue entry.
    int32_t nodeQueueIndex;
    int32_t subsetIndex;
    int32_t transformType;
};

// Renderer kinds, as the renderer-type byte and the per-kind culling hooks
// count them.
enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererTypeCount = 11
};

// The render-side view of a drawable component: what culling, shadow casting
// and the render loops read without touching the component. Render node
// queues flatten it into self-contained entries.
// Thread safety: written on the main thread; culling jobs read its fields
// while the culling scene is locked.
class BaseRenderer
{
public:
    explicit BaseRenderer(int rendererType);
    virtual ~BaseRenderer();

    // Draws one subset of the geometry with the pass already set.
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    // Appends the renderer's entry to `queue`; answers its index.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, int sceneListIndex, int sceneNodeIndex, int tagID);
    virtual bool CanDynamicBatch() const { return false; }
    // True for kinds whose world box is kept as given (particles) rather
    // than placed from the local box by the world matrix.
    virtual bool HasOwnWorldAABB() const { return false; }
    // Draws several entries of the same kind with the same pass in one call:
    // by default as mesh batches (static runs, dynamic runs, single draws).
    virtual void RenderMultiple(const BatchEntry* entries, int count, bool dynamicBatching,
        const ChannelAssigns& channels);
    // The mesh a kind numbered 10 or above hands to mesh batching; none by default.
    virtual Mesh* GetMeshForBatching() const { return nullptr; }
    virtual void RendererBecameVisible() { m_Visible = 1; }
    virtual void RendererBecameInvisible() { m_Visible = 0; }
    virtual int GetLayer() const = 0;
    virtual int GetCustomValue() const { return 0; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int slot) const = 0;
    // Statically batched kinds map slots through their subset table.
    virtual int GetSubsetIndex(int slot) const { return slot; }
    virtual int GetStaticBatchMeshID() const { return 0; }
    virtual int GetMeshBatchKey() const { return 0; }
    virtual int GetExtraFlags() const { return 0; }
    // Refreshes the transform info (world matrix, world box, local box,
    // transform type) from wherever the kind keeps its placement.
    virtual void UpdateTransformInfo() = 0;
    // Told the renderer's culling-scene handle whenever it changes (a
    // swap-removal moves the last node into a hole); -1 when it has none.
    // Kinds that register with the scene keep it to give back on removal.
    virtual void SetSceneHandle(int handle) { (void)handle; }
    // Tells the renderer's game object that a camera is about to draw it
    // ("OnWillRenderObject"). Kinds without a game object hear nothing.
    virtual void SendWillRenderObject() {}

    // The world box, the transform info refreshed first when either dirty
    // flag is set (both cleared after).
    void GetWorldAABB(AABB& out);
    const AABB& GetWorldAABB();
    // For kinds that keep their box right after their transform info.
    const AABB& GetWorldAABBDirect() { return GetWorldAABB(); }
    // Refreshes the transform info when either dirty flag is set and clears both.
    void EnsureTransformInfoUpToDate();

    void SetLocalAABB(const AABB& box);
    const AABB& GetLocalAABB() const { return m_TransformInfo.localAABB; }
    const Matrix4x4f& GetWorldMatrix() const { return m_TransformInfo.worldMatrix; }
    void SetWorldMatrix(const Matrix4x4f& matrix);
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    int GetTransformType() const { return m_TransformInfo.transformType; }

    void SetTransformDirty() { m_TransformDirty = 1; }
    void SetBoundsDirty() { m_BoundsDirty = 1; }
    bool IsTransformDirty() const { return m_TransformDirty != 0; }
    bool IsBoundsDirty() const { return m_BoundsDirty != 0; }
    bool IsTransformInfoDirty() const { return (m_TransformDirty | m_BoundsDirty) != 0; }

    const Vector4f& GetLightmapST() const { return m_LightmapST; }
    const Vector4f& GetRealtimeLightmapST() const { return m_RealtimeLightmapST; }
    void SetLightmapST(const Vector4f& st) { m_LightmapST = st; }
    void SetRealtimeLightmapST(const Vector4f& st) { m_RealtimeLightmapST = st; }
    uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
    uint16_t GetRealtimeLightmapIndex() const { return m_RealtimeLightmapIndex; }
    void SetLightmapIndex(uint16_t index) { m_LightmapIndex = index; }
    void SetRealtimeLightmapIndex(uint16_t index) { m_RealtimeLightmapIndex = index; }
    int GetRendererType() const { return m_RendererType; }
    int GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(int mode) { m_CastShadows = uint8_t(mode); }
    bool GetReceiveShadows() const { return m_ReceiveShadows != 0; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive ? 1 : 0; }
    bool IsVisibleInScene() const { return m_Visible != 0; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int usage) { m_ReflectionProbeUsage = usage; }
    int GetGlobalSortingValue() const { return m_GlobalSortingValue; }
    void SetGlobalSortingValue(int value) { m_GlobalSortingValue = value; }
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }

    // The per-renderer property overrides; the renderer holds one reference
    // to the sheet it is given (null clears).
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    void SetCustomProperties(ShaderPropertySheet* sheet);

    // The sorting value of layer 0, order 0.
    static constexpr int32_t kDefaultGlobalSortingValue = int32_t(0x80008000u);
    static constexpr uint16_t kNoLightmap = 0xFFFF;

protected:
    // The world box from the local box placed by the world matrix: the part
    // of a transform refresh every kind shares.
    void UpdateWorldAABBFromLocal();
    void SetRendererType(int type) { m_RendererType = uint8_t(type); }

    Vector4f m_LightmapST;
    Vector4f m_RealtimeLightmapST;
    uint16_t m_LightmapIndex;
    uint16_t m_RealtimeLightmapIndex;
    uint8_t m_RendererType;
    uint8_t m_CastShadows;
    uint8_t m_ReceiveShadows;
    uint8_t m_Visible;
    int32_t m_ReflectionProbeUsage;
    uint8_t m_TransformDirty;
    uint8_t m_BoundsDirty;
    TransformInfo m_TransformInfo;
    ShaderPropertySheet* m_CustomProperties;
    int32_t m_GlobalSortingValue;
    PPtr<Transform> m_ProbeAnchor;
};
