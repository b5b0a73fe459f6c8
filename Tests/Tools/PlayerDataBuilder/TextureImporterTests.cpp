#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/SourceTree.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
class TextureImporterTests : public testing::Test
{
protected:
    // The program's environment starts the object model once for every suite.
    void TearDown() override
    {
        for (Object* object : m_Made)
            DeleteObject(object);
    }

    AssetImportSource Source(const std::string& path, const std::string& bytes)
    {
        AssetImportSource source;
        source.path = path;
        source.bytes = bytes;
        source.create = [this](int classID) {
            Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
            m_Made.push_back(object);
            return object;
        };
        return source;
    }

    static std::string ReadSample()
    {
        std::ifstream file(FindSourceTreeFolder("Data/Textures") / "checker.png", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(TextureImporterTests, TheSampleImportsAsAnUnreadableTextureThatUploadsOnLoad)
{
    const AssetImporter* importer = FindAssetImporter("Textures/checker.png");
    ASSERT_NE(nullptr, importer);
    std::string error;
    ASSERT_TRUE(importer->import(Source("Textures/checker.png", ReadSample()), error)) << error;
    ASSERT_EQ(1u, m_Made.size());
    Texture2D* texture = static_cast<Texture2D*>(m_Made[0]);
    EXPECT_STREQ("checker", texture->GetName());
    EXPECT_EQ(4, texture->GetDataWidth());
    EXPECT_EQ(4, texture->GetDataHeight());
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    EXPECT_FALSE(texture->IsReadable());
    // Bottom row first: (0, 0) of the stored image is the PNG's bottom-left pixel.
    EXPECT_EQ(0x0040ff80u, texture->GetPixelRGBA(0, 0));
    EXPECT_EQ(0xffc800ffu, texture->GetPixelRGBA(1, 0));

    // What the player reads back uploads once and lets go of its pixels.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteObjectToVector(*texture, stored, 0);
    Texture2D* loaded = static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(loaded);
    ReadObjectFromVector(*loaded, stored, 0);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    loaded->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(1u, device.textureUploads.size());
    EXPECT_EQ(4, device.textureUploads[0].width);
    EXPECT_EQ(kTexFormatARGB32, device.textureUploads[0].format);
    EXPECT_EQ(nullptr, loaded->GetRawImageData());
    for (Object* object : m_Made)
        DeleteObject(object);
    m_Made.clear();
    SetGfxDevice(nullptr);
}

TEST_F(TextureImporterTests, BytesThatAreNoImageFailTheImport)
{
    std::string error;
    const AssetImporter* importer = FindAssetImporter("Textures/broken.png");
    ASSERT_NE(nullptr, importer);
    EXPECT_FALSE(importer->import(Source("Textures/broken.png", "not a png"), error));
    EXPECT_EQ("not a PNG image this build can decode", error);
}
