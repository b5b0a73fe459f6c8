/*
 * Draws a camera's view from its culled nodes. DoRenderLoop turns each visible material slot into
 * a render node, draws the shadow maps, then the opaque nodes (deferred with a forward pass for
 * the leftovers, or all forward), the skybox and the transparent nodes. A forward pass sets up
 * per-object lights, makes one item per usable shader pass, sorts the items in jobs and walks
 * them, setting state where it differs from the last item. The batch renderer holds objects back,
 * so it must be flushed before state they depend on changes. The loop borrows the cull results and
 * the shadow map cache for the length of one DoRenderLoop.
 */
#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/ForwardSort.h"
#include "Runtime/Camera/LegacyDeferred.h"
#include "Runtime/Camera/ReflectionProbeData.h"
#include "Runtime/Camera/RenderRecord.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SortableDistance.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Lighting/CameraShadowMapCache.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
// Render-path groups of a shader's subshader table.
constexpr int kVertexLitGroup = 0;
constexpr int kVertexLitLightmappedGroup = 1;
constexpr int kForwardGroup = 2;

// Pass light modes the forward walk tells apart.
constexpr int kLightModeNone = 0;
constexpr int kLightModeVertexLit = 1;
constexpr int kLightModeVertexLitLightmap = 2;
constexpr int kLightModeVertexLitLightmapRGBM = 3;
constexpr int kLightModeForwardBase = 4;
constexpr int kLightModeForwardAdd = 5;

// ForwardDrawItem flags.
constexpr uint32_t kItemPassIndexMask = ForwardDrawItem::kPassIndexMask;
constexpr uint32_t kItemFirstPass = ForwardDrawItem::kFirstPass;
constexpr uint32_t kItemMultiPass = ForwardDrawItem::kMultiPass;

// A result that is not null has at least one subshader, so callers may take index 0 without a
// check. Parsing happens here on first need.
Tesslar::IntShader* ParsedOf(Shader* shader)
{
    if (shader == nullptr)
        return nullptr;
    shader->ParseIfNeeded();
    Tesslar::IntShader* parsed = shader->GetParsedShader();
    return parsed != nullptr && parsed->GetSubShaderCount() > 0 ? parsed : nullptr;
}

// Instance IDs rather than pointers are compared, so the order does not depend on where objects
// were allocated. Null counts as 0.
int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The part of both forward orders that groups items by draw state: first
// passes first, then (optionally) by distance bucket, lightmaps, static
// batches, shader, material and pass. Negative, zero or positive.
int CompareDrawState(const ForwardSortData& data, const ForwardDrawItem& a, const ForwardDrawItem& b)
{
    const RenderNode& na = data.nodes[a.nodeIndex];
    const RenderNode& nb = data.nodes[b.nodeIndex];
    // Puts the later passes of multi-pass objects behind the first passes of everything they are
    // compared with here, so items of one pass stay together.
    const bool firstA = (a.flags & kItemFirstPass) != 0, firstB = (b.flags & kItemFirstPass) != 0;
    if (firstA != firstB)
        return firstA ? -1 : 1;
    if (data.distanceBuckets)
    {
        // The top eight bits of the float: its sign and all but the lowest exponent bit, so a
        // bucket spans a factor of four. Sort distances from -2 down to just above -8 share bucket
        // 0xC0 and -8 opens 0xC1; for negative distances the lower bucket is the nearer one.
        const uint32_t bucketA = FloatBits(na.sortDistance) >> 24, bucketB = FloatBits(nb.sortDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB ? -1 : 1;
    }
    if (na.lightmapIndices != nb.lightmapIndices)
        return na.lightmapIndices < nb.lightmapIndices ? -1 : 1;
    // Larger keys first, so nodes of a static batch with a positive key come before those with key
    // 0, which have none.
    if (na.staticBatchKey != nb.staticBatchKey)
        return na.staticBatchKey > nb.staticBatchKey ? -1 : 1;
    const int shaderA = InstanceIDOf(na.shader), shaderB = InstanceIDOf(nb.shader);
    if (shaderA != shaderB)
        return shaderA < shaderB ? -1 : 1;
    const int materialA = InstanceIDOf(na.material), materialB = InstanceIDOf(nb.material);
    if (materialA != materialB)
        return materialA < materialB ? -1 : 1;
    const uint32_t passA = a.flags & kItemPassIndexMask, passB = b.flags & kItemPassIndexMask;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    return 0;
}
} // namespace

bool OpaqueItemLess(const ForwardSortData& data, const ForwardDrawItem& a, const ForwardDrawItem& b)
{
    const RenderNode& na = data.nodes[a.nodeIndex];
    const RenderNode& nb = data.nodes[b.nodeIndex];
    if (na.sortingKey != nb.sortingKey)
        return na.sortingKey < nb.sortingKey;
    if (na.queue != nb.queue)
        return na.queue < nb.queue;
    // Draw state outranks distance for opaque items: the depth buffer makes any order correct, so
    // long runs of equal state are worth more than an exact front-to-back order.
    if (const int state = CompareDrawState(data, a, b))
        return state < 0;
    // Nearer (larger) first; NaN distances last.
    const uint32_t distanceA = SortableDistance(na.sortDistance), distanceB = SortableDistance(nb.sortDistance);
    // The two differ, so at most one is the NaN value 0xFFFFFFFF. If there is one, a goes first
    // exactly when b holds it; otherwise the larger value wins.
    if (distanceA != distanceB)
        return distanceA == 0xFFFFFFFFu || distanceB == 0xFFFFFFFFu ? distanceB == 0xFFFFFFFFu : distanceA > distanceB;
    if (na.rendererSortValue != nb.rendererSortValue)
        return na.rendererSortValue > nb.rendererSortValue;
    // The last tie-break gives nodes that are otherwise equal a fixed order. The parallel sort is
    // not stable, so without it they could swap places from frame to frame.
    return a.nodeIndex < b.nodeIndex;
}

bool TransparentItemLess(const ForwardSortData& data, const ForwardDrawItem& a, const ForwardDrawItem& b)
{
    const RenderNode& na = data.nodes[a.nodeIndex];
    const RenderNode& nb = data.nodes[b.nodeIndex];
    if (na.sortingKey != nb.sortingKey)
        return na.sortingKey < nb.sortingKey;
    if (na.queue != nb.queue)
        return na.queue < nb.queue;
    // Farther (smaller) first; NaN distances last.
    const uint32_t distanceA = SortableDistance(na.sortDistance), distanceB = SortableDistance(nb.sortDistance);
    // Distance comes before draw state here, as blended objects must be drawn back to front to
    // look right. The NaN value is the largest there is, so it goes last with no special case.
    if (distanceA != distanceB)
        return distanceA < distanceB;
    // Ascending, where the opaque order is descending.
    if (na.rendererSortValue != nb.rendererSortValue)
        return na.rendererSortValue < nb.rendererSortValue;
    // The material slots of one renderer share its distance, so they are drawn in slot order.
    if (na.materialIndex != nb.materialIndex)
        return na.materialIndex < nb.materialIndex;
    if (const int state = CompareDrawState(data, a, b))
        return state < 0;
    return a.nodeIndex < b.nodeIndex;
}

