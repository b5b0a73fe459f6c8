#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Enlighten/CpuSystem.h"
#include "Platform/Enlighten/GpuTexture.h"
#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Mutex.h"

class EnlightenRuntimeManager;
class Texture2D;
class Cubemap;

// GI texture types: 0 (sized as 3), 1 albedo, 2 emission, 3 irradiance
// (RGBM), 4 directionality, 7 lit input points.
enum GITextureType
{
    kGITextureOutput = 0,
    kGITextureAlbedo = 1,
    kGITextureEmission = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureInputLighting = 7,
};

// The shared output textures of one atlas: [0] irradiance of output type 0,
// [1] irradiance of type 1, [2] the directionality beside [1].
// Thread safety: the kit writes the texels of a record's textures on its
// threads under `lock` and then raises the dirty flags (release); the main
// thread takes a flag (acquire exchange) and uploads under the same lock.
// The reference count changes through atomic adds.
struct AtlasTextureRecord
{
    int32_t textures[3] = {0, 0, 0};
    std::atomic<uint8_t> dirty[3] = {};
    std::atomic<int> referenceCount{1};
    Mutex lock;
};

// 28 new textures: hide flags 61, RGBA32, zeroed and uploaded; point
// filtering for types 0, 1, 2 and 7. Null when the size is refused.
Texture2D* CreateGITexture(int width, int height, int type, const char* name);
Cubemap* CreateGICubemap(int size, bool mips);

// Hands the kit one texture's pixels (a rectangle of the atlas texture).
class KemraGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    KemraGPUTextureUpdater(uint32_t value, int rowPitch, void* pixels, int width, int height, int colorSpace,
        int outputType, AtlasTextureRecord* record);
    void Release() override;
    void* GetTextureData() override { return m_Pixels; }
    int GetRowPitch() override { return m_RowPitch; }
    int IsCompleted() override { return 0; }
    int IsReady() override { return 1; }
    void Lock() override;
    void Unlock() override;
    bool IsFor(uint32_t value) override { return value == m_Value; }

private:
    uint32_t m_Value;
    int m_RowPitch;
    int m_Width;
    int m_Height;
    void* m_Pixels;
    int m_ColorSpace;
    int m_Constant = 5;
    int m_OutputType;
    AtlasTextureRecord* m_Record;
};

class KemraGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit KemraGPUTexture(KemraGPUTextureUpdater* updater) : m_Updater(updater) {}
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    KemraGPUTextureUpdater* m_Updater;
};

// Answers no texture: dynamic cube maps are made (and logged on failure) but
// never handed to the solver.
class KemraGPUTextureAllocator : public Enlighten::IGpuTextureAllocator
{
public:
    Enlighten::IGpuTexture* CreateGpuTexture(int, int, int) override { return nullptr; }
    Enlighten::IGpuTexture* CreateGpuVolumeTexture(int, int, int, int) override { return nullptr; }
    Enlighten::IGpuTexture* CreateDynamicCubeMap(int size) override;
    Enlighten::IGpuTexture* CreateProbeTexture(int, int) override { return nullptr; }
};

// Every system of the solver: it writes into its rectangle of its atlas's
// shared textures, which the manager keeps by atlas hash.
class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(EnlightenRuntimeManager& manager, const Enlighten::RadiositySystemCore* core,
        const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityHeader* visibility);
    ~AtlasedSystem() override;
    Enlighten::IGpuTexture* CreateOutputTexture(int outputType, uint32_t value) override;
    void OnOutputWritten() override;

    AtlasTextureRecord* GetAtlasRecord() const { return m_AtlasRecord; }
    Hash128 GetInputSystemHash() const;

private:
    EnlightenRuntimeManager& m_Manager;
    AtlasTextureRecord* m_AtlasRecord = nullptr;
};
