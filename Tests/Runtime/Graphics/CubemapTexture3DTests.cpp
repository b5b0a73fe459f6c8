/*
 * Checks how cube and volume textures are set up, filled and uploaded, and how volumes are saved
 * and loaded. Tests get their textures from the fixture's makers, which remember them for
 * deletion, and then drive the textures' own methods. Refusals show in returned values, missing
 * data or the count of a log message, so the wording of those messages is part of what is tested.
 * The device's call list is emptied just before an upload is counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Deletes its textures in TearDown, so a test that leaves early through a failed ASSERT still
// cleans up.
class CubeAndVolumeTests : public TextureFixture
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
        m_Objects.clear();
        TextureFixture::TearDown();
    }
    Cubemap* MakeCube()
    {
        Cubemap* cube = Cubemap::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Objects.push_back(cube);
        return cube;
    }
    Texture3D* MakeVolume()
    {
        Texture3D* volume = Texture3D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Objects.push_back(volume);
        return volume;
    }
    size_t Calls(const char* name) const { return size_t(std::count(m_Device.calls.begin(), m_Device.calls.end(), name)); }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(CubeAndVolumeTests, CubeFacesArePowerOfTwoSquaresAndAlwaysSix)
{
    Cubemap* cube = MakeCube();
    {
        LogCapture log;
        // 64×32 has power-of-two sides, so squareness alone refuses it; 48×48 is square, so its
        // size does.
        EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32));
        EXPECT_EQ(1u, log.CountContaining("Cubemap faces must be square"));
        EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32));
        EXPECT_EQ(1u, log.CountContaining("Texture has non-power of two size"));
    }
    ASSERT_TRUE(cube->InitTexture(32, 32, kTexFormatRGBA32, 0, 1));
    EXPECT_EQ(6, cube->GetImageCount());
    EXPECT_EQ(size_t(32 * 32 * 4 * 6), cube->GetRawImageDataSize());
    EXPECT_EQ(4, cube->GetDimension());
}

TEST_F(CubeAndVolumeTests, ACubeUploadsSixFacesClampedAndRebuildsEachFacesMips)
{
    Cubemap* cube = MakeCube();
    ASSERT_TRUE(cube->InitTexture(32, 32, kTexFormatRGBA32, Texture2D::kMipmapMask));
    ASSERT_EQ(6, cube->GetMipCount());
    // With mips a face is 32² + 16² + 8² + 4² + 2² + 1 = 1365 pixels of 4 bytes, so the stride
    // from face to face is 5460.
    const size_t face = cube->GetSharedTextureData()->GetImageSize();
    // Fills level 0 alone, with 10 for face 0 up to 60 for face 5; the smaller levels must get
    // their values from RebuildMipMap.
    for (int f = 0; f < 6; ++f)
        std::memset(cube->GetRawImageData() + f * face, 10 * (f + 1), 32 * 32 * 4);
    cube->RebuildMipMap();
    // The last 4 bytes of a face are its 1×1 level. Averaging a constant gives it back, so another
    // value means mixed faces or a skipped level.
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(10 * (f + 1), cube->GetRawImageData()[f * face + face - 4]) << "face " << f << " last level";
    // Mode 0 goes in and 1 is read back after the upload: uploading changes the stored setting
    // itself.
    cube->SetWrapMode(0);
    m_Device.calls.clear();
    cube->UploadTexture(false);
    EXPECT_EQ(1u, Calls("UploadTextureCube"));
    EXPECT_EQ(1, cube->GetSettings().m_WrapMode);
    // Setting a mip at a face uses the face's images.
    cube->SetPixel(5, 0, 0, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(255, cube->GetRawImageData()[5 * face]);
}

TEST_F(CubeAndVolumeTests, ACubeWithoutSixImagesUploadsNothing)
{
    Cubemap* cube = MakeCube();
    // The 2D definition with one image: what a damaged file could leave.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    m_Device.calls.clear();
    LogCapture log;
    cube->UploadTexture(false);
    EXPECT_EQ(1u, log.CountContaining("GetGLWidth() != GetGLHeight() || GetImageCount() != 6"));
    EXPECT_EQ(0u, Calls("UploadTextureCube"));
}

TEST_F(CubeAndVolumeTests, VolumeInitialisationChecksInOrder)
{
    GetGraphicsCaps().has3DTextures = true;
    Texture3D* volume = MakeVolume();
    struct Row
    {
        int w, h, d;
        TextureFormat format;
        const char* message;
    };
    // Each row passes the checks before the one it trips: 4096 is a power of two but out of range,
    // and 2048 is in range on each side while the product, 2^33 texels, no longer fits in 32 bits.
    const Row rows[] = {{3, 4, 4, 1, "Texture3D has non-power of two size"},
        {4, 4, 4, 10, "Invalid texture format for Texture3D"},
        {4096, 1, 1, 5, "Texture3D has out of range width / height / depth"},
        {2048, 2048, 2048, 5, "Texture3D is too large"}};
    for (const Row& row : rows)
    {
        LogCapture log;
        EXPECT_FALSE(volume->InitTexture(row.w, row.h, row.d, row.format, false)) << row.message;
        EXPECT_EQ(1u, log.CountContaining(row.message));
    }
    ASSERT_TRUE(volume->InitTexture(4, 4, 16, kTexFormatAlpha8, false));
    EXPECT_EQ(256u, volume->GetDataSize());
    EXPECT_EQ(1, volume->CountMipmaps());
    // The loop also covers byte 256, one past the reported size, so the buffer must be longer than
    // GetDataSize says.
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(0xCD, volume->GetImageData()[i]) << i;
    // Bytes equal their index, so slice 0 ends in 15 and slice 1 would begin with 16.
    for (int i = 0; i < 256; ++i)
        volume->GetImageData()[i] = uint8_t(i);
    uint8_t slice[16];
    ImageReference image(4, 4, 4, kTexFormatAlpha8, slice);
    ASSERT_TRUE(volume->ExtractImage(&image, 0, false, 0));
    EXPECT_EQ(15, slice[15]);  // slice 0 of mip 0 only
    m_Device.calls.clear();
    EXPECT_TRUE(volume->UploadTexture(false));
    EXPECT_EQ(1u, Calls("UploadTexture3D"));
    GetGraphicsCaps().has3DTextures = false;
    EXPECT_FALSE(volume->UploadTexture(false));
}

TEST_F(CubeAndVolumeTests, AVolumeRoundTripsAndRefusesInconsistentFiles)
{
    Texture3D* volume = MakeVolume();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    // Levels of 4³, 2³ and 1 make 73 texels, 292 bytes. Steps of 3 repeat a value only after 256
    // bytes, so data shifted by a few bytes can't compare equal.
    for (uint32_t i = 0; i < volume->GetDataSize(); ++i)
        volume->GetImageData()[i] = uint8_t(i * 3);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteObjectToVector(*volume, stored, 0);
    Texture3D* loaded = MakeVolume();
    ReadObjectFromVector(*loaded, stored, 0);
    ASSERT_EQ(volume->GetDataSize(), loaded->GetDataSize());
    EXPECT_EQ(3, loaded->CountMipmaps());
    EXPECT_EQ(0, std::memcmp(volume->GetImageData(), loaded->GetImageData(), volume->GetDataSize()));

    // Each field damaged in turn: the stored form starts with the name, then
    // width, height, depth, format, mip count, data size.
    const size_t nameBytes = 4;  // empty name: its length only
    struct Damage
    {
        size_t offset;
        int32_t value;
    };
    // One field is wrong in each row. The mip count is 9 where a 4³ volume has 3, and the data
    // size is 100000 or 8 where 292 is right, so both too much and too little are refused.
    const Damage damages[] = {{nameBytes + 0, 3}, {nameBytes + 4, 4096}, {nameBytes + 8, 0}, {nameBytes + 12, 12},
        {nameBytes + 16, 9}, {nameBytes + 20, 100000}, {nameBytes + 20, 8}};
    for (const Damage& damage : damages)
    {
        dynamic_array<uint8_t> broken = stored;
        std::memcpy(broken.data() + damage.offset, &damage.value, 4);
        Texture3D* target = MakeVolume();
        LogCapture log;
        ReadObjectFromVector(*target, broken, 0);
        EXPECT_EQ(1u, log.CountContaining("has inconsistent image data and was not loaded.")) << damage.offset;
        // A refused read must leave no image data at all, not a half-loaded volume.
        EXPECT_EQ(nullptr, target->GetImageData()) << damage.offset;
        EXPECT_EQ(0u, target->GetDataSize());
    }
}
