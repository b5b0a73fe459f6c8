/*
 * Draws sets of renderers with a replacement shader, or with shadow-caster passes for camera
 * depth. The functions at the end create a pass, set its view matrix, feed it nodes through
 * AddRecord and then call Submit. AddRecord keeps the material slots that have a usable
 * sub-shader, puts the renderer once into the pass's own node queue and appends a keyed record
 * that points there by index. The static Draw functions walk the finished records, draw them
 * through a BatchRenderer and clean up the queue last. The view matrix has to be set before nodes
 * are added, because each record's key includes view depth.
 */
#include "Runtime/Camera/ReplacementPass.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/PassKeywordScope.h"
#include "Runtime/Graphics/SharedMaterialData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
// "SHADOWS_DEPTH", the seventh built-in keyword.
constexpr int kShadowsDepthKeyword = 6;

// Applies only the third row of the matrix, with the point's w taken as 1. With an identity
// matrix, a centre of (1, 2, -5) gives -5.
float ViewZ(const Matrix4x4f& worldToCamera, const Vector3f& center)
{
    return worldToCamera.Get(2, 0) * center.x + worldToCamera.Get(2, 1) * center.y +
        worldToCamera.Get(2, 2) * center.z + worldToCamera.Get(2, 3);
}

int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// An empty slot falls back to the default material, so it is still drawn. Callers check the result
// for null as well.
Material* SlotMaterial(const BaseRenderer& renderer, int slot)
{
    Material* material = renderer.GetMaterial(slot);
    return material != nullptr ? material : Material::GetDefaultMaterial();
}

// The node queue entry for a renderer, added on its first record; -1 when
// the renderer cannot be drawn from a queue.
int AddRendererOnce(std::map<const BaseRenderer*, int>& added, RenderNodeQueue& queue, BaseRenderer& renderer,
    const TransformInfo& info, int tagID)
{
    // The map also remembers -1, so a renderer that the queue refused is not offered again for its
    // other slots.
    const auto found = added.find(&renderer);
    if (found != added.end())
        return found->second;
    const int index = renderer.AddAsRenderNode(queue, -1, -1, tagID);
    added.emplace(&renderer, index);
    if (index >= 0)
    {
        // The entry gets the transform of the visible node, which Draw later reads for culling.
        // This happens once per renderer, since later records return from the lookup above.
        RenderNodeQueueEntry& entry = queue.GetEntry(index);
        entry.worldMatrix = info.worldMatrix;
        entry.transformType = info.transformType;
    }
    return index;
}

// A slot outside the entry's materials maps to subset 0 instead of reading past the array: slot 3
// of an entry with two materials gives 0.
int EntrySubset(const RenderNodeQueue& queue, const RenderNodeQueueEntry& entry, int materialIndex)
{
    if (materialIndex < 0 || materialIndex >= entry.materialCount)
        return 0;
    return queue.GetSubsets(entry)[materialIndex];
}

int SignOf(float value)
{
    return value > 0.0f ? 1 : value < 0.0f ? -1 : 0;
}

// A null or empty tag name becomes tag ID -1 rather than being looked up.
ReplacementShaderRef MakeReplacement(Shader* shader, const char* tagName)
{
    ReplacementShaderRef replacement;
    replacement.shader = shader;
    replacement.tagID = tagName == nullptr || tagName[0] == '\0' ? -1 : GetShaderTagID(tagName);
    return replacement;
}
}

// Orders by sorting key, then by packed key, both ascending; a tie puts the higher renderer sort
// value first. Records equal in all three compare as equivalent, which keeps this a valid strict
// ordering for a sort.
bool ReplacementRecordLess(const ReplacementRecord& a, const ReplacementRecord& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.key != b.key)
        return a.key < b.key;
    return a.rendererSortValue > b.rendererSortValue;
}

