#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Camera/ReflectionProbeData.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtr.h"

class Texture;
class RenderTexture;
class BaseRenderer;
class Transform;
class Camera;

// The two cube textures a probe renders and blurs in: reused by every probe
// whose key (device, type, resolution, HDR, colour space, sRGB) is equal
// once the render that took them is finished.
struct ProbeRenderTargets
{
    uint64_t key[2] = {0, 0};
    bool free = false;
    // By reference: the object model may destroy hidden objects before the
    // registry goes at shutdown.
    PPtr<RenderTexture> target;
    PPtr<RenderTexture> convolution;
};

// One reflection probe as the registry reads it. No probe component exists
// here: whoever owns a record registers it (AddProbe) and takes it out
// again (RemoveProbe) before it goes; the registry writes the run-time part.
struct ReflectionProbeRecord
{
    enum Type
    {
        kCube = 0,
        kCard = 1,
    };
    enum Mode
    {
        kBaked = 0,
        kRealtime = 1,
        kCustom = 2,
    };
    enum TimeSlicing
    {
        kAllFacesAtOnce = 0,
        kIndividualFaces = 1,
        kNoTimeSlicing = 2,
    };

    int type = kCube;
    int mode = kBaked;
    int refreshMode = 0;
    int timeSlicingMode = kNoTimeSlicing;
    int resolution = 128;
    int importance = 1;
    Vector3f boxSize = Vector3f(10.0f, 10.0f, 10.0f);
    Vector3f boxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    // How far past its box a probe still blends in (the deferred paths fade
    // it out over this distance).
    float blendDistance = 1.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    int cullingMask = -1;
    int clearFlags = 1;
    ColorRGBAf backgroundColor = ColorRGBAf(0.19f, 0.3f, 0.47f, 0.0f);
    PPtr<Texture> bakedTexture;
    PPtr<Texture> customTexture;
    float intensity = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    bool occlusionCulling = true;
    // Where the probe stands and which game object carries it (instance ID).
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f lossyScale = Vector3f(1.0f, 1.0f, 1.0f);
    int32_t gameObjectID = 0;
    const char* name = "Reflection Probe";
    // A probe placed in a scene follows its transform: every update reads
    // position, rotation and scale from it. Null for records placed by hand.
    const Transform* transform = nullptr;

    // Written by the registry.
    bool renderPending = false;
    int pendingFrame = -1;
    int lastRenderFrame = -1;
    int index = -1;
    bool dirty = false;
    bool rendered = false;
    Texture* realtimeTexture = nullptr;
    Texture* targetTexture = nullptr;
    ProbeRenderTargets* renderTargets = nullptr;
};

// One cube probe of the tables.
// Whether a reflection probe's cube faces are being rendered now (a
// process-wide count, raised for the length of each render): what the scene
// draws while it is raised lands in a probe, not on screen. Main thread.
bool IsRenderingReflectionProbe();

struct CubeProbeData
{
    int32_t textureID = 0;
    Vector4f hdr;
    Vector3f position;
    float boxProjection = 0.0f;
    int32_t importance = 0;
    float blendDistance = 0.0f;
};

// Where a card probe stands and which way it looks.
struct CardProbeFrame
{
    Vector3f position;
    Vector3f forward;
};

// A card probe's picture: its axes over its scale (so a point's offset
// dotted with them gives its place on the card), texture and decode values.
struct CardProbeData
{
    Vector3f right;
    Vector3f up;
    int32_t textureID = 0;
    Vector4f hdr;
};

void ClearReflectionProbeData(RendererReflectionProbeData& result);

// The reflection probes of the loaded scenes and the sky reflection that
// renderers outside every probe receive: flat tables of the probes' boxes,
// textures and decode values rebuilt every frame, the queues of realtime
// renders (spread over frames when a probe asks for it), and for each
// renderer its two cube maps and their blend. One process-wide registry,
// made and destroyed with the render settings' class.
// Thread safety: main thread only.
class ReflectionProbeRegistry
{
public:
    struct RenderRequest
    {
        ReflectionProbeRecord* probe;
        int faceMask;
        int kind;
    };
    enum RequestKind
    {
        kRenderFaces = 0,
        kConvolveFaces = 1,
        kFinish = 2,
        kAllInOneStep = 3,
    };
    static constexpr int kAllFaces = 63;

    ReflectionProbeRegistry();
    ~ReflectionProbeRegistry();
    ReflectionProbeRegistry(const ReflectionProbeRegistry&) = delete;
    ReflectionProbeRegistry& operator=(const ReflectionProbeRegistry&) = delete;

