// Streamed textures loaded through the preload manager onto the OpenGL ES
// device on Mesa: the pixels come from their resource file through the read
// thread and the upload manager (converted by a job on the workers where the
// device lacks the format), and the GL texture reads back level by level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/LoadOperationGraphicsHooks.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Serialize/LoadOperation.h"
#include "Runtime/Serialize/LoadOperationHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Sets up the whole loading path for each test: the device, a temporary directory for the files,
// the read and persistent managers, the graphics hooks and the job system.
class Texture2DStreamedGLESTests : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override
    {
        StartDevice(3);
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char pattern[] = "/tmp/kemra_streamed_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
        CreateAsyncReadManager();
        CreatePersistentManager();
        InstallLoadOperationGraphicsHooks();
        // Conversions run on workers, as in the player.
        CreateJobSystem(2);
    }
    void TearDown() override
    {
        // The texture goes first, while the device and the managers are still there. The preload
        // manager and the workers stop before the persistent manager is cleaned up, and only then
        // is the directory with the files removed.
        if (Texture2D* texture = PPtr<Texture2D>::FromInstanceID(m_TextureID).Dereference())
            DeleteObject(texture);
        DestroyPreloadManager();
        DestroyJobSystem();
        SetLoadOperationHooks(nullptr);
        CleanupPersistentManager();
        DeleteFileOrDirectory(m_Dir.c_str());
        GLESDeviceFixture::TearDown();
    }

    // Writes a texture whose `pixels` lie in a resource file beside its
    // serialized file `name`.assets, then loads it through the preload manager.
    Texture2D* LoadStreamed(const std::string& name, int size, TextureFormat format, int mipCount,
        const std::vector<uint8_t>& pixels)
    {
        const std::string resource = m_Dir + "/" + name + ".resource";
        const std::string file = name + ".assets";
        // Points into `file`, which has to outlive all uses of it in this function.
        const char* kFile = file.c_str();
        FILE* out = std::fopen(resource.c_str(), "wb");
        EXPECT_NE(nullptr, out);
        if (out == nullptr)
            return nullptr;
        std::fwrite(pixels.data(), 1, pixels.size(), out);
        std::fclose(out);

        Texture2D* texture = static_cast<Texture2D*>(CreateObjectForFile(kFile, Texture2D::kClassID, 1));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(size, size, format, Texture2D::kMipmapMask, 1, mipCount));
        // The description made by InitTexture must ask for exactly as many bytes as the resource
        // file holds, since this count is also stored as the streamed size.
        EXPECT_EQ(pixels.size(), texture->GetRawImageDataSize());
        texture->SetIsReadable(false);
        texture->SetStreamedPixels(resource.c_str(), 0, uint32_t(pixels.size()));
        texture->SetName("Streamed");
        m_TextureID = texture->GetInstanceID();
        PathNamePersistentManager& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
        const std::string path = m_Dir + "/" + kFile;
        // Maps the short name to the real path, so the manager can go on using the name while the
        // file lies in the temporary directory.
        manager.SetPathRemap(kFile, path.c_str());
        SerializedFileWriterOptions options;
        options.typeTrees = true;
        EXPECT_TRUE(WriteSerializedFile(kFile, {{texture, 1}}, options, path.c_str(), {}));
        // The object in memory has to go before the load. Otherwise the ID would still lead to it,
        // and nothing would show that the file had been read.
        Object::LockRegistry();
        Object::DestroyAndFree(texture);
        Object::UnlockRegistry();

        LoadOperation* operation = new LoadOperation();
        // The same name and file ID as at creation, so the operation loads the object under the ID
        // that m_TextureID holds and the last line looks up.
        operation->GetInstanceIDs().push_back(manager.GetInstanceIDFromPathAndFileID(kFile, 1));
        GetPreloadManager().AddToQueue(operation);
        // Blocks until the load has finished; before that the lookup below could miss the texture
        // or find it incomplete.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        operation->Release();
        return PPtr<Texture2D>::FromInstanceID(m_TextureID).Dereference();
    }

    TestWatchdog m_Watchdog{120.0, "the streamed texture load"};
    std::string m_Dir;
    int32_t m_TextureID = 0;
};

