/*
 * Fills in what the loaded build data leaves to be derived, and answers look-ups by scene index,
 * scene name and hash key. Waking after the load builds the level file names and numeric version,
 * then installs the hook through which batching reads its switch. Look-ups that find nothing give
 * an empty string, -1 or a default hash instead of failing.
 */
#include "Runtime/Player/Managers/BuildSettings.h"

#include "Runtime/Camera/BatchingSettingsHooks.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
bool IsDynamicBatchingEnabled()
{
    const BuildSettings* settings = GetBuildSettingsIfLoaded();
    return settings != nullptr && settings->enableDynamicBatching;
}

// The batch collector learns the setting once the build settings exist.
void InstallBatchingSettingsHooks()
{
    // Static, so that the address handed over stays valid after this function returns.
    static const BatchingSettingsHooks kHooks = {.isDynamicBatchingEnabled = &IsDynamicBatchingEnabled};
    SetBatchingSettingsHooks(&kHooks);
}

const EngineString& EmptyString()
{
    // GetLevelFileName returns a reference, so its out-of-range answer needs an object that
    // outlives the call.
    static const EngineString s_Empty;
    return s_Empty;
}
}

BuildSettings::BuildSettings(MemoryLabel label)
    : GlobalGameManager(label),
      m_Reserved{false, false, false, false},
      isEmbedded(false),
      m_Reserved5(false),
      hasShadows(true),
      hasSoftShadows(true),
      hasLocalLightShadows(true),
      m_Reserved9(false),
      enableDynamicBatching(true),
      isDebugBuild(true),
      usesOnMouseEvents(true),
      hasClusterRendering(false),
      m_Version(kDefaultVersion),
      m_NumericVersion(ParseVersionNumbers(kDefaultVersion))
{
}

BuildSettings::~BuildSettings()
{
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // One name for each scene, at the same index: three scenes give level0, level1 and level2.
    m_LevelFileNames.resize(m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        m_LevelFileNames[i] = FormatString("level%d", (int)i).c_str();
    // The constructor parsed the default version; loading may have replaced the string, so the
    // number is worked out again.
    m_NumericVersion = ParseVersionNumbers(m_Version.c_str());
    InstallBatchingSettingsHooks();
}

const EngineString& BuildSettings::GetLevelFileName(int index) const
{
    if (index < 0 || index >= (int)m_LevelFileNames.size())
        return EmptyString();
    return m_LevelFileNames[index];
}

int32_t BuildSettings::GetSceneIndexByName(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        // For "Assets/Levels/Intro.scene" both "Intro" and "Levels/Intro" match. With two scenes
        // called Intro, the bare name finds the one earlier in the build.
        const EngineString fileName = DeletePathNameExtension(GetLastPathNameComponent(m_Scenes[i]));
        const EngineString subPath = DeleteFirstPathNameComponent(DeletePathNameExtension(m_Scenes[i]));
        if (StrICmp(name, fileName.c_str()) == 0 || StrICmp(name, subPath.c_str()) == 0)
            return (int32_t)i;
    }
    return -1;
}

Hash128 BuildSettings::GetRuntimeClassHash(int32_t classID) const
{
    const Hash128* found = m_RuntimeClassHashes.Find(classID);
    return found != nullptr ? *found : Hash128();
}

Hash128 BuildSettings::GetScriptClassHash(const Hash128& scriptID) const
{
    const Hash128* found = m_ScriptHashes.Find(scriptID);
    return found != nullptr ? *found : Hash128();
}

BuildSettings& GetBuildSettings()
{
    // Callers need the build settings to be loaded already; code that may run earlier uses
    // GetBuildSettingsIfLoaded and tests for null.
    return *GetBuildSettingsIfLoaded();
}

BuildSettings* GetBuildSettingsIfLoaded()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(kBuildSettings));
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)
