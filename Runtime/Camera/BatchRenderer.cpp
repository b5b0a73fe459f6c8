/*
 * Gathers draws that share a pass state and renderer type and sends each gathered run out as one
 * multi-draw. Add and AddCustom either append an entry to the open batch or flush it and draw
 * directly; Flush, which the destructor also runs, does the gathered drawing. The free functions
 * write per-object values into the device's built-in table, the batch's property sheet or both.
 * Waiting draws are issued only at the flush, so a batch must be flushed before values change
 * under it.
 */
#include "Runtime/Camera/BatchRenderer.h"

#include <cmath>
#include <vector>

#include "Runtime/Camera/BatchingSettingsHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ReflectionProbeData.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr int kLODFadePercentageKeyword = 29;
constexpr int kLODFadeCrossfadeKeyword = 30;

// Each word holds 32 bits: bit 37 would be bit 5 of words[1], while 29 and 30 both fall in
// words[0]. The other keywords in the word are kept.
void SetKeywordBit(ShaderKeywordSet& set, int bit, bool on)
{
    const uint32_t mask = 1u << (bit & 31);
    if (on)
        set.words[bit >> 5] |= mask;
    else
        set.words[bit >> 5] &= ~mask;
}

// One entry storage shared by the walks that do not overlap, kept with its
// memory, so that walks after the first allocate nothing (main thread only);
// a walk inside another uses its own.
std::vector<BatchEntry>& SharedEntries()
{
    static std::vector<BatchEntry> s_Entries;
    return s_Entries;
}
// True while a batch renderer holds the shared storage; only that holder clears it again.
bool s_SharedEntriesInUse = false;

bool DynamicBatchingSetting()
{
    const BatchingSettingsHooks& hooks = GetBatchingSettingsHooks();
    return hooks.isDynamicBatchingEnabled != nullptr && hooks.isDynamicBatchingEnabled();
}
}

void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (FindBuiltinVectorParam(name, index))
        device.GetBuiltinParamValues().GetVectorParam(index) = value;
}

void SetBuiltinTexture(GfxDevice& device, const char* name, TextureID texture, int dimension)
{
    int index = -1;
    if (FindBuiltinTexParam(name, index))
        device.GetBuiltinParamValues().GetTextureParam(index) =
            BuiltinTextureParam{int32_t(texture), dimension, {0, 0}};
}

void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (FindBuiltinMatrixParam(name, index))
        device.GetBuiltinParamValues().GetMatrixParam(index) = value;
}

BatchRenderer::BatchRenderer(bool useDynamicBatchingSetting)
    : ShaderPropertySheet(kMemTempAlloc),
      m_Device(GetGfxDevice()),
      m_Entries(nullptr),
      m_CurrentPassState(nullptr),
      m_CurrentRendererType(-1),
      m_UseDynamicBatchingSetting(useDynamicBatchingSetting),
      m_NodeQueue(nullptr)
{
    // Reads the flag before raising it: the first batch renderer gets the shared storage, and one
    // made while it lives falls back to its own vector. Either vector then starts empty with the
    // same reserved room.
    m_UsesSharedEntries = !s_SharedEntriesInUse;
    s_SharedEntriesInUse = true;
    m_Entries = m_UsesSharedEntries ? &SharedEntries() : &m_OwnEntries;
    m_Entries->clear();
    m_Entries->reserve(kReservedEntries);
}

BatchRenderer::~BatchRenderer()
{
    // Draws still waiting go out here, so the pass state, renderers and node queue they refer to
    // must outlive the batch renderer.
    Flush();
    if (m_UsesSharedEntries)
        s_SharedEntriesInUse = false;
}

// Flush draws with the state stored here, so the earlier batch has to be flushed before this
// overwrites it.
void BatchRenderer::OpenBatch(const ChannelAssigns* passState, int rendererType)
{
    m_CurrentPassState = passState;
    m_CurrentRendererType = rendererType;
}

void BatchRenderer::Add(BaseRenderer& renderer, const TransformInfo& nodeData, int subsetIndex,
    const ChannelAssigns* passState, bool passBatchable)
{
    // The sheet is sent before any flush further down, so whoever fills it must have flushed
    // first; otherwise draws still waiting would go out after the new values were applied.
    if (HasPendingProperties())
        ApplyProperties();
    const bool canMerge = renderer.CanDynamicBatch() && passBatchable;
    // A draw that cannot merge also ends the batch, even with equal state, so that the earlier
    // draws keep their place before it.
    if (passState != m_CurrentPassState || renderer.GetRendererType() != m_CurrentRendererType || !canMerge)
    {
        Flush();
        OpenBatch(passState, renderer.GetRendererType());
    }
    if (canMerge)
    {
        m_Entries->push_back(
            BatchEntry{nodeData.worldMatrix, &renderer, -1, int32_t(subsetIndex), nodeData.transformType});
        return;
    }
    // With no pass state nothing is drawn; merged entries meet the same end when Flush finds the
    // state null.
    if (passState == nullptr)
        return;
    SetDeviceWorldMatrix(m_Device, nodeData.worldMatrix, nodeData.transformType);
    renderer.Render(subsetIndex, *passState);
}

