#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Application: the log-message events, the application's state
// and platform, quitting, URLs, the frame-rate target and the level loads
// over the scene manager; KemraEngine.SceneManagement.SceneManager.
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
    // Retired platforms, kept for old data.
    NaCl [[deprecated("NaCl export is no longer supported in Kemra 5.0+.")]] = 12,
    FlashPlayer [[deprecated("FlashPlayer export is no longer supported in Kemra 5.0+.")]] = 15,
    MetroPlayerX86 [[deprecated("Use WSAPlayerX86 instead")]] = 18,
    MetroPlayerX64 [[deprecated("Use WSAPlayerX64 instead")]] = 19,
    MetroPlayerARM [[deprecated("Use WSAPlayerARM instead")]] = 20,
};

// A log handler: (message, stack trace, type).
struct LogCallback : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Application/LogCallback";
    void Invoke(covane::String* condition, covane::String* stackTrace, LogType type);
};

// A plug-in's log handler: NUL-terminated UTF-8 copies (null texts as null
// pointers) and the type, freed after the call.
typedef void NativeLogCallback(const char* condition, const char* stackTrace, int32_t type);

// Thread safety: the log events' lists are changed on the main thread and
// read by CallLogCallback on whichever thread logs (see LogHandlerSlots).
// The other members are main-thread calls.
struct Application : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Application";

    // Main-thread messages only. Adding tells the engine to forward its log
    // messages here; removing one occurrence never stops the forwarding.
    static void add_logMessageReceived(LogCallback* handler);
    static void remove_logMessageReceived(LogCallback* handler);
    // Every message, called on the thread that logged it.
    static void add_logMessageReceivedThreaded(LogCallback* handler);
    static void remove_logMessageReceivedThreaded(LogCallback* handler);
    static void SetLogCallbackDefined(bool defined);
    // Called by the engine for each message once a handler was added.
    static void CallLogCallback(covane::String* logString, covane::String* stackTrace, LogType type,
        bool invokedOnMainThread);
    // The legacy single handler: replaces the previous one in both lists;
    // null only removes.
    static void RegisterLogCallback(LogCallback* handler) { RegisterLogCallbackThreaded(handler, false); }
    static void RegisterLogCallbackThreaded(LogCallback* handler, bool threaded);
    // A LogCallback that calls `function`.
    static LogCallback* NewNativeLogCallback(NativeLogCallback* function);

    // The application quits after the current frame.
    static void Quit();
    static NetworkReachability get_internetReachability();
    static RuntimePlatform get_platform();
    // True in the running game (always in the player).
    static bool get_isPlaying();
    // Always false in the player.
    static bool get_isEditor();
    // The folder the game keeps its own files in between launches.
    static covane::String* get_persistentDataPath();
    // The player data's folder ("Data" in the application's bundle).
    static covane::String* get_dataPath();
    static void OpenURL(covane::String* url);
    // SceneManager.LoadScene(index or name): a single-mode load, done next frame.
    static void LoadLevel(int32_t index);
    static void LoadLevelNamed(covane::String* name);
    // The frame rate the player aims for; -1 until a script sets one.
    static int32_t get_targetFrameRate();
    static void set_targetFrameRate(int32_t value);
};

namespace SceneManagement
{
// Only Additive (1) loads additively; every other value is Single.
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};

struct SceneManager : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SceneManagement.SceneManager";

    // Finished within the next frame; the operation is dropped. A scene
    // that is not found is logged (by name) or ignored (by index).
    static void LoadScene(covane::String* sceneName, LoadSceneMode mode = LoadSceneMode::Single);
    static void LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Null when the scene is not found.
    static AsyncOperation* LoadSceneAsyncNameIndexInternal(covane::String* sceneName, int32_t sceneBuildIndex,
        bool isAdditive, bool mustCompleteNextFrame);
};
}
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::NetworkReachability, "KemraEngine.NetworkReachability")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::RuntimePlatform, "KemraEngine.RuntimePlatform")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::SceneManagement::LoadSceneMode, "KemraEngine.SceneManagement.LoadSceneMode")