int ParallelSortJobBudget(size_t count)
{
    if (count < 2)
        return 0;
    int log2 = 0;
    while ((size_t(1) << (log2 + 1)) <= count)
        ++log2;
    // 63 records give log2 5 and no sub-job, 64 give one, and 512 or more give four. The upper
    // bound must not exceed ParallelIntroSort::kMaxJobs, as the sort has just that many range
    // slots beside the first.
    return std::clamp(log2 - 5, 0, 4);
}

namespace
{
// Calls the render manager's renderables in queue order, each once per walk.
class RenderableWalk
{
public:
    RenderableWalk(const RenderLoop& loop, ShaderPropertySheet& sheet)
        : m_Renderables(GetRenderManager().GetCameraRenderables()),
          m_Next(m_Renderables.begin()),
          m_CameraID(loop.camera.GetInstanceID()),
          m_Sheet(sheet),
          m_Skip(loop.skipRenderables != 0)
    {
    }
    // Those whose queue lies below `queue`.
    void CallBelow(int queue)
    {
        if (m_Skip)
            return;
        // Relies on the renderables being ordered by queue: it stops at the first one that is not
        // below `queue` and goes on from there next time.
        for (; m_Next != m_Renderables.end() && m_Next->first < queue; ++m_Next)
            m_Next->second->RenderRenderable(m_CameraID, m_Sheet);
    }
    void SkipBelow(int queue)
    {
        for (; m_Next != m_Renderables.end() && m_Next->first < queue; ++m_Next)
        {
        }
    }

private:
    const RenderManager::CameraRenderables& m_Renderables;
    RenderManager::CameraRenderables::const_iterator m_Next;
    int32_t m_CameraID;
    ShaderPropertySheet& m_Sheet;
    bool m_Skip;
};

// The forward walk's ambient values: sent only when they change, zeros first.
class AmbientBinding
{
public:
    AmbientBinding() { std::fill(m_Sent, m_Sent + 27, 0.0f); }
    void Send(BatchRenderer& batch, const float values[27])
    {
        if (std::equal(values, values + 27, m_Sent))
            return;
        std::copy(values, values + 27, m_Sent);
        SetAmbientProbeShaderProps(batch, values);
    }

private:
    float m_Sent[27];
};

// The forward walk's reflection probes: each renderer's blend, sent only
// when it differs from the last one (compared whole).
class ReflectionProbeBinding
{
public:
    explicit ReflectionProbeBinding(const CameraLightingHooks& hooks) : m_Blend(hooks.rendererProbeBlend) {}
    void Send(BatchRenderer& batch, const BaseRenderer& renderer, const AABB& bounds)
    {
        if (m_Blend == nullptr)
            return;
        RendererReflectionProbeData blend;
        // Clears any padding and whatever the hook leaves unset. The memcmp below looks at raw
        // bytes, and stray ones would make equal blends look different.
        std::memset(static_cast<void*>(&blend), 0, sizeof(blend));
        m_Blend(renderer, bounds, blend);
        // m_HaveSent lets the first blend through even when it is all zeros and so equals the
        // initial m_Sent.
        if (m_HaveSent && std::memcmp(&blend, &m_Sent, sizeof(blend)) == 0)
            return;
        m_Sent = blend;
        m_HaveSent = true;
        SetReflectionProbes(batch, blend);
    }

private:
    void (*m_Blend)(const BaseRenderer&, const AABB&, RendererReflectionProbeData&);
    RendererReflectionProbeData m_Sent{};
    bool m_HaveSent = false;
};

// Never null: without a hook, or when the hook has no probe, callers get 27 zeros that live as
// long as the program.
const float* AmbientProbe()
{
    static const float kZeros[27] = {};
    const float* probe = GetCameraHooks().ambientProbe != nullptr ? GetCameraHooks().ambientProbe() : nullptr;
    return probe != nullptr ? probe : kZeros;
}

// The forward pass's per-object light records, one per node, in one block.
// Without the lighting hooks (or outside a camera's cull) nothing is built
// and every object has no lights. Each built node keeps its additional
// light count beside its record, so the passes ask no hook for it again.
class ObjectLightRecords
{
public:
    ObjectLightRecords(const CullResults* results, size_t count)
        : m_Hooks(GetCameraLightingHooks()), m_Results(results), m_Counts(kMemTempAlloc)
    {
        // All three hooks or none: records that were set up must also be destroyed, and their size
        // is needed to lay out the block.
        const bool usable = results != nullptr && m_Hooks.objectLightRecordSize != nullptr &&
            m_Hooks.setupObjectLights != nullptr && m_Hooks.destroyObjectLights != nullptr;
        if (!usable || count == 0)
            return;
        m_Visible = results->visibleNodes.data();
        // Rounded up to a multiple of 16, so a record of 40 bytes takes 48 and one of 48 stays at
        // 48.
        m_Stride = (m_Hooks.objectLightRecordSize() + 15) & ~size_t(15);
        m_Block = static_cast<char*>(KEMRA_MALLOC(kMemTempAlloc, m_Stride * count));
        // The block is raw memory at this point. A count of kNotBuilt marks a record that Setup
        // has not reached.
        m_Counts.resize_initialized(count, kNotBuilt);
    }
    ~ObjectLightRecords()
    {
        if (m_Block == nullptr)
            return;
        // The counts go along with the block because nodes that were skipped have no record to
        // destroy. The memory itself is freed afterwards.
        m_Hooks.destroyObjectLights(m_Block, m_Stride, m_Counts.data(), m_Counts.size());
        KEMRA_FREE(kMemTempAlloc, m_Block);
    }
    ObjectLightRecords(const ObjectLightRecords&) = delete;
    ObjectLightRecords& operator=(const ObjectLightRecords&) = delete;

