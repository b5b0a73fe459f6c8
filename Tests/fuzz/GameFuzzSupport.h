#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "Game/Gameplay/ProfileStore.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

// The game's file readers under the fuzzer: the script runtime started once
// with "Game.dll", and a profile store made as a plain script object (its
// lists are all the readers touch).
namespace gamefuzz
{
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
        StartObjectModel();
        const char* argv[] = {"fuzz_game"};
        InitializeScripting("Managed", "Managed", 1, argv, &RegisterAllInternalCalls);
        MonoManager* manager = static_cast<MonoManager*>(
            CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->GetAssemblyNames() = {"KemraEngine.dll", "Game.dll"};
        manager->AwakeFromLoad(kDidLoadFromDisk);
        return true;
    }();
    (void)started;
}

inline ProfileStore* NewStore()
{
    auto* store = static_cast<ProfileStore*>(covane::NewObject(covane::ClassFromFullName(ProfileStore::kScriptTypeName)));
    store->Construct();
    return store;
}

// A refused input leaves the store's lists as they were; an accepted one
// leaves every record whole.
inline void CheckStore(ProfileStore* store, bool accepted, covane::ListObject* before)
{
    if (!accepted && store->profiles != before)
        __builtin_trap();
    for (int32_t i = 0; i < store->profiles->_size; ++i)
    {
        ProfileRecord* record = profile::ListAt<ProfileRecord>(store->profiles, i);
        if (record == nullptr || covane::ArrayLength(record->itemCounts) != 34 || covane::ArrayLength(record->settings) != 36)
            __builtin_trap();
    }
}
}
