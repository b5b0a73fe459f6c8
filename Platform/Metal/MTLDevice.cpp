#include "Platform/Metal/MTLDevice.h"

#include <cstdlib>
#include <cstring>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
std::atomic<int> s_LiveDevices{0};

void* LookupMetalSymbol(const char* name)
{
    if (std::strcmp(name, "MTLCreateSystemDefaultDevice") == 0)
        return reinterpret_cast<void*>(&MTLCreateSystemDefaultDevice);
    return nullptr;
}
}

const char* const kMetalFrameworkPath = "/System/Library/Frameworks/Metal.framework";

MTLDevice::MTLDevice(std::string name) : m_Name(std::move(name))
{
    s_LiveDevices.fetch_add(1);
}

MTLDevice::~MTLDevice()
{
    s_LiveDevices.fetch_sub(1);
}

void MTLDevice::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int MTLDevice::GetLiveCount()
{
    return s_LiveDevices.load();
}

MTLDevice* MTLCreateSystemDefaultDeviceObject()
{
    const char* setting = std::getenv("KEMRA_METAL");
    if (setting != nullptr && std::strcmp(setting, "0") == 0)
        return nullptr;
    return new MTLDevice("Kemra recording device");
}

void MTLInstallSystemFramework()
{
    NSBundle::RegisterFramework(kMetalFrameworkPath, &LookupMetalSymbol);
}

extern "C" void* MTLCreateSystemDefaultDevice(void)
{
    return MTLCreateSystemDefaultDeviceObject();
}

MTLCommandQueue* MTLDevice::NewCommandQueue()
{
    ++m_CommandQueues;
    return new MTLCommandQueue();
}

MTLTexture* MTLDevice::NewTexture(const MTLTextureDescriptor& descriptor)
{
    return MTLTexture::Create(descriptor);
}