    // Sets up the node's record and answers its additional light count
    // (0 without records).
    int Setup(size_t node, const VisibleNode* visible, uint32_t flags, int pixelLightCount)
    {
        if (m_Block == nullptr)
            return 0;
        // `visible` must point into the cull results' visibleNodes: its distance from the start is
        // the node's index there, which differs from `node`, the index in the pass's own list.
        const int visibleIndex = int(visible - m_Visible);
        const int additional =
            m_Hooks.setupObjectLights(*m_Results, visibleIndex, flags, pixelLightCount, m_Block + node * m_Stride);
        // A negative answer becomes 0, which also keeps it from being stored as kNotBuilt, since
        // the destroy hook would then be told that no record exists.
        m_Counts[node] = additional < 0 ? 0 : additional;
        return m_Counts[node];
    }
    // What Setup reads, taken once for a run of nodes, so that the hook's
    // call (which could write anywhere, as far as the compiler knows) does
    // not make every node read it all again.
    class Run
    {
    public:
        explicit Run(ObjectLightRecords& records)
            : m_Setup(records.m_Hooks.setupObjectLights), m_Results(records.m_Results), m_Visible(records.m_Visible),
              m_Block(records.m_Block), m_Stride(records.m_Stride), m_Counts(records.m_Counts.data())
        {
        }
        // As ObjectLightRecords::Setup.
        int Setup(size_t node, const VisibleNode* visible, uint32_t flags, int pixelLightCount) const
        {
            if (m_Block == nullptr)
                return 0;
            const int additional =
                m_Setup(*m_Results, int(visible - m_Visible), flags, pixelLightCount, m_Block + node * m_Stride);
            const int count = additional < 0 ? 0 : additional;
            m_Counts[node] = count;
            return count;
        }

    private:
        int (*m_Setup)(const CullResults&, int, uint32_t, int, void*);
        const CullResults* m_Results;
        const VisibleNode* m_Visible;
        char* m_Block;
        size_t m_Stride;
        int32_t* m_Counts;
    };
    // Null for a node without a record.
    const void* Get(size_t node) const
    {
        // The counts are empty when there is no block, so the size test alone covers that case.
        return node < m_Counts.size() && m_Counts[node] != kNotBuilt ? m_Block + node * m_Stride : nullptr;
    }
    int AdditionalLightCount(size_t node) const
    {
        return node < m_Counts.size() && m_Counts[node] != kNotBuilt ? m_Counts[node] : 0;
    }
    const CameraLightingHooks& GetHooks() const { return m_Hooks; }

private:
    static constexpr int32_t kNotBuilt = -1;
    const CameraLightingHooks& m_Hooks;
    const CullResults* m_Results;
    // The culled nodes do not change while the records live: kept, not
    // read again after every hook call.
    const VisibleNode* m_Visible = nullptr;
    char* m_Block = nullptr;
    size_t m_Stride = 0;
    dynamic_array<int32_t> m_Counts;
};

// One additive pass per additional light of the object, each drawn alone.
void DrawForwardAddPasses(const RenderNode& node, const ForwardDrawItem& item, const void* lights,
    const ObjectLightRecords& records, BatchRenderer& batch, ShaderPassContext& context)
{
    const CameraLightingHooks& hooks = records.GetHooks();
    const int count = records.AdditionalLightCount(size_t(item.nodeIndex));
    BaseRenderer* renderer = node.visibleRecord->renderer;
    // The light hook may change the keywords, so they are put back after each light and the next
    // one starts from the same set.
    const ShaderKeywordSet keywords = context.keywords;
    for (int i = 0; i < count; ++i)
    {
        if (hooks.setupForwardAddLight != nullptr)
            hooks.setupForwardAddLight(lights, i, context);
        // The pass is set again for every light, after the hook, because it has to pick up the
        // context the hook has just written.
        const ChannelAssigns* channels = node.material->SetPassWithShader(*item.pass, context, *node.shader,
            int(item.flags & kItemPassIndexMask));
        if (channels != nullptr)
            batch.AddWithoutBatching(*renderer, node.visibleRecord->transformInfo, node.subsetIndex, channels);
        context.keywords = keywords;
    }
}

void RenderForwardItems(RenderLoop& loop, dynamic_array<RenderNode>& nodes, dynamic_array<ForwardDrawItem>& items,
    const ObjectLightRecords& lights, JobFence& sortFence, bool disableDynamicBatching, bool clearCamera,
    bool opaquePass)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetShaderPassContext();
    device.SetViewMatrix(loop.worldToCamera);
    if (clearCamera)
        loop.camera.Clear(false);
    else
        device.BeginRenderTargetHint(0);
    // After the clear, so that what the buffers draw stays under the objects.
    ExecuteCommandBuffersForEvent(loop.camera.GetCommandBuffers(),
        opaquePass ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, context);
    // The items are being reordered by jobs until this point and must not be read sooner. The
    // clear and the command buffers above run while the sort is still going.
    WaitForJobFence(sortFence);
    const LightmapSettings* lightmaps = GetLightmapSettings();
    if (lightmaps != nullptr)
        lightmaps->SetHDRDecodeValues(context);