void BatchRenderer::DrawQueueEntry(int queueIndex, int subsetIndex, const ChannelAssigns& channels)
{
    const RenderNodeQueueEntry& entry = m_NodeQueue->GetEntry(queueIndex);
    SetDeviceWorldMatrix(m_Device, entry.worldMatrix, entry.transformType);
    // The entry's own callback takes precedence over its renderer; an entry with neither draws
    // nothing.
    if (entry.drawCallback != nullptr)
        entry.drawCallback(*m_NodeQueue, queueIndex, channels, subsetIndex);
    else if (entry.renderer != nullptr)
        entry.renderer->Render(subsetIndex, channels);
}

void BatchRenderer::AddCustom(int queueIndex, int subsetIndex, const ChannelAssigns* passState, bool passBatchable)
{
    if (m_NodeQueue == nullptr)
        return;
    if (HasPendingProperties())
        ApplyProperties();
    const RenderNodeQueueEntry& entry = m_NodeQueue->GetEntry(queueIndex);
    const bool canMerge = (entry.flags & kRenderNodeCanDynamicBatch) != 0 && passBatchable;
    if (passState != m_CurrentPassState || entry.rendererType != m_CurrentRendererType || !canMerge)
    {
        Flush();
        OpenBatch(passState, entry.rendererType);
    }
    if (canMerge)
    {
        // The queue index is kept so that Flush can go back through the entry's callbacks; the
        // queue must stay set, with its entries in place, until then.
        m_Entries->push_back(
            BatchEntry{entry.worldMatrix, entry.renderer, int32_t(queueIndex), int32_t(subsetIndex), entry.transformType});
        return;
    }
    if (passState != nullptr)
        DrawQueueEntry(queueIndex, subsetIndex, *passState);
}

// Bypasses the batch, so draws already waiting there reach the device after this one.
void BatchRenderer::AddWithoutBatching(BaseRenderer& renderer, const TransformInfo& nodeData, int subsetIndex,
    const ChannelAssigns* passState)
{
    if (HasPendingProperties())
        ApplyProperties();
    if (passState == nullptr)
        return;
    SetDeviceWorldMatrix(m_Device, nodeData.worldMatrix, nodeData.transformType);
    renderer.Render(subsetIndex, *passState);
}

void BatchRenderer::AddCustomWithoutBatching(int queueIndex, int subsetIndex, const ChannelAssigns* passState)
{
    if (HasPendingProperties())
        ApplyProperties();
    if (passState != nullptr && m_NodeQueue != nullptr)
        DrawQueueEntry(queueIndex, subsetIndex, *passState);
}

void BatchRenderer::Flush()
{
    if (m_Entries->empty())
        return;
    if (m_CurrentPassState == nullptr)
    {
        m_Entries->clear();
        return;
    }
    const ChannelAssigns& channels = *m_CurrentPassState;
    // A lone draw sets its own world matrix and skips the multi-draw. For several, the first
    // entry's callback or renderer draws them all, which relies on a batch holding one renderer
    // type and one pass state.
    if (m_Entries->size() == 1)
    {
        const BatchEntry& entry = (*m_Entries)[0];
        if (entry.nodeQueueIndex >= 0 && m_NodeQueue != nullptr)
            DrawQueueEntry(entry.nodeQueueIndex, entry.subsetIndex, channels);
        else
        {
            SetDeviceWorldMatrix(m_Device, entry.worldMatrix, entry.transformType);
            entry.renderer->Render(entry.subsetIndex, channels);
        }
    }
    else
    {
        // Turning dynamic batching off does not split the run: the multi-draw is still called and
        // merely told false.
        const bool dynamicBatching = m_UseDynamicBatchingSetting && DynamicBatchingSetting();
        const BatchEntry& first = (*m_Entries)[0];
        if (first.nodeQueueIndex >= 0 && m_NodeQueue != nullptr &&
            m_NodeQueue->GetEntry(first.nodeQueueIndex).batchDrawCallback != nullptr)
        {
            m_NodeQueue->GetEntry(first.nodeQueueIndex)
                .batchDrawCallback(*m_NodeQueue, m_Entries->data(), int(m_Entries->size()), dynamicBatching, channels);
        }
        else
            first.renderer->RenderMultiple(m_Entries->data(), int(m_Entries->size()), dynamicBatching, channels);
    }
    m_Entries->clear();
}

void BatchRenderer::ApplyProperties()
{
    m_Device.SetPerObjectProperties(this);
    Clear(true);
}

void SetupLODFade(GfxDevice& device, ShaderPassContext& context, float fade)
{
    Vector4f& value = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
    // A fade of -0.25 stores 0.25 in x with keyword 29 on and 30 off; y, z and w keep what they
    // held.
    value = Vector4f(std::fabs(fade), value.y, value.z, value.w);
    SetKeywordBit(context.keywords, kLODFadePercentageKeyword, fade < 0.0f);
    SetKeywordBit(context.keywords, kLODFadeCrossfadeKeyword, fade > 0.0f);
}

