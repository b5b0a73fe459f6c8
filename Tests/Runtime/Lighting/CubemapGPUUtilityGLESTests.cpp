// The cube-map GPU utility on the OpenGL ES device through Mesa, with the
// engine's own cube blend, blur and copy shaders: cubes whose faces are
// cleared to flat colours are blended, blurred down their mip chains and
// copied, and the faces' texels are read back from GL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/CubemapGPUUtility.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace
{
constexpr int kCubeSize = 32;
constexpr int kCubeDimension = 4;
// 32 halves to 1 in six levels: 32, 16, 8, 4, 2, 1.
constexpr int kLevels = 6;
// A flat colour per face, +x to -z.
const uint8_t kFaceColours[6][3] = {
    {255, 0, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}};

const char* const kCubeShaders[] = {"Internal-CubeBlend.shader", "Internal-CubeBlur.shader", "Internal-CubeCopy.shader"};
// Filled by SetUp in the order of kCubeShaders and read by FindCubeShader, which pairs the two
// arrays by index.
Shader* s_CubeShaders[3] = {};

// Answers the three cube shaders by file name and leaves other names to the shared test lookup.
// The first argument isn't used; 0 is passed on instead.
Object* FindCubeShader(int, const char* name)
{
    for (int i = 0; i < 3; ++i)
        if (std::string(name) == kCubeShaders[i])
            return s_CubeShaders[i];
    return shadertests::FindBuiltin(0, name);
}
const ShaderAssetHooks kCubeShaderHooks = {&FindCubeShader, nullptr};

class CubemapUtilityGLES : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel();
        // Set up once for the suite, before the first shader is built.
        ShaderKeyword::InitializeTable();
    }
    static void TearDownTestSuite() { StopObjectModel(); }

    // The device comes first because what follows creates graphics objects on it. A shader that
    // fails to build ends SetUp with a fatal failure, so the test body isn't run.
    void SetUp() override
    {
        StartDevice(3);
        CreateRenderSurfaceRegistry();
        InitializeBuiltinTextures();
        std::string error;
        shadertests::s_ErrorShader =
            shadertests::NewPackedShader(ReadDataShaderSource("Internal-ErrorShader.shader"), error);
        ASSERT_NE(nullptr, shadertests::s_ErrorShader) << error;
        for (int i = 0; i < 3; ++i)
        {
            s_CubeShaders[i] = shadertests::NewPackedShader(ReadDataShaderSource(kCubeShaders[i]), error);
            ASSERT_NE(nullptr, s_CubeShaders[i]) << kCubeShaders[i] << ": " << error;
        }
        // Installed once all three slots are filled, so a lookup by name finds a finished shader.
        SetShaderAssetHooks(&kCubeShaderHooks);
        m_Device->BeginFrame();
    }
    void TearDown() override
    {
        {
            // The active target is let go before the textures are deleted, as it may be one of
            // them.
            RenderTexture::SetActive(nullptr);
            m_Device->EndFrame();
            for (RenderTexture* texture : m_Textures)
                DeleteObject(texture);
            // The hooks are removed before the shaders are deleted, so no lookup can hand out a
            // deleted shader.
            SetShaderAssetHooks(nullptr);
            // Taken by reference, so that the slot itself is nulled and not a copy of the pointer.
            for (Shader*& shader : s_CubeShaders)
            {
                DeleteObject(shader);
                shader = nullptr;
            }
            DeleteObject(shadertests::s_ErrorShader);
            shadertests::s_ErrorShader = nullptr;
            Shader::CleanupDefaultShader();
            CleanupBuiltinTextures();
        }
        // The device goes last: the deletions above still need it.
        GLESDeviceFixture::TearDown();
    }

    // Makes an empty 32-pixel cube with a full mip chain. The size, dimension and mip settings are
    // made before Create, which builds the surface from them. The fixture keeps the pointer and
    // deletes the cube in TearDown.
    RenderTexture* MakeCube()
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(kCubeSize);
        texture->SetHeight(kCubeSize);
        texture->SetDimension(kCubeDimension);
        texture->SetDepthFormat(0);
        texture->SetMipMap(true);
        // Mips aren't generated automatically, so each level holds just what the test or the
        // utility wrote to it.
        texture->SetGenerateMips(false);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_TRUE(texture->Create());
        m_Textures.push_back(texture);
        return texture;
    }
    // Every level of each face its colour, scaled.
    void ClearFaces(RenderTexture& cube, float scale)
    {
        for (int level = 0; level < kLevels; ++level)
            for (int face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(&cube, level, face);
                // The scale applies to colour alone; alpha stays 1.
                const float colour[4] = {kFaceColours[face][0] / 255.0f * scale, kFaceColours[face][1] / 255.0f * scale,
                    kFaceColours[face][2] / 255.0f * scale, 1.0f};
                m_Device->Clear(1, colour, 1.0f, 0);
            }
        // No cube stays bound as the target, so it can be read as a source afterwards.
        RenderTexture::SetActive(nullptr);
    }
    // The texel at the middle of a face's level.
    static std::vector<int> Centre(const RenderTexture& cube, int face, int level)
    {
        const int size = kCubeSize >> level;
        // GL numbers the six face targets in a row from positive x, the order kFaceColours uses.
        const std::vector<uint8_t> pixels = ReadGLTextureImage(cube.GetTextureID(),
            GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, size, size);
        // Four bytes per texel. At level 0 this is (16 * 32 + 16) * 4 = 2112; at the 1 x 1 level
        // it is 0, the single texel.
        const size_t at = (size_t(size / 2) * size_t(size) + size_t(size / 2)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
    // The largest difference in one channel, so a tolerance holds for each channel and not for
    // their sum. The expected value is rounded: 255 * 0.75 = 191.25 gives 191.
    static int Distance(const std::vector<int>& texel, const uint8_t (&colour)[3], float scale = 1.0f)
    {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(texel[size_t(c)] - int(colour[c] * scale + 0.5f)));
        return worst;
    }

    std::vector<RenderTexture*> m_Textures;
};
} // namespace

