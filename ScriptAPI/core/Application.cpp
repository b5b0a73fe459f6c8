/*
 * Implements the script-side application class: log handlers, scene loading, and thin forwards to
 * native calls for state and settings. Adding a log handler stores it in a shared slot object and
 * then tells the native side that handlers exist. Messages come back through CallLogCallback,
 * which lets the slots choose the handler lists and invokes them. A plug-in's C function can join
 * the same path once it is wrapped in a script delegate. Scene loads, including the older
 * LoadLevel calls, end in a single internal call.
 */
#include "ScriptAPI/core/Application.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/LogHandlerSlots.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// Gives LogHandlerSlots its list operations in terms of LogCallback. The downcasts hold because
// both inputs are LogCallback delegates, and a null result stays null.
struct DelegateLists
{
    static LogCallback* Combine(LogCallback* a, LogCallback* b) { return static_cast<LogCallback*>(DelegateCombine(a, b)); }
    static LogCallback* Remove(LogCallback* a, LogCallback* b) { return static_cast<LogCallback*>(DelegateRemove(a, b)); }
};
typedef LogHandlerSlots<LogCallback, DelegateLists> ApplicationLogSlots;

// Static storage: the collector scans it, so the lists stay alive.
ApplicationLogSlots s_LogSlots;

// Raises what a handler threw into the caller: the engine's invocation of
// CallLogCallback reports it.
void InvokeHandlers(LogCallback* handlers, String* condition, String* stackTrace, LogType type)
{
    // Strings are passed as the object pointers themselves, the enum by the address of its value.
    // That address is of this function's own parameter, which lives until the invocation is over.
    void* arguments[] = {condition, stackTrace, &type};
    // Null before the call, so that a run without an exception is told apart afterwards.
    covane::Object* exception = nullptr;
    DelegateInvoke(handlers, arguments, 3, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

// The target of a handler over a plug-in's function.
struct NativeLogCallbackTarget : covane::Object
{
    // Written by NewNativeLogCallback right after the object is made. Call uses it directly, so it
    // must be a valid function by then.
    NativeLogCallback* function;
    static constexpr const char* kScriptTypeName = "KemraEngine.Application/NativeLogCallbackTarget";

    // A NUL-terminated UTF-8 copy the callee may keep for the call; null for null.
    static char* CopyForNative(String* text)
    {
        // Keeps a null text distinct from an empty one, which gets a one-byte buffer with just the
        // terminator.
        if (text == nullptr)
            return nullptr;
        const std::string utf8 = StringToUTF8(text);
        // The size is in UTF-8 bytes, not characters, plus one for the terminator: "abc" takes 4
        // bytes, a single "é" takes 3. The copy below includes the terminator from c_str().
        char* copy = static_cast<char*>(std::malloc(utf8.size() + 1));
        if (copy != nullptr)
            std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
        // Null when the allocation failed, which the plug-in can't tell from a null text.
        return copy;
    }

    // Turns the script arguments into C ones for the length of one call. Both buffers are freed as
    // soon as the function returns, so a plug-in has to copy text it wants to keep and must not
    // free it. Freeing a null copy has no effect.
    void Call(String* condition, String* stackTrace, LogType type)
    {
        char* conditionCopy = CopyForNative(condition);
        char* stackTraceCopy = CopyForNative(stackTrace);
        function(conditionCopy, stackTraceCopy, static_cast<int32_t>(type));
        std::free(conditionCopy);
        std::free(stackTraceCopy);
    }
};
}

// For a delegate invoked directly, outside the slots; it shares InvokeHandlers, so exceptions
// behave the same way in both cases.
void LogCallback::Invoke(String* condition, String* stackTrace, LogType type)
{
    InvokeHandlers(this, condition, stackTrace, type);
}

void Application::add_logMessageReceived(LogCallback* handler)
{
    // The handler is stored before the native side is told, so it is already in place for the
    // first message that follows.
    s_LogSlots.AddMainThread(handler);
    SetLogCallbackDefined(true);
}

// Changes the list only; the flag set through SetLogCallbackDefined is not cleared here.
void Application::remove_logMessageReceived(LogCallback* handler)
{
    s_LogSlots.RemoveMainThread(handler);
}

// Same order as above, but for the list of handlers that accept messages from any thread; such a
// handler must not assume it runs on the main thread.
void Application::add_logMessageReceivedThreaded(LogCallback* handler)
{
    s_LogSlots.AddAnyThread(handler);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceivedThreaded(LogCallback* handler)
{
    s_LogSlots.RemoveAnyThread(handler);
}

void Application::SetLogCallbackDefined(bool defined)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Application::SetLogCallbackDefined(System.Boolean)", void(bool))(defined);
}

void Application::CallLogCallback(String* logString, String* stackTrace, LogType type, bool invokedOnMainThread)
{
    // The lambda holds references to this call's parameters and is valid only until the method
    // returns.
    s_LogSlots.Deliver(invokedOnMainThread,
        [&](LogCallback* handlers) { InvokeHandlers(handlers, logString, stackTrace, type); });
}

// Scripts see this as a second overload of RegisterLogCallback. The handler goes into the slots as
// a legacy registration, apart from the add and remove events.
void Application::RegisterLogCallbackThreaded(LogCallback* handler, bool threaded)
{
    s_LogSlots.RegisterLegacy(handler, threaded);
}

// Wraps a C function in a script delegate bound to a new target object. It only builds the
// delegate; the caller still has to add it to an event. Returns null if the target can't be
// allocated.
LogCallback* Application::NewNativeLogCallback(NativeLogCallback* function)
{
    // Both classes are looked up on the first call and kept for later ones.
    static Class* targetClass = ClassFromFullName(NativeLogCallbackTarget::kScriptTypeName);
    static Class* callbackClass = ClassFromFullName(LogCallback::kScriptTypeName);
    auto* target = static_cast<NativeLogCallbackTarget*>(NewObject(targetClass));
    if (target == nullptr)
        return nullptr;
    target->function = function;
    // Finds Call by name and parameter count, so its row in kNativeTargetMethods and its three
    // parameters have to stay in step with this line.
    return static_cast<LogCallback*>(
        DelegateNew(callbackClass, target, ClassGetMethod(targetClass, "Call", 3, kLookupInstanceOnly)));
}

void Application::Quit()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Application::Quit()", void())();
}

