/*
 * Keeps the list of borrowed probe records, renders their reflections and chooses up to two cube
 * probes to blend for a given set of bounds. Update reads poses, schedules renders, rebuilds the
 * cube and card tables and then runs queued requests. A render passes through faces, convolution
 * and finish, and holds one pooled pair of render targets from the first step to the last. The
 * blend query works from the tables, so its answer is as fresh as the last rebuild or finished
 * render. A record's index is meaningful only for the tables of the latest rebuild.
 */
#include "Runtime/Lighting/ReflectionProbeRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapGPUUtility.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/SpookyHash.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Objects/Transform.h"

namespace
{
ReflectionProbeRegistry* s_Registry = nullptr;
// The hidden camera every cube probe renders through, made on first use.
PPtr<Camera> s_ProbeCamera;

constexpr int kHideAndDontSave = 61;
constexpr int k2DDimension = 2;
constexpr int kCubeDimension = 4;
constexpr int kTrilinearFilter = 2;
// The blur's first level once the faces' own convolution did level 1.
constexpr int kFinishFirstLevel = 2;
// Floor for overlap and renderer volumes. It keeps a flat renderer from causing a division by zero
// and gives a probe that merely touches a weight above zero.
constexpr float kMinimumVolume = 0.00001f;

Vector4f DecodeValues(const Texture* texture, float intensity)
{
    // Intensity is left out here because the ID helpers below substitute a black texture for a
    // missing one.
    if (texture == nullptr)
        return GetTextureDecodeValues(0, false);
    const bool flag = GetActiveColorSpace() == kLinearColorSpace && texture->GetStoredColorSpace() != 0;
    return GetTextureDecodeValuesForColor(texture->GetUsageMode(), flag, intensity);
}

TextureID CubeIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackCubeTextureID();
}

TextureID CardIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackTextureID();
}

// The probe's unscaled local-to-world axes.
Matrix4x4f ProbeFrame(const ReflectionProbeRecord& probe)
{
    Matrix4x4f frame;
    QuaternionToMatrix(probe.rotation, frame);
    return frame;
}

// The box is axis-aligned in world space: the offset is added without the probe's rotation or
// scale. A negative size counts as its magnitude, so -4 gives an extent of 2.
AABB ProbeBox(const ReflectionProbeRecord& probe)
{
    const Vector3f size = probe.boxSize;
    return AABB(probe.position + probe.boxOffset,
        Vector3f(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f));
}

// The volume the two boxes share; negative when they do not touch.
float OverlapVolume(const AABB& a, const AABB& b)
{
    // The larger minimum and the smaller maximum bound the shared box: ranges 0 to 4 and 3 to 6
    // share 3 to 4. Boxes that meet only at a face yield 0 rather than -1, and so still count as
    // touching.
    const Vector3f low = Max(a.GetMin(), b.GetMin());
    const Vector3f high = Min(a.GetMax(), b.GetMax());
    if (high.x < low.x || high.y < low.y || high.z < low.z)
        return -1.0f;
    return (high.x - low.x) * (high.y - low.y) * (high.z - low.z);
}

// Shared sides count as enclosed, so two equal boxes enclose each other and the order in which a
// caller tests them decides the case.
bool Encloses(const AABB& outer, const AABB& inner)
{
    const Vector3f oMin = outer.GetMin(), oMax = outer.GetMax(), iMin = inner.GetMin(), iMax = inner.GetMax();
    return oMin.x <= iMin.x && oMin.y <= iMin.y && oMin.z <= iMin.z && oMax.x >= iMax.x && oMax.y >= iMax.y &&
        oMax.z >= iMax.z;
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Grows a box-projected entry until it contains the renderer: a box from 0 to 4 and bounds from 3
// to 6 give 0 to 6, so center 3 and extent 3. The sky entry built in RebuildTables has projection
// 0 and leaves early, which matters because averaging its infinite corners would give NaN.
void EncloseBounds(RendererReflectionProbeData::Entry& entry, const AABB& bounds)
{
    if (entry.boxProjection == 0.0f)
        return;
    const AABB box(entry.center, entry.extent);
    const Vector3f low = Min(box.GetMin(), bounds.GetMin());
    const Vector3f high = Max(box.GetMax(), bounds.GetMax());
    entry.center = (low + high) * 0.5f;
    entry.extent = (high - low) * 0.5f;
}

int CurrentFrame()
{
    return GetTimeSource().GetFrameCount();
}

// A count rather than a flag, so that when scopes nest, the end of an inner one does not clear the
// state of the outer.
int s_RenderingProbe = 0;

// Raises the rendering-a-probe count for one render.
class RenderingProbeScope
{
public:
    RenderingProbeScope() { ++s_RenderingProbe; }
    ~RenderingProbeScope() { --s_RenderingProbe; }
    RenderingProbeScope(const RenderingProbeScope&) = delete;
    RenderingProbeScope& operator=(const RenderingProbeScope&) = delete;
};

// Returns the existing camera while it is alive and builds another once the reference no longer
// resolves. Callers must handle null, which comes back when the object or its camera component
// could not be made.
Camera* ProbeCamera()
{
    if (Camera* camera = s_ProbeCamera.Dereference())
        return camera;
    Kemra::GameObject* object = CreateGameObjectWithHideFlags("Reflection Probes Camera", 1, kHideAndDontSave,
        "Transform", "Camera");
    Component* component = object != nullptr ? object->QueryComponentByType(Camera::kClassID) : nullptr;
    Camera* camera = static_cast<Camera*>(component);
    if (camera == nullptr)
        return nullptr;
    // The camera stays disabled because RenderFaces and RenderCard start its renders themselves.
    camera->SetEnabled(false);
    s_ProbeCamera = PPtr<Camera>(camera);
    return camera;
}

// Without mips the probe still renders, but ConvolveFaces and FinishRender skip the blur.
bool ProbeTexturesHaveMips(int dimension)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasMipmappedRenderTextures && !(dimension == kCubeDimension && caps.noMipmapsForCubeRenderTextures);
}