// Because 7 is odd, the values pass through all 256 bytes before they repeat: byte 256 is 3 again,
// like byte 0.
std::vector<uint8_t> Pattern(size_t bytes)
{
    std::vector<uint8_t> pixels(bytes);
    for (size_t i = 0; i < bytes; ++i)
        pixels[i] = uint8_t(i * 7 + 3);
    return pixels;
}

// What the device must sample of one stored level: the bytes themselves, or
// for a format the device lacks its software decode (zeros where there is no
// decoder, as the device's own decode leaves them).
std::vector<uint8_t> ExpectedLevel(const uint8_t* level, int size, TextureFormat format)
{
    // Four bytes a texel, the size of the readback and of RGBA32, the one uncompressed format used
    // here.
    const size_t bytes = size_t(size) * size * 4;
    if (!IsCompressedTextureFormat(format))
        return std::vector<uint8_t>(level, level + bytes);
    // Blocks are four texels wide, so the decode target is rounded up: sizes 1 and 2 decode into 4
    // x 4, while 8 stays 8.
    const int decodedSize = (size + 3) / 4 * 4;
    std::vector<uint8_t> decoded(size_t(decodedSize) * decodedSize * 4, 0);
    if (!DecompressNativeTextureFormat(format, size, size, level, decodedSize, decodedSize, decoded.data(),
            size_t(CalculateImageSize(size, size, format))))
        return std::vector<uint8_t>(bytes, 0);
    std::vector<uint8_t> expected;
    // Keeps the first `size` texels of the first `size` rows. For size 2 that is 8 bytes from
    // offset 0 and 8 from offset 16; the rest of the block is dropped.
    for (int row = 0; row < size; ++row)
        expected.insert(expected.end(), decoded.begin() + size_t(row) * decodedSize * 4,
            decoded.begin() + size_t(row) * decodedSize * 4 + size_t(size) * 4);
    return expected;
}
} // namespace

TEST_F(Texture2DStreamedGLESTests, StreamedTexturesReadBackLevelByLevel)
{
    struct Case
    {
        const char* what;
        int size;
        TextureFormat format;
        int mipCount;
        bool formatSupported;
    };
    // The mip counts are full chains down to 1 x 1: seven levels from 64, six from 32 and four
    // from 8.
    const Case cases[] = {
        {"64 x 64 RGBA32, as stored", 64, kTexFormatRGBA32, 7, true},
        {"six-level DXT5 the device lacks, converted by the job", 32, kTexFormatDXT5, 6, false},
        {"ETC2 the device lacks, decoded by the job", 8, kTexFormatETC2_RGB, 4, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // Set before the load, because this decides whether the pixels go up as stored or are
        // converted first.
        GetGraphicsCaps().supportsTextureFormat[c.format] = c.formatSupported;
        const std::vector<uint8_t> pixels = Pattern(size_t(CalculateMipMapBytes(c.size, c.size, c.format, c.mipCount)));
        Texture2D* texture = LoadStreamed("streamed" + std::to_string(index++), c.size, c.format, c.mipCount, pixels);
        ASSERT_NE(nullptr, texture) << c.what;
        // The upload runs apart from the load operation, so the fence has to be behind us before
        // the GL levels can be compared.
        EXPECT_TRUE(GetAsyncUploadManager().IsFencePassed(texture->GetAsyncUploadFence())) << c.what;
        // Streamed textures keep no pixels.
        EXPECT_EQ(nullptr, texture->GetRawImageData()) << c.what;
        size_t offset = 0;
        for (int level = 0; level < c.mipCount; ++level)
        {
            // Small levels of a block format still take a whole block. The 8 x 8 ETC2 chain has
            // 32, 8, 8 and 8 bytes, so offset goes 0, 32, 40, 48.
            const int size = std::max(1, c.size >> level);
            EXPECT_EQ(ExpectedLevel(pixels.data() + offset, size, c.format),
                ReadGLTextureLevel(texture->GetTextureID(), level, size, size))
                << c.what << ", level " << level;
            offset += size_t(CalculateImageSize(size, size, c.format));
        }
        // Deleted before the next case, and the ID is reset so that TearDown does not look for it.
        // If an assert ends the test earlier, the ID still stands and TearDown does the deleting.
        DeleteObject(texture);
        m_TextureID = 0;
    }
}
