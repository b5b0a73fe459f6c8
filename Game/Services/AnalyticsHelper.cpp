/*
 * Passes analytics events on to PublisherAnalytics and forwards a few calls straight to native
 * plug-in functions. An event arrives as an ordered list of AnalyticsParameter objects; LogEvent
 * lets it through once ready is set, and SendToPublisher turns the list into the map that the
 * publisher's instance takes. The contextual-event and device methods bypass both the flag and
 * that instance, converting script strings to native text or back. The tables at the end declare
 * the two classes to the script runtime.
 */
#include "Game/Services/AnalyticsHelper.h"

#include "Game/GameNative.h"
#include "Game/Services/PublisherAnalytics.h"
#include "ScriptAPI/core/Debug.h"

// Shared by the whole class; no method here sets it back to false, so destroying the component
// does not stop events.
bool AnalyticsHelper::ready = false;

namespace
{
// Each slot belongs to one native function, whose name is given at the call, so the signature here
// has to match that function's.
Game::NativeSlot<void(const char*, const char*)> s_InitWithAppKey;
Game::NativeSlot<void(const char*)> s_OpenContextualEvent;
Game::NativeSlot<void(const char*, const char*)> s_AddKeyValue;
Game::NativeSlot<void()> s_CloseAndLog;
Game::NativeSlot<char*()> s_GetUuid;
Game::NativeSlot<char*()> s_GetAppVersion;
}

void AnalyticsParameter::Construct(covane::String* parameterKey, covane::Object* parameterValue)
{
    key = parameterKey;
    value = parameterValue;
}

AnalyticsParameter* AnalyticsParameter::New(covane::String* parameterKey, covane::Object* parameterValue)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    AnalyticsParameter* parameter = static_cast<AnalyticsParameter*>(covane::NewObject(klass));
    parameter->Construct(parameterKey, parameterValue);
    return parameter;
}

void AnalyticsHelper::MarkReady()
{
    ready = true;
}

void AnalyticsHelper::LogEvent(covane::String* name, ParameterList* parameters)
{
    if (ready)
    {
        SendToPublisher(name, parameters);
        return;
    }
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::LogErrorMessage(covane::StringNew(TextHelperNotReady));
}

// A direct call skips the ready test that LogEvent makes.
void AnalyticsHelper::SendToPublisher(covane::String* name, ParameterList* parameters)
{
    if (parameters == nullptr)
        covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    static covane::Class* mapClass = covane::ClassFromFullName(ParameterMap::kScriptTypeName);
    auto* map = static_cast<ParameterMap*>(covane::NewObject(mapClass));
    // Entries are added in list order: a list of tag then player_id gives a map with tag added
    // first.
    for (int32_t i = 0; i < parameters->_size; ++i)
    {
        // The list stores references, so the element address points to a pointer and is read
        // through once to get the object.
        auto* parameter = *static_cast<AnalyticsParameter**>(covane::ListElementAddress(parameters, i));
        if (parameter == nullptr)
            covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
        covane::String* key = parameter->GetKey();
        covane::Object* value = parameter->GetValue();
        covane::DictionaryAdd(map, &key, &value);
    }
    // Sent after the whole list has been copied, so a null entry or a repeated key raises before
    // the publisher gets anything.
    PublisherAnalytics::get_Instance()->LogEvent(name, map);
}

void AnalyticsHelper::InitWithAppKey(covane::String* key, covane::String* secret)
{
    // Named locals keep the converted texts in scope until the native call has returned.
    const Game::NativeText keyText(key);
    const Game::NativeText secretText(secret);
    s_InitWithAppKey.Get("__Internal::_InitWithAppKey")(keyText.Get(), secretText.Get());
}

// Open, add and close pass no handle between them, so the order of the calls decides which event a
// key and value belong to.
void AnalyticsHelper::OpenContextualEvent(covane::String* name)
{
    const Game::NativeText nameText(name);
    s_OpenContextualEvent.Get("__Internal::_OpenContextualEvent")(nameText.Get());
}

void AnalyticsHelper::AddKeyValueToContextualEvent(covane::String* key, covane::String* value)
{
    const Game::NativeText keyText(key);
    const Game::NativeText valueText(value);
    s_AddKeyValue.Get("__Internal::_AddKeyValueToContextualEvent")(keyText.Get(), valueText.Get());
}

void AnalyticsHelper::CloseAndLogContextualEvent()
{
    s_CloseAndLog.Get("__Internal::_CloseAndLogContextualEvent")();
}

covane::String* AnalyticsHelper::GetDeviceUuid()
{
    return Game::TakeNativeText(s_GetUuid.Get("__Internal::Q4TGetCFUUID")());
}

covane::String* AnalyticsHelper::GetAppVersion()
{
    return Game::TakeNativeText(s_GetAppVersion.Get("__Internal::Q4TGetAppVersion")());
}

namespace
{
using namespace covane;

constexpr FieldDef kParameterFields[] = {
    COVANE_FIELD(AnalyticsParameter, key, kFieldPrivate),
    COVANE_FIELD(AnalyticsParameter, value, kFieldPrivate),
};
// Construct is listed under .ctor, the runtime's name for a constructor; C++ code goes through
// New, which calls Construct itself after NewObject.
constexpr MethodDef kParameterMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AnalyticsParameter::Construct, kMethodPublic),
    COVANE_METHOD(AnalyticsParameter, GetKey, kMethodPublic),
    COVANE_METHOD(AnalyticsParameter, GetValue, kMethodPublic),
};
KEMRA_GAME_CLASS(AnalyticsParameterClass, With(Game::DeclareGameClass("AnalyticsParameter", "System.Object",
    kTypePublic, sizeof(AnalyticsParameter)), kParameterFields, kParameterMethods))

constexpr FieldDef kHelperFields[] = {COVANE_STATIC_FIELD(AnalyticsHelper, ready, kFieldPrivate)};
constexpr MethodDef kHelperMethods[] = {
    COVANE_METHOD(AnalyticsHelper, Start, kMethodPrivate),
    COVANE_METHOD(AnalyticsHelper, MarkReady, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, LogEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, SendToPublisher, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, InitWithAppKey, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, OpenContextualEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, AddKeyValueToContextualEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, CloseAndLogContextualEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, GetDeviceUuid, kMethodPublic),
    COVANE_METHOD(AnalyticsHelper, GetAppVersion, kMethodPublic),
};
KEMRA_GAME_CLASS(AnalyticsHelperClass, With(Game::DeclareGameClass("AnalyticsHelper", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AnalyticsHelper)), kHelperFields, kHelperMethods))
}