NetworkReachability Application::get_internetReachability()
{
    // The native call returns a plain integer, which is cast to the enum without a range check.
    // get_platform does the same.
    return static_cast<NetworkReachability>(KEMRA_INTERNAL_CALL("KemraEngine.Application::get_internetReachability()",
        int32_t())());
}

RuntimePlatform Application::get_platform()
{
    return static_cast<RuntimePlatform>(KEMRA_INTERNAL_CALL("KemraEngine.Application::get_platform()", int32_t())());
}

bool Application::get_isPlaying()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Application::get_isPlaying()", bool())();
}

bool Application::get_isEditor()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Application::get_isEditor()", bool())();
}

String* Application::get_persistentDataPath()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Application::get_persistentDataPath()", String*())();
}

String* Application::get_dataPath()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Application::get_dataPath()", String*())();
}

void Application::OpenURL(String* url)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Application::OpenURL(System.String)", void(String*))(url);
}

int32_t Application::get_targetFrameRate()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Application::get_targetFrameRate()", int32_t())();
}

void Application::set_targetFrameRate(int32_t value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Application::set_targetFrameRate(System.Int32)", void(int32_t))(value);
}

// LoadLevel(2) becomes LoadScene(2, Single) and reaches the internal call as null, 2, false, true.
void Application::LoadLevel(int32_t index)
{
    SceneManagement::SceneManager::LoadScene(index, SceneManagement::LoadSceneMode::Single);
}

// Has its own C++ name but is registered to scripts as an overload of LoadLevel.
void Application::LoadLevelNamed(String* name)
{
    SceneManagement::SceneManager::LoadScene(name, SceneManagement::LoadSceneMode::Single);
}

namespace SceneManagement
{
void SceneManager::LoadScene(String* sceneName, LoadSceneMode mode)
{
    // The scene is given by name, so the index slot is filled with -1; the overload below passes a
    // null name instead. Additive is the only mode that sets the third argument to true. The
    // returned operation is dropped, so callers get no handle to wait on.
    LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode::Additive, true);
}

void SceneManager::LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, mode == LoadSceneMode::Additive, true);
}

AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(String* sceneName, int32_t sceneBuildIndex,
    bool isAdditive, bool mustCompleteNextFrame)
{
    // The key spells out all four parameter types and has to match the C++ signature beside it.
    // The result arrives as a plain object and is cast down without a check.
    return static_cast<AsyncOperation*>(KEMRA_INTERNAL_CALL("KemraEngine.SceneManagement.SceneManager::"
        "LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
        covane::Object*(String*, int32_t, bool, bool))(
        sceneName, sceneBuildIndex, isAdditive, mustCompleteNextFrame));
}
}

