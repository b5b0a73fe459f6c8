#include "artifacts/generated/common/runtime/KemraEngineSceneManagerBindings.h"

#include "Runtime/Core/Hash128.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialize/LoadSceneOperation.h"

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
    if (!scenes.GetScenePathByBuildIndex(sceneName != nullptr ? name.c_str() : nullptr,
            sceneName != nullptr ? -1 : sceneBuildIndex, info))
        return nullptr;
    LoadSceneOperation* operation = scenes.LoadSceneAsync(info.path.c_str(), info.levelFile.c_str(),
        info.sharedAssetsFile.c_str(), Hash128(), info.buildIndex, isAdditive ? kLoadAdditive : kLoadSingle,
        mustCompleteNextFrame, nullptr);
    if (operation != nullptr)
        operation->Release();
    return nullptr;
}
