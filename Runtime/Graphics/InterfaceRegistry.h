#pragma once

#include <cstdint>

// A 128-bit interface identifier: four 32-bit words. Keys order as two 64-bit
// halves, words 1:0 first, then words 3:2.
struct InterfaceGUID
{
    uint32_t words[4];

    uint64_t Low() const { return (uint64_t(words[1]) << 32) | words[0]; }
    uint64_t High() const { return (uint64_t(words[3]) << 32) | words[2]; }
    bool operator<(const InterfaceGUID& other) const
    {
        return Low() != other.Low() ? Low() < other.Low() : High() < other.High();
    }
};

// The registry's function table: plug-in style code finds interfaces by
// identifier through it.
struct IInterfaceRegistry
{
    // The registered pointer, null for an identifier never registered.
    void* (*getInterface)(InterfaceGUID guid);
    // Adds the pair unless the identifier is registered already (the first
    // pointer stays).
    void (*registerInterface)(InterfaceGUID guid, void* pointer);
};

typedef void (*DeviceEventCallback)(int event);

// The graphics interface: the renderer and the device-event callbacks, kept
// in the global callback record's device-event list (at most 64).
struct IGraphicsInterface
{
    int (*getRenderer)();
    // Appends the callback; a full list logs an error and keeps it out.
    void (*registerDeviceEventCallback)(DeviceEventCallback callback);
    // Removes the first equal entry, the later ones keeping their order.
    void (*unregisterDeviceEventCallback)(DeviceEventCallback callback);
};

constexpr InterfaceGUID kGraphicsInterfaceGUID = {{0xA4DDB544u, 0x7CBA0A9Cu, 0x6EB17B11u, 0x8C5AD492u}};
// What the graphics interface reports as the renderer; nothing changes it.
constexpr int kGraphicsInterfaceRenderer = 4;

// The registry's table. The registry exists from the runtime initialise
// table's order -1 until shut-down; the graphics interface is registered at
// order 0. Thread safety: start-up and main thread only.
IInterfaceRegistry& GetInterfaceRegistry();

// What the runtime initialise table runs (also for fixtures that start
// without it): the registry made, the graphics interface registered (once),
// the registry destroyed.
void CreateInterfaceRegistry();
void RegisterGraphicsInterface();
void DestroyInterfaceRegistry();
