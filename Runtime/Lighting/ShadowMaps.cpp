/*
 * Builds, draws and applies real-time shadow maps for directional, point and spot lights. Work
 * starts in ScheduleShadowCasterCulling, whose jobs list the casters of each shadowed light;
 * PrepareShadowMaps waits for that list, fills a ShadowMapJobHeader and schedules ShadowMapJob,
 * which works out the light matrices and the casters of each cascade. CreateShadowMapTexture then
 * waits for that job, takes a pooled texture, copies the matrices into a CachedShadowMap and
 * queues RenderShadowMapCasters to draw. RenderScreenSpaceShadows can turn a directional map into
 * a screen-sized texture, and SetupLightShadows binds the cached result for shading. The header is
 * the state shared between threads, so its fence decides who may touch it.
 */
#include "Runtime/Lighting/ShadowMaps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ParallelIntroSort.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/JobRange.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Frustum.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/PassKeywordScope.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/SharedMaterialData.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Passed to SplitIntoJobRanges as the least number of nodes worth a separate culling range.
constexpr int kCasterCullMinNodesPerJob = 4096;

// Reads as false while the graphics settings are not loaded. PrepareShadowMaps then gives a
// directional light a single cascade, so the answer has to stay the same from preparation to
// drawing.
bool UseScreenSpaceShadows()
{
    const GraphicsSettings* settings = GetGraphicsSettingsIfLoaded();
    return settings != nullptr && settings->GetPlatformShaderSettings().useScreenSpaceShadows;
}

// A vector of length 1e-6 or less, or one whose length is NaN, becomes +Z instead of being divided
// by nearly zero. The directional code projects onto these axes and needs them to have unit
// length.
Vector3f NormalizeSafe(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-6f ? v / length : Vector3f(0.0f, 0.0f, 1.0f);
}

// Null both when the quality settings are not loaded and when there is no current level, so each
// caller has to test the result before reading it.
const QualitySetting* CurrentQuality()
{
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    return quality != nullptr ? quality->GetCurrent() : nullptr;
}

// Empty means that a corner still holds its starting infinity, which any encapsulated point
// replaces. A box around a single point has no volume but is not empty.
bool IsEmptyBox(const MinMaxAABB& box)
{
    return box.m_Min == Vector3f(kInfinity, kInfinity, kInfinity) ||
        box.m_Max == Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

void Grow(MinMaxAABB& box, const AABB& other)
{
    box.Encapsulate(other.GetMin());
    box.Encapsulate(other.GetMax());
}

AABB ToAABB(const MinMaxAABB& box)
{
    return AABB(box.GetCenter(), box.GetExtent());
}

// Takes clip coordinates from -1 .. 1 to the 0 .. 1 range of texture lookups on x, y and z: -1 *
// 0.5 + 0.5 = 0 and 1 * 0.5 + 0.5 = 1. It goes on the left of a projection, so it acts last.
Matrix4x4f BiasMatrix()
{
    Matrix4x4f bias = Matrix4x4f::Identity();
    bias.Get(0, 0) = bias.Get(1, 1) = bias.Get(2, 2) = 0.5f;
    bias.Get(0, 3) = bias.Get(1, 3) = bias.Get(2, 3) = 0.5f;
    return bias;
}

// Light space looks along +z while the projections here expect a view looking down -z. Multiplying
// on the left by this matrix turns one convention into the other, and a second use turns it back.
Matrix4x4f FlipZ()
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    return flip;
}

// The light's own setting, but never below the smaller of 0.1 and one percent of the range. A
// setting of 0 gives 0.02 for range 2 and 0.1 for range 50, which keeps the perspective projection
// from getting a near plane of zero while the range is positive.
float LocalLightNear(float nearPlane, float range)
{
    return std::max(nearPlane, std::min(0.1f, range * 0.01f));
}
}

// ---------------------------------------------------------------------------
// The camera's shadow data.

ShadowMapJobHeader::ShadowMapJobHeader()
{
    // Defaults for the case where the job finds no caster and computes no matrices. The squared
    // radius of minus infinity in the w component is one that no squared distance can be below, so
    // an unset sphere contains no point.
    for (int i = 0; i < kMaxCascades; ++i)
    {
        worldToShadow[i].SetZero();
        splitSpheres[i] = Vector4f(0.0f, 0.0f, 0.0f, -kInfinity);
        cascades[i].viewMatrix.SetIdentity();
        cascades[i].projectionMatrix.SetIdentity();
        cascades[i].worldToClip.SetIdentity();
        cascades[i].shadowMatrix.SetIdentity();
    }
    lightWorldToLocal.SetIdentity();
    spotView.SetIdentity();
    spotProjection.SetIdentity();
    for (int i = 0; i < 6; ++i)
    {
        cubeViews[i].SetIdentity();
        cubeProjections[i].SetIdentity();
    }
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The job reads and writes this header, so it has to finish before the nodes and the other
    // members go away.
    WaitForJobFence(jobFence);
    nodes.Cleanup();
}

// Fraction of the shadow distance by which the fade sphere's centre lies ahead of the camera. A 60
// degree view gives 0.4 * (1 - 60 / 180) = 0.267, and wider views pull the centre back until it
// reaches the camera at 180 degrees.
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    return 0.4f * std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f);
}

// The sphere ends exactly at the shadow distance straight ahead, since f + (1 - f) = 1. With
// distance 100 and a 60 degree view the centre is 26.7 ahead and the radius 73.3. When the result
// is false the outputs are left untouched, so callers set their own defaults first.
bool CalculateShadowSphere(const ShadowCullData& data, Vector3f& outCenter, float& outRadius)
{
    const QualitySetting* quality = CurrentQuality();
    if (quality == nullptr || quality->shadowProjection == 0)
        return false;
    const float f = CalculateShadowSphereOffset(data.orthographic, data.fieldOfView);
    outCenter = data.position + data.viewDirection * (data.shadowDistance * f);
    outRadius = data.shadowDistance * (1.0f - f);
    return true;
}

// Reads the matrix, position, view direction and plane distances already stored in `out`, so those
// must be filled in first. The side planes come from the matrix; near and far are rebuilt at right
// angles to the view direction, which lets CullCastersPerCascade slide them by changing only their
// distance.
void SetupShadowCullPlanes(ShadowCullData& out)
{
    Plane planes[kPlaneCount];
    ExtractProjectionPlanes(out.shadowCullWorldToClip, planes);
    // The view plane through the camera: d(p) = v . p + viewPlaneDistance.
    out.viewPlaneDistance = -Dot(out.viewDirection, out.position);
    // Both planes are positive on the inside. With near 1 and shadow distance 50, a point 10 ahead
    // scores 9 and 40, while a point 60 ahead scores -10 on the far plane and is out.
    planes[kPlaneNear] = Plane(out.viewDirection, out.viewPlaneDistance - out.nearPlane);
    planes[kPlaneFar] = Plane(-out.viewDirection, -(out.viewPlaneDistance - out.shadowDistance));
    std::copy(planes, planes + kPlaneCount, out.shadowCullPlanes);
    std::copy(planes, planes + kPlaneCount, out.cameraCullPlanes);
    out.farPlaneDistance = out.viewPlaneDistance + out.farPlane;
}

