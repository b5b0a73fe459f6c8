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
    void* arguments[] = {&deviceWasChanged};
    Object* exception = nullptr;
    DelegateInvoke(onAudioConfigurationChanged, arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

namespace
{
constexpr FieldDef kAudioSettingsFields[] = {
    COVANE_STATIC_FIELD(AudioSettings, onAudioConfigurationChanged, kFieldPublic),
};
constexpr MethodDef kAudioSettingsMethods[] = {
    COVANE_METHOD(AudioSettings, InvokeOnAudioConfigurationChanged, kMethodPublic),
};
KEMRA_ENGINE_CLASS(AudioSettings, With(DeclareEngineClass("KemraEngine", "AudioSettings", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(covane::Object)), kAudioSettingsFields, kAudioSettingsMethods))
}
}
