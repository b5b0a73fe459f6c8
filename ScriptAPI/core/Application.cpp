#include "ScriptAPI/core/Application.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

NetworkReachability Application::get_internetReachability()
{
    static InternalCallSlot<int32_t()> s_Native;
    return static_cast<NetworkReachability>(s_Native.Get("KemraEngine.Application::get_internetReachability()")());
}

RuntimePlatform Application::get_platform()
{
    static InternalCallSlot<int32_t()> s_Native;
    return static_cast<RuntimePlatform>(s_Native.Get("KemraEngine.Application::get_platform()")());
}

bool Application::get_isPlaying()
{
    static InternalCallSlot<bool()> s_Native;
    return s_Native.Get("KemraEngine.Application::get_isPlaying")();
}

String* Application::get_persistentDataPath()
{
    static InternalCallSlot<String*()> s_Native;
    return s_Native.Get("KemraEngine.Application::get_persistentDataPath")();
}

void Application::OpenURL(String* url)
{
    static InternalCallSlot<void(String*)> s_Native;
    s_Native.Get("KemraEngine.Application::OpenURL(System.String)")(url);
}

int32_t Application::get_targetFrameRate()
{
    static InternalCallSlot<int32_t()> s_Native;
    return s_Native.Get("KemraEngine.Application::get_targetFrameRate")();
}

void Application::set_targetFrameRate(int32_t value)
{
    static InternalCallSlot<void(int32_t)> s_Native;
    s_Native.Get("KemraEngine.Application::set_targetFrameRate")(value);
}

void Application::LoadLevel(int32_t index)
{
    SceneManagement::SceneManager::LoadScene(index);
}

namespace SceneManagement
{
void SceneManager::LoadScene(int32_t sceneBuildIndex)
{
    LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, false, true);
}

AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(String* sceneName, int32_t sceneBuildIndex,
    bool isAdditive, bool mustCompleteNextFrame)
{
    static InternalCallSlot<covane::Object*(String*, int32_t, bool, bool)> s_Native;
    return static_cast<AsyncOperation*>(
        s_Native.Get("KemraEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal")(
            sceneName, sceneBuildIndex, isAdditive, mustCompleteNextFrame));
}
}

namespace
{
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;

constexpr MethodDef kApplicationMethods[] = {
    COVANE_METHOD(Application, get_internetReachability, kMethodPublic),
    COVANE_METHOD(Application, get_platform, kMethodPublic),
    COVANE_METHOD(Application, get_isPlaying, kMethodPublic),
    COVANE_METHOD(Application, get_persistentDataPath, kMethodPublic),
    COVANE_METHOD(Application, OpenURL, kMethodPublic),
    COVANE_METHOD(Application, LoadLevel, kMethodPublic),
    COVANE_METHOD(Application, get_targetFrameRate, kMethodPublic),
    COVANE_METHOD(Application, set_targetFrameRate, kMethodPublic),
    // Called by the engine; its body belongs to the log callbacks.
    COVANE_METHOD_DECLARED0("CallLogCallback", "System.Void", kStatic),
};
KEMRA_ENGINE_CLASS(Application, WithMethods(DeclareEngineClass("KemraEngine", "Application", "System.Object",
    kTypePublic | kTypeSealed, sizeof(Application)), kApplicationMethods))
KEMRA_ENGINE_ENUM(NetworkReachabilityEnum, "KemraEngine", "NetworkReachability")
KEMRA_ENGINE_ENUM(RuntimePlatformEnum, "KemraEngine", "RuntimePlatform")

constexpr MethodDef kSceneManagerMethods[] = {
    COVANE_METHOD_NAMED("LoadScene", &SceneManagement::SceneManager::LoadScene, kMethodPublic),
    COVANE_METHOD(SceneManagement::SceneManager, LoadSceneAsyncNameIndexInternal, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(SceneManager, WithMethods(DeclareEngineClass("KemraEngine.SceneManagement", "SceneManager",
    "System.Object", kTypePublic, sizeof(SceneManagement::SceneManager)), kSceneManagerMethods))
}
}
