#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Camera;
class CommandBufferEventLists;
class RenderTexture;
class Shader;
class SharedLightData;
struct CachedShadowMap;

// Shadow maps of the lights that cast shadows: what a camera's cull keeps
// for them, the preparation of a light's map (size, format, cascades), the
// worker job that fits the light matrices, the caster culling and the
// drawing of the casters into the map.

// One caster renderer of a light's map: its world box, its LOD fade, its
// entry in the header's node queue, the cascades it may touch (bit k) and
// its parts [firstPart, lastPart).
struct ShadowCasterEntry
{
    AABB worldAABB;
    float lodFade;
    int32_t nodeIndex;
    uint32_t cascadeMask;
    int32_t firstPart;
    int32_t lastPart;
};

// One material slot of a caster that has a shadow-caster pass.
struct ShadowCasterPartEntry
{
    int32_t subsetIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialIndex;
};

struct ShadowCascadeInfo
{
    bool enabled = false;
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldToClip;
    // World to the map's texture space of this cascade's tile-free map.
    Matrix4x4f shadowMatrix;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float nearDepth = 0.0f;
    float farDepth = 0.0f;
    float lightNear = 0.0f;
    float lightFar = 0.0f;
};

// Everything about one light's map of one camera render, in one allocation:
// made by PrepareShadowMaps, filled by ShadowMapJob on a worker, drawn by
// the device command. Reference-counted; the last release frees it.
struct alignas(16) ShadowMapJobHeader : public GfxDeviceAsyncCommand::Arg
{
    static constexpr int kMaxCascades = 4;

    ShadowMapJobHeader();
    ~ShadowMapJobHeader() override;
    // Job memory, 16-aligned; the device's release deletes it.
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    CullResults* cullResults = nullptr;
    const VisibleLight* light = nullptr;
    ShadowCullData cullData;
    const MinMaxAABB* receiverBounds = nullptr;

    int width = 0;
    int height = 0;
    bool cube = false;
    int resolutionShift = 0;
    int format = 3;

    MinMaxAABB casterBounds;

    dynamic_array<ShadowCasterEntry> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPartEntry> parts{kMemTempJobAlloc};

    // Light copy.
    int lightType = 0;
    float lightRange = 0.0f;
    int shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float nearPlaneSetting = 0.2f;
    float spotAngle = 30.0f;
    Vector3f lightPosition;
    Vector3f lightDirection;
    Vector3f lightRight;
    Vector3f lightUp;
    Matrix4x4f lightWorldToLocal;

    RenderNodeQueue nodes{kMemTempJobAlloc};
    // The camera's LOD fade of each node of `nodes`, by entry: casters
    // cross-fade in the map as they do on screen.
    dynamic_array<float> nodeFades{kMemTempJobAlloc};
    // The light's command buffers, run with the map as the target before and
    // after the casters are drawn; none when the light has none.
    const CommandBufferEventLists* commandBuffers = nullptr;

    Matrix4x4f worldToShadow[kMaxCascades];

    RenderTexture* shadowMap = nullptr;
    ShaderKeywordSet savedKeywords;

    JobFence jobFence;

    ShadowCascadeInfo cascades[kMaxCascades];
    Vector4f splitSpheres[kMaxCascades];
    float splitDistances[kMaxCascades + 1] = {};
    float splitFractions[kMaxCascades + 1] = {};

    int cascadeColumns = 1;
    int cascadeRows = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    int cascadeCount = 1;

    // Quality values the job reads.
    int shadowProjection = 0;
    float shadowNearPlaneOffset = 0.0f;

    Matrix4x4f cubeViews[6];
    Matrix4x4f cubeProjections[6];
    Vector3f cubeDirections[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;

    float fieldOfView = 60.0f;
    float aspect = 1.0f;
};

// The camera's data for its shadows: the rebuilt projection where the
// camera's is not a plain perspective about it, the planes and the
// stable-fit sphere. `shadowDistance` is the camera's effective distance.
void SetupShadowCullData(const Camera& camera, const SceneCullingParameters& parameters, void* replacementShader,
    int replacementTag, ShadowCullData& out);
// The six planes from shadowCullWorldToClip, the view direction, the
// position, the near plane and the shadow distance.
void SetupShadowCullPlanes(ShadowCullData& data);
// 0.4 for an orthographic camera, else 0.4 x clamp(1 - fov / 180, 0, 1).
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView);
// The stable-fit culling sphere when the quality level asks for stable fit.
bool CalculateShadowSphere(const ShadowCullData& data, Vector3f& outCenter, float& outRadius);

// The light's map size rules: `shift` 3 - resolution, `videoMemoryMB` the
// device's, `viewWidth` / `viewHeight` the camera's pixel size and
// `rectWidth` / `rectHeight` the light's normalised screen rectangle.
int CalculateShadowMapSize(int lightType, int shift, float videoMemoryMB, float viewWidth, float viewHeight,
    float rectWidth, float rectHeight, int maxRenderTextureSize, int maxCubeMapSize);
