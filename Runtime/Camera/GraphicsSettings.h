#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/ShaderClasses.h"

class Material;
class ShaderVariantCollection;

// A stored reference to a shader variant collection: only its name and its
// instance ID; the collection itself is found through the resolver below.
struct ShaderVariantCollectionReference
{
    static const char* GetClassStringStatic() { return "ShaderVariantCollection"; }
};
typedef PPtr<ShaderVariantCollectionReference> ShaderVariantCollectionPPtr;

// The shader a render path uses in place of its built-in one, and its mode
// (0 switches the deferred reflections pass off).
struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Stored with the mode first.
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

struct PlatformShaderSettings
{
    bool useScreenSpaceShadows = false;

    static const char* GetTypeString() { return "PlatformShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useScreenSpaceShadows, "useScreenSpaceShadows");
        transfer.Align();
    }
};

// The project's render-path shaders, the shaders and variant collections of
// every build, and the platform shader settings (manager slot 6).
// Registering the class sets up the render manager's process-wide state and
// its clean-up tears it down.
// Thread safety: main thread only.
class GraphicsSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 30;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "GraphicsSettings"; }

    // Render path kinds.
    enum
    {
        kDeferredShading = 0,
        kDeferredReflections = 1,
        kLegacyDeferredLighting = 2,
    };

    explicit GraphicsSettings(MemoryLabel label);
    ~GraphicsSettings() override {}
    int GetClassID() const override { return kClassID; }
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    void Reset() override;

    // Kind 1 the deferred reflections, 2 the legacy deferred lighting, any
    // other the deferred shading setting.
    const BuiltinShaderSettings& GetShaderSettingForPath(int kind) const;
    BuiltinShaderSettings& GetShaderSettingForPath(int kind);
    // Keeps the caller's cached material (`slot`) in step with the setting's
    // shader when that has at least `minimumPassCount` passes in its active
    // subshader; otherwise logs an error and leaves the slot alone.
    static void GetCustomShaderChecked(const BuiltinShaderSettings& setting, Material*& slot, int minimumPassCount);
    // Each preloaded collection that resolves is warmed up (once each).
    void WarmupPreloadedShaders();

    dynamic_array<PPtr<Shader>>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    dynamic_array<ShaderVariantCollectionPPtr>& GetPreloadedShaders() { return m_PreloadedShaders; }
    const PlatformShaderSettings& GetPlatformShaderSettings() const { return m_ShaderSettings; }

    DECLARE_OBJECT_SERIALIZE()

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionPPtr> m_PreloadedShaders;
    PlatformShaderSettings m_ShaderSettings;
};

// Variant collections are not objects of their own yet: whoever keeps them
// answers the collection of a stored instance ID (null: unresolvable, and
// skipped). Null resolver: nothing resolves.
typedef ShaderVariantCollection* (*ShaderVariantCollectionResolver)(int32_t instanceID);
void SetShaderVariantCollectionResolver(ShaderVariantCollectionResolver resolver);

GraphicsSettings& GetGraphicsSettings();
// Null while the global managers are not loaded.
GraphicsSettings* GetGraphicsSettingsIfLoaded();

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_ShaderSettings, "m_ShaderSettings");
}
