/*
 * Keeps a table of interface pointers by GUID and offers it through a struct of function pointers.
 * Startup records create the table and enter the graphics interface, whose functions report the
 * renderer and forward device event callbacks to GlobalCallbacks. The table must exist before
 * anything is registered.
 */
#include "Runtime/Graphics/InterfaceRegistry.h"

#include <map>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/STLAllocator.h"

namespace
{
typedef std::map<InterfaceGUID, void*, std::less<InterfaceGUID>,
    stl_allocator<std::pair<const InterfaceGUID, void*>, kMemPermanent>>
    InterfaceMap;

InterfaceMap* s_Interfaces = nullptr;

// Null covers both an unknown GUID and a call made while there is no table.
void* GetInterface(InterfaceGUID guid)
{
    if (s_Interfaces == nullptr)
        return nullptr;
    const InterfaceMap::const_iterator found = s_Interfaces->find(guid);
    return found != s_Interfaces->end() ? found->second : nullptr;
}

// emplace keeps the first pointer, so registering a GUID again changes nothing. The table does not
// own the pointers.
void RegisterInterface(InterfaceGUID guid, void* pointer)
{
    if (s_Interfaces != nullptr)
        s_Interfaces->emplace(guid, pointer);
}

IInterfaceRegistry s_Registry = {&GetInterface, &RegisterInterface};

int GetRenderer()
{
    return kGraphicsInterfaceRenderer;
}

void RegisterDeviceEventCallback(DeviceEventCallback callback)
{
    GlobalCallbacks::Get().gfxDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(DeviceEventCallback callback)
{
    GlobalCallbacks::Get().gfxDeviceEvent.Unregister(callback);
}

IGraphicsInterface s_GraphicsInterface = {&GetRenderer, &RegisterDeviceEventCallback, &UnregisterDeviceEventCallback};

void CreateRegistry(void*)
{
    CreateInterfaceRegistry();
}

void DestroyRegistry(void*)
{
    DestroyInterfaceRegistry();
}

void RegisterGraphics(void*)
{
    RegisterGraphicsInterface();
}

// The graphics record below depends on this one having run, since RegisterInterface silently
// ignores calls while the table is null.
RegisterRuntimeInitializeAndCleanup s_RegistryRecord(&CreateRegistry, &DestroyRegistry, -1);
RegisterRuntimeInitializeAndCleanup s_GraphicsInterfaceRecord(&RegisterGraphics, nullptr, 0);
} // namespace

void CreateInterfaceRegistry()
{
    if (s_Interfaces == nullptr)
        s_Interfaces = KEMRA_NEW(InterfaceMap, kMemPermanent)();
}

void DestroyInterfaceRegistry()
{
    KEMRA_DELETE(s_Interfaces, kMemPermanent);
    // Cleared so that later lookups return null and CreateInterfaceRegistry can build a new table.
    s_Interfaces = nullptr;
}

void RegisterGraphicsInterface()
{
    s_Registry.registerInterface(kGraphicsInterfaceGUID, &s_GraphicsInterface);
}

IInterfaceRegistry& GetInterfaceRegistry()
{
    return s_Registry;
}
