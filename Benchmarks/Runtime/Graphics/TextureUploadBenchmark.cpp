#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/HeadlessGLESHooks.h"

// A 2D texture's whole upload (preparation, every mip level through the
// OpenGL ES device, sampler state) beside glTexImage2D of the same levels in
// the same context. Both wait for the driver at the end of each round.

namespace
{
constexpr int kSize = 1024;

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
        // The player's job workers: the upload manager hands its idle ring to
        // one to free, as it does in a running player.
        CreateJobSystem();
        SetConsolePrintHook(Quiet);
        GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        SetConsolePrintHook(nullptr);
        SetGfxDevice(device);
        return device;
    }();
    return *s_Device;
}

void FillPixels(uint8_t* pixels, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        pixels[i] = uint8_t(i * 7 + (i >> 12));
}

void BM_UploadRGBA32(benchmark::State& state)
{
    GfxDeviceGLES& device = Device();
    Texture2D* texture = new Texture2D(kMemTexture);
    texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1);
    FillPixels(texture->GetRawImageData(), texture->GetRawImageDataSize());
    // The driver's storage of every level allocated and first written before
    // the timing. Runs are short (a few rounds, some of one), and a first
    // round that faults in fresh storage weighs on each run more or less by
    // how much freed heap the process happens to hold.
    texture->UploadTexture(false);
    device.GetLayer().m_Api.glFinish();
    for (auto _ : state)
    {
        texture->UploadTexture(false);
        device.GetLayer().m_Api.glFinish();
    }
    texture->MainThreadCleanup();
    delete texture;
}
BENCHMARK(BM_UploadRGBA32)->Unit(benchmark::kMillisecond);

void BM_UploadRGBA32ReferenceTexImage(benchmark::State& state)
{
    const GLEntryPointsGLES& api = Device().GetLayer().m_Api;
    const int levels = CalculateMipMapCount3D(kSize, kSize, 1);
    std::vector<uint8_t> pixels(size_t(CalculateMipMapBytes(kSize, kSize, kTexFormatRGBA32, levels)));
    FillPixels(pixels.data(), pixels.size());
    GLuint name = 0;
    api.glGenTextures(1, &name);
    api.glBindTexture(GL_TEXTURE_2D, name);
    const auto uploadLevels = [&] {
        size_t offset = 0;
        for (int level = 0; level < levels; ++level)
        {
            const int size = std::max(kSize >> level, 1);
            api.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                pixels.data() + offset);
            offset += size_t(size) * size * 4;
        }
        api.glFinish();
    };
    // The levels' storage exists before the timing, as the case's does.
    uploadLevels();
    for (auto _ : state)
        uploadLevels();
    api.glBindTexture(GL_TEXTURE_2D, 0);
    api.glDeleteTextures(1, &name);
}
BENCHMARK(BM_UploadRGBA32ReferenceTexImage)->Unit(benchmark::kMillisecond);

// The upload slice's own cost: 64 commands whose pixels were already read
// (ready) go to the device through ProcessUploads, beside 64 direct device
// uploads of the same pixels with the same sampler state. Both wait for the driver at the end of each
// round; the reads are outside the timing.
constexpr int kSliceSize = 256;
constexpr int kSliceCount = 64;
constexpr size_t kSliceImageBytes = size_t(kSliceSize) * kSliceSize * 4;
// Room for every command at once: nothing waits for the ring.
constexpr int kSliceRingMB = 32;

std::vector<uint8_t> SlicePixels()
{
    std::vector<uint8_t> pixels(kSliceImageBytes * kSliceCount);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + (i >> 12));
    return pixels;
}

// The pixels of all 64 textures, one after the other, in a file of their
// own; removed when the program ends (16 MiB a run would pile up in /tmp).
struct PixelFileOnDisk
{
    std::string path = "/tmp/kemra_upload_slice_" + std::to_string(getpid()) + ".resS";
    PixelFileOnDisk()
    {
        const std::vector<uint8_t> pixels = SlicePixels();
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out != nullptr)
        {
            std::fwrite(pixels.data(), 1, pixels.size(), out);
            std::fclose(out);
        }
    }
    ~PixelFileOnDisk() { std::remove(path.c_str()); }
};