    BatchRenderer batch;
    AmbientBinding ambient;
    ReflectionProbeBinding reflectionProbes(lights.GetHooks());
    LightmapScaleOffsetState lightmapScaleOffsets;
    RenderableWalk renderables(loop, context.properties);
    const ShaderKeywordSet savedKeywords = context.keywords;
    BatchStateKey lastState;
    bool haveState = false;
    const ChannelAssigns* channels = nullptr;
    int currentQueue = loop.queueStart;
    const auto setupBaseLights = lights.GetHooks().setupForwardBaseLights;
    for (const ForwardDrawItem& item : items)
    {
        RenderNode& node = nodes[size_t(item.nodeIndex)];
        if (node.queue > currentQueue)
        {
            // Objects held back belong to lower queues, so they must reach the device before the
            // renderables are called.
            batch.Flush();
            renderables.CallBelow(node.queue);
            currentQueue = node.queue;
        }
        BaseRenderer* renderer = node.visibleRecord->renderer;
        if (renderer == nullptr)
            continue;
        // UsablePassList::Build packs the light mode above the pass index: pass 2 in mode 4 is
        // stored as 0x402, plus the first-pass and multi-pass flags.
        const int lightMode = int((item.flags >> 8) & 0xFFFF);
        // Holds only for nodes outside static batches. A shader that forbids batching, tested
        // below, stops static batches too.
        const bool noBatch = node.staticBatchKey == 0 && (disableDynamicBatching || (item.flags & kItemMultiPass) != 0);
        const float lodFade = node.visibleRecord->lodFade;
        BatchStateKey state;
        state.material = node.material;
        state.shader = node.shader;
        // The hash stands for the property block's contents, so two renderers with equal blocks
        // can share a batch; 0 means no block.
        state.propertyBlockHash = renderer->GetCustomProperties() != nullptr ? renderer->GetCustomProperties()->GetHash() : 0;
        state.subShaderAndInvert = node.subShaderAndInvert;
        state.lightmapIndices = node.lightmapIndices;
        state.lodFade = lodFade;
        state.pass = item.pass;
        const bool shaderBlocksBatching = node.shader != nullptr && node.shader->IsBatchingDisabled(lodFade);
        bool stateIsNew = false;
        // Additive items count as new state each time, since every light they draw changes the
        // pass.
        if (lightMode == kLightModeForwardAdd || !haveState || !SameBatchState(state, lastState))
        {
            // What is held back was added under the old state and has to be drawn before that
            // state is replaced.
            batch.Flush();
            lastState = state;
            haveState = true;
            SetupLODFade(device, context, lodFade);
            SetInvertedCulling(device, node.GetInvertCulling());
            stateIsNew = true;
        }
        else if (noBatch || shaderBlocksBatching)
            batch.Flush();
        // A static batch carries its lightmap coordinates in its vertices.
        SetLightmapScaleOffsets(lightmapScaleOffsets, batch, *renderer, node.staticBatchKey != 0);

        static const float kNoAmbient[27] = {};
        // Ambient light belongs to the base pass. Other modes send zeros, so an earlier object's
        // ambient cannot leak into them.
        const float* harmonics = lightMode == kLightModeForwardBase ? AmbientProbe() : kNoAmbient;
        float objectHarmonics[27];
        const void* objectLights = lights.Get(size_t(item.nodeIndex));
        if (lightMode == kLightModeForwardBase && setupBaseLights != nullptr && objectLights != nullptr)
        {
            // Each object has its own lights: its base pass is set per object.
            batch.Flush();
            // Takes the place of the scene's ambient probe. The hook must fill all 27 values, as
            // the array is not initialized.
            setupBaseLights(objectLights, context, objectHarmonics);
            harmonics = objectHarmonics;
            // The pass has to be set again even if the batch state matches, because the context
            // now holds this object's lights. Base-pass objects with light records are therefore
            // not batched with one another.
            stateIsNew = true;
        }
        ambient.Send(batch, harmonics);
        reflectionProbes.Send(batch, *renderer, node.visibleRecord->transformInfo.worldAABB);

        if (lightMode == kLightModeForwardAdd)
        {
            DrawForwardAddPasses(node, item, objectLights, lights, batch, context);
            continue;
        }
        if (stateIsNew)
        {
            if (lightMode != kLightModeForwardBase)
                device.SetWorldMatrix(Matrix4x4f::Identity());
            // BuildRenderNodes packs both indices into one word: the baked lightmap in the low 16
            // bits, the realtime one in the high 16.
            if (lightmaps != nullptr)
                lightmaps->SetupForNode(device, uint16_t(node.lightmapIndices & 0xFFFFu),
                    int16_t(uint16_t(node.lightmapIndices >> 16)), context);
            // The channels are kept for the items that follow in the same state, so a run of equal
            // items sets its pass once. A null answer leaves the whole run undrawn.
            channels = node.material->SetPassWithShader(*item.pass, context, *node.shader,
                int(item.flags & kItemPassIndexMask));
        }
        if (channels != nullptr)
            batch.Add(*renderer, node.visibleRecord->transformInfo, node.subsetIndex, channels,
                !noBatch && !shaderBlocksBatching);
    }
    batch.Flush();
    // Restored after the last flush: LOD fading, lightmaps and lights may have changed the
    // keywords during the walk.
    context.keywords = savedKeywords;
    renderables.SkipBelow(loop.queueStart);
    renderables.CallBelow(loop.queueEnd);
    device.SetViewMatrix(loop.worldToCamera);
    // Command buffers of camera events 11 and 17 would run here.
}
}

RenderLoop::RenderLoop(Camera& owner)
    : camera(owner), worldToCamera(Matrix4x4f::Identity()), opaqueNodes(kMemRenderer), transparentNodes(kMemRenderer)
{
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return KEMRA_NEW(RenderLoop, kMemRenderer)(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        KEMRA_DELETE(loop, kMemRenderer);
}

void RenderLoop::SetBuiltinTexture(RenderLoop& loop, int slot, RenderTexture* texture, bool fromPool)
{
    // An unknown slot is ignored. `fromPool` decides whether ReleaseBuiltinTextures later gives
    // the texture back to the pool or just forgets it.
    if (slot < 0 || slot >= kBuiltinTextureCount)
        return;
    loop.builtinTextures[slot] = texture;
    loop.builtinFromPool[slot] = fromPool;
}

RenderTexture* RenderLoop::GetBuiltinTexture(const RenderLoop& loop, int slot)
{
    // Slot 1 is whatever target is active at the time of the call; a texture stored in that slot
    // is not looked at.
    if (slot == 1)
        return RenderTexture::GetActive();
    return slot >= 0 && slot < kBuiltinTextureCount ? loop.builtinTextures[slot] : nullptr;
}

void RenderLoop::ReleaseBuiltinTextures(RenderLoop& loop)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (int slot = 0; slot < kBuiltinTextureCount; ++slot)
    {
        // A texture the loop only borrowed (the camera's target, the image
        // filters' target) is its owner's to give back: releasing it here
        // would hand it to the next request while still in use.
        if (loop.builtinTextures[slot] != nullptr && loop.builtinFromPool[slot] && pool != nullptr)
            pool->Release(loop.builtinTextures[slot]);
        // Clearing the slot as well means a second call cannot release the same texture twice.
        loop.builtinTextures[slot] = nullptr;
        loop.builtinFromPool[slot] = false;
    }
}

int GetReplacementSubShaderIndex(const ReplacementShaderRef& replacement, const Material& material)
{
    Tesslar::IntShader* parsed = ParsedOf(replacement.shader);
    if (parsed == nullptr)
        return -1;
    // Without a tag to match, every material is drawn with the replacement's first subshader.
    if (replacement.tagID < 0)
        return 0;
    // The material's own tag value outranks the one in its shader. If neither has the tag, or no
    // subshader carries the value, the answer is -1 and BuildRenderNodes leaves the material out.
    int value = material.GetTagValue(replacement.tagID);
    if (value < 0)
    {
        Tesslar::IntShader* own = ParsedOf(material.GetShader());
        value = own != nullptr ? own->GetTagValue(replacement.tagID, true) : -1;
    }
    if (value < 0)
        return -1;
    return replacement.shader->FindSubShaderWithTag(replacement.tagID, value);
}

