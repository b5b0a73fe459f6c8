#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.PlayerPrefs: the preferences store by key, through its
// internal calls. A key's at signs are stored as underscores; a value keeps
// the kind it was stored with, and a read of another kind answers the
// default. A refused store raises PlayerPrefsException. There is no
// one-argument GetFloat.
namespace KemraEngine
{
struct PlayerPrefsException : covane::Exception
{
    static constexpr const char* kScriptTypeName = "KemraEngine.PlayerPrefsException";
    void ConstructWithMessage(covane::String* message);
};

struct PlayerPrefs : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.PlayerPrefs";

    static bool TrySetInt(covane::String* key, int32_t value);
    static bool TrySetFloat(covane::String* key, float value);
    static bool TrySetSetString(covane::String* key, covane::String* value);
    static void SetInt(covane::String* key, int32_t value);
    static void SetFloat(covane::String* key, float value);
    static void SetString(covane::String* key, covane::String* value);
    static int32_t GetInt(covane::String* key, int32_t defaultValue);
    static int32_t GetIntOrZero(covane::String* key) { return GetInt(key, 0); }
    static float GetFloat(covane::String* key, float defaultValue);
    static covane::String* GetString(covane::String* key, covane::String* defaultValue);
    // The empty text when the key is absent.
    static covane::String* GetStringOrEmpty(covane::String* key);
    static bool HasKey(covane::String* key);
    static void DeleteKey(covane::String* key);
    static void Save();
};
}