// An `onlySlot` of -1 takes every slot. Otherwise the range is that one slot, clamped to the
// material count: slot 2 of 4 loops over 2 alone, while slot 5 of 4 gives an empty range and adds
// nothing.
void ReplacementPass::AddRecord(BaseRenderer& renderer, const TransformInfo& info, float lodFade, int onlySlot)
{
    const int count = renderer.GetMaterialCount();
    const int first = onlySlot >= 0 ? onlySlot : 0;
    const int last = onlySlot >= 0 ? std::min(onlySlot + 1, count) : count;
    const float viewZ = ViewZ(worldToCamera, info.worldAABB.m_Center);
    for (int slot = first; slot < last; ++slot)
    {
        Material* material = SlotMaterial(renderer, slot);
        if (material == nullptr)
            continue;
        // Matched before the renderer is queued, so a renderer with no matching sub-shader takes
        // up no queue entry.
        const int subShader = GetReplacementSubShaderIndex(replacement, *material);
        if (subShader < 0)
            continue;
        const int node = AddRendererOnce(added, nodeQueue, renderer, info, replacement.tagID);
        // The refusal concerns the renderer and not the slot, so the remaining slots are given up
        // too.
        if (node < 0)
            return;
        records.push_back(ReplacementRecord{
            PackPassRecordKey(subShader, renderer.GetStaticBatchMeshID(), viewZ, InstanceIDOf(material)), node,
            subShader, replacement.shader, slot, lodFade, uint32_t(renderer.GetGlobalSortingValue()),
            uint16_t(renderer.GetExtraFlags())});
    }
}

// Draws every normal pass of each record's sub-shader, one record at a time in stored order. The
// argument must be a ReplacementPass, as the cast is unchecked.
void ReplacementPass::Draw(GfxDeviceAsyncCommand::Arg* argument)
{
    ReplacementPass& pass = static_cast<ReplacementPass&>(*argument);
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetShaderPassContext();
    device.SetViewMatrix(pass.worldToCamera);
    {
        BatchRenderer batch;
        batch.SetNodeQueue(&pass.nodeQueue);
        for (const ReplacementRecord& record : pass.records)
        {
            const RenderNodeQueueEntry& entry = pass.nodeQueue.GetEntry(record.nodeIndex);
            Material* material = entry.renderer != nullptr ? SlotMaterial(*entry.renderer, record.materialIndex) : nullptr;
            Tesslar::IntShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
            // The material is fetched again from the renderer, and the sub-shader index is checked
            // against the parsed shader before it is used.
            if (material == nullptr || parsed == nullptr || record.subShaderIndex >= parsed->GetSubShaderCount())
                continue;
            SetupLODFade(device, context, record.lodFade);
            SetInvertedCulling(device, (entry.transformType & 4) != 0);
            const Tesslar::SubShader& subShader = parsed->GetSubShader(record.subShaderIndex);
            const int subset = EntrySubset(pass.nodeQueue, entry, record.materialIndex);
            for (int p = 0; p < subShader.GetPassCount(); ++p)
            {
                Tesslar::Pass* shaderPass = subShader.GetPass(p);
                // Passes of other kinds are skipped, but `p` still counts them, so the index
                // handed to SetPassWithShader is the position within the sub-shader.
                if (shaderPass == nullptr || shaderPass->GetKind() != Tesslar::Pass::kNormal)
                    continue;
                PassKeywordScope keywords;
                keywords.Begin(material->GetSharedMaterialData().keywords.words, context);
                const ChannelAssigns* channels = material->SetPassWithShader(*shaderPass, context, *record.shader, p);
                batch.AddCustomWithoutBatching(record.nodeIndex, subset, channels);
            }
        }
        batch.Flush();
    }
    // The last record may have left culling inverted, which would otherwise carry over into later
    // drawing.
    SetInvertedCulling(device, false);
    // Comes after the batch's scope has closed, because the batch holds a pointer to this queue.
    pass.nodeQueue.Cleanup();
}

// Stricter than the replacement pass: an empty slot gets no default material, queues above the
// opaque range are left out, and the chosen sub-shader must have a shadow-caster pass.
void DepthPass::AddRecord(BaseRenderer& renderer, const TransformInfo& info, float lodFade, int onlySlot)
{
    const int count = renderer.GetMaterialCount();
    const int first = onlySlot >= 0 ? onlySlot : 0;
    const int last = onlySlot >= 0 ? std::min(onlySlot + 1, count) : count;
    const float viewZ = ViewZ(worldToCamera, info.worldAABB.m_Center);
    for (int slot = first; slot < last; ++slot)
    {
        Material* material = renderer.GetMaterial(slot);
        if (material == nullptr || material->GetActualRenderQueue() > kOpaqueQueueLast)
            continue;
        Shader* shader;
        int subShader;
        // With a replacement shader the sub-shader is matched against the material; without one,
        // the material's own shader and its active sub-shader are used.
        if (replacement.shader != nullptr)
        {
            shader = replacement.shader;
            subShader = GetReplacementSubShaderIndex(replacement, *material);
        }
        else
        {
            shader = material->GetShader();
            subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
        }
        if (shader == nullptr || subShader < 0)
            continue;
        // Parsing comes before the caster lookup. The pass index found here is dropped, and Draw
        // looks it up again.
        shader->ParseIfNeeded();
        int passIndex = 0;
        if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
            continue;
        const int node = AddRendererOnce(added, nodeQueue, renderer, info, replacement.tagID);
        if (node < 0)
            return;
        records.push_back(DepthRecord{
            PackPassRecordKey(subShader, renderer.GetStaticBatchMeshID(), viewZ, InstanceIDOf(material)), node,
            subShader, shader, slot, lodFade});
    }
}