uint32_t PackPassRecordKey(int subShaderIndex, int staticBatchID, float viewZ, int materialInstanceID)
{
    // From the top: 5 bits of subshader, 8 of static batch, the upper 10 of the depth's float bits
    // and 5 of the material ID without its lowest bit; the last 4 bits stay 0. Subshader 1, batch
    // 2, depth 1.0 and material 6 give 0x0811FC30. Larger values are cut to their field, so
    // different inputs can share a key.
    return (uint32_t(subShaderIndex & 0x1F) << 27) | (uint32_t(staticBatchID & 0xFF) << 19) |
        ((FloatBits(viewZ) >> 22) << 9) | (uint32_t((materialInstanceID >> 1) & 0x1F) << 4);
}

void BuildRenderNodes(RenderLoop& loop, CullResults& cullResults, const ReplacementShaderRef& replacement)
{
    loop.opaqueNodes.clear();
    loop.transparentNodes.clear();
    const Matrix4x4f& worldToCamera = loop.worldToCamera;
    for (const VisibleNode& visible : cullResults.visibleNodes)
    {
        BaseRenderer* renderer = visible.renderer;
        if (renderer == nullptr || renderer->GetCastShadows() == 3)
            continue;
        const Vector3f center = visible.transformInfo.worldAABB.m_Center;
        const float z = worldToCamera.Get(2, 0) * center.x + worldToCamera.Get(2, 1) * center.y +
            worldToCamera.Get(2, 2) * center.z + worldToCamera.Get(2, 3);
        const Vector3f offset = center - loop.cameraPosition;
        // Nearer is larger in both cases. An object 3 units away gets -9 and one 5 units away gets
        // -25; no square root is needed, as only the order matters.
        const float distance = loop.sortOrthographic ? z : -Dot(offset, offset);
        int fudgeBits = renderer->GetCustomValue();
        float fudge;
        // The renderer's integer holds the bits of a float. They are copied rather than converted,
        // and memcpy does it without breaking the aliasing rules.
        std::memcpy(&fudge, &fudgeBits, sizeof(fudge));
        const int materialCount = renderer->GetMaterialCount();
        const int staticBatchKey = renderer->GetStaticBatchMeshID();
        for (int slot = 0; slot < materialCount; ++slot)
        {
            Material* material = renderer->GetMaterial(slot);
            // An empty slot is drawn with the default material; it is skipped only if that is
            // absent too.
            if (material == nullptr)
                material = Material::GetDefaultMaterial();
            if (material == nullptr)
                continue;
            Shader* shader = material->GetShader();
            int subShader = -1;
            if (replacement.shader != nullptr)
            {
                subShader = GetReplacementSubShaderIndex(replacement, *material);
                if (subShader < 0)
                    continue;
                shader = replacement.shader;
            }
            int queue = material->GetCustomRenderQueue();
            // A negative custom queue means that the material sets none, so the shader decides:
            // the chosen subshader's queue under a replacement, else the shader's own, or 2000
            // when it has no usable parse.
            if (queue < 0)
            {
                Tesslar::IntShader* parsed = ParsedOf(shader);
                queue = parsed == nullptr ? 2000 : replacement.shader != nullptr ? parsed->GetSubShaderQueue(subShader) : parsed->GetQueue();
            }
            RenderNode node;
            node.material = material;
            node.queue = int16_t(queue);
            node.subsetIndex = int16_t(renderer->GetSubsetIndex(slot));
            // The low 15 bits hold the subshader, or the marker that ChooseForwardSubShader
            // replaces later; the top bit carries the transform type's bit 4.
            node.subShaderAndInvert = uint16_t((subShader < 0 ? kNoSubShaderIndex : (subShader & 0x7FFF)) |
                ((visible.transformInfo.transformType & 4) != 0 ? 0x8000 : 0));
            node.materialIndex = int16_t(slot);
            node.lightmapIndices = uint32_t(renderer->GetLightmapIndex()) | (uint32_t(renderer->GetRealtimeLightmapIndex()) << 16);
            node.staticBatchKey = staticBatchKey;
            // A positive fudge makes the object count as farther away, a negative one as nearer.
            node.sortDistance = distance - fudge;
            node.viewDepth = -z;
            // Points into the cull results, so the nodes are valid only while that array stays in
            // place. ObjectLightRecords also derives the visible index from it.
            node.visibleRecord = &visible;
            node.shader = shader;
            node.rendererSortValue = uint16_t(renderer->GetExtraFlags());
            node.sortingKey = uint32_t(renderer->GetGlobalSortingValue());
            (queue <= kOpaqueQueueLast ? loop.opaqueNodes : loop.transparentNodes).push_back(node);
        }
    }
}

