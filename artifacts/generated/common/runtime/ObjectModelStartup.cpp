/*
 * Runs the object model's start-up and clean-up as fixed sequences over shared registries, with
 * the full start-up building on the classes-only one.
 */
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

void StartObjectModelClasses(ObjectModelStartupStep registerClasses)
{
    SetCurrentThreadAsMainThread();
    GetRuntimeInitializeCleanupTable().ExecuteInitializations();
    RegisterAllClasses();
    // The program's classes must be in before InitializeAllClasses, which runs once for both sets.
    registerClasses();
    InitializeAllClasses();
}

void StartObjectModel(ObjectModelStartupStep registerClasses, ObjectModelStartupStep registerHandlers)
{
    StartObjectModelClasses(registerClasses);
    MessageRegistry::Create();
    GetManagerContext().InitializeNames();
    // Handlers are added before MessageRegistry::Initialize, which comes last.
    registerHandlers();
    CallClassInitializeCallbacks();
    CallClassPostInitializeCallbacks();
    MessageRegistry::Initialize();
}

void StopObjectModel()
{
    CallClassCleanupCallbacks();
    GetRuntimeInitializeCleanupTable().ExecuteCleanup();
}