// A texture a probe renders, blurs or keeps its result in.
RenderTexture* MakeProbeTexture(const ReflectionProbeRecord& probe)
{
    const int dimension = probe.type == ReflectionProbeRecord::kCard ? k2DDimension : kCubeDimension;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetName(probe.name);
    // The texture belongs to no scene, so whoever holds it must destroy it: the pool for its
    // pairs, and RemoveProbe or FinishRender for a record's own copy.
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetWidth(probe.resolution);
    texture->SetHeight(probe.resolution);
    texture->SetDimension(dimension);
    texture->SetColorFormat(probe.hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat());
    texture->SetDepthFormat(0);
    // The same condition goes into RenderTargetKey, so a pooled pair is not reused across a change
    // of color space.
    texture->SetSRGBReadWrite(GetActiveColorSpace() == kLinearColorSpace && !probe.hdr);
    const bool mips = ProbeTexturesHaveMips(dimension);
    texture->SetMipMap(mips);
    // The convolution writes the smaller levels itself; automatic generation would replace the
    // blurred levels with plain reductions.
    texture->SetGenerateMips(false);
    if (mips)
        texture->SetFilterMode(kTrilinearFilter);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    return texture;
}

// A finished render into the texture that keeps it: a cube level by level, a card as a blit.
void CopyResult(bool cube, RenderTexture& source, RenderTexture& destination)
{
    if (cube)
        CubemapGPUUtility::CopyCubemap(source, destination);
    else
        Graphics::Blit(&source, &destination);
}

// The reference is cleared even when the texture has already gone, so calling this twice does no
// harm.
void DestroyTexture(PPtr<RenderTexture>& texture)
{
    if (RenderTexture* alive = texture.Dereference())
        DestroyObjectImmediate(alive, true);
    texture = PPtr<RenderTexture>();
}
}

void ClearReflectionProbeData(RendererReflectionProbeData& result)
{
    result = RendererReflectionProbeData{};
}

ReflectionProbeRegistry::ReflectionProbeRegistry()
{
    ClearReflectionProbeData(m_SkyData);
}

// The registry owns the pooled pairs but not the records. Records that are still listed outlive
// it, so their pointers into the pool are cleared last.
ReflectionProbeRegistry::~ReflectionProbeRegistry()
{
    for (ProbeRenderTargets* targets : m_RenderTargets)
    {
        DestroyTexture(targets->target);
        DestroyTexture(targets->convolution);
        KEMRA_DELETE(targets, kMemDefault);
    }
    for (ReflectionProbeRecord* probe : m_Probes)
        probe->renderTargets = nullptr;
}

// Two probes may share a pair only if everything that shapes the textures agrees: renderer, type,
// resolution, HDR and color space. The name is left out, so a reused pair keeps the name of the
// probe it was first made for.
void ReflectionProbeRegistry::RenderTargetKey(const ReflectionProbeRecord& probe, uint64_t key[2])
{
    // Field by field, each step seeded with the previous result.
    key[0] = key[1] = 0;
    auto add = [key](int32_t value) { SpookyHash::Hash128(&value, sizeof value, &key[0], &key[1]); };
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    add(int32_t(GetGfxDevice().GetRenderer()));
    add(probe.type);
    add(probe.resolution);
    add(probe.hdr ? 1 : 0);
    add(linear ? 1 : 0);
    add(linear && !probe.hdr ? 1 : 0);
}

