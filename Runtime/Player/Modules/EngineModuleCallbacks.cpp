/*
 * Runs the create and destroy functions of the engine modules from one shared record. Both entry
 * points first make sure the registrations have run, since these fill the lists that are then
 * invoked.
 */
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/RuntimeStatic.h"

namespace
{
RuntimeStatic<EngineModuleCallbacks> s_EngineModuleCallbacks(kMemManager, 16, "", "EngineModuleCallbacks");
}

void EngineModuleCallbacks::RunRegistrationsOnce(EngineModuleFunction moduleList)
{
    if (registrationsRan)
        return;
    // Set first: a registration that starts the modules itself must not
    // register them a second time.
    registrationsRan = true;
    if (moduleList != nullptr)
        moduleList();
    // Comes after the module list, so initialisers added by it are included, and before the
    // registration callbacks, which receive this record and can still append to its lists.
    GetRuntimeInitializeCleanupTable().ExecuteInitializations();
    registrations.Invoke(*this);
}

EngineModuleCallbacks& GetEngineModuleCallbacks()
{
    s_EngineModuleCallbacks.Create();
    return *s_EngineModuleCallbacks.Get();
}

void InitializeModules(EngineModuleFunction moduleList)
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.RunRegistrationsOnce(moduleList);
    callbacks.initialize.Invoke();
}

void CleanupModules(EngineModuleFunction moduleList)
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.RunRegistrationsOnce(moduleList);
    callbacks.cleanup.Invoke();
}