bool SetLightmapScaleOffsets(LightmapScaleOffsetState& state, BatchRenderer& batch, const BaseRenderer& renderer,
    bool forceDefault)
{
    const auto unlit = [](uint16_t index) { return index == 0xFFFEu || index == 0xFFFFu; };
    const bool useDefault = forceDefault || (unlit(renderer.GetLightmapIndex()) && unlit(renderer.GetRealtimeLightmapIndex()));
    // Repeating the default would change nothing, so skipping it lets a batch go on growing across
    // unlit renderers. Values of a lightmapped renderer are sent each time, without comparison.
    if (useDefault && state.defaultInForce)
        return false;
    if (batch.GetPendingEntryCount() > 0)
        batch.Flush();
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    BuiltinShaderParams& values = batch.GetDevice().GetBuiltinParamValues();
    values.GetVectorParam(kShaderVecLightmapST) = useDefault ? identity : renderer.GetLightmapST();
    values.GetVectorParam(kShaderVecDynamicLightmapST) = useDefault ? identity : renderer.GetRealtimeLightmapST();
    state.defaultInForce = useDefault;
    return true;
}

void SetInvertedCulling(GfxDevice& device, bool inverted)
{
    int index = -1;
    // Writes w alone and leaves x, y and z. No batch is flushed here, so a caller with draws
    // waiting has to flush them first.
    if (FindBuiltinVectorParam("kemra_WorldTransformParams", index))
        device.GetBuiltinParamValues().GetVectorParam(index).w = inverted ? -1.0f : 1.0f;
}

void SetAmbientProbeShaderProps(BatchRenderer& batch, const float c[27])
{
    batch.Flush();
    static const char* const kNames[7] = {
        "kemra_SHAr", "kemra_SHAg", "kemra_SHAb", "kemra_SHBr", "kemra_SHBg", "kemra_SHBb", "kemra_SHC"};
    Vector4f values[7];
    for (int k = 0; k < 3; ++k)
    {
        const float* s = c + 9 * k;
        // Nine values per channel: red starts at 0, green at 9, blue at 18. s[6] goes in twice, as
        // -s[6] beside the constant and as 3 * s[6] among the quadratic terms, the two parts of a
        // 3z² - 1 factor: s[0] = 1 and s[6] = 0.2 give 0.8 and 0.6.
        values[k] = Vector4f(s[3], s[1], s[2], s[0] - s[6]);
        values[3 + k] = Vector4f(s[4], s[5], 3.0f * s[6], s[7]);
    }
    // The ninth coefficient of each channel goes into one shared vector.
    values[6] = Vector4f(c[8], c[17], c[26], 1.0f);
    batch.Reserve(7);
    for (int i = 0; i < 7; ++i)
    {
        batch.SetVector(FastPropertyName::IDFromName(kNames[i]), values[i]);
        SetBuiltinVector(batch.GetDevice(), kNames[i], values[i]);
    }
}

void SetReflectionProbes(BatchRenderer& batch, const RendererReflectionProbeData& blend)
{
    batch.Flush();
    static const char* const kTextures[2] = {"kemra_SpecCube0", "kemra_SpecCube1"};
    static const char* const kVectors[2][4] = {
        {"kemra_SpecCube0_HDR", "kemra_SpecCube0_BoxMax", "kemra_SpecCube0_BoxMin", "kemra_SpecCube0_ProbePosition"},
        {"kemra_SpecCube1_HDR", "kemra_SpecCube1_BoxMax", "kemra_SpecCube1_BoxMin", "kemra_SpecCube1_ProbePosition"}};
    constexpr int kCubeDimension = 4;
    batch.Reserve(10);
    for (int p = 0; p < 2; ++p)
    {
        const RendererReflectionProbeData::Entry& entry = blend.entries[p];
        batch.SetTextureID(FastPropertyName::IDFromName(kTextures[p]), TextureID(entry.textureID), kCubeDimension);
        // Shaders that declare the cube as a built-in sampler read the device's slot.
        SetBuiltinTexture(batch.GetDevice(), kTextures[p], TextureID(entry.textureID), kCubeDimension);
        // The extent is half the box's size: centre (0, 1, 0) and extent (5, 2, 5) give the
        // corners (5, 3, 5) and (-5, -1, -5).
        const Vector3f high = entry.center + entry.extent, low = entry.center - entry.extent;
        const Vector4f values[4] = {entry.hdr, Vector4f(high.x, high.y, high.z, 1.0f),
            Vector4f(low.x, low.y, low.z, p == 0 ? blend.blend : 1.0f),
            Vector4f(entry.position.x, entry.position.y, entry.position.z, entry.boxProjection)};
        for (int v = 0; v < 4; ++v)
        {
            batch.SetVector(FastPropertyName::IDFromName(kVectors[p][v]), values[v]);
            SetBuiltinVector(batch.GetDevice(), kVectors[p][v], values[v]);
        }
    }
}
