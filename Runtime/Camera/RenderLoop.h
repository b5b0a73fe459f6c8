#pragma once

#include <cstdint>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ParallelIntroSort.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"

namespace Tesslar
{
class Pass;
}
class BaseRenderer;
class Camera;
class Material;
class RenderTexture;
class Shader;
struct CameraShadowMapCache;
struct CullResults;
struct ShadowReceiverCullingData;
struct VisibleNode;

// Render queues up to this one are opaque and drawn nearest first; the rest,
// to kLastRenderQueue, transparent and drawn farthest first.
constexpr int kOpaqueQueueLast = 2500;
constexpr int kLastRenderQueue = 5000;
// A node's 15-bit subshader index when no replacement shader chose one.
constexpr int kNoSubShaderIndex = 0x7FFF;

// One visible renderer's material slot, as the render paths draw it.
struct RenderNode
{
    Material* material;
    int16_t queue;
    int16_t subsetIndex;
    // Low 15 bits: the subshader (kNoSubShaderIndex for none); bit 15: the
    // node's winding is mirrored.
    uint16_t subShaderAndInvert;
    int16_t materialIndex;
    // Baked index in the low half, realtime index in the high half (0xFFFF: none).
    uint32_t lightmapIndices;
    int32_t staticBatchKey;
    // Larger is nearer the camera.
    float sortDistance;
    float viewDepth;
    const VisibleNode* visibleRecord;
    Shader* shader;
    uint16_t rendererSortValue;
    uint32_t sortingKey;

    int GetSubShaderIndex() const
    {
        const int index = subShaderAndInvert & 0x7FFF;
        return index == kNoSubShaderIndex ? -1 : index;
    }
    void SetSubShaderIndex(int index) { subShaderAndInvert = uint16_t((subShaderAndInvert & 0x8000u) | (uint32_t(index) & 0x7FFFu)); }
    bool GetInvertCulling() const { return (subShaderAndInvert & 0x8000u) != 0; }
};

// A replacement shader and the tag whose values pick its subshaders (-1: none).
struct ReplacementShaderRef
{
    Shader* shader = nullptr;
    int tagID = -1;
};

// A camera's render-loop record: what one render carries between its
// steps, the node lists (their memory kept across frames), the built-in
// render texture slots 0 to 14 of the current render and the image filters.
// Thread safety: main thread only.
struct RenderLoop
{
    static constexpr int kBuiltinTextureCount = 15;

    explicit RenderLoop(Camera& camera);

    Camera& camera;
    CullResults* cullResults = nullptr;
    const ShadowReceiverCullingData* shadowCullData = nullptr;
    CameraShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf renderRect;
    Vector3f cameraPosition;
    uint8_t sortOrthographic = 0;
    uint8_t skipRenderables = 0;
    uint8_t hasReplacementShader = 0;
    int queueStart = 0;
    int queueEnd = 0;
    dynamic_array<RenderNode> opaqueNodes;
    dynamic_array<RenderNode> transparentNodes;
    RenderTexture* builtinTextures[kBuiltinTextureCount] = {};
    // Whether the slot's texture is a temporary of the pool, which the loop
    // gives back; a slot may also name a texture someone else owns (in HDR
    // the camera's own target stands in for a G-buffer).
    bool builtinFromPool[kBuiltinTextureCount] = {};
    ImageFilters imageFilters;

    // Slots outside 0..14 are ignored. `fromPool`: the loop gives the texture
    // back to the temporary pool when it releases its slots.
    static void SetBuiltinTexture(RenderLoop& loop, int slot, RenderTexture* texture, bool fromPool = true);
    // Slot 1 is the active render texture whatever was stored; slots outside
    // 0..14 answer null.
    static RenderTexture* GetBuiltinTexture(const RenderLoop& loop, int slot);
    // The pool's temporaries back to the pool, every slot emptied.
    static void ReleaseBuiltinTextures(RenderLoop& loop);
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);

// The subshader of a replacement shader for a material's tag value: the
// first subshader whose tag holds that value; without a tag, subshader 0.
// -1 when none fits, which skips the material.
int GetReplacementSubShaderIndex(const ReplacementShaderRef& replacement, const Material& material);