// Tells whether `next` can join the batch `previous` is in without new state. Material data,
// shader, sub-shader and property block hash must match, and the LOD fades must be close enough to
// share one value.
bool DepthPass::CanBatch(const DepthRecord& previous, const DepthRecord& next) const
{
    const RenderNodeQueueEntry& a = nodeQueue.GetEntry(previous.nodeIndex);
    const RenderNodeQueueEntry& b = nodeQueue.GetEntry(next.nodeIndex);
    // A slot at or past the entry's material count yields null instead of an out-of-range read.
    const SharedMaterialData* dataA =
        previous.materialIndex < a.materialCount ? nodeQueue.GetMaterials(a)[previous.materialIndex].materialData : nullptr;
    const SharedMaterialData* dataB =
        next.materialIndex < b.materialCount ? nodeQueue.GetMaterials(b)[next.materialIndex].materialData : nullptr;
    if (dataA != dataB || previous.shader != next.shader || previous.subShaderIndex != next.subShaderIndex ||
        a.propertyBlockHash != b.propertyBlockHash)
        return false;
    const int sign = SignOf(previous.lodFade);
    if (sign != SignOf(next.lodFade))
        return false;
    // Negative fades must be practically equal to share a batch.
    if (sign < 0)
        return std::fabs(previous.lodFade - next.lodFade) <= 1e-6f;
    // Other fades match by sixteenths: 0.50 and 0.55 both give 8 and can batch, while 0.57 gives 9
    // and starts a new batch.
    return int(previous.lodFade * 16.0f) == int(next.lodFade * 16.0f);
}