namespace
{
// The quality level's per-pixel light count (4 before the quality settings
// load); none on the vertex-lit path.
int ForwardPixelLightCount(int renderingPath)
{
    if (renderingPath == kCullingPathVertexLit)
        return 0;
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    const QualitySetting* current = quality != nullptr ? quality->GetCurrent() : nullptr;
    return current != nullptr ? current->pixelLightCount : 4;
}

// The node's subshader: the replacement's, else the forward one, else the
// vertex-lit one for its lightmap state (then `vertexLit`); -1 skips it.
int ChooseForwardSubShader(RenderNode& node, const Tesslar::IntShader& parsed, int renderingPath, bool staticLightmap,
    bool& vertexLit)
{
    // Becomes true only when the vertex-lit fallback is chosen in this call. A node whose index is
    // already set, as by a replacement shader, answers false.
    vertexLit = false;
    int subShader = node.GetSubShaderIndex();
    if (subShader < 0)
    {
        if (renderingPath != kCullingPathVertexLit)
            subShader = parsed.GetSubShaderForPath(kForwardGroup);
        if (subShader < 0)
        {
            subShader = parsed.GetSubShaderForPath(staticLightmap ? kVertexLitLightmappedGroup : kVertexLitGroup);
            vertexLit = true;
        }
        if (subShader < 0)
            return -1;
        // Saved in the node, so the batch key compares the real subshader and the passes are
        // looked up in the right one.
        node.SetSubShaderIndex(subShader);
    }
    // An index set earlier may lie beyond this shader's table; such a node is skipped.
    return subShader < parsed.GetSubShaderCount() ? subShader : -1;
}

bool IsPassUsable(int mode, bool vertexLit, bool staticLightmap, bool rgbmLightmaps, bool hasAdditionalLights)
{
    // An additive pass without additional lights would draw nothing, so it is dropped here and
    // does not make the object count as multi-pass.
    if (!vertexLit)
        return mode == kLightModeNone || mode == kLightModeForwardBase ||
            (mode == kLightModeForwardAdd && hasAdditionalLights);
    // At most one of the three vertex-lit modes fits a node: plain without a baked lightmap,
    // otherwise the one for the lightmap's encoding. Passes without a light mode are drawn in any
    // case.
    return mode == kLightModeNone || (mode == kLightModeVertexLit && !staticLightmap) ||
        (mode == kLightModeVertexLitLightmap && staticLightmap && !rgbmLightmaps) ||
        (mode == kLightModeVertexLitLightmapRGBM && staticLightmap && rgbmLightmaps);
}

static_assert(offsetof(ForwardDrawItem, nodeIndex) == 8, "an item's node index is its third word");

// The usable passes of one subshader in one lighting state, as items
// without their node, in pass order. Consecutive nodes of one subshader and
// state (most nodes of a material) take the list already made.
class UsablePassList
{
public:
    bool Matches(const Tesslar::SubShader& sub, uint32_t state) const { return &sub == m_SubShader && state == m_State; }
    void Build(const Tesslar::SubShader& sub, bool vertexLit, bool staticLightmap, bool rgbmLightmaps,
        bool hasAdditionalLights)
    {
        m_SubShader = &sub;
        m_State = StateOf(vertexLit, staticLightmap, rgbmLightmaps, hasAdditionalLights);
        m_Count = 0;
        // Passes beyond the array's 256 entries are left out.
        for (int p = 0; p < sub.GetPassCount() && m_Count < kMaxPasses; ++p)
        {
            Tesslar::Pass* pass = sub.GetPass(p);
            if (pass == nullptr || pass->GetKind() != Tesslar::Pass::kNormal)
                continue;
            const int mode = pass->GetState().lightMode;
            if (!IsPassUsable(mode, vertexLit, staticLightmap, rgbmLightmaps, hasAdditionalLights))
                continue;
            // The node index must be 0 here, because WriteItems puts the real one in with an or.
            m_Items[m_Count++] = ForwardDrawItem{pass, 0, (uint32_t(p) & kItemPassIndexMask) | ((uint32_t(mode) & 0xFFFFu) << 8)};
        }
        // Marks the first usable pass, which need not be pass 0 of the subshader.
        if (m_Count > 0)
            m_Items[0].flags |= kItemFirstPass;
        if (m_Count > 1)
            for (int u = 0; u < m_Count; ++u)
                m_Items[u].flags |= kItemMultiPass;
    }
    // The list's items for `nodeIndex`, at the end of `items`.
    void Append(int nodeIndex, dynamic_array<ForwardDrawItem>& items) const
    {
        if (m_Count == 0)
            return;
        const size_t start = items.size();
        items.resize_uninitialized(start + size_t(m_Count), true);
        WriteItems(nodeIndex, items.data() + start);
    }
    // The list's items for `nodeIndex` at `out` (room for Count()); answers
    // the end of what was written.
    ForwardDrawItem* WriteItems(int nodeIndex, ForwardDrawItem* out) const
    {
        // Each item is its pass's item with the node index put in: one
        // 16-byte or and store, the list's items having index 0.
        const int count = m_Count;
        const ForwardDrawItem* in = m_Items;
        // The arguments run from the highest word to the lowest, so the index lands in the third
        // word, at byte 8, where the assertion above pins nodeIndex.
        const __m128i node = _mm_set_epi32(0, nodeIndex, 0, 0);
        for (int u = 0; u < count; ++u)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + u),
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + u)), node));
        return out + count;
    }
    int Count() const { return m_Count; }
    static uint32_t StateOf(bool vertexLit, bool staticLightmap, bool rgbmLightmaps, bool hasAdditionalLights)
    {
        return (vertexLit ? 1u : 0u) | (staticLightmap ? 2u : 0u) | (rgbmLightmaps ? 4u : 0u) |
            (hasAdditionalLights ? 8u : 0u);
    }

private:
    static constexpr int kMaxPasses = 256;
    const Tesslar::SubShader* m_SubShader = nullptr;
    uint32_t m_State = 0;
    int m_Count = 0;
    ForwardDrawItem m_Items[kMaxPasses];
};

// The pass lists of one subshader and lightmap state, with and without
// additional lights: a node's light record picks one of the two.
struct UsablePassPair
{
    UsablePassList lists[2];

    const UsablePassList& For(const Tesslar::SubShader& sub, bool vertexLit, bool staticLightmap, bool rgbmLightmaps,
        bool hasAdditionalLights)
    {
        // Lists with and without additional lights have slots of their own, so nodes that
        // alternate between the two do not force a rebuild each time.
        UsablePassList& list = lists[hasAdditionalLights ? 1 : 0];
        if (!list.Matches(sub, UsablePassList::StateOf(vertexLit, staticLightmap, rgbmLightmaps, hasAdditionalLights)))
            list.Build(sub, vertexLit, staticLightmap, rgbmLightmaps, hasAdditionalLights);
        return list;
    }
};