// The sort key of a replacement or depth pass record, most significant bits
// first: the subshader (bits 27-31), the low 8 bits of the static batch mesh
// ID (19-26), bits 22-31 of the view-space z's bit pattern (9-18: sign,
// exponent and top mantissa bit, so nearer sorts first), bits 1-5 of the
// material's instance ID (4-8); bits 0-3 stay 0.
uint32_t PackPassRecordKey(int subShaderIndex, int staticBatchID, float viewZ, int materialInstanceID);

// Whether two LOD fades may share a batch: fades of one sign, within 1e-6
// of each other when negative (percentage fades), else in the same
// sixteenth (floor(fade x 16) equal).
bool SameLODFade(float a, float b);

// What decides whether consecutive draws may share one batch: the forward
// loop's items and the deferred geometry passes alike (the latter compare
// their passes apart and leave `pass` null).
struct BatchStateKey
{
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    uint32_t propertyBlockHash = 0;
    uint16_t subShaderAndInvert = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = 0.0f;
    const Tesslar::Pass* pass = nullptr;
};

bool SameBatchState(const BatchStateKey& a, const BatchStateKey& b);

// Turns the visible nodes into render nodes and draws them: the opaque pass
// (clearing first), the skybox, the opaque-only image-filter step, the
// transparent pass. The device's render-state override flag is the same
// after as before.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& cullResults, CameraShadowMapCache* shadowMapCache,
    bool skipRenderables);

// The node-building step of DoRenderLoop alone (steps 1-3), for tests and
// the benchmark.
void BuildRenderNodes(RenderLoop& loop, CullResults& cullResults, const ReplacementShaderRef& replacement);

// One usable pass of a node, as the forward walk draws it. Flags: bits 0-7
// the pass index, 8-23 its light mode, bit 24 the node's first usable pass,
// bit 25 set when the node has several.
struct ForwardDrawItem
{
    static constexpr uint32_t kPassIndexMask = 0xFFu;
    static constexpr uint32_t kFirstPass = 1u << 24;
    static constexpr uint32_t kMultiPass = 1u << 25;

    Tesslar::Pass* pass;
    int nodeIndex;
    uint32_t flags;
};
// The sort moves items by value; they stay two words.
static_assert(sizeof(ForwardDrawItem) == 16, "ForwardDrawItem keeps its 16 bytes");

// What the forward sort reads: the items and the nodes they point into.
struct ForwardSortData
{
    ForwardDrawItem* items;
    size_t count;
    const RenderNode* nodes;
    bool opaque;
    bool distanceBuckets;
};
// The opaque order (nearer first within equal state) and the transparent
// order (farther first); the first difference decides.
bool OpaqueItemLess(const ForwardSortData& data, const ForwardDrawItem& a, const ForwardDrawItem& b);
bool TransparentItemLess(const ForwardSortData& data, const ForwardDrawItem& a, const ForwardDrawItem& b);
// The forward order of one list, as the record sort compares.
struct ForwardItemOrder
{
    const ForwardSortData* data;
    bool operator()(const ForwardDrawItem& a, const ForwardDrawItem& b) const
    {
        return data->opaque ? OpaqueItemLess(*data, a, b) : TransparentItemLess(*data, a, b);
    }
};

// The per-node step of the forward loop alone, for tests and the benchmark:
// each node's subshader (stored back), its light record built through the
// lighting hooks (then dropped) and one item per usable pass, appended to
// `items` in node and pass order.
void BuildForwardDrawItems(RenderLoop& loop, dynamic_array<RenderNode>& nodes, dynamic_array<ForwardDrawItem>& items);

// Draws one list of nodes with forward lighting (without lights or shadows
// in this build): the subshader and usable passes per node, sorted (opaque:
// nearest first; transparent: farthest first), sent through a batch
// renderer. `clearCamera` clears first; otherwise the device gets its
// render-target hint.
void DoForwardShaderRenderLoop(RenderLoop& loop, dynamic_array<RenderNode>& nodes, bool opaquePass,
    bool disableDynamicBatching, bool clearCamera, int targetFlags);
