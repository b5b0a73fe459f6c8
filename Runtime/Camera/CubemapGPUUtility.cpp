/*
 * Fills cube render textures on the GPU by drawing one quad per face and level: blending two
 * cubes, copying one, or blurring a mip chain and remapping it to roughness levels. Each draw puts
 * its values on a kept material, invalidates the PassState and sets the pass; only then can
 * DrawFaceQuad draw, since it uses the channels SetPass stored. A convolution can be spread over
 * several calls by face mask and level range, with its progress held in the cube and the scratch
 * themselves.
 */
#include "Runtime/Camera/CubemapGPUUtility.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr int kHideAndDontSave = 61;
constexpr int kPointFilter = 0;
constexpr int kTrilinearFilter = 2;
// The depth of every quad of a blend, and of a convolution's first one.
constexpr float kFarQuadDepth = 0.9999847f;
// ConvolveCubemap lowers its depth by this after each quad, so no two quads of one call share a
// depth.
constexpr float kDepthStep = 1.0f / 65536.0f;
// Face 5 comes last in the face loops, so a mask holding it marks the call that completes a level
// range.
constexpr int kLastFaceBit = 1 << 5;

// Each face's corner directions, corners 0 to 3.
const float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

// By reference: one that went with its objects is made again.
struct Materials
{
    PPtr<Material> blend;
    PPtr<Material> blur;
    PPtr<Material> copy;
};
Materials s_Materials;

// The material on the named shader, made once and kept on the shader found
// now (a reloaded shader replaces the one it was made with); null while the
// shader is missing.
Material* MaterialFor(PPtr<Material>& kept, const char* name, const char* file)
{
    // Looked up on every call, so a replaced shader is noticed even while the kept material is
    // alive.
    Shader* shader = FindInternalShader(name, file);
    if (shader == nullptr)
        return nullptr;
    // Null before the first use and after the material was destroyed; both cases make a new one
    // below.
    Material* material = kept.Dereference();
    if (material == nullptr)
    {
        material = Material::CreateMaterial(shader, kHideAndDontSave);
        kept = PPtr<Material>(material);
    }
    else if (material->GetShader() != shader)
        material->SetShader(shader);
    return material;
}

Material* BlendMaterial()
{
    return MaterialFor(s_Materials.blend, "Hidden/CubeBlend", "Internal-CubeBlend.shader");
}
Material* BlurMaterial()
{
    return MaterialFor(s_Materials.blur, "Hidden/CubeBlur", "Internal-CubeBlur.shader");
}
Material* CopyMaterial()
{
    return MaterialFor(s_Materials.copy, "Hidden/CubeCopy", "Internal-CubeCopy.shader");
}

int PropertyID(const char* name)
{
    return FastPropertyName::IDFromName(name);
}

// How many levels a cube of width w has: one per halving while the size stays positive.
int LevelCount(int width)
{
    // A width of 8 counts 8, 4, 2 and 1, giving 4 levels; a width of 0 gives none.
    int count = 0;
    for (int size = width; size > 0; size >>= 1)
        ++count;
    return count;
}

// The material's pass with these values: `source` as "_MainTex" and the named floats.
struct FloatValue
{
    const char* name;
    float value;
};
void SetPassWith(CubemapGPUUtility::PassState& state, Material& material, RenderTexture& source,
    std::initializer_list<FloatValue> values)
{
    material.SetTexture(PropertyID("_MainTex"), &source);
    for (const FloatValue& value : values)
        material.SetFloat(PropertyID(value.name), value.value);
    // SetPass returns early for the material it already has, so without this the new values would
    // not reach the draw.
    state.Invalidate();
    CubemapGPUUtility::SetPass(state, material);
}

// Draws one copy of `source`'s level `readLevel` (fractions blend two) into (target, level, face).
void CopyFace(CubemapGPUUtility::PassState& state, Material& copy, RenderTexture& source, float readLevel,
    RenderTexture& target, int level, int face, float depth)
{
    SetPassWith(state, copy, source, {{"_Level", readLevel}});
    CubemapGPUUtility::DrawFaceQuad(depth, state, target, level, face);
}

// The roughness level the finishing pass reads for level i of a cube of width w.
float RoughnessLevel(int i, int width, float t)
{
    // Levels of one texel or less take the fixed level 7, whatever t is.
    const int size = width >> i;
    if (size < 2)
        return 7.0f;
    // For width 128, level 1 and t = 1/6, x is about 8.5. The loop stops at k = 3 with power 8,
    // and the result is 2 + 0.5 / 8, about 2.06.
    const float x = std::pow(t, 1.9f) * 2.0f * float(width);
    int k = 0;
    while (k < 8 && float(1 << (k + 1)) <= x)
        ++k;
    // Below 1 this gives x - 2.
    const float power = float(1 << k);
    // Linear between powers of two: x = 8 gives 2, x = 12 gives 2.5 and x = 16 gives 3, so the
    // level has no jumps where k changes.
    return float(k - 1) + (x - power) / power;
}
}