// Repeated calls during one render return the same pair, which lets time-sliced faces from several
// frames collect in one target. The key is compared only when a probe holds no pair. Pairs go back
// to the pool instead of being destroyed, so the pool grows to the largest number of matching
// pairs in use at once.
ProbeRenderTargets* ReflectionProbeRegistry::AcquireRenderTargets(ReflectionProbeRecord& probe)
{
    if (probe.renderTargets != nullptr)
        return probe.renderTargets;
    uint64_t key[2];
    RenderTargetKey(probe, key);
    for (ProbeRenderTargets* targets : m_RenderTargets)
        if (targets->free && targets->key[0] == key[0] && targets->key[1] == key[1])
        {
            targets->free = false;
            probe.renderTargets = targets;
            return targets;
        }
    ProbeRenderTargets* targets = KEMRA_NEW(ProbeRenderTargets, kMemDefault)();
    targets->key[0] = key[0];
    targets->key[1] = key[1];
    targets->target = PPtr<RenderTexture>(MakeProbeTexture(probe));
    targets->convolution = PPtr<RenderTexture>(MakeProbeTexture(probe));
    m_RenderTargets.push_back(targets);
    probe.renderTargets = targets;
    return targets;
}

// Only marks the pair as free; its textures stay allocated for the next probe with the same key. A
// probe that holds no pair passes through unchanged.
void ReflectionProbeRegistry::ReleaseRenderTargets(ReflectionProbeRecord& probe)
{
    if (probe.renderTargets != nullptr)
        probe.renderTargets->free = true;
    probe.renderTargets = nullptr;
}

void ReflectionProbeRegistry::SetSkyReflection(Texture* cubemap, float intensity)
{
    m_SkyReflection = PPtr<Texture>(cubemap);
    m_SkyIntensity = intensity;
    // m_SkyData caches the texture ID and decode values, so it has to be rebuilt for the new sky
    // to show.
    RebuildTables();
}

TextureID ReflectionProbeRegistry::GetSkyReflectionTextureID() const
{
    return CubeIDOrBlack(GetSkyReflection());
}

Vector4f ReflectionProbeRegistry::GetSkyReflectionDecodeValues() const
{
    return DecodeValues(GetSkyReflection(), m_SkyIntensity);
}

// Stores the record's address, so the record must not move until RemoveProbe. Adding it twice has
// no effect. The probe gets its index and table entry at the next rebuild, not here.
void ReflectionProbeRegistry::AddProbe(ReflectionProbeRecord& probe)
{
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
        m_Probes.push_back(&probe);
}

void ReflectionProbeRegistry::RemoveProbe(ReflectionProbeRecord& probe)
{
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    // A queued request would otherwise outlive the record it points at.
    auto ofProbe = [&probe](const RenderRequest& request) { return request.probe == &probe; };
    m_ImmediateRequests.erase(std::remove_if(m_ImmediateRequests.begin(), m_ImmediateRequests.end(), ofProbe),
        m_ImmediateRequests.end());
    m_TimeSlicedRequests.erase(std::remove_if(m_TimeSlicedRequests.begin(), m_TimeSlicedRequests.end(), ofProbe),
        m_TimeSlicedRequests.end());
    // The record points to its realtime texture with a raw pointer, so both the texture and the
    // pointer are dealt with here.
    if (probe.realtimeTexture != nullptr)
        DestroyObjectImmediate(probe.realtimeTexture, true);
    probe.realtimeTexture = nullptr;
    ReleaseRenderTargets(probe);
    probe.index = -1;
    probe.renderPending = false;
    // Removing an entry shifts the later ones: with cubes 0, 1 and 2, dropping 1 turns 2 into 1.
    // The rebuild hands out matching indices again.
    RebuildTables();
}

Texture* ReflectionProbeRegistry::GetReflectionTexture(const ReflectionProbeRecord& probe)
{
    switch (probe.mode)
    {
        case ReflectionProbeRecord::kBaked:
            return probe.bakedTexture.Dereference();
        case ReflectionProbeRecord::kCustom:
            return probe.customTexture.Dereference();
        case ReflectionProbeRecord::kRealtime:
            // A realtime probe shows black until its first render into its own texture has
            // finished, so a half-rendered or unblurred cube is never handed out.
            if (probe.realtimeTexture != nullptr && probe.rendered)
                return probe.realtimeTexture;
            if (probe.type == ReflectionProbeRecord::kCard)
                return static_cast<Texture*>(GetBuiltinBlackTexture());
            return static_cast<Texture*>(GetBuiltinBlackCube());
        default:
            LogError(FormatString("Unknown probe mode: %d", probe.mode));
            return nullptr;
    }
}