// 3 - resolution; the light's -1 (and any negative) takes the quality
// level's value, and values above 3 count as 3.
int ShadowResolutionShift(int lightResolution, int qualityResolution);
// 30 % of the video memory the render textures leave, in KB.
int ShadowMapBudgetKB(float videoMemoryMB, int64_t usedBytes);
// Halves both sides until the map's estimate fits the budget, stopping once
// a side was below 10.
void FitShadowMapToBudget(int& width, int& height, int format, bool cube, float videoMemoryMB, int64_t usedBytes);
// The next power of two not below `x` (1 for x <= 1).
int NextPowerOfTwo(int x);

// Header or null; a returned header has its job scheduled.
ShadowMapJobHeader* PrepareShadowMaps(CullResults& results, const VisibleLight& light, const MinMaxAABB& receiverBounds);
// The worker job: caster parts and bounds, then the light matrices.
void ShadowMapJob(void* header);
// With more than one cascade a cascade's extents grow by 10 texels of its
// tile, so neighbouring tiles never sample each other.
void GrowCascadeExtents(float& width, float& height, int tileWidth, int tileHeight, int cascadeCount);
// The light matrices from the header's casters and receiver bounds (the
// second half of the job, exposed for tests).
void CalculateLightMatrices(ShadowMapJobHeader& header);

// Draws the casters into a pooled "Shadowmap" texture and fills `out`; the
// header's reference is let go. Null when the pool gives no usable texture.
RenderTexture* CreateShadowMapTexture(ShadowMapJobHeader* header, ShaderPassContext& context, CachedShadowMap& out);
// The device command of CreateShadowMapTexture.
void RenderShadowMapCasters(GfxDeviceAsyncCommand::Arg* header);

// Light culling planes of the casters that can shadow the camera's view: at
// most 10. `lightVector` is the direction for directional lights (type 1),
// else the position. `skip` marks camera planes not to add.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, float nearRatio, float farRatio, int lightType, const Vector3f& lightVector,
    Plane outPlanes[10], const bool skip[6]);
// Schedules the caster culling of every shadowed light of the results.
void ScheduleShadowCasterCulling(CullResults& results);
// The caster culling of one light over one range of one source, on the
// calling thread (what the jobs run); answers the survivors written to
// `indices`.
struct ShadowCasterCullingJobSetup;
int CullShadowCasterRange(const ShadowCasterCullingJobSetup& setup, int source, int begin, int count, int* indices);

// Sets each caster's cascade mask (does nothing for one close-fit cascade).
void CullCastersPerCascade(ShadowMapJobHeader& header);

// Depth key of a caster for the draw sort: 14 bits of the clamped clip depth
// of its bounds' centre; 0 where the centre lies on or behind the camera
// plane or the depth is not finite.
uint32_t ShadowCasterDepthKey(const Matrix4x4f& worldToClip, const Vector3f& center);

// A draw sort item: word 0 depth key | mesh key << 16, word 1 shader key |
// two-sided << 31, then the caster and part indices.
struct ShadowDrawItem
{
    uint32_t words[4];
};
static_assert(sizeof(ShadowDrawItem) == 16, "shadow draw items are four words");
inline bool ShadowDrawItemLess(const ShadowDrawItem& a, const ShadowDrawItem& b)
{
    if (a.words[1] != b.words[1])
        return a.words[1] < b.words[1];
    return a.words[0] < b.words[0];
}
// Sorts with the landed parallel introsort and waits.
void SortShadowDrawItems(ShadowDrawItem* items, size_t count);

// Shadow keyword bits of the pass keyword set.
enum ShadowKeyword
{
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
    kKeywordShadowsSingleCascade = 12
};
// Mode 1 also asks for a shadow distance above 0.
bool AreShadowsEnabled(int mode);
bool DeviceSupportsShadows();
bool AreSoftShadowsEnabled();
void SetupLightShadowKeywords(ShaderPassContext& context, int lightType, int shadowType, bool screenSpace,
    bool softAllowed);
// Clears bits 5 to 12 and sets "SHADOWS_OFF".
void ResetLightKeywords(ShaderPassContext& context);
void SetupCascadeShadowValues(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
    const Vector4f splitSpheres[4], ShaderPassContext& context);
// Answers the fade type (1 sphere, 0 camera distance).
int GetShadowFadeCenterAndType(const Camera& camera, Vector4f& outCenterAndType, float& outShadowDistance,
    float& outFadeDistance);
void CalculateShadowFadeParams(float cameraFar, float strength, float shadowDistance, float fadeDistance,
    Vector4f& out);
// A directional light's (cascaded) map collected at each pixel's camera
// depth into a "Screenspace ShadowMap" of the screen's size, which replaces
// the map in `inOut` (the map goes back to the pool unless the camera
// renders in stereo). Null, leaving `inOut`, without screen-space shadows,
// a camera depth texture or the collect shader.
RenderTexture* RenderScreenSpaceShadows(Camera& camera, const VisibleLight& light, CachedShadowMap& inOut,
    ShaderPassContext& context);
// Before a lighting pass of `light`: the shadow keywords and values of the
// light's map in the current camera's cache, or "SHADOWS_OFF".
void SetupLightShadows(const SharedLightData& light, ShaderPassContext& context);
