#pragma once

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

// The object model in the engine's start-up order, for test programs,
// benchmarks and fuzzers that run without the player: the runtime initialise
// table, class registration, message IDs, manager names, the class initialise
// callbacks. `registerClasses` adds a program's own classes to the engine's
// before they are initialised; `registerHandlers` stands in for message
// registrations that classes make themselves. The caller's thread becomes the
// main thread.
inline void NoObjectModelStartupStep() {}

template <class RegisterClasses = void (*)(), class RegisterHandlers = void (*)()>
void StartObjectModel(RegisterClasses registerClasses = &NoObjectModelStartupStep,
    RegisterHandlers registerHandlers = &NoObjectModelStartupStep)
{
    SetCurrentThreadAsMainThread();
    GetRuntimeInitializeCleanupTable().ExecuteInitializations();
    RegisterAllClasses();
    registerClasses();
    InitializeAllClasses();
    MessageRegistry::Create();
    GetManagerContext().InitializeNames();
    registerHandlers();
    CallClassInitializeCallbacks();
    CallClassPostInitializeCallbacks();
    MessageRegistry::Initialize();
}

// Tears the object model down in the engine's clean-up order.
inline void StopObjectModel()
{
    CallClassCleanupCallbacks();
    GetRuntimeInitializeCleanupTable().ExecuteCleanup();
}
