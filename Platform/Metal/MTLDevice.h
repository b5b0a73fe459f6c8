#pragma once

#include <atomic>
#include <string>

class MTLCommandQueue;
class MTLTexture;
struct MTLTextureDescriptor;

// The Metal device of the recording layer: it keeps what it is told and
// draws nothing. This host stands one device in for the system default; the
// framework that exports MTLCreateSystemDefaultDevice is put in place by
// MTLInstallSystemFramework, and $KEMRA_METAL=0 makes it answer no device
// (hardware without Metal).
// Thread safety: Retain and Release from any thread.
class MTLDevice
{
public:
    const std::string& GetName() const { return m_Name; }
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // A new queue with one reference, owned by the caller; counted.
    MTLCommandQueue* NewCommandQueue();
    // A new texture with one reference (null for an empty size).
    MTLTexture* NewTexture(const MTLTextureDescriptor& descriptor);
    int GetCommandQueueCount() const { return m_CommandQueues; }

    static int GetLiveCount();

private:
    friend MTLDevice* MTLCreateSystemDefaultDeviceObject();
    explicit MTLDevice(std::string name);
    ~MTLDevice();
    std::string m_Name;
    std::atomic<int> m_References{1};
    int m_CommandQueues = 0;
};

extern const char* const kMetalFrameworkPath;

MTLDevice* MTLCreateSystemDefaultDeviceObject();
// Registers the framework bundle kMetalFrameworkPath with its one symbol,
// "MTLCreateSystemDefaultDevice" (a function taking nothing and answering a
// retained MTLDevice* or null). Calling it again changes nothing.
void MTLInstallSystemFramework();

extern "C" void* MTLCreateSystemDefaultDevice(void);