// Gives every listed probe a new index in list order. Cubes and cards are counted separately, so a
// cube and a card can both have index 0; an index must be read together with the probe's type.
void ReflectionProbeRegistry::RebuildTables()
{
    m_CubeBounds.clear();
    m_CubeData.clear();
    m_CardFrames.clear();
    m_CardData.clear();
    RendererReflectionProbeData::Entry sky{};
    const float infinity = std::numeric_limits<float>::infinity();
    sky.center = Vector3f(0.0f, 0.0f, 0.0f);
    // Infinite extents place every renderer inside the sky's box.
    sky.extent = Vector3f(infinity, infinity, infinity);
    sky.textureID = int32_t(GetSkyReflectionTextureID());
    sky.hdr = GetSkyReflectionDecodeValues();
    sky.position = Vector3f(0.0f, 0.0f, 0.0f);
    sky.boxProjection = 0.0f;
    // Both slots hold the sky, so a renderer without probes gets the same result whatever the
    // blend value.
    m_SkyData.entries[0] = m_SkyData.entries[1] = sky;
    m_SkyData.blend = 0.0f;
    for (ReflectionProbeRecord* probe : m_Probes)
    {
        if (probe->type == ReflectionProbeRecord::kCard)
        {
            probe->index = int(m_CardData.size());
            m_CardFrames.emplace_back();
            m_CardData.emplace_back();
        }
        else
        {
            probe->index = int(m_CubeData.size());
            m_CubeBounds.push_back(ProbeBox(*probe));
            m_CubeData.emplace_back();
        }
        // The placeholder entries must exist first, because this call writes only to slots that
        // are already in the tables.
        WriteTableRecords(*probe);
    }
}

// Refreshes one probe's slot in place. RebuildTables uses it for each probe, and FinishRender uses
// it to publish a new texture without a full rebuild. An index of -1 or one past the end of the
// table is ignored.
void ReflectionProbeRegistry::WriteTableRecords(ReflectionProbeRecord& probe)
{
    if (probe.type == ReflectionProbeRecord::kCard)
    {
        if (probe.index < 0 || size_t(probe.index) >= m_CardData.size())
            return;
        const Texture* texture = GetReflectionTexture(probe);
        const Matrix4x4f frame = ProbeFrame(probe);
        m_CardFrames[size_t(probe.index)] = CardProbeFrame{probe.position, frame.GetAxisZ()};
        CardProbeData& data = m_CardData[size_t(probe.index)];
        // Dividing the unit axis by the scale turns a world offset into a fraction of the card: at
        // scale 4, an offset of 2 along the axis gives 0.5. The floor of 0.01 keeps a zero scale
        // from dividing by zero, and RenderCard uses the same floor.
        data.right = frame.GetAxisX() / std::max(probe.lossyScale.x, 0.01f);
        data.up = frame.GetAxisY() / std::max(probe.lossyScale.y, 0.01f);
        data.textureID = int32_t(CardIDOrBlack(texture));
        data.hdr = DecodeValues(texture, probe.intensity);
        return;
    }
    if (probe.index < 0 || size_t(probe.index) >= m_CubeData.size())
        return;
    const Texture* texture = GetReflectionTexture(probe);
    CubeProbeData& data = m_CubeData[size_t(probe.index)];
    data.textureID = int32_t(CubeIDOrBlack(texture));
    data.hdr = DecodeValues(texture, probe.intensity);
    data.position = probe.position;
    data.boxProjection = probe.boxProjection ? 1.0f : 0.0f;
    data.importance = probe.importance;
    data.blendDistance = probe.blendDistance;
    m_CubeBounds[size_t(probe.index)] = ProbeBox(probe);
}

// Looks at the immediate queue alone; time-sliced requests are not counted.
bool ReflectionProbeRegistry::IsQueued(const ReflectionProbeRecord& probe) const
{
    return std::any_of(m_ImmediateRequests.begin(), m_ImmediateRequests.end(),
        [&probe](const RenderRequest& request) { return request.probe == &probe; });
}

// Queues a render and returns the frame in which it was requested. An unforced call for a pending
// probe changes nothing and returns the earlier frame. A target, if given, receives the result of
// this render only, since FinishRender clears it.
int ReflectionProbeRegistry::ScheduleProbeRender(ReflectionProbeRecord& probe, int timeSlicingMode, Texture* target,
    bool force)
{
    if (probe.renderPending && !force)
        return probe.pendingFrame;
    // Requests hold a bare pointer to the record and RemoveProbe is what purges them, so a record
    // that is not in the list must not be queued.
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
        return CurrentFrame();
    probe.renderPending = false;
    probe.targetTexture = target;
    bool queued = true;
    if (timeSlicingMode == ReflectionProbeRecord::kNoTimeSlicing)
    {
        probe.dirty = true;
        // Only realtime probes take this path, and one entry per probe is enough because it covers
        // all the faces and the finish.
        queued = probe.mode == ReflectionProbeRecord::kRealtime && !IsQueued(probe);
        if (queued)
            m_ImmediateRequests.push_back(RenderRequest{&probe, kAllFaces, kAllInOneStep});
    }
    else if (timeSlicingMode == ReflectionProbeRecord::kIndividualFaces)
    {
        // One request per face, with masks 1, 2, 4, 8, 16 and 32. With the two that follow, a
        // render takes eight requests, and Update runs one per call, so it spans at least eight
        // calls and more if other probes are ahead in the queue.
        for (int face = 0; face < 6; ++face)
            m_TimeSlicedRequests.push_back(RenderRequest{&probe, 1 << face, kRenderFaces});
        m_TimeSlicedRequests.push_back(RenderRequest{&probe, kAllFaces, kConvolveFaces});
        m_TimeSlicedRequests.push_back(RenderRequest{&probe, kAllFaces, kFinish});
    }
    else
    {
        // All faces in one request, then the convolution, then the finish: three requests, so at
        // least three calls to Update.
        for (int kind : {kRenderFaces, kConvolveFaces, kFinish})
            m_TimeSlicedRequests.push_back(RenderRequest{&probe, kAllFaces, kind});
    }
    probe.pendingFrame = CurrentFrame();
    probe.renderPending = queued;
    return probe.pendingFrame;
}

