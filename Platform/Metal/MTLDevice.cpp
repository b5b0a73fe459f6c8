/*
 * Makes the objects of the recording layer and answers lookups by name. A caller gets a device
 * from MTLCreateSystemDefaultDeviceObject, or by symbol once MTLInstallSystemFramework has
 * registered the lookup function; both ways end in the same creator. The device's New methods then
 * pass their arguments on to the class they make and hand back its result unchanged. Class lookup
 * needs no device: it searches a constant table after checking a process-wide set of hidden names,
 * which a mutex guards.
 */
#include "Platform/Metal/MTLDevice.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
// Atomic because the last Release, and so the destructor, may run on any thread.
std::atomic<int> s_LiveDevices{0};

void* LookupMetalSymbol(const char* name)
{
    if (std::strcmp(name, "MTLCreateSystemDefaultDevice") == 0)
        return reinterpret_cast<void*>(&MTLCreateSystemDefaultDevice);
    return nullptr;
}

// The entries live as long as the process, so pointers to them stay valid and one name gives the
// same address at each lookup.
const MTLClass kClasses[] = {
    {"MTLDepthStencilDescriptor"},
    {"MTLStencilDescriptor"},
    {"MTLRenderPipelineDescriptor"},
    {"MTLRenderPipelineColorAttachmentDescriptor"},
    {"MTLRenderPassDescriptor"},
    {"MTLRenderPassAttachmentDescriptor"},
    {"MTLRenderPassColorAttachmentDescriptor"},
    {"MTLRenderPassDepthAttachmentDescriptor"},
    {"MTLRenderPassStencilAttachmentDescriptor"},
    {"MTLSamplerDescriptor"},
    {"MTLVertexDescriptor"},
    {"MTLVertexAttributeDescriptor"},
    {"MTLVertexBufferLayoutDescriptor"},
    {"MTLTextureDescriptor"},
};

std::mutex s_HiddenMutex;
// Built on first use, so it works even during static initialisation of other files. The reference
// escapes the function, so callers hold s_HiddenMutex for as long as they use it.
std::set<std::string>& HiddenClasses()
{
    static std::set<std::string> s_Hidden;
    return s_Hidden;
}
}

// The header's extern declaration gives this constant external linkage; without it the name would
// be local to this file.
const char* const kMetalFrameworkPath = "/System/Library/Frameworks/Metal.framework";

MTLDevice::MTLDevice(std::string name) : m_Name(std::move(name))
{
    s_LiveDevices.fetch_add(1);
}

MTLDevice::~MTLDevice()
{
    s_LiveDevices.fetch_sub(1);
}

int MTLDevice::GetLiveCount()
{
    return s_LiveDevices.load();
}

void MTLDevice::SetRespondsToSelector(const std::string& selector, bool responds)
{
    // The set holds the exceptions, so an empty set means every selector is answered, and
    // repeating a call changes nothing.
    if (responds)
        m_Unanswered.erase(selector);
    else
        m_Unanswered.insert(selector);
}

MTLDevice* MTLCreateSystemDefaultDeviceObject()
{
    // Read at each call, so a change counts from the next one. Just the exact text "0" turns the
    // device off; "00" or "false" still gives one.
    const char* setting = std::getenv("KEMRA_METAL");
    if (setting != nullptr && std::strcmp(setting, "0") == 0)
        return nullptr;
    return new MTLDevice("Recording Metal device");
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
    // Counts queues made, not queues alive: after making two and releasing one it is still 2.
    ++m_CommandQueues;
    return new MTLCommandQueue();
}

MTLTexture* MTLDevice::NewTexture(const MTLTextureDescriptor& descriptor)
{
    return MTLTexture::Create(descriptor);
}

MTLBuffer* MTLDevice::NewBuffer(size_t length)
{
    return MTLBuffer::Create(nullptr, length);
}

MTLBuffer* MTLDevice::NewBuffer(const void* bytes, size_t length)
{
    return MTLBuffer::Create(bytes, length);
}

MTLSamplerState* MTLDevice::NewSamplerState(const MTLSamplerDescriptor& descriptor)
{
    return new MTLSamplerState(descriptor);
}

MTLLibrary* MTLDevice::NewLibraryWithSource(const std::string& source, MTLError** error)
{
    return MTLLibrary::Compile(source, error);
}

MTLRenderPipelineState* MTLDevice::NewRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor, MTLError** error)
{
    return MTLRenderPipelineState::Create(descriptor, error);
}

MTLDepthStencilState* MTLDevice::NewDepthStencilState(const MTLDepthStencilDescriptor& descriptor)
{
    return MTLDepthStencilState::Create(descriptor);
}

const MTLClass* MTLClassNamed(const char* bundlePath, const char* name)
{
    // The path is tested for null and nothing else; any other path gets the same answers.
    if (bundlePath == nullptr || name == nullptr)
        return nullptr;
    {
        // The lock covers the hidden set alone; the table is constant and is searched without it.
        std::lock_guard<std::mutex> lock(s_HiddenMutex);
        if (HiddenClasses().count(name) != 0)
            return nullptr;
    }
    for (const MTLClass& entry : kClasses)
    {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

void MTLHideClassForTesting(const char* name, bool hidden)
{
    // The name must not be null, since a std::string is made from it. Hiding lasts until undone
    // and affects later lookups; pointers already handed out stay valid.
    std::lock_guard<std::mutex> lock(s_HiddenMutex);
    if (hidden)
        HiddenClasses().insert(name);
    else
        HiddenClasses().erase(name);
}
