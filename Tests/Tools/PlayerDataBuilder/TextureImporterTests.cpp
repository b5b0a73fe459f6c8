/*
 * Runs images and their JSON descriptions through the asset importers and checks the texture
 * objects that come out. Most tests look an importer up by path, hand it a source made of a path,
 * its bytes and a callback that reads other files, and then inspect the newest entry of m_Made.
 * The callback serves two ends: it supplies the settings file beside an image, and it supplies the
 * pictures that a cube map or volume description names. One test goes further and sends the
 * imported texture through serialization and a load on a recording device. Failing inputs are
 * checked by their error text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ImporterFixture.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"
#include "Tools/PlayerDataBuilder/TextureImporter.h"

namespace
{
class TextureImporterTests : public ImporterFixture
{
protected:
    // The program's environment starts the object model once for every suite.
    static std::string ReadSample()
    {
        // Binary mode keeps the stream from translating line endings, which would damage the PNG
        // bytes.
        std::ifstream file(FindSourceTreeFolder("Data/Textures") / "checker.png", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};
} // namespace

TEST_F(TextureImporterTests, TheSampleImportsAsAnUnreadableTextureThatUploadsOnLoad)
{
    // The importer is picked by path alone; the bytes are first seen by the import call.
    const AssetImporter* importer = FindAssetImporter("Textures/checker.png");
    ASSERT_NE(nullptr, importer);
    std::string error;
    ASSERT_TRUE(importer->import(Source("Textures/checker.png", ReadSample()), error)) << error;
    ASSERT_EQ(1u, m_Made.size());
    Texture2D* texture = static_cast<Texture2D*>(m_Made[0]);
    // The name is the path's last part without its extension, so "Textures/checker.png" gives
    // "checker".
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
    // Writing to a vector and reading into a fresh object takes the path of a stored asset, so the
    // checks below show what survives serialization and not what the importer left in memory.
    WriteObjectToVector(*texture, stored, 0);
    Texture2D* loaded = static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Listed before it is read, so that DeleteMade finds this texture together with the imported
    // one.
    m_Made.push_back(loaded);
    ReadObjectFromVector(*loaded, stored, 0);
    RecordingGfxDevice device;
    // The device has to be in place before AwakeFromLoad, because that call makes the upload which
    // the recorder counts.
    SetGfxDevice(&device);
    loaded->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(1u, device.textureUploads.size());
    EXPECT_EQ(4, device.textureUploads[0].width);
    EXPECT_EQ(kTexFormatARGB32, device.textureUploads[0].format);
    // The texture is not readable, so its pixel copy is gone once the upload is done, and the
    // pointer is null.
    EXPECT_EQ(nullptr, loaded->GetRawImageData());
    // The textures go first, while the device they uploaded to is still installed. The device is a
    // local of this test, so the global pointer must be cleared before the test returns or it
    // would dangle.
    DeleteMade();
    SetGfxDevice(nullptr);
}

TEST_F(TextureImporterTests, BytesThatAreNoImageFailTheImport)
{
    std::string error;
    // The .png path still finds an importer for these bytes; it is decoding that fails, and the
    // reason arrives in `error`.
    const AssetImporter* importer = FindAssetImporter("Textures/broken.png");
    ASSERT_NE(nullptr, importer);
    EXPECT_FALSE(importer->import(Source("Textures/broken.png", "not a png"), error));
    EXPECT_EQ("not a PNG or JPEG image this build can decode", error);
}

namespace
{
// Adds a source whose neighbouring settings file is a string chosen by the test, so a case needs
// no file of its own on disk.
class TextureSettingsTests : public TextureImporterTests
{
protected:
    // The kit atlas's page, with `settings` as the file beside it (none
    // when empty).
    AssetImportSource KitPage(const std::string& settings)
    {
        std::ifstream file(FindSourceTreeFolder("Data/UI/Atlases") / "Kit.png", std::ios::binary);
        AssetImportSource source = Source("UI/Atlases/Kit.png",
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
        // The lambda copies `settings` because it runs after KitPage has returned. It also writes
        // through `this`, so the source must not be used after the fixture is gone. An empty
        // string answers false, which stands for a missing file.
        source.readBeside = [settings, this](const std::string& path, std::string& bytes) {
            m_AskedFor = path;
            bytes = settings;
            return !settings.empty();
        };
        return source;
    }
    // The path last asked for through readBeside, kept so that a test can check how the importer
    // derives it.
    std::string m_AskedFor;
};
} // namespace

TEST_F(TextureSettingsTests, TheFileBesideTheImageSetsItsFilterAndWrap)
{
    std::ifstream beside(FindSourceTreeFolder("Data/UI/Atlases") / "Kit.png.texture.json", std::ios::binary);
    // The extra parentheses around the first iterator make this a variable; without them the line
    // would declare a function.
    const std::string committed((std::istreambuf_iterator<char>(beside)), std::istreambuf_iterator<char>());
    std::string error;
    ASSERT_TRUE(ImportImageTexture(KitPage(committed), error)) << error;
    // The settings path is the whole image path, extension included, with ".texture.json" added.
    EXPECT_EQ("UI/Atlases/Kit.png.texture.json", m_AskedFor);
    Texture2D* texture = static_cast<Texture2D*>(m_Made.back());
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(256, texture->GetDataHeight());
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    EXPECT_EQ(0, texture->GetSettings().m_FilterMode) << "point";
    EXPECT_EQ(1, texture->GetSettings().m_WrapMode) << "clamped";

    ASSERT_TRUE(ImportImageTexture(KitPage(""), error)) << error;
    // The second import appends another texture, so back() is now the one made without settings.
    Texture2D* plain = static_cast<Texture2D*>(m_Made.back());
    EXPECT_EQ(GLTextureSettings().m_FilterMode, plain->GetSettings().m_FilterMode) << "without the file: the defaults";
    EXPECT_EQ(GLTextureSettings().m_WrapMode, plain->GetSettings().m_WrapMode);
}

TEST_F(TextureSettingsTests, AnUnknownOrOutOfRangeSettingFailsTheImport)
{
    // The rows are a number for "mips", which another test gives as true, a wrap mode out of
    // range, a word where a number belongs, and an array in place of an object.
    for (const char* settings : {R"({"filter": 0, "mips": 1})", R"({"wrap": 7})", R"({"filter": "point"})", "[0, 1]"})
    {
        std::string error;
        EXPECT_FALSE(ImportImageTexture(KitPage(settings), error)) << settings;
        // The message must name the settings file and not just the image, so that the reader knows
        // which of the two to correct.
        EXPECT_NE(std::string::npos, error.find("Kit.png.texture.json")) << error;
    }
}

TEST_F(TextureSettingsTests, AJPEGImportsAsRGB24AndTheFileBesideItPicksFormatMipsAndReadability)
{
    std::ifstream file(FindSourceTreeFolder("Data/Textures") / "flat-orange.jpg", std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    struct Row
    {
        const char* settings;
        TextureFormat format;
        int mipCount;
        bool readable;
    };
    // Empty settings show the defaults: RGB24, one level, not readable. With mips the 16-pixel
    // side gives the levels 16, 8, 4, 2 and 1, hence 5. The formats are given as numbers, 4 for
    // RGBA32 and 1 for Alpha8.
    const Row rows[] = {{"", kTexFormatRGB24, 1, false},
        {R"({"format": 4, "mips": true, "readable": true})", kTexFormatRGBA32, 5, true},
        {R"({"format": 1})", kTexFormatAlpha8, 1, false}};
    for (const Row& row : rows)
    {
        AssetImportSource source = Source("Textures/flat-orange.jpg", jpeg);
        const std::string settings = row.settings;
        // The path is ignored here, so whatever the importer asks for gets this row's settings.
        source.readBeside = [settings](const std::string&, std::string& bytes) {
            bytes = settings;
            return !settings.empty();
        };
        std::string error;
        const AssetImporter* importer = FindAssetImporter("Textures/flat-orange.jpg");
        ASSERT_NE(nullptr, importer);
        ASSERT_TRUE(importer->import(source, error)) << row.settings << ": " << error;
        Texture2D* texture = static_cast<Texture2D*>(m_Made.back());
        EXPECT_STREQ("flat-orange", texture->GetName());
        EXPECT_EQ(16, texture->GetDataWidth());
        EXPECT_EQ(row.format, texture->GetTextureFormat()) << row.settings;
        EXPECT_EQ(row.mipCount, texture->GetMipCount()) << row.settings;
        EXPECT_EQ(row.readable, texture->IsReadable()) << row.settings;
        // This is the one row that is readable and has mips, so its pixels are still there to look
        // at.
        if (row.format == kTexFormatRGBA32)
        {
            // The last level, rebuilt from the flat picture, keeps its colour.
            const uint8_t* last = texture->GetRawImageData() + texture->GetRawImageDataSize() - 4;
            // The last level is one RGBA pixel, the final four bytes of the data. JPEG is lossy,
            // so the colour may be off by 4, while alpha is not in the file and must be exactly
            // 255.
            EXPECT_NEAR(230, last[0], 4);
            EXPECT_NEAR(120, last[1], 4);
            EXPECT_EQ(255, last[3]);
        }
    }
}

namespace
{
// Serves importers whose asset is a JSON description that lists other image files.
class CubeVolumeImportTests : public TextureImporterTests
{
protected:
    // A description of Data/ with every file it names read from the folder.
    AssetImportSource Sample(const std::string& path)
    {
        // Captures nothing, so the same lambda can read the description here and be copied into
        // the source for the images it names.
        auto readData = [](const std::string& relative, std::string& bytes) {
            std::ifstream file(FindSourceTreeFolder("Data") / relative, std::ios::binary);
            // A file that does not open answers false, which is how the importer learns that a
            // listed image is missing.
            if (!file)
                return false;
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            return true;
        };
        std::string description;
        readData(path, description);
        AssetImportSource made = Source(path, description);
        made.readBeside = readData;
        return made;
    }
};
} // namespace

TEST_F(CubeVolumeImportTests, TheSampleCubeHoldsItsSixFacesInOrder)
{
    const AssetImporter* importer = FindAssetImporter("Textures/Sky.cubemap.json");
    ASSERT_NE(nullptr, importer);
    std::string error;
    ASSERT_TRUE(importer->import(Sample("Textures/Sky.cubemap.json"), error)) << error;
    Cubemap* cube = static_cast<Cubemap*>(m_Made.back());
    EXPECT_STREQ("Sky", cube->GetName());
    EXPECT_EQ(4, cube->GetDataWidth());
    EXPECT_EQ(6, cube->GetImageCount());
    EXPECT_FALSE(cube->IsReadable());
    const uint8_t expected[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    // The byte distance from one face to the next, since the six images lie one after another.
    const size_t faceBytes = cube->GetSharedTextureData()->GetImageSize();
    // At four bytes a pixel, byte 20 starts pixel 5, which is (1, 1) on a face 4 wide. Three bytes
    // are compared, so alpha is left out.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(0, std::memcmp(expected[face], cube->GetRawImageData() + face * faceBytes + 20, 3)) << face;

    AssetImportSource five = Sample("Textures/Sky.cubemap.json");
    // Only the description changes, to a list of one face; readBeside still works, so the count is
    // what fails.
    five.bytes = R"({"faces": ["Textures/Cube/px.png"]})";
    EXPECT_FALSE(importer->import(five, error));
    EXPECT_EQ("a cube map lists six faces, +X to -Z", error);
}

TEST_F(CubeVolumeImportTests, TheSampleVolumeStacksItsSlices)
{
    const AssetImporter* importer = FindAssetImporter("Textures/Slices.texture3d.json");
    ASSERT_NE(nullptr, importer);
    std::string error;
    ASSERT_TRUE(importer->import(Sample("Textures/Slices.texture3d.json"), error)) << error;
    Texture3D* volume = static_cast<Texture3D*>(m_Made.back());
    EXPECT_STREQ("Slices", volume->GetName());
    EXPECT_EQ(4, volume->GetDepth());
    // Four slices of 64 bytes make 256, and 64 bytes are 4 by 4 pixels of four bytes.
    ASSERT_EQ(256u, volume->GetDataSize());
    // Byte 130 is the blue channel of slice 2's first pixel and byte 128 its red one.
    EXPECT_EQ(255, volume->GetImageData()[2 * 64 + 2]);  // slice 2 is blue
    EXPECT_EQ(0, volume->GetImageData()[2 * 64]);

    AssetImportSource broken = Sample("Textures/Slices.texture3d.json");
    // The error has to name the listed image that could not be read, here the third.
    broken.bytes = R"({"slices": ["Textures/Cube/px.png", "Textures/checker.png", "Textures/missing.png"]})";
    EXPECT_FALSE(importer->import(broken, error));
    EXPECT_NE(std::string::npos, error.find("Textures/missing.png")) << error;
}
