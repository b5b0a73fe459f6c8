#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "Platform/Metal/MTLObject.h"

class MTLBuffer;
class MTLCommandQueue;
class MTLDepthStencilState;
class MTLError;
class MTLLibrary;
class MTLRenderPipelineState;
struct MTLDepthStencilDescriptor;
struct MTLRenderPipelineDescriptor;
class MTLSamplerState;
class MTLTexture;
struct MTLSamplerDescriptor;
struct MTLTextureDescriptor;

// The Metal device of the recording layer: it keeps what it is told and
// draws nothing. This host stands one device in for the system default; the
// framework that exports MTLCreateSystemDefaultDevice is put in place by
// MTLInstallSystemFramework, and $KEMRA_METAL=0 makes it answer no device
// (hardware without Metal). What it answers of its name, its sample counts
// and the messages it responds to can be set, as devices differ in them.
// Thread safety: Retain and Release from any thread; the rest one thread at a time.
class MTLDevice : public MTLObject
{
public:
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // A new queue with one reference, owned by the caller; counted.
    MTLCommandQueue* NewCommandQueue();
    // New objects with one reference each, owned by the caller; null for an
    // empty texture size or a buffer length of 0.
    MTLTexture* NewTexture(const MTLTextureDescriptor& descriptor);
    MTLBuffer* NewBuffer(size_t length);
    MTLBuffer* NewBuffer(const void* bytes, size_t length);
    MTLSamplerState* NewSamplerState(const MTLSamplerDescriptor& descriptor);
    // Libraries and states with one reference for the caller (MTLLibrary::
    // Compile and MTLRenderPipelineState::Create give the rules); `error`
    // receives a new error object or null.
    MTLLibrary* NewLibraryWithSource(const std::string& source, MTLError** error);
    MTLRenderPipelineState* NewRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor, MTLError** error);
    MTLDepthStencilState* NewDepthStencilState(const MTLDepthStencilDescriptor& descriptor);
    int GetCommandQueueCount() const { return m_CommandQueues; }

    // supportsTextureSampleCount: (1, 2 and 4 unless set otherwise).
    bool SupportsTextureSampleCount(int count) const { return m_SampleCounts.count(count) != 0; }
    void SetSupportedSampleCounts(const std::set<int>& counts) { m_SampleCounts = counts; }
    // respondsToSelector: (every message of the layer unless told otherwise).
    bool RespondsToSelector(const std::string& selector) const { return m_Unanswered.count(selector) == 0; }
    void SetRespondsToSelector(const std::string& selector, bool responds);

    static int GetLiveCount();

private:
    friend MTLDevice* MTLCreateSystemDefaultDeviceObject();
    explicit MTLDevice(std::string name);
    ~MTLDevice() override;
    std::string m_Name;
    std::set<int> m_SampleCounts{1, 2, 4};
    std::set<std::string> m_Unanswered;
    int m_CommandQueues = 0;
};

extern const char* const kMetalFrameworkPath;

MTLDevice* MTLCreateSystemDefaultDeviceObject();
// Registers the framework bundle kMetalFrameworkPath with its one symbol,
// "MTLCreateSystemDefaultDevice" (a function taking nothing and answering a
// retained MTLDevice* or null). Calling it again changes nothing.
void MTLInstallSystemFramework();

extern "C" void* MTLCreateSystemDefaultDevice(void);

// A class of the framework, as `classNamed:` on its bundle answers it: the
// layer's descriptor classes by name. Null for no bundle, an unknown name or
// a class a test hid.
struct MTLClass
{
    const char* name;
};
const MTLClass* MTLClassNamed(const char* bundlePath, const char* name);
void MTLHideClassForTesting(const char* name, bool hidden);
