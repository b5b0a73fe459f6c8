#include "artifacts/generated/common/runtime/KemraEnginePlayerPrefsBindings.h"

#include <string>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// One conversion, straight into the store's key type.
std::string ToStdString(ScriptingStringPtr text)
{
    return covane::StringToUTF8(text);
}
}

bool PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringPtr key, int32_t value)
{
    return PlayerPrefsSetInt(ToStdString(key), value);
}

bool PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringPtr key, float value)
{
    return PlayerPrefsSetFloat(ToStdString(key), value);
}

bool PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return PlayerPrefsSetString(ToStdString(key), ToStdString(value));
}

int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    return PlayerPrefsGetInt(ToStdString(key), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefsGetFloat(ToStdString(key), defaultValue);
}

ScriptingStringPtr PlayerPrefs_CUSTOM_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    return ScriptingStringNew(PlayerPrefsGetString(ToStdString(key), ToStdString(defaultValue)).c_str());
}

bool PlayerPrefs_CUSTOM_HasKey(ScriptingStringPtr key)
{
    return PlayerPrefsHasKey(ToStdString(key));
}

void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringPtr key)
{
    PlayerPrefsDeleteKey(ToStdString(key));
}

void PlayerPrefs_CUSTOM_Save()
{
    PlayerPrefsSync();
}
