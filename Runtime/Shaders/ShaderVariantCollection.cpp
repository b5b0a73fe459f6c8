/*
 * Collects shader variants and draws each once with a tiny prepared triangle, so that the device
 * meets them ahead of real use. AddVariant fills a map from shader to variant list. WarmUp opens a
 * frame if needed, prepares one vertex chunk, and calls WarmUpVariant for each listed variant,
 * sharing that chunk and the global pass context. Matrices and keywords are saved before the first
 * draw and put back after the last.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstring>

#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
// Three vertices wide enough for any channel layout a pass may read, all
// zero: a triangle that covers no pixel.
constexpr uint32_t kWarmUpVertexStride = 60;
constexpr uint32_t kWarmUpVertexCount = 3;

// Applies the pass the variant names, from the first subshader within the
// LOD limit that has one, and draws the prepared triangle with it.
void WarmUpVariant(Shader& shader, Tesslar::IntShader& parsed, const ShaderVariantCollection::ShaderVariant& variant,
    ShaderPassContext& context, DynamicVBO& vbo, const DynamicVBOChunkHandle& chunk)
{
    const int maximumLOD = Shader::GetGlobalMaximumLOD();
    for (int subShaderIndex = 0; subShaderIndex < parsed.GetSubShaderCount(); ++subShaderIndex)
    {
        Tesslar::SubShader& subShader = parsed.GetSubShader(subShaderIndex);
        // With a limit of 200, a subshader of LOD 400 is passed over and one of LOD 150 is
        // searched.
        if (subShader.GetLOD() > maximumLOD)
            continue;
        for (int passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
        {
            Tesslar::Pass& pass = *subShader.GetPass(passIndex);
            if (pass.GetPassType() != variant.passType)
                continue;
            // This subshader decides, drawn or not.
            if (pass.IsExcluded())
                return;
            // The pass is applied from this context, so the keywords must be in place before
            // ApplyPass. WarmUp restores them once, after all variants.
            context.keywords = variant.keywords;
            const ChannelAssigns* channels = pass.ApplyPass(0, parsed.GetDefaultProperties(), context, &shader);
            // A pass without a program has no inputs to feed.
            if (channels == nullptr)
                return;
            // The declaration is chosen by the channels this pass reads, while the vertex data
            // stays the same for all passes.
            CachedVertexFormat format;
            format.channelMask = channels->GetSourceMap();
            VertexDeclaration* declaration = GetVertexFormatCached(format)->GetVertexDeclaration(format.channelMask);
            vbo.DrawChunk(chunk, *channels, format.channelMask, declaration, nullptr, 0);
            return;
        }
    }
}
}

void ShaderVariantCollection::AddVariant(PPtr<Shader> shader, const ShaderKeywordSet& keywords, int32_t passType)
{
    auto it = m_Shaders.find(shader);
    if (it == m_Shaders.end())
        it = m_Shaders.emplace(shader, VariantList(kMemShader)).first;
    // Duplicates are kept, and each is drawn.
    it->second.push_back(ShaderVariant{keywords, passType});
}

void ShaderVariantCollection::WarmUp()
{
    if (m_IsWarmedUp)
        return;
    // Set before any work, so an empty collection or an invalid device state uses up the one
    // attempt too. Variants added later are not drawn by another call.
    m_IsWarmedUp = true;
    if (m_Shaders.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    // A frame someone else opened is theirs to end.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The renderer is tested first, so the null device is never asked for a chunk. If no chunk is
    // to be had, all drawing is skipped.
    if (device.GetRenderer() != kGfxRendererNull &&
        vbo.GetChunk(kWarmUpVertexStride, kWarmUpVertexCount, 0, kPrimitiveTriangles, &chunk))
    {
        // Clears 60 * 3 = 180 bytes, so the three corners coincide wherever a pass reads its
        // position.
        memset(chunk.vbPtr, 0, kWarmUpVertexStride * kWarmUpVertexCount);
        vbo.ReleaseChunk(chunk, kWarmUpVertexCount, 0);

        // Must be made before LoadPixelMatrix changes the matrices; its scope ends before
        // EndFrame.
        DeviceMatricesState savedMatrices(device);
        LoadPixelMatrix(-1.0f, 100.0f, false, device);
        ShaderPassContext& context = GetShaderPassContext();
        const ShaderKeywordSet savedKeywords = context.keywords;

        for (const auto& entry : m_Shaders)
        {
            Shader* shader = entry.first;
            if (shader == nullptr || shader->GetParsedShader() == nullptr)
                continue;
            for (const ShaderVariant& variant : entry.second)
            {
                if (variant.passType > kLastPassType)
                    continue;
                WarmUpVariant(*shader, *shader->GetParsedShader(), variant, context, vbo, chunk);
            }
        }

        context.keywords = savedKeywords;
    }

    if (beganFrame)
        device.EndFrame();
}