// Returns true if a render finished during this call. Poses are read first because both the table
// rebuild and the renders use the copies in the records.
bool ReflectionProbeRegistry::Update()
{
    for (ReflectionProbeRecord* probe : m_Probes)
        if (probe->transform != nullptr)
        {
            probe->position = probe->transform->GetPosition();
            probe->rotation = probe->transform->GetRotation();
            probe->lossyScale = probe->transform->GetLossyScale();
        }
    // These probes ask again on each update. Since the call is not forced, a render that is still
    // pending keeps its place and does not start over.
    for (ReflectionProbeRecord* probe : m_Probes)
        if (probe->refreshMode == 1 && probe->mode == ReflectionProbeRecord::kRealtime)
            ScheduleProbeRender(*probe, probe->timeSlicingMode, nullptr, false);
    RebuildTables();
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    const QualitySetting* level = quality != nullptr ? quality->GetCurrent() : nullptr;
    m_RealtimeAllowed = level != nullptr && level->realtimeReflectionProbes ? 1 : 0;
    // Requests stay queued while realtime probes are switched off and run once the quality level
    // allows them. The tables have been rebuilt by now, so blending goes on with the textures at
    // hand.
    if (m_RealtimeAllowed == 0)
        return false;
    bool finished = false;
    // Copies: a finished render may schedule again.
    const std::vector<RenderRequest> immediate = m_ImmediateRequests;
    m_ImmediateRequests.clear();
    for (const RenderRequest& request : immediate)
    {
        RunRequest(request);
        finished = true;
    }
    if (!m_TimeSlicedRequests.empty())
    {
        // One time-sliced request per call spreads the cost over frames. It is copied and popped
        // before it runs, so changes to the queue during the render cannot touch it.
        const RenderRequest request = m_TimeSlicedRequests.front();
        m_TimeSlicedRequests.pop_front();
        RunRequest(request);
        // Face and convolution steps do not count as finished; only the last step publishes a
        // texture.
        finished |= request.kind == kFinish;
    }
    return finished;
}

void ReflectionProbeRegistry::RunRequest(const RenderRequest& request)
{
    ReflectionProbeRecord& probe = *request.probe;
    switch (request.kind)
    {
        case kRenderFaces:
            RenderFaces(probe, request.faceMask);
            break;
        case kConvolveFaces:
            ConvolveFaces(probe, request.faceMask);
            break;
        case kFinish:
            FinishRender(probe);
            break;
        case kAllInOneStep:
        {
            const RenderSettings* settings = GetRenderSettings();
            // At least one pass runs, even with no render settings or a bounce count of 0.
            const int bounces = settings != nullptr ? std::max(1, settings->m_ReflectionBounces) : 1;
            for (int bounce = 0; bounce < bounces; ++bounce)
            {
                RenderFaces(probe, kAllFaces);
                ConvolveFaces(probe, kAllFaces);
            }
            // The finish sits outside the loop: it releases the targets and publishes the result,
            // which must happen once, after the last bounce.
            FinishRender(probe);
            break;
        }
    }
}