TEST_F(CubemapUtilityGLES, ABlendMixesEveryLevelOfEveryFace)
{
    RenderTexture* a = MakeCube();
    RenderTexture* b = MakeCube();
    RenderTexture* target = MakeCube();
    ClearFaces(*a, 1.0f);
    ClearFaces(*b, 0.0f);
    // The second cube is black, so a weight of 0.25 towards it leaves 0.75 of the first cube's
    // colours. Swapped weights would leave 0.25 and fail.
    ASSERT_TRUE(CubemapGPUUtility::BlendCubemaps(*a, *b, 0.25f, *target));
    for (int level = 0; level < kLevels; ++level)
        for (int face = 0; face < 6; ++face)
            EXPECT_LE(Distance(Centre(*target, face, level), kFaceColours[face], 0.75f), 2) << face << " " << level;
}

TEST_F(CubemapUtilityGLES, AConvolutionKeepsTheTopLevelAndBlursTheChainTowardsTheNeighbours)
{
    RenderTexture* cube = MakeCube();
    RenderTexture* scratch = MakeCube();
    ClearFaces(*cube, 1.0f);
    // The smallest levels start black, so only the blur can give them colour.
    for (int face = 0; face < 6; ++face)
        for (int level = 1; level < kLevels; ++level)
        {
            RenderTexture::SetActive(cube, level, face);
            const float black[4] = {0, 0, 0, 1};
            m_Device->Clear(1, black, 1.0f, 0);
        }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(1, CubemapGPUUtility::ConvolveCubemap(cube, scratch, false, 0x3F, 1, -1, true));
    for (int face = 0; face < 6; ++face)
    {
        // An exact match: the top level must come through the convolution untouched, not merely
        // close.
        EXPECT_EQ(0, Distance(Centre(*cube, face, 0), kFaceColours[face])) << face;
        // Level 1 reads a lightly blurred level: a face's middle keeps its colour.
        EXPECT_LE(Distance(Centre(*cube, face, 1), kFaceColours[face]), 3) << face;
        // The 1 x 1 level mixes in the four neighbours: far from the face's own colour, never black.
        const std::vector<int> smallest = Centre(*cube, face, kLevels - 1);
        // Opposite faces have complementary colours. Around the red +x face lie green with magenta
        // and blue with yellow, so an even mix of the four is mid grey, about 128 in each channel.
        // That is well away from red, and its sum of about 382 is well above 150.
        EXPECT_GT(Distance(smallest, kFaceColours[face]), 40) << face;
        EXPECT_GT(smallest[0] + smallest[1] + smallest[2], 150) << face;
    }
}

TEST_F(CubemapUtilityGLES, ACopyTakesEveryLevelAndMissingTexturesAreRefused)
{
    RenderTexture* source = MakeCube();
    RenderTexture* target = MakeCube();
    ClearFaces(*source, 0.5f);
    ASSERT_TRUE(CubemapGPUUtility::CopyCubemap(*source, *target));
    // Half scale gives 127.5 for a full channel, which may round either way, hence the tolerance
    // of 1.
    for (int level = 0; level < kLevels; ++level)
        for (int face = 0; face < 6; ++face)
            EXPECT_LE(Distance(Centre(*target, face, level), kFaceColours[face], 0.5f), 1) << face << " " << level;
    // A null source or a null scratch texture answers -1, where a convolution that ran answers 1.
    EXPECT_EQ(-1, CubemapGPUUtility::ConvolveCubemap(nullptr, target, true, 0x3F, 1, -1, true));
    EXPECT_EQ(-1, CubemapGPUUtility::ConvolveCubemap(source, nullptr, true, 0x3F, 1, -1, true));
}

// The kept materials are the utility's: released, they are destroyed, and the
// next use makes them again.
TEST_F(CubemapUtilityGLES, ReleasedMaterialsAreDestroyedAndMadeAgainOnNextUse)
{
    // Counts the material objects alive at the moment, so a leaked or missing one shows as a
    // changed number.
    const auto liveMaterials = [] {
        ObjectArray materials;
        Object::FindObjectsOfClass(Material::kClassID, materials, false);
        return materials.size();
    };
    RenderTexture* source = MakeCube();
    RenderTexture* target = MakeCube();
    // Materials kept from an earlier use would be counted in the baseline, and the copy would then
    // add none, so they are released first.
    CubemapGPUUtility::ReleaseMaterials();
    const size_t before = liveMaterials();
    // The first round shows that a copy makes one material and that the release destroys it; the
    // second shows that a copy works again after a release.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(CubemapGPUUtility::CopyCubemap(*source, *target)) << round;
        EXPECT_EQ(before + 1, liveMaterials()) << round;
        CubemapGPUUtility::ReleaseMaterials();
        EXPECT_EQ(before, liveMaterials()) << round;
    }
}