// Gathers what later stages need to know about the camera, so that the jobs need not query it.
// `out` keeps the addresses of the camera and of `parameters`, which must therefore outlive it.
// The order matters: the matrices come before the planes, and the position, direction and field of
// view before the sphere.
void SetupShadowCullData(const Camera& camera, const SceneCullingParameters& parameters, void* replacementShader,
    int replacementTag, ShadowCullData& out)
{
    // Starting from defaults matters because the sphere members below are written only when sphere
    // culling applies, and a reused object would otherwise keep its old sphere.
    out = ShadowCullData();
    out.camera = &camera;
    const Rectf pixels = camera.GetScreenViewportRect();
    out.viewWidth = pixels.width;
    out.viewHeight = pixels.height;
    out.shadowDistance = camera.GetShadowDistance();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f axis = -cameraToWorld.GetAxisZ();
    const float axisLength = Magnitude(axis);
    // A camera matrix without a usable z axis gives a zero direction instead of a division by
    // almost zero.
    out.viewDirection = axisLength > 1e-5f ? axis / axisLength : Vector3f(0.0f, 0.0f, 0.0f);
    out.position = camera.GetPosition();
    out.nearPlane = camera.GetNear();
    out.farPlane = camera.GetFar();
    // Scales a point on the camera's far plane back to the shadow distance along its ray: distance
    // 50 with far plane 1000 gives 0.05. SetupShadowCasterCulling passes it on as the far ratio.
    out.shadowDistanceRatio = out.farPlane != 0.0f ? out.shadowDistance / out.farPlane : 0.0f;
    out.orthographic = camera.GetOrthographic();
    out.fieldOfView = camera.GetFov();
    out.aspect = camera.GetAspect();
    out.cullingMask = camera.GetCullingMask();

    out.cameraWorldToClip = camera.GetWorldToClipMatrix();
    Matrix4x4f::InvertFull(out.cameraWorldToClip, out.shadowCullClipToWorld);
    out.shadowCullWorldToClip = out.cameraWorldToClip;
    Vector3f corners[8];
    GetFrustumCorners(out.shadowCullClipToWorld, corners);
    // Corners 0-3 lie on the near face, 4-7 on the far face.
    bool plainPerspective = !out.orthographic && out.nearPlane > 0.0f;
    // Checks that each far corner lies where the ray from the camera through the matching near
    // corner would put it. The comparison is on squared lengths, so 0.01 allows a miss of a tenth
    // of the corner's near-to-far edge.
    for (int i = 0; plainPerspective && i < 4; ++i)
    {
        const Vector3f predicted = out.position + (corners[i] - out.position) * (out.farPlane / out.nearPlane);
        const float edge = SqrMagnitude(corners[i + 4] - corners[i]);
        if (SqrMagnitude(predicted - corners[i + 4]) > 0.01f * edge)
            plainPerspective = false;
    }
    // A perspective view that fails the test is replaced, for shadow culling only, by an ordinary
    // one built from field of view and aspect. The silhouette code scales points along rays from
    // the camera position and would misplace them otherwise; cameraWorldToClip keeps the real
    // matrix.
    if (!plainPerspective && !out.orthographic)
    {
        Matrix4x4f projection;
        projection.SetPerspective(out.fieldOfView, out.aspect, out.nearPlane, out.farPlane);
        out.shadowCullWorldToClip = projection * camera.GetWorldToCameraMatrix();
        Matrix4x4f::InvertFull(out.shadowCullWorldToClip, out.shadowCullClipToWorld);
    }

    SetupShadowCullPlanes(out);

    Vector3f center;
    float radius = 0.0f;
    // False leaves sphere culling off; the squared radius below is then computed from the default
    // radius.
    if (CalculateShadowSphere(out, center, radius))
    {
        out.shadowCullCenter = center;
        out.shadowCullRadius = radius;
        out.useSphereCulling = true;
    }
    out.shadowCullSquaredRadius = out.shadowCullRadius * out.shadowCullRadius;

    const float* distances = camera.GetLayerCullDistances();
    std::copy(distances, distances + 32, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    out.sceneCullParameters = &parameters;
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
}

// ---------------------------------------------------------------------------
// Sizes.

int NextPowerOfTwo(int x)
{
    // Values of 1 and below, zero and negatives included, give 1. The result fits an int for
    // inputs up to 2^30.
    if (x <= 1)
        return 1;
    // Subtracting one first keeps exact powers as they are. 1000 becomes 999, the shifts fill
    // every bit below the highest one to give 1023, and adding one gives 1024; 1024 itself goes
    // through 1023 back to 1024.
    uint32_t v = uint32_t(x) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int(v + 1);
}

// Turns a resolution level into the number of times the map is halved: level 3 gives shift 0,
// level 1 gives shift 2 and so a quarter of the width. A negative light setting defers to the
// quality level, and the clamp keeps the shift within 0 .. 3.
int ShadowResolutionShift(int lightResolution, int qualityResolution)
{
    int resolution = lightResolution < 0 ? qualityResolution : lightResolution;
    resolution = std::clamp(resolution, 0, 3);
    return 3 - resolution;
}

// Returns the side of a square map, taken from how many pixels the light covers on screen. The
// wanted size is rounded up to a power of two, halved `shift` times and then limited by memory
// class and device. Types other than spot, directional and point get 128 whatever the shift.
int CalculateShadowMapSize(int lightType, int shift, float videoMemoryMB, float viewWidth, float viewHeight,
    float rectWidth, float rectHeight, int maxRenderTextureSize, int maxCubeMapSize)
{
    const bool large = videoMemoryMB >= 480.0f;
    int s = 0, limit = 0, minimum = 16;
    switch (lightType)
    {
    case kLightSpot:
        s = int(2.0f * std::max(rectWidth * viewWidth, rectHeight * viewHeight));
        limit = std::min(large ? 2048 : 1024, maxRenderTextureSize);
        break;
    case kLightDirectional:
        // A 1920 x 1080 view asks for about 7296 texels, rounded up to 8192. With shift 0 the
        // limit cuts that to 4096 on a large-memory device; with shift 2 it is 2048 and passes
        // unchanged.
        s = int(float(int(std::max(viewWidth, viewHeight))) * 3.8f);
        limit = std::min(large ? 4096 : 2048, maxRenderTextureSize);
        minimum = 32;
        break;
    case kLightPoint:
        s = int(std::max(rectWidth * viewWidth, rectHeight * viewHeight));
        limit = std::min(large ? 1024 : 512, maxCubeMapSize);
        break;
    default:
        return 128;
    }
    // Rounding happens before the shift, so the halved size is still a power of two. A size below
    // the minimum is raised to it without being compared with the limit.
    const int size = NextPowerOfTwo(s) >> std::clamp(shift, 0, 3);
    return size < minimum ? minimum : std::min(size, limit);
}

// Thirty percent of the video memory not yet used by render textures, in kilobytes: 1024 MB with
// 224 MB in use leaves 819200 KB, so the budget is about 245760. It is negative when more is in
// use than the device reports.
int ShadowMapBudgetKB(float videoMemoryMB, int64_t usedBytes)
{
    return int(double(int64_t(videoMemoryMB * 1024.0f) - usedBytes / 1024) * 0.3);
}

// Halves both sides together, which keeps their proportion, until the estimated size is strictly
// below the budget. The budget is read once, as nothing is allocated inside the loop.
void FitShadowMapToBudget(int& width, int& height, int format, bool cube, float videoMemoryMB, int64_t usedBytes)
{
    const int budgetKB = ShadowMapBudgetKB(videoMemoryMB, usedBytes);
    for (;;)
    {
        const int64_t estimate =
            RenderTexture::EstimateMemorySize(width, height, 1, format, 1, cube ? kTexDimCUBE : kTexDim2D, false);
        if (estimate / 1024 < budgetKB)
            return;
        // Tested before halving, so the loop always ends, even with a negative budget. A 16 x 16
        // map that never fits goes to 8, is then small, goes to 4 and returns; PrepareShadowMaps
        // takes a side of 4 or less to mean no shadow map.
        const bool small = width < 10 || height < 10;
        width /= 2;
        height /= 2;
        if (small)
            return;
    }
}

// A light's resolution outside -1 .. 3 is read as the nearest one that is
// (above 3: 3, below -1: the quality level's), and said once per light.
void ReportResolutionOutOfRange(const SharedLightData& light)
{
    const int resolution = light.m_Shadows.m_Resolution;
    if (resolution >= -1 && resolution <= 3)
        return;
    // The list is kept for the rest of the run and searched by instance id, so a light is reported
    // once even if its setting later changes to another value out of range.
    static dynamic_array<int32_t> reported(kMemShadow);
    for (int32_t id : reported)
        if (id == light.m_LightInstanceID)
            return;
    reported.push_back(light.m_LightInstanceID);
    LogString(FormatString("Shadow resolution %d of a light is out of range; %s is used", resolution,
                  resolution > 3 ? "3" : "the quality level's").c_str(),
        0, __FILE__, __LINE__, kLogModeWarning, light.m_LightInstanceID);
}

// ---------------------------------------------------------------------------
// Preparation.

namespace
{
// A node outside any LOD group, or with a group index beyond the table, gets fade 0. The checks
// also keep CalculateLODFade from indexing arrays that are not there.
float CasterLODFade(const CullingLODData& lod, const SceneNode& node)
{
    if (node.lodMask == 0 || lod.fades == nullptr || lod.visibleMasks == nullptr || node.lodGroupIndex < 0 ||
        node.lodGroupIndex >= lod.groupCount)
        return 0.0f;
    return CalculateLODFade(node.lodGroupIndex, uint32_t(node.lodMask), lod.visibleMasks, lod.fades);
}
}

// Runs on the main thread, does everything that must happen before the job, and schedules it last.
// Null means the light gets no shadow map: nothing receives shadows, nothing casts them, or the
// device or memory cannot hold a map. The header keeps the addresses of `results`, `light` and
// `receiverBounds`, so all three must stay alive and in place until the job and the drawing are
// done.
ShadowMapJobHeader* PrepareShadowMaps(CullResults& results, const VisibleLight& light, const MinMaxAABB& receiverBounds)
{
    if (IsEmptyBox(receiverBounds) || light.shadowedLight == nullptr || light.lightData == nullptr ||
        !results.hasShadowCullData)
        return nullptr;
    const SharedLightData& data = LightDataOf(light);
    const QualitySetting* quality = CurrentQuality();
    if (quality == nullptr)
        return nullptr;

    // From here on each early return has to release the header.
    ShadowMapJobHeader* header = new ShadowMapJobHeader();
    header->cullResults = &results;
    header->light = &light;
    // Copied by value, so the job works on its own camera data.
    header->cullData = results.shadowCullData;
    header->receiverBounds = &receiverBounds;
    header->shadowProjection = quality->shadowProjection;
    header->shadowNearPlaneOffset = quality->shadowNearPlaneOffset;

    const ShadowCullData& cull = header->cullData;
    const float nearPlane = cull.nearPlane;
    const float distance = cull.shadowDistance;
    int& cascades = header->cascadeCount;
    ReportResolutionOutOfRange(data);
    header->resolutionShift = ShadowResolutionShift(data.m_Shadows.m_Resolution, quality->shadowResolution);
    cascades = 1;
    header->splitFractions[0] = 0.0f;
    // Several cascades need a perspective view and the screen-space path. The quality value is
    // read as 4, 2 or, for anything else, 1, because the tile layout knows only those three.
    if (data.m_Type == kLightDirectional && !cull.orthographic && UseScreenSpaceShadows())
        cascades = quality->shadowCascades == 4 ? 4 : quality->shadowCascades == 2 ? 2 : 1;
    if (cascades == 4)
    {
        header->splitFractions[1] = quality->shadowCascade4Split.x;
        header->splitFractions[2] = quality->shadowCascade4Split.y;
        header->splitFractions[3] = quality->shadowCascade4Split.z;
    }
    else if (cascades == 2)
        header->splitFractions[1] = quality->shadowCascade2Split;
    // The fractions run from 0 to 1 across the shadowed depth, and the entry after the last
    // cascade closes it. Both arrays therefore have one more entry than there are cascades.
    header->splitFractions[cascades] = 1.0f;
    header->splitDistances[0] = nearPlane;
    header->splitDistances[cascades] = distance;
    // Inner borders lie between the near plane and the shadow distance: near 1, distance 101 and
    // fraction 0.25 give 1 + 100 * 0.25 = 26.
    for (int i = 1; i < cascades; ++i)
        header->splitDistances[i] = nearPlane + (distance - nearPlane) * header->splitFractions[i];
    // Entries past the last cascade keep growing by one percent, since SetupCascadeShadowValues
    // uploads all five distances. One cascade at distance 100 yields 100, 101, 102.01 and 103.03,
    // so unused ranges start beyond the shadow distance and are not empty.
    for (int i = cascades + 1; i <= ShadowMapJobHeader::kMaxCascades; ++i)
    {
        header->splitDistances[i] = header->splitDistances[i - 1] * 1.01f;
        header->splitFractions[i] = header->splitFractions[i - 1] * 1.01f;
    }
    header->fieldOfView = cull.fieldOfView;
    header->aspect = cull.aspect;
    header->commandBuffers = light.commandBuffers;

    // The light's casters: its culling jobs' lists, added to the node queue.
    ShadowedLight& shadowed = *light.shadowedLight;
    // The culling jobs write the counts and index lists, and their combine step moves entries, so
    // neither may be read before this fence.
    WaitForJobFence(shadowed.cullFence);
    int casterCount = 0;
    for (int source = 0; source < kNodeSourceCount; ++source)
        casterCount += shadowed.casterCounts[source];
    if (casterCount == 0)
    {
        header->Release();
        return nullptr;
    }
    header->nodes.ReserveEntries(size_t(casterCount));
    header->nodes.ReserveBytes(size_t(casterCount) * 128);
    header->nodeFades.reserve(size_t(casterCount));
    const SceneCullingParameters& parameters = results.parameters;
    for (int source = 0; source < kNodeSourceCount; ++source)
    {
        const CullingNodeArrays& arrays = parameters.nodeSources[source];
        for (int i = 0; i < shadowed.casterCounts[source]; ++i)
        {
            const int index = shadowed.casterIndices[source][i];
            if (index < 0 || index >= arrays.count)
                continue;
            const SceneNode& node = arrays.nodes[index];
            BaseRenderer* renderer = node.renderer;
            if (renderer == nullptr)
                continue;
            // A negative entry means the renderer added nothing to the queue, and the caster is
            // skipped.
            const int entry = renderer->AddAsRenderNode(header->nodes, source, index, cull.replacementTag);
            if (entry < 0)
                continue;
            // nodeFades runs parallel to the node queue, indexed by entry number. Resizing to
            // entry + 1 fills any gap with 0 and keeps the two aligned even when some renderers
            // add nothing.
            header->nodeFades.resize_initialized(size_t(entry) + 1, 0.0f);
            header->nodeFades[size_t(entry)] = CasterLODFade(parameters.lodData, node);
            // Shaders are parsed here, on the main thread, before the job reads them.
            const RenderNodeQueueEntry& added = header->nodes.GetEntry(entry);
            const RenderNodeMaterial* materials = header->nodes.GetMaterials(added);
            for (int m = 0; m < added.materialCount; ++m)
                if (materials[m].materialData != nullptr && materials[m].materialData->shader != nullptr)
                    materials[m].materialData->shader->ParseIfNeeded();
        }
    }
    // The job asks the replacement shader for subshaders and passes too, so it is parsed here for
    // the same reason.
    if (Shader* replacement = static_cast<Shader*>(cull.replacementShader))
        replacement->ParseIfNeeded();

    // Size and format.
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The last two entries of the light's screen rectangle are its width and height as fractions
    // of the view, which make the map of a small or distant local light smaller.
    const int size = CalculateShadowMapSize(data.m_Type, header->resolutionShift, caps.videoMemoryMB, cull.viewWidth,
        cull.viewHeight, light.screenRect[2], light.screenRect[3], caps.maxRenderTextureSize, caps.maxCubeMapSize);
    header->width = header->height = size;
    if (data.m_Type == kLightPoint)
    {
        // Point lights need a cube target. On GLES only format 0 is tried; elsewhere the first
        // supported of 14, 12 and 15 wins, in that order. With no match the light goes without
        // shadows.
        int format = -1;
        if (caps.hasRenderToCubemap)
        {
            if (caps.isGLES)
                format = caps.supportsRenderTextureFormat[0] ? 0 : -1;
            else
                for (int candidate : {14, 12, 15})
                    if (format < 0 && caps.supportsRenderTextureFormat[candidate])
                        format = candidate;
        }
        if (format < 0)
        {
            header->Release();
            return nullptr;
        }
        header->format = format;
        header->cube = true;
    }
    else
    {
        // Two cascades sit side by side in one row, so halving the height keeps each tile square:
        // a 2048 map becomes 2048 x 1024 with two 1024 x 1024 tiles.
        if (cascades == 2)
            header->height /= 2;
        header->format = caps.hasNativeShadowMap ? kRTFormatShadowMap : 1;
        header->cube = false;
    }

    // Done after the cascade layout and format are settled, because the estimate depends on both
    // the final width and height and the format.
    FitShadowMapToBudget(header->width, header->height, header->format, header->cube, caps.videoMemoryMB,
        device.GetRenderTextureMemory());
    if (header->width <= 4 || header->height <= 4)
    {
        header->Release();
        return nullptr;
    }
    // The job owns the header's contents from this call until jobFence completes, so everything it
    // reads has to be set above.
    ScheduleJob(header->jobFence, &ShadowMapJob, header);
    return header;
}

// ---------------------------------------------------------------------------
// The job: casters, then matrices.

void ShadowMapJob(void* argument)
{
    // Runs on a worker thread. It copies the light's settings into the header, turns the node
    // queue into casters and parts, and computes the matrices from their bounds.
    // RenderShadowMapCasters later reads those copies and not the light itself.
    ShadowMapJobHeader& header = *static_cast<ShadowMapJobHeader*>(argument);
    const SharedLightData& light = LightDataOf(*header.light);
    header.lightType = light.m_Type;
    header.lightRange = light.m_Range;
    header.shadowType = light.m_Shadows.m_Type;
    header.bias = light.m_Shadows.m_Bias;
    header.normalBias = light.m_Shadows.m_NormalBias;
    header.nearPlaneSetting = light.m_Shadows.m_NearPlane;
    header.spotAngle = light.m_SpotAngle;
    header.lightPosition = light.GetWorldPosition();
    // Only directions are wanted here, so any scale in the light's transform is divided out.
    header.lightDirection = NormalizeSafe(light.GetForwardAxis());
    header.lightRight = NormalizeSafe(light.m_LocalToWorld.GetAxisX());
    header.lightUp = NormalizeSafe(light.m_LocalToWorld.GetAxisY());
    header.lightWorldToLocal = light.m_WorldToLocal;

    Shader* replacement = static_cast<Shader*>(header.cullData.replacementShader);
    // Two boxes are collected so that casters in the camera's view can set the depth range alone.
    // Those outside it count only when none is inside.
    MinMaxAABB inView, outOfView;
    const int nodeCount = int(header.nodes.GetEntryCount());
    for (int n = 0; n < nodeCount; ++n)
    {
        const RenderNodeQueueEntry& entry = header.nodes.GetEntry(n);
        // Only directional lights make this distinction. For the others every caster goes into the
        // second box, which then becomes the caster bounds.
        const bool visible = header.lightType == kLightDirectional &&
            IntersectAABBFrustum(entry.worldBounds, header.cullData.shadowCullPlanes);
        const RenderNodeMaterial* materials = header.nodes.GetMaterials(entry);
        const int32_t* subsets = header.nodes.GetSubsets(entry);
        // A caster's parts are stored next to each other, as the range from firstPart up to but
        // not including lastPart.
        const int firstPart = int(header.parts.size());
        for (int m = 0; m < entry.materialCount; ++m)
        {
            Shader* shader = replacement;
            if (shader == nullptr)
                shader = materials[m].materialData != nullptr ? materials[m].materialData->shader : nullptr;
            if (shader == nullptr)
                continue;
            int subShader = shader->GetActiveSubShaderIndex();
            // With a replacement tag the subshader is chosen by matching the material's tag value.
            // A negative result means there is no match, and that material casts no shadow.
            if (replacement != nullptr && header.cullData.replacementTag != -1)
                subShader = shader->FindSubShaderWithTag(header.cullData.replacementTag, materials[m].tagValue);
            if (subShader < 0)
                continue;
            // Materials whose subshader has no shadow caster pass are left out. The pass is looked
            // up again at draw time, since only the subshader index is stored.
            int passIndex = -1;
            if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            header.parts.push_back(ShadowCasterPartEntry{subsets[m], subShader, shader, m});
        }
        // A node with no usable part is dropped before its box is added, so it cannot stretch the
        // light's depth range.
        if (int(header.parts.size()) == firstPart)
            continue;
        const float fade = size_t(n) < header.nodeFades.size() ? header.nodeFades[size_t(n)] : 0.0f;
        // The mask starts with cascade 0 only. CullCastersPerCascade rewrites it when there are
        // several cascades or stable fit, and the point and spot paths set it again before
        // drawing.
        header.casters.push_back(
            ShadowCasterEntry{entry.worldBounds, fade, n, 1u, firstPart, int(header.parts.size())});
        Grow(visible ? inView : outOfView, entry.worldBounds);
    }
    header.casterBounds = !IsEmptyBox(inView) ? inView : outOfView;
    // Without casters the matrices keep the values from the constructor, and worldToShadow stays
    // zero.
    if (header.casters.empty())
        return;
    CalculateLightMatrices(header);
}

// Widens a cascade by ten texels of its old size, five on each side because the centre does not
// move: width 100 on a 1000 texel tile becomes 101. What the cascade was fitted to then ends short
// of the neighbouring tile. A single cascade has no neighbour and is left alone.
void GrowCascadeExtents(float& width, float& height, int tileWidth, int tileHeight, int cascadeCount)
{
    if (cascadeCount <= 1 || tileWidth <= 0 || tileHeight <= 0)
        return;
    width += 10.0f * width / float(tileWidth);
    height += 10.0f * height / float(tileHeight);
}

namespace
{
// Leaves an ordinary, invertible projection behind instead of zeros. The enabled flag is what
// makes drawing skip the tile and makes the final loop of CalculateDirectionalMatrices replace its
// shadow matrix.
void DisableCascade(ShadowCascadeInfo& cascade)
{
    cascade.viewMatrix.SetIdentity();
    cascade.projectionMatrix.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    cascade.worldToClip = cascade.projectionMatrix;
    cascade.enabled = false;
}

// Snaps `value` down to a whole number of texels; an axis without a usable
// texel size is left where it is.
double SnapOffset(double value, double texel)
{
    // Written as a negated comparison so that a NaN texel size is caught as well as zero and
    // negative ones.
    if (!(texel > 0.0) || !std::isfinite(texel) || !std::isfinite(value))
        return 0.0;
    // Returns the remainder, not the snapped value; the caller subtracts it. 10.3 with texel 0.25
    // gives 0.05 and ends at 10.25. The remainder takes the sign of `value`, so -10.3 ends at
    // -10.25.
    return std::fmod(value, texel);
}

// Cuts the shadowed part of the camera frustum into one slice per cascade and fits an orthographic
// light view around each. The slices must all be done before casters are culled against them, and
// the final matrices are then moved into each cascade's tile of the shared map.
void CalculateDirectionalMatrices(ShadowMapJobHeader& header)
{
    const int cascades = header.cascadeCount;
    header.cascadeColumns = cascades == 4 ? 2 : cascades == 2 ? 2 : 1;
    header.cascadeRows = cascades == 4 ? 2 : 1;
    header.tileWidth = header.width / header.cascadeColumns;
    header.tileHeight = header.height / header.cascadeRows;
    const ShadowCullData& cull = header.cullData;
    const float n = cull.nearPlane, f = cull.farPlane, d = cull.shadowDistance;
    // Projection mode 1 fits a sphere around each slice, whose size does not change as the camera
    // turns. Other modes fit the slice tightly where it meets the receivers, which spends more
    // texels on the scene but changes with each camera movement.
    const bool stable = header.shadowProjection == 1;
    const bool emptyCasters = IsEmptyBox(header.casterBounds);
    // Depth has to cover receivers as well as casters, or surfaces behind the last caster would
    // fall outside the light's range.
    MinMaxAABB everything = header.casterBounds;
    if (header.receiverBounds != nullptr && !IsEmptyBox(*header.receiverBounds))
        Grow(everything, ToAABB(*header.receiverBounds));
    const AABB receivers = header.receiverBounds != nullptr ? ToAABB(*header.receiverBounds) : AABB::zero;

    // Scale on the shadow distance at which the cascades stop; 1 uses it in full.
    float x = 1.0f;
    if (stable && !cull.orthographic)
    {
        Matrix4x4f projection, inverse;
        projection.SetPerspective(cull.fieldOfView, cull.aspect, n, f);
        Matrix4x4f::InvertFull(projection, inverse);
        Vector3f far;
        inverse.PerspectiveMultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f), far);
        // Length of the ray to a far corner divided by its depth. It is 1 for an infinitely narrow
        // view and grows with field of view and aspect.
        const float k = f > 0.0f ? Magnitude(far) / f : 1.0f;
        const float so = CalculateShadowSphereOffset(cull.orthographic, cull.fieldOfView);
        const float k2 = k * k;
        // Solves k2 * x * x - 2 * so * x + so * so - (1 - so) * (1 - so) = 0, the depth x,
        // relative to the shadow distance, at which the corner rays leave the fade sphere. A 90
        // degree view of aspect 1.414 has k = 2 and so = 0.2, so x = (0.2 + sqrt(0.04 + 2.4)) / 4
        // = 0.44. Beyond that depth the corners are already outside the sphere.
        const float term = k2 * (1.0f - so) * (1.0f - so) - k2 * so * so;
        x = k2 > 0.0f ? (so + std::sqrt(std::max(0.0f, so * so + term))) / k2 : 1.0f;
    }
    // The same limit as a fraction of the near-to-far range, which is how GetFrustumSliceCorners
    // takes its cuts. Near 1, far 101 and distance 51 with x = 1 give 0.5. A range that is empty
    // or reversed gives 0, which disables every cascade below.
    const float t = f > n ? (d * x - n) / (f - n) : 0.0f;

    Vector3f corners[8];
    GetFrustumCorners(cull.shadowCullClipToWorld, corners);
    const Vector3f forward = header.lightDirection;
    const Vector3f right = header.lightRight;
    const Vector3f up = header.lightUp;

    int k = 0;
    for (int row = 0; row < header.cascadeRows; ++row)
    {
        for (int column = 0; column < header.cascadeColumns; ++column, ++k)
        {
            ShadowCascadeInfo& cascade = header.cascades[k];
            cascade.shadowMatrix.SetIdentity();
            cascade.sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
            cascade.sphereRadius = -1e9f;
            // Without casters, or with the shadow distance at or before the near plane, there is
            // nothing to fit.
            if (emptyCasters || t <= 1e-5f)
            {
                DisableCascade(cascade);
                continue;
            }
            // Split fractions cover only the shadowed part, so they are scaled by t. With t = 0.5,
            // near 1, far 101 and splits 0 and 0.25, the slice runs from depth 1 to 1 + 100 *
            // 0.125 = 13.5.
            const float a = t * header.splitFractions[k], b = t * header.splitFractions[k + 1];
            cascade.nearDepth = n + (f - n) * a;
            cascade.farDepth = n + (f - n) * b;
            Vector3f slice[8];
            GetFrustumSliceCorners(corners, a, b, slice);

            const Vector3f c = header.casterBounds.GetCenter();
            const float radius = Magnitude(header.casterBounds.m_Max - header.casterBounds.m_Min) * 0.5f;
            // Reference point 1.2 caster radii upstream of the casters' centre. Extents along
            // right, up and forward are measured from here and turned back into a world position
            // below.
            const Vector3f p = c - forward * (1.2f * radius);
            Vector3f boxCorners[8];
            everything.GetCorners(boxCorners);
            float dMin = kInfinity, dMax = -kInfinity;
            for (const Vector3f& corner : boxCorners)
            {
                // Depth along the light of each corner of the combined box. The eight corners are
                // enough, as the extremes of a box in any direction lie at its corners.
                const float depth = Dot(corner - p, forward);
                dMin = std::min(dMin, depth);
                dMax = std::max(dMax, depth);
            }
            const float halfDepth = (dMax - dMin) * 0.5f;

            float minR = kInfinity, maxR = -kInfinity, minU = kInfinity, maxU = -kInfinity;
            if (stable)
            {
                Vector3f center;
                float sphereRadius = 0.0f;
                CalculateSliceBoundingSphere(slice, center, sphereRadius);
                const float centerDepth = Dot(center - p, forward);
                // The sphere reaches past the slice: casters are culled for all of it.
                cascade.farDepth = std::min(d, Dot(center - cull.position, cull.viewDirection) + sphereRadius);
                // A sphere has the same extent along right and up, so the cascade is square and
                // its texel size holds steady while the camera rotates.
                const float cr = Dot(center - p, right), cu = Dot(center - p, up);
                minR = cr - sphereRadius;
                maxR = cr + sphereRadius;
                minU = cu - sphereRadius;
                maxU = cu + sphereRadius;
                dMin = std::min(dMin, centerDepth) - sphereRadius;
                dMax = std::max(dMax, centerDepth) + sphereRadius;
                cascade.sphereCenter = center;
                cascade.sphereRadius = sphereRadius;
            }
            else
            {
                Vector3f points[256];
                int count = 0;
                // Only receivers inside the slice matter here. A slice that contains none is
                // disabled and its tile stays cleared.
                if (!IntersectFrustumWithAABB(slice, forward, receivers, points, 256, count) || count == 0)
                {
                    DisableCascade(cascade);
                    continue;
                }
                for (int i = 0; i < count; ++i)
                {
                    const float r = Dot(points[i] - p, right), u = Dot(points[i] - p, up);
                    minR = std::min(minR, r);
                    maxR = std::max(maxR, r);
                    minU = std::min(minU, u);
                    maxU = std::max(maxU, u);
                }
            }
            // The extents grow before the texel size is taken, because the snapping below and the
            // normal bias at draw time both need the size of the texels really drawn.
            float width = maxR - minR, height = maxU - minU;
            GrowCascadeExtents(width, height, header.tileWidth, header.tileHeight, cascades);
            cascade.texelSizeX = width / float(header.tileWidth);
            cascade.texelSizeY = height / float(header.tileHeight);

            const float cr = (minR + maxR) * 0.5f, cu = (minU + maxU) * 0.5f, cd = (dMin + dMax) * 0.5f;
            Vector3f center = p + right * cr + up * cu + forward * cd;
            // Moves the centre back to a whole number of texels along both map axes, so the
            // sampling grid stays fixed in the world while the camera moves and shadow edges do
            // not crawl. The arithmetic is in double because a coordinate far from the origin
            // would lose the sub-texel part in float. Depth needs no snapping, as it does not
            // shift the grid.
            const double alongRight = double(Dot(center, right)), alongUp = double(Dot(center, up));
            const double snapRight = SnapOffset(alongRight, double(cascade.texelSizeX));
            const double snapUp = SnapOffset(alongUp, double(cascade.texelSizeY));
            center = center - right * float(snapRight) - up * float(snapUp);

            // With halfDepth 10 the view starts 11 before the centre, so the contents lie at
            // depths 1 to 21 between near 1 and far 22. The quality offset moves the near plane
            // towards the light to take in casters further upstream; a negative near is fine for
            // an orthographic projection.
            const Vector3f position = center - forward * (halfDepth * 1.1f);
            cascade.lightNear = halfDepth * 0.1f - std::max(0.0f, header.shadowNearPlaneOffset);
            cascade.lightFar = halfDepth * 2.2f;
            // A flat extent still gets an invertible projection.
            const float halfWidth = std::max(width, 1e-5f) * 0.5f, halfHeight = std::max(height, 1e-5f) * 0.5f;
            cascade.projectionMatrix.SetOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, cascade.lightNear,
                std::max(cascade.lightFar, cascade.lightNear + 1e-5f));
            Matrix4x4f lightToWorld;
            // The view looks down its own -z, so the z axis points against the light's direction.
            lightToWorld.SetAxesAndPosition(position, right, up, -forward);
            Matrix4x4f::InvertGeneral3D(lightToWorld, cascade.viewMatrix);
            cascade.worldToClip = cascade.projectionMatrix * cascade.viewMatrix;
            cascade.shadowMatrix = BiasMatrix() * cascade.worldToClip;
            // Extreme bounds can overflow into infinity or NaN. Such a cascade is turned off so
            // that the bad matrix reaches neither the drawing nor the shaders.
            cascade.enabled = std::isfinite(cascade.shadowMatrix.Get(0, 0)) &&
                std::isfinite(cascade.shadowMatrix.Get(0, 3)) && std::isfinite(cascade.shadowMatrix.Get(1, 3));
            if (!cascade.enabled)
                DisableCascade(cascade);
            // The radius is stored squared, so the shader can compare squared distances without a
            // root.
            header.splitSpheres[k] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                cascade.sphereRadius * cascade.sphereRadius);
        }
    }

    // Needs the sphere and depth range of every cascade, so it cannot move into the loop above.
    CullCastersPerCascade(header);

    int firstEnabled = -1;
    k = 0;
    for (int row = 0; row < header.cascadeRows; ++row)
        for (int column = 0; column < header.cascadeColumns; ++column, ++k)
        {
            if (!header.cascades[k].enabled)
            {
                header.worldToShadow[k].SetZero();
                continue;
            }
            // Shrinks the 0 .. 1 shadow coordinates into the cascade's tile. In the 2 x 2 layout,
            // cascade 3 is column 1, row 1: scale 0.5 and offset 0.5 on both axes, so it covers
            // 0.5 .. 1. This must act after the bias matrix, which is already part of
            // shadowMatrix.
            Matrix4x4f tile = Matrix4x4f::Identity();
            tile.Get(0, 0) = 1.0f / float(header.cascadeColumns);
            tile.Get(1, 1) = 1.0f / float(header.cascadeRows);
            tile.Get(0, 3) = float(column) / float(header.cascadeColumns);
            tile.Get(1, 3) = float(row) / float(header.cascadeRows);
            header.worldToShadow[k] = tile * header.cascades[k].shadowMatrix;
            if (firstEnabled < 0)
                firstEnabled = k;
        }
    // Slots that are unused or disabled borrow the first enabled matrix, since the shaders are
    // always given four. With no enabled cascade they stay zero.
    for (int i = 0; i < ShadowMapJobHeader::kMaxCascades; ++i)
        if (i >= cascades || !header.cascades[i].enabled)
        {
            if (firstEnabled >= 0)
                header.worldToShadow[i] = header.worldToShadow[firstEnabled];
            else
                header.worldToShadow[i].SetZero();
        }
}

