#include <atomic>
#include <new>
#include <pthread.h>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

// Creation of the process's device and the accessors every subsystem uses.

KEMRA_DEFINE_HOOKS(GfxDeviceCreationHooks)

namespace
{
GfxDevice* s_Device = nullptr;
bool s_DeviceOwned = false;
int s_SelectedRenderingAPI = 0;
// The OpenGL ES device writes its level here when it initialises.
int s_GfxDeviceLevel = 5;
std::atomic<int> s_ThreadingMode{0};
int s_ProxyRequestMode = 3;
// The device a client drives (owned by its worker) and the thread that may call it.
GfxDevice* s_RealDevice = nullptr;
std::atomic<pthread_t> s_RealDeviceOwner{};
GfxDevice* (*s_RealDeviceFactory)(GfxDeviceRenderer) = nullptr;

// Kinds a threaded client could serve (bits of the kind number).
constexpr uint32_t kThreadableKindMask = 0x147047;
// The OpenGL ES kinds 8 and 11, which the client serves when a switch asks for it.
constexpr uint32_t kRequestedThreadableKinds = (1u << 8) | (1u << 11);

// Answers while no device is current. Built on first use and never
// destroyed: callers may ask during static destruction.
GfxDevice& DefaultNullDevice()
{
    alignas(NullGfxDevice) static unsigned char s_Storage[sizeof(NullGfxDevice)];
    static NullGfxDevice* s_Default = new (s_Storage) NullGfxDevice();
    return *s_Default;
}

void ReleaseCurrentDevice()
{
    if (s_DeviceOwned)
        KEMRA_DELETE(s_Device, kMemGfxDevice);
    s_Device = nullptr;
    s_DeviceOwned = false;
}

bool IsThreadableKind(GfxDeviceRenderer kind, bool requested)
{
    const int bit = int(kind);
    const uint32_t mask = kThreadableKindMask | (requested ? kRequestedThreadableKinds : 0u);
    return bit >= 0 && bit < 32 && (mask & (1u << bit)) != 0;
}

// -gfx-threaded: a client with a render thread; -gfx-client: a client that
// calls the real device on the calling thread. 0 (direct) otherwise.
int RequestedClientMode()
{
    if (HasCommandLineArgument("gfx-threaded"))
        return 1;
    if (HasCommandLineArgument("gfx-client"))
        return 2;
    return 0;
}
}

GfxDeviceRenderer GetRendererForRenderingAPI(int api)
{
    switch (api)
    {
    case 2: return kGfxRendererOpenGLES20;
    case 3: return kGfxRendererOpenGLES3x;
    case 4: return kGfxRendererMetal;
    default: return kGfxRendererNull;
    }
}

int GetGLESLevelForRenderer(GfxDeviceRenderer kind, int api)
{
    if (kind == kGfxRendererOpenGLES20)
        return 1;
    if (kind == kGfxRendererOpenGLCoreDesktop)
        return 13;
    if (kind == kGfxRendererOpenGLES3x)
        return api >= 2 && api <= 5 ? api - 1 : 4;
    return 0;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer kind, bool)
{
    if (s_RealDeviceFactory != nullptr)
        return s_RealDeviceFactory(kind);
    if (kind == kGfxRendererMetal)
        return CreateGfxDeviceMetal();
    if (!IsGfxRendererOpenGL(kind))
        return nullptr;
    return CreateGfxDeviceGLES(kind);
}

