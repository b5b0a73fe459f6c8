#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
class RenderNodeQueue;
struct ChannelAssigns;
struct RendererReflectionProbeData;
struct ShaderPassContext;

// Collects consecutive draws of one applied pass and one renderer kind and
// hands them to the kind's multi-draw in one call; a draw that cannot merge
// is drawn at once. As a property sheet it holds the per-object values
// (ambient probe, reflection probes) that must reach the device before the
// next draw. The render walks make one on the stack each.
// Thread safety: main thread (the device's) only.
class BatchRenderer : public ShaderPropertySheet
{
public:
    static constexpr int kReservedEntries = 128;

    // With `useDynamicBatchingSetting` a multi-draw is told the build
    // setting; without, it is told no.
    explicit BatchRenderer(bool useDynamicBatchingSetting = true);
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // A renderer's draw; `passState` is what applying the pass answered and
    // `passBatchable` whether that pass may batch.
    void Add(BaseRenderer& renderer, const TransformInfo& nodeData, int subsetIndex, const ChannelAssigns* passState,
        bool passBatchable);
    // A render node queue entry's draw (through its callbacks when it has them).
    void AddCustom(int queueIndex, int subsetIndex, const ChannelAssigns* passState, bool passBatchable);
    // Drawn at once, never merged; the open batch is left as it is.
    void AddWithoutBatching(BaseRenderer& renderer, const TransformInfo& nodeData, int subsetIndex,
        const ChannelAssigns* passState);
    void AddCustomWithoutBatching(int queueIndex, int subsetIndex, const ChannelAssigns* passState);
    void Flush();
    // Sends the pending per-object values to the device and forgets them.
    void ApplyProperties();
    bool HasPendingProperties() const { return GetPropertyCount() > 0; }

    void SetNodeQueue(RenderNodeQueue* queue) { m_NodeQueue = queue; }
    int GetPendingEntryCount() const { return int(m_Entries->size()); }
    GfxDevice& GetDevice() const { return m_Device; }

private:
    void OpenBatch(const ChannelAssigns* passState, int rendererType);
    void DrawQueueEntry(int queueIndex, int subsetIndex, const ChannelAssigns& channels);

    GfxDevice& m_Device;
    std::vector<BatchEntry>* m_Entries;
    std::vector<BatchEntry> m_OwnEntries;
    bool m_UsesSharedEntries;
    const ChannelAssigns* m_CurrentPassState;
    int m_CurrentRendererType;
    bool m_UseDynamicBatchingSetting;
    RenderNodeQueue* m_NodeQueue;
};

// The LOD fade: |fade| to the device ("kemra_LODFade"); keyword 29
// ("LOD_FADE_PERCENTAGE") for a negative fade, 30 ("LOD_FADE_CROSSFADE") for
// a positive one, neither for 0.
void SetupLODFade(GfxDevice& device, ShaderPassContext& context, float fade);
// What a render walk last sent as the per-object lightmap scale-offsets.
struct LightmapScaleOffsetState
{
    // (1, 1, 0, 0) for both is on the device and was sent by this walk.
    bool defaultInForce = false;
};
// The renderer's static and realtime lightmap scale-offsets as
// "kemra_LightmapST" and "kemra_DynamicLightmapST"; (1, 1, 0, 0) for both when
// `forceDefault` or when neither lightmap index names a lightmap (each is
// 0xFFFE or 0xFFFF). The default is sent once while it stays in force. A
// batch holding draws is flushed before anything is sent. Answers whether
// values were sent.
bool SetLightmapScaleOffsets(LightmapScaleOffsetState& state, BatchRenderer& batch, const BaseRenderer& renderer,
    bool forceDefault);
// -1 for mirrored winding, else 1, as the device's per-object winding sign.
void SetInvertedCulling(GfxDevice& device, bool inverted);
// The 27 coefficients (9 per channel r, g, b) as "kemra_SHAr" .. "kemra_SHC",
// into the batch's sheet and the device's built-in values; the batch is
// flushed first.
void SetAmbientProbeShaderProps(BatchRenderer& batch, const float coefficients[27]);
// Both probes' cube maps as "kemra_SpecCube0" and "kemra_SpecCube1" and
// their "_HDR", "_BoxMax", "_BoxMin" (probe 0's w the blend) and
// "_ProbePosition" vectors, into the batch and the device's built-ins.
void SetReflectionProbes(BatchRenderer& batch, const RendererReflectionProbeData& blend);

// Built-in values by name; nothing for a name the tables do not hold.
void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value);
void SetBuiltinTexture(GfxDevice& device, const char* name, TextureID texture, int dimension);
void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value);
