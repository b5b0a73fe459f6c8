#pragma once

// The input manager, resource manager and runtime-initialise-on-load manager
// read by the player-manager fuzz target: the first input byte picks the
// class (and, with its top bit, the byte-swapped reader), the rest is the
// object's stored form.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace playermanagersfuzz
{
enum Kind : uint8_t
{
    kInputManagerKind = 0,
    kResourceManagerKind = 1,
    kInitializeOnLoadKind = 2,
    kKindCount = 3,
};

inline int DiscardConsole(int, const char* format, va_list args)
{
    char line[64];
    vsnprintf(line, sizeof(line), format, args);
    return 0;
}

inline void Start()
{
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        SetConsolePrintHook(DiscardConsole);
        InputManager::InitializeClass();
        return true;
    }();
    (void)started;
}

// Made directly, outside the class registry: nothing here awakes them.
inline Object* Make(Kind kind)
{
    switch (kind)
    {
        case kInputManagerKind: return new InputManager(kMemBaseObject);
        case kResourceManagerKind: return new ResourceManager(kMemBaseObject);
        default: return new RuntimeInitializeOnLoadManager(kMemBaseObject);
    }
}

template<class Reader>
void Read(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    Reader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, size);
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

inline std::vector<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}
}
