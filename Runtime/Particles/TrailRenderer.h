#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class Camera;
class Object;

// The five colours of a trail, head to tail, stored as a "Gradient" of
// "m_Color[0]" ... "m_Color[4]".
struct TrailColors
{
    ColorRGBA32 colors[5];

    static const char* GetTypeString() { return "Gradient"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What one trail's strip job reads: a copy made on the main thread, freed by
// the job. Positions follow the record, head first.
struct TrailJobData
{
    // Where the device put this trail's vertices (null when it mapped nothing).
    GeometryJobOutput output;
    ColorRGBA32 colors[5];
    float startWidth;
    float endWidth;
    uint8_t mode;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    int32_t positionCount;

    Vector3f* GetPositions() { return reinterpret_cast<Vector3f*>(this + 1); }
    const Vector3f* GetPositions() const { return reinterpret_cast<const Vector3f*>(this + 1); }
};

// A ribbon left behind a moving game object: recorded world positions live
// for m_Time seconds and are drawn as a camera-facing strip from the object
// through them, its width and colour running from head to tail. Strips are
// built per camera by geometry jobs into the device's dynamic buffer.
// Thread safety: main thread; a strip job reads only its own TrailJobData
// and writes only its own range of the chunk.
class TrailRenderer : public Renderer
{
public:
    static constexpr int kClassID = 96;
    static constexpr bool kIsAbstract = false;
    static constexpr int kRendererType = 6;
    // Position, colour and texture coordinate 0.
    static constexpr uint32_t kChannelMask = 13;
    static constexpr uint32_t kVertexStride = 24;
    typedef Renderer Super;
    static const char* GetClassStringStatic() { return "TrailRenderer"; }

    explicit TrailRenderer(MemoryLabel label);
    ~TrailRenderer() override;
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    // Renderer slots.
    void UpdateSceneMembership() override { UpdateTrail(); }
    void UpdateTransformInfo() override;
    bool HasOwnWorldAABB() const override { return true; }
    bool CanDynamicBatch() const override { return true; }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // Draws the trails of `entries`, each group of one chunk in one call.
    void RenderMultiple(const BatchEntry* entries, int count, bool dynamicBatching,
        const ChannelAssigns& channels) override;

    void OnTransformChanged();
    // The frame's update: expiry, recording, bounds, self-destruction.
    void UpdateTrail();
    // Builds the strips of the trails among `renderers` for `camera`, keeping
    // those still valid for it this frame. The type-6 preparation callback.
    static void PrepareTrails(BaseRenderer* const* renderers, int count, Object& camera);
    // Writes n >= 2 positions' strip (2 n vertices of 24 bytes) to `out`.
    static void BuildTrailStrip(const TrailJobData& data, uint8_t* out);

    // The live points, oldest first.
    int GetPointCount() const { return m_Count; }
    Vector3f GetPoint(int ageIndex) const { return m_Points[size_t((m_Oldest + ageIndex) % int(m_Points.size()))].position; }
    const MinMaxAABB& GetBounds() const { return m_Bounds; }
    bool IsArmed() const { return m_Armed; }
    const DynamicVBOChunkHandle& GetChunk() const { return m_Chunk; }
    uint32_t GetVertexOffset() const { return m_VertexOffset; }

    TrailColors m_Colors;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;

private:
    struct TrailPoint
    {
        Vector3f position;
        float time;
    };

    void ExpirePoints(float now);
    void AddPoint(const Vector3f& position, float now);
    // A job record for this trail for `camera`, or null when it has fewer than 2 points.
    TrailJobData* NewJobData(const Camera& camera) const;
    static void BuildTrailVertices(void* task);

    bool m_Moved = false;
    bool m_Armed = false;
    dynamic_array<TrailPoint> m_Points;
    int32_t m_Newest = 0;
    int32_t m_Oldest = 0;
    int32_t m_Count = 0;
    MinMaxAABB m_Bounds;
    DynamicVBOChunkHandle m_Chunk;
    uint32_t m_VertexOffset = 0;
    Matrix4x4f m_PreparedWorldToClip;
    uint32_t m_PreparedCullingMask = 0;
};

template<class TransferFunction>
void TrailColors::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(colors[i], kNames[i]);
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", 0x800);
    transfer.Transfer(m_StartWidth, "m_StartWidth", 0x800);
    transfer.Transfer(m_EndWidth, "m_EndWidth", 0x800);
    transfer.Transfer(m_Colors, "m_Colors", 0x800);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        if (!m_Autodestruct)
            m_Armed = false;
    }
}