// Face order +X, -X, +Y, -Y, +Z, -Z: the x, y and z axes of each face's view.
const float kCubeFaceAxes[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Six square views of 90 degrees cover every direction around the light without gaps. The far
// plane lies one percent beyond the range, so that casters right at the range are not clipped.
void CalculatePointMatrices(ShadowMapJobHeader& header)
{
    const float nearPlane = LocalLightNear(header.nearPlaneSetting, header.lightRange);
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f x(kCubeFaceAxes[face][0]), y(kCubeFaceAxes[face][1]), z(kCubeFaceAxes[face][2]);
        Matrix4x4f rotation;
        rotation.SetBasisTransposed(x, y, z);
        Matrix4x4f translation;
        translation.SetTranslate(-header.lightPosition);
        header.cubeViews[face] = rotation * translation;
        // A view looks down its -z axis: face 0 has z = (-1, 0, 0) and so looks along +X.
        header.cubeDirections[face] = -z;
        header.cubeProjections[face].SetPerspective(90.0f, 1.0f, nearPlane, header.lightRange * 1.01f);
    }
}

// One view along the light's own axis with the full spot angle. Only worldToShadow[0] is written,
// as a spot light has no cascades.
void CalculateSpotMatrices(ShadowMapJobHeader& header)
{
    header.spotView = FlipZ() * header.lightWorldToLocal;
    const float nearPlane = LocalLightNear(header.nearPlaneSetting, header.lightRange);
    header.spotProjection.SetPerspective(header.spotAngle, 1.0f, nearPlane, header.lightRange);
    header.worldToShadow[0] = BiasMatrix() * header.spotProjection * header.spotView;
}
}

