#pragma once

#include <cstdint>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Graphics/BaseRenderer.h"

class CommandBufferEventLists;
class CullingScene;
class IntermediateRenderers;
struct SceneCullingParameters;
struct SceneNode;

// Where the visible nodes of a camera come from.
enum CullingNodeSource
{
    kStaticNodes = 0,
    kDynamicNodes = 1,
    kGlobalIntermediateNodes = 2,
    kCameraIntermediateNodes = 3,
    kSceneModuleNodes = 4,
    kNodeSourceCount = 5
};

// How layer cull distances apply.
enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2
};

struct CullingNodeArrays
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int count = 0;
};

// A camera's visible LOD levels per group (only the manager entry 0 exists).
struct CullingLODData
{
    const uint8_t* visibleMasks = nullptr;
    const float* fades = nullptr;
    int groupCount = 0;
};

// Narrows a range's surviving node indices in place; answers the new count.
typedef int (*CameraCullingCallback)(void* userData, const SceneCullingParameters& parameters, const AABB* bounds,
                                     int* indices, int count);

// What the camera tells the culling: its planes, layers, distances and
// position, and which node arrays to test.
struct SceneCullingParameters
{
    static constexpr int kMaxCullingPlanes = 10;
    static constexpr int kMaxPackedPlanes = (kMaxCullingPlanes + 3) / 4;

    CullingNodeArrays nodeSources[kNodeSourceCount];
    Plane cullingPlanes[kMaxCullingPlanes];
    // The same planes four at a time, for the box test.
    PackedPlanes4 packedPlanes[kMaxPackedPlanes];
    int planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    float layerCullDistances[32] = {};
    int layerCullMode = kLayerCullNone;
    // The far plane's normal through the camera position: the planar mode
    // moves it out by each layer's distance.
    Plane layerFarCullPlane;
    Vector3f cameraPosition;
    CullingLODData lodData;
    void* occlusionQuery = nullptr;
    CameraCullingCallback cullingCallback = nullptr;
    void* cullingCallbackUserData = nullptr;

    // Copies up to kMaxCullingPlanes planes and prepares their packed form.
    void SetCullingPlanes(const Plane* planes, int count);
};

// One visible node: a copy of its renderer's transform info, the renderer
// (null once it was removed during the culling) and its LOD fade.
struct VisibleNode
{
    TransformInfo transformInfo;
    BaseRenderer* renderer;
    float lodFade;
    // Set when an off-screen spot or point light touches the node.
    uint8_t touchedByExtraLights;
};

// Visible lights, grouped in this order: directional lights (the main one
// first), visible spot lights, visible point lights, then the spot and point
// lights kept only because they lie near the view (off-screen).
enum VisibleLightGroup
{
    kDirectionalLightGroup = 0,
    kSpotLightGroup = 1,
    kPointLightGroup = 2,
    kExtraSpotLightGroup = 3,
    kExtraPointLightGroup = 4,
    kVisibleLightGroupCount = 5
};

// Importance biases of a light's render mode.
enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2
};

// 0, 1000 or -1000: what a light's render mode adds to its rating.
float GetRenderModeImportanceBias(int renderMode);

// A light's shadow record of one camera: which visible light it is and the
// casters its culling jobs found, per node source (indices into the source's
// nodes, in the culling's memory, freed with the record).
struct ShadowedLight
{
    int activeLightIndex = 0;
    int32_t lightInstanceID = 0;
    int* casterIndices[kNodeSourceCount] = {};
    int casterCounts[kNodeSourceCount] = {};
    bool casterCullingScheduled = false;
    // Completes when every caster list is final.
    JobFence cullFence;
};

// What the shadow code takes of a culled camera that sees shadow-casting
// lights: its matrices, the planes that bound its shadowed part, the
// stable-fit sphere and the values the shadow jobs read off the main thread.
struct ShadowCullData
{
    const void* camera = nullptr;
    Matrix4x4f shadowCullClipToWorld;
    Matrix4x4f shadowCullWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Vector3f position;
    Vector3f viewDirection;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    float viewPlaneDistance = 0.0f;
    // Left, right, bottom, top, near, far (the far one at the shadow distance).
    Plane cameraCullPlanes[6];
    Plane shadowCullPlanes[6];
    float farPlaneDistance = 0.0f;
    Vector3f shadowCullCenter;
    float shadowCullRadius = 1e15f;
    float shadowCullSquaredRadius = 1e30f;
    bool useSphereCulling = false;
    float shadowDistance = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float shadowDistanceRatio = 0.0f;
    const SceneCullingParameters* sceneCullParameters = nullptr;
    void* replacementShader = nullptr;
    int replacementTag = -1;
    // The camera's own lens, for the jobs that may not ask the camera.
    bool orthographic = false;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
};

// One light that matters for a camera: what the object-light culling, the
// forward light assignment and the light passes read of it.
struct VisibleLight
{
    int32_t group;
    uint32_t cullingMask;
    bool baked;
    // Intensity times the colour's luminance.
    float brightness;
    int32_t renderMode;
    Vector3f position;
    // Forward axis of spot lights.
    Vector3f direction;
    float range;
    // Full cone angle of spot lights, in degrees.
    float spotAngle;
    // Spot lights: light space (looking down -z, as a camera) from world space.
    Matrix4x4f worldToLight;

