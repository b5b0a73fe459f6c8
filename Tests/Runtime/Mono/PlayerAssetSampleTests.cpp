// The asset samples of Data/ as the player loads them: a scene built by the
// test build of the player-data builder from the real Data/ folder names the
// texture and the mesh sample from a script component's fields (and the mesh
// from a mesh filter), and the engine starts on it in this process on the
// OpenGL ES device over Mesa's headless surface. The bitmap font of
// Data/Fonts, rendered while the data is built, loads from the resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/gles/TextureUploadGLES.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ScriptingEngineObject.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Runtime/Mono/AssetSampleProbe.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tools/BitmapFontMaker/BitmapFontMaker.h"

namespace
{
class AssetSamplePlayerEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + s_Data.Path() +
            "' --graphics-apis 11,8 --data '" + KEMRA_DATA_FOLDER + "' --scene '" + KEMRA_ASSET_SAMPLE_SCENE + "'");
        ASSERT_EQ(0, built.exitCode) << built.output;
        // Not in batch mode: the player makes its OpenGL ES device.
        const char* argv[] = {"test_mono_assetsamples"};
        KemraSetupCommandLine(1, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
    }
    void TearDown() override { KemraCleanupEngine(); }

    static TemporaryFolder s_Data;
};
TemporaryFolder AssetSamplePlayerEnvironment::s_Data;
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new AssetSamplePlayerEnvironment());

template<class T>
std::vector<T*> LoadedObjectsOf()
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(T::kClassID, ids, true);
    std::vector<T*> objects;
    for (int id : ids)
        objects.push_back(static_cast<T*>(Object::IDToPointer(id)));
    return objects;
}

// The native object a field of the probe's script instance refers to.
Object* FieldTarget(KemraEngine::Object* kemratests::AssetSampleProbe::*field)
{
    for (MonoBehaviour* behaviour : LoadedObjectsOf<MonoBehaviour>())
    {
        auto* probe = reinterpret_cast<kemratests::AssetSampleProbe*>(behaviour->GetInstance());
        if (probe == nullptr || probe->*field == nullptr)
            continue;
        return Object::IDToPointer(static_cast<ScriptingEngineObject*>(probe->*field)->instanceID);
    }
    return nullptr;
}

uint32_t PixelRGBA(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const size_t at = (size_t(y) * width + x) * 4;
    return uint32_t(pixels[at]) << 24 | uint32_t(pixels[at + 1]) << 16 | uint32_t(pixels[at + 2]) << 8 | pixels[at + 3];
}
}

TEST(PlayerAssetSampleTests, EachSampleLoadsOnceAsTheClassItsFieldNames)
{
    struct Case
    {
        KemraEngine::Object* kemratests::AssetSampleProbe::*field;
        int classID;
        const char* name;
    };
    const Case cases[] = {
        {&kemratests::AssetSampleProbe::texture, Texture2D::kClassID, "checker"},
        {&kemratests::AssetSampleProbe::mesh, Mesh::kClassID, "Triangle"},
    };
    for (const Case& c : cases)
    {
        Object* loaded = FieldTarget(c.field);
        ASSERT_NE(nullptr, loaded) << c.name;
        EXPECT_EQ(c.classID, loaded->GetClassID()) << c.name;
        EXPECT_STREQ(c.name, loaded->GetName()) << c.name;
        // Once: the engine's own generated textures are there too, under their own names.
        InstanceIDArray ids;
        Object::FindInstanceIDsOfClass(c.classID, ids, true);
        size_t named = 0;
        for (int32_t id : ids)
            named += std::strcmp(Object::IDToPointer(id)->GetName(), c.name) == 0 ? 1 : 0;
        EXPECT_EQ(1u, named) << c.name;
    }
}