// Other light types fall through and keep the constructor's matrices.
void CalculateLightMatrices(ShadowMapJobHeader& header)
{
    switch (header.lightType)
    {
    case kLightDirectional:
        CalculateDirectionalMatrices(header);
        break;
    case kLightPoint:
        CalculatePointMatrices(header);
        break;
    case kLightSpot:
        CalculateSpotMatrices(header);
        break;
    default:
        break;
    }
}

// The label here must match the one in operator delete, since both go through the labelled
// allocator.
void* ShadowMapJobHeader::operator new(size_t size)
{
    return NewWithLabel(size, kMemTempJobAlloc, 16, __FILE__, __LINE__);
}

void ShadowMapJobHeader::operator delete(void* memory)
{
    FreeWithLabel(memory, kMemTempJobAlloc);
}

// ---------------------------------------------------------------------------
// Caster culling.

namespace
{
// Clip-space axes of the six camera planes.
const Vector3f kPlaneAxes[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0),
    Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// The side planes in their cyclic order: left, bottom, right, top.
const int kSideOrder[4] = {kPlaneLeft, kPlaneBottom, kPlaneRight, kPlaneTop};

// lightVector is the direction of travel for a directional light and a position for the others.
// The ratios stretch or shrink camera rays, so one clip-to-world matrix can serve slices that end
// short of the camera's own near and far planes.
struct SilhouetteInput
{
    bool orthographic;
    const Plane* cameraPlanes;
    const Matrix4x4f* clipToWorld;
    Vector3f cameraPosition;
    float nearRatio;
    float farRatio;
    int lightType;
    Vector3f lightVector;
};

// A clip-space point on the near (z -1) or far (z +1) side, in world space,
// moved along its camera ray by the side's ratio.
bool ClipPointToWorld(const SilhouetteInput& in, const Vector3f& clip, Vector3f& out)
{
    const Matrix4x4f& m = *in.clipToWorld;
    const float w = m.Get(3, 0) * clip.x + m.Get(3, 1) * clip.y + m.Get(3, 2) * clip.z + m.Get(3, 3);
    // A point with almost no w has no finite world position, and the plane that needed it is given
    // up.
    if (std::fabs(w) <= 1e-7f)
        return false;
    Vector3f point = m.MultiplyPoint3(clip) / w;
    // A far ratio of 0.05 moves a point 1000 along its ray to 50. Points with clip z of 0 are not
    // moved.
    const float ratio = clip.z > 0.0f ? in.farRatio : clip.z < 0.0f ? in.nearRatio : 1.0f;
    if (ratio != 1.0f)
    {
        if (in.orthographic)
        {
            // Along the view axis from the near-side point.
            const Vector3f nearClip(clip.x, clip.y, -1.0f);
            const float wn = m.Get(3, 0) * nearClip.x + m.Get(3, 1) * nearClip.y + m.Get(3, 2) * nearClip.z + m.Get(3, 3);
            if (std::fabs(wn) <= 1e-7f)
                return false;
            const Vector3f nearPoint = m.MultiplyPoint3(nearClip) / wn;
            if (clip.z > 0.0f)
                point = nearPoint + (point - nearPoint) * ratio;
        }
        else
            point = in.cameraPosition + (point - in.cameraPosition) * ratio;
    }
    out = point;
    return true;
}

// Builds the plane through the light and the frustum edge where planes `a` and `b` meet; `c` gives
// the direction in which that edge runs. For axes (-1, 0, 0), (0, -1, 0) and (0, 0, 1) the end
// points are (-1, -1, -1) and (-1, -1, 1). False means no stable plane exists, and `out` is then
// untouched.
bool CalculateSilhouettePlane(const SilhouetteInput& in, int a, int b, int c, Plane& out)
{
    const Vector3f base = kPlaneAxes[a] + kPlaneAxes[b];
    Vector3f p0, p1;
    if (!ClipPointToWorld(in, base - kPlaneAxes[c], p0) || !ClipPointToWorld(in, base + kPlaneAxes[c], p1))
        return false;
    const Vector3f edge = p1 - p0;
    const Vector3f toLight = in.lightType == kLightDirectional ? in.lightVector : in.lightVector - p0;
    Vector3f normal = Cross(edge, toLight);
    const float length = Magnitude(normal);
    // The edge points almost straight at the light, so edge and light define no plane.
    if (length < 1e-7f)
        return false;
    normal = normal / length;
    // The cross product can face either way. The sum of the two neighbouring inward normals tells
    // which side holds the view, and the result is flipped to agree with it.
    if (Dot(normal, in.cameraPlanes[a].normal + in.cameraPlanes[b].normal) < 0.0f)
        normal = -normal;
    out = Plane(normal, -Dot(normal, p0));
    return true;
}
}