    // The light's settings (a SharedLightData of the lighting module), one
    // reference held by the record; null in records made by hand.
    ThreadSharedObject* lightData = nullptr;
    // The light's command buffers at its shadow events, owned by lightData.
    const CommandBufferEventLists* commandBuffers = nullptr;
    ShadowedLight* shadowedLight = nullptr;
    bool inShadowRange = false;
    bool visible = true;
    // 0 not baked; 1 baked but realtime too; 2 baked only (or an area light).
    int32_t bakeState = 0;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    AABB bounds;
    // Viewport-normalised x, y, width, height.
    float screenRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool hasCookie = false;
    int32_t type = 0;
    // A spot or point light's index in the camera's local-light list.
    int32_t lightIndex = -1;
    bool offScreen = false;
    float fade = 1.0f;
};

struct VisibleLights
{
    VisibleLights() = default;
    ~VisibleLights();
    VisibleLights(const VisibleLights&) = delete;
    VisibleLights& operator=(const VisibleLights&) = delete;

    // Sorted by group; groupStarts[g] .. groupStarts[g + 1] are group g.
    dynamic_array<VisibleLight> lights{kMemCulling};
    int groupStarts[kVisibleLightGroupCount + 1] = {};
    // Record 0 is the main directional light.
    bool hasMainLight = false;
    bool directionalShadows = false;
    // World position and range of each local light, in list order.
    dynamic_array<Vector4f> localLightSpheres{kMemCulling};
    // Reserved before the first record, so the records' pointers stay valid.
    dynamic_array<ShadowedLight> shadowedLights{kMemCulling};

    // Drops the records and the references they hold.
    void Clear();
    // Adds a light; call FinishGrouping after the last.
    void Add(const VisibleLight& light) { lights.push_back(light); }
    // Orders the lights by group (stable) and fills groupStarts.
    void FinishGrouping();
    int GroupCount(int group) const { return groupStarts[group + 1] - groupStarts[group]; }
};

struct ObjectLightPair
{
    int32_t lightIndex;
    float importance;
};

// Which side of the shadow distance receivers must be.
struct ShadowReceiverCullingData
{
    bool useSphere = false;
    Vector3f sphereCenter;
    float sphereRadius = 0.0f;
    float innerRadiusSquared = 0.0f;
    Plane shadowDistancePlane;
};

// Rendering paths the culling distinguishes.
enum CullingRenderingPath
{
    kCullingPathVertexLit = 0,
    kCullingPathForward = 1,
    kCullingPathDeferredLighting = 2,
    kCullingPathDeferredShading = 3
};

// One camera's culling: which nodes it sees, their draw records, the lights
// touching each and the per-kind renderer lists.
// Thread safety: filled by the culling jobs while the scene is locked; read
// on the main thread after WaitForJobs.
struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for every job fence that is set.
    void WaitForJobs();
    // Reserves each source's visible list to its node count.
    void AllocateVisibleLists();
    // Culls the static and dynamic nodes of `scene` (locked while the jobs
    // run) and reserves the visible lists.
    void SetSceneSources(CullingScene& scene);
    // The frame's intermediate renderers: those for every camera and the
    // camera's own (borrowed until the cull finishes).
    void SetIntermediateSources(const IntermediateRenderers& global, const IntermediateRenderers& camera);

    JobFence sceneCullFence;
    JobFence partitionFence;
    JobFence lightCullFence;
    JobFence cullingGroupFence;

    SceneCullingParameters parameters;
    int renderingPath = kCullingPathForward;
    // Set once a camera's cull finished; a render needs it.
    bool isValid = false;
    bool cullLights = false;
    void* replacementShader = nullptr;
    // The tag whose values pick the replacement's subshaders; -1 for none.
    int replacementTagID = -1;
    ShadowReceiverCullingData shadowReceiverData;
    // Set with shadowCullData when the camera sees shadow-casting lights.
    bool hasShadowCullData = false;
    ShadowCullData shadowCullData;
    // Lightmapped casters stay out of the maps of lights baked but still lit
    // in real time (their shadows are in the lightmaps) when the scene asks.
    bool excludeLightmappedShadowCasters = false;

    // The scene whose nodes the static and dynamic sources are; its lock is
    // held while jobs run over them.
    CullingScene* scene = nullptr;
    bool shadowCasterCulling = false;
    bool forward = true;

    dynamic_array<int> visibleIndices[kNodeSourceCount];
    dynamic_array<VisibleNode> visibleNodes{kMemCulling};
    // Where each source's records start in visibleNodes, then the total.
    int sourceStarts[kNodeSourceCount + 1] = {};

    VisibleLights visibleLights;
    dynamic_array<ObjectLightPair> objectLightPairs{kMemCulling};
    // One start per visible node and a final end.
    dynamic_array<int> objectLightOffsets{kMemCulling};

    dynamic_array<BaseRenderer*> rendererTypeLists[kRendererTypeCount];
    // The record index of each rendererTypeLists entry.
    dynamic_array<int> rendererTypeRecords[kRendererTypeCount];
    dynamic_array<BaseRenderer*> willRenderList{kMemCulling};
    // The record index of each willRenderList entry.
    dynamic_array<int> willRenderRecords{kMemCulling};
};
