#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Camera/ParallelIntroSort.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// One material slot drawn with a replacement shader.
struct ReplacementRecord
{
    uint32_t key;
    int nodeIndex;
    int subShaderIndex;
    Shader* shader;
    int materialIndex;
    float lodFade;
    uint32_t sortingKey;
    uint16_t rendererSortValue;
};

typedef bool (*ReplacementRecordOrder)(const ReplacementRecord&, const ReplacementRecord&);

// One material slot drawn into the depth target with its shadow-caster pass.
struct DepthRecord
{
    uint32_t key;
    int nodeIndex;
    int subShaderIndex;
    Shader* shader;
    int materialIndex;
    float lodFade;
};

// Sorting key first, then the packed key, then the renderer's sort value, larger first.
bool ReplacementRecordLess(const ReplacementRecord& a, const ReplacementRecord& b);
inline bool DepthRecordLess(const DepthRecord& a, const DepthRecord& b)
{
    return a.key < b.key;
}
typedef bool (*DepthRecordOrder)(const DepthRecord&, const DepthRecord&);

// What a replacement or depth pass hands the device: the renderers it uses
// as its own node queue, the caller's properties, the view, its records and
// the fence of their sort. Made with a reference count of 1, which the
// pass's Submit hands to the device; the device drops it after drawing.
// Thread safety: built on the main thread, sorted by jobs, drawn by the device.
template <class Record>
class SortedRecordPass : public GfxDeviceAsyncCommand::Arg
{
public:
    typedef bool (*Order)(const Record&, const Record&);

    explicit SortedRecordPass(const ReplacementShaderRef& ref)
        : replacement(ref), nodeQueue(kMemRenderer), worldToCamera(Matrix4x4f::Identity()), records(kMemRenderer)
    {
    }
    ~SortedRecordPass() override
    {
        WaitForJobFence(sortFence);
        delete m_Sort;
        delete properties;
        nodeQueue.Cleanup();
    }

    ReplacementShaderRef replacement;
    RenderNodeQueue nodeQueue;
    // The caller's properties at submission (null without).
    ShaderPropertySheet* properties = nullptr;
    Matrix4x4f worldToCamera;
    dynamic_array<Record> records;
    JobFence sortFence;
    // Renderer -> its node queue entry, so each renderer is added once.
    std::map<const BaseRenderer*, int> added;

protected:
    // Copies `sheet`, sorts the records over jobs in `order` and queues
    // `draw` on the device after the sort; the caller's reference goes to
    // the device.
    void SortAndQueue(const ShaderPropertySheet* sheet, Order order, GfxDeviceAsyncCommand::Func draw)
    {
        if (sheet != nullptr)
            properties = new ShaderPropertySheet(kMemRenderer, *sheet);
        m_Sort = new ParallelIntroSort<Record, Order>(records.data(), records.size(), order);
        m_Sort->Schedule(sortFence);
        GetGfxDevice().ExecuteAsync(draw, this, sortFence);
    }

private:
    ParallelIntroSort<Record, Order>* m_Sort = nullptr;
};

class ReplacementPass : public SortedRecordPass<ReplacementRecord>
{
public:
    using SortedRecordPass::SortedRecordPass;

    // Adds each material slot of `renderer` that the replacement shader has
    // a subshader for (one slot when `onlySlot` is 0 or more).
    void AddRecord(BaseRenderer& renderer, const TransformInfo& info, float lodFade, int onlySlot);
    void Submit(const ShaderPropertySheet* sheet) { SortAndQueue(sheet, &ReplacementRecordLess, &Draw); }
    static void Draw(GfxDeviceAsyncCommand::Arg* argument);
};

class DepthPass : public SortedRecordPass<DepthRecord>
{
public:
    using SortedRecordPass::SortedRecordPass;

    // Skips empty slots, materials above queue 2500 and shaders without a
    // shadow-caster pass.
    void AddRecord(BaseRenderer& renderer, const TransformInfo& info, float lodFade, int onlySlot);
    void Submit(const ShaderPropertySheet* sheet) { SortAndQueue(sheet, &DepthRecordLess, &Draw); }
    static void Draw(GfxDeviceAsyncCommand::Arg* argument);
    // Whether `next` draws in the batch `previous` opened: the same material
    // data, shader, subshader and property-block hash, and LOD fades of the
    // same sign (0 its own) that, when negative, differ by at most 1e-6 and,
    // otherwise, have the same integer part of fade x 16.
    bool CanBatch(const DepthRecord& previous, const DepthRecord& next) const;

    // A shadow-casting directional light is visible: its shadow keywords
    // ("SHADOWS_DEPTH") are on while the pass draws.
    bool directionalShadows = false;
};

// Draws the visible nodes, or the render nodes, with a replacement shader
// whose subshaders are chosen by `tagName` (empty: subshader 0 for all).
void RenderSceneShaderReplacement(const dynamic_array<VisibleNode>& visibleNodes, Shader* shader,
    const char* tagName, const ShaderPropertySheet* sheet);
void RenderNodesShaderReplacement(const dynamic_array<RenderNode>& nodes, Shader* shader, const char* tagName,
    const ShaderPropertySheet* sheet);
// Draws into the current depth target with each material's shadow-caster
// pass (or the replacement's when one is given), without a light's depth
// bias; `directionalShadows` as DepthPass's.
void RenderSceneDepthPass(const dynamic_array<VisibleNode>& visibleNodes, const ReplacementShaderRef& replacement,
    const ShaderPropertySheet* sheet, bool directionalShadows = false);
void RenderNodesDepthPass(const dynamic_array<RenderNode>& nodes, const ReplacementShaderRef& replacement,
    const ShaderPropertySheet* sheet);
