/*
 * Answers the script side's clock queries by forwarding each to an engine internal call, then
 * registers the class. Nothing is stored or computed here, and the maximum step is the one value
 * that can also be set.
 */
#include "ScriptAPI/core/Time.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
// The key is built from the member name, so a getter and its internal call must share one name.
#define TIME_GETTER(member)                                                       \
    float Time::member()                                                          \
    {                                                                             \
        return KEMRA_INTERNAL_CALL("KemraEngine.Time::" #member "()", float())(); \
    }
TIME_GETTER(get_time)
TIME_GETTER(get_timeSinceLevelLoad)
TIME_GETTER(get_deltaTime)
TIME_GETTER(get_smoothDeltaTime)
TIME_GETTER(get_maximumDeltaTime)
TIME_GETTER(get_timeScale)
TIME_GETTER(get_realtimeSinceStartup)
#undef TIME_GETTER

void Time::set_maximumDeltaTime(float value)
{
    // The engine may store a larger value than the one given: with a fixed step of 0.02, setting
    // 0.01 reads back as 0.02.
    KEMRA_INTERNAL_CALL("KemraEngine.Time::set_maximumDeltaTime(System.Single)", void(float))(value);
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(Time, get_time, kStatic),
    COVANE_METHOD(Time, get_timeSinceLevelLoad, kStatic),
    COVANE_METHOD(Time, get_deltaTime, kStatic),
    COVANE_METHOD(Time, get_smoothDeltaTime, kStatic),
    COVANE_METHOD(Time, get_maximumDeltaTime, kStatic),
    COVANE_METHOD(Time, set_maximumDeltaTime, kStatic),
    COVANE_METHOD(Time, get_timeScale, kStatic),
    COVANE_METHOD(Time, get_realtimeSinceStartup, kStatic),
};
KEMRA_ENGINE_CLASS(Time, WithMethods(DeclareEngineClass("KemraEngine", "Time", "System.Object", kTypePublic | kTypeSealed,
    sizeof(Time)), kMethods))
}
}