void ReflectionProbeRegistry::RenderFaces(ReflectionProbeRecord& probe, int faceMask)
{
    // Fetched before anything else, so that leaving without a camera takes no targets and changes
    // no shared state.
    Camera* camera = ProbeCamera();
    if (camera == nullptr)
        return;
    ProbeRenderTargets* targets = AcquireRenderTargets(probe);
    const RenderSettings* settings = GetRenderSettings();
    const bool oneBounce = settings == nullptr || settings->m_ReflectionBounces <= 1;
    if (oneBounce)
    {
        // A single bounce: the other probes show black while this one renders.
        for (CubeProbeData& data : m_CubeData)
        {
            data.textureID = int32_t(GetBuiltinBlackCubeTextureID());
            data.hdr = GetTextureDecodeValues(0, false);
        }
    }
    camera->SetNear(probe.nearClip);
    camera->SetFar(probe.farClip);
    camera->SetClearFlags(probe.clearFlags);
    camera->SetCullingMask(uint32_t(probe.cullingMask));
    // The background passes through 8 bits per channel, so it has at most 256 steps for each, and
    // its alpha is always 1.
    const ColorRGBA32 quantised = ToColorRGBA32(probe.backgroundColor);
    camera->SetBackgroundColor(ColorRGBAf(quantised.r / 255.0f, quantised.g / 255.0f, quantised.b / 255.0f, 1.0f));
    camera->SetOcclusionCulling(probe.occlusionCulling);
    // The probe's own shadow distance while it renders.
    QualitySettings* quality = GetQualitySettingsIfLoaded();
    // The shadow distance belongs to the quality settings that everything shares, so it is saved
    // here and put back after the render, even if the target turned out to be missing.
    const float savedShadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
    if (quality != nullptr)
        quality->SetShadowDistance(probe.shadowDistance);
    RenderTexture* target = targets->target.Dereference();
    if (target != nullptr)
        ++m_ProbeViewRenders;
    if (target != nullptr && probe.type == ReflectionProbeRecord::kCard)
        RenderCard(probe, *camera, *target);
    else if (target != nullptr)
    {
        RenderingProbeScope rendering;
        Transform* transform = camera->GetGameObject().GetTransformComponent();
        // The faces follow the world axes: a cube probe's own rotation has no influence on its
        // picture.
        transform->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        transform->SetPosition(probe.position);
        // The camera is shared between probe types, and RenderCard leaves it orthographic with the
        // card's aspect, so both are set again for each cube.
        camera->SetOrthographic(false);
        camera->SetAspect(1.0f);
        camera->RenderToCubemap(target, faceMask);
    }
    if (quality != nullptr)
        quality->SetShadowDistance(savedShadowDistance);
    // Brings back the real texture IDs and decode values that were overwritten with black above.
    if (oneBounce)
        RebuildTables();
}

void ReflectionProbeRegistry::RenderCard(ReflectionProbeRecord& probe, Camera& camera, RenderTexture& target)
{
    // One orthographic view from the near plane back along the card's forward axis.
    const Matrix4x4f frame = ProbeFrame(probe);
    const Vector3f forward = frame.GetAxisZ(), up = frame.GetAxisY();
    // The same floor as in WriteTableRecords. It also keeps the aspect finite when a scale is
    // zero.
    const float width = std::max(0.01f, probe.lossyScale.x), height = std::max(0.01f, probe.lossyScale.y);
    Quaternionf rotation;
    // If no rotation can be built from the two axes, the probe's own rotation is used instead.
    if (!LookRotationToQuaternion(-forward, -up, rotation))
        rotation = probe.rotation;
    Transform* transform = camera.GetGameObject().GetTransformComponent();
    // The camera stands in front of the card by the near distance and looks back at it, so its
    // near plane lies on the card: with a near clip of 0.3 it is moved 0.3 along forward.
    transform->SetPositionAndRotation(probe.position + forward * probe.nearClip, rotation);
    camera.SetOrthographic(true);
    // A card scaled 2 by 1 gives size 1 and aspect 2, so the square texture holds the card's
    // picture stretched to fit.
    camera.SetOrthographicSize(height);
    camera.SetAspect(width / height);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetTargetTexture(&target);
    camera.StandaloneRender(0, nullptr, std::string());
    // Detached so that the shared camera does not keep drawing into a pooled texture that may pass
    // to another probe.
    camera.SetTargetTexture(nullptr);
}

// Blurs level 1 of the given faces. Cards and textures without mips have nothing to blur, and a
// probe that holds no targets is skipped.
void ReflectionProbeRegistry::ConvolveFaces(ReflectionProbeRecord& probe, int faceMask)
{
    RenderTexture* target = probe.renderTargets != nullptr ? probe.renderTargets->target.Dereference() : nullptr;
    if (target == nullptr || !target->GetMipMap() || probe.type != ReflectionProbeRecord::kCube)
        return;
    CubemapGPUUtility::ConvolveCubemap(target, probe.renderTargets->convolution.Dereference(), true, faceMask, 1, 1,
        false);
}