// Bounds the space from which a caster can throw a shadow into the view: the frustum extended
// towards the light. It keeps the camera planes that still bound this space and adds one through
// each silhouette edge, where a kept plane meets a dropped one. `outPlanes` needs room for ten,
// the return value says how many are set, and a skipped plane is not written but still counts for
// the silhouette.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, float nearRatio, float farRatio, int lightType, const Vector3f& lightVector,
    Plane outPlanes[10], const bool skip[6])
{
    constexpr int kMaxPlanes = 10;
    bool facing[6], valid[6];
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        const Plane& plane = cameraPlanes[i];
        if (lightType == kLightDirectional)
        {
            // A plane is kept when light travels out through it, as a caster beyond it only throws
            // its shadow further away. For light going straight down, (0, -1, 0), the plane with
            // inward normal (0, 1, 0) gives -1 and stays; one with normal (0, -1, 0) gives 1 and
            // is dropped, so casters above the view survive.
            const float d = Dot(plane.normal, lightVector);
            facing[i] = d < 0.0f;
            valid[i] = true;
            if (facing[i] && !skip[i] && count < kMaxPlanes)
                outPlanes[count++] = plane;
        }
        else
        {
            // For a local light the test is the side on which it stands. Within 0.01 of the plane
            // the side is not reliable, so `valid` bars that plane from forming silhouette edges.
            const float d = Dot(plane.normal, lightVector) + plane.distance;
            facing[i] = d > -0.01f;
            valid[i] = !(d > -0.01f && d < 0.01f);
            // Moved out to the light when it lies just outside; a light
            // inside keeps the plane, which then already holds every caster
            // between the light and the view (moving it in would cut the view).
            if (facing[i] && !skip[i] && count < kMaxPlanes)
                outPlanes[count++] = Plane(plane.normal, plane.distance - std::min(d, 0.0f));
        }
    }
    const SilhouetteInput in{orthographic, cameraPlanes, &clipToWorld, cameraPosition, nearRatio, farRatio, lightType,
        lightVector};
    // Edges between neighbouring side planes, which run from near to far. Only an edge with
    // exactly one kept plane is on the silhouette.
    for (int j = 0; j < 4 && count < kMaxPlanes; ++j)
    {
        const int a = kSideOrder[j], b = kSideOrder[(j + 1) % 4];
        if (facing[a] != facing[b] && valid[a] && valid[b] &&
            CalculateSilhouettePlane(in, a, b, kPlaneFar, outPlanes[count]))
            ++count;
    }
    for (int n : {int(kPlaneNear), int(kPlaneFar)})
        for (int j = 0; j < 4 && count < kMaxPlanes; ++j)
        {
            // `t` is the neighbour of side `s` in cyclic order, so its axis is at right angles to
            // it. That is the direction in which the edge between `s` and the near or far plane
            // runs.
            const int s = kSideOrder[j], t = kSideOrder[(j + 1) % 4];
            if (facing[n] != facing[s] && valid[n] && valid[s] && CalculateSilhouettePlane(in, n, s, t, outPlanes[count]))
                ++count;
        }
    return count;
}

// What a light's culling ranges all read. `parameters` is a copy because SetupShadowCasterCulling
// replaces its planes and layer mode for this light.
struct ShadowCasterCullingJobSetup
{
    SceneCullingParameters parameters;
    ShadowCasterCullingData filter;
    int lightType = kLightDirectional;
    Plane spotPlanes[6];
    // World to the spot's clip space.
    Matrix4x4f spotFrustum;
    Vector3f lightPosition;
    float range = 0.0f;
};

// A world box may reach into the cone while the oriented box it encloses
// does not (a long rotated caster beside the cone): the renderer's own box
// against the frustum taken into its local space decides.
bool IsInsideSpotFrustum(const ShadowCasterCullingJobSetup& setup, const BaseRenderer& renderer, const AABB& worldBounds)
{
    // The cheap test on the world box goes first, so the matrix product below is paid only for
    // boxes that reach the cone.
    if (!IntersectAABBFrustum(worldBounds, setup.spotPlanes))
        return false;
    Plane localPlanes[6];
    // Planes taken from clip * world are already in the renderer's local space, so no inverse is
    // needed to test the local box.
    ExtractProjectionPlanes(setup.spotFrustum * renderer.GetWorldMatrix(), localPlanes);
    return IntersectAABBFrustum(renderer.GetLocalAABB(), localPlanes);
}

// Writes the indices of the surviving nodes to `indices` and returns their number. The filters run
// in order of scope: layer and LOD first, then the light's planes, then the tests for the light's
// type. `indices` needs room for `count` entries, since all may pass the first step.
int CullShadowCasterRange(const ShadowCasterCullingJobSetup& setup, int source, int begin, int count, int* indices)
{
    const CullingNodeArrays& arrays = setup.parameters.nodeSources[source];
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = begin + i;
        const SceneNode& node = arrays.nodes[index];
        if (node.renderer != nullptr && !ReadPendingRemoval(node) && IsLayerAndLODVisible(setup.parameters, node))
            indices[kept++] = index;
    }
    kept = CullObjectsWithPlanes(setup.parameters, arrays.bounds, indices, kept);
    // Compacts in place. `survivors` never passes `i`, so no index is overwritten before it has
    // been read.
    int survivors = 0;
    for (int i = 0; i < kept; ++i)
    {
        const int index = indices[i];
        const AABB& bounds = arrays.bounds[index];
        if (!IsShadowCasterVisible(setup.filter, arrays.nodes[index], bounds))
            continue;
        if (setup.lightType == kLightSpot && !IsInsideSpotFrustum(setup, *arrays.nodes[index].renderer, bounds))
            continue;
        // The planes bound only what may shadow the view; a point light also cannot reach anything
        // outside its range.
        if (setup.lightType == kLightPoint &&
            !IntersectAABBSphere(bounds, Sphere(setup.lightPosition, setup.range)))
            continue;
        indices[survivors++] = index;
    }
    return survivors;
}

namespace
{
// One job per light, allocated by ScheduleShadowCasterCulling and freed by the combine step. Its
// array has 16 ranges for each node source, matching the cap applied when the ranges are made.
struct CasterCullingJob
{
    static constexpr int kMaxRanges = kNodeSourceCount * 16;
    struct Range
    {
        int source;
        int begin;
        int count;
        int kept;
    };
    ShadowCasterCullingJobSetup setup;
    ShadowedLight* shadowed = nullptr;
    Range ranges[kMaxRanges];
    int rangeCount = 0;
};

// Each call writes only its own range's `kept` and its own slice of the index list, starting at
// `begin`, so the ranges run in parallel without a lock.
void CasterCullingJobFunc(void* userData, unsigned index)
{
    CasterCullingJob& job = *static_cast<CasterCullingJob*>(userData);
    CasterCullingJob::Range& range = job.ranges[index];
    range.kept = CullShadowCasterRange(job.setup, range.source, range.begin, range.count,
        job.shadowed->casterIndices[range.source] + range.begin);
}

// The first range of each source keeps its survivors in place; every later
// one's follow them directly.
void CasterCullingCombine(void* userData)
{
    CasterCullingJob* job = static_cast<CasterCullingJob*>(userData);
    for (int source = 0; source < kNodeSourceCount; ++source)
        job->shadowed->casterCounts[source] = 0;
    // Ranges of one source are visited by rising `begin`. If 0 .. 4095 kept 100 and the next kept
    // 50, those 50 move from 4096 to 100 and the total becomes 150. The target lies below the
    // source, which makes the forward copy correct even where they overlap.
    for (int r = 0; r < job->rangeCount; ++r)
    {
        const CasterCullingJob::Range& range = job->ranges[r];
        int* list = job->shadowed->casterIndices[range.source];
        int& total = job->shadowed->casterCounts[range.source];
        if (total != range.begin)
            std::copy(list + range.begin, list + range.begin + range.kept, list + total);
        total += range.kept;
    }
    // The last step frees the job, so the scheduling code must not touch it once it has been
    // handed over.
    KEMRA_DELETE(job, kMemTempJobAlloc);
}

// A light that was baked yet still lights in real time (bake mode 1) finds
// the shadows of lightmapped casters in the lightmaps already.
bool ExcludesLightmappedCasters(bool sceneExcludes, const SharedLightData& light)
{
    return sceneExcludes && light.m_Type != kLightArea && light.m_ActuallyLightmapped &&
        light.m_Lightmapping == kLightmappingRealtimeOnly;
}

// Prepares one light's culling on the calling thread. The filter keeps a pointer to the layer
// distances inside `results`, so `results` must outlive the job.
void SetupShadowCasterCulling(const VisibleLight& light, const ShadowCullData& cull, const CullResults& results,
    ShadowCasterCullingJobSetup& setup)
{
    const SharedLightData& data = LightDataOf(light);
    setup.parameters = results.parameters;
    setup.lightType = data.m_Type;
    setup.lightPosition = data.GetWorldPosition();
    setup.range = data.m_Range;
    const Vector3f lightVector = data.m_Type == kLightDirectional ? data.GetForwardAxis() : data.GetWorldPosition();
    const bool skip[6] = {};
    Plane planes[10];
    // The near ratio is 1 because shadows start at the near plane, while the clip-to-world matrix
    // reaches the camera's far plane and the far ratio pulls that end in to the shadow distance.
    const int count = CalculateShadowCasterCullingPlanes(cull.orthographic, cull.shadowCullPlanes,
        cull.shadowCullClipToWorld, cull.position, 1.0f, cull.shadowDistanceRatio, data.m_Type, lightVector, planes, skip);
    setup.parameters.SetCullingPlanes(planes, count);
    setup.parameters.cameraPosition = cull.position;
    // Casters are chosen by the light, not by the camera's layer distances.
    setup.parameters.layerCullMode = kLayerCullNone;

    // A caster has to be on a layer that both the light and the camera accept.
    setup.filter.casterLayerMask = data.m_CullingMask.m_Bits & cull.cullingMask;
    setup.filter.excludeLightmapped = ExcludesLightmappedCasters(results.excludeLightmappedShadowCasters, data);
    setup.filter.sphericalDistances = cull.layerCullSpherical;
    setup.filter.cameraPosition = cull.position;
    setup.filter.layerCullDistances = results.shadowCullData.layerCullDistances;
    // Facing the camera through its position: a layer distance d moves it d along the view.
    setup.filter.farPlane = Plane(-cull.viewDirection, -cull.viewPlaneDistance);
    if (data.m_Type == kLightSpot)
    {
        Matrix4x4f projection;
        // The near plane is tiny here, unlike the one used for drawing, so a caster close to the
        // light is not lost during culling.
        projection.SetPerspective(data.m_SpotAngle, 1.0f, 0.0001f, data.m_Range);
        setup.spotFrustum = projection * FlipZ() * data.m_WorldToLocal;
        ExtractProjectionPlanes(setup.spotFrustum, setup.spotPlanes);
    }
}
}

// Starts one culling job for each shadowed light and returns without waiting; PrepareShadowMaps
// waits on the light's cullFence. The job stores the address of the ShadowedLight, so that list
// must not be moved or resized before the fence completes.
void ScheduleShadowCasterCulling(CullResults& results)
{
    if (!results.hasShadowCullData)
        return;
    const SceneCullingParameters& parameters = results.parameters;
    for (ShadowedLight& shadowed : results.visibleLights.shadowedLights)
    {
        const VisibleLight& light = results.visibleLights.lights[size_t(shadowed.activeLightIndex)];
        if (light.lightData == nullptr || shadowed.casterCullingScheduled)
            continue;
        // Set even if there turns out to be nothing to cull, so a second call skips this light and
        // does not replace its lists while a job may be using them.
        shadowed.casterCullingScheduled = true;
        int total = 0;
        for (const CullingNodeArrays& arrays : parameters.nodeSources)
            total += arrays.count;
        if (total == 0)
            continue;
        CasterCullingJob* job = KEMRA_NEW(CasterCullingJob, kMemTempJobAlloc)();
        job->shadowed = &shadowed;
        SetupShadowCasterCulling(light, results.shadowCullData, results, job->setup);
        for (int source = 0; source < kNodeSourceCount; ++source)
        {
            const int count = parameters.nodeSources[source].count;
            if (count <= 0 || parameters.nodeSources[source].nodes == nullptr)
                continue;
            // Sized for all nodes of the source, because each range writes from its own `begin`
            // before the combine step closes the gaps.
            shadowed.casterIndices[source] =
                static_cast<int*>(KEMRA_MALLOC(kMemTempJobAlloc, sizeof(int) * size_t(count)));
            JobRange ranges[16];
            const int rangeCount = std::min(SplitIntoJobRanges(ranges, count, kCasterCullMinNodesPerJob), 16);
            for (int r = 0; r < rangeCount; ++r)
                job->ranges[job->rangeCount++] =
                    CasterCullingJob::Range{source, ranges[r].startIndex, ranges[r].itemCount, 0};
        }
        ScheduleJobForEach(shadowed.cullFence, &CasterCullingJobFunc, job, unsigned(job->rangeCount),
            &CasterCullingCombine);
    }
}

