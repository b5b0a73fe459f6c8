/*
 * Decides whether a bundle fits the running player and words the refusal if it does not. One check
 * reads the mark on the loaded bundle object, the other compares the type hashes stored in a
 * serialized file with those of the build settings. The loader runs the hash check first, before
 * it reads the bundle object, and the mark check afterwards. Both clear `message` on entry, so
 * text from an earlier call does not survive a pass.
 */
#include "Runtime/Player/Managers/AssetBundleCompatibility.h"

#include "Runtime/Core/Hash128.h"
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
Hash128 RunningTypeHash(int32_t classID, const SerializedType& type)
{
    // Without build settings the hash is empty, so a type stored with a real hash counts as a
    // mismatch and the bundle is refused.
    BuildSettings* settings = GetBuildSettingsIfLoaded();
    if (settings == nullptr)
        return Hash128();
    // Script types are stored under negative IDs and known by their script.
    return classID < 0 ? settings->GetScriptClassHash(type.scriptID) : settings->GetRuntimeClassHash(classID);
}
}

bool CheckAssetBundleRuntimeCompatibility(const AssetBundle& bundle, const char* sourceName, EngineString& message)
{
    message.clear();
    if (bundle.m_RuntimeCompatibility != 0)
        return true;
    message = FormatString("The AssetBundle '%s' could not be loaded because it is not compatible with this newer "
                           "version of the Kemra runtime. Rebuild the AssetBundle to fix this error.",
        sourceName);
    return false;
}

bool CheckSerializedFileTypeHashes(const char* filePath, const char* sourceName, EngineString& message)
{
    message.clear();
    PersistentManager& manager = GetPersistentManager();
    // The lock covers the use of the file pointer. The loader already holds it when it calls this
    // function, so the lock is taken twice on one thread.
    manager.Lock();
    SerializedFile* file = manager.GetSerializedFileByPath(filePath);
    bool compatible = true;
    // A path with no serialized file passes as well. Without type trees the data carries no
    // description of its own layout, so the hashes have to agree.
    if (file != nullptr && !file->HasTypeTrees())
    {
        for (const SerializedFile::TypeMap::value_type& entry : file->GetTypes())
        {
            const Hash128 running = RunningTypeHash(entry.first, entry.second);
            if (running == entry.second.typeHash)
                continue;
            // A negative ID is a script type, which gets its own wording.
            message = entry.first < 0
                          ? FormatString("The AssetBundle '%s' could not be loaded because it references scripts that "
                                         "are not compatible with the currently loaded ones. Rebuild the AssetBundle "
                                         "to fix this error.",
                                sourceName)
                          : FormatString("The AssetBundle '%s' could not be loaded because it contains run-time "
                                         "classes of incompatible version. Rebuild the AssetBundle to fix this error.",
                                sourceName);
            compatible = false;
            // The first mismatch decides. Leaving by break rather than return makes sure the lock
            // is released below.
            break;
        }
    }
    manager.Unlock();
    return compatible;
}

void UnloadSerializedFiles(const std::vector<EngineString>& filePaths)
{
    for (const EngineString& path : filePaths)
        GetPersistentManager().UnloadStream(path.c_str(), true);
}