// Unlike the replacement pass, this sets state once per run of compatible records, so the order of
// the records decides how many batches result.
void DepthPass::Draw(GfxDeviceAsyncCommand::Arg* argument)
{
    DepthPass& pass = static_cast<DepthPass&>(*argument);
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetShaderPassContext();
    device.SetViewMatrix(pass.worldToCamera);
    // The casters' passes draw camera depth: no light's bias.
    SetBuiltinVector(device, "kemra_LightShadowBias", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // Taken before the shadow keyword is enabled, so restoring it at the end removes that keyword
    // as well. The copy inside the block is taken afterwards and keeps it for every batch.
    const ShaderKeywordSet outerKeywords = context.keywords;
    if (pass.directionalShadows)
        context.keywords.Enable(kShadowsDepthKeyword);
    {
        BatchRenderer batch;
        batch.SetNodeQueue(&pass.nodeQueue);
        const ChannelAssigns* channels = nullptr;
        const DepthRecord* previous = nullptr;
        // Each batch's material keywords replace the previous batch's.
        const ShaderKeywordSet savedKeywords = context.keywords;
        for (const DepthRecord& record : pass.records)
        {
            const RenderNodeQueueEntry& entry = pass.nodeQueue.GetEntry(record.nodeIndex);
            if (previous == nullptr || !pass.CanBatch(*previous, record))
            {
                // Draws already collected have to go out before the fade, culling and keywords
                // change below.
                batch.Flush();
                // Null marks a batch whose setup failed. Records that can join it are then skipped
                // too, without another attempt.
                channels = nullptr;
                Material* material =
                    entry.renderer != nullptr ? entry.renderer->GetMaterial(record.materialIndex) : nullptr;
                int passIndex = 0;
                Tesslar::Pass* caster = record.shader->GetShadowCasterPass(record.subShaderIndex, passIndex);
                SetupLODFade(device, context, record.lodFade);
                SetInvertedCulling(device, (entry.transformType & 4) != 0);
                if (material != nullptr && caster != nullptr)
                {
                    context.keywords = savedKeywords;
                    const uint32_t* words = material->GetSharedMaterialData().keywords.words;
                    // Material keywords are added to those already on, not put in their place: a
                    // context word of 0x40 and a material word of 0x3 give 0x43.
                    for (int i = 0; i < 4; ++i)
                        context.keywords.words[i] |= words[i];
                    channels = material->SetPassWithShader(*caster, context, *record.shader, passIndex);
                }
            }
            // Updated for skipped records as well, so each comparison is with the direct neighbour
            // and not with the first record of the batch.
            previous = &record;
            if (channels != nullptr)
                batch.AddCustom(record.nodeIndex, EntrySubset(pass.nodeQueue, entry, record.materialIndex), channels, true);
        }
        // The last batch is flushed while its keywords are still set.
        batch.Flush();
        context.keywords = savedKeywords;
    }
    context.keywords = outerKeywords;
    SetInvertedCulling(device, false);
    pass.nodeQueue.Cleanup();
}

namespace
{
// Works for either pass type, as both offer `records`, `AddRecord` and `Submit`. Passing -1 adds
// all material slots of each renderer.
template <class Pass>
void SubmitVisible(Pass* pass, const dynamic_array<VisibleNode>& visibleNodes, const ShaderPropertySheet* sheet,
    bool skipShadowsOnly, size_t reserveDivisor)
{
    // Only a starting guess: 100 nodes with a divisor of 4 reserve room for 25 records.
    pass->records.reserve(visibleNodes.size() / reserveDivisor);
    for (const VisibleNode& visible : visibleNodes)
    {
        if (visible.renderer == nullptr || (skipShadowsOnly && visible.renderer->GetCastShadows() == 3))
            continue;
        pass->AddRecord(*visible.renderer, visible.transformInfo, visible.lodFade, -1);
    }
    // Submit comes last, once all records are in. Nothing here touches or deletes the pass
    // afterwards.
    pass->Submit(sheet);
}

// Here a node stands for a single material slot, so its index is passed on and the renderer's
// other slots are added only if they have nodes of their own.
template <class Pass>
void SubmitNodes(Pass* pass, const dynamic_array<RenderNode>& nodes, const ShaderPropertySheet* sheet,
    size_t reserveDivisor)
{
    pass->records.reserve(nodes.size() / reserveDivisor);
    for (const RenderNode& node : nodes)
    {
        if (node.visibleRecord == nullptr || node.visibleRecord->renderer == nullptr)
            continue;
        pass->AddRecord(*node.visibleRecord->renderer, node.visibleRecord->transformInfo, node.visibleRecord->lodFade,
            node.materialIndex);
    }
    pass->Submit(sheet);
}

// The rendering camera's view; the device's without one.
Matrix4x4f CurrentWorldToCamera()
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : GetGfxDevice().GetViewMatrix();
}
}

void RenderSceneShaderReplacement(const dynamic_array<VisibleNode>& visibleNodes, Shader* shader,
    const char* tagName, const ShaderPropertySheet* sheet)
{
    ReplacementPass* pass = new ReplacementPass(MakeReplacement(shader, tagName));
    // Has to precede SubmitVisible, whose AddRecord calls compute view depth from this matrix.
    pass->worldToCamera = CurrentWorldToCamera();
    SubmitVisible(pass, visibleNodes, sheet, false, 4);
}

void RenderNodesShaderReplacement(const dynamic_array<RenderNode>& nodes, Shader* shader, const char* tagName,
    const ShaderPropertySheet* sheet)
{
    ReplacementPass* pass = new ReplacementPass(MakeReplacement(shader, tagName));
    pass->worldToCamera = CurrentWorldToCamera();
    SubmitNodes(pass, nodes, sheet, 4);
}

// Skips renderers whose cast-shadows value is 3, and reserves one record for every two nodes,
// where the replacement passes reserve one for four.
void RenderSceneDepthPass(const dynamic_array<VisibleNode>& visibleNodes, const ReplacementShaderRef& replacement,
    const ShaderPropertySheet* sheet, bool directionalShadows)
{
    DepthPass* pass = new DepthPass(replacement);
    pass->directionalShadows = directionalShadows;
    pass->worldToCamera = CurrentWorldToCamera();
    SubmitVisible(pass, visibleNodes, sheet, true, 2);
}

// The nodes choose the slots here, and the cast-shadows value is not checked. `directionalShadows`
// keeps the value the pass was constructed with.
void RenderNodesDepthPass(const dynamic_array<RenderNode>& nodes, const ReplacementShaderRef& replacement,
    const ShaderPropertySheet* sheet)
{
    DepthPass* pass = new DepthPass(replacement);
    pass->worldToCamera = CurrentWorldToCamera();
    SubmitNodes(pass, nodes, sheet, 2);
}
