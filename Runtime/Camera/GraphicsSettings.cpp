/*
 * Connects the project's render-path shaders, preloaded collections and quality levels to the
 * systems that act on them. Registering the class brings up the render manager's statics and
 * installs a hook through which quality changes reach the LOD group manager; clean-up undoes both.
 * A render path fetches its setting by kind and passes it to the checked helper, which keeps that
 * path's cached material on the configured shader. Warming up does nothing until a resolver has
 * been set.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
ShaderVariantCollectionResolver s_CollectionResolver = nullptr;
// The render manager's statics run once however often the class list is
// registered (tests register it per suite).
bool s_RenderManagerStaticsUp = false;
constexpr int kCustomShaderMaterialHideFlags = 61;

void ApplyQualityLOD(float lodBias, int maximumLODLevel)
{
    LODGroupManager& manager = GetLODGroupManager();
    manager.SetLODBias(lodBias);
    manager.SetMaximumLODLevel(maximumLODLevel);
}

const QualitySettingsHooks kQualityHooks = {&ApplyQualityLOD};

// Counts the passes of the active subshader only. With two subshaders, active index 1 and three
// passes there, a minimum of 3 succeeds whatever subshader 0 holds; an unparsed shader, an empty
// one or an index outside the list fails.
bool HasEnoughPasses(const Shader& shader, int minimumPassCount)
{
    const Tesslar::IntShader* parsed = shader.GetParsedShader();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    const int active = parsed->GetActiveSubShaderIndex();
    if (active < 0 || active >= parsed->GetSubShaderCount())
        return false;
    return parsed->GetSubShader(active).GetPassCount() >= minimumPassCount;
}
} // namespace

GraphicsSettings::GraphicsSettings(MemoryLabel label)
    : GlobalGameManager(label), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer)
{
}

static void InstallQualitySettingsHooks(bool install)
{
    SetQualitySettingsHooks(install ? &kQualityHooks : nullptr);
}

void GraphicsSettings::InitializeClass()
{
    if (!s_RenderManagerStaticsUp)
    {
        RenderManager::StaticInitialize(nullptr);
        s_RenderManagerStaticsUp = true;
    }
    InstallQualitySettingsHooks(true);
}

void GraphicsSettings::CleanupClass()
{
    // The hook goes first, so no quality change is forwarded while the statics come down. Clearing
    // the flag lets a later registration initialize them again.
    InstallQualitySettingsHooks(false);
    if (s_RenderManagerStaticsUp)
    {
        RenderManager::StaticDestroy(nullptr);
        s_RenderManagerStaticsUp = false;
    }
}

void GraphicsSettings::Reset()
{
    Super::Reset();
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
    m_ShaderSettings.useScreenSpaceShadows = false;
}

const BuiltinShaderSettings& GraphicsSettings::GetShaderSettingForPath(int kind) const
{
    if (kind == kDeferredReflections)
        return m_DeferredReflections;
    if (kind == kLegacyDeferredLighting)
        return m_LegacyDeferred;
    return m_Deferred;
}

BuiltinShaderSettings& GraphicsSettings::GetShaderSettingForPath(int kind)
{
    // Casting const away is legal because this overload runs on a non-const object; the choice by
    // kind stays in one place.
    return const_cast<BuiltinShaderSettings&>(static_cast<const GraphicsSettings*>(this)->GetShaderSettingForPath(kind));
}

void GraphicsSettings::GetCustomShaderChecked(const BuiltinShaderSettings& setting, Material*& slot, int minimumPassCount)
{
    Shader* shader = setting.m_Shader.Dereference();
    // No custom shader is set: nothing is logged and the slot keeps what it held.
    if (shader == nullptr)
        return;
    if (!HasEnoughPasses(*shader, minimumPassCount))
    {
        const EngineString message =
            FormatString("This custom render path shader needs to have at least %i passes.", minimumPassCount);
        LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, shader->GetInstanceID());
        return;
    }
    // The material is made on first use. Later shader changes go into the same object, so pointers
    // to it stay valid, and an unchanged shader costs only the comparison.
    if (slot == nullptr)
        slot = Material::CreateMaterial(shader, kCustomShaderMaterialHideFlags);
    else if (slot->GetShader() != shader)
        slot->SetShader(shader);
}

void GraphicsSettings::WarmupPreloadedShaders()
{
    if (s_CollectionResolver == nullptr)
        return;
    for (const ShaderVariantCollectionPPtr& reference : m_PreloadedShaders)
    {
        if (ShaderVariantCollection* collection = s_CollectionResolver(reference.GetInstanceID()))
            collection->WarmUp();
    }
}

void SetShaderVariantCollectionResolver(ShaderVariantCollectionResolver resolver)
{
    s_CollectionResolver = resolver;
}

// Dereferences the manager without a check, so call it only once the global managers are loaded;
// otherwise use the pointer version below.
GraphicsSettings& GetGraphicsSettings()
{
    return *static_cast<GraphicsSettings*>(GetManagerFromContext(kGraphicsSettings));
}

GraphicsSettings* GetGraphicsSettingsIfLoaded()
{
    return static_cast<GraphicsSettings*>(GetManagerPtrFromContext(kGraphicsSettings));
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)