    // `cubemap` may be null (no sky reflection).
    void SetSkyReflection(Texture* cubemap, float intensity);
    Texture* GetSkyReflection() const { return m_SkyReflection.Dereference(); }
    Texture* GetSkyReflectionCubemap() const { return GetSkyReflection(); }
    float GetSkyIntensity() const { return m_SkyIntensity; }
    // The built-in black cube's ID when the sky reflection does not resolve.
    TextureID GetSkyReflectionTextureID() const;
    Vector4f GetSkyReflectionDecodeValues() const;

    // Borrowed until RemoveProbe; adding twice keeps one entry.
    void AddProbe(ReflectionProbeRecord& probe);
    // Drops the probe's queued requests too, so no later update reaches it.
    void RemoveProbe(ReflectionProbeRecord& probe);
    size_t GetProbeCount() const { return m_Probes.size(); }

    // The per-frame step after the off-screen cameras; true when a probe
    // finished rendering in it.
    bool Update();
    // Queues a realtime render; the frame number of the request.
    int ScheduleProbeRender(ReflectionProbeRecord& probe, int timeSlicingMode, Texture* target, bool force);
    size_t GetImmediateRequestCount() const { return m_ImmediateRequests.size(); }
    size_t GetTimeSlicedRequestCount() const { return m_TimeSlicedRequests.size(); }
    size_t GetRenderTargetCount() const { return m_RenderTargets.size(); }
    // Renders of probe views (a cube's faces or a card's view) so far: a
    // render with two reflection bounces draws its probe twice.
    int GetProbeViewRenderCount() const { return m_ProbeViewRenders; }
    // The key of the render targets a probe of these settings renders into.
    static void RenderTargetKey(const ReflectionProbeRecord& probe, uint64_t key[2]);

    void GetRendererProbeBlend(int usage, const Transform* anchor, const AABB& bounds,
        const RendererReflectionProbeData& sky, RendererReflectionProbeData& result) const;
    // The anchor's own cube probe, else null after moving the bounds' centre to the anchor.
    const ReflectionProbeRecord* GetAnchorProbe(const Transform* anchor, AABB& bounds) const;
    void CopySkyData(RendererReflectionProbeData& result) const { result = m_SkyData; }
    const std::vector<AABB>& GetCubeProbeBounds() const { return m_CubeBounds; }
    const std::vector<CubeProbeData>& GetCubeProbeData() const { return m_CubeData; }
    const std::vector<CardProbeFrame>& GetCardProbeFrames() const { return m_CardFrames; }
    const std::vector<CardProbeData>& GetCardProbeData() const { return m_CardData; }

    // Mode 0 baked, 2 custom, 1 realtime (black cube, or black for a card,
    // until rendered); other
    // modes log "Unknown probe mode: %d" and give none.
    static Texture* GetReflectionTexture(const ReflectionProbeRecord& probe);

private:
    void RebuildTables();
    void RunRequest(const RenderRequest& request);
    void RenderFaces(ReflectionProbeRecord& probe, int faceMask);
    void RenderCard(ReflectionProbeRecord& probe, Camera& camera, RenderTexture& target);
    void ConvolveFaces(ReflectionProbeRecord& probe, int faceMask);
    void FinishRender(ReflectionProbeRecord& probe);
    ProbeRenderTargets* AcquireRenderTargets(ReflectionProbeRecord& probe);
    void ReleaseRenderTargets(ReflectionProbeRecord& probe);
    void WriteTableRecords(ReflectionProbeRecord& probe);
    bool IsQueued(const ReflectionProbeRecord& probe) const;

    PPtr<Texture> m_SkyReflection;
    float m_SkyIntensity = 1.0f;
    std::vector<ReflectionProbeRecord*> m_Probes;
    int m_RealtimeAllowed = -1;
    int m_ProbeViewRenders = 0;
    std::vector<RenderRequest> m_ImmediateRequests;
    std::deque<RenderRequest> m_TimeSlicedRequests;
    std::vector<ProbeRenderTargets*> m_RenderTargets;
    std::vector<AABB> m_CubeBounds;
    std::vector<CubeProbeData> m_CubeData;
    std::vector<CardProbeFrame> m_CardFrames;
    std::vector<CardProbeData> m_CardData;
    RendererReflectionProbeData m_SkyData;
};

void CreateReflectionProbeRegistry();
void DestroyReflectionProbeRegistry();
// Null outside the render settings' class start-up and clean-up.
ReflectionProbeRegistry* GetReflectionProbeRegistry();
// The render manager's per-frame call (after the off-screen cameras).
void UpdateReflectionProbeRegistry();
