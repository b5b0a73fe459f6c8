/*
 * Two probes in successive scenes share a stored run counter and a static flag. The first probe's
 * Start raises the counter, subscribes OnLog, logs a known message and starts the coroutine that
 * loads the second scene. The second probe's Start then turns the counter and the flag into one
 * result line.
 */
#include "Tests/Runtime/Mono/AppProbe.h"

#include <string>

#include "Platform/ScriptRuntime/Invoker.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;

namespace
{
constexpr const char* kOwnMessage = "AppProbe: listening";
// Static, so it outlives the first scene's probe: OnLog sets it and AppProbeLoaded::Start reads it
// after the load.
bool s_HeardOwnMessage = false;
}

void AppProbe::Start()
{
    String* key = StringNew("probe_runs");
    // A missing key reads as zero, so the first run stores 1 and the second 2.
    KemraEngine::PlayerPrefs::SetInt(key, KemraEngine::PlayerPrefs::GetIntOrZero(key) + 1);
    KemraEngine::PlayerPrefs::Save();
    Class* probe = ClassFromFullName(kScriptTypeName);
    // OnLog is static, hence the null target; it is looked up by name and its three parameters.
    Delegate* listener = DelegateNew(ClassFromFullName(KemraEngine::LogCallback::kScriptTypeName), nullptr,
        ClassGetMethod(probe, "OnLog", 3));
    KemraEngine::Application::add_logMessageReceived(static_cast<KemraEngine::LogCallback*>(listener));
    // Must follow the subscription, or the listener would miss the message.
    KemraEngine::Debug::Log(StringNew(kOwnMessage));
    StartCoroutine(LoadAfterWait());
}

CoroutineEnumerator* AppProbe::LoadAfterWait()
{
    static Class* waitClass = ClassFromFullName(KemraEngine::WaitForSeconds::kScriptTypeName);
    auto* wait = static_cast<KemraEngine::WaitForSeconds*>(NewObject(waitClass));
    wait->Construct(0.1f);
    // The coroutine is suspended here, and the scene load runs only once it is resumed after the
    // wait.
    co_yield wait;
    KemraEngine::SceneManagement::SceneManager::LoadScene(StringNew("AppProbe2"));
}

void AppProbe::OnLog(String* condition, String*, KemraEngine::LogType type)
{
    // Other log lines also arrive here, so both type and text must match.
    if (type == KemraEngine::LogType::Log && StringToUTF8(condition) == kOwnMessage)
        s_HeardOwnMessage = true;
}

void AppProbeLoaded::Start()
{
    const int32_t runs = KemraEngine::PlayerPrefs::GetIntOrZero(StringNew("probe_runs"));
    const std::string line = s_HeardOwnMessage
        ? "AppProbe: run " + std::to_string(runs) + ", scene AppProbe2 loaded"
        : std::string("AppProbe: the log listener missed its own message");
    KemraEngine::Debug::Log(StringNew(line.c_str()));
}

namespace
{
// OnLog must be listed for the lookup in Start to find it; LoadAfterWait is called directly and
// needs no entry.
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(AppProbe, Start, kMethodPrivate),
    COVANE_METHOD(AppProbe, OnLog, kMethodPrivate),
};
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "KemraTests", "AppProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(AppProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredAppProbe, kProbe)

constexpr MethodDef kLoadedMethods[] = {COVANE_METHOD(AppProbeLoaded, Start, kMethodPrivate)};
constexpr ClassDef kLoaded = WithMethods(DeclareClass(kAssembly, "KemraTests", "AppProbeLoaded",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(AppProbeLoaded)), kLoadedMethods);
COVANE_REGISTER_CLASS(RegisteredAppProbeLoaded, kLoaded)
}
}