// Decides for each caster in which cascades it is drawn by clearing bits of cascadeMask. Stable
// fit tests against the cascade's sphere, and several cascades add a plane test. A single cascade
// without stable fit returns at once, and its casters keep the mask they were created with.
void CullCastersPerCascade(ShadowMapJobHeader& header)
{
    const int cascades = header.cascadeCount;
    const bool stable = header.shadowProjection == 1;
    if (cascades <= 1 && !stable)
        return;
    const ShadowCullData& cull = header.cullData;
    Vector3f centers[ShadowMapJobHeader::kMaxCascades];
    // Sphere centres in the light's right and up coordinates. Depth is left at zero, since a
    // caster anywhere along the light's path can shadow the cascade.
    for (int k = 0; k < cascades; ++k)
        centers[k] = Vector3f(Dot(header.cascades[k].sphereCenter, header.lightRight),
            Dot(header.cascades[k].sphereCenter, header.lightUp), 0.0f);
    Plane planes[ShadowMapJobHeader::kMaxCascades][10];
    int planeCounts[ShadowMapJobHeader::kMaxCascades] = {};
    if (cascades > 1)
    {
        for (int k = 0; k < cascades; ++k)
        {
            Plane camera[6];
            std::copy(cull.shadowCullPlanes, cull.shadowCullPlanes + 6, camera);
            // Narrows the near and far planes to the cascade. With near 1, shadow distance 101 and
            // a cascade from 13.5 to 26, the near distance drops by 12.5 and the far one by 75.
            // This relies on SetupShadowCullPlanes having made both planes face along the view.
            camera[kPlaneNear].distance -= header.cascades[k].nearDepth - cull.nearPlane;
            camera[kPlaneFar].distance += header.cascades[k].farDepth - cull.shadowDistance;
            const bool skip[6] = {};
            // The matrix still describes the whole camera frustum, so the ratios move its near and
            // far corners to the cascade's depths for the silhouette planes.
            const float nearRatio = cull.nearPlane > 0.0f ? header.cascades[k].nearDepth / cull.nearPlane : 1.0f;
            const float farRatio = cull.farPlane > 0.0f ? header.cascades[k].farDepth / cull.farPlane : 1.0f;
            planeCounts[k] = CalculateShadowCasterCullingPlanes(cull.orthographic, camera, cull.shadowCullClipToWorld,
                cull.position, nearRatio, farRatio, kLightDirectional, header.lightDirection, planes[k], skip);
        }
    }
    for (ShadowCasterEntry& caster : header.casters)
    {
        // One bit for each cascade: four cascades give 15.
        caster.cascadeMask = (1u << cascades) - 1u;
        const float radius = Magnitude(caster.worldAABB.m_Extent);
        const Vector3f projected(Dot(caster.worldAABB.m_Center, header.lightRight),
            Dot(caster.worldAABB.m_Center, header.lightUp), 0.0f);
        for (int k = 0; k < cascades; ++k)
        {
            const ShadowCascadeInfo& cascade = header.cascades[k];
            if (stable && cascade.enabled)
            {
                // Seen along the light, caster and cascade are two circles. Radii of 2 and 10 can
                // touch only while the centres are no more than 12 apart, and comparing squares
                // avoids a root.
                const float reach = radius + cascade.sphereRadius;
                if (SqrMagnitude(projected - centers[k]) > reach * reach)
                    caster.cascadeMask &= ~(1u << k);
            }
            if (cascades > 1 && (caster.cascadeMask & (1u << k)) != 0 &&
                !IntersectAABBPlanes(caster.worldAABB, planes[k], planeCounts[k]))
                caster.cascadeMask &= ~(1u << k);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing the casters.

uint32_t ShadowCasterDepthKey(const Matrix4x4f& worldToClip, const Vector3f& center)
{
    // Gives a 14-bit depth of the caster's centre, measured with the matrix passed in. Centres at
    // or behind the eye plane, and results that are not finite, get 0.
    const float w = worldToClip.Get(3, 0) * center.x + worldToClip.Get(3, 1) * center.y +
        worldToClip.Get(3, 2) * center.z + worldToClip.Get(3, 3);
    if (!(w > 0.0f))
        return 0;
    const float clipZ = worldToClip.Get(2, 0) * center.x + worldToClip.Get(2, 1) * center.y +
        worldToClip.Get(2, 2) * center.z + worldToClip.Get(2, 3);
    const float z = clipZ / w;
    if (!std::isfinite(z))
        return 0;
    // Depth 0.5 gives 0.5 * 16383 = 8191.5, cut to 8191; zero or less gives 0. Staying within 14
    // bits leaves the upper half of the word to the mesh key.
    return uint32_t(int(std::clamp(z, 0.0f, 1.0f) * 16383.0f)) & 0x3FFFu;
}

// Sorts in parallel but waits for the end, so the items may live on the caller's stack.
void SortShadowDrawItems(ShadowDrawItem* items, size_t count)
{
    // A function object, so the comparisons inline as std::sort's do.
    struct Less
    {
        bool operator()(const ShadowDrawItem& a, const ShadowDrawItem& b) const { return ShadowDrawItemLess(a, b); }
    };
    ParallelIntroSort<ShadowDrawItem, Less> sort(items, count, Less());
    JobFence fence;
    sort.Schedule(fence);
    WaitForJobFence(fence);
}

namespace
{
// Clears the top bit, which the draw item uses for the two-sided flag.
int ShaderKeyOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() & 0x7FFFFFFF : 0;
}

// Draws the casters whose mask contains `cascadeIndex` into the active target. Each part becomes
// one draw item; the items are sorted and neighbours with equal state are batched. Target,
// viewport, matrices and keywords must already be set. The view and world matrices are put back at
// the end.
void RenderShadowCastersForCascade(ShadowMapJobHeader& header, int cascadeIndex, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    constexpr size_t kStackItems = 124;
    ShadowDrawItem stackItems[kStackItems];
    size_t partCount = 0;
    // Counted first, so that the items are known to fit on the stack or can be given one heap
    // block of the exact size.
    for (const ShadowCasterEntry& caster : header.casters)
        if ((caster.cascadeMask & (1u << cascadeIndex)) != 0)
            partCount += size_t(caster.lastPart - caster.firstPart);
    dynamic_array<ShadowDrawItem> heapItems(kMemTempAlloc);
    ShadowDrawItem* items = stackItems;
    if (partCount > kStackItems)
    {
        heapItems.resize_uninitialized(partCount);
        items = heapItems.data();
    }
    size_t count = 0;
    for (size_t c = 0; c < header.casters.size(); ++c)
    {
        const ShadowCasterEntry& caster = header.casters[c];
        if ((caster.cascadeMask & (1u << cascadeIndex)) == 0)
            continue;
        const uint32_t depthKey = ShadowCasterDepthKey(header.cullData.shadowCullWorldToClip, caster.worldAABB.m_Center);
        const RenderNodeQueueEntry& entry = header.nodes.GetEntry(caster.nodeIndex);
        const uint32_t twoSided = (entry.flags & kRenderNodeTwoSidedShadows) != 0 ? 1u : 0u;
        for (int p = caster.firstPart; p < caster.lastPart; ++p)
        {
            const ShadowCasterPartEntry& part = header.parts[size_t(p)];
            // Word 0 packs the mesh key above the depth, word 1 the shader with the two-sided flag
            // on top. Words 2 and 3 lead back to the caster and its part after sorting. As word 1
            // holds the flag, a change of two-sidedness also counts as a change of shader below.
            items[count++] = ShadowDrawItem{{depthKey | (uint32_t(entry.meshKey) << 16),
                uint32_t(ShaderKeyOf(part.shader)) | (twoSided << 31), uint32_t(c), uint32_t(p)}};
        }
    }
    SortShadowDrawItems(items, count);
    device.GetFrameStats().AddShadowCasters(int(count));
    if (count > 0)
    {
        // Applies to the whole pass and is set back to zero after the last batch, so that later
        // drawing is not offset.
        device.SetGlobalDepthBias(1.0f, 1.0f);
        BatchRenderer batch;
        batch.SetNodeQueue(&header.nodes);
        const ChannelAssigns* channels = nullptr;
        uint32_t lastShader = 0xFFFFFFFFu;
        int lastLightmap = -1;
        int lastFade = 0x7FFFFFFF;
        // Negative until the first item has been handled. That forces the first state setup and,
        // being tested earlier in the condition, keeps items[i - 1] from being read at i = 0.
        int lastPart = -1;
        for (size_t i = 0; i < count; ++i)
        {
            const ShadowDrawItem& item = items[i];
            const ShadowCasterEntry& caster = header.casters[item.words[2]];
            const ShadowCasterPartEntry& part = header.parts[item.words[3]];
            const RenderNodeQueueEntry& entry = header.nodes.GetEntry(caster.nodeIndex);
            const int lightmap = entry.lightmapIndices[0];
            // Sorts the fade into coarse steps, so parts with nearly equal fades can share a
            // batch: 0.5 gives 8 - 0.99999994, cut to 7, and 1 gives 15.
            const int fade = int(caster.lodFade * 16.0f - 0.99999994f);
            const bool batching = part.shader == nullptr || !part.shader->IsBatchingDisabled(caster.lodFade);
            // Each part applies its own material; parts of one material batch together.
            if (item.words[1] != lastShader || lightmap != lastLightmap || fade != lastFade || !batching ||
                lastPart < 0 || header.parts[size_t(lastPart)].materialIndex != part.materialIndex ||
                header.casters[items[i - 1].words[2]].nodeIndex != caster.nodeIndex)
            {
                // Parts already collected must be drawn with the state they were collected under,
                // so the flush comes before any change.
                batch.Flush();
                lastShader = item.words[1];
                lastLightmap = lightmap;
                lastFade = fade;
                SetupLODFade(device, context, caster.lodFade);
                device.SetForceCullMode((entry.flags & kRenderNodeTwoSidedShadows) != 0 ? 0 : -1);
                // Values come from the renderer's own material, while the pass comes from the
                // part's shader, which may be the camera's replacement. A missing material falls
                // back to the default one.
                Material* material = entry.renderer != nullptr ? entry.renderer->GetMaterial(part.materialIndex) : nullptr;
                if (material == nullptr)
                    material = Material::GetDefaultMaterial();
                int passIndex = -1;
                Tesslar::Pass* pass = part.shader != nullptr ? part.shader->GetShadowCasterPass(part.subShaderIndex, passIndex)
                                                             : nullptr;
                channels = nullptr;
                if (material != nullptr && pass != nullptr)
                {
                    PassKeywordScope keywords;
                    keywords.Begin(material->GetSharedMaterialData().keywords.words, context);
                    channels = material->SetPassWithShader(*pass, context, *part.shader, passIndex);
                }
            }
            lastPart = int(item.words[3]);
            SetInvertedCulling(device, (entry.transformType & 4) != 0);
            // Null channels mean that no pass could be set, and the part is skipped. `channels`
            // stays valid for the following items until the state changes again.
            if (channels != nullptr)
                batch.AddCustom(caster.nodeIndex, part.subsetIndex, channels, batching);
        }
        // Draws what is still collected. It has to come before the cull mode and depth bias are
        // reset.
        batch.Flush();
        device.SetForceCullMode(-1);
        device.SetGlobalDepthBias(0.0f, 0.0f);
        SetInvertedCulling(device, false);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Depth 1 and white are the far end of the range for both depth and distance maps, so texels no
// caster covers cast no shadow.
void ClearShadowTarget(GfxDevice& device)
{
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(kGfxClearAll, kWhite, 1.0f, 0);
}

// The light's buffers at `event`, drawing into whatever the map has active.
void RunLightCommandBuffers(const ShadowMapJobHeader& header, int event, ShaderPassContext& context)
{
    if (header.commandBuffers != nullptr)
        ExecuteCommandBuffersForEvent(*header.commandBuffers, event, context);
}
}

// Draws the whole map on the device's side, queued by CreateShadowMapTexture after the job is
// done. Each light type sets its light constants, clears, runs the light's command buffers and
// then draws its casters. Keywords, projection and view are saved at the start and restored at the
// end.
void RenderShadowMapCasters(GfxDeviceAsyncCommand::Arg* argument)
{
    ShadowMapJobHeader& header = *static_cast<ShadowMapJobHeader*>(argument);
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetShaderPassContext();
    const ShaderKeywordSet savedKeywords = context.keywords;
    // Uses the keywords recorded when the map was requested, as the context may have changed by
    // the time this runs.
    context.keywords = header.savedKeywords;
    // The casters' variants by light: "SPOT" pushes along the spot's rays,
    // "SHADOWS_CUBE" writes distances; no other light or shadow keyword.
    for (int bit = 0; bit <= kKeywordShadowsSingleCascade; ++bit)
        context.keywords.Disable(bit);
    if (header.lightType == kLightSpot)
        context.keywords.Enable(0);
    else if (header.lightType == kLightPoint)
        context.keywords.Enable(kKeywordShadowsCube);
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const bool point = header.lightType == kLightPoint;
    device.SetUserBackfaceMode(point);

    if (point)
    {
        const Vector3f& p = header.lightPosition;
        // The w component tells the shader how to read the vector: 1 for a position, 0 for a
        // direction as in the directional branch.
        SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1.0f));
        // The inverse range in w lets the shader turn a distance into 0 .. 1, with 1 at the edge
        // of the range. A light without range gets 0 instead of a division by zero.
        SetBuiltinVector(device, "_LightPositionRange",
            Vector4f(p.x, p.y, p.z, header.lightRange > 0.0f ? 1.0f / header.lightRange : 0.0f));
        SetBuiltinVector(device, "kemra_LightShadowBias", Vector4f(2.0f * header.bias, 0.0f, 0.0f, 0.0f));
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(header.shadowMap, 0, face);
            device.SetViewport(RectInt(0, 0, header.width, header.height));
            ClearShadowTarget(device);
            // The buffers run once per map, after the first face has been cleared so that the
            // clear does not wipe their output, and before the matrices are set so that any matrix
            // they leave behind is replaced.
            if (face == 0)
                RunLightCommandBuffers(header, kLightEventBeforeShadowMap, context);
            device.SetViewMatrix(header.cubeViews[face]);
            device.SetProjectionMatrix(header.cubeProjections[face]);
            Plane planes[kPlaneCount];
            ExtractProjectionPlanes(header.cubeProjections[face] * header.cubeViews[face], planes);
            // The mask is reused to mean visible on this face, which is why each face draws as
            // cascade 0. It is recomputed for each face and holds no cascade information for point
            // lights.
            for (ShadowCasterEntry& caster : header.casters)
                caster.cascadeMask = IntersectAABBFrustum(caster.worldAABB, planes) ? 1u : 0u;
            RenderShadowCastersForCascade(header, 0, context);
        }
    }
    else if (header.lightType == kLightDirectional)
    {
        const Vector3f& f = header.lightDirection;
        // Negated, because the shader expects the direction towards the light.
        SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(-f.x, -f.y, -f.z, 0.0f));
        RenderTexture::SetActive(header.shadowMap);
        device.SetViewport(RectInt(0, 0, header.width, header.height));
        ClearShadowTarget(device);
        RunLightCommandBuffers(header, kLightEventBeforeShadowMap, context);
        float normalBias = header.normalBias;
        // These are the conditions under which RenderScreenSpaceShadows looks for the PCF_5x5
        // filter. A wider filter reads texels further away on a slanted surface and needs more
        // offset to avoid shadowing itself.
        if (header.shadowType == 2 && GetGraphicsCaps().shaderCaps > 29 && UseScreenSpaceShadows() &&
            AreSoftShadowsEnabled())
            normalBias *= 2.5f;
        int k = 0;
        for (int row = 0; row < header.cascadeRows; ++row)
            for (int column = 0; column < header.cascadeColumns; ++column, ++k)
            {
                const ShadowCascadeInfo& cascade = header.cascades[k];
                // The tile was cleared with the rest of the map, so it simply stays without
                // casters.
                if (!cascade.enabled)
                    continue;
                device.SetViewMatrix(cascade.viewMatrix);
                device.SetProjectionMatrix(cascade.projectionMatrix);
                SetClippingPlaneShaderProps(device);
                // The projection's z scale turns the bias from world units into clip depth: a
                // depth range of 20 scales by -2 / 20, so a bias of 0.05 becomes 0.005. The normal
                // bias is multiplied by the larger texel side, which ties the offset to the size
                // of a texel in the world.
                SetBuiltinVector(device, "kemra_LightShadowBias",
                    Vector4f(-header.bias * cascade.projectionMatrix.Get(2, 2), 1.0f,
                        normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY), 0.0f));
                const int x = column * header.tileWidth, y = row * header.tileHeight;
                // A single cascade is drawn one texel inside the map, so the outermost texels keep
                // their cleared value and lookups clamped to the edge find no shadow. With several
                // cascades the extents have been widened instead, and the full tile is used.
                if (header.cascadeCount == 1)
                    device.SetViewport(RectInt(x + 1, y + 1, header.tileWidth - 2, header.tileHeight - 2));
                else
                    device.SetViewport(RectInt(x, y, header.tileWidth, header.tileHeight));
                RenderShadowCastersForCascade(header, k, context);
            }
    }
    else if (header.lightType == kLightSpot)
    {
        const Vector3f& p = header.lightPosition;
        SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1.0f));
        RenderTexture::SetActive(header.shadowMap);
        device.SetViewport(RectInt(0, 0, header.width, header.height));
        ClearShadowTarget(device);
        RunLightCommandBuffers(header, kLightEventBeforeShadowMap, context);
        device.SetViewMatrix(header.spotView);
        device.SetProjectionMatrix(header.spotProjection);
        SetBuiltinVector(device, "kemra_LightShadowBias", Vector4f(2.0f * header.bias, 0.0f, 0.0f, 0.0f));
        // The culling job has already tested the casters against the cone, so they are all drawn.
        for (ShadowCasterEntry& caster : header.casters)
            caster.cascadeMask = 1u;
        RenderShadowCastersForCascade(header, 0, context);
    }

    device.SetUserBackfaceMode(false);
    // Runs while the shadow map is still the active target and before the matrices and keywords
    // are restored.
    RunLightCommandBuffers(header, kLightEventAfterShadowMap, context);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    context.keywords = savedKeywords;
}