namespace
{
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

// COVANE_METHOD takes the script name from the C++ one. The two rows with a name of their own give
// a second overload the same script name as the first.
constexpr MethodDef kApplicationMethods[] = {
    COVANE_METHOD(Application, add_logMessageReceived, kStatic),
    COVANE_METHOD(Application, remove_logMessageReceived, kStatic),
    COVANE_METHOD(Application, add_logMessageReceivedThreaded, kStatic),
    COVANE_METHOD(Application, remove_logMessageReceivedThreaded, kStatic),
    COVANE_METHOD(Application, SetLogCallbackDefined, kPrivateStatic),
    COVANE_METHOD(Application, CallLogCallback, kPrivateStatic),
    COVANE_METHOD(Application, RegisterLogCallback, kStatic),
    COVANE_METHOD_NAMED("RegisterLogCallback", &Application::RegisterLogCallbackThreaded, kStatic),
    COVANE_METHOD(Application, Quit, kStatic),
    COVANE_METHOD(Application, get_internetReachability, kStatic),
    COVANE_METHOD(Application, get_platform, kStatic),
    COVANE_METHOD(Application, get_isPlaying, kStatic),
    COVANE_METHOD(Application, get_isEditor, kStatic),
    COVANE_METHOD(Application, get_persistentDataPath, kStatic),
    COVANE_METHOD(Application, get_dataPath, kStatic),
    COVANE_METHOD(Application, OpenURL, kStatic),
    COVANE_METHOD(Application, LoadLevel, kStatic),
    COVANE_METHOD_NAMED("LoadLevel", &Application::LoadLevelNamed, kStatic),
    COVANE_METHOD(Application, get_targetFrameRate, kStatic),
    COVANE_METHOD(Application, set_targetFrameRate, kStatic),
};
KEMRA_ENGINE_CLASS(Application, WithMethods(DeclareEngineClass("KemraEngine", "Application", "System.Object",
    kTypePublic | kTypeSealed, sizeof(Application)), kApplicationMethods))
KEMRA_ENGINE_ENUM(NetworkReachabilityEnum, "KemraEngine", "NetworkReachability")
KEMRA_ENGINE_ENUM(RuntimePlatformEnum, "KemraEngine", "RuntimePlatform")

constexpr MethodDef kLogCallbackMethods[] = {
    COVANE_METHOD(LogCallback, Invoke, kMethodPublic | kMethodVirtual),
};
// Registered as a type nested in Application, under the name that NewNativeLogCallback looks up
// through kScriptTypeName.
KEMRA_ENGINE_CLASS(LogCallback, WithMethods(DeclareEngineClass("KemraEngine", "Application/LogCallback",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(LogCallback)), kLogCallbackMethods))
constexpr MethodDef kNativeTargetMethods[] = {
    COVANE_METHOD(NativeLogCallbackTarget, Call, kMethodPublic),
};
// Not public to scripts, but it must be registered: NewNativeLogCallback finds both the class and
// its Call method by name.
KEMRA_ENGINE_CLASS(NativeLogCallbackTarget, WithMethods(DeclareEngineClass("KemraEngine",
    "Application/NativeLogCallbackTarget", "System.Object", kTypeSealed, sizeof(NativeLogCallbackTarget)),
    kNativeTargetMethods))

constexpr MethodDef kSceneManagerMethods[] = {
    COVANE_METHOD_NAMED("LoadScene",
        static_cast<void (*)(String*, SceneManagement::LoadSceneMode)>(&SceneManagement::SceneManager::LoadScene), kStatic),
    COVANE_METHOD_NAMED("LoadScene",
        static_cast<void (*)(int32_t, SceneManagement::LoadSceneMode)>(&SceneManagement::SceneManager::LoadScene), kStatic),
    COVANE_METHOD(SceneManagement::SceneManager, LoadSceneAsyncNameIndexInternal, kPrivateStatic),
};
// In the table above, the casts pick one LoadScene overload each, since the bare address of an
// overloaded function would be ambiguous.
KEMRA_ENGINE_CLASS(SceneManager, WithMethods(DeclareEngineClass("KemraEngine.SceneManagement", "SceneManager",
    "System.Object", kTypePublic, sizeof(SceneManagement::SceneManager)), kSceneManagerMethods))
KEMRA_ENGINE_ENUM(LoadSceneModeEnum, "KemraEngine.SceneManagement", "LoadSceneMode")
}
}