namespace CubemapGPUUtility
{
void SetPass(PassState& state, Material& material)
{
    if (state.material == &material)
        return;
    // The channels are kept for DrawFaceQuad, which needs them to begin its immediate draw.
    state.channels = material.SetPass(0, GetShaderPassContext());
    state.material = &material;
    state.pass = 0;
}

void DrawFaceQuad(float depth, PassState& state, RenderTexture& target, int mip, int face)
{
    GfxDevice& device = state.device;
    // The target is made active before the channels are checked, so it changes even when nothing
    // is drawn.
    RenderTexture::SetActive(&target, mip, face);
    LoadPixelMatrix(-1.0f, 100.0f, false, device);
    if (state.channels == nullptr)
        return;
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The quad's vertices run the opposite way round from the corner table: vertex 1 at (0, 1)
    // takes corner 3 and vertex 3 at (1, 0) takes corner 1. On face 0, vertex 1 therefore gets the
    // direction (1, -1, 1).
    const int cornerOfVertex[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, state.channels);
    for (int v = 0; v < 4; ++v)
    {
        const float* direction = kFaceCorners[face][cornerOfVertex[v]];
        device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
        device.ImmediateVertex(corners[v][0], corners[v][1], depth);
    }
    device.ImmediateEnd();
}

bool BlendCubemaps(RenderTexture& a, RenderTexture& b, float blend, RenderTexture& target)
{
    Material* material = BlendMaterial();
    if (material == nullptr)
        return false;
    material->SetTexture(PropertyID("_TexA"), &a);
    material->SetTexture(PropertyID("_TexB"), &b);
    // Only the upper end is limited; a negative blend reaches the shader as it is.
    material->SetFloat(PropertyID("_value"), std::fmin(blend, 1.0f));
    PassState state(GetGfxDevice());
    for (int level = 0; (target.GetWidth() >> level) > 0; ++level)
    {
        // The level is a material value, so the pass is set again once per level; the six faces
        // then share it.
        material->SetFloat(PropertyID("_Level"), float(level));
        state.Invalidate();
        SetPass(state, *material);
        for (int face = 0; face < 6; ++face)
            DrawFaceQuad(kFarQuadDepth, state, target, level, face);
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

int ConvolveCubemap(RenderTexture* cube, RenderTexture* scratch, bool scratchPrepared, int faceMask, int firstLevel,
    int lastLevel, bool finish)
{
    if (cube == nullptr || scratch == nullptr)
        return -1;
    // Both materials are fetched before any state changes, so a missing shader leaves the
    // textures' filter modes as they were.
    Material* copy = CopyMaterial();
    Material* blur = BlurMaterial();
    if (copy == nullptr || blur == nullptr)
        return -1;
    cube->SetFilterMode(kPointFilter);
    scratch->SetFilterMode(kPointFilter);
    GfxDevice& device = GetGfxDevice();
    DeviceMatricesState savedMatrices(device);
    // Only a frame begun here is ended here; a caller already inside one keeps it open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    PassState state(device);
    float depth = kFarQuadDepth;
    auto nextDepth = [&depth]() {
        const float current = depth;
        depth -= kDepthStep;
        return current;
    };
    // Levels compare unsigned, so -1 reaches every level.
    const unsigned first = unsigned(firstLevel), last = unsigned(lastLevel);
    const int width = cube->GetWidth();
    bool endedOnSmallest = false, lastQuadOnSmallest = false, drewBack = false;
    if (width >= 2)
    {
        // One texel of the level being written: for width 128 it starts at 1/64 for level 1 and
        // doubles up to 1 at level 7.
        float texel = 1.0f / float(width / 2);
        for (int level = 1; ((width / 2) >> (level - 1)) > 0; ++level, texel *= 2.0f)
        {
            const int size = (width / 2) >> (level - 1);
            if (unsigned(level) > last)
                continue;
            // Recorded before the first-level and face checks, so it says whether the level range
            // reaches the one-texel level, not whether anything was drawn there.
            endedOnSmallest = size == 1;
            if (unsigned(level) < first)
            {
                // A range starting on an even level reads the odd level before it from the
                // scratch. With firstLevel 4, level 3 is copied there from the cube unless the
                // caller says the scratch has it already. A range starting on an odd level reads
                // the cube and needs no copy.
                if (!scratchPrepared && scratch != cube && level == firstLevel - 1 && level % 2 == 1)
                    for (int face = 0; face < 6; ++face)
                        if (faceMask & (1 << face))
                            CopyFace(state, *copy, *cube, float(level), *scratch, level, face, nextDepth());
                continue;
            }
            // Even levels read the scratch and write the cube, odd ones the other way.
            RenderTexture& source = level % 2 == 0 ? *scratch : *cube;
            // Level 1 reads the cube and writes the scratch, level 2 reads that result and writes
            // the cube. A level is thus never read from the texture being written, unless the
            // caller passes one texture as both.
            RenderTexture& target = level % 2 == 0 ? *cube : *scratch;
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1 << face)) == 0)
                    continue;
                // Each level is blurred from the one before it, hence level - 1.
                SetPassWith(state, *blur, source,
                    {{"_Texel", texel}, {"_Scale", 1.0f}, {"_Radius", 3.0f}, {"_Level", float(level - 1)}});
                DrawFaceQuad(nextDepth(), state, target, level, face);
                lastQuadOnSmallest = size == 1;
            }
        }
    }
    int result = 0;
    // The odd levels blurred in this call are in the scratch already, so only the even ones and
    // those before the range are copied. Faces outside the mask are remapped too, so their odd
    // levels within the range must still be in the scratch from earlier calls.
    if (endedOnSmallest && finish)
    {
        // The scratch takes the whole blurred chain, then the cube its roughness levels.
        for (int level = 0; (width >> level) > 0; ++level)
            if (unsigned(level) < first || level % 2 == 0)
                for (int face = 0; face < 6; ++face)
                    CopyFace(state, *copy, *cube, float(level), *scratch, level, face, nextDepth());
        // Roughness levels are fractional, so reads of the scratch must blend two neighbouring
        // levels.
        scratch->SetFilterMode(kTrilinearFilter);
        float t = 0.0f;
        for (int level = 1; (width >> level) > 0; ++level)
        {
            // t reaches about 1 at level 6; for width 128 that makes x about 256 and the level
            // read about 7.
            t += 1.0f / 6.0f;
            const float roughness = RoughnessLevel(level, width, t);
            for (int face = 0; face < 6; ++face)
                CopyFace(state, *copy, *scratch, roughness, *cube, level, face, nextDepth());
        }
        result = (faceMask & kLastFaceBit) != 0 ? 1 : 0;
    }
    else if (scratch != cube && width >= 2)
    {
        // Even levels were blurred straight into the cube; the odd ones are only in the scratch
        // and are brought back here.
        for (int level = 1; (width >> level) > 0; level += 2)
        {
            if (unsigned(level) < first || unsigned(level) > last)
                continue;
            for (int face = 0; face < 6; ++face)
                if (faceMask & (1 << face))
                {
                    CopyFace(state, *copy, *scratch, float(level), *cube, level, face, nextDepth());
                    drewBack = true;
                    lastQuadOnSmallest = (width >> level) == 1;
                }
        }
        result = drewBack && lastQuadOnSmallest && (faceMask & kLastFaceBit) != 0 ? 1 : 0;
    }
    RenderTexture::SetActive(nullptr);
    // Until the chain is reported done the cube stays point filtered, as set at the start.
    if (result == 1)
        cube->SetFilterMode(kTrilinearFilter);
    if (beganFrame)
        device.EndFrame();
    return result;
}

bool CopyCubemap(RenderTexture& source, RenderTexture& target)
{
    Material* copy = CopyMaterial();
    if (copy == nullptr)
        return false;
    PassState state(GetGfxDevice());
    // The target decides the count: without mips only level 0 is copied.
    const int levels = target.GetMipMap() ? LevelCount(target.GetWidth()) : 1;
    for (int level = 0; level < levels; ++level)
        for (int face = 0; face < 6; ++face)
            CopyFace(state, *copy, source, float(level), target, level, face, kFarQuadDepth);
    RenderTexture::SetActive(nullptr);
    return true;
}
}

void CubemapGPUUtility::ReleaseMaterials()
{
    for (PPtr<Material>* kept : {&s_Materials.blend, &s_Materials.blur, &s_Materials.copy})
    {
        // Materials already destroyed dereference to null and are skipped; clearing each reference
        // makes MaterialFor create a new one next time.
        if (Material* material = kept->Dereference())
            DestroyObjectImmediate(material, true);
        *kept = PPtr<Material>();
    }
}
