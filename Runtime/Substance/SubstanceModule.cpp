/*
 * Connects procedural materials to the engine through a table of two function pointers.
 * Registration hands over three callbacks; start-up installs the table, and clean-up destroys the
 * material system before it clears the table.
 */
#include "Runtime/Substance/SubstanceModule.h"

#include "Runtime/Graphics/ProceduralMaterialHooks.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralMaterialSystem.h"

namespace
{
Material* CloneProceduralMaterial(Material& source)
{
    // The cast is unchecked, so the source must be a ProceduralMaterial.
    return static_cast<ProceduralMaterial&>(source).Clone();
}

// SetProceduralMaterialHooks receives this table's address, so it needs static storage.
constexpr ProceduralMaterialHooks kProceduralMaterialHooks = {
    .clone = &CloneProceduralMaterial,
    .reloadAll = &ProceduralMaterial::ReloadAll,
};

void EmptyModuleHook()
{
}
} // namespace

void InstallSubstanceModule()
{
    SetProceduralMaterialHooks(&kProceduralMaterialHooks);
}

void UninstallSubstanceModule()
{
    DestroyProceduralMaterialSystem();
    SetProceduralMaterialHooks(nullptr);
}

void RegisterModule_Substance()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.initialize.Register(InstallSubstanceModule);
    callbacks.hooks.Register(EmptyModuleHook);
    callbacks.cleanup.Register(UninstallSubstanceModule);
}
