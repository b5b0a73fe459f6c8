/*
 * Runs the script handlers for a change of the audio configuration. They hang on one static
 * delegate, which is also a public script field; InvokeOnAudioConfigurationChanged runs it
 * directly, while a call to the delegate type's own Invoke comes in through InvokeHandler. Both
 * paths hand the arguments to DelegateInvoke and raise again the exception it reports.
 */
#include "ScriptAPI/core/AudioSettings.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"

namespace KemraEngine
{
using namespace covane;

Delegate* AudioSettings::onAudioConfigurationChanged = nullptr;

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (onAudioConfigurationChanged == nullptr)
        return;
    // A bool is a value type, so the slot holds its address; the parameter lives until the
    // handlers have returned.
    void* arguments[] = {&deviceWasChanged};
    covane::Object* exception = nullptr;
    DelegateInvoke(onAudioConfigurationChanged, arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

namespace
{
// Invoke of the handler type: the delegate chain, oldest first.
covane::Object* InvokeHandler(const Method*, covane::Object* target, void** arguments)
{
    // Starts as null, so that any other value after the call means a handler threw.
    covane::Object* exception = nullptr;
    DelegateInvoke(static_cast<Delegate*>(target), arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return nullptr;
}
const char* const kHandlerParameters[] = {"System.Boolean"};
constexpr MethodDef kHandlerMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeHandler, "System.Void", kHandlerParameters, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(AudioConfigurationChangeHandler, WithMethods(DeclareEngineClass("KemraEngine",
    "AudioSettings/AudioConfigurationChangeHandler", "System.MulticastDelegate", kTypePublic | kTypeSealed,
    sizeof(covane::Delegate)), kHandlerMethods))

constexpr FieldDef kAudioSettingsFields[] = {
    COVANE_STATIC_FIELD(AudioSettings, onAudioConfigurationChanged, kFieldPublic),
};
constexpr MethodDef kAudioSettingsMethods[] = {
    COVANE_METHOD(AudioSettings, InvokeOnAudioConfigurationChanged, kMethodPublic),
};
// Sealed and abstract together are how .NET metadata marks a static class. The one field is
// static, so the declared size is that of a plain object.
KEMRA_ENGINE_CLASS(AudioSettings, With(DeclareEngineClass("KemraEngine", "AudioSettings", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(covane::Object)), kAudioSettingsFields, kAudioSettingsMethods))
}
}
