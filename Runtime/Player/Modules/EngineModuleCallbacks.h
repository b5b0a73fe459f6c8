#pragma once

#include "Runtime/Core/CallbackArray.h"

struct EngineModuleCallbacks;

typedef void (*EngineModuleFunction)();
typedef void (*EngineModuleRegistrationFunction)(EngineModuleCallbacks& callbacks);

// The record through which the optional engine modules join the engine. Each
// module's registration (in the module list the player's start-up hands
// over) appends its create function to `initialize`, an empty function to
// `hooks` and its destroy function to `cleanup`; InitializeModules and
// CleanupModules run those lists.
// Thread safety: main thread, during start-up and shutdown.
struct EngineModuleCallbacks
{
    CallbackArray<EngineModuleFunction> initialize;
    // Every module puts an empty function here; nothing runs the list.
    CallbackArray<EngineModuleFunction> hooks;
    CallbackArray<EngineModuleFunction> cleanup;
    // Run once, with the record, after the module registrations (empty here).
    CallbackArray<EngineModuleRegistrationFunction> registrations;
    bool registrationsRan = false;

    // On its first call only: `moduleList` (the registration of every module
    // of the build; null for none), then the runtime initialise table again
    // (for initialisers the registrations added), then the registration
    // list; later calls do nothing.
    void RunRegistrationsOnce(EngineModuleFunction moduleList);
};

// Created (zero-filled) on first use; destroyed by the runtime clean-up, so a
// later start-up registers the modules again.
EngineModuleCallbacks& GetEngineModuleCallbacks();

// The registrations once, then every create function in registration order.
void InitializeModules(EngineModuleFunction moduleList);
// The registrations once, then every destroy function in registration order.
void CleanupModules(EngineModuleFunction moduleList);