void BuildForwardDrawItems(RenderLoop& loop, dynamic_array<RenderNode>& nodes, ObjectLightRecords& lights,
    dynamic_array<ForwardDrawItem>& items)
{
    const int renderingPath = loop.cullResults != nullptr ? loop.cullResults->renderingPath : kCullingPathForward;
    const int pixelLightCount = ForwardPixelLightCount(renderingPath);
    // No device of this build reports RGBM lightmaps.
    const bool rgbmLightmaps = false;
    UsablePassPair passes;
    const Shader* lastShader = nullptr;
    Tesslar::IntShader* parsed = nullptr;
    // The last node's subshader: consecutive nodes mostly share it.
    int lastSubShader = -1;
    const Tesslar::SubShader* sub = nullptr;
    bool hasForwardAdd = false;
    const size_t count = nodes.size();
    RenderNode* const nodeData = nodes.data();
    for (size_t i = 0; i < count; ++i)
    {
        RenderNode& node = nodeData[i];
        if (node.shader != lastShader || i == 0)
        {
            parsed = ParsedOf(node.shader);
            lastShader = node.shader;
            // A subshader index means nothing across shaders: without the reset, index 0 of the
            // new shader would pass for index 0 of the old one and keep its passes.
            lastSubShader = -1;
        }
        if (parsed == nullptr)
            continue;
        const bool staticLightmap = (node.lightmapIndices & 0xFFFFu) < 0xFFFEu;
        bool vertexLit = false;
        const int subShader = ChooseForwardSubShader(node, *parsed, renderingPath, staticLightmap, vertexLit);
        if (subShader < 0)
            continue;
        if (subShader != lastSubShader)
        {
            sub = &parsed->GetSubShader(subShader);
            hasForwardAdd = sub->HasForwardAddPass();
            lastSubShader = subShader;
        }
        // What the light setup hook is told about the node: 1 for a baked lightmap, 2 for
        // vertex-lit, 4 for a forward subshader that has no additive pass.
        uint32_t lightFlags = (staticLightmap ? 1u : 0u) | (vertexLit ? 2u : 0u);
        if (!vertexLit && !hasForwardAdd)
            lightFlags |= 4u;
        // Has to come before the pass list is picked, as the count decides whether additive passes
        // are in it.
        const bool additional = lights.Setup(i, node.visibleRecord, lightFlags, pixelLightCount) > 0;
        passes.For(*sub, vertexLit, staticLightmap, rgbmLightmaps, additional).Append(int(i), items);
        if (vertexLit)
            continue;
        // The nodes after it of the same shader whose subshader is already
        // chosen and alike, in the same lightmap state, are in the same
        // lighting state but for their own lights: both pass lists stay.
        // Room for the rest of the nodes is made once, so the run writes its
        // items without a check each.
        const UsablePassList& without = passes.For(*sub, false, staticLightmap, rgbmLightmaps, false);
        // Lands in the pair's other slot, so the reference taken just above stays valid.
        const UsablePassList& with = passes.For(*sub, false, staticLightmap, rgbmLightmaps, true);
        const size_t perNode = size_t(std::max(without.Count(), with.Count()));
        // The worst case, with every remaining node taking the longer list. With 10 items so far,
        // 100 nodes to come and lists of 1 and 2 passes, that is 210.
        const size_t needed = items.size() + (count - i - 1) * perNode;
        if (needed > items.capacity())
            items.reserve(needed);
        // Taken after the reserve, which may move the array. Nothing may be added to `items` while
        // the run writes through these pointers.
        ForwardDrawItem* const first = items.data();
        ForwardDrawItem* out = first + items.size();
        const uint32_t subShaderBits = uint32_t(subShader);
        const ObjectLightRecords::Run run(lights);
        while (i + 1 < count)
        {
            const RenderNode& next = nodeData[i + 1];
            const bool nextStatic = (next.lightmapIndices & 0xFFFFu) < 0xFFFEu;
            // The invert bit is masked off, as it does not affect the choice of passes. A node
            // whose subshader is still unchosen ends the run and goes through
            // ChooseForwardSubShader in the outer loop.
            if (next.shader != lastShader || (next.subShaderAndInvert & 0x7FFFu) != subShaderBits ||
                nextStatic != staticLightmap)
                break;
            ++i;
            const bool nextAdditional = run.Setup(i, next.visibleRecord, lightFlags, pixelLightCount) > 0;
            out = (nextAdditional ? with : without).WriteItems(int(i), out);
        }
        // The run wrote beyond the array's size but within its capacity; this makes those items
        // count without touching them.
        items.resize_uninitialized(size_t(out - first));
    }
}

// The bounds of what can receive a shadow: the visible renderers that take
// shadows and lie within the shadow distance.
MinMaxAABB CalculateReceiverBounds(const CullResults& results)
{
    // With no visible receiver the bounds are passed on just as they were constructed.
    MinMaxAABB bounds;
    for (const VisibleNode& node : results.visibleNodes)
    {
        if (node.renderer == nullptr || !node.renderer->GetReceiveShadows())
            continue;
        const AABB& box = node.transformInfo.worldAABB;
        if (!IsShadowReceiverVisible(results.shadowReceiverData, box))
            continue;
        bounds.Encapsulate(box.GetMin());
        bounds.Encapsulate(box.GetMax());
    }
    return bounds;
}

// Each shadow-casting visible light gets its map once per camera render:
// prepared, drawn and kept in the camera's cache for the light passes.
// Answers whether any map was drawn (the camera's target is then set again).
bool RenderLightShadowMaps(RenderLoop& loop, CullResults& results)
{
    const CameraLightingHooks& hooks = GetCameraLightingHooks();
    if (loop.shadowMapCache == nullptr || hooks.prepareShadowMaps == nullptr || hooks.createShadowMapTexture == nullptr ||
        results.visibleLights.shadowedLights.empty())
        return false;
    bool drew = false;
    const MinMaxAABB receivers = CalculateReceiverBounds(results);
    ShaderPassContext& context = GetShaderPassContext();
    for (const VisibleLight& light : results.visibleLights.lights)
    {
        // A light whose map is already in the cache is passed over, so it is not drawn a second
        // time in this camera render.
        if (light.shadowedLight == nullptr || loop.shadowMapCache->Find(light.shadowedLight->lightInstanceID) != nullptr)
            continue;
        ShadowMapJobHeader* header = hooks.prepareShadowMaps(results, light, receivers);
        if (header == nullptr)
            continue;
        // The shadow-map events run inside the map's drawing, with the map active.
        CachedShadowMap cached;
        if (hooks.createShadowMapTexture(header, context, cached) == nullptr)
            continue;
        drew = true;
        if (light.type == 1 && hooks.renderScreenSpaceShadows != nullptr)
        {
            if (light.commandBuffers != nullptr)
                ExecuteCommandBuffersForEvent(*light.commandBuffers, kLightEventBeforeScreenspaceMask, context);
            hooks.renderScreenSpaceShadows(loop.camera, light, cached, context);
            if (light.commandBuffers != nullptr)
                ExecuteCommandBuffersForEvent(*light.commandBuffers, kLightEventAfterScreenspaceMask, context);
        }
        // If the cache does not take the map, nobody else will give it back, so it returns to the
        // pool here.
        if (!loop.shadowMapCache->Store(light.shadowedLight->lightInstanceID, cached))
            TemporaryRenderTexturePool::Get()->Release(cached.shadowMap);
    }
    return drew;
}

} // namespace

void BuildForwardDrawItems(RenderLoop& loop, dynamic_array<RenderNode>& nodes, dynamic_array<ForwardDrawItem>& items)
{
    // The light records last only for this call. They decide which additive passes appear, but the
    // caller gets just the items.
    ObjectLightRecords lights(loop.cullResults, nodes.size());
    BuildForwardDrawItems(loop, nodes, lights, items);
}