// Takes over the header from PrepareShadowMaps: failure releases it, and success passes it on to
// the draw command. On failure the result is null and `out` is not written.
RenderTexture* CreateShadowMapTexture(ShadowMapJobHeader* header, ShaderPassContext& context, CachedShadowMap& out)
{
    if (header == nullptr)
        return nullptr;
    TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get();
    RenderTexture* texture = pool != nullptr
        ? pool->GetTexture(header->width, header->height, 1, header->format,
              header->cube ? uint32_t(TemporaryRenderTexturePool::kCubeMap) : 0u, 1, 1)
        : nullptr;
    if (texture == nullptr)
    {
        header->Release();
        return nullptr;
    }
    texture->SetName("Shadowmap");
    // A pooled texture may not have its device resources yet. If they cannot be created, the
    // texture goes back to the pool before the header is released.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->Release(texture);
        header->Release();
        return nullptr;
    }
    header->shadowMap = texture;
    header->savedKeywords = context.keywords;
    // The matrices and spheres copied below are written by the job, and the draw command reads its
    // caster lists.
    WaitForJobFence(header->jobFence);
    // The job copies the light's shadow type into the header: only after it is done.
    if (header->format == kRTFormatShadowMap)
    {
        // Chooses between comparing depths in the sampler and reading plain depth values; only the
        // native shadow format has this choice.
        const bool compare = GetGraphicsCaps().hasNativeShadowMap &&
            (UseScreenSpaceShadows() || header->shadowType == 2 || GetGraphicsCaps().hasShadowSamplers);
        texture->SetShadowSamplingMode(compare ? 0 : 1);
    }

    out.shadowMap = texture;
    for (int i = 0; i < ShadowMapJobHeader::kMaxCascades; ++i)
    {
        out.worldToShadow[i] = header->worldToShadow[i];
        out.splitSpheres[i] = header->splitSpheres[i];
    }
    std::copy(header->splitDistances, header->splitDistances + 5, out.splitDistances);
    out.cascadeCount = header->cascadeCount;

    // The command may change the context's keywords if it is executed during the call, so the
    // caller's set is kept here and put back.
    const ShaderKeywordSet keywords = context.keywords;
    GetGfxDevice().ExecuteAsync(&RenderShadowMapCasters, header, header->jobFence);
    context.keywords = keywords;
    return texture;
}

// ---------------------------------------------------------------------------
// Keywords, cascade values and fade.

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasRenderToTexture && caps.hasRenderToCubemap && caps.hasShadowSamplers && caps.npotRT != 0;
}

// Missing build settings do not block shadows, but a missing quality level does. Mode 1 also
// demands a positive shadow distance, which other modes ignore.
bool AreShadowsEnabled(int mode)
{
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    const QualitySetting* quality = CurrentQuality();
    if ((build != nullptr && !build->hasShadows) || !DeviceSupportsShadows() || quality == nullptr ||
        quality->shadows == 0)
        return false;
    return mode != 1 || quality->shadowDistance > 0.0f;
}

// Needs a quality shadow level above 1 as well as the build's consent; as above, build settings
// that are not loaded count as consent.
bool AreSoftShadowsEnabled()
{
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    const QualitySetting* quality = CurrentQuality();
    if (build != nullptr && (!build->hasShadows || !build->hasSoftShadows))
        return false;
    return quality != nullptr && quality->shadows > 1 && quality->shadowDistance > 0.0f;
}

// Leaves exactly one of the screen, cube and depth keywords on, with native beside screen or depth
// where the device supports it. Soft and split spheres are decided before the map kind and survive
// the second clearing, because they are not in its list.
void SetupLightShadowKeywords(ShaderPassContext& context, int lightType, int shadowType, bool screenSpace,
    bool softAllowed)
{
    ShaderKeywordSet& k = context.keywords;
    k.Disable(kKeywordShadowsOff);
    k.Disable(kKeywordShadowsSoft);
    k.Disable(kKeywordShadowsNative);
    if (shadowType == 2 && softAllowed)
        k.Enable(kKeywordShadowsSoft);
    const QualitySetting* quality = CurrentQuality();
    if (lightType == kLightDirectional && quality != nullptr && quality->shadowProjection == 1 && shadowType != 0)
        k.Enable(kKeywordShadowsSplitSpheres);
    else
    {
        k.Disable(kKeywordShadowsOff);
        k.Disable(kKeywordShadowsSplitSpheres);
        k.Disable(kKeywordShadowsNative);
    }
    for (int bit : {kKeywordShadowsOff, kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube,
             kKeywordShadowsNative})
        k.Disable(bit);
    const bool native = GetGraphicsCaps().hasNativeShadowMap;
    if (screenSpace)
    {
        k.Enable(kKeywordShadowsScreen);
        // When the screen texture comes from the collect pass it holds finished shadow values, not
        // depths, so the native comparison keyword must stay off.
        if (!native || UseScreenSpaceShadows())
            return;
        k.Enable(kKeywordShadowsNative);
    }
    else if (lightType == kLightPoint)
        k.Enable(kKeywordShadowsCube);
    else
    {
        k.Enable(kKeywordShadowsDepth);
        if (native)
            k.Enable(kKeywordShadowsNative);
    }
}

void ResetLightKeywords(ShaderPassContext& context)
{
    // Relies on the shadow keywords being numbered without gaps between the two ends. The loop
    // clears ShadowsOff too, so it is enabled afterwards.
    for (int bit = kKeywordShadowsOff; bit <= kKeywordShadowsSingleCascade; ++bit)
        context.keywords.Disable(bit);
    context.keywords.Enable(kKeywordShadowsOff);
}

