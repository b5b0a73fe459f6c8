#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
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
    for (auto _ : state)
    {
        size_t offset = 0;
        for (int level = 0; level < levels; ++level)
        {
            const int size = std::max(kSize >> level, 1);
            api.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                pixels.data() + offset);
            offset += size_t(size) * size * 4;
        }
        api.glFinish();
    }
    api.glBindTexture(GL_TEXTURE_2D, 0);
    api.glDeleteTextures(1, &name);
}
BENCHMARK(BM_UploadRGBA32ReferenceTexImage)->Unit(benchmark::kMillisecond);
}
