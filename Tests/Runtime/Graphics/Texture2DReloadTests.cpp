// An unreadable texture of a file written by the serialized-file writer: it
// uploads on load, keeps no pixels, and a later device upload re-reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Puts a recording device in place for the length of each test, so uploads end up in m_Device,
// where their bytes and sampler settings can be compared.
class Texture2DReloadTests : public PersistentManagerFixture
{
protected:
    void SetUp() override
    {
        PersistentManagerFixture::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Looked up by ID because the texture alive at this point is the loaded one, not the
        // object the test created. It goes while the device is still set; the device is then unset
        // before m_Device is destroyed with the fixture.
        if (Texture2D* texture = PPtr<Texture2D>::FromInstanceID(m_TextureID).Dereference())
            DeleteObject(texture);
        SetGfxDevice(nullptr);
        PersistentManagerFixture::TearDown();
    }

    RecordingGfxDevice m_Device;
    int32_t m_TextureID = 0;
};
} // namespace

TEST_F(Texture2DReloadTests, AnUnreadableTextureIsReReadFromItsFile)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectForFile("textures.assets", Texture2D::kClassID, 1));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    std::vector<uint8_t> pixels(texture->GetRawImageDataSize());
    // Fills the image and the copy together; the texture itself does not outlast the write.
    for (size_t i = 0; i < pixels.size(); ++i)
        texture->GetRawImageData()[i] = pixels[i] = uint8_t(i * 3);
    texture->SetIsReadable(false);
    texture->SetName("Stone");
    m_TextureID = texture->GetInstanceID();
    ASSERT_TRUE(WriteAndForget("textures.assets", {{texture, 1}}));

    // The written object is gone, so dereferencing its ID loads the texture from the file, upload
    // included.
    Texture2D* loaded = PPtr<Texture2D>::FromInstanceID(m_TextureID).Dereference();
    ASSERT_NE(nullptr, loaded);
    ASSERT_TRUE(loaded->IsPersistent());
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    EXPECT_EQ(pixels, m_Device.textureUploads[0].bytes);
    EXPECT_EQ(nullptr, loaded->GetRawImageData());

    // Changed in memory after the file was written, so a re-read that took over the stored
    // settings would lose it.
    loaded->GetSettings().m_FilterMode = 0;
    loaded->UploadToGfxDevice();
    ASSERT_EQ(2u, m_Device.textureUploads.size());
    EXPECT_EQ(pixels, m_Device.textureUploads[1].bytes);
    EXPECT_EQ(nullptr, loaded->GetRawImageData());
    // The settings of the live texture survive the re-read.
    EXPECT_EQ(0, loaded->GetSettings().m_FilterMode);
    EXPECT_EQ(0, m_Device.textureParams.back().filter);
}

TEST_F(Texture2DReloadTests, AFileWithADamagedWidthLoadsATextureWithoutData)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectForFile("damaged.assets", Texture2D::kClassID, 1));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    // No name is set in this test, since a name would move the width away from byte 4 of the
    // object.
    m_TextureID = texture->GetInstanceID();
    // "m_Width" follows the empty name's length word.
    auto damage = [](SerializedFileLayout& layout) {
        const int32_t width = 16385;
        std::memcpy(layout.objectData[0].data() + 4, &width, 4);
    };
    ASSERT_TRUE(WriteAndForget("damaged.assets", {{texture, 1}}, TestOptions(), damage));
    // Starts just before the load, so only messages of the load are counted.
    LogCapture log;
    Texture2D* loaded = PPtr<Texture2D>::FromInstanceID(m_TextureID).Dereference();
    // The damage costs the texture its pixels and its size, but the object itself still loads.
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(1u, log.CountContaining("Texture has out of range width / height"));
    EXPECT_EQ(nullptr, loaded->GetSharedTextureData());
    EXPECT_EQ(0, loaded->GetDataWidth());
    EXPECT_TRUE(m_Device.textureUploads.empty());
}