TEST(PlayerAssetSampleTests, TheCheckerIsAFourByFourTextureWhosePixelsAreOnTheDevice)
{
    ASSERT_EQ(kGfxRendererOpenGLES3x, GetGfxDevice().GetRenderer());
    auto* texture = dynamic_cast<Texture2D*>(FieldTarget(&kemratests::AssetSampleProbe::texture));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(4, texture->GetDataWidth());
    EXPECT_EQ(4, texture->GetDataHeight());
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    EXPECT_FALSE(texture->IsReadable());
    // Not readable: uploaded on load, and the pixels kept only on the device.
    EXPECT_TRUE(texture->IsTextureUploaded());
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    const std::vector<uint8_t> pixels = ReadGLTextureLevel(texture->GetTextureID(), 0, 4, 4);
    // Bottom row first, as the importer stores the image.
    EXPECT_EQ(0x0040ff80u, PixelRGBA(pixels, 4, 0, 0));
    EXPECT_EQ(0xffc800ffu, PixelRGBA(pixels, 4, 1, 0));
}

TEST(PlayerAssetSampleTests, TheTriangleIsAMeshOfThreeVerticesOneSubMeshAndItsBounds)
{
    auto* mesh = dynamic_cast<Mesh*>(FieldTarget(&kemratests::AssetSampleProbe::mesh));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(3u, mesh->GetVertexCount());
    ASSERT_EQ(1, mesh->GetSubMeshCount());
    EXPECT_EQ(3u, mesh->GetSubMeshFull(0).indexCount);
    EXPECT_EQ(3u, mesh->GetSubMeshFull(0).vertexCount);
    const AABB expected(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(expected, mesh->GetLocalAABB());
    EXPECT_EQ(expected, mesh->GetSubMeshFull(0).localAABB);
    // One mesh filter's native field names the same loaded mesh; the others
    // belong to the prefabs of the content folder's resources.
    const std::vector<MeshFilter*> filters = LoadedObjectsOf<MeshFilter>();
    const size_t naming = std::count_if(filters.begin(), filters.end(),
        [mesh](MeshFilter* filter) { return static_cast<Mesh*>(filter->m_Mesh) == mesh; });
    EXPECT_EQ(1u, naming);
}

// The font's page and glyph table share one resource path and load apart by class.
TEST(PlayerAssetSampleTests, TheFontPageAndItsGlyphTableLoadByOnePathFromTheResources)
{
    covane::String* path = covane::StringNew("DejaVuSans");
    KemraEngine::Object* page = KemraEngine::Resources::Load(path, KemraEngine::TypeOf<KemraEngine::Texture2D>());
    KemraEngine::Object* table = KemraEngine::Resources::Load(path, KemraEngine::TypeOf<KemraEngine::TextAsset>());
    ASSERT_NE(nullptr, page);
    ASSERT_NE(nullptr, table);
    auto* texture = dynamic_cast<Texture2D*>(Object::IDToPointer(static_cast<ScriptingEngineObject*>(page)->instanceID));
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("DejaVuSans", texture->GetName());
    EXPECT_TRUE(texture->IsTextureUploaded());
    const std::string text = covane::StringToUTF8(static_cast<KemraEngine::TextAsset*>(table)->get_text());
    EXPECT_EQ(0u, text.find("{\"face\":\"DejaVu Sans\",\"pixelSize\":16,")) << text.substr(0, 80);
    EXPECT_NE(std::string::npos, text.find("\"texWidth\":" + std::to_string(texture->GetDataWidth()) + ","));
    EXPECT_NE(std::string::npos, text.find("\"texHeight\":" + std::to_string(texture->GetDataHeight()) + ","));
    EXPECT_NE(std::string::npos, text.find("\"page\":\"DejaVuSans.png\""));
    size_t glyphs = 0;
    for (size_t at = text.find("{\"index\":"); at != std::string::npos; at = text.find("{\"index\":", at + 1))
        ++glyphs;
    // The printable range and the extra characters its description lists
    // (the French and German letters, "è" among them).
    std::ifstream file(std::string(KEMRA_DATA_FOLDER) + "/Fonts/Resources/DejaVuSans.font.json", std::ios::binary);
    BitmapFontRequest request;
    std::string error;
    ASSERT_TRUE(ReadBitmapFontDescription(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), request, error))
        << error;
    EXPECT_GT(request.extraChars.size(), 0u);
    EXPECT_EQ(BitmapFontCharacters(request).size(), glyphs);
    EXPECT_NE(std::string::npos, text.find("{\"index\":232,"));
}
