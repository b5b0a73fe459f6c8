#pragma once

#include <cstdint>

#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Application: the application's facts and links that the game
// asks for, and the level load by build index over the scene manager.
namespace KemraEngine
{
// What the host's network interfaces allow.
enum class NetworkReachability : int32_t
{
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

// The platform the player runs on; this player always answers IPhonePlayer.
enum class RuntimePlatform : int32_t
{
    OSXEditor = 0,
    OSXPlayer = 1,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
};

struct Application : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Application";

    static NetworkReachability get_internetReachability();
    static RuntimePlatform get_platform();
    // True in the running game (always in the player).
    static bool get_isPlaying();
    // The folder the game keeps its own files in between launches.
    static covane::String* get_persistentDataPath();
    // Null raises NullReferenceException before the engine sees it.
    static void OpenURL(covane::String* url);
    // SceneManager.LoadScene(index): a single-mode load, done next frame.
    static void LoadLevel(int32_t index);
    // The frame rate the player aims for; -1 until a script sets one.
    static int32_t get_targetFrameRate();
    static void set_targetFrameRate(int32_t value);
};

namespace SceneManagement
{
struct SceneManager : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SceneManagement.SceneManager";

    static void LoadScene(int32_t sceneBuildIndex);
    static AsyncOperation* LoadSceneAsyncNameIndexInternal(covane::String* sceneName, int32_t sceneBuildIndex,
        bool isAdditive, bool mustCompleteNextFrame);
};
}
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::NetworkReachability, "KemraEngine.NetworkReachability")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::RuntimePlatform, "KemraEngine.RuntimePlatform")