GfxDevice* CreateGfxDevice(uint32_t flags)
{
    GlobalCallbacks::Get().gfxDeviceCreated.Invoke();

    s_ProxyRequestMode = 0;
    const int requestedMode = RequestedClientMode();
    if (requestedMode != 0)
        s_ProxyRequestMode = requestedMode;
    const int processors = GetProcessorCount();
    const bool interactive = IsInteractiveSession();
    const int requestMode = s_ProxyRequestMode;
    const bool threaded = requestMode == 1 || (processors > 1 && interactive && requestMode != 2);
    const GfxDeviceRenderer kind = GetRendererForRenderingAPI(s_SelectedRenderingAPI);
    uint32_t creationFlags = threaded ? uint32_t(kGfxCreateThreaded) : 0u;
    if (requestMode == 0 || !IsThreadableKind(kind, requestedMode != 0))
        creationFlags |= kGfxCreateDirect;
    creationFlags |= flags;

    // Not made current is the caller's business: the client itself still gets its worker.
    GfxDevice* device = CreateClientGfxDevice(kind, creationFlags & ~uint32_t(kGfxCreateNotCurrent));
    if (device == nullptr)
        return nullptr;
    if (!(creationFlags & kGfxCreateNotCurrent))
    {
        ReleaseCurrentDevice();
        s_Device = device;
        s_DeviceOwned = true;
    }

    GetActiveColorSpace();
    FinishGraphicsCaps(GetGraphicsCaps());
    // A second creation keeps the ids registered so far.
    CreateTextureMap();
    const GfxDeviceCreationHooks& hooks = GetGfxDeviceCreationHooks();
    if (hooks.createRenderTextureMap != nullptr)
        hooks.createRenderTextureMap();
    if (hooks.activateBackBuffer != nullptr)
        hooks.activateBackBuffer(*device);
    return device;
}

void DestroyGfxDevice()
{
    ReleaseCurrentDevice();
    // The engine's clean-up: the ids the map held went with the device's textures.
    DestroyTextureMap();
}

GfxDevice* SetGfxDevice(GfxDevice* device)
{
    GfxDevice* previous = s_DeviceOwned ? nullptr : s_Device;
    ReleaseCurrentDevice();
    s_Device = device;
    return previous;
}

GfxDevice& GetGfxDevice()
{
    return s_Device != nullptr ? *s_Device : DefaultNullDevice();
}

GfxDevice& GetGfxDeviceForRead()
{
    return GetGfxDevice();
}

bool IsGfxDevicePresent()
{
    return s_Device != nullptr;
}

GfxDevice& GetRealGfxDevice()
{
    return s_RealDevice != nullptr ? *s_RealDevice : GetGfxDevice();
}

GfxDevice& GetRealGfxDeviceOrCurrent()
{
    return GetRealGfxDevice();
}

bool IsRealGfxDeviceThreadOwner()
{
    return s_RealDevice == nullptr || pthread_equal(s_RealDeviceOwner.load(), pthread_self()) != 0;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealDevice = device;
    SetRealGfxDeviceThreadOwnership();
}

void SetRealGfxDeviceThreadOwnership()
{
    s_RealDeviceOwner.store(pthread_self());
}

void DestroyRealGfxDevice()
{
    GfxDevice* device = s_RealDevice;
    s_RealDevice = nullptr;
    KEMRA_DELETE(device, kMemGfxDevice);
}

void SetRealGfxDeviceFactoryForTests(GfxDevice* (*factory)(GfxDeviceRenderer kind))
{
    s_RealDeviceFactory = factory;
}

void SetGfxThreadingMode(int mode)
{
    s_ThreadingMode = mode;
}

int GetGfxThreadingMode()
{
    return s_ThreadingMode;
}

bool BorrowGfxDeviceContext()
{
    if (s_ThreadingMode != 1 || !IsGfxDevicePresent() || IsRealGfxDeviceThreadOwner())
        return false;
    GetGfxDevice().AcquireThreadOwnership();
    return true;
}

void ReturnGfxDeviceContext(bool borrowed)
{
    if (borrowed)
        GetGfxDevice().ReleaseThreadOwnership();
}

GfxDeviceOwnershipScope::GfxDeviceOwnershipScope() : m_Borrowed(BorrowGfxDeviceContext())
{
}

GfxDeviceOwnershipScope::~GfxDeviceOwnershipScope()
{
    ReturnGfxDeviceContext(m_Borrowed);
}

void SetSelectedRenderingAPI(int api)
{
    s_SelectedRenderingAPI = api;
}

int GetSelectedRenderingAPI()
{
    return s_SelectedRenderingAPI;
}

int GetGfxDeviceLevel()
{
    return s_GfxDeviceLevel;
}

void SetGfxDeviceLevel(int level)
{
    s_GfxDeviceLevel = level;
}

GfxDeviceEventCallbacks& GetGfxDeviceEventCallbacks()
{
    static constinit GfxDeviceEventCallbacks s_Callbacks;
    return s_Callbacks;
}