// Completes the blur, copies the picture to where it is kept, refreshes the probe's table slot and
// gives the targets back. If the target has gone, the copy is skipped but the bookkeeping still
// runs.
void ReflectionProbeRegistry::FinishRender(ReflectionProbeRecord& probe)
{
    RenderTexture* target = probe.renderTargets != nullptr ? probe.renderTargets->target.Dereference() : nullptr;
    if (target != nullptr)
    {
        const bool cube = probe.type == ReflectionProbeRecord::kCube;
        // Starts at level 2 because ConvolveFaces has already done level 1 for a cube with mips.
        if (cube && target->GetMipMap())
            CubemapGPUUtility::ConvolveCubemap(target, probe.renderTargets->convolution.Dereference(), true,
                kAllFaces, kFinishFirstLevel, -1, true);
        // The class is checked before the cast, since the target arrives as a plain Texture; one
        // of another class does not receive the picture.
        RenderTexture* requested = probe.targetTexture != nullptr &&
                                           probe.targetTexture->GetClassID() == RenderTexture::kClassID
                                       ? static_cast<RenderTexture*>(probe.targetTexture)
                                       : nullptr;
        if (requested != nullptr)
        {
            // The requester keeps the picture; the probe's own copy goes.
            CopyResult(cube, *target, *requested);
            if (probe.realtimeTexture != nullptr)
                DestroyObjectImmediate(probe.realtimeTexture, true);
            probe.realtimeTexture = nullptr;
        }
        else
        {
            // The copy is kept between renders. The pooled target cannot serve as the result,
            // because it goes back to the pool below and may be drawn over for another probe.
            if (probe.realtimeTexture == nullptr)
                probe.realtimeTexture = MakeProbeTexture(probe);
            CopyResult(cube, *target, *static_cast<RenderTexture*>(probe.realtimeTexture));
        }
    }
    if (probe.targetTexture == nullptr)
    {
        probe.rendered = true;
        probe.renderPending = false;
        probe.lastRenderFrame = CurrentFrame();
    }
    probe.targetTexture = nullptr;
    // Must follow the updates of the texture and the rendered flag: GetReflectionTexture reads
    // both, and would otherwise put black or a destroyed texture in the table.
    WriteTableRecords(probe);
    probe.dirty = false;
    // Comes last because the copies above read from the pooled target.
    ReleaseRenderTargets(probe);
}

// Finds a listed cube probe on the anchor's own game object. If there is none, it moves the bounds
// to the anchor's position, keeping their extent, so the caller measures overlap there. An ID of 0
// never matches, nor does a probe without a table index.
const ReflectionProbeRecord* ReflectionProbeRegistry::GetAnchorProbe(const Transform* anchor, AABB& bounds) const
{
    if (anchor == nullptr)
        return nullptr;
    const int32_t gameObject = anchor->GetGameObjectInstanceID();
    for (const ReflectionProbeRecord* probe : m_Probes)
        if (probe->type == ReflectionProbeRecord::kCube && probe->index >= 0 && probe->gameObjectID == gameObject &&
            gameObject != 0)
            return probe;
    bounds.m_Center = anchor->GetPosition();
    return nullptr;
}

