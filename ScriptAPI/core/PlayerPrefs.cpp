/*
 * Carries script reads, writes and deletions of preferences to the engine's internal calls,
 * holding no state of its own besides a cached class. A write goes through two layers: the public
 * setter calls its TrySet counterpart, and a false answer from the native becomes a raised
 * PlayerPrefsException. Reads, key checks, deletion and saving pass straight through, so whatever
 * the native answers reaches the script unchanged. The tables at the end publish the methods under
 * their script names.
 */
#include "ScriptAPI/core/PlayerPrefs.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using covane::String;

// Writes the inherited message field directly, and the script-side ".ctor" row in the table below
// is bound to this same method.
void PlayerPrefsException::ConstructWithMessage(String* message)
{
    _message = message;
}

namespace
{
// Shared end of the three setters. It does not return, so a setter that gets past its check has
// stored the value.
[[noreturn]] void RaiseStoreFailure()
{
    // Looked up on the first failure and kept for later ones.
    static covane::Class* klass = covane::ClassFromFullName(PlayerPrefsException::kScriptTypeName);
    auto* exception = static_cast<PlayerPrefsException*>(covane::NewObject(klass));
    // If no exception object could be made, a plain System.Exception with the same text is raised,
    // so the failure still reaches the script.
    if (exception == nullptr)
        covane::RaiseNew("System", "Exception", "Could not store preference value");
    exception->ConstructWithMessage(covane::StringNew("Could not store preference value"));
    covane::Raise(exception);
}
}

// False means the store refused the value. Nothing is raised at this level; SetInt turns the
// answer into an exception.
bool PlayerPrefs::TrySetInt(String* key, int32_t value)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)",
        bool(String*, int32_t))(key, value);
}

bool PlayerPrefs::TrySetFloat(String* key, float value)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)",
        bool(String*, float))(key, value);
}

// The doubled "Set" is part of the name the internal call is looked up by, so the method, the
// string and the table row have to change together.
bool PlayerPrefs::TrySetSetString(String* key, String* value)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
        bool(String*, String*))(key, value);
}

void PlayerPrefs::SetInt(String* key, int32_t value)
{
    if (!TrySetInt(key, value))
        RaiseStoreFailure();
}

void PlayerPrefs::SetFloat(String* key, float value)
{
    if (!TrySetFloat(key, value))
        RaiseStoreFailure();
}

void PlayerPrefs::SetString(String* key, String* value)
{
    if (!TrySetSetString(key, value))
        RaiseStoreFailure();
}

int32_t PlayerPrefs::GetInt(String* key, int32_t defaultValue)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::GetInt(System.String,System.Int32)",
        int32_t(String*, int32_t))(key, defaultValue);
}

float PlayerPrefs::GetFloat(String* key, float defaultValue)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::GetFloat(System.String,System.Single)",
        float(String*, float))(key, defaultValue);
}

String* PlayerPrefs::GetString(String* key, String* defaultValue)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::GetString(System.String,System.String)",
        String*(String*, String*))(key, defaultValue);
}

// Makes a new script string on each call to serve as the default, then takes the same path as the
// two-argument form.
String* PlayerPrefs::GetStringOrEmpty(String* key)
{
    return GetString(key, covane::StringNew(""));
}

bool PlayerPrefs::HasKey(String* key)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::HasKey(System.String)", bool(String*))(key);
}

void PlayerPrefs::DeleteKey(String* key)
{
    KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::DeleteKey(System.String)", void(String*))(key);
}

void PlayerPrefs::Save()
{
    KEMRA_INTERNAL_CALL("KemraEngine.PlayerPrefs::Save()", void())();
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// The TrySet rows are private, so scripts are offered the raising setters instead. The two named
// rows publish GetIntOrZero and GetStringOrEmpty as one-argument overloads of GetInt and
// GetString, because the C++ names differ from the script ones.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PlayerPrefs, TrySetInt, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(PlayerPrefs, TrySetFloat, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(PlayerPrefs, TrySetSetString, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(PlayerPrefs, SetInt, kStatic),
    COVANE_METHOD(PlayerPrefs, SetFloat, kStatic),
    COVANE_METHOD(PlayerPrefs, SetString, kStatic),
    COVANE_METHOD(PlayerPrefs, GetInt, kStatic),
    COVANE_METHOD_NAMED("GetInt", &PlayerPrefs::GetIntOrZero, kStatic),
    COVANE_METHOD(PlayerPrefs, GetFloat, kStatic),
    COVANE_METHOD(PlayerPrefs, GetString, kStatic),
    COVANE_METHOD_NAMED("GetString", &PlayerPrefs::GetStringOrEmpty, kStatic),
    COVANE_METHOD(PlayerPrefs, HasKey, kStatic),
    COVANE_METHOD(PlayerPrefs, DeleteKey, kStatic),
    COVANE_METHOD(PlayerPrefs, Save, kStatic),
};
KEMRA_ENGINE_CLASS(PlayerPrefs, WithMethods(DeclareEngineClass("KemraEngine", "PlayerPrefs", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PlayerPrefs)), kMethods))

constexpr MethodDef kExceptionMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PlayerPrefsException::ConstructWithMessage, kMethodPublic),
};
KEMRA_ENGINE_CLASS(PlayerPrefsException, WithMethods(DeclareEngineClass("KemraEngine", "PlayerPrefsException",
    "System.Exception", kTypePublic | kTypeSealed, sizeof(PlayerPrefsException)), kExceptionMethods))
}
}
