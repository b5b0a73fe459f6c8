/*
 * Looks up a scene in the build list, starts its asynchronous load and wraps the running operation
 * in a script object. The lookup fills in the paths and build index that the load then uses, and
 * the load also reports the scene so that it can be renamed. A failed lookup or load returns null
 * before a script object is made.
 */
#include "artifacts/generated/common/runtime/KemraEngineSceneManagerBindings.h"

#include "Runtime/Core/Hash128.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialize/LoadSceneOperation.h"
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"

namespace
{
constexpr int kLoadSingle = 0;
constexpr int kLoadAdditive = 1;
}

ScriptingObjectPtr SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName,
    int32_t sceneBuildIndex, bool isAdditive, bool mustCompleteNextFrame)
{
    EngineString name;
    if (sceneName != nullptr)
        ScriptingStringToUTF8(name, sceneName);
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    SceneFileInfo info;
    // A name takes precedence: "Menu" with index 3 is searched by name, with -1 passed as index.
    // The renaming further down, though, needs the caller's own index to be -1.
    if (!scenes.GetScenePathByBuildIndex(sceneName != nullptr ? name.c_str() : nullptr,
            sceneName != nullptr ? -1 : sceneBuildIndex, info))
        return nullptr;
    KemraScene* scene = nullptr;
    LoadSceneOperation* operation = scenes.LoadSceneAsync(info.path.c_str(), info.levelFile.c_str(),
        info.sharedAssetsFile.c_str(), Hash128(), info.buildIndex, isAdditive ? kLoadAdditive : kLoadSingle,
        mustCompleteNextFrame, &scene);
    if (operation == nullptr)
        return nullptr;
    // A scene asked for by name keeps that name, whatever its file is called.
    if (sceneBuildIndex == -1 && sceneName != nullptr && scene != nullptr)
        scene->SetName(name.c_str());
    // The script object takes over the reference the load handed us.
    return NewScriptAsyncOperation(GetCommonScriptingClasses().asyncOperation, operation);
}