// Fills the result with two entries and the share of the first one. It begins as a copy of the
// sky, so each early return leaves a complete answer. Usage 0 or below asks for the sky alone, 2
// lets a lone probe fade into the sky, and 3 takes the first probe in full.
void ReflectionProbeRegistry::GetRendererProbeBlend(int usage, const Transform* anchor, const AABB& boundsIn,
    const RendererReflectionProbeData& sky, RendererReflectionProbeData& result) const
{
    result = sky;
    if (usage <= 0)
        return;
    AABB bounds = boundsIn;
    const ReflectionProbeRecord* anchorProbe = GetAnchorProbe(anchor, bounds);
    if (m_CubeData.empty())
        return;
    struct Candidate
    {
        int index;
        float weight;
        int importance;
        float distance;
    };
    Candidate candidates[2];
    int count = 0;
    // Ranks by higher importance, then larger overlap, then shorter distance. Weights count as
    // equal when their squared difference is at most 0.00001, so when they lie within about 0.003
    // of each other, and then distance decides.
    auto before = [](const Candidate& a, const Candidate& b) {
        if (a.importance != b.importance)
            return a.importance > b.importance;
        const float difference = a.weight - b.weight;
        if (difference * difference > 0.00001f)
            return a.weight > b.weight;
        return a.distance < b.distance;
    };
    // Only the best two survive the sort: keep them as the probes come.
    auto consider = [&](const Candidate& candidate) {
        if (count < 2)
            candidates[count++] = candidate;
        else if (before(candidate, candidates[1]))
            candidates[1] = candidate;
        else
            return;
        // The newcomer may beat the first as well as the second. With equal importance and weights
        // arriving as 2, 5, 3, the pair goes from 2 to 5, 2 and then to 5, 3.
        if (count == 2 && before(candidates[1], candidates[0]))
            std::swap(candidates[0], candidates[1]);
    };
    if (anchorProbe != nullptr)
    {
        // A probe on the anchor is taken without any overlap test, and usage 3 gives it the full
        // blend below.
        usage = 3;
        const size_t i = size_t(anchorProbe->index);
        consider(Candidate{int(i), 1.0f, m_CubeData[i].importance, SquaredDistance(m_CubeBounds[i].m_Center, bounds.m_Center)});
    }
    else
    {
        for (size_t i = 0; i < m_CubeBounds.size(); ++i)
        {
            const float overlap = OverlapVolume(m_CubeBounds[i], bounds);
            if (overlap < 0.0f)
                continue;
            // A touching probe has overlap 0 and is raised to the minimum, because a weight of 0
            // would later read as having no second probe.
            consider(Candidate{int(i), std::max(overlap, kMinimumVolume), m_CubeData[i].importance,
                SquaredDistance(m_CubeBounds[i].m_Center, bounds.m_Center)});
        }
    }
    if (count == 0)
        return;
    auto entryOf = [this](int index) {
        const CubeProbeData& data = m_CubeData[size_t(index)];
        const AABB& box = m_CubeBounds[size_t(index)];
        return RendererReflectionProbeData::Entry{box.m_Center, box.m_Extent, data.textureID, data.hdr, data.position,
            data.boxProjection};
    };
    result.entries[0] = entryOf(candidates[0].index);
    // A lone probe is paired with the sky, so a blend below 1 has something to fade into.
    result.entries[1] = count > 1 ? entryOf(candidates[1].index) : sky.entries[0];

    const Vector3f& e = bounds.m_Extent;
    // Extents are half sizes, hence the 8: extents of 1, 1, 1 make a volume of 8.
    const float volume = std::max(8.0f * e.x * e.y * e.z, kMinimumVolume);
    // A missing second probe gets weight 0 and importance -1, which leads to the lone-probe case
    // below.
    const float w0 = candidates[0].weight, w1 = count > 1 ? candidates[1].weight : 0.0f;
    const int i0 = candidates[0].importance, i1 = count > 1 ? candidates[1].importance : -1;
    // For a renderer of volume 8 with weights 6 and 4, a first probe that is more important or
    // encloses the second takes 6 / 8 = 0.75, while equal neighbours share by weight, 6 / (6 + 4)
    // = 0.6. If the second box encloses the first, its own share is taken off instead: weights 4
    // and 4 give 1 - 4 / 8 = 0.5.
    float t;
    // Tested ahead of the weights so that nothing else can lower a forced probe. A lone probe
    // under usage 2 takes its covered part, so overlap 2 of volume 8 gives 0.25 and the sky gets
    // the rest; under other usages it takes 1.
    if (usage == 3)
        t = 1.0f;
    else if (w1 <= 0.0f)
        t = usage == 2 ? std::clamp(w0 / volume, 0.0f, 1.0f) : 1.0f;
    else if (i0 > i1)
        t = w0 / volume;
    else if (i1 > i0)
        t = 1.0f - w1 / volume;
    else if (Encloses(m_CubeBounds[size_t(candidates[0].index)], m_CubeBounds[size_t(candidates[1].index)]))
        t = w0 / volume;
    else if (Encloses(m_CubeBounds[size_t(candidates[1].index)], m_CubeBounds[size_t(candidates[0].index)]))
        t = 1.0f - w1 / volume;
    else
        t = w0 / (w0 + w1);
    result.blend = t;
    // The entries are copies, so growing them affects this renderer alone and leaves the table's
    // boxes as they were.
    EncloseBounds(result.entries[0], bounds);
    EncloseBounds(result.entries[1], bounds);
}

// Calling this again keeps the registry that exists, along with its probes and queues.
void CreateReflectionProbeRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = KEMRA_NEW(ReflectionProbeRegistry, kMemDefault)();
}

void DestroyReflectionProbeRegistry()
{
    if (s_Registry != nullptr)
        KEMRA_DELETE(s_Registry, kMemDefault);
    s_Registry = nullptr;
    // The hidden camera is the registry's: a player's shutdown has freed it
    // with the other objects already, but where the object model stops
    // without one (or the registry is made again) nothing else would, and a
    // new registry would make a second. It goes at registry level, like the
    // shutdown's, since the message tables may be gone by the time the render
    // settings' clean-up runs.
    if (Camera* camera = s_ProbeCamera.Dereference())
    {
        // The object and its transform are looked up before anything is deleted, because the
        // camera is the only way to reach them. The components then go before the object that
        // holds them.
        Kemra::GameObject* object = camera->GetGameObjectPtr();
        Transform* transform = object != nullptr ? object->GetTransformComponent() : nullptr;
        DeleteObject(camera);
        if (transform != nullptr)
            DeleteObject(transform);
        if (object != nullptr)
            DeleteObject(object);
    }
    // Cleared even if the camera was already gone, so the next call to ProbeCamera builds a new
    // one.
    s_ProbeCamera = PPtr<Camera>();
}

ReflectionProbeRegistry* GetReflectionProbeRegistry()
{
    return s_Registry;
}

// Does nothing while no registry exists, and drops the result that tells whether a render
// finished.
void UpdateReflectionProbeRegistry()
{
    if (s_Registry != nullptr)
        s_Registry->Update();
}

bool IsRenderingReflectionProbe()
{
    return s_RenderingProbe > 0;
}