// Uploads the values the shaders need to choose a cascade. Matrix 0 is not among them: both
// callers set it themselves under its own name, since spot lights need it as well.
void SetupCascadeShadowValues(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
    const Vector4f splitSpheres[4], ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    SetBuiltinMatrix(device, "_World2Shadow1", worldToShadow[1]);
    SetBuiltinMatrix(device, "_World2Shadow2", worldToShadow[2]);
    SetBuiltinMatrix(device, "_World2Shadow3", worldToShadow[3]);
    // Near and far are the same five distances shifted by one, so cascade i spans
    // splitDistances[i] to splitDistances[i + 1].
    SetBuiltinVector(device, "_LightSplitsNear",
        Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    SetBuiltinVector(device, "_LightSplitsFar",
        Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    static const char* const kSphereNames[4] = {"kemra_ShadowSplitSpheres0", "kemra_ShadowSplitSpheres1",
        "kemra_ShadowSplitSpheres2", "kemra_ShadowSplitSpheres3"};
    for (int i = 0; i < 4; ++i)
        SetBuiltinVector(device, kSphereNames[i], splitSpheres[i]);
    SetBuiltinVector(device, "kemra_ShadowSplitSqRadii",
        Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    float lengths[4];
    // Length of the matrix's first column, that is, how far shadow coordinates move for one world
    // unit along x. The small addend keeps an all-zero matrix from causing a division by zero; the
    // ratio of two such matrices is then 1.
    for (int i = 0; i < 4; ++i)
        lengths[i] = Magnitude(Vector3f(worldToShadow[i].Get(0, 0), worldToShadow[i].Get(1, 0),
            worldToShadow[i].Get(2, 0))) + 0.000001f;
    // How much coarser each cascade is than the first: one covering twice the width has half the
    // length and gets a scale of 2.
    SetBuiltinVector(device, "kemra_ShadowCascadeScales",
        Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));
    if (cascadeCount <= 1)
        context.keywords.Enable(kKeywordShadowsSingleCascade);
    else
        context.keywords.Disable(kKeywordShadowsSingleCascade);
}

// Returns 1 when shadows fade by distance from a sphere's centre and 0 when they fade along the
// view; the same choice is stored in w for the shader. In the first case the fade distance is the
// sphere's radius and not the shadow distance.
int GetShadowFadeCenterAndType(const Camera& camera, Vector4f& outCenterAndType, float& outShadowDistance,
    float& outFadeDistance)
{
    outShadowDistance = camera.GetShadowDistance();
    outFadeDistance = outShadowDistance;
    // Only the members that CalculateShadowSphere reads are filled in. They are derived as in
    // SetupShadowCullData, so the fade sphere agrees with the one used for culling.
    ShadowCullData data;
    data.position = camera.GetPosition();
    const Vector3f axis = -camera.GetCameraToWorldMatrix().GetAxisZ();
    const float length = Magnitude(axis);
    data.viewDirection = length > 1e-5f ? axis / length : Vector3f(0.0f, 0.0f, 0.0f);
    data.shadowDistance = outShadowDistance;
    data.orthographic = camera.GetOrthographic();
    data.fieldOfView = camera.GetFov();
    Vector3f center;
    float radius = 0.0f;
    if (CalculateShadowSphere(data, center, radius))
    {
        outCenterAndType = Vector4f(center.x, center.y, center.z, 1.0f);
        outFadeDistance = radius;
        return 1;
    }
    outCenterAndType = Vector4f(data.position.x, data.position.y, data.position.z, 0.0f);
    return 0;
}

// Packs the fade so that the shader needs only distance * z + w. With both distances at 100 the
// fade starts at 80, z is 0.05 and w is -4, which gives 0 at 80, 0.5 at 90 and 1 at 100. x is the
// light that remains in full shadow: strength 0.75 leaves 0.25.
void CalculateShadowFadeParams(float cameraFar, float strength, float shadowDistance, float fadeDistance,
    Vector4f& out)
{
    out.x = 1.0f - strength;
    if (fadeDistance > 0.0f && shadowDistance > 0.0f)
    {
        const float start = fadeDistance - 0.2f * shadowDistance;
        out.y = cameraFar / shadowDistance;
        out.z = 1.0f / (fadeDistance - start);
        out.w = -start * out.z;
    }
    else
    {
        // Without a usable distance the expression is 1 everywhere, which means faded out at any
        // distance.
        out.y = kInfinity;
        out.z = 0.0f;
        out.w = 1.0f;
    }
}

// Called while shading with a light. It looks up the map in the current camera's cache, so the map
// must have been created and stored for that camera beforehand. Without one the keywords are reset
// to ShadowsOff and no texture or constant is touched.
void SetupLightShadows(const SharedLightData& light, ShaderPassContext& context)
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    const CachedShadowMap* cached =
        camera != nullptr && light.m_Shadows.m_Type != 0 ? camera->GetShadowMapCache().Find(light.m_LightInstanceID)
                                                         : nullptr;
    if (cached == nullptr || cached->shadowMap == nullptr)
    {
        ResetLightKeywords(context);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Set by RenderScreenSpaceShadows when it swaps the cascade map for a screen texture. It
    // selects the keyword that matches how the bound texture has to be read.
    const bool screenSpace = cached->screenSpace;
    SetupLightShadowKeywords(context, light.m_Type, light.m_Shadows.m_Type, screenSpace, true);
    static const int kShadowMapTexture = FastPropertyName::IDFromName("_ShadowMapTexture");
    context.properties.SetTexture(kShadowMapTexture, cached->shadowMap);
    SetBuiltinMatrix(device, "kemra_World2Shadow0", cached->worldToShadow[0]);
    if (light.m_Type == kLightDirectional)
        SetupCascadeShadowValues(cached->worldToShadow, cached->cascadeCount, cached->splitDistances,
            cached->splitSpheres, context);
    if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.GetWorldPosition();
        SetBuiltinVector(device, "_LightPositionRange",
            Vector4f(p.x, p.y, p.z, light.m_Range > 0.0f ? 1.0f / light.m_Range : 0.0f));
    }
    Vector4f centerAndType;
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    GetShadowFadeCenterAndType(*camera, centerAndType, shadowDistance, fadeDistance);
    Vector4f fade;
    CalculateShadowFadeParams(camera->GetFar(), light.m_Shadows.m_Strength, shadowDistance, fadeDistance, fade);
    SetBuiltinVector(device, "_LightShadowData", fade);
    SetBuiltinVector(device, "kemra_LightmapFade", fade);
    SetBuiltinVector(device, "kemra_ShadowFadeCenterAndType", centerAndType);
}

// ---------------------------------------------------------------------------
// Screen-space shadows.

namespace
{
constexpr int kCollectMaterialHideFlags = 61;

// The material is made once and kept. A failed search is not remembered, so a later call tries
// again once the shader has become available; callers must cope with null until then.
Material* CollectShadowsMaterial()
{
    static Material* s_Material = nullptr;
    if (s_Material != nullptr)
        return s_Material;
    Shader* shader = nullptr;
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader("Hidden/Internal-PrePassCollectShadows");
    // Second source, tried only if the script mapper has no such shader. The class id is checked
    // before the cast because the hook returns a plain Object.
    if (shader == nullptr && GetShaderAssetHooks().getBuiltinResource != nullptr)
    {
        Object* found = GetShaderAssetHooks().getBuiltinResource(Shader::kClassID, "Internal-PrePassCollectShadows.shader");
        shader = found != nullptr && found->GetClassID() == Shader::kClassID ? static_cast<Shader*>(found) : nullptr;
    }
    if (shader != nullptr)
        s_Material = Material::CreateMaterial(shader, kCollectMaterialHideFlags);
    return s_Material;
}
}

// Resolves a directional light's cascades into one texture the size of the camera's viewport,
// using the camera's depth texture. On success `inOut` refers to the new texture. On null it is
// unchanged, so the cascade map can still be sampled directly.
RenderTexture* RenderScreenSpaceShadows(Camera& camera, const VisibleLight& light, CachedShadowMap& inOut,
    ShaderPassContext& context)
{
    if (light.lightData == nullptr || inOut.shadowMap == nullptr)
        return nullptr;
    const GraphicsSettings* graphics = GetGraphicsSettingsIfLoaded();
    if (graphics == nullptr || !graphics->GetPlatformShaderSettings().useScreenSpaceShadows ||
        camera.GetDepthTexture() == nullptr)
        return nullptr;
    Material* material = CollectShadowsMaterial();
    TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get();
    if (material == nullptr || pool == nullptr)
        return nullptr;
    const SharedLightData& data = LightDataOf(light);
    GfxDevice& device = GetGfxDevice();
    const ShaderKeywordSet savedKeywords = context.keywords;
    // The pass reads the cascade map itself, so the keywords are those of an ordinary directional
    // map with screenSpace false. The caller's set is restored on both ways out below.
    SetupLightShadowKeywords(context, kLightDirectional, data.m_Shadows.m_Type, false, false);
    SetupCascadeShadowValues(inOut.worldToShadow, inOut.cascadeCount, inOut.splitDistances, inOut.splitSpheres,
        context);
    SetBuiltinMatrix(device, "kemra_World2Shadow0", inOut.worldToShadow[0]);
    // The collect shader picks the cascade by split sphere under stable fit.
    const float bySphere = context.keywords.IsEnabled(kKeywordShadowsSplitSpheres) ? 1.0f : 0.0f;
    SetBuiltinVector(device, "kemra_ShadowSplitSpheresOn", Vector4f(bySphere, 0.0f, 0.0f, 0.0f));
    // At least 1, so the texel size never divides by zero.
    const float mapWidth = float(std::max(inOut.shadowMap->GetWidth(), 1));
    const float mapHeight = float(std::max(inOut.shadowMap->GetHeight(), 1));
    SetBuiltinVector(device, "kemra_ShadowMapTexel", Vector4f(1.0f / mapWidth, 1.0f / mapHeight, mapWidth, mapHeight));
    Vector4f centerAndType, fade;
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    GetShadowFadeCenterAndType(camera, centerAndType, shadowDistance, fadeDistance);
    CalculateShadowFadeParams(camera.GetFar(), data.m_Shadows.m_Strength, shadowDistance, fadeDistance, fade);
    SetBuiltinVector(device, "_LightShadowData", fade);
    SetBuiltinVector(device, "kemra_ShadowFadeCenterAndType", centerAndType);
    const RectInt size = camera.GetScreenViewportRectInt();
    RenderTexture* screen = pool->GetTexture(size.width, size.height, 0, kRTFormatARGB32, 0, 1, 1);
    if (screen == nullptr)
    {
        context.keywords = savedKeywords;
        return nullptr;
    }
    screen->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(screen);
    device.SetViewport(RectInt(0, 0, size.width, size.height));
    static const float kClear[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    device.Clear(kGfxClearColor, kClear, 1.0f, 0);
    {
        DeviceMatricesState savedMatrices(device);
        Matrix4x4f ortho;
        // Maps the unit square to the whole viewport, so the quad's corners can serve as texture
        // coordinates too.
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(ortho);
        static const int kShadowMapTexture = FastPropertyName::IDFromName("_ShadowMapTexture");
        material->SetTexture(kShadowMapTexture, inOut.shadowMap);

        int subShader = 0;
        // Prefers the filtered subshader for soft shadows. Index 0 is the default already, so only
        // a positive result changes the choice, and a missing subshader falls back to it.
        if (data.m_Shadows.m_Type == 2 && AreSoftShadowsEnabled() && GetGraphicsCaps().shaderCaps >= 30)
        {
            Shader* shader = material->GetShader();
            const int filtered = shader != nullptr
                ? shader->FindSubShaderWithTag(GetShaderTagID("ShadowmapFilter"), GetShaderTagID("PCF_5x5"))
                : -1;
            if (filtered > 0)
                subShader = filtered;
        }
        // The far plane's viewport corners in view space (looking down +z):
        // the rays the collect pass scales by each pixel's depth.
        const Matrix4x4f view = FlipZ() * camera.GetWorldToCameraMatrix();
        device.SetViewMatrix(view);
        device.SetWorldMatrix(Matrix4x4f::Identity());
        Matrix4x4f inverseProjection;
        // The camera's own projection is inverted, not the one rebuilt for culling, because the
        // rays have to match the depth texture.
        Matrix4x4f::InvertFull(camera.GetProjectionMatrix(), inverseProjection);
        const ChannelAssigns* channels = material->SetPass(0, context, subShader);
        if (channels != nullptr)
        {
            const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
            device.ImmediateBegin(kPrimitiveQuads, channels);
            for (const auto& corner : corners)
            {
                Vector3f far;
                // Corner (1, 0) becomes clip point (1, -1, 1), the lower right of the far plane.
                // Its view position is passed as the normal, which is interpolated over the quad
                // and gives each pixel its own ray. The z is negated to match the view looking
                // down +z.
                inverseProjection.PerspectiveMultiplyPoint3(
                    Vector3f(corner[0] * 2.0f - 1.0f, corner[1] * 2.0f - 1.0f, 1.0f), far);
                device.ImmediateNormal(far.x, far.y, -far.z);
                device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
                device.ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    // Has to happen before the pointer is overwritten below. With stereo enabled the map is not
    // returned to the pool here.
    if (!camera.GetStereoEnabled())
        pool->Release(inOut.shadowMap);
    // Texture and flag change together, since SetupLightShadows picks the keywords from the flag
    // and would otherwise read screen values as depths.
    inOut.shadowMap = screen;
    inOut.screenSpace = true;
    context.keywords = savedKeywords;
    return screen;
}
