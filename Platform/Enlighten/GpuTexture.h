#pragma once

#include <cstdint>

// What the kit asks of the engine for its output textures and worker
// threads. The order of the virtual functions is part of each interface.
namespace Enlighten
{
// Hands the kit the CPU pixels of one output texture.
// Thread safety: the kit writes through GetTextureData on its command and
// worker threads between Lock and Unlock; the engine holds the same lock
// while it reads the pixels, so a reader never sees a half-written texture.
class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() {}
    virtual void* GetTextureData() = 0;
    virtual int GetRowPitch() = 0;
    virtual int IsCompleted() = 0;
    virtual int IsReady() = 0;
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual bool IsFor(uint32_t value) = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() {}
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// Textures the kit would make for itself; the engine answers none but for
// the dynamic cube-map request.
class IGpuTextureAllocator
{
public:
    virtual ~IGpuTextureAllocator() {}
    virtual IGpuTexture* CreateGpuTexture(int width, int height, int format) = 0;
    virtual IGpuTexture* CreateGpuVolumeTexture(int width, int height, int depth, int format) = 0;
    virtual IGpuTexture* CreateDynamicCubeMap(int size) = 0;
    virtual IGpuTexture* CreateProbeTexture(int width, int height) = 0;
};

// A stop check a task may carry; the worker loop asks it between steps.
class IStopCheck
{
public:
    virtual ~IStopCheck() {}
    virtual bool ShouldStop() = 0;
};

// One worker's share of a solve: three pointer-sized words.
struct ThreadGroupTask
{
    void* worker;
    IStopCheck* stopCheck;
    void* argument;
};
static_assert(sizeof(ThreadGroupTask) == 3 * sizeof(void*), "a task record is three words");

// Runs part of a task; non-zero while work remains.
int RunWorkerStep(void* worker, void* argument);

// The engine's worker threads. Execute gets GetNumThreads() consecutive
// tasks, one per worker, and returns when every worker finished its own.
class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() {}
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int GetNumThreads() = 0;
    virtual void Execute(const ThreadGroupTask* tasks) = 0;
};
}  // namespace Enlighten