const std::string& PixelFile()
{
    static const PixelFileOnDisk s_File;
    return s_File.path;
}

std::vector<TextureID> MakeTextureIDs(GfxDeviceGLES& device)
{
    std::vector<TextureID> textures;
    for (int i = 0; i < kSliceCount; ++i)
        textures.push_back(device.CreateTextureID());
    return textures;
}

std::vector<uint64_t> QueueCommands(AsyncUploadManager& manager, const std::vector<TextureID>& textures)
{
    std::vector<uint64_t> fences;
    for (int i = 0; i < kSliceCount; ++i)
    {
        AsyncUploadCommand* command = manager.GetCommand();
        command->textureID = textures[size_t(i)];
        command->imageSize = kSliceImageBytes;
        command->imageCount = 1;
        command->width = kSliceSize;
        command->height = kSliceSize;
        command->uploadFlags = 3;
        command->format = kTexFormatRGBA32;
        AsyncUploadSettings settings = {};
        settings.mipCount = 1;
        settings.dimension = 2;
        settings.filterMode = 1;
        command->packedSettings = settings.Pack();
        command->fileOffset = uint64_t(i) * kSliceImageBytes;
        command->path = PixelFile().c_str();
        fences.push_back(manager.QueueCommand(*command));
    }
    return fences;
}

// Slices of 0 ms issue the reads and leave every read command ready.
void WaitUntilReady(AsyncUploadManager& manager, GfxDeviceGLES& device)
{
    while (manager.GetIssuedCount() < kSliceCount || manager.GetBusyReadSlotCount() > 0)
    {
        manager.ProcessUploads(device, 0, kSliceRingMB);
        std::this_thread::yield();
    }
}

// A slice long enough for all 64; the same call frees the ring once they are done.
void UploadReadySlice(AsyncUploadManager& manager, GfxDeviceGLES& device)
{
    manager.ProcessUploads(device, 60000, kSliceRingMB);
    device.GetLayer().m_Api.glFinish();
}

void BM_UploadSlice(benchmark::State& state)
{
    GfxDeviceGLES& device = Device();
    AsyncUploadManager manager;
    const std::vector<TextureID> textures = MakeTextureIDs(device);
    // The textures' storage allocated and first written before the timing
    // (BM_UploadRGBA32 says why).
    QueueCommands(manager, textures);
    WaitUntilReady(manager, device);
    UploadReadySlice(manager, device);
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<uint64_t> fences = QueueCommands(manager, textures);
        WaitUntilReady(manager, device);
        state.ResumeTiming();
        UploadReadySlice(manager, device);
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
    const std::vector<uint8_t> pixels = SlicePixels();
    const std::vector<TextureID> textures = MakeTextureIDs(device);
    const auto uploadAll = [&] {
        // Each upload with the sampler state its command carries, as the slice applies it.
        for (int i = 0; i < kSliceCount; ++i)
        {
            device.UploadTexture2D(textures[size_t(i)], 2, pixels.data() + size_t(i) * kSliceImageBytes, kSliceImageBytes, kSliceSize,
                kSliceSize, kTexFormatRGBA32, 1, 3, 0, 0);
            device.SetTextureParams(textures[size_t(i)], 2, 1, 0, 0, 0.0f, false, 0, 2);
        }
        device.GetLayer().m_Api.glFinish();
    };
    // The textures' storage exists before the timing, as the case's does.
    uploadAll();
    for (auto _ : state)
        uploadAll();
    for (TextureID texture : textures)
        device.DeleteTexture(texture);
}
BENCHMARK(BM_UploadSliceReferenceDirectUploads)->Unit(benchmark::kMillisecond);
}