void DoForwardShaderRenderLoop(RenderLoop& loop, dynamic_array<RenderNode>& nodes, bool opaquePass,
    bool disableDynamicBatching, bool clearCamera, int targetFlags)
{
    (void)targetFlags;
    // Light records are set up from the cull results, so light culling must be finished before any
    // is built.
    if (loop.cullResults != nullptr)
        WaitForJobFence(loop.cullResults->lightCullFence);
    dynamic_array<ForwardDrawItem> items(kMemTempAlloc);
    if (!nodes.empty())
        items.reserve(nodes.size());
    // Declared here so that the records outlive the walk below, which reads them for every object.
    ObjectLightRecords lights(loop.cullResults, nodes.size());
    BuildForwardDrawItems(loop, nodes, lights, items);
    const int sortMode = loop.camera.GetOpaqueSortMode();
    // Holds raw pointers into `items` and `nodes`, so neither may grow from here until the sort is
    // done. Sort modes 0 and 1 turn on the distance buckets.
    const ForwardSortData data{items.data(), items.size(), nodes.data(), opaquePass, sortMode == 1 || sortMode == 0};
    ParallelForwardSort sort(items.data(), items.size(), ForwardItemOrder{&data});
    JobFence fence;
    // From here the items belong to the sort jobs. RenderForwardItems waits for the fence before
    // it reads them, which also keeps `data` and `sort` alive long enough.
    sort.Schedule(fence);
    RenderForwardItems(loop, nodes, items, lights, fence, disableDynamicBatching, clearCamera, opaquePass);
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& cullResults, CameraShadowMapCache* shadowMapCache,
    bool skipRenderables)
{
    loop.cullResults = &cullResults;
    loop.shadowCullData = &cullResults.shadowReceiverData;
    loop.shadowMapCache = shadowMapCache;
    Camera& camera = loop.camera;

    loop.worldToCamera = camera.GetWorldToCameraMatrix();
    loop.cameraPosition = camera.GetPosition();
    loop.renderRect = camera.GetRenderRectangle();
    const int transparencySortMode = camera.GetTransparencySortMode();
    // Mode 2 forces sorting by view depth and mode 1 by distance from the camera; with any other
    // value the camera's projection decides.
    loop.sortOrthographic = uint8_t(transparencySortMode == 2 ? 1 : transparencySortMode == 1 ? 0 : camera.GetOrthographic());
    loop.skipRenderables = skipRenderables ? 1 : 0;
    loop.hasReplacementShader = cullResults.replacementShader != nullptr ? 1 : 0;
    ReplacementShaderRef replacement;
    replacement.shader = static_cast<Shader*>(cullResults.replacementShader);
    replacement.tagID = cullResults.replacementTagID;
    // Reads the matrix, position and sort mode set above, so it has to follow them.
    BuildRenderNodes(loop, cullResults, replacement);
    RecordRenderLoop(loop);

    GfxDevice& device = GetGfxDevice();
    // The shadow maps draw into their own targets before the camera's.
    if (RenderLightShadowMaps(loop, cullResults))
        camera.SetupRenderFromCamera(GetShaderPassContext(), Camera::kRenderFlagSetupTarget);
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    loop.queueStart = 0;
    loop.queueEnd = kOpaqueQueueLast + 1;
    // The deferred paths draw what they can and hand the rest back to be
    // drawn forward over their picture.
    dynamic_array<RenderNode> leftoverNodes(kMemTempAlloc);
    RenderTexture* depthTexture = nullptr;
    bool depthIsResolved = false;
    // Stays false when a deferred path declines. The opaque nodes are then all drawn forward, and
    // that pass clears the target; after a deferred pass the forward one must not, as it would
    // wipe the picture.
    bool deferred = false;
    if (renderingPath == kCullingPathDeferredShading)
        deferred = DoDeferredShadingRenderLoop(loop, loop.opaqueNodes, leftoverNodes, depthTexture, depthIsResolved);
    else if (renderingPath == kCullingPathDeferredLighting)
        deferred = DoLegacyDeferredRenderLoop(loop, loop.opaqueNodes, leftoverNodes, depthTexture, depthIsResolved);
    if (deferred)
        DoForwardShaderRenderLoop(loop, leftoverNodes, /*opaquePass*/ true, /*disableDynamicBatching*/ false,
            /*clearCamera*/ false, /*targetFlags*/ 0);
    else
        DoForwardShaderRenderLoop(loop, loop.opaqueNodes, /*opaquePass*/ true, /*disableDynamicBatching*/ false,
            /*clearCamera*/ true, /*targetFlags*/ 0);
    ShaderPassContext& context = GetShaderPassContext();
    const CommandBufferEventLists& commandBuffers = camera.GetCommandBuffers();
    ExecuteCommandBuffersForEvent(commandBuffers, kCameraEventAfterForwardOpaque, context);

    ExecuteCommandBuffersForEvent(commandBuffers, kCameraEventBeforeSkybox, context);
    // Drawn between the opaque and the transparent nodes, so that transparent objects blend over
    // the sky.
    camera.RenderSkybox();
    ExecuteCommandBuffersForEvent(commandBuffers, kCameraEventAfterSkybox, context);
    ImageFilters::DoRender(loop, camera.GetTargetTexture(), true);

    loop.queueStart = kOpaqueQueueLast + 1;
    loop.queueEnd = kLastRenderQueue;
    // Never clears, as it draws over the finished opaque picture and the sky.
    DoForwardShaderRenderLoop(loop, loop.transparentNodes, /*opaquePass*/ false, /*disableDynamicBatching*/ false,
        /*clearCamera*/ false, /*targetFlags*/ 0);
    ExecuteCommandBuffersForEvent(commandBuffers, kCameraEventAfterForwardAlpha, context);
    // The forward path makes no depth textures of its own, so the
    // after-transparent depth step has nothing to draw.

    loop.cullResults = nullptr;
    // The loop outlives this call but the results and the cache are the caller's, so no pointer to
    // them is kept.
    loop.shadowCullData = nullptr;
    loop.shadowMapCache = nullptr;
}

bool SameBatchState(const BatchStateKey& a, const BatchStateKey& b)
{
    // The fade is compared by step rather than exactly, or objects in the middle of a LOD change
    // would hardly ever share a batch.
    return a.material == b.material && a.shader == b.shader && a.propertyBlockHash == b.propertyBlockHash &&
        a.subShaderAndInvert == b.subShaderAndInvert && a.lightmapIndices == b.lightmapIndices &&
        a.pass == b.pass && SameLODFade(a.lodFade, b.lodFade);
}

bool SameLODFade(float a, float b)
{
    // Fades of opposite sign are never merged, however close to zero they are.
    if ((a < 0.0f) != (b < 0.0f))
        return false;
    if (a < 0.0f)
        return std::fabs(a - b) <= 1e-6f;
    // Fades that are not negative match within the same sixteenth: 0.50 and 0.56 both fall in step
    // 8, while 0.57 is in step 9. A batch uses the fade of its first object, so the others can be
    // off by less than 1/16.
    return std::floor(a * 16.0f) == std::floor(b * 16.0f);
}
