#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/HeadlessGLESHooks.h"

// The upload slice's own cost: 64 commands whose pixels were already read
// (ready) go to the OpenGL ES device through ProcessUploads, beside 64 direct
// device uploads of the same pixels in the same context. Both wait for the
// driver at the end of each round; the reads are outside the timing.

namespace
{
constexpr int kSize = 256;
constexpr int kCount = 64;
constexpr size_t kImageBytes = size_t(kSize) * kSize * 4;
// Room for every command at once: nothing waits for the ring.
constexpr int kRingMB = 32;

int Quiet(int, const char*, va_list)
{
    return 0;
}

GfxDeviceGLES& Device()
{
    static GfxDeviceGLES* s_Device = [] {
        HeadlessGLESHooks::Install(16, 16);
        SetSelectedRenderingAPI(3);
        CreateTextureMap();
        Texture::InitializeClass();
        CreateAsyncReadManager();
        SetConsolePrintHook(Quiet);
        GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        SetConsolePrintHook(nullptr);
        SetGfxDevice(device);
        return device;
    }();
    return *s_Device;
}

std::vector<uint8_t> Pixels()
{
    std::vector<uint8_t> pixels(kImageBytes * kCount);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + (i >> 12));
    return pixels;
}

// The pixels of all 64 textures, one after the other, in a file of their own.
const std::string& PixelFile()
{
    static const std::string s_Path = [] {
        const std::string path = "/tmp/kemra_upload_slice_" + std::to_string(getpid()) + ".resS";
        const std::vector<uint8_t> pixels = Pixels();
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out != nullptr)
        {
            std::fwrite(pixels.data(), 1, pixels.size(), out);
            std::fclose(out);
        }
        return path;
    }();
    return s_Path;
}

std::vector<TextureID> MakeTextureIDs(GfxDeviceGLES& device)
{
    std::vector<TextureID> textures;
    for (int i = 0; i < kCount; ++i)
        textures.push_back(device.CreateTextureID());
    return textures;
}

std::vector<uint64_t> QueueCommands(AsyncUploadManager& manager, const std::vector<TextureID>& textures)
{
    std::vector<uint64_t> fences;
    for (int i = 0; i < kCount; ++i)
    {
        AsyncUploadCommand* command = manager.GetCommand();
        command->textureID = textures[size_t(i)];
        command->imageSize = kImageBytes;
        command->imageCount = 1;
        command->width = kSize;
        command->height = kSize;
        command->uploadFlags = 3;
        command->format = kTexFormatRGBA32;
        AsyncUploadSettings settings = {};
        settings.mipCount = 1;
        settings.dimension = 2;
        settings.filterMode = 1;
        command->packedSettings = settings.Pack();
        command->fileOffset = uint64_t(i) * kImageBytes;
        command->path = PixelFile().c_str();
        fences.push_back(manager.QueueCommand(*command));
    }
    return fences;
}

// Slices of 0 ms issue the reads and leave every read command ready.
void WaitUntilReady(AsyncUploadManager& manager, GfxDeviceGLES& device)
{
    while (manager.GetIssuedCount() < kCount || manager.GetBusyReadSlotCount() > 0)
    {
        manager.ProcessUploads(device, 0, kRingMB);
        std::this_thread::yield();
    }
}

void BM_UploadSlice(benchmark::State& state)
{
    GfxDeviceGLES& device = Device();
    AsyncUploadManager manager;
    const std::vector<TextureID> textures = MakeTextureIDs(device);
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<uint64_t> fences = QueueCommands(manager, textures);
        WaitUntilReady(manager, device);
        state.ResumeTiming();
        // A slice long enough for all 64; the same call frees the ring once they are done.
        manager.ProcessUploads(device, 60000, kRingMB);
        device.GetLayer().m_Api.glFinish();
        for (uint64_t fence : fences)
        {
            if (!manager.IsFencePassed(fence))
            {
                state.SkipWithError("not every ready command was uploaded in the slice");
                break;
            }
        }
    }
    for (TextureID texture : textures)
        device.DeleteTexture(texture);
}
BENCHMARK(BM_UploadSlice)->Unit(benchmark::kMillisecond);

void BM_UploadSliceReferenceDirectUploads(benchmark::State& state)
{
    GfxDeviceGLES& device = Device();
    const std::vector<uint8_t> pixels = Pixels();
    const std::vector<TextureID> textures = MakeTextureIDs(device);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            device.UploadTexture2D(textures[size_t(i)], 2, pixels.data() + size_t(i) * kImageBytes, kImageBytes, kSize,
                kSize, kTexFormatRGBA32, 1, 3, 0, 0);
        device.GetLayer().m_Api.glFinish();
    }
    for (TextureID texture : textures)
        device.DeleteTexture(texture);
}
BENCHMARK(BM_UploadSliceReferenceDirectUploads)->Unit(benchmark::kMillisecond);
}
